/*
 * Runs several peers inside one test process, told apart by loopback address while sharing a port.
 * A test picks the port with FreePort, builds a WinSockMember per peer, lets events run with the
 * waits of SocketNotes, and checks the recorded event lines, the socket log or the slots. Dial and
 * RawPeer stand for a remote side without an App, and Packet supplies text for them to send. The
 * sockets work through the event loop of the same process, so a test that blocks without running
 * events also stops the members.
 */
#pragma once

// Members of the peer network inside one test process: each one App with its
// own loopback address, its own clock that a test can move forward, its own
// socket log folder, and a connection object whose events are recorded.

#include "platform/ansi.h"
#include "shell/App.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SocketNotes.h"
#include "transport/clsWinSock.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/IPeerDirectory.h"

#include <arpa/inet.h>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

// A port free on 127.0.0.2 to .6, below the ephemeral range so that no
// outgoing connection of a test running beside this one takes it meanwhile.
inline uint16_t FreePort() {
    // Seeded once per process, so tests running side by side try different ports.
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Gives 20000 to 31999.
        const uint16_t port = uint16_t(20000 + random() % 12000);
        bool free = true;
        // The port must be free on all five addresses, as members share it; the first failed bind
        // ends the check and another port is drawn.
        for (int host = 2; host <= 6 && free; ++host) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            // Puts the host number into the last byte: 2 gives 127.0.0.2.
            a.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(host));
            free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
        }
        if (free)
            return port;
    }
    // After 200 failed draws the result is 0, which a caller has to treat as "none found".
    return 0;
}

// Every event as one line: name, then the arguments, joined by "|".
class EventRecorder : public clsWinSockEvents {
public:
    QStringList lines;
    // Optional; lets a test react to a message from within the event, for instance by sending a
    // reply.
    std::function<void(const QString& message, const QString& ip, const QString& user)> onData;

    // Matches the start of a line, so "IsListen" counts both IsListen|1 and IsListen|0, whereas
    // Has() needs the whole line.
    int Count(const QString& prefix) const {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool Has(const QString& line) const { return lines.contains(line); }

    void FileTransferComplete(const QString& ip, const QString& user, const QString& file,
                              bool abort, bool failed) override {
        Add({"FileTransferComplete", ip, user, file, Flag(abort), Flag(failed)});
    }
    void FiletransferProgress(const QString& ip, const QString& user, int32_t bytes,
                              bool sending) override {
        Add({"FiletransferProgress", ip, user, QString::number(bytes), Flag(sending)});
    }
    void IncomingFile(const QString& ip, const QString& user, const QString& file,
                      int32_t length) override {
        Add({"IncomingFile", ip, user, file, QString::number(length)});
    }
    void IncomingData(const QString& message, const QString& ip, const QString& user) override {
        // Recorded before the callback runs, so the callback finds its own message in lines, and
        // events it sets off come after it.
        Add({"IncomingData", message, ip, user});
        if (onData)
            onData(message, ip, user);
    }
    void MaxConnectionRecommed() override { Add({"MaxConnectionRecommed"}); }
    void FirewallOrNATRouterDetected() override { Add({"FirewallOrNATRouterDetected"}); }
    void ClientDisconnected(const QString& ip, const QString& user) override {
        Add({"ClientDisconnected", ip, user});
    }
    void ClientNotConnectable(const QString& ip, const QString& user) override {
        Add({"ClientNotConnectable", ip, user});
    }
    // Left out of lines, so expected event lists do not depend on debug texts.
    void DebugMessage(const QString&) override {}
    void IsListen(bool state) override { Add({"IsListen", Flag(state)}); }
    void ConnectionStillAliveIsEstablish(const QString& ip, const QString& user) override {
        Add({"ConnectionStillAliveIsEstablish", ip, user});
    }
    void BroadcastForwardingOK(const QString& ip, const QString& user) override {
        Add({"BroadcastForwardingOK", ip, user});
    }
    void RoutingFaild(const QString& ip, const QString& user) override {
        Add({"RoutingFaild", ip, user});
    }
    void GatewayConnectionHasLost(const QString& ip, const QString& user) override {
        Add({"GatewayConnectionHasLost", ip, user});
    }
    void GatewaySearchByBroadcast(const QString& ip, const QString& user) override {
        Add({"GatewaySearchByBroadcast", ip, user});
    }
    void GatewayFoundByBroadcast(const QString& ip, const QString& user) override {
        Add({"GatewayFoundByBroadcast", ip, user});
    }
    void RequestAccept(const QString& user, const QString& ip) override {
        Add({"RequestAccept", user, ip});
    }
    void RequestRefused(const QString& asked, const QString& user, const QString& ip) override {
        Add({"RequestRefused", asked, user, ip});
    }

private:
    static QString Flag(bool b) { return b ? "1" : "0"; }
    void Add(const QStringList& parts) { lines << parts.join('|'); }
};

// The peer directory as the test fills it. Lookups turn the nick to lower case, so the keys of
// listed must be lower case: an entry under "Ann" would not be found. An unknown nick gives an
// empty list.
class ListedPeers : public IPeerDirectory {
public:
    QStringList AddressesListedFor(const QString& nick) const override {
        const auto it = listed.find(nick.toLower());
        return it == listed.end() ? QStringList() : it->second;
    }
    std::map<QString, QStringList> listed;
};

inline Services MemberServices(OffsetClock*& clock) {
    Services s;
    auto c = std::make_unique<OffsetClock>();
    // Hands the caller a plain pointer to the clock before ownership moves into the services, so
    // the test can still shift time later.
    clock = c.get();
    s.clock = std::move(c);
    // Built after the clock has its final place, because the pump is given that same clock.
    s.pump = std::make_unique<Pump>(*s.clock);
    s.random = std::make_unique<RandomSource>();
    s.ui = std::make_unique<ScriptedUi>();
    return s;
}

// One member: nick, own address, the shared peer port, listening.
class WinSockMember {
public:
    WinSockMember(const QString& nick, const QString& address, uint16_t port,
                  int32_t maxConn = 1000, bool listen = true)
        : app(MemberServices(clock)) {
        modWinsock& m = app.modWinsock;
        // Address, port, limits and names are set before the socket object is made and starts
        // listening, so the listener comes up with this member's own values.
        m.Sockets.ListenAddress = address;
        m.Sockets.BindAddress = address;
        m.PeerPort = port;
        m.MaxConn = maxConn;
        m.UploadBandwidth = 15000;
        m.LogThreshold = 0;
        m.LocalNick = nick;
        m.LocalRemoteIP = address;
        // Each member logs into its own folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
        // The log folder variable belongs to the whole process and is overwritten by each new
        // member, so it is set right before this member's socket object is made.
        ws = std::make_shared<clsWinSock>(clsWinSock::Context{
            app.clock, app.pump, app.ui, app.modWinsock, app.modConnection.Crypto});
        app.WinSock = ws;
        // Events and peer directory are attached before listening starts, so the IsListen event is
        // not missed.
        ws->SetEvents(&events);
        ws->SetPeerDirectory(&peers);
        if (listen)
            ws->clsWinsock_StartListener();
    }

    ~WinSockMember() {
        // Sockets are unloaded while the recorder and directory still exist. Dropping the App's
        // share then leaves ws as the owner here, and being declared last it is released before
        // the App whose clock and pump it was given.
        ws->clsWinSock_UnloadAllWinSocket();
        app.WinSock.reset();
    }

    // The cast holds because MemberServices puts in a ScriptedUi.
    ScriptedUi& Ui() { return static_cast<ScriptedUi&>(app.ui); }

    QString Log() const {
        QFile f(ws->LogFileName());
        // A log that cannot be opened reads as empty, so LogCount gives 0 for it.
        return f.open(QIODevice::ReadOnly) ? ansi::FromBytes(f.readAll()) : QString();
    }
    // How many log lines hold this text at this level.
    int LogCount(const QString& text, int32_t level) const {
        // The text must be the whole end of the line after the tab and dash, so a part of a
        // message does not match; the level name is looked for separately, between its own dash
        // and tab.
        const QString tail = "\t - " + text;
        const QString name = " - " + SocketLog::GetLogLevelName(level) + "\t";
        int n = 0;
        for (const QString& line : Log().split("\r\n"))
            n += line.endsWith(tail) && line.contains(name) ? 1 : 0;
        return n;
    }
    bool Logged(const QString& text, int32_t level) const { return LogCount(text, level) > 0; }

    bool Send(const QString& message, const QString& ip, const QString& user,
              const QString& command = "Message for QVLM") {
        return ws->clsWinSock_SendDatas(message, ip, user, command);
    }

    int32_t SlotOf(const QString& user, bool fileTransfer = false) {
        // Searches by user alone, with the first argument left empty.
        return ws->FindSlotByUser(QString(), user, fileTransfer);
    }
    int32_t UsedSlots() const {
        int32_t n = 0;
        // Runs from 0 up to and including MaxConn; the listener's slot is in use as well but is no
        // connection, so it is not counted.
        for (int32_t i = 0; i <= app.modWinsock.MaxConn; ++i)
            n += ws->Slot(i).InUse && !ws->Slot(i).IsListener ? 1 : 0;
        return n;
    }

    QTemporaryDir stateHome;
    // Must stay declared before app: the App's initialiser fills this pointer, and a later
    // declaration would set it back to null afterwards.
    OffsetClock* clock = nullptr;
    App app;
    EventRecorder events;
    ListedPeers peers;
    std::shared_ptr<clsWinSock> ws;
};

// A plain blocking TCP connection from a loopback address; -1 when it was
// refused.
inline int Dial(const char* from, const char* to, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding before connecting fixes the source address, by which members on one machine are told
    // apart. The port stays 0, so the system picks one. On success the caller owns the descriptor
    // and has to close it.
    local.sin_addr.s_addr = inet_addr(from);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = inet_addr(to);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// A peer that speaks raw bytes: a plain blocking socket from its own
// loopback address; reads wait while the program's events run.
class RawPeer {
public:
    RawPeer(const char* from, const char* to, uint16_t port) : fd_(Dial(from, to, port)) {
        connected = fd_ >= 0;
    }
    ~RawPeer() { Close(); }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Marks the socket as closed, so a second Close(), such as the destructor's, does nothing.
        fd_ = -1;
    }
    bool Send(const QString& text) {
        const QByteArray bytes = ansi::ToBytes(text);
        // True only if the whole text was taken in one call. MSG_NOSIGNAL turns a connection the
        // other side has closed into a false result instead of a signal that would end the test
        // process.
        return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // Reads until pred(received) holds or maxMs pass.
    bool ReadUntil(const std::function<bool(const QString&)>& pred, int maxMs = 5000) {
        return WaitFor(
            [&] {
                char buffer[65536];
                // Does not block, so control returns to the event loop between reads and the
                // members can produce the awaited bytes.
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    received += ansi::FromBytes(buffer, n);
                // Zero bytes mean the other side has closed its end. A negative result, as when
                // nothing has arrived yet, is passed over and the next turn reads again.
                if (n == 0)
                    peerClosed = true;
                return pred(received);
            },
            maxMs);
    }
    bool ReadContains(const QString& text, int maxMs = 5000) {
        return ReadUntil([&](const QString& r) { return r.contains(text); }, maxMs);
    }

    bool connected = false;
    bool peerClosed = false;
    // Grows over the whole life of the peer; clear it before waiting for a text that has already
    // come once, or the wait succeeds at once.
    QString received;

private:
    int fd_ = -1;
};

// A peer packet as a member writes it; tweak sets further fields.
inline QString Packet(const QString& user, const QString& command, const QString& message = {},
                      const std::function<void(clsWinSockHTTP&)>& tweak = {}) {
    Clock clock;
    clsWinSockHTTP p(clock, user, QString());
    p.Answer = false;
    p.SocketCommand = command;
    p.RequestMessage = message;
    p.IP = "127.0.0.3";
    // Runs after the defaults are set, so it can replace them too, such as the address.
    if (tweak)
        tweak(p);
    return p.GetHTTP_Packet();
}
