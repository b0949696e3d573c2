/*
 * Keeps the member list and the connected flag, passes changes on to the window through
 * IChatSessionView and records outgoing actions in Log. Members start at index 1, so the loops
 * start there and 0 can mean "not found". When a member is added or removed, the list changes
 * before the view is told, because SetToolbarButtons works from the new count.
 */
#include "chat/ChatSession.h"

#include "chat/IChatSessionView.h"
#include "chat/modChat.h"
#include "protocol/modClient.h"

ChatSession::ChatSession(ChatSessionContext context, IChatSessionView& view)
    : ctx_(context), view_(view) {}

void ChatSession::SetConnected(bool connected) {
    // Stored first, since SetToolbarButtons reads the flag.
    connected_ = connected;
    SetToolbarButtons();
}

QString ChatSession::LastChatNick() const {
    return CountClients() == 1 ? clients_[1].NickName : QString();
}

int32_t ChatSession::GetConferenceClientIndex(const QString& nick) const {
    for (int32_t i = 1; i < clients_.size(); ++i)
        if (clients_[i].NickName.compare(nick, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

void ChatSession::AddConferenceClient(const QString& nick, const QString& remoteIP) {
    // An index of 0 counts as false, so this branch is for known nicks: only the address is
    // refreshed and no second item appears.
    if (const int32_t i = GetConferenceClientIndex(nick)) {
        clients_[i].RemoteIP = remoteIP;
        return;
    }
    ClientRecord record;
    record.NickName = nick;
    record.RemoteIP = remoteIP;
    clients_.append(record);
    view_.AddMemberItem(nick);
    QStringList nicks;
    for (int32_t i = 1; i < clients_.size(); ++i)
        nicks << clients_[i].NickName;
    view_.SetCaption(nicks.join(", ") + " - Chat");
    SetToolbarButtons();
    view_.Relayout();
}

void ChatSession::RemoveConferenceClient(const QString& nick) {
    if (const int32_t i = GetConferenceClientIndex(nick)) {
        clients_.removeAt(i);
        view_.RemoveMemberItem(nick);
        SetToolbarButtons();
        view_.Relayout();
    }
}

void ChatSession::SetToolbarButtons() {
    view_.SetConnectedControls(connected_);
    view_.SetFileTransferEnabled(connected_ && CountClients() == 1);
}

void ChatSession::SendChatMessage(const QString& sender, const QString& text, bool) {
    Log.append({"SendChatMessage", sender, text});
}

void ChatSession::AnnounceClientState(QString& user, QString& remoteIP, bool isConnected, bool) {
    // The caller's variables are overwritten, both together; a given user keeps the address passed
    // with it.
    if (user.isEmpty() && ctx_.Local) {
        user = ctx_.Local->LocalNick;
        remoteIP = ctx_.Local->LocalRemoteIP;
    }
    Log.append({isConnected ? "CHAT_ADDCLIENT" : "CHAT_REMOVECLIENT", user, remoteIP});
}

void ChatSession::GotRemoteTyping(const QString&, bool) {
    view_.SetStatusText({});
}

void ChatSession::WriteHistoryForClients(const QString& text, const QString& name,
                                         const QString& time) {
    if (!ctx_.Chat)
        return;
    for (int32_t i = 1; i < clients_.size(); ++i)
        ctx_.Chat->WriteMessageHistory(clients_[i], text, name, time);
}

void ChatSession::InputChanged(const QString& text) {
    // Fires only on the change from some text to none: "a", "ab", "" logs one entry, at the last
    // step, and a further "" logs nothing.
    if (connected_ && text.isEmpty() && !lastInputText_.isEmpty())
        Log.append({"REMOTE_TYPING", "0", {}});
    lastInputText_ = text;
}
