/*
 * Connects two members over loopback inside one process and checks the TCP user timeout on both
 * ends of the connection. A Peer joins an App, a socket window and a map from handle to socket.
 * Network events arrive as window messages, the window raises SocketQuery, and the map leads to
 * the clsSocket concerned; an incoming connection comes back through AcceptRequest. The test must
 * let these events run until the accept is done before it reads the options.
 */
#include "shell/App.h"
#include "socketwindow/clsSocketWindow.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SocketNotes.h"
#include "transport/clsSocket.h"
#include "transport/ISocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/tcp.h>

namespace {

Services TestServices() {
    // The clock comes before the pump, which is built from it. Its unique_ptr keeps it at one
    // address while the struct is returned by value.
    Services s;
    s.clock = std::make_unique<Clock>();
    s.pump = std::make_unique<Pump>(*s.clock);
    s.random = std::make_unique<RandomSource>();
    s.ui = std::make_unique<ScriptedUi>();
    return s;
}

// One member on its own loopback address with the least owner its peer
// sockets need: it routes the socket window's notifications to them and
// takes a pending connection into a new socket.
class Peer : public ISocket, public clsSocketWindowEvents {
public:
    explicit Peer(const QString& address) : app(TestServices()), window(*this) {
        app.modWinsock.Sockets.ListenAddress = address;
        app.modWinsock.Sockets.BindAddress = address;
        // Window handle and message number are in place before the first socket is made. Without
        // the filter entry the window would pass no notification on to SocketQuery.
        app.modWinsock.SocketWindowHwnd = window.CreateWindowAndHook();
        app.modWinsock.SocketMessage = MessageWindow::RegisterMessage("Socket.QVLM");
        window.AddMSGFilter(app.modWinsock.SocketMessage);
    }
    ~Peer() {
        // DelFromWindow is empty here, so a socket that reports its end cannot erase the map entry
        // this loop stands on.
        for (auto& [handle, socket] : byHandle)
            socket->DestroySocket();
        window.DestroyAndUnhook();
    }

    std::shared_ptr<clsSocket> NewSocket() {
        auto socket = std::make_shared<clsSocket>(
            clsSocket::Context{app.clock, app.pump, app.modWinsock, app.modConnection.Crypto});
        socket->clsSocket_SetReferenz(this);
        socket->SetClassIndex(int32_t(byHandle.size()) + 1);
        return socket;
    }
    uint16_t Listen() {
        // Port 0 lets the system choose a free port, read back below. The returned pointer ends
        // with this statement; the entry made by AddToWindow keeps the listener alive.
        EXPECT_TRUE(NewSocket()->clsSocket_ListenPort(0));
        listener = byHandle.rbegin()->first;
        sockaddr_in a{};
        app.modWinsock.Sockets.getsockname(listener, a);
        return ntohs(a.sin_port);
    }
    // The socket option on the handle's descriptor, -1 when it cannot be read.
    int UserTimeout(SOCKET handle) {
        int value = -1;
        if (app.modWinsock.Sockets.getsockopt(handle, IPPROTO_TCP, TCP_USER_TIMEOUT, value) != 0)
            return -1;
        return value;
    }

    // ISocket
    int32_t AcceptRequest(int32_t SocketID) override {
        auto socket = NewSocket();
        socket->AcceptSocket(SocketID);
        if (!socket->Connected())
            return kNothingPending;
        // The accepted socket has just entered the map, so the highest handle is its own.
        accepted.push_back(byHandle.rbegin()->first);
        return 1;
    }
    void AddToWindow(const std::shared_ptr<clsSocket>& socket, int32_t handle) override {
        byHandle[handle] = socket;
    }
    void CloseSocket(int32_t) override {}
    void ConnectionHasLost(int32_t) override {}
    bool CreateNewListener() override { return false; }
    void DelFromWindow(int32_t) override {}
    void FiletransferProgress(int32_t, int32_t, bool) override {}
    void IncomingData(const QByteArray&, QString&, int32_t) override {}
    void SetDestination(int32_t, QString&) override {}
    void SocketLog(const QString&, int32_t, int32_t) override {}
    void AddFileTransferSend() override {}
    void RemoveFileTransferSend() override {}

    // clsSocketWindowEvents
    void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) override {
        if (auto it = byHandle.find(lngSocket); it != byHandle.end())
            it->second->SocketWndProc(lngEventID, lngError);
        // Zero tells the window that the notification is done with, also for a handle the map does
        // not know. A handle left here would be raised again.
        lngSocket = 0;
    }

    App app;
    clsSocketWindow window;
    // Handles ascend: the newest socket is the last.
    std::map<int32_t, std::shared_ptr<clsSocket>> byHandle;
    SOCKET listener = INVALID_SOCKET;
    std::vector<SOCKET> accepted;
};

TEST(PeerSocketTimeout, ConnectedAndAcceptedSocketsGiveUpAfterSixtySeconds) {
    Peer a("127.0.0.2"), b("127.0.0.3");
    a.app.modWinsock.PeerPort = b.Listen();
    auto out = a.NewSocket();
    // The result is the number of bytes taken: 5 for "hello".
    ASSERT_EQ(out->clsSocket_SendData("hello", "127.0.0.3", false), 5);
    ASSERT_TRUE(WaitFor([&] { return b.accepted.size() == 1; }));

    const SOCKET connected = a.byHandle.rbegin()->first;
    EXPECT_EQ(a.UserTimeout(connected), 60000);
    EXPECT_EQ(b.UserTimeout(b.accepted[0]), 60000);
    // The system's default is no limit: the value is the program's own.
    Winsock plain;
    const SOCKET fresh = plain.socket(AF_INET, SOCK_STREAM, 0);
    // Starting at -1 shows that the 0 expected below was really written by getsockopt.
    int value = -1;
    ASSERT_EQ(plain.getsockopt(fresh, IPPROTO_TCP, TCP_USER_TIMEOUT, value), 0);
    EXPECT_EQ(value, 0);
    plain.closesocket(fresh);
}

} // namespace
