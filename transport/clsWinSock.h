#pragma once

#include "socketwindow/clsSocketWindow.h"
#include "transport/ISocket.h"
#include "transport/SocketLog.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <QString>
#include <vector>

class CCrypto;
class clsLoginData;
class clsSocket;
class clsWinSockHTTP;
class Clock;
class IPeerDirectory;
class modWinsock;
class Pump;
class UiService;

// The connection object's events, raised synchronously to the one sink that
// holds it (the main window). Argument names as the object declares them.
class clsWinSockEvents {
public:
    virtual void FileTransferComplete(const QString& strRemoteIP, const QString& strUser,
                                      const QString& strFilename, bool bolAbbort,
                                      bool bolFaild) = 0;
    virtual void FiletransferProgress(const QString& strRemoteIP, const QString& strUser,
                                      int32_t lngBytes, bool Sending) = 0;
    virtual void IncomingFile(const QString& strRemoteIP, const QString& strUser,
                              const QString& strFilename, int32_t lngFileLength) = 0;
    virtual void IncomingData(const QString& strMessage, const QString& strRemoteIP,
                              const QString& strUser) = 0;
    virtual void MaxConnectionRecommed() = 0;
    virtual void FirewallOrNATRouterDetected() = 0;
    virtual void ClientDisconnected(const QString& strRemoteIP, const QString& strUser) = 0;
    virtual void ClientNotConnectable(const QString& strRemoteIP, const QString& strUsername) = 0;
    virtual void DebugMessage(const QString& strMessage) = 0;
    virtual void IsListen(bool bolState) = 0;
    virtual void ConnectionStillAliveIsEstablish(const QString& strRemoteIP,
                                                 const QString& strUser) = 0;
    virtual void BroadcastForwardingOK(const QString& strRemoteIP, const QString& strUser) = 0;
    virtual void RoutingFaild(const QString& strToRemoteIP, const QString& strToUser) = 0;
    virtual void GatewayConnectionHasLost(const QString& strToRemoteIP,
                                          const QString& strToUser) = 0;
    virtual void GatewaySearchByBroadcast(const QString& strToRemoteIP,
                                          const QString& strToUser) = 0;
    virtual void GatewayFoundByBroadcast(const QString& strToRemoteIP,
                                         const QString& strToUser) = 0;
    virtual void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) = 0;
    virtual void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                                const QString& strSourceIP) = 0;

protected:
    ~clsWinSockEvents() = default;
};

// Complete packet texts waiting for one slot, oldest first. Bounded against a
// peer that never reads (or a proxied peer that never polls): a packet that
// would pass either bound is refused.
class SendQueue {
public:
    static constexpr size_t kMaxPackets = 1024;
    static constexpr qsizetype kMaxCharacters = 32 * 1024 * 1024;

    bool Push(const QString& packet);
    // The oldest packet, removed; empty when none waits.
    QString Pop();
    bool Empty() const { return packets_.empty(); }
    size_t Count() const { return packets_.size(); }

private:
    std::deque<QString> packets_;
    qsizetype characters_ = 0;
};

// One entry of the connection table. Times are steady-clock milliseconds.
struct ConnectionSlot {
    QString RemoteIP;
    QString UserName;
    bool IsListener = false;
    bool InUse = false;
    // The peer opened the connection: packets on it use the answer head.
    bool IsAnswer = false;
    bool OverProxy = false;
    bool ProxyPollPending = false;
    qint64 LastProxyPoll = 0;
    qint64 LastActivity = 0;
    bool IsFileTransfer = false;
    bool FileSending = false;
    bool FileReceiving = false;
    // A send loop of clsWinSock_SendDatas runs on the slot.
    bool SendBusy = false;
    std::shared_ptr<clsSocket> Socket;
    // Reassembly: a partial packet is kept; with BodyPending its head is
    // complete and BufferExpected (head plus Content-Length) is known, and
    // BufferFill bytes of RecvBuffer are filled. Its first byte came at
    // PacketStarted (steady-clock milliseconds).
    bool BufferPending = false;
    // This side asked for the end: its loss is not reported.
    bool CloseRequested = false;
    QByteArray RecvBuffer;
    qint64 PacketStarted = 0;
    int32_t BufferFill = 0;
    int32_t BufferExpected = 0;
    bool BodyPending = false;
    std::shared_ptr<::SendQueue> SendQueue;
    // Bytes of a read that wait for the slot's next turn (its fair share of
    // the last one was used up); nothing more is read meanwhile.
    QByteArray Unhandled;
    // UserName came from the peer's first packet and no later packet on the
    // connection may name another sender.
    bool UserPinned = false;
};

// One route to a member through another member (the gateway).
struct RouteEntry {
    QString IP;
    QString User;
    // Slot of the connection to the gateway; MaxConn + 1 for none.
    int32_t Gateway = 0;
    int32_t Quality = 0;
    // Steady-clock milliseconds; empty while no search runs.
    std::optional<qint64> SearchStarted;
    // This side's search is open, from its first question until the
    // heartbeat ends it: only then may a peer offer a gateway.
    bool SearchOpen = false;
};

// The peer connection manager: the fixed slot table, one socket object per
// slot, the listener on the peer port, the socket window's notifications, the
// send road with its per-slot queues and time limits, the receive path with
// its reassembly, the transport commands, routing, the file-transfer data
// path and the heartbeat. One per App. The table and the send
// road are in clsWinSock.cpp; each further part has a source file of its own
// (clsWinSockReceive, -Commands, -HeartBeat, -Routing, -FileTransfer).
//
// Every routine that lets events run keeps a strong reference to the object
// when it is held by a std::shared_ptr (as the program holds it).
class clsWinSock final : public ISocket,
                         public clsSocketWindowEvents,
                         public std::enable_shared_from_this<clsWinSock> {
public:
    // What the connection object uses of the program; its sockets and the
    // community-server exchange get their part of it.
    struct Context {
        const Clock& clock;
        Pump& pump;
        UiService& ui;
        ::modWinsock& modWinsock;
        // The program's one cipher (modConnection.Crypto), for file data.
        CCrypto& crypto;
    };

    explicit clsWinSock(const Context& context);
    ~clsWinSock();

    clsWinSock(const clsWinSock&) = delete;
    clsWinSock& operator=(const clsWinSock&) = delete;

    // The sink of the events; none raises nothing.
    void SetEvents(clsWinSockEvents* sink) { events_ = sink; }
    // The member list asked before a connection a peer asked for is opened.
    void SetPeerDirectory(const IPeerDirectory* directory) { directory_ = directory; }

    // Send road. True when the packet was sent or queued.
    bool clsWinSock_SendDatas(const QString& strMessage, const QString& strRemoteIP,
                              const QString& strUser, const QString& strSocketCommand,
                              QString strForwardTo = {}, QString strForwardToUser = {},
                              bool bolCreateNewConnection = true, bool bolBroadcast = false,
                              QString strSocketCommandRouting = {}, int32_t lngClassID = -1);
    // 1 sent (or queued for a proxy poll), -1 connect failed, time limit
    // passed or the slot changed hands, -2 socket failed. Consumes the text.
    int32_t SendPacket(QString& text, int32_t slot, const QString& IP, bool broadcast);
    bool clsWinSock_SendDataToAllConnected(const QString& strMessage,
                                           const QString& strSocketCommand, bool bolBroadcast);
    bool clsWinSock_CloseConnection(const QString& strRemoteIP, const QString& strUser);

    void clsWinsock_StartListener();
    // One community-server exchange; the record receives answer or error.
    bool clsWinSock_Login(clsLoginData& DataContainer);
    void clsWinSock_UnloadAllWinSocket();

    // Periodic work, from the main window's 25 ms timer.
    void HeartBeat();

    // Socket log (levels 0..5; only LogThreshold and above are written).
    void WriteSocketLog(QString text, int32_t slot, int32_t level);
    static QString GetLogLevelName(int32_t level) { return SocketLog::GetLogLevelName(level); }
    void WriteNamedLog(QString text, const QString& name);
    // The file today's lines go to.
    QString LogFileName() const { return log_.FileName(); }

    // The table, for the main window's views and for tests.
    int32_t NoSlot() const;
    const ConnectionSlot& Slot(int32_t index) const { return slots_.at(size_t(index)); }
    int32_t FindSlotByUser(const QString& IP, const QString& user, bool fileTransfer);
    int32_t FindSlotByIP(const QString& IP, int32_t skip, bool fileTransfer);
    bool Listening() const { return listening_; }
    int32_t ActiveSlotCount() const { return activeSlotCount_; }

    // ISocket
    int32_t AcceptRequest(int32_t SocketID) override;
    void AddToWindow(const std::shared_ptr<clsSocket>& cSocketRef, int32_t lngMySocket) override;
    void CloseSocket(int32_t lngIndex) override;
    void ConnectionHasLost(int32_t Index) override;
    bool CreateNewListener() override;
    void DelFromWindow(int32_t lngMySocket) override;
    void FiletransferProgress(int32_t lngIndex, int32_t lngBytesRecived, bool bolSending) override;
    void IncomingData(const QByteArray& strData, QString& strSource, int32_t lngIndex) override;
    void SetDestination(int32_t Index, QString& Destination) override;
    void SocketLog(const QString& strDebugMessage, int32_t SocketClass,
                   int32_t lngLogLevel) override;
    void AddFileTransferSend() override;
    void RemoveFileTransferSend() override;

    // clsSocketWindowEvents
    void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) override;

    // ---- Routing through other members (clsWinSockRouting.cpp) ----
    // 0 an entry with a gateway, 1 without one and no search, 2 without one
    // while a search runs, 3 no entry.
    int32_t GetRouteState(const QString& address, const QString& user) const;
    const std::vector<RouteEntry>& Routes() const { return routes_; }

    // ---- File-transfer transport (clsWinSockFileTransfer.cpp) ----
    bool clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                             const QString& strUser, const QString& strSocketCommand);
    bool clsWinSock_Filetransfer_Abort(const QString& strRemoteIP, const QString& strUser);
    // The offered name reduced to a bare file name that a file system can
    // hold; "" when none is left ("", "." and ".." included).
    static QString SafeOfferedName(const QString& offered);
    // UTF-8 bytes of a received file's name at most: the 255 a file system
    // holds, less room for the temporary name the file is written under first.
    static constexpr qsizetype kMaxNameBytes = 240;

private:
    // ---- The table and the send road (clsWinSock.cpp) ----
    int32_t FindFreeSlot() const;
    int32_t CreateConnectionSlot();
    void CloseSlot(int32_t i);
    bool ValidSlot(int32_t i) const;
    void RaiseDebugMessage(const QString& text);
    void ClearAllConnections();
    // Makes a lost listener again (from the heartbeat).
    void RestoreListener();
    std::shared_ptr<clsSocket> NewSocket(int32_t index);
    std::shared_ptr<clsWinSock> KeepAlive();
    template <class F> void Raise(F&& raise) {
        if (events_)
            raise(*events_);
    }
    // A packet object with the own nick and address and the peer port.
    clsWinSockHTTP NewPacket() const;
    qint64 Now() const;

    // ---- Receive path (clsWinSockReceive.cpp) ----
    int32_t CollectPacket(QByteArray& read, int32_t slot, clsWinSockHTTP& packet, bool resumes);
    void HandleRead(const QByteArray& strData, QString& strSource, int32_t lngIndex);
    bool HandlePacket(clsWinSockHTTP& packet, int32_t lngIndex, QString& source, QString& strSource,
                      const QByteArray& read);
    void KeepUnhandled(int32_t slot, const QByteArray& rest);
    // Whether the bytes kept for all slots may grow by more for slot; when
    // not, the slot is closed.
    bool KeepWithinBound(int32_t slot, qsizetype more);
    // A read notification for socket while its slot keeps bytes of an earlier
    // read: those go on instead of a new read. False when there are none.
    bool ContinueKeptRead(const std::shared_ptr<clsSocket>& socket);
    // Closes slot i when its kept packet is overdue (from the heartbeat).
    bool CloseOverduePacket(int32_t i, qint64 now);
    // False when the packet is not to be handled (and the read ends).
    bool PacketFaulted(const clsWinSockHTTP& packet, int32_t slot);
    bool AcceptSender(const clsWinSockHTTP& packet, int32_t slot);
    void ClearReassembly(ConnectionSlot& s);
    void ReportProtocolVersion(int32_t version, int32_t slot, const QString& source);
    // Whether a peer may make this side connect to address for nick.
    bool ListedFor(const QString& address, const QString& nick) const;

    // ---- Transport commands (clsWinSockCommands.cpp) ----
    // One packet on a slot from source.
    void DispatchCommand(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    using CommandHandler = void (*)(clsWinSock& ws, clsWinSockHTTP& packet, int32_t slot,
                                    const QString& source);
    // The handler of a SocketCommand word; null for a word the transport
    // does not know.
    static CommandHandler FindCommand(const QString& word);
    void OnHaveConnectionTo(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnConnectToNewCon(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnForwardBroadcastTo(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnBroadcastConnectToDestination(clsWinSockHTTP& packet, int32_t slot,
                                         const QString& source);
    void OnConnectForNewChat(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnUnknownCommand(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    // A reply built here, on slot, head matching who opened the connection.
    void ReplyBySlot(clsWinSockHTTP& reply, int32_t slot, const QString& IP);
    void ReplyDirect(clsWinSockHTTP& reply, int32_t slot, const QString& IP);

    // ---- Heartbeat and proxy polling (clsWinSockHeartBeat.cpp) ----
    void HeartBeatSlot(int32_t i, qint64& now, int32_t& newCount);
    void EndRouteSearches();
    int32_t SendProxyPoll(int32_t slot);
    int32_t AnswerProxyPoll(int32_t slot);

    // ---- Routing through other members (clsWinSockRouting.cpp) ----
    void AddRoute(const QString& address, const QString& user, int32_t gateway, int32_t quality);
    int32_t FindGateway(const QString& user) const;
    void GatewayLost(int32_t slot);
    // The routing step of one packet (its routing value is not empty); may
    // change the packet's User and SocketCommand and the source address.
    void RoutingStep(clsWinSockHTTP& packet, int32_t slot, QString& source);
    static constexpr size_t kMaxRoutes = 4096;
    static bool RouteMatches(const RouteEntry& entry, const QString& address, const QString& user);
    void ForwardMessage(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void ForwardToLanHost(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    // Answers "Cant Routing" to the first sender; the packet becomes "NOP".
    void RefuseRouting(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void TakeForwardedMessage(clsWinSockHTTP& packet, int32_t slot, QString& source);
    // "Route found by Broadcast": the answer to this side's own search.
    void TakeRouteOffer(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    // The packet's sender is a member the list holds at source, speaking on
    // its own connection: only such a sender may offer a way to a member.
    bool FromListedMember(const clsWinSockHTTP& packet, int32_t slot, const QString& source) const;
    bool SearchOpenFor(const QString& address, const QString& user) const;
    void TakeRoutingFailure(clsWinSockHTTP& packet, int32_t slot);

    // ---- File-transfer transport (clsWinSockFileTransfer.cpp) ----
    void PlanFileSendRate(int32_t change);
    int32_t OpenFileTransferSlot(const QString& address, const QString& user);
    // SendPacket of the packet on slot; a failed send closes the slot. True
    // when sent and the slot still holds the same connection.
    bool SendOnSlot(clsWinSockHTTP& packet, int32_t slot, const QString& IP, bool broadcast);
    void StopFileSlot(int32_t slot, bool close);
    int32_t RequestReverseConnect(const QString& address, int32_t slot);
    bool ConnectBackForFileTransfer(const QString& address, const QString& command,
                                    const QString& user);
    // The file name the slot's socket holds ("" without a socket).
    QString SlotFileName(int32_t slot) const;
    // Transport commands of the file-transfer handshake, one packet each.
    void OnFiletransferWillStarting(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnFiletransferPleaseConnectMe(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnFiletransferReconnectFaild(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnFiletransferRequiredConnection(clsWinSockHTTP& packet, int32_t slot,
                                          const QString& source);
    void OnFiletransferStart(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnFiletransferOK(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    void OnFiletransferAbort(clsWinSockHTTP& packet, int32_t slot, const QString& source);
    // Bytes of a read behind a "Filetransfer Start" packet, kept for the file.
    void KeepFileData(int32_t slot, const QByteArray& bytes);
    // The heartbeat's file step on slot i (FileSending or FileReceiving set).
    void HeartBeatFileStep(int32_t i);

    Context ctx_;
    modWinsock& mod_;
    ::SocketLog log_;
    clsWinSockEvents* events_ = nullptr;
    const IPeerDirectory* directory_ = nullptr;
    std::vector<ConnectionSlot> slots_;
    std::map<int32_t, std::weak_ptr<clsSocket>> socketMap_;
    clsSocketWindow cSocketWindow;
    bool windowMade_ = false;
    // The listener is up (set by clsWinsock_StartListener, cleared by the
    // unload and by the loss of the listener's slot).
    bool listening_ = false;
    // The listener's slot was closed while this side was to listen.
    bool listenerLost_ = false;
    qint64 nextListenAttempt_ = 0;
    bool heartBeatBusy_ = false;
    int32_t activeSlotCount_ = 0;
    std::vector<RouteEntry> routes_;
    // The protocol-error box: open now, and when it was last shown for a
    // sender's address (steady-clock milliseconds, the last minute only).
    bool protocolBoxOpen_ = false;
    std::map<QString, qint64> protocolBoxShown_;
    // The reverse file connection's outcome: the peer's address, or "Faild".
    QString FileTransferReconnectIP;
};
