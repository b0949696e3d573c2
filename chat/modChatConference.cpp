// The conference commands' handlers and the chat module's procedures for
// members joining and leaving.
//
// Who may send what. Each line counts only from a peer (never the own nick,
// "Local" or "System", never a blocked one) that is a member or host of the
// chat it names:
// - "CHAT_PROPERTIES" names its sender as primary host (the host sends it,
//   and a new host after taking over); for an open chat it counts from the
//   chat's primary or secondary host (the stand-by taking over), never in a
//   chat this side hosts, and for a new window from the primary host it
//   names. While this side keeps its own
//   attempt to the sender (both opened a chat at once) it is ignored.
// - "CHAT_ADDCLIENT" counts only from the chat's primary host: only the host
//   tells members about each other.
// - "CHAT_REMOVECLIENT" counts for the sender itself (it leaves), from the
//   primary host (it relays who left), and from the secondary host for the
//   primary host (the stand-by reports the host gone). A plain member's
//   report about another is not believed: each side notices a lost peer on
//   its own link.
// - "CHAT_INVITATION" counts from any peer, but never for a chat already
//   open, never while busy, and the connection goes to the address the
//   buddy model lists for the host it names.

#include "chat/modChat.h"

#include "chat/dlgChat.h"
#include "protocol/clsClient.h"
#include "protocol/IConnectionBuilder.h"
#include "protocol/IContactGate.h"
#include "protocol/modClient.h"

namespace {

bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

constexpr int32_t kBusy = 5;

// An empty parameter travels as "\0".
QString Param(const QString& value) {
    return value == u"\\0" ? QString() : value;
}

} // namespace

QString modChat::OwnNick() const {
    return ctx_.Client ? ctx_.Client->LocalNick : QString();
}

bool modChat::AcceptedPeer(const CommandSender& from) const {
    return from.NamesAPeer(OwnNick()) &&
           !(ctx_.Contacts && ctx_.Contacts->IsBlocked(from.ChatNick));
}

bool modChat::IsPeerNick(const QString& nick) const {
    return !Param(nick).isEmpty() && CommandSender::Peer(QString(), nick).NamesAPeer(OwnNick());
}

std::shared_ptr<dlgChat> modChat::WindowFrom(const CommandSender& from,
                                             const QString& ChatId) const {
    if (!AcceptedPeer(from))
        return nullptr;
    const std::shared_ptr<dlgChat> window = Window(ChatId);
    if (!window)
        return nullptr;
    const ChatSession& chat = window->Session();
    const bool known = chat.GetConferenceClientIndex(from.ChatNick) > 0 ||
                       SameNick(chat.PrimaryHostName(), from.ChatNick) ||
                       SameNick(chat.SecondaryHostName(), from.ChatNick);
    return known ? window : nullptr;
}

void modChat::AddChatClient(const QString& Nick, const QString& RemoteIP, const QString& ChatId) {
    if (SameNick(Nick, OwnNick()))
        return;
    if (clsClient* clients = ctx_.Clients; clients && clients->GetClientOnlineState(Nick) <= 0)
        clients->SetClient(Nick, RemoteIP, -99, QString(), false);
    if (const std::shared_ptr<dlgChat> window = Window(ChatId))
        window->Session().AddConferenceClient(Nick, RemoteIP);
}

void modChat::RemoveChatClient(const QString& Nick, const QString& ChatId) {
    const std::shared_ptr<dlgChat> window = Window(ChatId);
    if (!window)
        return;
    ChatSession& chat = window->Session();
    chat.RemoveConferenceClient(Nick);
    // The roles as they stand after the removal.
    if (chat.IsPrimaryHost()) {
        QString nick = Nick;
        QString noAddress;
        chat.AnnounceClientState(nick, noAddress, false, false);
        if (SameNick(chat.SecondaryHostName(), Nick))
            chat.SetNewHost(2);
    } else if (chat.IsSecondaryHost() && SameNick(chat.PrimaryHostName(), Nick)) {
        chat.SetNewHost(1);
    }
}

// The window the chat's properties go to: the open one, else the private
// chat with the primary host (it goes on under the new id), else a new one
// while peers may open one; null when they may not.
std::shared_ptr<dlgChat> modChat::PropertiesWindow(const QString& ChatId, const QString& PrimNick) {
    if (std::shared_ptr<dlgChat> window = Window(ChatId))
        return window;
    for (const std::shared_ptr<dlgChat>& window : windows_.Items()) {
        if (SameNick(window->LastChatNick(), PrimNick)) {
            ReKey(window, ChatId);
            return window;
        }
    }
    if (!PeerMayOpenWindow())
        return nullptr;
    const std::shared_ptr<dlgChat> window = NewChatWindow();
    window->SetChatId(ChatId);
    Add(window, ChatId);
    return window;
}

void modChat::SetChatProperties(const CommandSender& from, const QString& SecLanIP,
                                const QString& SecRemoteIP, const QString& SecNick,
                                const QString& PrimLanIP, const QString& PrimRemoteIP,
                                const QString& PrimNick, const QString& ChatId) {
    if (ChatId.isEmpty() || !AcceptedPeer(from) || !SameNick(PrimNick, from.ChatNick))
        return;
    // The secondary host is a peer or this side.
    if (!Param(SecNick).isEmpty() && !SameNick(SecNick, OwnNick()) && !IsPeerNick(SecNick))
        return;
    if (ctx_.ConnectionBuilder && ctx_.ConnectionBuilder->KeepsOwnAttempt(from.ChatNick))
        return;
    if (const std::shared_ptr<dlgChat> open = Window(ChatId)) {
        const ChatSession& chat = open->Session();
        if (chat.IsPrimaryHost() || (!SameNick(chat.PrimaryHostName(), from.ChatNick) &&
                                     !SameNick(chat.SecondaryHostName(), from.ChatNick)))
            return;
    }
    const std::shared_ptr<dlgChat> window = PropertiesWindow(ChatId, PrimNick);
    if (!window)
        return;
    ChatSession& chat = window->Session();
    chat.SetSecondaryHost(Param(SecNick), Param(SecRemoteIP), Param(SecLanIP));
    chat.SetPrimaryHost(PrimNick, Param(PrimRemoteIP), Param(PrimLanIP));
}

void modChat::AcceptChatInvitation(const CommandSender& from, const QString&, const QString&,
                                   const QString& PrimNick, const QString& ChatId) {
    if (ChatId.isEmpty() || !AcceptedPeer(from) || !IsPeerNick(PrimNick) || Contains(ChatId) ||
        (ctx_.Contacts && ctx_.Contacts->IsBlocked(PrimNick)))
        return;
    if (!ctx_.Client || ctx_.Client->LocalOnlineState == kBusy || !ctx_.Clients ||
        !ctx_.ConnectionBuilder)
        return;
    const QString remoteIP = ctx_.Clients->GetClientRemoteIP(PrimNick);
    if (remoteIP.isEmpty())
        return;
    ctx_.ConnectionBuilder->QueueConnectClient(PrimNick, remoteIP,
                                               ctx_.Clients->GetClientLAN_IP(PrimNick), ChatId,
                                               true, QStringLiteral("CHAT"), false);
}

void modChat::AddChatClient(const CommandSender& from, const QString& Nick, const QString& RemoteIP,
                            const QString& ChatId) {
    if (!IsPeerNick(Nick) || Nick.size() > clsClient::kMaxNickLength)
        return;
    const std::shared_ptr<dlgChat> window = WindowFrom(from, ChatId);
    if (!window || !SameNick(window->Session().PrimaryHostName(), from.ChatNick))
        return;
    AddChatClient(Nick, Param(RemoteIP), ChatId);
}

void modChat::RemoveChatClient(const CommandSender& from, const QString& Nick,
                               const QString& ChatId) {
    if (!IsPeerNick(Nick))
        return;
    const std::shared_ptr<dlgChat> window = WindowFrom(from, ChatId);
    if (!window)
        return;
    const ChatSession& chat = window->Session();
    const bool itself = SameNick(Nick, from.ChatNick);
    const bool byPrimary = SameNick(chat.PrimaryHostName(), from.ChatNick);
    const bool hostGone =
        SameNick(chat.SecondaryHostName(), from.ChatNick) && SameNick(chat.PrimaryHostName(), Nick);
    if (itself || byPrimary || hostGone)
        RemoveChatClient(Nick, ChatId);
}
