// The connection builder's attempts: the records and progress windows, the
// chat ids, and the set-up states with the direct request, the call-back
// and relay through other members, the route into the target's LAN and
// the deadlines.

#include "protocol/cCreateConnection.h"

#include "platform/Clock.h"
#include "platform/EventGuard.h"
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "platform/UiService.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/clsConnecting.h"
#include "protocol/dlgConnectingState.h"
#include "protocol/IChatWindows.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"
#include "transport/SocketCommands.h"

namespace {

// Case does not separate two members. The maps follow the same rule by lower-casing their keys, so
// "Anna" and "ANNA" match here and also share the key "anna".
bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ConnectionType is compared with these two strings exactly, case included; a type that differs in
// a single letter takes the road of the other types.
const QString kChat = QStringLiteral("CHAT");
const QString kStateMessageRequest = QStringLiteral("STATEMSG_REQUEST");
// Serves as the box title in TryNewConnection and as the box text in ConnectingTimer.
const QString kConnectionError = QStringLiteral("Verbindungsfehler");

QString SearchMessage(const QString& nick) {
    return "Suche Verbindungsmöglichkeit zu\r\n''" + nick + "''...";
}

} // namespace

// Members are built in the order of their declaration, so Context must stay declared before
// keyExchange_, which takes its random source from it.
cCreateConnection::cCreateConnection(cCreateConnectionContext context)
    : Context(context), keyExchange_(Context.random) {
    tmrIncomingTimeOut.SetInterval(100);
    tmrIncomingTimeOut.SetEnabled(false);
    tmrIncomingTimeOut.OnTick([this] { IncomingTimeOut(); });
}

// The windows were made with a reference to this builder and so must not outlive it. A window that
// has already been destroyed left a null QPointer, and deleting null does nothing.
cCreateConnection::~cCreateConnection() {
    for (auto& [key, window] : workingDialogs_)
        delete window.data();
}

QString cCreateConnection::FailureText(const QString& nick) {
    return "Es konnte keine Verbindung zu ''" + nick + "'' hergestellt werden.";
}

QString cCreateConnection::OwnNick() const {
    return Context.Local.LocalNick;
}

// The caller gets shared ownership, so a record it holds stays readable after the attempt was
// taken out of the map. Null means that no attempt runs for the nick.
cCreateConnection::Record cCreateConnection::Find(const QString& ChatNick) const {
    const auto it = attempts_.find(ChatNick.toLower());
    return it == attempts_.end() ? nullptr : it->second;
}

std::shared_ptr<const clsConnecting> cCreateConnection::Attempt(const QString& ChatNick) const {
    return Find(ChatNick);
}

// Compares the record itself and not the nick: if an attempt ended while events ran and a new one
// for the same nick took its place, the old routine gets false and stops. A null record gives
// false too.
bool cCreateConnection::Running(const Record& record) const {
    return record && Find(record->DstName) == record;
}

// A window destroyed elsewhere leaves its entry in the map with a null QPointer, so null here can
// mean either no entry or a dead window.
dlgConnectingState* cCreateConnection::WorkingDialog(const QString& key) const {
    const auto it = workingDialogs_.find(key.toLower());
    return it == workingDialogs_.end() ? nullptr : it->second.data();
}

std::vector<dlgConnectingState*> cCreateConnection::WorkingDialogs() const {
    std::vector<dlgConnectingState*> open;
    for (const auto& [key, window] : workingDialogs_)
        if (window)
            open.push_back(window.data());
    return open;
}

// Progress text is dropped without notice when the attempt has no window.
void cCreateConnection::Line(const clsConnecting& record, const QString& text) {
    if (dlgConnectingState* window = WorkingDialog(record.DstName))
        window->AddDebugMsg(text);
}

void cCreateConnection::Watch(const clsConnecting& record, bool ended) const {
    if (AttemptWatcher)
        AttemptWatcher(record, ended);
}

// Change ConnectingState through here once the record is in use, or AttemptWatcher misses the
// change. ConnectingTimer also chooses its next step by this state.
void cCreateConnection::SetState(clsConnecting& record, const QString& state) {
    record.ConnectingState = state;
    Watch(record, false);
}

void cCreateConnection::SetStep(clsConnecting& record, clsConnecting::Handshake step) {
    record.KeyAgreement = step;
    Watch(record, false);
}

void cCreateConnection::SetTimer(const clsConnecting& record, bool enabled) {
    if (dlgConnectingState* window = WorkingDialog(record.DstName))
        window->tmrConnectingTimer.SetEnabled(enabled);
}

// ---- Chat ids ----

QString cCreateConnection::CreateChatId(int32_t IdLength) {
    QString id;
    // With Rnd() from 0 up to but not including 1, the cast gives 0 to 24 and so "A" to "Y": 0.5 *
    // 25 = 12.5 becomes 12, and 12 + 65 = 77 is "M". The lower-casing below covers the nick as
    // well.
    for (int32_t i = 0; i < IdLength; ++i)
        id += QChar(char16_t(int(Context.random.Rnd() * 25) + 65));
    return (id + "@" + OwnNick()).toLower();
}

QString cCreateConnection::GetChatId(const QString& ChatNick) const {
    const Record record = Find(ChatNick);
    return record ? record->ChatId : QString();
}

bool cCreateConnection::ExistChatWindow(const QString& WindowKey) const {
    return Context.ChatWindows && Context.ChatWindows->Find(WindowKey);
}

bool cCreateConnection::ExistChatWindowByName(const QString& ChatNick) const {
    if (!Context.ChatWindows)
        return false;
    // A single client marks a private chat; a conference in which the nick was the last to write
    // does not count.
    for (const std::shared_ptr<IChatWindow>& window : Context.ChatWindows->All())
        if (window->CountClients() == 1 && SameNick(window->LastChatNick(), ChatNick))
            return true;
    return false;
}

// Settles the case of two members trying to reach each other at once. Both compare the same two
// nicks, so they come to opposite answers: "anna" keeps her attempt towards "bert", while "bert"
// gets false for his towards "anna". Without a chat attempt of its own, or without an own nick,
// this side has nothing to keep.
bool cCreateConnection::KeepsOwnAttempt(const QString& ChatNick) const {
    const Record record = Find(ChatNick);
    return record && record->ConnectionType == kChat && !OwnNick().isEmpty() &&
           OwnNick().toLower() < ChatNick.toLower();
}

// ---- Ending attempts ----

void cCreateConnection::QuitConnecting(const QString& ChatNick, bool RemoveWorking) {
    // The local pointer keeps the record alive for the watcher after the erase. The watcher is
    // told last, so a lookup from inside it no longer finds the attempt.
    if (const Record record = Find(ChatNick)) {
        attempts_.erase(ChatNick.toLower());
        Watch(*record, true);
    }
    if (RemoveWorking)
        EraseWorkingDialog(ChatNick.toLower());
}

bool cCreateConnection::EraseWorkingDialog(const QString& m_ChatNick) {
    // The result is true whether or not a window was there.
    const auto it = workingDialogs_.find(m_ChatNick.toLower());
    if (it == workingDialogs_.end())
        return true;
    // The entries are removed before the window closes, so code that runs during the close and
    // asks for this key finds nothing. The numbers of an incoming key agreement go together with
    // their window.
    const QPointer<dlgConnectingState> window = it->second;
    workingDialogs_.erase(it);
    incoming_.erase(m_ChatNick.toLower());
    if (window) {
        window->close();
        // A window that is erased from its own button or timer is still on
        // the stack.
        window->deleteLater();
    }
    return true;
}

// The record and window go first: the event's handler (a box) lets events
// run, and the attempt must no longer be found meanwhile.
void cCreateConnection::Fail(const Record& record, const QString& box) {
    // This check makes an attempt fail once: a second caller, or one whose attempt was replaced
    // meanwhile, leaves here without a box or an event.
    if (!Running(record))
        return;
    const QString nick = record->DstName;
    QuitConnecting(nick, true);
    Context.Local.RemoveHiddenChatWindow(nick);
    const QString text = record->ShowErrors ? FailureText(nick) : QString();
    // With a box title the failure is told by the box alone and CancelConnecting is not raised. If
    // the attempt was started without ShowErrors, the text is empty and no box appears either.
    if (!box.isEmpty()) {
        if (!text.isEmpty())
            Context.ui.MsgBox(text, UiService::Exclamation, box);
        return;
    }
    // The event is raised even for an attempt without ShowErrors; its text is then empty. The
    // caller's shared pointer keeps the record readable although it has left the map.
    if (events_)
        events_->CancelConnecting(record->DstRemoteIP, nick, record->ChatId, record->ConnectionType,
                                  text);
}

// ---- ConnectClient ----

std::shared_ptr<IChatWindow> cCreateConnection::ReusablePrivateChat(const QString& ChatNick,
                                                                    bool& connected) {
    connected = false;
    if (!Context.ChatWindows)
        return nullptr;
    // The first window with the nick decides. A connected one gives null with connected set, which
    // makes ConnectClient stop; an unconnected one is returned so that it can carry on under a new
    // chat id.
    for (const std::shared_ptr<IChatWindow>& window : Context.ChatWindows->All()) {
        if (!SameNick(window->LastChatNick(), ChatNick))
            continue;
        connected = window->Connected();
        return connected ? nullptr : window;
    }
    return nullptr;
}

// A member behind the own public address is reached at its LAN address.
QString cCreateConnection::TriedAddress(const QString& ChatNick, const QString& RemoteIP,
                                        const QString& LAN_IP) const {
    if (RemoteIP != Context.Local.LocalRemoteIP)
        return RemoteIP;
    // The caller's LAN address goes before the one in the member list. The result can be empty,
    // and ConnectClient then makes no attempt.
    if (!LAN_IP.isEmpty() || !Context.ClientManagement)
        return LAN_IP;
    return Context.ClientManagement->GetClientLAN_IP(ChatNick);
}

void cCreateConnection::SetChatId(clsConnecting& record, QString& ChatId,
                                  const std::shared_ptr<IChatWindow>& reused) {
    IChatWindows* chats = Context.ChatWindows;
    // ChatId goes in and comes out. For the other types a new id replaces whatever the caller
    // passed.
    if (record.ConnectionType != kChat) {
        ChatId = CreateChatId(kIdLength);
    } else if (!ChatId.isEmpty()) {
        // A given id belongs to a chat that already exists, so this side joins it and does not
        // become primary host. The window is made now if this side has none under that id.
        if (chats && !chats->Find(ChatId))
            chats->CreateHidden(ChatId);
    } else {
        // Without an id this side founds the chat: it names the id and becomes primary host, which
        // later makes StartChatSession send the chat's properties. A reused window moves to the
        // new id, so that PrepareChatWindow finds it and does not make a second one.
        ChatId = CreateChatId(kIdLength);
        record.IsPrimaryHost = true;
        if (reused && chats)
            chats->ReKey(reused, ChatId);
    }
    record.ChatId = ChatId;
}

// A window left from an earlier attempt for the nick is unloaded, not just
// dropped from the collection.
dlgConnectingState* cCreateConnection::OpenWorkingDialog(const clsConnecting& record, bool hidden) {
    const QString key = record.DstName.toLower();
    EraseWorkingDialog(key);
    auto* window =
        new dlgConnectingState(*this, Context.TwipsPerPixelX, Context.TwipsPerPixelY, owner_);
    window->Key = key;
    workingDialogs_[key] = window;
    // A hidden window is still created and its timer still started below, because that timer
    // drives the attempt's deadlines.
    if (!hidden) {
        window->show();
        window->AddDebugMsg(QStringLiteral("Start Connecting"));
    }
    window->setWindowTitle(QStringLiteral("Verbindungssuche"));
    window->SetMessage(SearchMessage(record.DstName));
    window->RemoteIP = record.DstRemoteIP;
    window->ChatNick = record.DstName;
    window->tmrConnectingTimer.SetEnabled(true);
    return window;
}

// The chat window of the attempt, with the target as its member: made before
// the first request, so that an acceptance that arrives while the request is
// still being sent finds it. A failed attempt takes it away again
// (modClient.RemoveHiddenChatWindow).
void cCreateConnection::PrepareChatWindow(const clsConnecting& record) {
    IChatWindows* chats = Context.ChatWindows;
    if (record.ConnectionType != kChat || !chats)
        return;
    std::shared_ptr<IChatWindow> window = chats->Find(record.ChatId);
    // Founding a chat without a window to reuse leads here; in the other cases SetChatId has
    // already seen to the window.
    if (!window)
        window = chats->CreateHidden(record.ChatId);
    window->AddConferenceClient(record.DstName, record.DstRemoteIP);
    window->SetConnected(false);
}

bool cCreateConnection::SendSetup(const QString& message, const QString& address,
                                  const QString& user, const QString& command,
                                  const QString& forwardTo, const QString& forwardToUser,
                                  const QString& routing) {
    // Without a sender this counts as a failed send, and the caller takes its failure branch. The
    // two flags allow a new connection and rule out a broadcast.
    return Context.Sender &&
           Context.Sender->clsWinSock_SendDatas(message, address, user, command, forwardTo,
                                                forwardToUser, true, false, routing, -1);
}

void cCreateConnection::ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                                      const QString& LAN_IP, QString& ChatId,
                                      bool HideWorkingDialog, const QString& ConnectionType,
                                      bool ShowErrors) {
    // Up to the check for a running attempt nothing is changed, so a call that is turned away
    // leaves ChatId as it was and opens no window.
    if (ChatNick.isEmpty() || SameNick(ChatNick, OwnNick()))
        return;
    std::shared_ptr<IChatWindow> reused;
    if (ChatId.isEmpty() && ConnectionType == kChat) {
        bool connected = false;
        reused = ReusablePrivateChat(ChatNick, connected);
        if (connected)
            return;
    }
    const QString tried = TriedAddress(ChatNick, RemoteIP, LAN_IP);
    // One attempt per nick: a second call does not disturb the running one.
    if (tried.isEmpty() || Find(ChatNick))
        return;
    const auto record = std::make_shared<clsConnecting>(Context.clock, ++attemptsMade_);
    record->DstName = ChatNick;
    record->DstRemoteIP = tried;
    record->DstLAN_IP = LAN_IP;
    record->ConnectingState = clsConnecting::StartConnecting;
    record->ConnectionType = ConnectionType;
    record->ShowErrors = ShowErrors;
    // The record, its window and the chat window must all exist before the request goes out, since
    // an answer can arrive while the send is still running and is matched against them.
    attempts_[ChatNick.toLower()] = record;
    SetChatId(*record, ChatId, reused);
    Watch(*record, false);
    OpenWorkingDialog(*record, HideWorkingDialog);
    record->StartTimeOut(kAttemptSeconds);
    Line(*record, QStringLiteral("Trying to Connect"));
    PrepareChatWindow(*record);

    const bool sent = SendSetup(ChatNick, tried, ChatNick, wire::kConnectForNewChat);
    // The send may have let an answer or a cancel through. In both cases the rest has been dealt
    // with, and going on would start a call-back for a finished attempt.
    if (!Running(record) || record->IsConnected)
        return;
    if (!sent) {
        CallBack(record);
        return;
    }
    // A request that went out is not yet a connection. The attempt now waits for RequestAccept,
    // ConnectionEstablished or RequestRefused, or for its deadline in ConnectingTimer.
    if (Context.ClientManagement)
        Context.ClientManagement->ResetUnknownState(ChatNick);
    Line(*record, QStringLiteral("Directconnection establish"));
}

// The members are asked to make the target call back; a member that holds
// a connection to it offers to relay. The attempt's deadline runs on
// meanwhile: a broadcast or wait that outlasts it finds the attempt ended.
void cCreateConnection::CallBack(const Record& record) {
    // These four are shared with other code and may still hold the offers of an earlier attempt.
    // They are cleared before the broadcast, as clearing them afterwards could wipe out an answer
    // that came during it.
    Context.CallbackIP.clear();
    Context.CallbackUser.clear();
    Context.RoutingClientIP.clear();
    Context.RoutingClientUser.clear();
    Line(*record, QStringLiteral("Faild to Connect"));
    Line(*record, QStringLiteral("Send Broadcast"));
    if (Context.ClientManagement)
        Context.ClientManagement->SendBroadcast(wire::kForwardBroadcastTo, record->DstRemoteIP,
                                                record->DstName);
    if (!Running(record))
        return;
    const bool calledBack = WaitForCallBack(record);
    if (Running(record))
        RequestAfterCallBack(record, calledBack);
}

// The call-back is handled as it arrives (ConnectionEstablished); the wait
// ends with it.
bool cCreateConnection::WaitForCallBack(const Record& record) {
    // Either the attempt was connected while events ran, or the call-back fields name exactly this
    // target. A call-back from another member does not end the wait.
    const auto calledBack = [&] {
        return record->IsConnected || (Context.CallbackIP == record->DstRemoteIP &&
                                       Context.CallbackUser == record->DstName);
    };
    // 51 rounds of 100 ms make at least 5.1 seconds, well inside the attempt's 30. DoEvents is
    // what lets the call-back be handled at all, and the attempt can also end in it, hence the
    // check in each round.
    for (int round = 0; round < kCallbackRounds && Running(record) && !calledBack(); ++round) {
        Context.pump.Sleep(100);
        Context.pump.DoEvents();
    }
    return calledBack();
}

void cCreateConnection::RequestAfterCallBack(const Record& record, bool calledBack) {
    const QString nick = record->DstName, tried = record->DstRemoteIP;
    if (calledBack) {
        Context.CallbackIP.clear();
        Context.CallbackUser.clear();
        Line(*record, QStringLiteral("Reconnect successfully"));
        SendSetup(nick, tried, nick, wire::kConnectForNewChat);
    } else if (!Context.RoutingClientIP.isEmpty() && !Context.RoutingClientUser.isEmpty()) {
        Line(*record, QStringLiteral("Routingclient found"));
        // The relay is noted before the send, because OnAttemptPath accepts its answer by this
        // address. The request itself goes to the relay and names the target's address and nick as
        // the place to forward it to.
        record->RouterName = Context.RoutingClientUser;
        record->RouterRemoteIP = Context.RoutingClientIP;
        SendSetup(nick, record->RouterRemoteIP, record->RouterName, wire::kConnectForNewChat, tried,
                  nick, wire::kForwardMessageTo);
    } else {
        // Neither a call-back nor a relay was found, so no road is left.
        Fail(record);
        return;
    }
    if (Running(record) && Context.ClientManagement)
        Context.ClientManagement->ResetUnknownState(nick);
}

// ---- Answers of the peers ----

bool cCreateConnection::ListedFor(const QString& nick, const QString& address) const {
    return Context.ClientManagement &&
           Context.ClientManagement->AddressesListedFor(nick).contains(address);
}

bool cCreateConnection::OnAttemptPath(const clsConnecting& record, const QString& address) const {
    // An unset LAN or relay address in the record is empty as well, so an empty address would
    // otherwise match it.
    if (address.isEmpty())
        return false;
    return address == record.DstRemoteIP || address == record.DstLAN_IP ||
           address == record.RouterRemoteIP || ListedFor(record.DstName, address);
}

void cCreateConnection::RequestAccept(const QString& strSourceUser, const QString& strSourceIP) {
    // An acceptance counts for an attempt that runs, has its window and is not yet connected. The
    // last condition keeps a second acceptance from starting the chat session twice.
    const Record record = Find(strSourceUser);
    if (!record || !WorkingDialog(strSourceUser) || record->IsConnected ||
        !OnAttemptPath(*record, strSourceIP))
        return;
    // On the LAN route the answer is booked under the target's own address and nick from the
    // record, not under the address the line came from.
    if (record->ConnectingState == clsConnecting::CreateRouteToLan) {
        Line(*record, QStringLiteral("cCreateConnection::RequestAccept:Select Case:1"));
        Connected(record, record->DstRemoteIP, record->DstName);
        return;
    }
    Line(*record, QStringLiteral("cCreateConnection::RequestAccept:Select Case:2"));
    Connected(record, strSourceIP, strSourceUser);
}

void cCreateConnection::ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) {
    // Has the same conditions as RequestAccept. Both may come for one attempt; the first sets
    // IsConnected and the other is then ignored.
    const Record record = Find(strUser);
    if (!record || !WorkingDialog(strUser) || record->IsConnected ||
        !OnAttemptPath(*record, strRemoteIP))
        return;
    if (record->ConnectionType == kChat)
        Line(*record, QStringLiteral("Start ChatWindow"));
    Connected(record, strRemoteIP, strUser);
}

void cCreateConnection::RequestRefused(const QString& strUserToConnect,
                                       const QString& strSourceUser, const QString& strSourceIP) {
    // The attempt is looked up by the nick this side wants to reach, while the address checked is
    // that of the member who refused.
    const Record record = Find(strUserToConnect);
    if (!record || record->IsConnected || !OnAttemptPath(*record, strSourceIP))
        return;
    clsClient* clients = Context.ClientManagement;
    const QString remote = clients ? clients->GetClientRemoteIP(strUserToConnect) : QString();
    const QString lan = clients ? clients->GetClientLAN_IP(strUserToConnect) : QString();
    // The further steps need both addresses from the member list: the LAN address is where the
    // request is to be forwarded, and the public one is shown by the window. If either is missing,
    // the attempt ends with a box.
    if (remote.isEmpty() || lan.isEmpty()) {
        Fail(record, QStringLiteral("Verbindungsfehler - Wertefehler"));
        return;
    }
    // Once the LAN route is being tried, a refusal does not start the search again; the attempt
    // goes on with the target's LAN address.
    if (record->ConnectingState == clsConnecting::CreateRouteToLan) {
        Connected(record, record->DstLAN_IP, record->DstName);
        return;
    }
    // The refusing member is kept as relay: ConnectingTimer sends the request for the LAN route to
    // it if the hand-over brings nothing within its deadline.
    record->RouterName = strSourceUser;
    record->RouterRemoteIP = strSourceIP;
    dlgConnectingState* window = WorkingDialog(strUserToConnect);
    // Unlike an acceptance, a refusal is handled even when the progress window is gone; a new one
    // is then opened under the same key.
    if (!window) {
        window =
            new dlgConnectingState(*this, Context.TwipsPerPixelX, Context.TwipsPerPixelY, owner_);
        window->Key = strUserToConnect.toLower();
        workingDialogs_[window->Key] = window;
        window->show();
    }
    window->setWindowTitle(QStringLiteral("Verbindungssuche"));
    window->SetMessage(SearchMessage(strUserToConnect));
    window->RemoteIP = remote;
    window->ChatNick = strUserToConnect;
    window->AddDebugMsg(QStringLiteral("RequestRefused"));
    window->AddDebugMsg(QStringLiteral("Searching to LAN"));
    if (Context.FirewallDetected)
        TryLanRoute(record, strSourceIP, strSourceUser, lan);
    else
        TryNewConnection(record, strSourceIP, strSourceUser, lan);
}

// The refusing member, behind the target's public address, is asked to
// have the target connect to this side.
void cCreateConnection::TryNewConnection(const Record& record, const QString& address,
                                         const QString& user, const QString& lan) {
    Line(*record, QStringLiteral("Send Reconnect"));
    // The message is empty; what matters are the forwarding fields, which name the target's LAN
    // address and nick to the refusing member.
    const bool sent = SendSetup({}, address, user, wire::kConnectToNewCon, lan, record->DstName);
    if (!Running(record) || record->IsConnected)
        return;
    if (!sent) {
        Fail(record, kConnectionError);
        return;
    }
    // Three seconds replace what is left of the attempt's deadline. With the new state, running
    // out of time leads ConnectingTimer to the LAN route and not to a failure, so deadline and
    // state belong together.
    record->StartTimeOut(kNewConnectionSeconds);
    SetState(*record, clsConnecting::ForwardBroadcastToNew);
    SetTimer(*record, true);
}

// Behind a firewall the refusing member is asked for a route into its LAN;
// the attempt's running deadline stays.
void cCreateConnection::TryLanRoute(const Record& record, const QString& address,
                                    const QString& user, const QString& lan) {
    Line(*record, QStringLiteral("Create LAN Route"));
    const bool sent = SendSetup({}, address, user, wire::kMessage, lan, record->DstName,
                                wire::kConnectLanHostAndRoute);
    if (!sent)
        Fail(record);
}

// ---- Deadlines ----

void cCreateConnection::ConnectingTimer(const QString& ChatNick) {
    const Record record = Find(ChatNick);
    dlgConnectingState* window = WorkingDialog(ChatNick);
    // The timer is stopped before the box opens. A box lets events run, and further ticks would
    // otherwise bring up more boxes.
    if (!record || !window) {
        if (window)
            window->tmrConnectingTimer.SetEnabled(false);
        Context.ui.MsgBox(kConnectionError, UiService::Critical, QStringLiteral("DEBUG"));
        return;
    }
    if (!record->IsTimeOut(-1))
        return;
    // Stopped before the send below, during which another tick could come and send the request a
    // second time. It is started again only if the attempt goes on.
    window->tmrConnectingTimer.SetEnabled(false);
    const QString& state = record->ConnectingState;
    if (state != clsConnecting::ForwardBroadcastToNew) {
        // The attempt, the route into the LAN, the key agreement and the
        // wait for an authorization each end the attempt at their deadline.
        if (state == clsConnecting::StartConnecting || state == clsConnecting::CreateRouteToLan ||
            state == clsConnecting::Connected)
            Fail(record);
        return;
    }
    // The hand-over brought no connection in time, so the refusing member is asked to route the
    // request to the target's LAN address.
    const bool sent = SendSetup(record->DstName, record->RouterRemoteIP, record->RouterName,
                                wire::kConnectForNewChat, record->DstLAN_IP, record->DstName,
                                wire::kConnectLanHostAndRoute);
    if (!Running(record) || record->IsConnected)
        return;
    if (!sent) {
        Fail(record);
        return;
    }
    // The last stage: five seconds for the LAN route. If they pass too, the state set here makes
    // the next timeout end the attempt.
    record->StartTimeOut(kLanRouteSeconds);
    SetState(*record, clsConnecting::CreateRouteToLan);
    SetTimer(*record, true);
}

// ---- A path to the target exists ----

void cCreateConnection::Connected(const Record& record, const QString& RemoteIP,
                                  const QString& NickName) {
    // Set before anything that can let events run, as the handlers of the peers' answers and the
    // routines waiting on a send take this flag as the sign that the attempt needs no more from
    // them.
    record->IsConnected = true;
    SetState(*record, clsConnecting::Connected);
    if (record->ConnectionType != kChat) {
        // The other types have no key agreement, so no deadline remains to be watched.
        SetTimer(*record, false);
        GotConnectionOfOtherType(record);
        return;
    }
    // The key agreement has its own deadline; the window's timer keeps it.
    record->StartTimeOut(kKeyExchangeSeconds);
    SetTimer(*record, true);
    StartChatSession(record, RemoteIP, NickName);
}

// The main window asks for the state message and closes that window; for
// the conference types nobody else closes it.
void cCreateConnection::GotConnectionOfOtherType(const Record& record) {
    const QString nick = record->DstName;
    // The time is noted before the event is raised, so that a state message arriving while the
    // handler runs already counts as asked for.
    if (record->ConnectionType == kStateMessageRequest)
        stateMessageAsked_[nick.toLower()] = Context.clock.SteadyMs();
    else
        EraseWorkingDialog(nick);
    if (events_)
        events_->GotConnection(record->DstRemoteIP, nick, QString(), record->ChatId,
                               record->ConnectionType);
    // The handler may have ended the attempt, or a new one may run for the nick. The window is
    // left alone here: the state-message request still needs it, and for other types it is already
    // closed.
    if (Running(record))
        QuitConnecting(nick, false);
}

void cCreateConnection::StartChatSession(const Record& record, const QString& RemoteIP,
                                         const QString& NickName) {
    const std::shared_ptr<IChatWindow> window =
        Context.ChatWindows ? Context.ChatWindows->Find(record->ChatId) : nullptr;
    // Without its chat window the session does not begin. The attempt stays in the Connected state
    // and ends at the deadline of the key agreement.
    if (!window)
        return;
    // The founder of the chat tells the peer who the two hosts are before the key agreement
    // begins. The side that joined under a given id goes straight on to the agreement.
    if (record->IsPrimaryHost) {
        const modClient& own = Context.Local;
        clsClient* clients = Context.ClientManagement;
        const QString peerRemote = clients ? clients->GetClientRemoteIP(NickName) : QString();
        const QString peerLan = clients ? clients->GetClientLAN_IP(NickName) : QString();
        window->SetPrimaryHost(own.LocalNick, own.LocalRemoteIP, own.LocalLanIP);
        window->SetSecondaryHost(NickName, peerRemote, peerLan);
        SendSetup(CEncoding::GetCommandLine(QStringLiteral("CHAT_PROPERTIES"),
                                            {record->ChatId, own.LocalNick, own.LocalRemoteIP,
                                             own.LocalLanIP, NickName, peerRemote, peerLan}),
                  RemoteIP, NickName, wire::kMessage);
        // The send lets events run, so the attempt may have ended; a key agreement must not be
        // started for it then.
        if (!Running(record))
            return;
    }
    EstablishIMBasics(RemoteIP, NickName);
}

// ---- Attempts that peers' lines start ----

void cCreateConnection::QueueConnectClient(const QString& ChatNick, const QString& RemoteIP,
                                           const QString& LAN_IP, const QString& ChatId,
                                           bool HideWorkingDialog, const QString& ConnectionType,
                                           bool ShowErrors) {
    // The entry keeps its own copy of the chat id, so an id that ConnectClient creates does not
    // come back to the caller.
    queued_.push_back(
        {ChatNick, RemoteIP, LAN_IP, ChatId, HideWorkingDialog, ConnectionType, ShowErrors});
    // One posted call serves the whole queue: three attempts queued before the event loop gets its
    // turn post one call, and RunQueued then works through all three.
    if (queueScheduled_)
        return;
    queueScheduled_ = true;
    // queueTarget_ is the context of the posted call and a member of the builder. If the builder
    // is destroyed first, Qt drops the call and the captured this is not used.
    QMetaObject::invokeMethod(
        &queueTarget_,
        [this] {
            queueScheduled_ = false;
            RunQueued();
        },
        Qt::QueuedConnection);
}

// One at a time: an attempt that lets events run finds the next one waiting
// here when it returns.
void cCreateConnection::RunQueued() {
    // An attempt can wait for seconds while events run, and a posted call may come in during that
    // time. It returns here, and the outer loop takes the new entry afterwards.
    if (queueRunning_)
        return;
    queueRunning_ = true;
    while (!queued_.empty()) {
        // Copied and removed before the attempt starts, since the queue can grow while it runs and
        // ConnectClient writes the chat id into the entry.
        QueuedAttempt next = queued_.front();
        queued_.pop_front();
        GuardEvent("connection attempt", [&] {
            ConnectClient(next.ChatNick, next.RemoteIP, next.LAN_IP, next.ChatId,
                          next.HideWorkingDialog, next.ConnectionType, next.ShowErrors);
        });
    }
    // The loop has to reach this line: with the flag left set, later attempts would be queued but
    // not started.
    queueRunning_ = false;
}
