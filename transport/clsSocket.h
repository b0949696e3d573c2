#pragma once

#include "platform/winsock.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>

class CCrypto;
class Clock;
class CryptedFileReader;
class CryptedFileWriter;
class ISocket;
class modWinsock;
class Pump;

// One TCP socket of the peer transport: the listener on the peer port or one
// peer connection. It reports everything through its ISocket owner, which also
// routes the socket window's notifications back to SocketWndProc.
//
// Always made with std::make_shared: the owner maps handles to shared
// references, and the calls that let events run keep the object alive while
// the owner may let go of it.
class clsSocket : public std::enable_shared_from_this<clsSocket> {
public:
    // Results of clsSocket_SendData besides the bytes sent.
    static constexpr int32_t kSendFailed = -1;
    static constexpr int32_t kConnectFailed = -2;
    static constexpr int32_t kSocketFailed = -10;
    // The connect wait ends once more than 30 whole seconds have passed.
    static constexpr int kConnectWaitMs = 31000;
    // Sent data that a peer leaves unacknowledged this long fails the
    // connection (TCP_USER_TIMEOUT), ms: a host whose link went down is
    // noticed within a minute instead of after the system's many minutes of
    // retransmissions, and the chat's hand-over can start.
    static constexpr int kUserTimeoutMs = 60000;

    // What a socket uses of the program.
    struct Context {
        const Clock& clock;
        Pump& pump;
        ::modWinsock& modWinsock;
        // The program's one cipher (modConnection.Crypto), for file data.
        CCrypto& crypto;
    };

    explicit clsSocket(const Context& context);
    ~clsSocket();

    clsSocket(const clsSocket&) = delete;
    clsSocket& operator=(const clsSocket&) = delete;

    bool Connected() const { return connected_; }
    void clsSocket_SetReferenz(ISocket* objClassRef) { callbackOwner_ = objClassRef; }
    bool clsSocket_ListenPort(int32_t Port);
    // Connects to strDest on the peer port and waits for the outcome, except
    // in broadcast mode.
    bool clsSocket_Connect(const QString& strDest);
    // Bytes that send accepted, or kSendFailed, kConnectFailed, kSocketFailed;
    // in broadcast mode on a socket still connecting: the length, data kept.
    int32_t clsSocket_SendData(const QString& strData, const QString& strDest, bool bolBroadcast);
    void DestroySocket();
    int32_t ClassIndex() const { return classIndex_; }
    void SetClassIndex(int32_t newIndex) { classIndex_ = newIndex; }
    bool ConnectionClosed() const { return connectionClosed_; }
    // Set: the transfer is to stop, and the file's image is dropped at once
    // (a received one's temporary file with it).
    void SetFileTransferAbort(bool abort);
    void SetOwnedFTSize(bool owned) { ownedFTSize_ = owned; }
    void SetUserName(const QString& name) { userName_ = name; }
    int32_t SendBufferLength() const { return sendBufferLength_; }
    // The peer's address as the socket holds it (the file cipher's key).
    const QString& PeerIP() const { return peerIP_; }

    // ---- File transfer ----
    // The file streams through on both sides: the sender reads and
    // enciphers it a chunk at a time, the receiver writes it to a temporary
    // file as it comes. A transfer (file size plus the cipher trailer) is
    // bounded only by the wire's signed 32-bit lengths.
    static constexpr int32_t kMaxTransferLength = std::numeric_limits<int32_t>::max();
    // Lost time that a send step makes up at most, in microseconds.
    static constexpr qint64 kMaxCatchUpUs = 250000;
    // Results of SendFile and ReciveFile.
    static constexpr int32_t kFileMore = 1;
    static constexpr int32_t kFileDone = 0;
    static constexpr int32_t kFileStopped = -1;
    static constexpr int32_t kFileFailed = -2;

    // Sender: the local path of the file. Receiver: first the offered name,
    // then the destination path chosen for it.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    // The size on disk of the file FileName names; 0 when there is none.
    int32_t FileLength() const;
    // Bytes to move: the file size plus the cipher trailer.
    int32_t TransferLength() const { return transferLength_; }
    void SetFileLength(int32_t length) { transferLength_ = length; }
    bool FileTransferAborted() const { return fileTransferAbort_; }
    const QString& UserName() const { return userName_; }
    // What this side did for the file on this socket: offered it (sender) or
    // accepted it (receiver). A peer's "OK" or "Start" counts only then.
    enum class FileRole { None, Offered, Accepted };
    FileRole Role() const { return fileRole_; }
    void SetRole(FileRole role) { fileRole_ = role; }
    // Sender: opens the file's image and switches the socket to sending;
    // true when there is data to send. Lets events run.
    bool FileSend();
    // One paced send step: kFileMore, kFileDone, kFileStopped or kFileFailed
    // (nothing moved for more than 30 s). Paced on the steady clock: one
    // chunk of the plan per interval of the plan, several in one step when
    // heartbeats came late, never a chunk beyond the plan's size.
    int32_t SendFile();
    // Receiver: switches the socket to file reception (no more packet reads)
    // and makes the temporary file for TransferLength bytes.
    void FileRecive();
    // One receive step: what has arrived goes to the temporary file; once
    // all bytes are in, each step deciphers a piece, and kFileDone comes
    // once the file was saved or found unsaveable (logged). kFileFailed
    // also for a file that cannot be written (a full disk).
    int32_t ReciveFile();
    // File bytes that came in the same read as the start packet (after
    // FileRecive); bytes beyond the transfer length are dropped.
    void KeepFileData(const QByteArray& bytes);
    int32_t BytesReceived() const { return bytesReceived_; }
    int32_t BytesSent() const { return bytesSent_; }
    // Handles one notification for this socket.
    void SocketWndProc(int32_t lngNetEvent, int32_t lngError);
    // Posts this socket a read notification of its own: the owner's turn to
    // go on with bytes it kept comes after those already queued.
    void NotifyReadAgain();
    // Hands the owner an empty read, for the bytes it kept, without reading.
    void ContinueRead();
    // Takes one pending connection of the listener SocketID; always 0.
    int32_t AcceptSocket(SOCKET SocketID);
    // Peer sockets only, connected and accepted alike.
    void LimitUnacknowledgedTime();
    void SetAsyncState();

    static QString GetEventName(int32_t event);

private:
    void ReadBufferSizes();
    // True when a pending connection was refused.
    bool RefuseConnection();
    bool ListenFailed();
    void OnRead();
    void OnAccept();
    void OnConnect();
    bool Select(int32_t mask);
    void Log(const QString& text, int32_t level);
    void Log(const QString& text, int32_t level, int32_t slot);
    QString LastErrorText() const;
    void EndFileSend();
    void DropFileImages();
    // One send of at most chunk characters of the image; answers those sent.
    int32_t SendImage(int32_t chunk);
    // Reads what has arrived into the temporary file; answers the bytes.
    int32_t ReceiveImageBytes();
    int32_t SaveFileStep();
    // Whether a send step is due now; the first step only starts the clock.
    bool FileStepDue(qint64 nowUs);
    // Sends the chunks due by now; answers the characters sent.
    int32_t SendDueChunks(qint64 nowUs);
    // Stored bytes, progress reported and the time of progress noted.
    void FileBytesReceived(int32_t n);
    // True when more than 30 whole seconds passed since since (set to now
    // when it is not set yet).
    bool Stalled(std::optional<qint64>& since) const;

    Context ctx_;
    modWinsock& mod_;
    Winsock& ws_;
    ISocket* callbackOwner_ = nullptr;
    int32_t sendBufferLength_ = 0;
    int32_t receiveBufferLength_ = 0;
    int32_t classIndex_ = -2;
    SOCKET socketHandle_ = INVALID_SOCKET;
    QString peerIP_;
    bool ownedFTSize_ = false;
    bool connected_ = false;
    bool socketFailed_ = false;
    bool connectionClosed_ = false;
    bool fileTransferAbort_ = false;
    QString userName_;
    int32_t eventMask_ = 0;
    bool broadcastPending_ = false;
    QString broadcastData_;

    // File transfer.
    QString fileName_;
    int32_t transferLength_ = 0;
    FileRole fileRole_ = FileRole::None;
    std::unique_ptr<CryptedFileReader> sendImage_;
    // Image bytes read but not yet sent, from sendOffset_ on: what a full
    // socket left of a chunk.
    QByteArray sendPending_;
    qsizetype sendOffset_ = 0;
    std::unique_ptr<CryptedFileWriter> receiveImage_;
    QByteArray receiveBuffer_;
    // Bytes of the image moved so far; the offset of the next step.
    int32_t bytesSent_ = 0;
    int32_t bytesReceived_ = 0;
    // Steady-clock microseconds at which the next chunk of the plan is due;
    // empty before the first send step.
    std::optional<qint64> nextChunkDue_;
    // Steady-clock milliseconds of the last step that moved data; empty
    // before the first step.
    std::optional<qint64> lastSendProgress_;
    std::optional<qint64> lastReceiveProgress_;
};
