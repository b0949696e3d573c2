/*
 * Shows one contact's stored chat history in a locked rich text view and lets the user export it
 * as an HTML page or delete it. ShowMessageHistory is the way in: it picks the file, empties the
 * view and loads the file through the parser and the RTF formatter. The toolbar works on the file
 * and not on the displayed text, using the nick and file name which that call stored. Deleting
 * ends in the same call, so the view is refilled from disk.
 */
#include "chat/dlgMessageHistory.h"

#include "chat/ChatHistoryFile.h"
#include "chat/ChatHistoryHtml.h"
#include "platform/EventGuard.h"
#include "platform/FormRegistry.h"
#include "platform/RichTextBox.h"
#include "platform/UiService.h"
#include "protocol/modClient.h"
#include "shell/common/modFileSystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

const QString SaveTitle = QStringLiteral("Chatverlauf speichern");

// The hourglass while a history loads.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each object takes back just its own entry, on every
    // way out of the scope, early returns included.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The path with its links and its folder's links resolved.
QString ResolvedPath(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    // Only the folder is canonicalised, because canonicalFilePath gives an empty string for a file
    // that does not exist yet, such as a new export. With /home/a/out linked to /data,
    // /home/a/out/x.htm becomes /data/x.htm. If the folder is missing too, the plain absolute path
    // is returned.
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? target.absoluteFilePath() : folder + u'/' + target.fileName();
}

} // namespace

dlgMessageHistory::dlgMessageHistory(dlgMessageHistoryContext context) : ctx_(context) {
    FormRegistry::Instance().Add(this, QStringLiteral("dlgMessageHistory"), ctx_.FormOwner);
    Form_Load();
}

dlgMessageHistory::~dlgMessageHistory() {
    FormRegistry::Instance().Remove(this);
}

void dlgMessageHistory::Form_Load() {
    setWindowTitle(QStringLiteral("Chatverlauf"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // 10095 x 6030 twips.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A twip is 1/1440 inch, so 96 dpi gives 15 twips per pixel and a window of 673 x 402; 120 dpi
    // gives 12 and 841 x 502. qMax keeps the divisors from reaching zero.
    const int tx = screen ? qMax(1, qRound(1440.0 / screen->logicalDotsPerInchX())) : 15;
    const int ty = screen ? qMax(1, qRound(1440.0 / screen->logicalDotsPerInchY())) : 15;
    resize(10095 / tx, 6030 / ty);
    tlbHistory = addToolBar(QStringLiteral("tlbHistory"));
    tlbHistory->setMovable(false);
    tlbHistory->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    InitToolbar();
    rtbHistory = new RichTextBox(this);
    rtbHistory->SetLocked(true);
    setCentralWidget(rtbHistory);
    staHistory = statusBar();
    panel_ = new QLabel(staHistory);
    panel_->setTextFormat(Qt::PlainText);
    staHistory->addWidget(panel_, 1);
    SetPanel(0);
}

void dlgMessageHistory::InitToolbar() {
    struct Button {
        const char* caption;
        const char* key;
        const char* toolTip;
        QStyle::StandardPixmap image;
    };
    static const Button buttons[] = {
        {"Speichern", "SaveHistory", "Chatverlauf speichern", QStyle::SP_DialogSaveButton},
        {"Löschen", "DeleteHistory", "Chatverlauf löschen", QStyle::SP_TrashIcon},
    };
    for (const Button& b : buttons) {
        QAction* action =
            tlbHistory->addAction(style()->standardIcon(b.image), QString::fromUtf8(b.caption));
        const QString key = QString::fromLatin1(b.key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(b.toolTip));
        connect(action, &QAction::triggered, this, [this, key] { tlbHistory_ButtonClick(key); });
    }
}

QString dlgMessageHistory::PanelText() const {
    return panel_->text();
}

void dlgMessageHistory::SetPanel(qsizetype lines) {
    if (lines == 0)
        panel_->setText(QStringLiteral("keine Nachrichten"));
    else if (lines == 1)
        panel_->setText(QStringLiteral("eine Nachricht"));
    else
        panel_->setText(QString::number(lines) + QStringLiteral(" Nachrichten"));
}

void dlgMessageHistory::ShowMessageHistory(const QString& NickName) {
    setWindowTitle(NickName + QStringLiteral(" - Chatverlauf"));
    m_NickName = NickName;
    m_HistoryFile = ChatHistoryFile::FileName(ctx_.Client->HistoryFolder, NickName);
    // Everything of the previous contact goes before the file is looked for. Without a history
    // file the method ends with an empty view and does not show the window: only LoadHistory does
    // that.
    rtf_.clear();
    rtbHistory->clear();
    SetPanel(0);
    if (!modFileSystem::FileExists(m_HistoryFile))
        return;
    LoadHistory();
}

void dlgMessageHistory::LoadHistory() {
    WaitCursor wait;
    const std::optional<QString> text = ChatHistoryFile::ReadFileText(m_HistoryFile);
    if (!text) {
        ctx_.Ui->MsgBox(QStringLiteral("Fehler beim Laden des Chat-Verlaufes."),
                        UiService::Critical, QStringLiteral("Fehler"));
        return;
    }
    show();
    const QList<ChatHistoryFile::Line> lines = ChatHistoryFile::ParseFile(*text);
    ModChatLogFormat format;
    format.InitChatLogFormat(ctx_.Colors);
    rtf_ = format.ChatLogToRTF(lines, ctx_.Client->LocalNick);
    rtbHistory->SetTextRTF(rtf_);
    SetPanel(lines.size());
}

void dlgMessageHistory::tlbHistory_ButtonClick(const QString& Key) {
    GuardEvent("dlgMessageHistory.tlbHistory_ButtonClick", [&] {
        if (Key == u"SaveHistory")
            SaveHistoryAsHtml();
        else if (Key == u"DeleteHistory")
            DeleteHistory();
    });
}

void dlgMessageHistory::DeleteHistory() {
    const QString question = QStringLiteral("Möchten Sie den Chatverlauf von ''") + m_NickName +
                             QStringLiteral("'' wirklich löschen?");
    if (ctx_.Ui->MsgBox(question, UiService::Question | UiService::YesNo,
                        QStringLiteral("Chatverlauf löschen")) != UiService::Yes)
        return;
    if (modFileSystem::FileExists(m_HistoryFile))
        QFile::remove(m_HistoryFile);
    // Refilling from disk keeps the view true to what is there: a deleted file leaves it empty
    // with "keine Nachrichten", while one that could not be removed is loaded again.
    ShowMessageHistory(m_NickName);
}

bool dlgMessageHistory::InHistoryFolder(const QString& path) const {
    const QString folder = QFileInfo(ctx_.Client->HistoryFolder).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString target = ResolvedPath(path);
    return target == folder || target.startsWith(folder + u'/');
}

void dlgMessageHistory::SaveHistoryAsHtml() {
    if (!modFileSystem::FileExists(m_HistoryFile)) {
        ctx_.Ui->MsgBox(QStringLiteral("Für ''") + m_NickName +
                            QStringLiteral("'' existiert kein Chatverlauf."),
                        UiService::Exclamation, SaveTitle);
        return;
    }
    const QString path = ctx_.Ui->SaveFileName(
        SaveTitle, QStringLiteral("Hypertext-Dokument (*.htm)|*.htm"), QString());
    if (path.isEmpty())
        return;
    // Tested before the overwrite question, so the user is not asked about replacing a file among
    // the histories.
    if (InHistoryFolder(path)) {
        ctx_.Ui->MsgBox(QStringLiteral("Der Chatverlauf kann nicht im Ordner der Chatverläufe "
                                       "gespeichert werden."),
                        UiService::Exclamation, SaveTitle);
        return;
    }
    if (QFileInfo::exists(path) &&
        ctx_.Ui->MsgBox(QStringLiteral("Die Datei existiert bereits. Möchten Sie diese Datei "
                                       "überschreiben?"),
                        UiService::Exclamation | UiService::YesNo, SaveTitle) != UiService::Yes)
        return;
    // Read anew rather than taken from the view, so lines written since the window was filled are
    // exported too.
    const std::optional<QString> text = ChatHistoryFile::ReadFileText(m_HistoryFile);
    // The page goes to a temporary file that replaces the target only whole.
    QSaveFile file(path);
    bool saved = text.has_value() && file.open(QIODevice::WriteOnly);
    if (saved) {
        const QByteArray page = ChatHistoryHtml::HistoryPage(
            ChatHistoryFile::ParseFile(*text), m_NickName, ctx_.Client->LocalNick, ctx_.Colors);
        // A short write skips commit, and the QSaveFile then drops its temporary file on
        // destruction, leaving an existing target as it was.
        saved = file.write(page) == page.size() && file.commit();
    }
    if (!saved)
        ctx_.Ui->MsgBox(QStringLiteral("Der Chatverlauf konnte nicht gespeichert werden."),
                        UiService::Exclamation, SaveTitle);
}

void dlgMessageHistory::closeEvent(QCloseEvent* event) {
    // Nothing sets this back to true, so a window closed once counts as unloaded for good, though
    // the object lives on until its owner releases it.
    loaded_ = false;
    event->accept();
}
