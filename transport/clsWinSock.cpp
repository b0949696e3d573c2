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
#include "transport/IPeerDirectory.h"
#include "transport/modWinsock.h"

#include <cmath>
#include <exception>

namespace {
constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kFiveDaysMs = 5 * 24 * 60 * kMinuteMs;
// Proxy polls after more than this many whole seconds.
constexpr qint64 kProxyPollSeconds = 15;
// Idle connections: more than this many whole minutes without traffic, and
// only closed while more than kMaxActiveSlots connections are active.
constexpr qint64 kIdleMinutes = 15;
constexpr int32_t kMaxActiveSlots = 20;
// A route search without an answer ends after more than this many seconds.
constexpr qint64 kRouteSearchSeconds = 2;
constexpr int kRefusedSendPauseMs = 500;

const QString kForwardMessageTo = QStringLiteral("Forward Message to");
const QString kMessageForwarded = QStringLiteral("Message Forwarded");
const QString kFiletransferStart = QStringLiteral("Filetransfer Start");
const QString kProxyNoWaiting = QStringLiteral("Proxy NoWaiting MSG");

// Runs its function when the scope ends, however it ends.
template <class F> class OnExit {
public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    ~OnExit() { f_(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F f_;
};
} // namespace

bool SendQueue::Push(const QString& packet) {
    if (packets_.size() >= kMaxPackets || characters_ + packet.size() > kMaxCharacters)
        return false;
    characters_ += packet.size();
    packets_.push_back(packet);
    return true;
}

QString SendQueue::Pop() {
    if (packets_.empty())
        return {};
    QString packet = std::move(packets_.front());
    packets_.pop_front();
    characters_ -= packet.size();
    return packet;
}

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

std::shared_ptr<clsWinSock> clsWinSock::KeepAlive() {
    return weak_from_this().lock();
}

// MaxConn + 1 as the table was made: the table is never resized.
int32_t clsWinSock::NoSlot() const {
    return int32_t(slots_.size());
}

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
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i)
        if (!slots_[size_t(i)].InUse)
            return i;
    return NoSlot();
}

int32_t clsWinSock::FindSlotByUser(const QString& IP, const QString& user, bool fileTransfer) {
    if (IP.isEmpty() && user.isEmpty())
        return NoSlot();
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        const ConnectionSlot& s = slots_[size_t(i)];
        if (s.IsFileTransfer != fileTransfer || s.UserName.compare(user, Qt::CaseInsensitive) != 0)
            continue;
        if (s.Socket)
            return i;
        CloseSlot(i);
    }
    return NoSlot();
}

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
    if (const auto socket = std::exchange(s.Socket, nullptr)) {
        WriteSocketLog(s.IsListener ? QStringLiteral("Destroy Listenerclass")
                                    : QStringLiteral("Destroy Class"),
                       i, SocketLog::InfoEX);
        socket->DestroySocket();
    }
    s.SendQueue.reset();
    ClearReassembly(s);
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
    for (;;) {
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
                strSocketCommandRouting = kForwardMessageTo;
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
            break;
        }
        const ConnectionSlot& found = slots_[size_t(slot)];
        if (found.Socket && (found.Socket->Connected() || found.SendBusy)) {
            if (strSocketCommandRouting == kForwardMessageTo)
                AddRoute(strForwardTo, strForwardToUser, slot, 0);
            break;
        }
        lngClassID = -1;
        CloseSlot(slot);
    }

    ConnectionSlot& s = slots_[size_t(slot)];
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
    if (strSocketCommand == QLatin1String("Double Close")) {
        packet.Connection = QStringLiteral("close");
        s.CloseRequested = true;
    }

    // A connect that fails gives the new slot back at once rather than
    // leaving it taken until the next send to the member.
    if (mod_.SendBufferSize == 0 && (!s.Socket || !s.Socket->clsSocket_Connect(strRemoteIP))) {
        if (!s.SendBusy)
            CloseSlot(slot);
        return false;
    }

    QString text = packet.GetHTTP_Packet();
    WriteSocketLog("Will sending Socketcommand: " + strSocketCommand, slot, SocketLog::InfoEX);

    if (s.SendBusy) {
        if (s.SendQueue && s.SendQueue->Push(text))
            return true;
        WriteSocketLog("Send queue full, packet dropped: " + strSocketCommand, slot,
                       SocketLog::WarningEX);
        return false;
    }

    s.SendBusy = true;
    const OnExit clearBusy([&] { s.SendBusy = false; });
    const auto held = s.Socket;
    bool result = false;
    while (!text.isEmpty()) {
        const int32_t r = SendPacket(text, slot, strRemoteIP, bolBroadcast);
        if (r != 1) {
            WriteSocketLog("Sending faild, " + QString::number(r), slot, SocketLog::InfoEX);
            if (s.Socket == held)
                CloseSlot(slot);
            break;
        }
        setPeer();
        result = true;
        s.ProxyPollPending = false;
        if (s.OverProxy)
            break;
        text = s.SendQueue ? s.SendQueue->Pop() : QString();
    }
    return result;
}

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
    const qint64 limitSeconds =
        vb::CLng(std::pow(3.0, mod_.RunningFileSends) * vb::CLng(double(text.size()) / budget) + 2);
    const qint64 start = Now();
    s.LastActivity = start;

    const auto socket = s.Socket;
    if (!socket)
        return -1;
    const auto self = KeepAlive();
    for (;;) {
        if (s.Socket != socket)
            return -1;
        const int32_t n = socket->clsSocket_SendData(text, IP, broadcast);
        ctx_.pump.DoEvents();
        ctx_.pump.Sleep(1);
        if (n >= 1) {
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
        const ConnectionSlot& s = slots_[size_t(i)];
        if (!s.InUse || s.IsListener || s.IsFileTransfer)
            continue;
        packet.Answer = s.IsAnswer;
        QString text = packet.GetHTTP_Packet();
        SendPacket(text, i, s.RemoteIP, bolBroadcast);
    }
    packet.SocketCommandRouting = kForwardMessageTo;
    // Indexes, not iterators: the sends let events run, which may add routes.
    for (size_t r = 0; r < routes_.size(); ++r) {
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
    packet.SocketCommand = QStringLiteral("ConnectionClosed");
    // This side ends the connection: the peer's close that follows is not a loss.
    slots_[size_t(slot)].CloseRequested = true;
    if (const auto socket = slots_[size_t(slot)].Socket)
        socket->clsSocket_SendData(packet.GetHTTP_Packet(), strRemoteIP, false);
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
    const bool inUse = s.InUse;
    Raise([&](clsWinSockEvents& e) { e.IsListen(inUse); });
    return inUse;
}

int32_t clsWinSock::AcceptRequest(int32_t SocketID) {
    try {
        const int32_t i = CreateConnectionSlot();
        if (!ValidSlot(i))
            return 0;
        RaiseDebugMessage("New Class was created: " + QString::number(i));
        const auto socket = slots_[size_t(i)].Socket;
        socket->AcceptSocket(SocketID);
        return 1;
    } catch (const std::exception& e) {
        ctx_.ui.MsgBox(QString::fromUtf8(e.what()), UiService::Critical, QStringLiteral("Fehler"));
        return 0;
    }
}

void clsWinSock::AddToWindow(const std::shared_ptr<clsSocket>& cSocketRef, int32_t lngMySocket) {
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
    lngSocket = 0;
    if (it == socketMap_.end())
        return;
    const auto socket = it->second.lock();
    if (!socket)
        return;
    const auto self = KeepAlive();
    try {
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
            socket->SetFileTransferAbort(true);
            ctx_.pump.DoEvents();
            if (s.IsFileTransfer)
                socket->clsSocket_SendData(QStringLiteral("ConnectionClosed"), s.RemoteIP, false);
            WriteSocketLog(s.IsListener ? QStringLiteral("Listener was terminated")
                                        : QStringLiteral("Socket was terminated"),
                           i, SocketLog::InfoEX);
        }
        CloseSlot(i);
    }
}

void clsWinSock::clsWinSock_UnloadAllWinSocket() {
    const auto self = KeepAlive();
    socketMap_.clear();
    ClearAllConnections();
    listening_ = false;
}

bool clsWinSock::clsWinSock_Login(clsLoginData& DataContainer) {
    const auto self = KeepAlive();
    clsLogin login(clsLogin::Context{ctx_.pump, ctx_.modWinsock});
    WriteSocketLog(QStringLiteral("clsWinSock_Login"), SocketLog::kNoSlot, SocketLog::Info);
    login.clsLogin_SetReferenz(this);
    return login.clsLogin_SendData(DataContainer);
}

// ---- Receive path ----

void clsWinSock::FiletransferProgress(int32_t lngIndex, int32_t lngBytesRecived, bool bolSending) {
    if (!ValidSlot(lngIndex))
        return;
    const ConnectionSlot& s = slots_[size_t(lngIndex)];
    const QString ip = s.RemoteIP, user = s.UserName;
    Raise([&](clsWinSockEvents& e) {
        e.FiletransferProgress(ip, user, lngBytesRecived, bolSending);
    });
}

void clsWinSock::ConnectionHasLost(int32_t Index) {
    if (!ValidSlot(Index))
        return;
    const auto self = KeepAlive();
    const ConnectionSlot& s = slots_[size_t(Index)];
    const QString ip = s.RemoteIP, user = s.UserName, file = SlotFileName(Index);
    const bool fileTransfer = s.IsFileTransfer;
    WriteSocketLog(QStringLiteral("Connection closed"), Index, SocketLog::Warning);
    if (s.CloseRequested) {
        CloseSlot(Index);
    } else {
        CloseSlot(Index);
        if (fileTransfer) {
            Raise(
                [&](clsWinSockEvents& e) { e.FileTransferComplete(ip, user, file, false, true); });
        } else if (ValidSlot(FindSlotByUser(QString(), user, false))) {
            WriteSocketLog(QStringLiteral("Socket was double and closed"), Index,
                           SocketLog::InfoEX);
        } else {
            Raise([&](clsWinSockEvents& e) { e.ClientDisconnected(ip, user); });
        }
    }
    if (!fileTransfer)
        GatewayLost(Index);
}

void clsWinSock::IncomingData(const QString& strData, QString& strSource, int32_t lngIndex) {
    if (!ValidSlot(lngIndex))
        return;
    const auto self = KeepAlive();
    HandleRead(strData, strSource, lngIndex);
}

bool clsWinSock::ListedFor(const QString& address, const QString& nick) const {
    return directory_ && !address.isEmpty() &&
           directory_->AddressesListedFor(nick).contains(address);
}

// The codec refused the text (a head or Content-Length beyond its bounds):
// nothing of it is used and the connection ends.
bool clsWinSock::PacketFaulted(const clsWinSockHTTP& packet, int32_t slot) {
    if (packet.PacketFault() == clsWinSockHTTP::Fault::None)
        return false;
    const QString why = packet.PacketFault() == clsWinSockHTTP::Fault::HeadTooLong
                            ? QStringLiteral("head too long")
                            : QStringLiteral("Content-Length too large");
    WriteSocketLog("Packet refused (" + why + "), connection closed", slot, SocketLog::WarningEX);
    ClearReassembly(slots_[size_t(slot)]);
    CloseSlot(slot);
    return true;
}

// Once a connection's first packet has named its sender, a packet naming
// another one is dropped.
bool clsWinSock::AcceptSender(const clsWinSockHTTP& packet, int32_t slot) {
    const ConnectionSlot& s = slots_[size_t(slot)];
    if (!s.UserPinned || packet.User.compare(s.UserName, Qt::CaseInsensitive) == 0)
        return true;
    WriteSocketLog("Packet of another sender dropped: " + packet.User, slot, SocketLog::WarningEX);
    return false;
}

void clsWinSock::HandleRead(const QString& strData, QString& strSource, int32_t lngIndex) {
    ConnectionSlot& s = slots_[size_t(lngIndex)];
    const auto held = s.Socket;
    s.LastActivity = Now();
    QString read = strData;
    QString source = strSource;
    clsWinSockHTTP packet = NewPacket();
    try {
        if (!s.BufferPending)
            packet.SetHTTPRequest(read);
        for (;;) {
            const int32_t collected = CollectPacket(read, lngIndex, packet);
            if (collected == 1 || (collected == 2 && PacketFaulted(packet, lngIndex)))
                return;
            if (collected != 2)
                break;
            WriteSocketLog("SocketCommand: " + packet.SocketCommand, lngIndex, SocketLog::InfoEX);
            if (packet.ClientProtokollVersion > 1)
                ctx_.ui.MsgBox(
                    QStringLiteral(
                        "Der einkommende Request hat eine höhere Protokollversion, als\r\n"
                        "dieser Client ünterstützt. Deshalb kann eine Ordnungsgemäße\r\n"
                        "Verarbeitung nicht Sichergestellt werden!!"),
                    UiService::Critical | UiService::SystemModal,
                    QStringLiteral("Protokollfehler"));
            if (s.Socket != held)
                return;
            if (AcceptSender(packet, lngIndex)) {
                if (packet.SocketCommandRouting == kMessageForwarded)
                    AddRoute(packet.SocketForwardTo, packet.SocketForwardToUser, lngIndex, 0);
                // A proxied request waits for its answer even when it names no
                // address of its own (its sender is not logged in).
                if (packet.OverProxy) {
                    s.ProxyPollPending = true;
                    if (!packet.SourceIP().isEmpty()) {
                        source = packet.SourceIP();
                        strSource = source;
                    }
                }
                s.RemoteIP = source;
                if (!s.UserPinned) {
                    s.UserName = packet.User;
                    s.UserPinned = !packet.User.isEmpty();
                }
                s.OverProxy = packet.OverProxy;
                if (packet.Connection.toLower() == QLatin1String("close") && !s.IsAnswer) {
                    s.CloseRequested = true;
                    CloseSlot(lngIndex);
                    GatewayLost(lngIndex);
                }
                for (const char* word : {"HTTP", "POST"})
                    if (packet.User.contains(QLatin1String(word), Qt::CaseInsensitive))
                        WriteSocketLog(strData, lngIndex, SocketLog::ErrorEX);
                if (!packet.SocketCommandRouting.isEmpty()) {
                    RoutingStep(packet, lngIndex, source);
                    if (s.Socket == held)
                        strSource = source;
                }
                DispatchCommand(packet, lngIndex, source);
                // The bytes behind "Filetransfer Start" are file data.
                if (packet.SocketCommand == kFiletransferStart) {
                    if (s.Socket == held)
                        KeepFileData(lngIndex, packet.UnparsedRest());
                    return;
                }
                if (s.OverProxy)
                    AnswerProxyPoll(lngIndex);
                if (packet.SocketCommand != kProxyNoWaiting && mod_.ProxyEnabled)
                    s.LastProxyPoll = Now() - kFiveDaysMs;
            }
            // A connection closed or taken over meanwhile gets nothing more
            // of this read.
            if (s.Socket != held)
                return;
            packet.GetNextHTTPRequest();
            if (!packet.MessageWaiting())
                break;
        }
        s.ProxyPollPending = false;
    } catch (const std::exception& e) {
        WriteSocketLog("Fehler bei clsIncomingMessage: " + QString::fromUtf8(e.what()), lngIndex,
                       SocketLog::Error);
        WriteSocketLog("SocketCommand: " + packet.SocketCommand, lngIndex, SocketLog::InfoEX);
    }
}

// 2: a whole packet is current in the packet object; 0: the read ended inside
// a packet, now kept in the slot; 1: the codec refused the text.
int32_t clsWinSock::CollectPacket(QString& read, int32_t slot, clsWinSockHTTP& packet) {
    ConnectionSlot& s = slots_[size_t(slot)];
    if (s.BufferPending && !s.BodyPending) {
        read = std::exchange(s.RecvBuffer, QString()) + read;
        s.BufferPending = false;
        packet.SetHTTPRequest(read);
    } else if (s.BufferPending) {
        if (s.BufferFill + read.size() > s.BufferExpected) {
            WriteSocketLog(QStringLiteral("Buffer overflow PROTECTED"), slot, SocketLog::WarningEX);
            const QString joined = s.RecvBuffer.left(s.BufferFill) + read;
            ClearReassembly(s);
            packet.SetHTTPRequest(joined);
            return 2;
        }
        s.RecvBuffer.replace(s.BufferFill, read.size(), read);
        s.BufferFill += int32_t(read.size());
        if (s.BufferFill < s.BufferExpected)
            return 0;
        const QString whole = std::exchange(s.RecvBuffer, QString());
        ClearReassembly(s);
        packet.SetHTTPRequest(whole);
        return 2;
    }

    if (packet.PacketFault() != clsWinSockHTTP::Fault::None)
        return PacketFaulted(packet, slot) ? 1 : 0;
    if (packet.SocketCommand == kFiletransferStart)
        return 2;
    if (packet.IsBufferCalculate()) {
        const int32_t expected = packet.HeaderLength() + packet.Content_Length;
        if (packet.PacketSize() >= expected)
            return 2;
        s.BufferPending = true;
        s.BufferExpected = expected;
        s.RecvBuffer = packet.GetPacketForBuffer();
        s.RecvBuffer.resize(expected);
        s.BufferFill = packet.PacketSize();
        s.BodyPending = true;
        return 0;
    }
    s.RecvBuffer = packet.GetPacketForBuffer();
    s.BodyPending = false;
    s.BufferPending = true;
    return 0;
}

// ---- Transport commands ----

void clsWinSock::ReplyBySlot(clsWinSockHTTP& reply, int32_t slot, const QString& IP) {
    QString text = reply.GetHTTP_Packet();
    const auto held = ValidSlot(slot) ? slots_[size_t(slot)].Socket : nullptr;
    if (SendPacket(text, slot, IP, false) != 1 && held && slots_[size_t(slot)].Socket == held)
        CloseSlot(slot);
}

void clsWinSock::ReplyDirect(clsWinSockHTTP& reply, int32_t slot, const QString& IP) {
    if (const auto socket = slots_[size_t(slot)].Socket)
        socket->clsSocket_SendData(reply.GetHTTP_Packet(), IP, false);
}

void clsWinSock::DispatchCommand(clsWinSockHTTP& packet, int32_t slot, QString& sourceRef) {
    // The source may be the socket's own field, which a close empties.
    const QString source = sourceRef;
    const QString sender = packet.User;
    const QString& cmd = packet.SocketCommand;
    ConnectionSlot& s = slots_[size_t(slot)];
    const auto logLine = [&](const QString& text, int32_t level) {
        WriteSocketLog(text, slot, level);
    };

    if (cmd == QLatin1String("Have Connection to")) {
        OnHaveConnectionTo(packet, slot);
    } else if (cmd == QLatin1String("No Route found")) {
    } else if (cmd == QLatin1String("Route found by Broadcast")) {
        AddRoute(packet.SocketForwardTo, packet.SocketForwardToUser, slot,
                 packet.SocketConnectionQuality);
    } else if (cmd == QLatin1String("Filetransfer will starting")) {
        OnFiletransferWillStarting(packet, slot, source);
    } else if (cmd == QLatin1String("Filetransfer please Connect ME")) {
        OnFiletransferPleaseConnectMe(packet, slot, source);
    } else if (cmd == QLatin1String("Filetransfer Reconnect Faild")) {
        OnFiletransferReconnectFaild(packet, slot);
    } else if (cmd == QLatin1String("Filetransfer required Connection")) {
        OnFiletransferRequiredConnection(packet, slot, source);
    } else if (cmd == kFiletransferStart) {
        OnFiletransferStart(packet, slot);
    } else if (cmd == QLatin1String("Filetransfer OK")) {
        OnFiletransferOK(packet, slot, source);
    } else if (cmd == QLatin1String("Filetransfer Abort")) {
        OnFiletransferAbort(packet, slot, source);
    } else if (cmd == QLatin1String("ConnectionClosed")) {
        CloseSlot(slot);
        logLine(QStringLiteral("CONNECTION_CLOSED"), SocketLog::InfoEX);
    } else if (cmd == QLatin1String("Connect to New Con")) {
        OnConnectToNewCon(packet, slot, source);
    } else if (cmd == QLatin1String("ForwardBroadcast to")) {
        OnForwardBroadcastTo(packet, slot, source);
    } else if (cmd == QLatin1String("Broadcast forwarding")) {
        logLine(QStringLiteral("Forward OK"), SocketLog::InfoEX);
        Raise([&](clsWinSockEvents& e) { e.BroadcastForwardingOK(source, sender); });
    } else if (cmd == QLatin1String("ForwardingFaild No Connection")) {
        logLine(QStringLiteral("Forward faild"), SocketLog::Warning);
    } else if (cmd == QLatin1String("Broadcast Connect To Destination")) {
        OnBroadcastConnectToDestination(packet, slot);
    } else if (cmd == QLatin1String("Double Close")) {
        CloseSlot(slot);
    } else if (cmd == QLatin1String("Request Accept")) {
        Raise([&](clsWinSockEvents& e) { e.RequestAccept(sender, source); });
    } else if (cmd == QLatin1String("Request Refused")) {
        const QString asked = packet.RequestMessage;
        Raise([&](clsWinSockEvents& e) { e.RequestRefused(asked, sender, source); });
    } else if (cmd == QLatin1String("Connect for new Chat")) {
        OnConnectForNewChat(packet, slot, source);
    } else if (cmd == QLatin1String("ConnectionStillAlive")) {
        clsWinSockHTTP reply = NewPacket();
        reply.SocketCommand = QStringLiteral("NOP");
        ReplyBySlot(reply, slot, source);
        logLine(QStringLiteral("CONNECTION_STILL_ALIVE"), SocketLog::InfoEX);
        Raise([&](clsWinSockEvents& e) { e.ConnectionStillAliveIsEstablish(source, sender); });
    } else if (cmd == QLatin1String("Max Socket in use")) {
        CloseSlot(slot);
        logLine(QStringLiteral("Max Connection from RemoteHost"), SocketLog::InfoEX);
        Raise([&](clsWinSockEvents& e) { e.ClientNotConnectable(source, sender); });
    } else if (cmd == QLatin1String("Message for QVLM")) {
        s.ProxyPollPending = true;
        const QString body = packet.RequestMessage;
        const QString from =
            packet.OverProxy && !packet.SourceIP().isEmpty() ? packet.SourceIP() : source;
        RaiseDebugMessage(QStringLiteral("Incoming Message"));
        Raise([&](clsWinSockEvents& e) { e.IncomingData(body, from, sender); });
    } else if (cmd == QLatin1String("Proxy Get Waitig MSG")) {
        s.ProxyPollPending = true;
    } else if (cmd == kProxyNoWaiting) {
        s.LastProxyPoll = Now();
    } else if (cmd == QLatin1String("NOP")) {
    } else if (cmd == QLatin1String("Unknow PCMD")) {
        logLine("Other Client sends Unknow Protocolcommand detected, " +
                    QString::number(packet.ClientProtokollVersion) + "\t1",
                SocketLog::ErrorEX);
    } else {
        OnUnknownCommand(packet, slot, source);
    }
}

void clsWinSock::OnHaveConnectionTo(clsWinSockHTTP& packet, int32_t slot) {
    WriteSocketLog(QStringLiteral("ROUTING_SEARCH_ROUTE_TO"), slot, SocketLog::InfoEX);
    const bool found =
        ValidSlot(FindSlotByUser(packet.SocketForwardTo, packet.SocketForwardToUser, false));
    clsWinSockHTTP reply = NewPacket();
    reply.Connection = packet.Connection;
    if (found) {
        reply.SocketCommand = QStringLiteral("Route found by Broadcast");
        reply.SocketForwardTo = packet.SocketForwardTo;
        reply.SocketForwardToUser = packet.SocketForwardToUser;
        reply.SocketConnectionQuality = mod_.UploadBandwidth;
    } else {
        reply.SocketCommand = QStringLiteral("No Route found");
    }
    ReplyDirect(reply, slot, slots_[size_t(slot)].RemoteIP);
}

void clsWinSock::OnConnectToNewCon(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("FORWARD_BROADCAST_TO_NEW"), slot, SocketLog::InfoEX);
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    const auto held = slots_[size_t(slot)].Socket;
    // A new connection only to an address the member list gives that member.
    const bool sent = clsWinSock_SendDatas(QString(), to, toUser,
                                           QStringLiteral("Broadcast Connect To Destination"),
                                           source, packet.User, ListedFor(to, toUser));
    clsWinSockHTTP reply = NewPacket();
    reply.SocketCommand = sent ? QStringLiteral("Broadcast forwarding")
                               : QStringLiteral("ForwardingFaild No Connection");
    WriteSocketLog(reply.SocketCommand, slot, SocketLog::InfoEX);
    if (slots_[size_t(slot)].Socket != held)
        return;
    reply.Answer = slots_[size_t(slot)].IsAnswer;
    if (sent) {
        reply.SocketForwardTo = to;
        reply.SocketForwardToUser = toUser;
    }
    ReplyBySlot(reply, slot, source);
}

void clsWinSock::OnForwardBroadcastTo(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("FORWARD_BROADCAST_TO"), slot, SocketLog::InfoEX);
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    const auto held = slots_[size_t(slot)].Socket;
    const int32_t found = FindSlotByUser(to, toUser, false);
    WriteSocketLog(QStringLiteral("Class"), found, SocketLog::InfoEX);
    WriteSocketLog("to: " + to, found, SocketLog::InfoEX);
    WriteSocketLog("to User: " + toUser, found, SocketLog::InfoEX);
    const bool known = ValidSlot(found);
    if (known) {
        clsWinSockHTTP relay = NewPacket();
        relay.SocketCommand = QStringLiteral("Broadcast Connect To Destination");
        relay.SocketForwardToUser = packet.User;
        relay.SocketForwardTo = source;
        ReplyBySlot(relay, found, to);
        ctx_.pump.DoEvents();
    }
    if (slots_[size_t(slot)].Socket != held)
        return;
    WriteSocketLog(known ? QStringLiteral("Successfully Forwarding")
                         : QStringLiteral("Faild Forwarding"),
                   slot, SocketLog::InfoEX);
    clsWinSockHTTP reply = NewPacket();
    reply.Answer = slots_[size_t(slot)].IsAnswer;
    reply.Connection = packet.Connection;
    if (known) {
        reply.SocketCommand = QStringLiteral("Broadcast forwarding");
        reply.SocketForwardTo = to;
        reply.SocketForwardToUser = toUser;
    } else {
        reply.SocketCommand = QStringLiteral("ForwardingFaild No Connection");
    }
    ReplyBySlot(reply, slot, source);
}

void clsWinSock::OnBroadcastConnectToDestination(clsWinSockHTTP& packet, int32_t slot) {
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    WriteSocketLog("BROADCAST_CONNECT_TO " + to + " / " + toUser, slot, SocketLog::InfoEX);
    clsWinSock_SendDatas(QString(), to, toUser, QStringLiteral("ConnectionStillAlive"), {}, {},
                         ListedFor(to, toUser), true);
    Raise([](clsWinSockEvents& e) { e.FirewallOrNATRouterDetected(); });
}

void clsWinSock::OnConnectForNewChat(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("CONNECTION_STILL_MESSAGE"), slot, SocketLog::Info);
    const QString body = packet.RequestMessage, sender = packet.User;
    const bool accept = !mod_.LocalNick.isEmpty() && body.toLower() == mod_.LocalNick.toLower();
    WriteSocketLog(accept ? QStringLiteral("CONNECTION_STILL_ACCEPT")
                          : QStringLiteral("CONNECTION_STILL_REFUSE"),
                   slot, SocketLog::InfoEX);
    clsWinSock_SendDatas(body, source, sender,
                         accept ? QStringLiteral("Request Accept")
                                : QStringLiteral("Request Refused"));
    ctx_.pump.DoEvents();
    const int32_t older = FindSlotByIP(source, slot, false);
    if (ValidSlot(older) && slots_[size_t(older)].UserName == sender)
        clsWinSock_SendDatas(body, source, sender, QStringLiteral("Double Close"), {}, {}, true,
                             false, {}, older);
}

void clsWinSock::OnUnknownCommand(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    const QString version = QString::number(packet.ClientProtokollVersion);
    WriteSocketLog("HTTP ErrorDescription: " + packet.ErrorDescription(), slot, SocketLog::ErrorEX);
    WriteSocketLog("HTTP ErrorCode: " + packet.ErrorCode(), slot, SocketLog::ErrorEX);
    WriteSocketLog("Unknow Protocolcommand recived, " + version + "\t1", slot, SocketLog::ErrorEX);
    if (!packet.User.isEmpty())
        clsWinSock_SendDatas(QString(), source, packet.User, QStringLiteral("Unknow PCMD"));
}

// ---- Heartbeat and proxy polling ----

void clsWinSock::HeartBeat() {
    if (heartBeatBusy_)
        return;
    heartBeatBusy_ = true;
    const OnExit clearBusy([this] { heartBeatBusy_ = false; });
    const auto self = KeepAlive();
    // One clock reading for the walk, read again only after work that can
    // let events run: a full table of idle slots costs a few flag tests each.
    qint64 now = Now();
    int32_t newCount = 0;
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        const ConnectionSlot& s = slots_[size_t(i)];
        if (!s.InUse || s.IsListener)
            continue;
        try {
            HeartBeatSlot(i, now, newCount);
        } catch (const std::exception& e) {
            WriteSocketLog("Fehler bei HeartBeat: " + QString::fromUtf8(e.what()), i,
                           SocketLog::Error);
            CloseSlot(i);
        }
    }
    activeSlotCount_ = newCount;
    EndRouteSearches();
}

// now: the beat's clock reading, renewed here after each step that can let
// events run (a send, an event handler, a file step).
void clsWinSock::HeartBeatSlot(int32_t i, qint64& now, int32_t& newCount) {
    ConnectionSlot& s = slots_[size_t(i)];
    if (mod_.ProxyEnabled && (now - s.LastProxyPoll) / kSecondMs > kProxyPollSeconds &&
        !s.FileReceiving && !s.FileSending) {
        SendProxyPoll(i);
        now = Now();
        s.LastProxyPoll = now;
    }
    if (!s.InUse)
        return;
    const bool idle = (now - s.LastActivity) / kMinuteMs > kIdleMinutes;
    if (idle) {
        if (activeSlotCount_ > kMaxActiveSlots && !s.IsFileTransfer) {
            --activeSlotCount_;
            const QString ip = s.RemoteIP, user = s.UserName;
            Raise([&](clsWinSockEvents& e) { e.ClientDisconnected(ip, user); });
            CloseSlot(i);
            now = Now();
            return;
        }
    } else if (!s.IsFileTransfer) {
        ++newCount;
    }
    if (s.FileSending || s.FileReceiving) {
        HeartBeatFileStep(i);
        now = Now();
    }
}

void clsWinSock::EndRouteSearches() {
    for (size_t r = 0; r < routes_.size(); ++r) {
        RouteEntry& route = routes_[r];
        if (!route.SearchStarted)
            continue;
        const QString ip = route.IP, user = route.User;
        if (!ValidSlot(route.Gateway)) {
            if ((Now() - *route.SearchStarted) / kSecondMs <= kRouteSearchSeconds)
                continue;
            route.SearchStarted.reset();
            Raise([&](clsWinSockEvents& e) { e.GatewayConnectionHasLost(ip, user); });
        } else {
            route.SearchStarted.reset();
            Raise([&](clsWinSockEvents& e) { e.GatewayFoundByBroadcast(ip, user); });
        }
    }
}

int32_t clsWinSock::SendProxyPoll(int32_t slot) {
    ConnectionSlot& s = slots_[size_t(slot)];
    clsWinSockHTTP packet = NewPacket();
    packet.Answer = false;
    packet.SocketCommand = QStringLiteral("Proxy Get Waitig MSG");
    packet.IP = s.RemoteIP;
    QString text = packet.GetHTTP_Packet();
    const auto held = s.Socket;
    if (SendPacket(text, slot, s.RemoteIP, false) != 1 && s.Socket == held)
        CloseSlot(slot);
    return 0;
}

int32_t clsWinSock::AnswerProxyPoll(int32_t slot) {
    ConnectionSlot& s = slots_[size_t(slot)];
    if (!s.ProxyPollPending)
        return 0;
    QString text = s.SendQueue ? s.SendQueue->Pop() : QString();
    if (text.isEmpty()) {
        clsWinSockHTTP packet = NewPacket();
        packet.Answer = true;
        packet.OverProxy = true;
        packet.SocketCommand = kProxyNoWaiting;
        text = packet.GetHTTP_Packet();
    }
    const auto held = s.Socket;
    if (SendPacket(text, slot, s.RemoteIP, false) != 1 && s.Socket == held)
        CloseSlot(slot);
    s.ProxyPollPending = false;
    return 0;
}
