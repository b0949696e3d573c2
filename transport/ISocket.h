#pragma once

#include <cstdint>
#include <memory>
#include <QByteArray>
#include <QString>

class clsSocket;

// What a socket object tells its owner (the connection object); the socket
// never sees the connection table. A slot index is the socket's ClassIndex.
class ISocket {
public:
    // FD_ACCEPT on the listener: 1 when a slot took the pending connection
    // (through AcceptSocket), 0 when none could, kNothingPending when no
    // connection was pending (the listener takes them all per notification).
    static constexpr int32_t kNothingPending = -1;
    virtual int32_t AcceptRequest(int32_t SocketID) = 0;
    // The socket has a new handle: notifications for it go to cSocketRef.
    virtual void AddToWindow(const std::shared_ptr<clsSocket>& cSocketRef, int32_t lngMySocket) = 0;
    virtual void CloseSocket(int32_t lngIndex) = 0;
    // The connection ended (FD_CLOSE or a notification with an error).
    virtual void ConnectionHasLost(int32_t Index) = 0;
    virtual bool CreateNewListener() = 0;
    // The socket forgets its handle.
    virtual void DelFromWindow(int32_t lngMySocket) = 0;
    virtual void FiletransferProgress(int32_t lngIndex, int32_t lngBytesRecived,
                                      bool bolSending) = 0;
    // One read's bytes; an empty read (ContinueRead) lets the owner go on
    // with bytes it kept of an earlier one. strSource is the socket's peer
    // address: an address the owner writes there stays in the socket.
    virtual void IncomingData(const QByteArray& strData, QString& strSource, int32_t lngIndex) = 0;
    // A connection was accepted from Destination (the socket's peer address,
    // written back like strSource above).
    virtual void SetDestination(int32_t Index, QString& Destination) = 0;
    // One line of the socket log; SocketClass is the slot shown, level 0..5.
    virtual void SocketLog(const QString& strDebugMessage, int32_t SocketClass,
                           int32_t lngLogLevel) = 0;
    virtual void AddFileTransferSend() = 0;
    virtual void RemoveFileTransferSend() = 0;

protected:
    ~ISocket() = default;
};
