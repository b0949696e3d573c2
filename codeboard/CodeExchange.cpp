/*
 * Keeps the Codeboard's codes in two trees, current codes and those read from the history file,
 * and moves codes between the trees, the chat windows and the view. Load brings in the log
 * setting, the file path, the highlighter's styles and the old codes. A code being sent first
 * passes through GotCode for each receiver with a registered window, so sent and received codes
 * are filed by the same steps. SaveCodeHistory writes both trees back as one file, and a flag set
 * while loading tells it whether the old file must first be moved aside.
 */
#include "codeboard/CodeExchange.h"

#include "codeboard/CodeboardResources.h"
#include "codeboard/CodeHistoryFile.h"
#include "codeboard/CStyleSheet.h"
#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/UiService.h"
#include "protocol/IEventSound.h"
#include "protocol/modClient.h"
#include "shell/common/ISettings.h"

#include <QFile>

namespace {

const QString kErrorTitle = QStringLiteral("Fehler");

} // namespace

CodeExchange::CodeExchange(CodeExchangeContext context, ICodeExchangeView& view)
    : ctx_(context), view_(view) {}

void CodeExchange::Load() {
    if (ctx_.Settings)
        createLog_ = ctx_.Settings->ReadSetting(QStringLiteral("MessageWindow"),
                                                QStringLiteral("CreateCodeLog")) == u"1";
    // Without a history folder there is no file: none is read or written in
    // the working folder instead.
    if (ctx_.Local && !ctx_.Local->HistoryFolder.isEmpty())
        pathXml_ = ctx_.Local->HistoryFolder + HistoryFileName();
    LoadStyleSheet();
    // Needs the path set above, as an empty one makes it return at once.
    LoadCodeHistory();
}

void CodeExchange::LoadStyleSheet() {
    QByteArray sheet = CodeboardResources::StyleSheet();
    if (!ctx_.UserFolder.isEmpty()) {
        // Opened for reading and writing, so a missing file is made; only an
        // empty one is seeded, and a file with content is never rewritten.
        QFile file(ctx_.UserFolder + StyleSheetFileName());
        // If opening or seeding fails, the sheet variable still holds the built-in bytes, so
        // parsing goes on with those.
        if (file.open(QIODevice::ReadWrite)) {
            if (file.size() == 0)
                file.write(sheet);
            else
                sheet = file.readAll();
        }
    }
    Highlighter.SetOutputDevice(CFormatVB::DeviceRtf);
    CStyleSheet parser;
    parser.SetOutput(Highlighter);
    parser.Parse(ansi::FromBytes(sheet));
    Highlighter.FixOptions();
}

QString CodeExchange::NewCodeId() {
    ++codeCounter_;
    const QDateTime now = ctx_.clock ? ctx_.clock->Now() : QDateTime::currentDateTime();
    // The local wall-clock reading counted as if it were UTC.
    const QDateTime local(now.date(), now.time(), Qt::UTC);
    // Negated, so later times give smaller numbers until the 32 bits wrap. A local time of
    // 2001-09-09 01:46:40 is 1000000000 seconds, whose negative is C4653600; with nick "Ann" and
    // counter 10 the id is "id_C4653600AnnA". The counter keeps ids made within the same second
    // apart.
    const qint64 toEpoch = -local.toSecsSinceEpoch();
    const QString seconds = QString::number(quint32(toEpoch), 16).toUpper().rightJustified(8, u'0');
    const QString nick = ctx_.Local ? ctx_.Local->LocalNick : QString();
    return QStringLiteral("id_") + seconds + nick + QString::number(codeCounter_, 16).toUpper();
}

bool CodeExchange::HasChatWindow(const QString& nick) const {
    return !nick.isEmpty() && partners_.contains(nick.toLower());
}

void CodeExchange::ChangeUserStatus(const QString& NickName, ICodeSender* window) {
    // Done before the menu is looked at, because a menu entry can outlive its window: after
    // ForgetWindow the nick is still listed, and a new window must be registered although the
    // method then returns early.
    if (window && !HasChatWindow(NickName))
        partners_.insert(NickName.toLower(), window);
    const qsizetype entry = receiverMenu_.indexOf(NickName);
    if (entry >= 0) {
        if (!window) {
            receiverMenu_.removeAt(entry);
            partners_.remove(NickName.toLower());
        }
        return;
    }
    if (window)
        receiverMenu_.append(NickName);
}

// A window that goes away leaves no registration behind; its menu entries
// stay, as they do for a closed window.
void CodeExchange::ForgetWindow(const ICodeSender* window) {
    // The whole map is walked, since one window may be registered under several nicks. Erasing
    // yields the next iterator, so the loop must not advance again after it.
    for (auto it = partners_.begin(); it != partners_.end();)
        it = it.value() == window ? partners_.erase(it) : std::next(it);
}

void CodeExchange::SendCodeToUsers(const QString& Code, const QString& Title,
                                   const QStringList& Receivers, QString& UID) {
    // All receivers share this one id; their local copies stay apart because the tree looks codes
    // up by peer and id together.
    if (UID.isEmpty())
        UID = NewCodeId();
    for (const QString& receiver : Receivers) {
        if (HasChatWindow(receiver))
            GotCode(receiver, UID, Code, Title, true);
    }
    // A send may let events run that change the partner list: each window is
    // looked up again right before its send.
    for (const QString& receiver : Receivers) {
        // A nick that has lost its registration since the first loop gives null here and is
        // skipped, though its local copy stays.
        if (ICodeSender* window = partners_.value(receiver.toLower()))
            window->SendCode(receiver, UID, Code, Title);
    }
}

void CodeExchange::GotCode(const QString& Sender, const QString& UID, const QString& Code,
                           const QString& Title, bool FromLocal) {
    current_.AddPeer(Sender);
    // An empty UID finds nothing, so such a code is added anew each time. With a known UID the
    // title and text are replaced in place, and the direction flag keeps its first value.
    CodeTree::Code* code = current_.Find(Sender, UID);
    if (code) {
        code->title = Title;
    } else {
        code = &current_.Add({Sender, UID, Title, QString(), FromLocal, false});
        if (!FromLocal)
            view_.SetStatusText(QStringLiteral("Neuen Code von ") + Sender +
                                QStringLiteral(" erhalten: ") + Title);
    }
    code->text = Code;
    // With no selection the code counts as shown. A selected peer node has the id "", which
    // differs from a real UID, so a code arriving under that peer is not shown. The check for an
    // empty UID keeps a code without id from matching that node.
    const bool shown = [&] {
        const std::optional<ICodeExchangeView::Selection> selected = view_.SelectedCurrentCode();
        return !selected || (!UID.isEmpty() && selected->peer == Sender && selected->id == UID);
    }();
    if (!shown && !FromLocal)
        code->red = true;
    if (!FromLocal) {
        view_.Flash();
        if (ctx_.Sound)
            ctx_.Sound->PlayEventSound(EventSound::GotCode);
    }
    if (shown)
        view_.ShowCurrentCode(Code);
}

void CodeExchange::LoadCodeHistory() {
    if (pathXml_.isEmpty())
        return;
    const CodeHistoryFile::ReadResult read = CodeHistoryFile::Load(pathXml_);
    // Entries read before a failure are filed too. The file holds no ids, so each entry gets a
    // fresh one, which also lets it pass the id check when saving.
    for (const CodeHistoryFile::Entry& e : read.entries) {
        history_.AddPeer(e.peer);
        history_.Add({e.peer, NewCodeId(), e.title, e.text, e.to, false});
    }
    // A missing file does not count, as there is nothing to preserve. The flag is set before the
    // Ui check so that it holds even when no message can be shown.
    historyUnreadable_ = read.status == CodeHistoryFile::ReadResult::ParseError ||
                         read.status == CodeHistoryFile::ReadResult::Failure;
    if (!ctx_.Ui)
        return;
    if (read.status == CodeHistoryFile::ReadResult::ParseError)
        ctx_.Ui->MsgBox(QStringLiteral("Beim Parsen der Codeverlauf-Datei trat ein Fehler auf. "
                                       "Stellen Sie sicher, dass sich die Datei am korrekten Ort "
                                       "befindet und dass sie unbeschädigt ist. "
                                       "Nötigenfalls löschen Sie die Datei."),
                        UiService::Exclamation, kErrorTitle);
    else if (read.status == CodeHistoryFile::ReadResult::Failure)
        ctx_.Ui->MsgBox(QStringLiteral("Fehler ") + QString::number(read.number) +
                            QStringLiteral(":\r\n") + read.description,
                        UiService::Exclamation, QStringLiteral("Fehler!"));
}

void CodeExchange::SaveCodeHistory() {
    if (!createLog_ || pathXml_.isEmpty())
        return;
    std::vector<CodeHistoryFile::Entry> entries;
    // The file is rewritten whole, so the loaded history has to go in again beside the current
    // codes or it would be lost. Codes with an empty id are left out.
    for (const CodeTree* tree : {&current_, &history_}) {
        for (const CodeTree::Code& c : tree->Codes()) {
            if (CodeTree::IsCodeId(c.id))
                entries.push_back({c.title, c.text, c.peer, c.to});
        }
    }
    // When the move fails the flag stays set, the save below is skipped and the message appears;
    // the next save tries the move again.
    if (historyUnreadable_ && !CodeHistoryFile::KeepAside(pathXml_).isEmpty())
        historyUnreadable_ = false;
    const bool saved =
        !historyUnreadable_ && CodeHistoryFile::Save(pathXml_, CodeHistoryFile::Write(entries));
    if (!saved && ctx_.Ui)
        ctx_.Ui->MsgBox(QStringLiteral("Die Codeverlauf-Datei konnte nicht gespeichert werden."),
                        UiService::Exclamation, kErrorTitle);
}
