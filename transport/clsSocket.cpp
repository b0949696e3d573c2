#include "transport/clsSocket.h"

#include "platform/ansi.h"
#include "platform/Pump.h"
#include "shell/App.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/ISocket.h"
#include "transport/modWinsock.h"

#include <arpa/inet.h>

namespace {
constexpr int32_t kConnectedMask = FD_READ | FD_WRITE | FD_CLOSE;
constexpr int kListenBacklog = 2;
constexpr int kRefusePauses = 3;
constexpr int kRefusePauseMs = 200;
} // namespace

clsSocket::clsSocket(App& app) : app_(app), mod_(app.modWinsock), ws_(app.modWinsock.Sockets) {}

clsSocket::~clsSocket() {
    DestroySocket();
    if (ownedFTSize_ && callbackOwner_)
        callbackOwner_->RemoveFileTransferSend();
    ownedFTSize_ = false;
    callbackOwner_ = nullptr;
}

void clsSocket::Log(const QString& text, int32_t level) {
    Log(text, level, classIndex_);
}

void clsSocket::Log(const QString& text, int32_t level, int32_t slot) {
    if (callbackOwner_)
        callbackOwner_->SocketLog(text, slot, level);
}

QString clsSocket::LastErrorText() const {
    return modWinsock::GetErrorDescription(ws_.WSAGetLastError());
}

bool clsSocket::Select(int32_t mask) {
    eventMask_ = mask;
    return ws_.WSAAsyncSelect(socketHandle_, mod_.SocketWindowHwnd, mod_.SocketMessage,
                              eventMask_) != SOCKET_ERROR;
}

QString clsSocket::GetEventName(int32_t event) {
    switch (event) {
    case FD_READ:
        return QStringLiteral("FD_READ");
    case FD_WRITE:
        return QStringLiteral("FD_Write");
    case FD_OOB:
        return QStringLiteral("FD_OOB");
    case FD_ACCEPT:
        return QStringLiteral("FD_ACCEPT");
    case FD_CONNECT:
        return QStringLiteral("FD_CONNECT");
    case FD_CLOSE:
        return QStringLiteral("FD_CLOSE");
    default:
        return "&H" + QString::number(uint32_t(event), 16).toUpper();
    }
}

bool clsSocket::clsSocket_ListenPort(int32_t Port) {
    const uint16_t port = htons(uint16_t(Port));
    if (port == 0xFFFF) {
        Log("Faild to Convert Port", 5);
        return false;
    }
    if (socketHandle_ == INVALID_SOCKET) {
        socketHandle_ = ws_.socket(AF_INET, SOCK_STREAM, 0);
        if (callbackOwner_)
            callbackOwner_->AddToWindow(shared_from_this(), socketHandle_);
        if (socketHandle_ == INVALID_SOCKET) {
            Log("Create Socket faild: " + LastErrorText(), 5);
            return false;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = port;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        if (ws_.bind(socketHandle_, addr) == SOCKET_ERROR) {
            Log("Faild Socket Bind", 5);
            return ListenFailed();
        }
    }
    if (!Select(FD_ACCEPT)) {
        Log("Faild to Set Socket to NonBlocking", 5);
        return ListenFailed();
    }
    if (ws_.listen(socketHandle_, kListenBacklog) == SOCKET_ERROR) {
        Log("Faild to Listen", 5);
        return ListenFailed();
    }
    ReadBufferSizes();
    return true;
}

// The system's last error and Winsock's are the same number here.
bool clsSocket::ListenFailed() {
    const QString text = LastErrorText();
    Log("APIerror: " + text, 5);
    Log("Socketerror: " + text, 5);
    if (socketHandle_ > 0)
        DestroySocket();
    return false;
}

bool clsSocket::clsSocket_Connect(const QString& strDest) {
    if (socketHandle_ != INVALID_SOCKET)
        return true;
    const auto self = shared_from_this();
    socketHandle_ = ws_.socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle_ == INVALID_SOCKET) {
        Log("Connect Faild Create Socket" + LastErrorText(), 5);
        return false;
    }
    Log("Create New SocketHandle: " + QString::number(socketHandle_), 0);

    int32_t lookupError = 0;
    const uint32_t address = mod_.ResolveHost(strDest, lookupError);
    if (address == INADDR_NONE) {
        Log("Cant Resolve Hostname, " + modWinsock::GetErrorDescription(lookupError), 3);
        DestroySocket();
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(mod_.PeerPort));
    addr.sin_addr.s_addr = address;

    if (callbackOwner_)
        callbackOwner_->AddToWindow(self, socketHandle_);
    if (!Select(FD_CONNECT)) {
        Log("Faild to Set NonBlockingMode " + LastErrorText(), 5);
        DestroySocket();
        return false;
    }
    if (ws_.connect(socketHandle_, addr) == SOCKET_ERROR) {
        if (ws_.WSAGetLastError() != WSAEWOULDBLOCK) {
            Log("Socket Connect, " + LastErrorText(), 5, -1);
            ws_.closesocket(socketHandle_);
            socketHandle_ = INVALID_SOCKET;
            return false;
        }
        Log("Will Connecting to: " + strDest, 0);
    }
    // FD_CONNECT arrives while the wait lets events run.
    if (!broadcastPending_ &&
        !app_.pump.WaitUntil([this] { return connected_ || socketFailed_; }, kConnectWaitMs, 1))
        socketFailed_ = true;
    if (socketFailed_) {
        Log("Connection faild", 3);
        DestroySocket();
        return false;
    }
    return true;
}

int32_t clsSocket::clsSocket_SendData(const QString& strData, const QString& strDest,
                                      bool bolBroadcast) {
    if (socketFailed_)
        return kSocketFailed;
    const auto self = shared_from_this();
    if (bolBroadcast && !connected_) {
        broadcastPending_ = true;
        broadcastData_ = strData;
    }
    peerIP_ = strDest;
    if (socketHandle_ == INVALID_SOCKET && !clsSocket_Connect(strDest))
        return kConnectFailed;
    if (bolBroadcast && broadcastPending_) {
        Log("Sending BroadcastMessage, Len = " + QString::number(strData.size()), 0);
        return int32_t(strData.size());
    }
    int32_t result = 0;
    if (socketHandle_ != INVALID_SOCKET) {
        if (!Select(kConnectedMask)) {
            Log("Faild to Set NonBlockingMode " + LastErrorText(), 5);
            DestroySocket();
            return kSocketFailed;
        }
        Log("clsSocket_SendData PacketSize: " + QString::number(strData.size()), 1);
        result = ws_.send(socketHandle_, ansi::ToBytes(strData));
    }
    return socketFailed_ ? kSocketFailed : result;
}

void clsSocket::DestroySocket() {
    fileTransferAbort_ = true;
    connectionClosed_ = true;
    connected_ = false;
    broadcastPending_ = false;
    broadcastData_.clear();
    peerIP_.clear();
    userName_.clear();
    classIndex_ = -2;
    if (socketHandle_ == INVALID_SOCKET)
        return;
    const SOCKET handle = socketHandle_;
    socketHandle_ = INVALID_SOCKET;
    if (callbackOwner_)
        callbackOwner_->DelFromWindow(handle);
    ws_.shutdown(handle, SD_BOTH);
    ws_.closesocket(handle);
}

void clsSocket::SocketWndProc(int32_t lngNetEvent, int32_t lngError) {
    const auto self = shared_from_this();
    if (lngError != 0) {
        socketFailed_ = true;
        Log("SocketEvent: " + GetEventName(lngNetEvent) +
                ", Socketwindowerror: " + modWinsock::GetErrorDescription(lngError),
            5);
        if (callbackOwner_)
            callbackOwner_->ConnectionHasLost(classIndex_);
        connectionClosed_ = true;
        DestroySocket();
        return;
    }
    switch (lngNetEvent) {
    case FD_READ:
        Log("FD_Read Event", 0);
        OnRead();
        break;
    case FD_WRITE:
        Log("FD_Write Event", 0);
        break;
    case FD_OOB:
        Log("FD_OOB Event", 0);
        break;
    case FD_ACCEPT:
        Log("FD_Accept Event", 0);
        OnAccept();
        break;
    case FD_CONNECT:
        Log("FD_Connect_Event", 0);
        OnConnect();
        break;
    case FD_CLOSE:
        Log("FD_Close Event", 1);
        if (callbackOwner_)
            callbackOwner_->ConnectionHasLost(classIndex_);
        DestroySocket();
        break;
    case 128:
        Log("SO_Linger Event", 0);
        break;
    case 65535:
        Log("SOL_Socket Event", 0);
        break;
    default:
        break;
    }
}

// One recv of at most the receive-buffer size; the rest waits for the next
// FD_READ.
void clsSocket::OnRead() {
    QByteArray buffer(receiveBufferLength_ > 0 ? receiveBufferLength_ : 0, Qt::Uninitialized);
    const int n = ws_.recv(socketHandle_, buffer.data(), int(buffer.size()));
    if (n >= 1 && callbackOwner_)
        callbackOwner_->IncomingData(ansi::FromBytes(buffer.constData(), n), peerIP_, classIndex_);
}

void clsSocket::OnAccept() {
    eventMask_ = 0;
    ws_.WSAAsyncSelect(socketHandle_, mod_.SocketWindowHwnd, 0, 0);
    const int32_t taken = callbackOwner_ ? callbackOwner_->AcceptRequest(socketHandle_) : 0;
    if (taken == 0)
        RefuseConnection();
    // The owner may have closed the listener meanwhile; it is not made anew.
    if (socketHandle_ != INVALID_SOCKET)
        clsSocket_ListenPort(mod_.PeerPort);
}

void clsSocket::OnConnect() {
    ReadBufferSizes();
    connected_ = true;
    if (!broadcastPending_)
        return;
    ws_.send(socketHandle_, ansi::ToBytes(broadcastData_));
    Select(kConnectedMask);
    broadcastPending_ = false;
    broadcastData_.clear();
}

int32_t clsSocket::AcceptSocket(SOCKET SocketID) {
    sockaddr_in peer{};
    const SOCKET handle = ws_.accept(SocketID, &peer);
    // Nothing was pending after all: the object stays unconnected.
    if (handle == INVALID_SOCKET)
        return 0;
    socketHandle_ = handle;
    if (callbackOwner_)
        callbackOwner_->AddToWindow(shared_from_this(), socketHandle_);
    Select(kConnectedMask);
    peerIP_ = modWinsock::IPToString(peer.sin_addr.s_addr);
    Log("Accept from: " + peerIP_, 1);
    ReadBufferSizes();
    if (callbackOwner_)
        callbackOwner_->SetDestination(classIndex_, peerIP_);
    connected_ = true;
    return 0;
}

void clsSocket::SetAsyncState() {
    if (socketHandle_ != INVALID_SOCKET && mod_.SocketWindowHwnd != 0)
        Select(eventMask_);
}

void clsSocket::ReadBufferSizes() {
    ws_.getsockopt(socketHandle_, SOL_SOCKET, SO_RCVBUF, receiveBufferLength_);
    ws_.getsockopt(socketHandle_, SOL_SOCKET, SO_SNDBUF, sendBufferLength_);
    if (sendBufferLength_ > 0)
        mod_.SendBufferSize = sendBufferLength_;
}

// No slot is free: the peer gets one "Max Socket in use" answer and is let go
// about 600 ms later, while events keep running.
void clsSocket::RefuseConnection() {
    clsWinSockHTTP packet(app_.clock, QString(), QString(), mod_.PeerPort);
    packet.Answer = true;
    packet.Connection = QStringLiteral("close");
    packet.SocketCommand = QStringLiteral("Max Socket in use");
    const SOCKET handle = ws_.accept(socketHandle_);
    if (handle == INVALID_SOCKET)
        return;
    ws_.send(handle, ansi::ToBytes(packet.GetHTTP_Packet()));
    app_.pump.DoEvents();
    for (int i = 0; i < kRefusePauses; ++i)
        app_.pump.Sleep(kRefusePauseMs);
    ws_.closesocket(handle);
}
