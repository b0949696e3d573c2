/*
 * Keeps a fixed table of slots, one per peer connection or listener, and sends packets over them.
 * clsWinSock_SendDatas picks or makes a slot, or goes through a gateway, and SendPacket feeds the
 * text to the slot's clsSocket piece by piece. Incoming work arrives through SocketQuery, which
 * maps a socket handle back to its clsSocket, and AcceptRequest, which gives a new peer a slot.
 * Sending lets events run, so the methods here can be entered again in the middle of a send; that
 * is why they hold shared references and look at the slot again afterwards. CloseSlot returns a
 * slot to its free state and notes a lost listener, which RestoreListener makes again.
 */
#include "transport/clsWinSock.h"

#include "platform/Clock.h"
#include "platform/MessageWindow.h"
#include "platform/Pump.h"
#include "platform/UiService.h"
#include "platform/vb.h"
#include "protocol/clsLogin.h"
#include "protocol/clsLoginData.h"
#include "transport/clsSocket.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <cmath>
#include <exception>
#include <QScopeGuard>

namespace {
constexpr qint64 kSecondMs = 1000;
// Pause after a send that answered kSendFailed, before SendPacket tries again; it counts towards
// that packet's time limit.
constexpr int kRefusedSendPauseMs = 500;
// A lost listener that cannot be made again is tried again after this long.
constexpr qint64 kListenRetryMs = 1000;
} // namespace

// Bounded twice, by packets and by total characters. A packet that would break either limit is
// refused whole and the queue stays as it was; one that fills the character limit exactly still
// fits.
bool SendQueue::Push(const QString& packet) {
    if (packets_.size() >= kMaxPackets || characters_ + packet.size() > kMaxCharacters)
        return false;
    characters_ += packet.size();
    packets_.push_back(packet);
    return true;
}

// An empty queue answers an empty string, which ends the send loop in clsWinSock_SendDatas.
QString SendQueue::Pop() {
    if (packets_.empty())
        return {};
    QString packet = std::move(packets_.front());
    packets_.pop_front();
    // Measured on the local string, since the queue's own entry was moved from and is gone; the
    // total must fall by just what Push added.
    characters_ -= packet.size();
    return packet;
}

// The table gets one slot more than MaxConn: with MaxConn 10 the indexes run from 0 to 10, and
// NoSlot answers 11.
clsWinSock::clsWinSock(const Context& context)
    : ctx_(context), mod_(context.modWinsock), log_(context.clock),
      slots_(size_t(context.modWinsock.MaxConn) + 1), cSocketWindow(*this) {
    WriteSocketLog(QStringLiteral("\r\nWSAStartup"), SocketLog::kNoSlot, SocketLog::Info);
}

clsWinSock::~clsWinSock() {
    WriteSocketLog(QStringLiteral("WSACleanup"), SocketLog::kNoSlot, SocketLog::Info);
    // A socket may outlive the table (held by a wait further up): it must
    // not call back into a destroyed owner.
    for (ConnectionSlot& s : slots_) {
        if (!s.Socket)
            continue;
        s.Socket->clsSocket_SetReferenz(nullptr);
        s.Socket->DestroySocket();
    }
    cSocketWindow.DestroyAndUnhook();
}

// Callers keep the result in a local while events may run, so that the object outlives the method
// even if its last outside owner lets go. The lock gives null instead of throwing when no
// shared_ptr owns the object.
std::shared_ptr<clsWinSock> clsWinSock::KeepAlive() {
    return weak_from_this().lock();
}

// MaxConn + 1 as the table was made: the table is never resized.
int32_t clsWinSock::NoSlot() const {
    return int32_t(slots_.size());
}

// Turns down -1 as well as NoSlot, so an index from any search can be checked here before it is
// used.
bool clsWinSock::ValidSlot(int32_t i) const {
    return i >= 0 && i < int32_t(slots_.size());
}

qint64 clsWinSock::Now() const {
    return ctx_.clock.SteadyMs();
}

clsWinSockHTTP clsWinSock::NewPacket() const {
    return clsWinSockHTTP(ctx_.clock, mod_.LocalNick, mod_.LocalRemoteIP, mod_.PeerPort);
}

void clsWinSock::RaiseDebugMessage(const QString& text) {
    Raise([&](clsWinSockEvents& e) { e.DebugMessage(text); });
}

// ---- Socket log ----

void clsWinSock::WriteSocketLog(QString text, int32_t slot, int32_t level) {
    // Copied at each write, so a changed threshold in mod_ counts from the next log line on.
    log_.LogThreshold = mod_.LogThreshold;
    log_.WriteSocketLog(text, slot, level);
}

void clsWinSock::WriteNamedLog(QString text, const QString& name) {
    log_.WriteNamedLog(text, name);
}

void clsWinSock::SocketLog(const QString& strDebugMessage, int32_t SocketClass,
                           int32_t lngLogLevel) {
    WriteSocketLog(strDebugMessage, SocketClass, lngLogLevel);
}

// ---- Slot management ----

int32_t clsWinSock::FindFreeSlot() const {
    // InUse alone decides, and the lowest free index wins.
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i)
        if (!slots_[size_t(i)].InUse)
            return i;
    return NoSlot();
}

// An empty user is nobody's: it would match the listener's slot (and every
// connection that has not named its sender yet).
int32_t clsWinSock::FindSlotByUser(const QString&, const QString& user, bool fileTransfer) {
    if (user.isEmpty())
        return NoSlot();
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        const ConnectionSlot& s = slots_[size_t(i)];
        if (s.IsListener || s.IsFileTransfer != fileTransfer ||
            s.UserName.compare(user, Qt::CaseInsensitive) != 0)
            continue;
        if (s.Socket)
            return i;
        // A match whose socket is gone is a leftover: it is freed on the way and the search goes
        // on, so a slot answered here has a socket.
        CloseSlot(i);
    }
    return NoSlot();
}

// skip leaves one slot out of the search, for instance the caller's own; -1 leaves out none. As in
// FindSlotByUser, matches without a socket are freed in passing.
int32_t clsWinSock::FindSlotByIP(const QString& IP, int32_t skip, bool fileTransfer) {
    if (IP.isEmpty())
        return NoSlot();
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        const ConnectionSlot& s = slots_[size_t(i)];
        if (i == skip || s.IsFileTransfer != fileTransfer ||
            s.RemoteIP.compare(IP, Qt::CaseInsensitive) != 0)
            continue;
        if (s.Socket)
            return i;
        CloseSlot(i);
    }
    return NoSlot();
}

std::shared_ptr<clsSocket> clsWinSock::NewSocket(int32_t index) {
    auto socket = std::make_shared<clsSocket>(
        clsSocket::Context{ctx_.clock, ctx_.pump, ctx_.modWinsock, ctx_.crypto});
    socket->clsSocket_SetReferenz(this);
    socket->SetClassIndex(index);
    return socket;
}

int32_t clsWinSock::CreateConnectionSlot() {
    const int32_t i = FindFreeSlot();
    if (!ValidSlot(i)) {
        Raise([](clsWinSockEvents& e) { e.MaxConnectionRecommed(); });
        WriteSocketLog(QStringLiteral("Maximale Anzahl an Sockets erreicht!"), SocketLog::kNoSlot,
                       SocketLog::WarningEX);
        return NoSlot();
    }
    RaiseDebugMessage("NewConnectionClas: " + QString::number(i));
    WriteSocketLog(QStringLiteral("Create NewSocketClass"), i, SocketLog::InfoEX);
    ConnectionSlot& s = slots_[size_t(i)];
    s.InUse = true;
    s.LastActivity = Now();
    s.Socket = NewSocket(i);
    s.SendQueue = std::make_shared<::SendQueue>();
    s.LastProxyPoll = Now();
    return i;
}

// Drops a partly received packet, so that bytes of one connection cannot run into the next one
// that uses the slot.
void clsWinSock::ClearReassembly(ConnectionSlot& s) {
    s.BodyPending = false;
    s.BufferFill = 0;
    s.BufferExpected = 0;
    s.RecvBuffer.clear();
    s.BufferPending = false;
}

void clsWinSock::CloseSlot(int32_t i) {
    if (!ValidSlot(i))
        return;
    ConnectionSlot& s = slots_[size_t(i)];
    // The socket leaves the slot before it is destroyed: a call that comes back here meanwhile
    // finds no socket and does not destroy it twice, and the local reference keeps the object
    // alive to the end.
    if (const auto socket = std::exchange(s.Socket, nullptr)) {
        WriteSocketLog(s.IsListener ? QStringLiteral("Destroy Listenerclass")
                                    : QStringLiteral("Destroy Class"),
                       i, SocketLog::InfoEX);
        socket->DestroySocket();
    }
    // The slot is free for any connection now; a listener closed while this
    // side is to listen is made again by the next heartbeat.
    if (std::exchange(s.IsListener, false) && listening_) {
        listening_ = false;
        listenerLost_ = true;
        WriteSocketLog(QStringLiteral("Listener lost, it is made again"), i, SocketLog::Warning);
    }
    s.SendQueue.reset();
    s.Unhandled.clear();
    ClearReassembly(s);
    // SendBusy is not reset here. The guard in clsWinSock_SendDatas clears it when the send that
    // set it returns.
    s.FileReceiving = s.FileSending = s.IsFileTransfer = false;
    s.OverProxy = s.ProxyPollPending = s.IsAnswer = s.InUse = false;
    s.CloseRequested = s.UserPinned = false;
    s.RemoteIP.clear();
    s.UserName.clear();
}

void clsWinSock::CloseSocket(int32_t lngIndex) {
    CloseSlot(lngIndex);
}

void clsWinSock::SetDestination(int32_t Index, QString& Destination) {
    if (!ValidSlot(Index))
        return;
    slots_[size_t(Index)].RemoteIP = Destination;
    // Marks this side as the answering one. The flag goes into the packets sent, and together with
    // OverProxy it makes SendPacket hold packets back until the peer polls.
    slots_[size_t(Index)].IsAnswer = true;
}

// ---- Send road ----

bool clsWinSock::clsWinSock_SendDatas(const QString& strMessage, const QString& strRemoteIP,
                                      const QString& strUser, const QString& strSocketCommand,
                                      QString strForwardTo, QString strForwardToUser,
                                      bool bolCreateNewConnection, bool bolBroadcast,
                                      QString strSocketCommandRouting, int32_t lngClassID) {
    if (strRemoteIP.isEmpty() || strUser.isEmpty())
        return false;
    const auto self = KeepAlive();
    bool routed = false;
    int32_t slot = NoSlot();
    // Leaves with a live connection, a gateway's slot or a newly made slot; a dead slot is closed
    // and the search starts over.
    for (;;) {
        // -1 asks for a search by user, and a message to one of this side's own addresses is
        // refused. Any other value names the slot itself, and an invalid one falls through to the
        // gateway search.
        if (lngClassID == -1) {
            if (strRemoteIP == mod_.LocalRemoteIP || strRemoteIP == mod_.LocalLanIP)
                return false;
            slot = FindSlotByUser(strRemoteIP, strUser, false);
        } else {
            slot = lngClassID;
        }
        if (!ValidSlot(slot)) {
            const int32_t gateway = FindGateway(strUser);
            if (ValidSlot(gateway)) {
                slot = gateway;
                // The packet goes out on the gateway's connection and carries the real receiver's
                // address and name in its forward fields. The slot keeps the gateway's identity,
                // which is what routed guards below.
                strSocketCommandRouting = wire::kForwardMessageTo;
                strForwardTo = strRemoteIP;
                strForwardToUser = strUser;
                routed = true;
                break;
            }
            if (!bolCreateNewConnection)
                return false;
            slot = CreateConnectionSlot();
            if (!ValidSlot(slot))
                return false;
            slots_[size_t(slot)].OverProxy = mod_.ProxyEnabled;
            // Goes past the Connected test below: a new socket is not connected yet and would be
            // closed as dead.
            break;
        }
        const ConnectionSlot& found = slots_[size_t(slot)];
        // A busy slot counts as alive although its socket may still be connecting. Otherwise a
        // send started from an event would close the slot under the send that is already running.
        if (found.Socket && (found.Socket->Connected() || found.SendBusy)) {
            if (strSocketCommandRouting == wire::kForwardMessageTo)
                AddRoute(strForwardTo, strForwardToUser, slot, 0);
            break;
        }
        // Without this a slot given by the caller would be picked again after it was closed, and
        // the loop would not end.
        lngClassID = -1;
        CloseSlot(slot);
    }

    ConnectionSlot& s = slots_[size_t(slot)];
    // Writes the receiver into the slot, except that a routed send leaves the gateway's entry
    // alone and a pinned name stays. It runs again after each sent packet, as events handled
    // meanwhile may have touched the slot.
    const auto setPeer = [&] {
        if (routed)
            return;
        s.RemoteIP = strRemoteIP;
        if (!s.UserPinned)
            s.UserName = strUser;
    };
    setPeer();

    clsWinSockHTTP packet = NewPacket();
    packet.OverProxy = s.OverProxy;
    packet.Answer = s.IsAnswer;
    packet.SocketCommandRouting = strSocketCommandRouting;
    packet.SocketCommand = strSocketCommand;
    packet.SocketForwardTo = strForwardTo;
    packet.SocketForwardToUser = strForwardToUser;
    packet.RequestMessage = strMessage;
    packet.IP = strRemoteIP;
    if (strSocketCommand == wire::kDoubleClose) {
        packet.Connection = QStringLiteral("close");
        s.CloseRequested = true;
    }

    // A connect that fails gives the new slot back at once rather than
    // leaving it taken until the next send to the member.
    if (mod_.SendBufferSize == 0 && (!s.Socket || !s.Socket->clsSocket_Connect(strRemoteIP))) {
        // A send already running on this slot deals with the failure itself, so the slot is not
        // taken from it.
        if (!s.SendBusy)
            CloseSlot(slot);
        return false;
    }

    QString text = packet.GetHTTP_Packet();
    WriteSocketLog("Will sending Socketcommand: " + strSocketCommand, slot, SocketLog::InfoEX);

    // An event started this send while another is still under way on the slot. The text must not
    // go between the pieces of the first packet: if 2000 of its 5000 characters are out, this
    // packet waits for the other 3000. True therefore also means queued, not yet sent.
    if (s.SendBusy) {
        if (s.SendQueue && s.SendQueue->Push(text))
            return true;
        WriteSocketLog("Send queue full, packet dropped: " + strSocketCommand, slot,
                       SocketLog::WarningEX);
        return false;
    }

    s.SendBusy = true;
    // Clears the flag on each way out, exceptions included; a flag left set would make later sends
    // on the slot queue without being sent.
    const auto clearBusy = qScopeGuard([&] { s.SendBusy = false; });
    // Kept to see after a failure whether the slot still belongs to this connection. If it was
    // closed and given to another one during the send, it must not be closed here. Holding the
    // reference also keeps the address from being reused, so the comparison is reliable.
    const auto held = s.Socket;
    // The socket takes the address it is given as its peer's: a routed
    // packet goes to the gateway, whose connection keeps the gateway's.
    const QString peerIP = routed ? s.RemoteIP : strRemoteIP;
    bool result = false;
    while (!text.isEmpty()) {
        const int32_t r = SendPacket(text, slot, peerIP, bolBroadcast);
        if (r != 1) {
            WriteSocketLog("Sending faild, " + QString::number(r), slot, SocketLog::InfoEX);
            if (s.Socket == held)
                CloseSlot(slot);
            break;
        }
        setPeer();
        // One packet that got through is enough for true, even if a queued one after it fails.
        result = true;
        s.ProxyPollPending = false;
        // Over a proxy one round ends here. On the answering side a popped packet would find no
        // poll pending, SendPacket would push it back into the queue, and this loop would run
        // forever.
        if (s.OverProxy)
            break;
        text = s.SendQueue ? s.SendQueue->Pop() : QString();
    }
    return result;
}

// Answers 1 when the text was sent or queued for a poll, -1 when it failed and -2 on a socket
// error. The text is used up in place, so what is left in it is what was not accepted.
int32_t clsWinSock::SendPacket(QString& text, int32_t slot, const QString& IP, bool broadcast) {
    if (!ValidSlot(slot))
        return -1;
    ConnectionSlot& s = slots_[size_t(slot)];
    if (s.IsAnswer && s.OverProxy && !s.ProxyPollPending) {
        // A proxied peer can only be answered inside its poll.
        if (!s.SendQueue || !s.SendQueue->Push(text)) {
            WriteSocketLog(QStringLiteral("Send queue full, packet dropped"), slot,
                           SocketLog::WarningEX);
            return -1;
        }
        text.clear();
        return 1;
    }
    s.ProxyPollPending = false;

    const double budget = mod_.UploadBandwidth > 0 ? mod_.UploadBandwidth : 1;
    // Time limit in seconds: size over bandwidth, tripled for each running file send, plus 2. For
    // 20000 characters at a bandwidth of 5000 that is 4 + 2 = 6 with no file running and 3 * 4 + 2
    // = 14 with one. The budget of at least 1 avoids a division by zero.
    const qint64 limitSeconds =
        vb::CLng(std::pow(3.0, mod_.RunningFileSends) * vb::CLng(double(text.size()) / budget) + 2);
    const qint64 start = Now();
    s.LastActivity = start;

    const auto socket = s.Socket;
    if (!socket)
        return -1;
    const auto self = KeepAlive();
    for (;;) {
        // Events run on each pass and may close the slot or give it to another connection; the
        // rest of this text must not go there.
        if (s.Socket != socket)
            return -1;
        const int32_t n = socket->clsSocket_SendData(text, IP, broadcast);
        ctx_.pump.DoEvents();
        ctx_.pump.Sleep(1);
        if (n >= 1) {
            // A full socket may take just part of the text; the next pass goes on with the rest. A
            // result of 0 changes nothing and is tried again until the time limit.
            text.remove(0, n);
            WriteSocketLog("Bytes sending: " + QString::number(n) + ", to: " + s.UserName + "\\" +
                               IP,
                           slot, SocketLog::Info);
        } else if (n == clsSocket::kSendFailed) {
            ctx_.pump.Sleep(kRefusedSendPauseMs);
        } else if (n == clsSocket::kConnectFailed) {
            WriteSocketLog("Connecting faild to: " + IP, slot, SocketLog::Warning);
            return -1;
        } else if (n == clsSocket::kSocketFailed) {
            WriteSocketLog(QStringLiteral("SocketError while Sending"), slot, SocketLog::Warning);
            return -2;
        }
        // Whole seconds are compared, so a limit of 6 gives up once 7 full seconds have passed.
        if ((Now() - start) / kSecondMs > limitSeconds) {
            WriteSocketLog("Sending faild to: " + IP, slot, SocketLog::Warning);
            return -1;
        }
        if (text.isEmpty())
            return 1;
    }
}

bool clsWinSock::clsWinSock_SendDataToAllConnected(const QString& strMessage,
                                                   const QString& strSocketCommand,
                                                   bool bolBroadcast) {
    const auto self = KeepAlive();
    clsWinSockHTTP packet = NewPacket();
    packet.SocketCommand = strSocketCommand;
    packet.RequestMessage = strMessage;
    packet.OverProxy = false;
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        // The reference stays valid through the sends, since the table is never resized. Results
        // are not looked at: one unreachable peer does not keep the others from getting the
        // message.
        const ConnectionSlot& s = slots_[size_t(i)];
        if (!s.InUse || s.IsListener || s.IsFileTransfer)
            continue;
        packet.Answer = s.IsAnswer;
        QString text = packet.GetHTTP_Packet();
        SendPacket(text, i, s.RemoteIP, bolBroadcast);
    }
    // Second round, for members reached through a gateway: one copy per route, on the gateway's
    // connection, with the member named in the forward fields.
    packet.SocketCommandRouting = wire::kForwardMessageTo;
    // Indexes, not iterators: the sends let events run, which may add routes.
    for (size_t r = 0; r < routes_.size(); ++r) {
        // A copy, because a route added during the send may move the vector's storage.
        const RouteEntry route = routes_[r];
        if (!ValidSlot(route.Gateway))
            continue;
        packet.SocketForwardTo = route.IP;
        packet.SocketForwardToUser = route.User;
        packet.Answer = slots_[size_t(route.Gateway)].IsAnswer;
        QString text = packet.GetHTTP_Packet();
        SendPacket(text, route.Gateway, slots_[size_t(route.Gateway)].RemoteIP, bolBroadcast);
    }
    return true;
}

bool clsWinSock::clsWinSock_CloseConnection(const QString& strRemoteIP, const QString& strUser) {
    const int32_t slot = FindSlotByUser(strRemoteIP, strUser, false);
    if (!ValidSlot(slot))
        return false;
    const auto self = KeepAlive();
    clsWinSockHTTP packet = NewPacket();
    packet.Connection = QStringLiteral("close");
    packet.SocketCommand = wire::kConnectionClosed;
    // This side ends the connection: the peer's close that follows is not a loss.
    slots_[size_t(slot)].CloseRequested = true;
    if (const auto socket = slots_[size_t(slot)].Socket)
        socket->clsSocket_SendData(packet.GetHTTP_Packet(), strRemoteIP, false);
    // Gives the closing packet time to leave and its events time to be handled before CloseSlot
    // destroys the socket.
    ctx_.pump.Sleep(100);
    ctx_.pump.DoEvents();
    ctx_.pump.Sleep(100);
    ctx_.pump.DoEvents();
    ctx_.pump.DoEvents();
    CloseSlot(slot);
    GatewayLost(slot);
    return true;
}

// ---- Listener, socket window, shut-down ----

void clsWinSock::clsWinsock_StartListener() {
    if (listening_)
        return;
    const auto self = KeepAlive();
    const int32_t i = FindFreeSlot();
    if (!ValidSlot(i))
        return;
    ConnectionSlot& s = slots_[size_t(i)];
    s.Socket = NewSocket(i);
    WriteSocketLog(QStringLiteral("CreateListenerClass"), i, SocketLog::InfoEX);
    if (!s.Socket->clsSocket_ListenPort(mod_.PeerPort)) {
        if (const auto socket = std::exchange(s.Socket, nullptr))
            socket->DestroySocket();
        Raise([](clsWinSockEvents& e) { e.IsListen(false); });
        WriteSocketLog(QStringLiteral("Listen faild!"), i, SocketLog::Error);
        return;
    }
    // Set once the port is really open; after a failed listen the slot simply stays free.
    s.InUse = true;
    s.IsListener = true;
    Raise([](clsWinSockEvents& e) { e.IsListen(true); });
    ctx_.pump.DoEvents();
    listening_ = true;
    WriteSocketLog(QStringLiteral("Listen success!"), i, SocketLog::InfoEX);
}

bool clsWinSock::CreateNewListener() {
    const int32_t i = FindFreeSlot();
    RaiseDebugMessage("NewListenerClass: " + QString::number(i));
    if (!ValidSlot(i))
        return false;
    ConnectionSlot& s = slots_[size_t(i)];
    s.Socket = NewSocket(i);
    if (s.Socket->clsSocket_ListenPort(mod_.PeerPort)) {
        s.InUse = true;
        listening_ = true;
    } else {
        if (const auto socket = std::exchange(s.Socket, nullptr))
            socket->DestroySocket();
        listening_ = false;
    }
    // Read before the event is raised, as a handler might change the slot; the event and the
    // return value then agree.
    const bool inUse = s.InUse;
    Raise([&](clsWinSockEvents& e) { e.IsListen(inUse); });
    return inUse;
}

int32_t clsWinSock::AcceptRequest(int32_t SocketID) {
    try {
        const int32_t i = CreateConnectionSlot();
        if (!ValidSlot(i))
            return 0;
        const auto socket = slots_[size_t(i)].Socket;
        socket->AcceptSocket(SocketID);
        // AcceptSocket answers 0 in every case, so Connected tells whether a peer was taken. If
        // not, the new slot is given back and kNothingPending sets this case apart from the 0 for
        // a full table or an exception.
        if (!socket->Connected()) {
            CloseSlot(i);
            return ISocket::kNothingPending;
        }
        RaiseDebugMessage("New Class was created: " + QString::number(i));
        return 1;
    } catch (const std::exception& e) {
        ctx_.ui.MsgBox(QString::fromUtf8(e.what()), UiService::Critical, QStringLiteral("Fehler"));
        return 0;
    }
}

void clsWinSock::AddToWindow(const std::shared_ptr<clsSocket>& cSocketRef, int32_t lngMySocket) {
    // The window is made with the first socket. If that fails, the flag stays false and the next
    // socket tries again; the socket is entered in the map either way.
    if (!windowMade_) {
        mod_.SocketWindowHwnd = cSocketWindow.CreateWindowAndHook();
        if (mod_.SocketWindowHwnd != 0) {
            windowMade_ = true;
            mod_.SocketMessage = MessageWindow::RegisterMessage(QStringLiteral("Socket.QVLM"));
            cSocketWindow.AddMSGFilter(mod_.SocketMessage);
        }
    }
    socketMap_[lngMySocket] = cSocketRef;
}

void clsWinSock::DelFromWindow(int32_t lngMySocket) {
    socketMap_.erase(lngMySocket);
}

void clsWinSock::SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) {
    const auto it = socketMap_.find(lngSocket);
    // Cleared after the lookup that needs it, and on every path, so the caller gets 0 back whether
    // or not a socket was found.
    lngSocket = 0;
    if (it == socketMap_.end())
        return;
    // The map does not keep sockets alive, so a late notification for one that is gone ends here.
    // The locked reference holds the socket while its handler runs, even if that handler closes
    // the slot.
    const auto socket = it->second.lock();
    if (!socket)
        return;
    const auto self = KeepAlive();
    try {
        // Bytes the owner kept from an earlier read get their turn first; if they take this
        // notification, the socket does not read now.
        if (lngEventID == FD_READ && lngError == 0 && ContinueKeptRead(socket))
            return;
        socket->SocketWndProc(lngEventID, lngError);
    } catch (const std::exception& e) {
        WriteSocketLog("Fehler bei SocketQuery: " + QString::fromUtf8(e.what()),
                       socket->ClassIndex(), SocketLog::Error);
    }
}

void clsWinSock::ClearAllConnections() {
    WriteSocketLog(QStringLiteral("ClearAllConnection"), SocketLog::kNoSlot, SocketLog::Info);
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        ConnectionSlot& s = slots_[size_t(i)];
        if (const auto socket = s.Socket) {
            // The abort is set before events run, so that a transfer step run by them already
            // finds the transfer stopped.
            socket->SetFileTransferAbort(true);
            ctx_.pump.DoEvents();
            if (s.IsFileTransfer)
                socket->clsSocket_SendData(wire::kConnectionClosed, s.RemoteIP, false);
            WriteSocketLog(s.IsListener ? QStringLiteral("Listener was terminated")
                                        : QStringLiteral("Socket was terminated"),
                           i, SocketLog::InfoEX);
        }
        // Slots without a socket are closed too, which clears whatever state they still hold.
        CloseSlot(i);
    }
}

void clsWinSock::clsWinSock_UnloadAllWinSocket() {
    const auto self = KeepAlive();
    // Emptied first: notifications that arrive while the connections are being closed then find no
    // socket.
    socketMap_.clear();
    // Must come before the closing: CloseSlot would otherwise see a listener lost while listening,
    // and RestoreListener would open the port again.
    listening_ = listenerLost_ = false;
    ClearAllConnections();
}

void clsWinSock::RestoreListener() {
    if (!listenerLost_ || Now() < nextListenAttempt_)
        return;
    clsWinsock_StartListener();
    // Stays set while the listener is still missing, so later calls go on trying. An attempt that
    // fails at 5000 ms is followed by the next at 6000 ms or later.
    listenerLost_ = !listening_;
    nextListenAttempt_ = Now() + kListenRetryMs;
}

bool clsWinSock::clsWinSock_Login(clsLoginData& DataContainer) {
    // The login reports to this object through the reference set below, so the object has to last
    // until the login has returned.
    const auto self = KeepAlive();
    clsLogin login(clsLogin::Context{ctx_.pump, ctx_.modWinsock});
    WriteSocketLog(QStringLiteral("clsWinSock_Login"), SocketLog::kNoSlot, SocketLog::Info);
    login.clsLogin_SetReferenz(this);
    return login.clsLogin_SendData(DataContainer);
}
