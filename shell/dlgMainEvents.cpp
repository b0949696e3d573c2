// The main window as the receiver of the connection object's and the
// connection builder's events, and of the shell interface's questions.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "codeboard/DlgCodeboard.h"
#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "platform/FormRegistry.h"
#include "shell/App.h"
#include "shell/dlgMain.h"
#include "shell/dlgStateMessage.h"

// ---- The connection object ----

void dlgMain::BroadcastForwardingOK(const QString& strRemoteIP, const QString& strUser) {
    app_.modMain.RoutingClientIP = strRemoteIP;
    app_.modMain.RoutingClientUser = strUser;
}

void dlgMain::FileTransferComplete(const QString&, const QString& strUser, const QString&,
                                   bool bolAbbort, bool bolFaild) {
    // Without a client management the event is dropped; the other transfer events do the same.
    if (app_.ClientManagement)
        app_.ClientManagement->QuitFileTransfer(strUser, bolAbbort, bolFaild);
}

void dlgMain::FiletransferProgress(const QString&, const QString& strUser, int32_t lngBytes, bool) {
    if (app_.ClientManagement)
        app_.ClientManagement->ProgressFileTransfer(strUser, lngBytes);
}

void dlgMain::IncomingFile(const QString&, const QString& strUser, const QString& strFilename,
                           int32_t lngFileLength) {
    if (app_.ClientManagement)
        app_.ClientManagement->StartFileTransfer(strUser, strFilename, lngFileLength, false);
}

void dlgMain::FirewallOrNATRouterDetected() {
    app_.modConnection.FirewallDetected = true;
    // The flag is set in any case, while the text needs the status bar to exist already.
    if (staMain)
        staMain->SetText("Firewall/Router gefunden!");
}

void dlgMain::RequestAccept(const QString& strSourceUser, const QString& strSourceIP) {
    if (app_.ConnectionBuilder)
        app_.ConnectionBuilder->RequestAccept(strSourceUser, strSourceIP);
}

void dlgMain::RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                             const QString& strSourceIP) {
    if (app_.ConnectionBuilder)
        app_.ConnectionBuilder->RequestRefused(strUserToConnect, strSourceUser, strSourceIP);
}

void dlgMain::ConnectionStillAliveIsEstablish(const QString& strRemoteIP, const QString& strUser) {
    // Stored before the builder is told, so code that runs from ConnectionEstablished already
    // finds this peer in both fields.
    app_.modMain.CallbackIP = strRemoteIP;
    app_.modMain.CallbackUser = strUser;
    if (app_.ConnectionBuilder)
        app_.ConnectionBuilder->ConnectionEstablished(strRemoteIP, strUser);
}

void dlgMain::ClientDisconnected(const QString& strRemoteIP, const QString& strUser) {
    app_.modConnection.ClientDisconnected(strRemoteIP, strUser);
}

void dlgMain::IncomingData(const QString& strMessage, const QString& strRemoteIP,
                           const QString& strUser) {
    // Must precede Parse, so that whatever a command triggers sees the address of this message's
    // sender and not that of the previous one.
    app_.modConnection.LastRemoteIP = strRemoteIP;
    app_.modConnection.Parser.Parse(strMessage, CommandSender::Peer(strRemoteIP, strUser));
}

// ---- The connection builder ----

void dlgMain::CancelConnecting(const QString&, const QString&, const QString&, const QString&,
                               const QString& ErrorMessage) {
    // An empty message means that the attempt ended with nothing to report, so no box appears.
    if (!ErrorMessage.isEmpty())
        app_.ui.MsgBox(ErrorMessage, UiService::Exclamation, "Verbindungsfehler");
}

void dlgMain::GotStateMessage(const QString& NickName, const QString&, int32_t iOnlineState,
                              const QString& StateMessage) {
    // Each text starts with the closing quotes of the name, and the opening ones are added below:
    // state 5 and the nick Anna give "''Anna'' ist beschäftigt ...". A state without a row leaves
    // the label's text as it was.
    static const struct {
        int32_t state;
        const char* text;
    } kDescriptions[] = {
        {2, "'' ist zur Zeit nicht anwesend und antwortet möglicherweise nicht."},
        {3, "'' ist für längere Zeit abwesend und antwortet möglicherweise nicht."},
        {4, "'' macht Pause und antwortet möglicherweise nicht."},
        {5, "'' ist beschäftigt und antwortet möglicherweise nicht."},
        {7, "'' hat eine Information eingegeben."},
    };
    // One dialog per member: a new message replaces the text of the open one.
    QPointer<dlgStateMessage>& dialog = stateMessages_[NickName.toLower()];
    // The dialog deletes itself on closing, which empties the QPointer while the map entry stays,
    // so a closed dialog is built anew. The lower-case key lets "Anna" and "anna" share one
    // dialog.
    if (!dialog) {
        // The empty callback suits a dialog that is only read; Cmd_Control_Click tests it before
        // calling.
        dialog = new dlgStateMessage(app_.modMain.TwipsPerPixelX, app_.modMain.TwipsPerPixelY, {});
        FormRegistry::Instance().Add(dialog, "dlgStateMessage", &app_);
    }
    dialog->setWindowTitle(NickName + " - Nachricht");
    dialog->SetStateMessage(StateMessage.left(kMaxStateMessage));
    dialog->SetInputMessage(false);
    for (const auto& d : kDescriptions)
        if (d.state == iOnlineState)
            dialog->SetDescription("''" + NickName + QString::fromUtf8(d.text));
    dialog->show();
}

// Null stands both for a member who never had a dialog and for one whose dialog has been closed.
dlgStateMessage* dlgMain::StateMessageDialog(const QString& nick) const {
    const auto it = stateMessages_.find(nick.toLower());
    return it == stateMessages_.end() ? nullptr : it->second.data();
}

void dlgMain::GotConnection(const QString& RemoteIP, const QString& ChatNick, const QString&,
                            const QString& ChatId, const QString& ConnectionType) {
    // A peer with state 0 or below is entered with state 1 first, because a working connection
    // shows that the member is online.
    if (app_.ClientManagement && app_.ClientManagement->GetClientOnlineState(ChatNick) <= 0)
        app_.ClientManagement->SetClient(ChatNick, RemoteIP, 1, {}, true);
    if (ConnectionType == u"CHAT" && app_.modChat) {
        modChat& chats = *app_.modChat;
        // The window is looked up only if the builder confirms the id; otherwise, or if the lookup
        // gives null, a new one is made.
        std::shared_ptr<dlgChat> window =
            app_.ConnectionBuilder && app_.ConnectionBuilder->ExistChatWindow(ChatId)
                ? chats.Window(ChatId)
                : nullptr;
        if (!window) {
            // The window gets its id and is registered under it before use, so that later events
            // for this chat find the same window.
            window = chats.NewChatWindow();
            window->SetChatId(ChatId);
            chats.Add(window, ChatId);
        }
        // This side joins a chat another member hosts (a new window has no
        // host yet), or it hosts the chat the member joins.
        const bool joining =
            window->PrimaryHostName().toLower() != app_.modClient.LocalNick.toLower();
        window->SetChatId(ChatId);
        window->SetConnected(true);
        window->AddConferenceClient(ChatNick, RemoteIP);
        if (joining) {
            window->ShowFromPeer(app_.modSettings.ReadSetting("WindowMode", "State") == u"0" &&
                                 !window->Visible());
            window->Flash();
        } else {
            // Only the hosting side sends: first the chat's properties, then its members, and last
            // the newcomer's state. The newcomer was added to the window above, before any of this
            // goes out.
            window->SendChatProperties(ChatNick);
            window->SendChatClients(ChatNick, RemoteIP);
            window->AnnounceClientState(ChatNick, RemoteIP, true, false);
            if (!window->Visible())
                window->ShowWindow();
        }
    } else if (ConnectionType == u"STATEMSG_REQUEST") {
        // This connection serves only to ask for the message; the answer is shown by
        // GotStateMessage, and no chat window is involved.
        if (app_.ClientManagement)
            app_.ClientManagement->RequestOnlineStateMessage(ChatNick);
        if (app_.ConnectionBuilder)
            app_.ConnectionBuilder->EraseWorkingDialog(ChatNick);
    }
    // Reached for every connection type, including one that neither branch handles, so that the
    // builder's attempt for this member is ended in each case.
    if (app_.ConnectionBuilder)
        app_.ConnectionBuilder->QuitConnecting(ChatNick, false);
}

// ---- The shell interface ----

void dlgMain::ShellInterface_eCountOnlineMembers(int32_t& lCount) {
    // -1 says that no count can be given, in contrast to 0 for a list without online members.
    if (app_.modClient.LocalOnlineState == 0 || !app_.ClientManagement) {
        lCount = -1;
        return;
    }
    // The names are not needed, but the count comes only as the result of filling a list.
    QStringList scratch;
    lCount = app_.ClientManagement->GetSortedNames(scratch, true);
}

void dlgMain::ShellInterface_eGetOnlineMember(int32_t& lIndex, QString& sNickName,
                                              int32_t& lOnlineState, bool& bOpenChat) {
    if (!app_.ClientManagement)
        return;
    // The caller counts from 1 and the client list from 0, so index 1 asks for entry 0.
    sNickName = app_.ClientManagement->GetClientName({}, lIndex - 1, true);
    lOnlineState = app_.ClientManagement->GetClientOnlineState(sNickName);
    bOpenChat = true;
}

void dlgMain::ShellInterface_eSendFileToUser(QString&, QString&, int32_t&) {}

// The Codeboard's editor is not built yet: the snippet's window is shown.
void dlgMain::EditNewCode(const QString&, const QString&, const QString&) {
    if (app_.Codeboard)
        app_.Codeboard->ShowFromPeer(false);
}
