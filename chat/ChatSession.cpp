// The chat session's state and the delivery of chat text: the own text with
// its acknowledgements and time-out, the relay on the primary host, typing
// notices, code snippets and the history of every shown line.
//
// A text counts as sent only when the acknowledgement it waits for arrives:
// the own line shows then, or at once where nothing is awaited (the primary
// host of a conference relays it itself). A stray acknowledgement or a
// member leaving never shows what the user is still typing.

#include "chat/ChatSession.h"

#include "chat/IChatSessionView.h"
#include "chat/modChat.h"
#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "platform/UiService.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"

#include <QPointer>

namespace {

const QString kConnectionError = QStringLiteral("Verbindungsfehler");
const QString kNotSent = QStringLiteral("Die Nachricht konnte nicht versandt werden.");
const QString kProbablyNotSent =
    QStringLiteral("Die Nachricht konnte wahrscheinlich nicht versandt werden.");
// The title of a plain message box.
const QString kProgramTitle = QStringLiteral("Quorvel Dovadarav");

bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

qint64 WholeSeconds(qint64 ms) {
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

} // namespace

ChatSession::ChatSession(ChatSessionContext context, IChatSessionView& view)
    : ctx_(context), view_(view) {
    tmrSendTimeOut.SetEnabled(false);
    tmrSendTimeOut.SetInterval(kSendTimeOutCheckMs);
    tmrSendTimeOut.OnTick([this] { TimeOutTick(); });
}

ChatSession::~ChatSession() {
    if (ctx_.Codeboard)
        ctx_.Codeboard->ForgetWindow(this);
}

QString ChatSession::OwnNick() const {
    return ctx_.Local ? ctx_.Local->LocalNick : QString();
}

bool ChatSession::IsOwnNick(const QString& nick) const {
    return SameNick(nick, OwnNick());
}

bool ChatSession::IsPrimaryHostNick(const QString& nick) const {
    return SameNick(nick, primaryHost_.NickName);
}

void ChatSession::SetConnected(bool connected) {
    if (connected == connected_)
        return;
    if (!connected) {
        // Logout and the last member leaving end a waiting text here.
        ErrorSendingMessage(true);
        connected_ = false;
        tmrSendTimeOut.SetEnabled(false);
        view_.SetConnectedControls(false);
        view_.SetFileTransferEnabled(false);
        GotRemoteTyping(QString(), false);
        return;
    }
    connected_ = true;
    view_.SetConnectedControls(true);
    SetToolbarButtons();
}

int32_t ChatSession::GetConferenceClientIndex(const QString& ChatNick) const {
    for (size_t i = 1; i < clients_.size(); ++i)
        if (SameNick(clients_[i].NickName, ChatNick))
            return int32_t(i);
    return 0;
}

void ChatSession::SetKey(const QString& ChatNick, const QString& Key) {
    clients_[size_t(GetConferenceClientIndex(ChatNick))].Key = Key;
}

QString ChatSession::GetKey(const QString& ChatNick) const {
    return clients_[size_t(GetConferenceClientIndex(ChatNick))].Key;
}

void ChatSession::SetToolbarButtons() {
    view_.SetFileTransferEnabled(connected_ && CountClients() == 1);
}

// ---- Acknowledgements ----

bool ChatSession::Awaits(const ClientRecord& member) const {
    return !member.MessageOk && (CountClients() <= 1 || IsPrimaryHostNick(member.NickName));
}

bool ChatSession::AllMessagesOk() {
    for (size_t i = 1; i < clients_.size(); ++i)
        if (Awaits(clients_[i]))
            return false;
    lastSendTime_ = ctx_.clock ? ctx_.clock->SteadyMs() : 0;
    tmrSendTimeOut.SetEnabled(false);
    return true;
}

void ChatSession::SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage) {
    const bool wasAllOk = AllMessagesOk();
    if (const int32_t i = GetConferenceClientIndex(ChatNick)) {
        clients_[size_t(i)].MessageOk = Value;
    } else {
        for (size_t m = 1; m < clients_.size(); ++m)
            clients_[m].MessageOk = true;
    }
    emit MessageOkSet(ChatNick, Value);
    if (!AllMessagesOk()) {
        view_.SetInputLocked(true);
        return;
    }
    if (SetMessage && !wasAllOk)
        ShowSentMessage();
    if (CountClients() >= 1)
        view_.SetInputLocked(false);
}

void ChatSession::ShowSentMessage() {
    QString text = view_.InputText();
    if (text.isEmpty() || CountClients() == 0)
        return;
    QString sendTime;
    view_.AddChatMessage(OwnNick(), text, sendTime, false);
    view_.ClearInput();
}

void ChatSession::ErrorSendingMessage(bool ResetMsgOk) {
    if (AllMessagesOk())
        return;
    if (ResetMsgOk) {
        for (size_t i = 1; i < clients_.size(); ++i)
            SetMessageOk(clients_[i].NickName, true, false);
    }
    Box(kNotSent, UiService::Critical, kConnectionError);
}

void ChatSession::TimeOutTick() {
    if (!ctx_.clock ||
        WholeSeconds(ctx_.clock->SteadyMs()) - WholeSeconds(lastSendTime_) < kSendTimeOutSeconds)
        return;
    for (size_t i = 1; i < clients_.size(); ++i)
        clients_[i].MessageOk = true;
    AllMessagesOk();
    view_.SetInputLocked(false);
    Box(kProbablyNotSent, UiService::Critical, kConnectionError);
}

// ---- Sending ----

void ChatSession::Box(const QString& prompt, int style, const QString& title) {
    if (ctx_.Ui)
        ctx_.Ui->MsgBox(prompt, style, title);
}

bool ChatSession::Send(const QString& line, const QString& remoteIP, const QString& nick) {
    return ctx_.Sender && ctx_.Sender->clsWinSock_SendDatas(
                              line, remoteIP, nick, QStringLiteral("Message for QVLM"), QString(),
                              QString(), true, false, QString(), -1);
}

bool ChatSession::SendEncrypted(const QString& line, const QString& remoteIP, const QString& nick) {
    return Send(ctx_.Encoding ? ctx_.Encoding->CodeCommandLine(line, remoteIP, nick) : line,
                remoteIP, nick);
}

bool ChatSession::RunInputCommand(const QString& text) {
    if (text == u"/hosts") {
        Box("Primary host is " + primaryHost_.NickName + "\r\nSecondary host is " +
                secondaryHost_.NickName,
            UiService::OkOnly, kProgramTitle);
    } else if (text == u"/id") {
        Box("Chat-ID is " + chatId_, UiService::OkOnly, kProgramTitle);
    } else if (text == u"/addtestclient") {
        const int number = ctx_.Random ? int(ctx_.Random->Rnd() * 9999) + 1 : 1;
        if (ctx_.Chat)
            ctx_.Chat->AddChatClient(QStringLiteral("Test%1").arg(number, 4, 10, QChar('0')),
                                     QStringLiteral("127.0.0.1"), chatId_);
    } else {
        return false;
    }
    return true;
}

// Whom the send loop reaches: the primary host, or every other member when
// this side hosts.
bool ChatSession::HasReceiver(const QString& SenderClient) const {
    const bool host = IsPrimaryHost();
    for (size_t i = 1; i < clients_.size(); ++i) {
        const QString& nick = clients_[i].NickName;
        if ((host || IsPrimaryHostNick(nick)) && !SameNick(nick, SenderClient))
            return true;
    }
    return false;
}

void ChatSession::SendChatMessage(const QString& SenderClient, const QString& Text,
                                  bool MessageOk) {
    if (MessageOk) {
        if (RunInputCommand(view_.InputText()))
            return;
        if (!HasReceiver(SenderClient)) {
            Box(kNotSent, UiService::Critical, kConnectionError);
            return;
        }
        // All marks first, then one look: the text shows at once only when
        // nothing at all is awaited.
        for (size_t i = 1; i < clients_.size(); ++i)
            SetMessageOk(QString(clients_[i].NickName), false, false);
        if (AllMessagesOk()) {
            ShowSentMessage();
        } else {
            lastSendTime_ = ctx_.clock ? ctx_.clock->SteadyMs() : 0;
            tmrSendTimeOut.SetEnabled(true);
        }
    }
    SendToReceivers(SenderClient, Text);
}

void ChatSession::SendToReceivers(const QString& SenderClient, const QString& Text) {
    const QString line =
        CEncoding::GetCommandLine(QStringLiteral("MSG"), {chatId_, Text, SenderClient});
    // A send may let events run: members may come and go meanwhile.
    const std::vector<ClientRecord> members(clients_.begin() + 1, clients_.end());
    const QPointer<ChatSession> alive(this);
    for (const ClientRecord& member : members) {
        const bool toHost = IsPrimaryHostNick(member.NickName);
        if (!(toHost || IsPrimaryHost()) || SameNick(member.NickName, SenderClient))
            continue;
        const bool sent = SendEncrypted(line, member.RemoteIP, member.NickName);
        if (!alive)
            return;
        if (toHost && !sent) {
            ErrorSendingMessage(true);
            return;
        }
    }
}

void ChatSession::SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                                const QString& MessageSenderIP, bool SendToPrimaryHost) {
    QString nick = MessageSender;
    QString address = MessageSenderIP;
    if (SendToPrimaryHost) {
        nick = primaryHost_.NickName;
        address = ctx_.Clients ? ctx_.Clients->GetOptimallyIP(nick, primaryHost_.RemoteIP)
                               : primaryHost_.RemoteIP;
    }
    if (SameNick(nick, OkAnswerNick))
        return;
    Send(CEncoding::GetCommandLine(QStringLiteral("MSGOK"),
                                   {MessageSenderIP, MessageSender, chatId_, OkAnswerNick}),
         address, nick);
}

void ChatSession::SendCode(const QString& Receiver, const QString& UID, const QString& Code,
                           const QString& Title) {
    const int32_t i = GetConferenceClientIndex(Receiver);
    if (i == 0)
        return;
    const ClientRecord member = clients_[size_t(i)];
    SendEncrypted(
        CEncoding::GetCommandLine(QStringLiteral("CODEDATA"), {UID, OwnNick(), Title, Code}),
        member.RemoteIP, member.NickName);
}

void ChatSession::WriteHistoryForClients(const QString& Text, const QString& Name,
                                         const QString& Time) {
    if (!ctx_.Chat)
        return;
    for (size_t i = 1; i < clients_.size(); ++i)
        ctx_.Chat->WriteMessageHistory(clients_[i], Text, Name, Time);
}

QString ChatSession::HistoryName(const QString& UserName, bool SystemMessage) const {
    if (SystemMessage)
        return QStringLiteral("System");
    return IsOwnNick(UserName) ? QStringLiteral("Local") : UserName;
}

// ---- Typing notices ----

void ChatSession::InputChanged(const QString& text) {
    if (!connected_)
        return;
    if (!text.isEmpty() && lastInputText_.isEmpty())
        SendRemoteTyping(OwnNick(), true);
    else if (text.isEmpty() && !lastInputText_.isEmpty())
        SendRemoteTyping(OwnNick(), false);
    lastInputText_ = text;
}

void ChatSession::SendRemoteTyping(const QString& TypingClient, bool TypingState) {
    const QString line = CEncoding::GetCommandLine(
        QStringLiteral("REMOTE_TYPING"),
        {chatId_, TypingState ? QStringLiteral("-1") : QStringLiteral("0"), TypingClient});
    const std::vector<ClientRecord> members(clients_.begin() + 1, clients_.end());
    const QPointer<ChatSession> alive(this);
    for (const ClientRecord& member : members) {
        if (!alive)
            return;
        if ((IsPrimaryHost() || IsPrimaryHostNick(member.NickName)) && !IsOwnNick(member.NickName))
            Send(line, member.RemoteIP, member.NickName);
    }
}

void ChatSession::GotRemoteTyping(const QString& NickName, bool TypingState) {
    if (const int32_t i = GetConferenceClientIndex(NickName))
        clients_[size_t(i)].IsTyping = TypingState;
    QStringList typing;
    for (size_t i = 1; i < clients_.size(); ++i)
        if (clients_[i].IsTyping)
            typing << clients_[i].NickName;
    if (typing.isEmpty()) {
        view_.SetStatusText(QString());
        return;
    }
    const QString last = typing.takeLast();
    const QString nicks = typing.isEmpty() ? last : typing.join(", ") + " und " + last;
    view_.SetStatusText(
        nicks + (typing.isEmpty() ? " gibt eine Nachricht ein." : " geben Nachrichten ein."));
}
