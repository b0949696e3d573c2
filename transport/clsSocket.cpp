#include "transport/clsSocket.h"

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/MessageWindow.h"
#include "platform/Pump.h"
#include "platform/VbError.h"
#include "protocol/CCrypto.h"
#include "protocol/CryptedFileReader.h"
#include "protocol/CryptedFileWriter.h"
#include "shell/common/modFileSystem.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/ISocket.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <algorithm>
#include <arpa/inet.h>
#include <limits>
#include <netinet/tcp.h>
#include <QFileInfo>

namespace {
constexpr int32_t kConnectedMask = FD_READ | FD_WRITE | FD_CLOSE;
// Connections taken per accept notification at most; the listener is told
// again of any left.
constexpr int kMaxAcceptsPerNotification = 256;
constexpr int kRefusePauses = 3;
constexpr int kRefusePauseMs = 200;
constexpr int32_t kFileSendingMask = FD_WRITE | FD_CLOSE;
// The pause between the start packet and the first file byte, in two halves.
constexpr int kFileStartPauseMs = 200;
// A transfer that moved nothing for more than this many whole seconds ends.
constexpr qint64 kFileStallSeconds = 30;
// Reads of one receive step at most, so that a fast sender cannot hold the
// program inside one heartbeat call, and bytes of one read at most.
constexpr int kMaxReadsPerStep = 64;
constexpr int32_t kMaxReadBytes = 1 << 20;
// Bytes of a received image deciphered in one step.
constexpr qint64 kSaveBytesPerStep = 16 << 20;
} // namespace

void clsSocket::LimitUnacknowledgedTime() {
    ws_.setsockopt(socketHandle_, IPPROTO_TCP, TCP_USER_TIMEOUT, kUserTimeoutMs);
}

clsSocket::clsSocket(const Context& context)
    : ctx_(context), mod_(context.modWinsock), ws_(context.modWinsock.Sockets) {}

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
    // The system's backlog: Linux drops a connection beyond it (the peer
    // tries again a second later), where Winsock's small one refuses it.
    if (ws_.listen(socketHandle_, SOMAXCONN) == SOCKET_ERROR) {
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
    LimitUnacknowledgedTime();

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
        !ctx_.pump.WaitUntil([this] { return connected_ || socketFailed_; }, kConnectWaitMs, 1))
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
    DropFileImages();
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
    // A notification queued before the socket switched to file reception:
    // from then on the file steps read.
    if (!(eventMask_ & FD_READ))
        return;
    QByteArray buffer(receiveBufferLength_ > 0 ? receiveBufferLength_ : 0, Qt::Uninitialized);
    const int n = ws_.recv(socketHandle_, buffer.data(), int(buffer.size()));
    if (n < 1 || !callbackOwner_)
        return;
    buffer.truncate(n);
    callbackOwner_->IncomingData(buffer, peerIP_, classIndex_);
}

void clsSocket::NotifyReadAgain() {
    if (socketHandle_ != INVALID_SOCKET)
        MessageWindow::Post(mod_.SocketWindowHwnd, mod_.SocketMessage, socketHandle_,
                            WSAMAKESELECTREPLY(FD_READ, 0));
}

void clsSocket::ContinueRead() {
    const auto self = shared_from_this();
    if (callbackOwner_)
        callbackOwner_->IncomingData(QByteArray(), peerIP_, classIndex_);
}

// Takes every connection that is pending: one notification may stand for
// a whole burst.
void clsSocket::OnAccept() {
    eventMask_ = 0;
    ws_.WSAAsyncSelect(socketHandle_, mod_.SocketWindowHwnd, 0, 0);
    // The owner may close the listener meanwhile; it is not made anew here.
    for (int i = 0; i < kMaxAcceptsPerNotification && socketHandle_ != INVALID_SOCKET; ++i) {
        const int32_t taken = callbackOwner_ ? callbackOwner_->AcceptRequest(socketHandle_) : 0;
        if (taken == ISocket::kNothingPending || (taken == 0 && !RefuseConnection()))
            break;
    }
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
    LimitUnacknowledgedTime();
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

// No slot is free: the peer gets one "Max Socket in use" answer, under the own
// nick so that it can tell who refused, and is let go
// about 600 ms later, while events keep running.
bool clsSocket::RefuseConnection() {
    clsWinSockHTTP packet(ctx_.clock, mod_.LocalNick, mod_.LocalRemoteIP, mod_.PeerPort);
    packet.Answer = true;
    packet.Connection = QStringLiteral("close");
    packet.SocketCommand = wire::kMaxSocketInUse;
    const SOCKET handle = ws_.accept(socketHandle_);
    if (handle == INVALID_SOCKET)
        return false;
    ws_.send(handle, ansi::ToBytes(packet.GetHTTP_Packet()));
    ctx_.pump.DoEvents();
    for (int i = 0; i < kRefusePauses; ++i)
        ctx_.pump.Sleep(kRefusePauseMs);
    ws_.closesocket(handle);
    return true;
}

// ---- File transfer ----

int32_t clsSocket::FileLength() const {
    const qint64 size = QFileInfo(fileName_).size();
    return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : int32_t(size);
}

bool clsSocket::Stalled(std::optional<qint64>& since) const {
    const qint64 now = ctx_.clock.SteadyMs();
    if (!since)
        since = now;
    return (now - *since) / 1000 > kFileStallSeconds;
}

bool clsSocket::FileSend() {
    const auto self = shared_from_this();
    sendImage_.reset();
    try {
        sendImage_ =
            std::make_unique<CryptedFileReader>(ctx_.crypto, fileName_, peerIP_, userName_);
    } catch (const std::exception& e) {
        Log("File not readable: " + QString::fromUtf8(e.what()), 4);
    }
    if (!sendImage_) {
        Log(QStringLiteral("Error: Keine Filedaten von der Cryptoinstanze erhalten!"), 5);
        return false;
    }
    // The receiver takes exactly the announced number of bytes: a file that
    // changed its size since the offer cannot be sent.
    if (sendImage_->Size() != transferLength_) {
        sendImage_.reset();
        Log("File changed since it was offered: " + fileName_, 5);
        return false;
    }
    sendPending_.clear();
    sendOffset_ = 0;
    bytesSent_ = 0;
    nextChunkDue_.reset();
    lastSendProgress_.reset();
    fileTransferAbort_ = false;
    ctx_.pump.Sleep(kFileStartPauseMs);
    ctx_.pump.DoEvents();
    ctx_.pump.Sleep(kFileStartPauseMs);
    ctx_.pump.DoEvents();
    if (socketHandle_ != INVALID_SOCKET)
        Select(kFileSendingMask);
    if (!ownedFTSize_ && callbackOwner_)
        callbackOwner_->AddFileTransferSend();
    ownedFTSize_ = true;
    return true;
}

void clsSocket::EndFileSend() {
    DropFileImages();
    if (ownedFTSize_ && callbackOwner_)
        callbackOwner_->RemoveFileTransferSend();
    ownedFTSize_ = false;
}

void clsSocket::DropFileImages() {
    sendImage_.reset();
    sendPending_ = QByteArray();
    sendOffset_ = 0;
    receiveImage_.reset();
    receiveBuffer_ = QByteArray();
}

void clsSocket::SetFileTransferAbort(bool abort) {
    fileTransferAbort_ = abort;
    if (!abort)
        return;
    // Nothing of the file stays behind; a close the save held back is told.
    DropFileImages();
    if (socketHandle_ != INVALID_SOCKET && eventMask_ == 0)
        Select(FD_CLOSE);
}

bool clsSocket::FileStepDue(qint64 nowUs) {
    if (!nextChunkDue_) {
        // The first chunk goes one interval after the first step.
        nextChunkDue_ = nowUs + mod_.FileChunkInterval;
        return false;
    }
    if (nowUs < *nextChunkDue_)
        return false;
    // Time that late or skipped heartbeats lost is made up with further
    // chunks of the plan's size, up to kMaxCatchUpUs of it.
    nextChunkDue_ = std::max(*nextChunkDue_, nowUs - kMaxCatchUpUs);
    return true;
}

int32_t clsSocket::SendImage(int32_t chunk) {
    qsizetype available = sendPending_.size() - sendOffset_;
    if (available < chunk) {
        sendPending_.remove(0, sendOffset_);
        sendOffset_ = 0;
        sendImage_->Read(chunk - available, sendPending_);
        available = sendPending_.size();
    }
    const int length = int(std::min<qsizetype>(chunk, available));
    const int n = ws_.send(socketHandle_, sendPending_.constData() + sendOffset_, length);
    if (n < 1)
        return 0;
    sendOffset_ += n;
    return n;
}

int32_t clsSocket::SendDueChunks(qint64 nowUs) {
    const int32_t size = std::max(mod_.FileChunkSize, 1);
    const qint64 interval = std::max(mod_.FileChunkInterval, 0);
    int32_t sent = 0;
    while (bytesSent_ < transferLength_ && *nextChunkDue_ <= nowUs) {
        const int32_t chunk = std::min(transferLength_ - bytesSent_, size);
        const int32_t n = SendImage(chunk);
        bytesSent_ += n;
        sent += n;
        // A part of a chunk takes its part of the interval.
        *nextChunkDue_ += interval * n / size;
        // A full socket takes no more now; an interval of 0 is one chunk a step.
        if (n < chunk || interval == 0)
            break;
    }
    return sent;
}

int32_t clsSocket::SendFile() {
    const qint64 nowMs = ctx_.clock.SteadyMs();
    if (!FileStepDue(nowMs * 1000))
        return kFileMore;
    if (!lastSendProgress_)
        lastSendProgress_ = nowMs;
    int32_t sent = 0;
    bool unreadable = false;
    if (socketHandle_ == INVALID_SOCKET || !sendImage_) {
        socketFailed_ = true;
    } else {
        try {
            sent = SendDueChunks(nowMs * 1000);
        } catch (const std::exception& e) {
            Log("File not readable: " + fileName_ + ", " + QString::fromUtf8(e.what()), 4);
            unreadable = true;
        }
    }
    bool stalled = false;
    if (sent < 1)
        stalled = Stalled(lastSendProgress_);
    else
        lastSendProgress_ = nowMs;
    const bool stopped =
        fileTransferAbort_ || socketFailed_ || connectionClosed_ || stalled || unreadable;
    if (sent != 0 && callbackOwner_)
        callbackOwner_->FiletransferProgress(classIndex_, bytesSent_, true);
    // A complete file is reported complete, whatever else happened.
    if (bytesSent_ == transferLength_) {
        EndFileSend();
        return kFileDone;
    }
    if (stopped) {
        EndFileSend();
        return stalled || unreadable ? kFileFailed : kFileStopped;
    }
    return kFileMore;
}

void clsSocket::FileRecive() {
    if (socketHandle_ != INVALID_SOCKET)
        Select(FD_CLOSE);
    QString folder = QFileInfo(QString(fileName_).replace('\\', '/')).path();
    if (!folder.isEmpty())
        modFileSystem::CreateFolderPath(folder);
    bytesReceived_ = 0;
    lastReceiveProgress_.reset();
    receiveImage_ = std::make_unique<CryptedFileWriter>(fileName_, transferLength_);
}

void clsSocket::FileBytesReceived(int32_t n) {
    bytesReceived_ += n;
    if (callbackOwner_)
        callbackOwner_->FiletransferProgress(classIndex_, bytesReceived_, false);
    lastReceiveProgress_ = ctx_.clock.SteadyMs();
}

void clsSocket::KeepFileData(const QByteArray& bytes) {
    if (!receiveImage_)
        return;
    const int32_t n = int32_t(std::min<qsizetype>(bytes.size(), transferLength_ - bytesReceived_));
    if (n < bytes.size())
        Log("File data beyond the announced length dropped: " + QString::number(bytes.size() - n),
            3);
    if (n > 0 && receiveImage_->Write(bytes.constData(), n))
        FileBytesReceived(n);
}

int32_t clsSocket::ReceiveImageBytes() {
    if (receiveBuffer_.isEmpty())
        receiveBuffer_ = QByteArray(std::clamp(receiveBufferLength_, 1, kMaxReadBytes), '\0');
    int32_t received = 0;
    for (int reads = 0; reads < kMaxReadsPerStep && socketHandle_ != INVALID_SOCKET; ++reads) {
        const int32_t want = std::min<int32_t>(int32_t(receiveBuffer_.size()),
                                               transferLength_ - bytesReceived_ - received);
        if (want <= 0)
            break;
        const int n = ws_.recv(socketHandle_, receiveBuffer_.data(), want);
        if (n < 1 || !receiveImage_->Write(receiveBuffer_.constData(), n))
            break;
        received += n;
    }
    return received;
}

int32_t clsSocket::ReciveFile() {
    if (!lastReceiveProgress_)
        lastReceiveProgress_ = ctx_.clock.SteadyMs();
    const bool receiving = receiveImage_ && bytesReceived_ < transferLength_;
    // One step takes what has arrived, a receive buffer at a time: one recv
    // per heartbeat call would cap the rate at the buffer size per call.
    const int32_t received = receiving ? ReceiveImageBytes() : 0;
    bool stalled = false;
    if (received > 0)
        FileBytesReceived(received);
    else if (receiving)
        stalled = Stalled(lastReceiveProgress_);
    const bool unsaved =
        !receiveImage_ || receiveImage_->GetState() == CryptedFileWriter::State::Failed;
    if (fileTransferAbort_ || socketFailed_ || connectionClosed_ || stalled || unsaved) {
        if (receiveImage_ && unsaved)
            Log("File not saved: " + fileName_ + ", " + receiveImage_->Error(), 4);
        DropFileImages();
        return fileTransferAbort_ ? kFileStopped : kFileFailed;
    }
    if (bytesReceived_ < transferLength_)
        return kFileMore;
    return SaveFileStep();
}

// Saves the whole image, a bounded piece a step. Meanwhile the socket tells
// nothing: a close of the peer now would not be a lost file.
int32_t clsSocket::SaveFileStep() {
    if (socketHandle_ != INVALID_SOCKET && eventMask_ != 0)
        Select(0);
    const auto state = receiveImage_->Save(ctx_.crypto, peerIP_, userName_, kSaveBytesPerStep);
    if (state == CryptedFileWriter::State::Deciphering)
        return kFileMore;
    // A file that was not written is a failed transfer, not a complete one.
    const bool saved = state != CryptedFileWriter::State::Failed;
    if (!saved)
        Log("File not saved: " + fileName_ + ", " + receiveImage_->Error(), 4);
    DropFileImages();
    if (!saved)
        return kFileFailed;
    if (socketHandle_ != INVALID_SOCKET)
        Select(kConnectedMask);
    return kFileDone;
}
