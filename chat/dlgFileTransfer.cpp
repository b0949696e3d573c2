/*
 * Shows the progress of a file transfer and passes the user's input on to a model that makes the
 * decisions. Form_Load, run by the constructor, builds the controls and connects them; clicks,
 * ticks and progress go to model_, and Refresh copies the model's look back into the controls. The
 * window keeps little state itself: loaded_ and unloading_ decide whether closing asks the model
 * first, and a timer drives the flashing until the window becomes active.
 */
#include "chat/dlgFileTransfer.h"

#include "controls/ProgressBar.h"
#include "controls/PropertyBag.h"
#include "platform/EventGuard.h"
#include "platform/FormRegistry.h"
#include "shell/common/FormFlash.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Read as UTF-8 and addressed by index. The order is not that of the screen: 4 stands between the
// two amounts and 6 before the speed, so a change here has to be matched in the grid of Form_Load.
const char* const kLabels[7] = {
    "Dateiname:", "Benutzer:", "Übertragen:", "Vergangen:", "von", "Rest:", "bei"};
// Pixel measures of the form.
constexpr int kBrowseWidth = 25;
constexpr int kNumberWidth = 90;
constexpr int kButtonWidth = 90;
constexpr int kButtonGap = 12;
} // namespace

// A top-level window without a parent. The model receives the window before its controls exist, as
// these are made in Form_Load, so the model's constructor must not call back into them.
dlgFileTransfer::dlgFileTransfer(FileTransferContext context, const void* FormOwner)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      model_(std::move(context), *this) {
    setObjectName("dlgFileTransfer");
    FormRegistry::Instance().Add(this, QStringLiteral("dlgFileTransfer"), FormOwner);
    Form_Load();
}

// The counterpart of Add in the constructor: without it the registry would hold a pointer to a
// destroyed window.
dlgFileTransfer::~dlgFileTransfer() {
    FormRegistry::Instance().Remove(this);
}

// Makes a box that displays a value and cannot be edited. The button colour as background shows
// this, while the text can still be marked and copied. The window owns the box as its parent.
QLineEdit* dlgFileTransfer::NewTextBox(const char* name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setReadOnly(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    return box;
}

void dlgFileTransfer::Form_Load() {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    for (size_t i = 0; i < Lbl_Screen.size(); ++i) {
        Lbl_Screen[i] = new QLabel(QString::fromUtf8(kLabels[i]), this);
        Lbl_Screen[i]->setObjectName(QString("Lbl_Screen_%1").arg(i));
    }
    Txt_Filename = NewTextBox("Txt_Filename");
    Cmd_Browse = new QPushButton(QStringLiteral("..."), this);
    Cmd_Browse->setObjectName("Cmd_Browse");
    Cmd_Browse->setFixedWidth(kBrowseWidth);
    Txt_NickName = NewTextBox("Txt_NickName");
    Txt_ReceivedBytes = NewTextBox("Txt_ReceivedBytes");
    Txt_FileLength = NewTextBox("Txt_FileLength");
    Txt_Speed = NewTextBox("Txt_Speed");
    Txt_GoneTime = NewTextBox("Txt_GoneTime");
    Txt_RestTime = NewTextBox("Txt_RestTime");
    for (QLineEdit* number :
         {Txt_ReceivedBytes, Txt_FileLength, Txt_Speed, Txt_GoneTime, Txt_RestTime}) {
        number->setAlignment(Qt::AlignRight);
        number->setMinimumWidth(kNumberWidth);
    }
    Pcb_TransferState = new ProgressBar(TwipsPerPixel{}, this);
    Pcb_TransferState->setObjectName("Pcb_TransferState");
    Pcb_TransferState->ReadProperties(PropertyBag{});
    Pcb_TransferState->SetUseVisualStyles(true);
    Pcb_TransferState->SetValue(0);
    // Refresh passes look.Progress to the bar as it is, so the model must know the bar's maximum
    // to reckon in the same scale. This has to come before the first Refresh.
    model_.SetProgressMax(Pcb_TransferState->Max());
    Chk_AutoExecute = new QCheckBox(QStringLiteral("Datei nach der Übertragung öffnen"), this);
    Chk_AutoExecute->setObjectName("Chk_AutoExecute");
    Chk_AutoClose =
        new QCheckBox(QStringLiteral("Fenster nach Beendung des Transfers schließen"), this);
    Chk_AutoClose->setObjectName("Chk_AutoClose");
    Pic_ButtonArea = new QWidget(this);
    Pic_ButtonArea->setObjectName("Pic_ButtonArea");
    auto* buttons = new QHBoxLayout(Pic_ButtonArea);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The buttons get no caption here; Refresh takes it from the model, which can change their
    // meaning during the transfer. Their index is the number that ClickControl receives.
    for (int i = 0; i < 2; ++i) {
        Cmd_Control[size_t(i)] = new QPushButton(Pic_ButtonArea);
        Cmd_Control[size_t(i)]->setObjectName(QString("Cmd_Control_%1").arg(i));
        Cmd_Control[size_t(i)]->setMinimumWidth(kButtonWidth);
        buttons->addWidget(Cmd_Control[size_t(i)]);
    }
    Cmd_Control[0]->setDefault(true);

    // Rows: file, member, amounts, times, bar, the two options, the buttons.
    auto* grid = new QGridLayout(this);
    // The grid has seven columns: labels in column 0, full-width fields over columns 1 to 6, and
    // the bar and the options across all seven.
    grid->addWidget(Lbl_Screen[0], 0, 0);
    auto* file = new QHBoxLayout;
    file->addWidget(Txt_Filename, 1);
    file->addWidget(Cmd_Browse);
    grid->addLayout(file, 0, 1, 1, 6);
    grid->addWidget(Lbl_Screen[1], 1, 0);
    grid->addWidget(Txt_NickName, 1, 1, 1, 6);
    grid->addWidget(Lbl_Screen[2], 2, 0);
    grid->addWidget(Txt_ReceivedBytes, 2, 1);
    grid->addWidget(Lbl_Screen[4], 2, 2);
    grid->addWidget(Txt_FileLength, 2, 3);
    grid->addWidget(Lbl_Screen[6], 2, 4);
    grid->addWidget(Txt_Speed, 2, 5, 1, 2);
    grid->addWidget(Lbl_Screen[3], 3, 0);
    grid->addWidget(Txt_GoneTime, 3, 1);
    grid->addWidget(Lbl_Screen[5], 3, 2);
    grid->addWidget(Txt_RestTime, 3, 3);
    grid->addWidget(Pcb_TransferState, 4, 0, 1, 7);
    grid->addWidget(Chk_AutoExecute, 5, 0, 1, 7);
    grid->addWidget(Chk_AutoClose, 6, 0, 1, 7);
    grid->setRowMinimumHeight(7, kButtonGap);
    grid->addWidget(Pic_ButtonArea, 8, 0, 1, 7, Qt::AlignRight);
    Pcb_TransferState->setMinimumHeight(Txt_Filename->sizeHint().height());

    connect(Cmd_Browse, &QPushButton::clicked, this, [this] { Cmd_Browse_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(Cmd_Control[size_t(i)], &QPushButton::clicked, this,
                [this, i] { Cmd_Control_Click(i); });
    connect(Chk_AutoExecute, &QCheckBox::toggled, this,
            [this](bool ticked) { model_.SetAutoExecute(ticked); });
    connect(Chk_AutoClose, &QCheckBox::toggled, this,
            [this](bool ticked) { model_.SetAutoClose(ticked); });
    // The timer is prepared but off; SetFlashing hands it to FlashForm when flashing is to start.
    tmrFlashForm.SetInterval(500);
    tmrFlashForm.SetEnabled(false);
    tmrFlashForm.OnTick([this] { tmrFlashForm_Timer(); });
    // Fills the controls from the model's first look, so the window does not appear with empty
    // buttons.
    Refresh();
    // A fixed single border: the size the controls need.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// Copies the whole look, not just what has changed, so it can be called after whatever change in
// the model. It needs the controls from Form_Load.
void dlgFileTransfer::Refresh() {
    const FileTransferModel::Look& look = model_.look();
    setWindowTitle(look.Caption);
    Txt_Filename->setText(look.Filename);
    Txt_NickName->setText(look.NickName);
    Txt_ReceivedBytes->setText(look.ReceivedBytes);
    Txt_FileLength->setText(look.FileLength);
    Txt_Speed->setText(look.Speed);
    Txt_GoneTime->setText(look.GoneTime);
    Txt_RestTime->setText(look.RestTime);
    Pcb_TransferState->SetValue(look.Progress);
    for (size_t i = 0; i < Cmd_Control.size(); ++i) {
        Cmd_Control[i]->setText(look.Control[i].caption);
        Cmd_Control[i]->setEnabled(look.Control[i].enabled);
    }
    Cmd_Browse->setEnabled(look.BrowseEnabled);
    // setChecked would fire toggled and report the model's own value back to it as if the user had
    // ticked the box. The blockers hold until the method ends.
    const QSignalBlocker execute(Chk_AutoExecute), close(Chk_AutoClose);
    Chk_AutoExecute->setChecked(look.AutoExecute);
    Chk_AutoExecute->setEnabled(look.AutoExecuteEnabled);
    Chk_AutoClose->setChecked(look.AutoClose);
    Chk_AutoClose->setEnabled(look.AutoCloseEnabled);
}

void dlgFileTransfer::SetTransferState(int32_t ReceivedBytes) {
    GuardEvent("dlgFileTransfer.SetTransferState", [&] { model_.SetTransferState(ReceivedBytes); });
    // Sent after the model has been given the value, so a listener that looks at the window finds
    // it up to date.
    emit TransferStateSet(ReceivedBytes);
}

void dlgFileTransfer::QuitTransfer(bool bolAbbort, bool bolFaild) {
    // After the window has closed, the model is no longer told of the end, but the signal still
    // goes out to its listeners.
    if (loaded_)
        GuardEvent("dlgFileTransfer.QuitTransfer",
                   [&] { model_.QuitTransfer(bolAbbort, bolFaild); });
    emit TransferQuit(bolAbbort, bolFaild);
}

void dlgFileTransfer::Cmd_Control_Click(int Index) {
    GuardEvent("dlgFileTransfer.Cmd_Control_Click", [&] { model_.ClickControl(Index); });
}

void dlgFileTransfer::Cmd_Browse_Click() {
    GuardEvent("dlgFileTransfer.Cmd_Browse_Click", [&] { model_.ClickBrowse(); });
}

// Closes without a question: the flag must be set before close, because close delivers the event
// to closeEvent before it returns.
void dlgFileTransfer::Unload() {
    unloading_ = true;
    close();
}

void dlgFileTransfer::closeEvent(QCloseEvent* event) {
    // An unloaded window closes again without asking anything.
    const bool close = unloading_ || !loaded_ || model_.QueryUnload();
    // Reset whatever the outcome, so that the flag holds for one close alone.
    unloading_ = false;
    if (!close) {
        event->ignore();
        return;
    }
    loaded_ = false;
    // Stops the timer, which would otherwise go on asking for attention for a closed window.
    SetFlashing(false);
    QWidget::closeEvent(event);
}

// Flashing runs until the window is the active one.
void dlgFileTransfer::SetFlashing(bool on) {
    FlashForm(this, tmrFlashForm, on);
}

// Runs every 500 ms while flashing is on, and renews the alert until the window is active.
void dlgFileTransfer::tmrFlashForm_Timer() {
    if (isActiveWindow())
        SetFlashing(false);
    else
        QApplication::alert(this);
}

// Ends the flashing as soon as the window is activated, without waiting for the next tick of the
// timer.
void dlgFileTransfer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SetFlashing(false);
    QWidget::changeEvent(event);
}
