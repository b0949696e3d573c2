// The connection module's handlers of the peers' command lines.
//
// Every line counts only from a peer that may send it: never under the own
// nick or the names "Local" and "System", never from a blocked member, and
// chat lines only from a member or host of the chat they name.

#include "protocol/modConnection.h"

#include "protocol/CKeys.h"
#include "protocol/clsClient.h"
#include "protocol/IChatWindows.h"
#include "protocol/ICodeboard.h"
#include "protocol/IEventSound.h"
#include "protocol/modClient.h"
#include "shell/common/ISettings.h"
#include "transport/clsWinSock.h"

namespace {

bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString modConnection::LocalNick() const {
    return Context.Local ? Context.Local->LocalNick : QString();
}

bool modConnection::IsLocalNick(const QString& nick) const {
    return SameNick(nick, LocalNick());
}

bool modConnection::IsBlocked(const QString& nick) {
    const int32_t relationship =
        Context.ClientManagement ? Context.ClientManagement->GetClientRelationship(nick, false) : 0;
    if (relationship == 2)
        return true;
    if (relationship != 0 || authorized_.contains(nick.toLower()) || !Context.Settings)
        return false;
    return Context.Settings->ReadSetting(QStringLiteral("ClientRelationship"),
                                         QStringLiteral("BlockUnknown")) == u"1";
}

bool modConnection::AcceptedPeer(const CommandSender& from) {
    return from.NamesAPeer(LocalNick()) && !IsBlocked(from.ChatNick);
}

std::shared_ptr<IChatWindow> modConnection::FindChat(const QString& ChatId) const {
    return Context.ChatWindows ? Context.ChatWindows->Find(ChatId) : nullptr;
}

bool modConnection::IsMemberOrHost(const IChatWindow& window, const QString& nick) {
    return window.GetConferenceClientIndex(nick) > 0 || SameNick(window.PrimaryHostName(), nick) ||
           SameNick(window.SecondaryHostName(), nick);
}

// [WindowMode] State "0" (the default): a window a peer caused opens
// minimised.
bool modConnection::ShowMinimised() {
    return !Context.Settings || Context.Settings->ReadSetting(QStringLiteral("WindowMode"),
                                                              QStringLiteral("State")) == u"0";
}

// A message for a chat id without a window opens one, loaded hidden and
// shown as a window a peer caused. Its sender becomes its member, so that
// its further lines count.
std::shared_ptr<IChatWindow>
modConnection::OpenPeerChat(const QString& ChatId, const QString& Sender, const QString& RemoteIP) {
    std::shared_ptr<IChatWindow> window = Context.ChatWindows->CreateHidden(ChatId);
    window->SetConnected(true);
    if (clsClient* clients = Context.ClientManagement;
        clients && clients->SearchClient(Sender, QString()) < 0)
        clients->SetClient(Sender, RemoteIP, 1, QString(), false);
    window->AddConferenceClient(Sender, RemoteIP);
    window->ShowFromPeer(ShowMinimised());
    return window;
}

void modConnection::ReceiveChatMessage(const CommandSender& from, const QString& Sender,
                                       const QString& Text, const QString& SenderIP,
                                       const QString& ChatId) {
    if (!Context.ChatWindows || !AcceptedPeer(from) || IsLocalNick(Sender))
        return;
    std::shared_ptr<IChatWindow> window = FindChat(ChatId);
    if (window) {
        if (!IsMemberOrHost(*window, from.ChatNick))
            return;
        if (!window->Connected()) {
            window->SetConnected(true);
            window->AddChatMessage(
                QString(), "''" + Sender + "'' ist der Unterhaltung beigetreten.", QString(), true);
        }
    } else {
        // A new chat counts only from its own sender, and only so many
        // unseen windows at once.
        if (!SameNick(Sender, from.ChatNick) || !Context.ChatWindows->PeerMayOpenWindow())
            return;
        window = OpenPeerChat(ChatId, Sender, SenderIP);
    }
    if (Context.Sound)
        Context.Sound->PlayEventSound(EventSound::GotMsg);
    window->AddChatMessage(Sender, Text, QString(), false);
    const QString own = LocalNick();
    const bool host = SameNick(window->PrimaryHostName(), own);
    if (host) {
        window->SendChatMessage(Sender, Text, false);
        window->SendMessageOk(own, Sender, SenderIP, false);
    } else if (window->CountClients() <= 1) {
        window->SendMessageOk(own, Sender, SenderIP, true);
    }
}

void modConnection::ReceiveMessageOk(const CommandSender& from, const QString& OkAnswerNick,
                                     const QString& ChatId, const QString& MessageSender,
                                     const QString&) {
    if (!AcceptedPeer(from) || !SameNick(OkAnswerNick, from.ChatNick))
        return;
    const std::shared_ptr<IChatWindow> window = FindChat(ChatId);
    if (!window || !IsMemberOrHost(*window, from.ChatNick) || !IsLocalNick(MessageSender))
        return;
    window->SetMessageOk(OkAnswerNick, true, true);
}

void modConnection::ReceiveRemoteTyping(const CommandSender& from, const QString& TypingClient,
                                        bool TypingState, const QString& ChatId) {
    if (!AcceptedPeer(from))
        return;
    const std::shared_ptr<IChatWindow> window = FindChat(ChatId);
    if (!window || !IsMemberOrHost(*window, from.ChatNick))
        return;
    window->GotRemoteTyping(TypingClient, TypingState);
    if (IsLocalNick(window->PrimaryHostName()))
        window->SendRemoteTyping(TypingClient, TypingState);
}

void modConnection::ShowCodeboard() {
    if (Context.Codeboard && !Context.Codeboard->Loaded())
        Context.Codeboard->ShowFromPeer(ShowMinimised());
}

// Received code is filed under the peer it came from.
void modConnection::ReceiveCodeData(const CommandSender& from, const QString& Code,
                                    const QString& Title, const QString&, const QString& Uid) {
    if (!Context.Codeboard || !AcceptedPeer(from))
        return;
    ShowCodeboard();
    Context.Codeboard->GotCode(from.ChatNick, Uid, Code, Title, false);
}

void modConnection::ReceiveCode(const CommandSender& from, const QString&, const QString& Code,
                                const QString& WindowKey) {
    if (!Context.Codeboard || !AcceptedPeer(from))
        return;
    const std::shared_ptr<IChatWindow> window = FindChat(WindowKey);
    ShowCodeboard();
    if (!window || IsLocalNick(window->PrimaryHostName()))
        return;
    Context.Codeboard->GotCode(from.ChatNick, QString(), Code, QString(), false);
}

void modConnection::SendLine(const QString& line, const CommandSender& to,
                             bool createNewConnection) {
    if (const std::shared_ptr<clsWinSock> ws = WinSock)
        ws->clsWinSock_SendDatas(line, to.RemoteIP, to.ChatNick, QStringLiteral("Message for QVLM"),
                                 QString(), QString(), createNewConnection, false, QString(), -1);
}

// The own state message goes to the asker only: the nick in the line must be
// the sender's, and the answer goes to the address the request came from.
void modConnection::SendStateMessage(const CommandSender& from, const QString& NickName,
                                     const QString&) {
    if (!Context.Local || !AcceptedPeer(from) || !SameNick(NickName, from.ChatNick))
        return;
    SendLine(Context.Local->StateMessageLine(), from, true);
}

// Answered to the asker on its own connection, whatever address the line
// names.
void modConnection::AnswerFunctionTest(const CommandSender& from, const QString& Statement,
                                       const QString&) {
    if (from.FromServer || from.ChatNick.isEmpty() || from.RemoteIP.isEmpty())
        return;
    const QString available = IsCommandAvailable(Statement) ? "True" : "False";
    SendLine(CEncoding::GetCommandLine("Available", {Statement, available}), from, false);
}

bool modConnection::IsCommandAvailable(const QString& Statement) {
    static const QStringList Known{
        "ERR",        "OK",        "USER", "FUNCTIONTEST",      "CONNECT",       "DISCONNECT",
        "MSG",        "AVAILABLE", "CODE", "CRYPT_SEND_BASICS", "CRYPT_SEND_PW", "CRYPT_SEND_BETA",
        "DELETE_KEY", "CODEDATA"};
    return Known.contains(Statement.toUpper());
}

void modConnection::ClientDisconnected(const QString& RemoteIP, const QString& ChatNick) {
    if (ChatNick.isEmpty())
        return;
    if (IChatWindows* chats = Context.ChatWindows) {
        const QString own = LocalNick();
        for (const std::shared_ptr<IChatWindow>& window : chats->All()) {
            if (window->GetConferenceClientIndex(ChatNick) <= 0)
                continue;
            // The hosts as they were before the member left.
            const QString primaryHost = window->PrimaryHostName();
            const QString secondaryHost = window->SecondaryHostName();
            const bool primary = SameNick(primaryHost, ChatNick);
            if (primary || SameNick(secondaryHost, ChatNick) || SameNick(primaryHost, own)) {
                chats->RemoveChatClient(ChatNick, window->ChatId());
                const bool toSecondary = primary && !SameNick(secondaryHost, own);
                window->AnnounceClientState(ChatNick, RemoteIP, false, toSecondary);
            }
            window->ErrorSendingMessage(true);
        }
    }
    keys_.DeleteKey(RemoteIP, ChatNick, true);
}
