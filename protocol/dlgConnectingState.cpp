/*
 * Shows the progress of a connection attempt and supplies the ticks that move it forward. One
 * timer cycles the animation, one calls the builder's step for ChatNick, and one releases the
 * cancel button after a delay. Form_Load starts the first and the last, and closeEvent stops all
 * three. Places are computed in twips by ComputeLayout and turned into pixels by Form_Resize,
 * which runs again whenever the window is resized or extended. The builder can end the attempt
 * from within its own step or through the cancel button, so deletion during a step is put off and
 * the cancel path checks that the window still exists.
 */
#include "protocol/dlgConnectingState.h"

#include "protocol/IConnectionBuilder.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace {

// Design places, in twips.
constexpr int kPicLeft = 120, kPicTop = 120, kPicSize = 480;
constexpr int kLabelLeft = 840, kLabelTop = 120, kLabelWidth = 3525, kLabelHeight = 595;
constexpr int kExtenderWidth = 270, kExtenderHeight = 255;
constexpr int kLineTop = 780;
constexpr int kDebugLeft = 120, kDebugTop = 840, kDebugHeight = 3765;
constexpr int kCancelTop = 4680, kCancelWidth = 1335, kCancelHeight = 375;

const QStringList kAnimationKeys = {"Connect01", "Connect02", "Connect03", "Connect04",
                                    "Connect05", "Connect06", "Connect07", "ConnectDefault"};

QFont Tahoma() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

// Twips per pixel are held to at least 1 because the conversions divide by them. Form_Load comes
// last, since Form_Resize moves widgets that must exist by then.
dlgConnectingState::dlgConnectingState(IConnectionBuilder& builder, int twipsPerPixelX,
                                       int twipsPerPixelY, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), builder_(builder),
      tppX_(qMax(1, twipsPerPixelX)), tppY_(qMax(1, twipsPerPixelY)) {
    setObjectName("dlgConnectingState");
    setWindowTitle(QStringLiteral("Verbindungssuche"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // At 15 twips per pixel, the picture size of 480 twips becomes 32 pixels.
    auto px = [this](int twips) { return qRound(double(twips) / tppX_); };
    auto py = [this](int twips) { return qRound(double(twips) / tppY_); };

    Iml_Animation =
        ImageList::FromManifest(ImageList::InstallManifest(), "dlgConnectingState.Iml_Animation",
                                kAnimationKeys, px(kPicSize));
    Pic_WorkingAnimation = new QLabel(this);
    Pic_WorkingAnimation->setGeometry(px(kPicLeft), py(kPicTop), px(kPicSize), py(kPicSize));
    Lbl_Message = new QLabel(this);
    Lbl_Message->setTextFormat(Qt::PlainText);
    Lbl_Message->setWordWrap(true);
    Lbl_Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Lbl_Message->setFont(Tahoma());
    Lbl_Message->setGeometry(px(kLabelLeft), py(kLabelTop), px(kLabelWidth), py(kLabelHeight));
    cmdExtender = new QPushButton(this);
    cmdExtender->resize(px(kExtenderWidth), py(kExtenderHeight));
    cmdExtender->setText(QStringLiteral("\u25BC"));
    Line1 = new QFrame(this);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    lstDebug = new QListWidget(this);
    // A disabled list still shows its lines but takes no selection or other input.
    lstDebug->setEnabled(false);
    lstDebug->setFont(Tahoma());
    lstDebug->move(px(kDebugLeft), py(kDebugTop));
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setEnabled(false);
    cmdCancel->setFont(Tahoma());
    cmdCancel->resize(px(kCancelWidth), py(kCancelHeight));

    Tmr_Animation.SetInterval(150);
    Tmr_Animation.SetEnabled(false);
    // This class sets the interval but does not start the timer; it has to be enabled from outside
    // before it ticks.
    tmrConnectingTimer.SetInterval(100);
    tmrConnectingTimer.SetEnabled(false);
    Tmr_TimeOut.SetEnabled(false);
    Tmr_Animation.OnTick([this] { Tmr_Animation_Timer(); });
    tmrConnectingTimer.OnTick([this] { tmrConnectingTimer_Timer(); });
    Tmr_TimeOut.OnTick([this] { Tmr_TimeOut_Timer(); });
    connect(cmdExtender, &QPushButton::clicked, this, [this] { cmdExtender_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

dlgConnectingState::~dlgConnectingState() = default;

void dlgConnectingState::Form_Load() {
    Form_Resize();
    ShowFrame(QStringLiteral("ConnectDefault"));
    Tmr_Animation.SetEnabled(true);
    // The button needs two of these ticks, so the 60 s are made of 2 x 30,000 ms.
    Tmr_TimeOut.SetInterval(30000);
    Tmr_TimeOut.SetEnabled(true);
}

// Works on numbers alone, without touching the window. With no frame and 15 twips per pixel the
// width is 3525 + 840 + 120 = 4485, which puts the cancel button at 4485 - 1335 - 130 = 3020. The
// collapsed height is 720, so the line at 780 and the list at 840 lie below the edge and need no
// hiding. Extended it is 5100, just enough for the cancel button, which ends at 4680 + 375 = 5055.
dlgConnectingState::Layout dlgConnectingState::ComputeLayout(int frameX, int frameY,
                                                             int extraHeight, int twipsPerPixelX) {
    Layout l;
    l.height = 2 * kPicTop + kPicSize + frameY + extraHeight;
    l.width = kLabelWidth + kLabelLeft + frameX + 8 * twipsPerPixelX;
    l.extenderLeft = l.width - kExtenderWidth - 70;
    l.extenderTop = 1095 - kExtenderHeight - 370;
    l.cancelLeft = l.width - kCancelWidth - 130;
    l.debugWidth = l.width - 300;
    return l;
}

void dlgConnectingState::Form_Resize() {
    // Setting the size below raises a resize of its own.
    if (laying_)
        return;
    laying_ = true;
    // The difference of outer and inner size is in pixels and is turned into twips for the layout:
    // 6 pixels at 15 twips each give 90.
    const int frameX = (frameGeometry().width() - width()) * tppX_;
    const int frameY = (frameGeometry().height() - height()) * tppY_;
    const Layout l = ComputeLayout(frameX, frameY, extraHeight_, tppX_);
    auto px = [this](int twips) { return qRound(double(twips) / tppX_); };
    auto py = [this](int twips) { return qRound(double(twips) / tppY_); };
    // The form is sized as a whole; Qt sizes its inner area.
    setFixedSize(px(l.width - frameX), py(l.height - frameY));
    cmdExtender->move(px(l.extenderLeft), py(l.extenderTop));
    cmdCancel->move(px(l.cancelLeft), py(kCancelTop));
    lstDebug->resize(px(l.debugWidth), py(kDebugHeight));
    // Reads width() after the new size has been set, so the line spans the whole window.
    Line1->setGeometry(0, py(kLineTop), width(), 2);
    laying_ = false;
}

void dlgConnectingState::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

void dlgConnectingState::SetMessage(const QString& text) {
    message_ = text;
    Lbl_Message->setText(text);
}

void dlgConnectingState::AddDebugMsg(const QString& text) {
    lstDebug->addItem(text);
}

void dlgConnectingState::ShowFrame(const QString& key) {
    frame_ = key;
    Pic_WorkingAnimation->setPixmap(Iml_Animation.Picture(key));
}

// extenderCaption_ doubles as the state of the toggle. extraHeight_ must change before
// Form_Resize, which reads it to compute the new height.
void dlgConnectingState::cmdExtender_Click() {
    if (extenderCaption_ == u"q") {
        extraHeight_ = ExtendedHeight;
        Form_Resize();
        extenderCaption_ = QStringLiteral("p");
        cmdExtender->setText(QStringLiteral("\u25B2"));
    } else if (extenderCaption_ == u"p") {
        extraHeight_ = 0;
        Form_Resize();
        extenderCaption_ = QStringLiteral("q");
        cmdExtender->setText(QStringLiteral("\u25BC"));
    }
}

void dlgConnectingState::Tmr_Animation_Timer() {
    // Counts 1 to 7 and starts over at 1. As frameNumber_ begins at 1, the first tick shows
    // "Connect02", and "Connect01" first appears after "Connect07". "ConnectDefault" is shown only
    // until the first tick.
    frameNumber_ = frameNumber_ + 1 > 7 ? 1 : frameNumber_ + 1;
    ShowFrame(QStringLiteral("Connect%1").arg(frameNumber_, 2, 10, QLatin1Char('0')));
}

// The builder may close this window from inside the step (an attempt that
// ends); its deletion waits until the step has returned.
void dlgConnectingState::tmrConnectingTimer_Timer() {
    if (ChatNick.isEmpty())
        return;
    // The copy keeps the nick unchanged for the whole step, whatever happens to ChatNick
    // meanwhile.
    const QString nick = ChatNick;
    ticking_ = true;
    builder_.ConnectingTimer(nick);
    ticking_ = false;
    // The earlier deletion request was used up in event(), so a new one is posted. ticking_ is
    // false by now, and this one goes through.
    if (deleteAfterTick_)
        deleteLater();
}

bool dlgConnectingState::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && ticking_) {
        // Returning true without calling QDialog::event swallows the deletion, which would
        // otherwise destroy the object while its step is still on the stack. The flag makes
        // tmrConnectingTimer_Timer ask again.
        deleteAfterTick_ = true;
        return true;
    }
    return QDialog::event(event);
}

void dlgConnectingState::Tmr_TimeOut_Timer() {
    // The first tick, after 30 s, is only counted; the second enables the button and stops the
    // timer.
    if (++timeOutTicks_ < 2)
        return;
    Tmr_TimeOut.SetEnabled(false);
    cmdCancel->setEnabled(true);
}

void dlgConnectingState::cmdCancel_Click() {
    // The window is closed by the key it is kept under, and the attempt of
    // its nick ends with it.
    const QString key = Key.isEmpty() ? ChatNick.toLower() : Key;
    const QString nick = ChatNick;
    // Becomes null if the window is deleted during the builder's calls, so close() is called only
    // on a window that still exists.
    const QPointer<dlgConnectingState> self(this);
    builder_.EraseWorkingDialog(key);
    builder_.QuitConnecting(nick, false);
    if (self)
        close();
}

void dlgConnectingState::closeEvent(QCloseEvent* event) {
    // The window has no close box: only the program closes it.
    if (event->spontaneous()) {
        // A spontaneous event comes from the window system and is refused. A close() called by the
        // program is not spontaneous and passes.
        event->ignore();
        return;
    }
    // Closing only hides the window, as WA_DeleteOnClose is off. Timers left running would go on
    // calling the builder's step for a window no longer shown.
    Tmr_Animation.SetEnabled(false);
    tmrConnectingTimer.SetEnabled(false);
    Tmr_TimeOut.SetEnabled(false);
    QDialog::closeEvent(event);
}

void dlgConnectingState::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog; the window has no such way out.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
