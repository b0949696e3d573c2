#pragma once

#include "platform/winsock.h"

#include <cstdint>
#include <memory>
#include <QString>

class App;
class ISocket;
class modWinsock;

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

    explicit clsSocket(App& app);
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
    void SetFileTransferAbort(bool abort) { fileTransferAbort_ = abort; }
    void SetOwnedFTSize(bool owned) { ownedFTSize_ = owned; }
    void SetUserName(const QString& name) { userName_ = name; }
    int32_t SendBufferLength() const { return sendBufferLength_; }
    // Handles one notification for this socket.
    void SocketWndProc(int32_t lngNetEvent, int32_t lngError);
    // Takes one pending connection of the listener SocketID; always 0.
    int32_t AcceptSocket(SOCKET SocketID);
    void SetAsyncState();

    static QString GetEventName(int32_t event);

private:
    void ReadBufferSizes();
    void RefuseConnection();
    bool ListenFailed();
    void OnRead();
    void OnAccept();
    void OnConnect();
    bool Select(int32_t mask);
    void Log(const QString& text, int32_t level);
    void Log(const QString& text, int32_t level, int32_t slot);
    QString LastErrorText() const;

    App& app_;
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
};
