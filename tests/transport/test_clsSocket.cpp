/*
 * Drives the socket class over real loopback connections, with members that each own an
 * application, a socket window and a set of sockets. A socket registers its handle with its owner,
 * the window hands each notification to the owner, and the owner passes it to the socket with that
 * handle. What the socket then reports is stored in lists that the tests read. Connecting,
 * sending, refusing, timing out and closing are covered, and at the end the address and error text
 * helpers.
 */
#include "platform/ansi.h"
#include "shell/App.h"
#include "socketwindow/clsSocketWindow.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SocketNotes.h"
#include "transport/clsSocket.h"
#include "transport/ISocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <QElapsedTimer>

namespace {

// A steady clock that moves one second every time it is read.
class RacingClock : public Clock {
public:
    // The first read gives 1000, the second 2000, so a wait of thirty seconds is over after about
    // thirty reads. The method is const, hence the mutable counter.
    qint64 SteadyMs() const override { return now_ += 1000; }

private:
    mutable qint64 now_ = 0;
};

// The clock goes in first because the pump is built from a reference to it. That reference is to
// the clock object itself, which stays where it is when the services are moved into the
// application.
Services TestServices(std::unique_ptr<Clock> clock) {
    Services s;
    s.clock = std::move(clock);
    s.pump = std::make_unique<Pump>(*s.clock);
    s.random = std::make_unique<RandomSource>();
    s.ui = std::make_unique<ScriptedUi>();
    return s;
}

struct LogLine {
    QString text;
    int32_t slot;
    int32_t level;
};

// One member in this process: its App on its own loopback address, and a
// small owner of its sockets that does what the connection object does for
// them: maps handles, routes the socket window's notifications, takes
// connections into new sockets and records what the sockets report.
class Member : public ISocket, public clsSocketWindowEvents {
public:
    Member(const QString& address, std::unique_ptr<Clock> clock = std::make_unique<Clock>())
        : app(TestServices(std::move(clock))), window(*this) {
        // Both addresses are set so that the member listens on its own loopback address and also
        // connects from it. The other side can then tell members apart by their source address.
        app.modWinsock.Sockets.ListenAddress = address;
        app.modWinsock.Sockets.BindAddress = address;
    }

    // The sockets know this object as their owner, so they are destroyed while its maps and window
    // still exist. The window goes last.
    ~Member() {
        for (auto& [index, socket] : sockets)
            socket->DestroySocket();
        window.DestroyAndUnhook();
    }

    // An existing entry at this index is replaced. The former socket lives on only while somebody
    // else holds it, as the first socket in the listen test is held by its local variable.
    std::shared_ptr<clsSocket> NewSocket(int32_t index) {
        auto socket = std::make_shared<clsSocket>(
            clsSocket::Context{app.clock, app.pump, app.modWinsock, app.modConnection.Crypto});
        socket->clsSocket_SetReferenz(this);
        socket->SetClassIndex(index);
        sockets[index] = socket;
        return socket;
    }

    // Listens on a free port (slot 0); answers the port.
    uint16_t Listen() {
        listener = NewSocket(0);
        // Port 0 lets the system choose. The handle registered during this call is left in
        // lastHandle, and the chosen port is read back from it.
        EXPECT_TRUE(listener->clsSocket_ListenPort(0));
        sockaddr_in a{};
        app.modWinsock.Sockets.getsockname(lastHandle, a);
        return ntohs(a.sin_port);
    }

    bool Logged(const QString& text, int32_t level) const {
        for (const LogLine& l : log)
            if (l.text == text && l.level == level)
                return true;
        return false;
    }

    // ISocket
    int32_t AcceptRequest(int32_t SocketID) override {
        // The answer is 0 when no slot may be used, 1 when the connection was taken and
        // kNothingPending when there was none to take.
        if (refuse)
            return 0;
        // The next index is the number of sockets, so slots must be filled without gaps. With the
        // listener in slot 0 the first accepted connection becomes slot 1.
        const int32_t index = int32_t(sockets.size());
        NewSocket(index)->AcceptSocket(SocketID);
        if (sockets[index]->Connected())
            return 1;
        // The failed socket has the highest index, so removing it leaves no gap and the next
        // connection gets the same number.
        sockets.erase(index);
        return kNothingPending;
    }
    void AddToWindow(const std::shared_ptr<clsSocket>& socket, int32_t handle) override {
        // The window is made when the first handle is registered, and later handles share it.
        if (app.modWinsock.SocketWindowHwnd == 0) {
            app.modWinsock.SocketWindowHwnd = window.CreateWindowAndHook();
            app.modWinsock.SocketMessage = MessageWindow::RegisterMessage("Socket.QVLM");
            window.AddMSGFilter(app.modWinsock.SocketMessage);
        }
        byHandle[handle] = socket;
        lastHandle = handle;
    }
    // Closed sockets stay in the map, so a test can still ask them for their state afterwards.
    void CloseSocket(int32_t) override {}
    void ConnectionHasLost(int32_t index) override { lost.push_back(index); }
    bool CreateNewListener() override { return false; }
    void DelFromWindow(int32_t handle) override { byHandle.erase(handle); }
    void FiletransferProgress(int32_t, int32_t, bool) override {}
    // The read as the text of its bytes.
    void IncomingData(const QByteArray& data, QString& source, int32_t index) override {
        received.push_back({ansi::FromBytes(data), source, index});
    }
    void SetDestination(int32_t index, QString& destination) override {
        destinations[index] = destination;
    }
    void SocketLog(const QString& text, int32_t slot, int32_t level) override {
        log.push_back({text, slot, level});
    }
    void AddFileTransferSend() override {}
    void RemoveFileTransferSend() override {}

    // clsSocketWindowEvents
    void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) override {
        // A handle that is no longer registered is ignored, as notifications can arrive late. The
        // lock keeps the socket alive during the call, even if handling the event removes its
        // entry from the map.
        auto it = byHandle.find(lngSocket);
        if (it != byHandle.end())
            if (auto socket = it->second.lock())
                socket->SocketWndProc(lngEventID, lngError);
        lngSocket = 0;
    }

    struct Read {
        QString data, source;
        int32_t index;
    };

    App app;
    clsSocketWindow window;
    std::map<int32_t, std::shared_ptr<clsSocket>> sockets;
    // Weak pointers, so a registered handle alone does not keep a socket alive.
    std::map<int32_t, std::weak_ptr<clsSocket>> byHandle;
    std::map<int32_t, QString> destinations;
    std::shared_ptr<clsSocket> listener;
    std::vector<Read> received;
    std::vector<int32_t> lost;
    std::vector<LogLine> log;
    int32_t lastHandle = INVALID_SOCKET;
    bool refuse = false;
};

// Binds to port 0, reads the port the system chose and closes the socket again. Nobody listens on
// the port afterwards, which is what a refused connect needs.
uint16_t FreePort(const char* ip) {
    Winsock ws;
    const SOCKET s = ws.socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Winsock::inet_addr(ip);
    ws.bind(s, a);
    ws.getsockname(s, a);
    ws.closesocket(s);
    return ntohs(a.sin_port);
}

TEST(clsSocket, TwoMembersExchangeDataThroughTheirOwners) {
    Member a("127.0.0.2"), b("127.0.0.3");
    // The listener's port is known only at run time, so the caller is told it before the first
    // connect.
    a.app.modWinsock.PeerPort = b.Listen();
    auto out = a.NewSocket(1);

    const QString hello = QString::fromUtf8("hello B: Grüße €");
    // The result counts characters, here 16, and the text must arrive with its umlauts and euro
    // sign intact. The call also makes the connection, as the next check shows.
    EXPECT_EQ(out->clsSocket_SendData(hello, "127.0.0.3", false), hello.size());
    EXPECT_TRUE(out->Connected());
    EXPECT_GT(out->SendBufferLength(), 0);
    EXPECT_EQ(a.app.modWinsock.SendBufferSize, out->SendBufferLength());
    EXPECT_TRUE(a.Logged("Will Connecting to: 127.0.0.3", 0));
    EXPECT_TRUE(a.Logged("FD_Connect_Event", 0));

    ASSERT_TRUE(WaitFor([&] { return b.received.size() == 1; }));
    EXPECT_EQ(b.received[0].data, hello);
    EXPECT_EQ(b.received[0].source, "127.0.0.2");
    EXPECT_EQ(b.received[0].index, 1);
    EXPECT_EQ(b.destinations[1], "127.0.0.2");
    EXPECT_TRUE(b.Logged("Accept from: 127.0.0.2", 1));

    // The answer goes back over the accepted socket in slot 1, not over a new connection.
    EXPECT_EQ(b.sockets[1]->clsSocket_SendData("hi A", "127.0.0.2", false), 4);
    ASSERT_TRUE(WaitFor([&] { return a.received.size() == 1; }));
    EXPECT_EQ(a.received[0].data, "hi A");
    EXPECT_EQ(a.received[0].source, "127.0.0.3");

    // The listener took the connection and listens on.
    auto second = a.NewSocket(2);
    EXPECT_EQ(second->clsSocket_SendData("again", "127.0.0.3", false), 5);
    ASSERT_TRUE(WaitFor([&] { return b.received.size() == 2; }));

    // Closing on one side clears that socket's index to -2. The other side learns of it through
    // its window and reports slot 1 as lost.
    out->DestroySocket();
    EXPECT_TRUE(out->ConnectionClosed());
    EXPECT_EQ(out->ClassIndex(), -2);
    ASSERT_TRUE(WaitFor([&] { return b.lost.size() == 1; }));
    EXPECT_EQ(b.lost[0], 1);
    EXPECT_TRUE(b.Logged("FD_Close Event", 1));
    EXPECT_FALSE(b.sockets[1]->Connected());
}

TEST(clsSocket, ARefusedConnectFailsAndEveryLaterSendIsRefused) {
    Member a("127.0.0.2");
    a.app.modWinsock.PeerPort = FreePort("127.0.0.3");
    auto out = a.NewSocket(4);
    // The first send fails while connecting, and the failure closes the socket. A later send
    // therefore gets a different code and does not try to connect again.
    EXPECT_EQ(out->clsSocket_SendData("x", "127.0.0.3", false), clsSocket::kConnectFailed);
    EXPECT_TRUE(a.Logged("SocketEvent: FD_CONNECT, Socketwindowerror: Connection refused.", 5));
    EXPECT_TRUE(a.Logged("Connection faild", 3));
    EXPECT_EQ(a.lost, std::vector<int32_t>{4});
    EXPECT_TRUE(out->ConnectionClosed());
    EXPECT_EQ(out->clsSocket_SendData("x", "127.0.0.3", false), clsSocket::kSocketFailed);
}

TEST(clsSocket, AConnectNobodyAnswersEndsAfterThirtySeconds) {
    // A listener whose backlog is full leaves further connects pending.
    Winsock ws;
    ws.ListenAddress = "127.0.0.3";
    const SOCKET full = ws.socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ASSERT_EQ(ws.bind(full, addr), 0);
    ASSERT_EQ(ws.listen(full, 0), 0);
    // The port was left at 0 for the bind, so the real address is read back before anything
    // connects to it.
    ws.getsockname(full, addr);
    const SOCKET filler = ws.socket(AF_INET, SOCK_STREAM, 0);
    ws.connect(filler, addr);
    sockaddr_in peer{};
    // Succeeds only once the filler is connected. From then on it occupies the queue, because
    // nobody accepts it, and the next connect stays pending.
    ASSERT_TRUE(WaitFor([&] { return ws.getpeername(filler, peer) == 0; }));

    Member a("127.0.0.2", std::make_unique<RacingClock>());
    a.app.modWinsock.PeerPort = ntohs(addr.sin_port);
    auto out = a.NewSocket(1);
    QElapsedTimer real;
    real.start();
    EXPECT_FALSE(out->clsSocket_Connect("127.0.0.3"));
    // The thirty seconds pass on the member's clock only, so little real time may be spent.
    EXPECT_LT(real.elapsed(), 5000);
    EXPECT_TRUE(a.Logged("Connection faild", 3));
    EXPECT_TRUE(out->ConnectionClosed());
    // Unlike a refused connect, a timed-out one is not reported to the owner as a lost connection.
    EXPECT_TRUE(a.lost.empty());
    EXPECT_EQ(out->clsSocket_SendData("x", "127.0.0.3", false), clsSocket::kSocketFailed);
    ws.closesocket(filler);
    ws.closesocket(full);
}

TEST(clsSocket, BroadcastDataWaitsForTheConnection) {
    Member a("127.0.0.2"), b("127.0.0.3");
    a.app.modWinsock.PeerPort = b.Listen();
    auto out = a.NewSocket(1);
    // The length is returned although nothing has been sent yet: the data is kept until the
    // connect completes.
    EXPECT_EQ(out->clsSocket_SendData("first", "127.0.0.3", true), 5);
    EXPECT_EQ(out->clsSocket_SendData("kept", "127.0.0.3", true), 4); // replaces it
    EXPECT_FALSE(out->Connected());
    EXPECT_TRUE(a.Logged("Sending BroadcastMessage, Len = 4", 0));
    ASSERT_TRUE(WaitFor([&] { return b.received.size() == 1; }));
    EXPECT_EQ(b.received[0].data, "kept");
    EXPECT_TRUE(out->Connected());
    // Connected now, so a broadcast goes out at once.
    EXPECT_EQ(out->clsSocket_SendData("now", "127.0.0.3", true), 3);
    ASSERT_TRUE(WaitFor([&] { return b.received.size() == 2; }));
    EXPECT_EQ(b.received[1].data, "now");
}

TEST(clsSocket, AConnectionNoSlotCanTakeGetsOneAnswerAndIsClosed) {
    Member b("127.0.0.3");
    const uint16_t port = b.Listen();
    // From here on the owner answers each request with 0, so the listener itself has to deal with
    // the connection.
    b.refuse = true;
    b.app.modWinsock.LocalNick = "bert";

    Winsock ws;
    SocketNotes notes;
    // A bare socket plays the caller, so that the answer can be read exactly as it was sent.
    const SOCKET peer = ws.socket(AF_INET, SOCK_STREAM, 0);
    ws.WSAAsyncSelect(peer, notes.hwnd, notes.message, FD_CONNECT | FD_READ | FD_CLOSE);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = Winsock::inet_addr("127.0.0.3");
    ws.connect(peer, addr);
    QElapsedTimer real;
    real.start();
    ASSERT_TRUE(WaitFor([&] { return notes.Count(peer, FD_READ) >= 1; }));
    QByteArray answer(4096, '\0');
    answer.truncate(ws.recv(peer, answer.data(), int(answer.size())));
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_TRUE(answer.contains("Connection: close\r\n"));
    EXPECT_TRUE(answer.contains("SocketCommand: Max Socket in use\r\n"));
    // The refusing member names itself, so the caller can report who it was.
    EXPECT_TRUE(answer.contains("Username: bert\r\n"));
    ASSERT_TRUE(WaitFor([&] { return notes.Count(peer, FD_CLOSE) == 1; }, 3000));
    // The connection is not closed together with the answer: at least 550 ms lie between the
    // connect and the close, which leaves the caller time to read.
    EXPECT_GE(real.elapsed(), 550);
    ws.closesocket(peer);

    // The listener listens on.
    b.refuse = false;
    Member a("127.0.0.2");
    a.app.modWinsock.PeerPort = port;
    // The refused connection used no slot, so this one is taken as slot 1.
    EXPECT_EQ(a.NewSocket(1)->clsSocket_SendData("in", "127.0.0.3", false), 2);
    ASSERT_TRUE(WaitFor([&] { return b.received.size() == 1; }));
}

TEST(clsSocket, ListenFailures) {
    Member a("127.0.0.2");
    auto s = a.NewSocket(0);
    // This port fails at the conversion, with a message of its own, before any bind could report
    // an error.
    EXPECT_FALSE(s->clsSocket_ListenPort(65535));
    EXPECT_TRUE(a.Logged("Faild to Convert Port", 5));

    const uint16_t port = a.Listen();
    auto again = a.NewSocket(1);
    // The port is already held by this member's own listener, so the bind fails. The failure is
    // logged with the system's text and the new socket ends closed.
    EXPECT_FALSE(again->clsSocket_ListenPort(port));
    EXPECT_TRUE(a.Logged("Faild Socket Bind", 5));
    EXPECT_TRUE(a.Logged("APIerror: Address already in use.", 5));
    EXPECT_TRUE(a.Logged("Socketerror: Address already in use.", 5));
    EXPECT_TRUE(again->ConnectionClosed());
}

TEST(clsSocket, ConnectOnASocketWithAHandleDoesNothing) {
    Member a("127.0.0.2");
    a.Listen();
    // The number of log lines shows that the call returned at once: a real attempt would log that
    // it is connecting.
    const size_t lines = a.log.size();
    EXPECT_TRUE(a.listener->clsSocket_Connect("127.0.0.3"));
    EXPECT_EQ(a.log.size(), lines);
}

TEST(modWinsock, Helpers) {
    EXPECT_EQ(modWinsock::GetErrorDescription(0), "");
    EXPECT_EQ(modWinsock::GetErrorDescription(12345), "Unknow Error occoured");
    EXPECT_EQ(modWinsock::GetErrorDescription(10035), "Operation would block.");
    EXPECT_EQ(modWinsock::GetErrorDescription(11004),
              "Valid name, no data record of requested type.");
    // Addresses are held in network byte order, so the readable 7F 00 00 03 goes through htonl
    // first.
    EXPECT_EQ(modWinsock::IPToString(htonl(0x7F000003)), "127.0.0.3");
    EXPECT_EQ(clsSocket::GetEventName(FD_WRITE), "FD_Write");
    // Values without a name of their own come back as hexadecimal text: 64 is 40 in hex.
    EXPECT_EQ(clsSocket::GetEventName(64), "&H40");
    EXPECT_EQ(clsSocket::GetEventName(65535), "&HFFFF");

    modWinsock mod;
    // An arbitrary start value that shows who writes it: a dotted address leaves the 77 alone,
    // while a successful name lookup sets it to 0.
    int32_t error = 77;
    EXPECT_EQ(mod.ResolveHost("127.0.0.5", error), htonl(0x7F000005));
    EXPECT_EQ(error, 77);
    EXPECT_EQ(mod.ResolveHost("localhost", error), htonl(0x7F000001));
    EXPECT_EQ(error, 0);
    // inet_addr answers INADDR_NONE for the broadcast address, so it goes to
    // the name lookup, whose answer is that same "none".
    EXPECT_EQ(mod.ResolveHost("255.255.255.255", error), INADDR_NONE);
}

} // namespace
