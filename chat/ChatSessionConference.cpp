// The chat session's membership: the two hosts, members joining and
// leaving with the caption and the member list, the conference commands the
// session sends, the host hand-over and the invitations.

#include "chat/ChatSession.h"

#include "chat/IChatSessionView.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/IConnectionBuilder.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"

#include <QPointer>

namespace {

// Two empty nicks are equal here, so IsPrimaryHost and IsSecondaryHost first make sure that the
// own nick is not empty. Otherwise a host that is not set could pass for the own side.
bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ChatSession::IsPrimaryHost() const {
    return !OwnNick().isEmpty() && IsPrimaryHostNick(OwnNick());
}

bool ChatSession::IsSecondaryHost() const {
    return !OwnNick().isEmpty() && SameNick(secondaryHost_.NickName, OwnNick());
}

// A real change (a stored nick replaced by another) may call for a
// connection to the new host. The attempt runs after the current event,
// since a peer's line or a lost peer brings the change.
void ChatSession::SetHost(ClientRecord& host, const QString& NickName, const QString& RemoteIP,
                          const QString& LAN_IP, bool reachIt, const QString& connectionType) {
    // Worked out before the fields below are overwritten. "Anna" to "Ben" is a real change; "Anna"
    // to "anna", a first assignment and a reset to an empty nick are not.
    const bool real =
        !host.NickName.isEmpty() && !NickName.isEmpty() && !SameNick(host.NickName, NickName);
    host.NickName = NickName;
    host.RemoteIP = RemoteIP;
    host.LAN_IP = LAN_IP;
    if (real && reachIt && CountClients() >= 2 && ctx_.ConnectionBuilder)
        ctx_.ConnectionBuilder->QueueConnectClient(NickName, RemoteIP, LAN_IP, QString(), true,
                                                   connectionType, false);
}

void ChatSession::SetPrimaryHost(const QString& NickName, const QString& RemoteIP,
                                 const QString& LAN_IP) {
    // The own side needs no connection to itself, so reachIt is false for the own nick.
    SetHost(primaryHost_, NickName, RemoteIP, LAN_IP, !IsOwnNick(NickName),
            QStringLiteral("MULTICHAT_PRIMHOST"));
}

void ChatSession::SetSecondaryHost(const QString& NickName, const QString& RemoteIP,
                                   const QString& LAN_IP) {
    // IsPrimaryHost is evaluated at this call, so when both hosts change, the primary one has to
    // be set first. An own side that has just become primary host then queues no connection to the
    // secondary one.
    SetHost(secondaryHost_, NickName, RemoteIP, LAN_IP, !IsPrimaryHost(),
            QStringLiteral("MULTICHAT_SECHOST"));
}

void ChatSession::UpdateCaption() {
    QStringList nicks;
    for (size_t i = 1; i < clients_.size(); ++i)
        nicks << clients_[i].NickName;
    // With members "Anna" and "Ben" the caption is "Anna, Ben - Chat". Once the list is empty it
    // falls back to the last nick, so a private chat keeps its name after the other side has left.
    if (!nicks.isEmpty())
        view_.SetCaption(nicks.join(", ") + " - Chat");
    else
        view_.SetCaption(lastChatNick_.isEmpty() ? QStringLiteral("Chat")
                                                 : lastChatNick_ + " - Chat");
}

void ChatSession::AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) {
    if (ChatNick.isEmpty() || IsOwnNick(ChatNick))
        return;
    if (ctx_.Codeboard)
        ctx_.Codeboard->ChangeUserStatus(ChatNick, this);
    int32_t i = GetConferenceClientIndex(ChatNick);
    // A known member skips the notice and the new slot; its address and marks are still refreshed
    // below.
    if (i == 0) {
        QString text = "Eine Verbindung zu ''" + ChatNick + "'' wurde hergestellt.";
        QString sendTime;
        view_.AddChatMessage(OwnNick(), text, sendTime, true);
        clients_.emplace_back();
        // With slot 0 unused, the count equals the index of the last member: two members become
        // three, and the new one sits at 3.
        i = CountClients();
    }
    // Taken only after emplace_back, which may move the elements and leave an earlier reference
    // dangling.
    ClientRecord& member = clients_[size_t(i)];
    member.NickName = ChatNick;
    member.RemoteIP = RemoteIP;
    // A newcomer starts as acknowledged, so it does not hold up a text sent before it joined.
    member.MessageOk = true;
    member.IsTyping = false;
    // The new member is already counted. The first one becomes secondary host and gives the chat
    // its nick; from the second on, the chat has no single partner and the nick is cleared.
    if (CountClients() == 1) {
        SetSecondaryHost(ChatNick, RemoteIP,
                         ctx_.Clients ? ctx_.Clients->GetClientLAN_IP(ChatNick) : QString());
        lastChatNick_ = ChatNick;
    } else {
        lastChatNick_.clear();
    }
    view_.AddMemberItem(ChatNick);
    view_.UpdateClientStates();
    SetToolbarButtons();
    view_.Relayout();
    UpdateCaption();
}

void ChatSession::RemoveConferenceClient(const QString& ChatNick) {
    int32_t i = GetConferenceClientIndex(ChatNick);
    // The text waited for the one who leaves: it was not delivered. (The
    // box lets events run: the member is looked up again after it.)
    if (i > 0 && Awaits(clients_[size_t(i)])) {
        ErrorSendingMessage(true);
        i = GetConferenceClientIndex(ChatNick);
    }
    // Whether the own text waits for the primary host's acknowledgement
    // that stays: a member leaving must not count as that acknowledgement.
    bool hostAwaited = false;
    if (i > 0) {
        // Must run before the removal, while i still names the member who leaves. That member is
        // passed over, so only those who stay can set hostAwaited.
        for (size_t m = 1; m < clients_.size(); ++m)
            hostAwaited = hostAwaited || (int32_t(m) != i && Awaits(clients_[m]));
        // Copied because the slot is overwritten below, while the notice still needs the nick.
        const QString nick = clients_[size_t(i)].NickName;
        // The count still includes the member who leaves. From three to two members the last nick
        // stays empty, from two to one it is set further down to the one who remains, and from one
        // to none it keeps the nick of the one who left.
        if (CountClients() > 1) {
            lastChatNick_.clear();
        } else {
            lastChatNick_ = nick;
            const modClient* own = ctx_.Local;
            // When the last member leaves, the own side becomes primary host and the secondary
            // host is emptied. No connection is queued, since SetHost asks for at least two
            // members.
            SetPrimaryHost(OwnNick(), own ? own->LocalRemoteIP : QString(),
                           own ? own->LocalLanIP : QString());
            SetSecondaryHost(QString(), QString(), QString());
            SetConnected(false);
        }
        // The last member fills the gap, so nothing is shifted but the order changes: A, B, C
        // without A becomes C, B. Indexes held from before are no longer valid.
        clients_[size_t(i)] = clients_.back();
        clients_.pop_back();
        QString text = "''" + nick + "'' hat die Unterhaltung verlassen.";
        QString sendTime;
        view_.AddChatMessage(OwnNick(), text, sendTime, true);
        if (CountClients() == 1)
            lastChatNick_ = clients_[1].NickName;
        if (ctx_.Codeboard)
            ctx_.Codeboard->ChangeUserStatus(ChatNick, nullptr);
    }
    // The steps from here on also run for a nick that was not found, so the view is told to drop
    // its item in either case.
    GotRemoteTyping(QString(), false);
    view_.RemoveMemberItem(ChatNick);
    view_.UpdateClientStates();
    SetToolbarButtons();
    SettleAcknowledgementsAfterRemoval(hostAwaited);
    view_.Relayout();
    UpdateCaption();
}

// The remaining members count as acknowledged, but for the primary host
// while the own text still waits for it.
void ChatSession::SettleAcknowledgementsAfterRemoval(bool primaryHostAwaited) {
    for (size_t m = 1; m < clients_.size(); ++m)
        if (!(primaryHostAwaited && IsPrimaryHostNick(clients_[m].NickName)))
            SetMessageOk(QString(clients_[m].NickName), true, false);
}

void ChatSession::SendChatProperties(const QString& strUser) {
    const QString line = CEncoding::GetCommandLine(
        QStringLiteral("CHAT_PROPERTIES"),
        {chatId_, primaryHost_.NickName, primaryHost_.RemoteIP, primaryHost_.LAN_IP,
         secondaryHost_.NickName, secondaryHost_.RemoteIP, secondaryHost_.LAN_IP});
    // A copy without slot 0, since events during a send may change clients_. An empty strUser
    // addresses every member, a given one only that member.
    const std::vector<ClientRecord> members(clients_.begin() + 1, clients_.end());
    for (const ClientRecord& member : members)
        if ((strUser.isEmpty() || SameNick(member.NickName, strUser)) &&
            !IsOwnNick(member.NickName))
            Send(line, member.RemoteIP, member.NickName);
}

void ChatSession::SendChatClients(const QString& strUser, const QString& strRemoteIP) {
    const std::vector<ClientRecord> members(clients_.begin() + 1, clients_.end());
    // One line per member, all to the same receiver. No member is filtered out, so the receiver's
    // own nick is among them if it is already in the list.
    for (const ClientRecord& member : members)
        Send(CEncoding::GetCommandLine(QStringLiteral("CHAT_ADDCLIENT"),
                                       {chatId_, member.RemoteIP, member.NickName}),
             strRemoteIP, strUser);
}

void ChatSession::AnnounceClientState(QString& strUser, QString& strRemoteIP, bool IsConnected,
                                      bool SendSecondaryHost) {
    if (strUser.isEmpty())
        strUser = OwnNick();
    if (strRemoteIP.isEmpty() && ctx_.Local)
        strRemoteIP = ctx_.Local->LocalRemoteIP;
    const QString line =
        IsConnected
            ? CEncoding::GetCommandLine(QStringLiteral("CHAT_ADDCLIENT"),
                                        {chatId_, strRemoteIP, strUser})
            : CEncoding::GetCommandLine(QStringLiteral("CHAT_REMOVECLIENT"), {chatId_, strUser});
    // Read once before the sends, so all members are judged by the same hosts. The primary host
    // tells everyone. Another side tells the primary host only, and with SendSecondaryHost the
    // secondary one too: of A (primary), B (secondary) and C, that is A, or A and B.
    const bool host = IsPrimaryHost();
    const QString secondary = secondaryHost_.NickName;
    const std::vector<ClientRecord> members(clients_.begin() + 1, clients_.end());
    for (const ClientRecord& member : members)
        if (host || IsPrimaryHostNick(member.NickName) ||
            (SendSecondaryHost && SameNick(member.NickName, secondary)))
            Send(line, member.RemoteIP, member.NickName);
}

void ChatSession::SetNewHost(int HostType) {
    int32_t candidate = 0;
    // Searches from the highest index down and takes the first member that is neither host: of A
    // (primary), B (secondary), C and D it takes D. The old hosts must still be stored here, or
    // the wrong members would be passed over.
    for (int32_t i = CountClients(); i >= 1 && candidate == 0; --i) {
        const QString& nick = clients_[size_t(i)].NickName;
        if (!SameNick(nick, secondaryHost_.NickName) && !IsPrimaryHostNick(nick))
            candidate = i;
    }
    // Copied before the hosts change; the record stays empty when there is no candidate.
    const ClientRecord next = candidate ? clients_[size_t(candidate)] : ClientRecord();
    if (HostType == 1) {
        const ClientRecord secondary = secondaryHost_;
        SetPrimaryHost(secondary.NickName, secondary.RemoteIP, secondary.LAN_IP);
    }
    // Without a candidate the stored secondary host stays as it is.
    if (candidate)
        SetSecondaryHost(next.NickName, next.RemoteIP, next.LAN_IP);
    // Comes last so that the members receive the new hosts; the empty nick addresses all of them.
    SendChatProperties(QString());
}

QStringList ChatSession::BuildInviteMenu() const {
    QStringList invitable;
    clsClient* clients = ctx_.Clients;
    if (!clients)
        return invitable;
    QStringList names;
    clients->GetSortedNames(names, true);
    // Drops empty names, present members, relationship 2 and online state 5; the rest keep the
    // order GetSortedNames gave them.
    for (const QString& nick : names)
        if (!nick.isEmpty() && GetConferenceClientIndex(nick) == 0 &&
            clients->GetClientRelationship(nick, false) != 2 &&
            clients->GetClientOnlineState(nick) != 5)
            invitable << nick;
    return invitable;
}

void ChatSession::Invite(const QString& nick) {
    if (nick.isEmpty() || GetConferenceClientIndex(nick) > 0)
        return;
    // Without a client list the address is empty, and the invitation is still handed to Send. The
    // nick is not added to clients_ here.
    const QString address =
        ctx_.Clients ? ctx_.Clients->GetOptimallyIP(nick, QString()) : QString();
    Send(CEncoding::GetCommandLine(
             QStringLiteral("CHAT_INVITATION"),
             {chatId_, primaryHost_.NickName, primaryHost_.RemoteIP, primaryHost_.LAN_IP}),
         address, nick);
}
