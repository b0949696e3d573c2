/*
 * Runs a Winsock-style interface against real loopback sockets. Calls return at once, and
 * WSAAsyncSelect makes later events arrive as messages, which SocketNotes records per socket so
 * that tests can count them. The central rule is that an event is told once and then stays silent
 * until the call that answers it: recv for FD_READ, accept for FD_ACCEPT, a send that would block
 * for FD_WRITE. Tests therefore wait for a count, let things go quiet, and check that the count
 * has not grown.
 */
#include "platform/winsock.h"
#include "tests/support/SocketNotes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <QByteArray>

namespace {

// The events that matter once a connection stands; FD_CONNECT is added for the connecting side.
constexpr int32_t kConnected = FD_READ | FD_WRITE | FD_CLOSE;

// The port is given in host order and converted here. inet_addr already returns network order, so
// the address is stored as it is.
sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = Winsock::inet_addr(ip);
    return a;
}

// Needed after binding to port 0, where the system picks a free port.
uint16_t PortOf(Winsock& ws, SOCKET s) {
    sockaddr_in a{};
    EXPECT_EQ(ws.getsockname(s, a), 0);
    return ntohs(a.sin_port);
}

// A listener on 127.0.0.2 (through the listen-address seam) and a client
// whose connections come from 127.0.0.3 (the bind-address seam).
class WinsockPair : public ::testing::Test {
protected:
    void SetUp() override {
        server.ListenAddress = "127.0.0.2";
        client.BindAddress = "127.0.0.3";
        listener = server.socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_NE(listener, INVALID_SOCKET);
        // The wildcard address is what a caller would pass; ListenAddress narrows it to 127.0.0.2.
        // Port 0 avoids clashes with other programs.
        ASSERT_EQ(server.bind(listener, Address("0.0.0.0", 0)), 0);
        // Registered before listen, so that no connection can arrive before the listener has asked
        // for FD_ACCEPT.
        ASSERT_EQ(server.WSAAsyncSelect(listener, notes.hwnd, notes.message, FD_ACCEPT), 0);
        ASSERT_EQ(server.listen(listener, 2), 0);
        port = PortOf(server, listener);
    }

    // A test that closes one of these sockets itself sets the member to INVALID_SOCKET, so it is
    // not closed twice.
    void TearDown() override {
        for (SOCKET s : {listener, accepted, outgoing})
            if (s > 0)
                server.closesocket(s);
    }

    // Starts a connection and returns before it is established; the outcome comes later as
    // FD_CONNECT. SOCKET_ERROR with WSAEWOULDBLOCK is the normal result here. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    SOCKET Connect() {
        SOCKET s = client.socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(client.WSAAsyncSelect(s, notes.hwnd, notes.message, FD_CONNECT | kConnected), 0);
        EXPECT_EQ(client.connect(s, Address("127.0.0.2", port)), SOCKET_ERROR);
        EXPECT_EQ(client.WSAGetLastError(), WSAEWOULDBLOCK);
        return s;
    }

    // Connects, accepts, and registers the accepted socket.
    void Establish() {
        // Drives both ends until the connection stands. The accept notification has to come first,
        // since accept does not wait. Afterwards accepted is registered for its own events and
        // outgoing has reported success.
        outgoing = Connect();
        ASSERT_TRUE(WaitFor([&] { return notes.Count(listener, FD_ACCEPT) == 1; }));
        sockaddr_in peer{};
        accepted = server.accept(listener, &peer);
        ASSERT_NE(accepted, INVALID_SOCKET);
        EXPECT_EQ(Winsock::inet_ntoa(peer.sin_addr.s_addr), "127.0.0.3");
        ASSERT_EQ(server.WSAAsyncSelect(accepted, notes.hwnd, notes.message, kConnected), 0);
        ASSERT_TRUE(WaitFor([&] { return notes.Count(outgoing, FD_CONNECT) == 1; }));
        EXPECT_EQ(notes.Last(outgoing, FD_CONNECT)->error, 0);
    }

    // An error and the end of the stream both give an empty array; WSAGetLastError on the same
    // object tells an error's reason.
    QByteArray Recv(Winsock& ws, SOCKET s, int len) {
        QByteArray buf(len, '\0');
        const int n = ws.recv(s, buf.data(), len);
        return n < 0 ? QByteArray() : buf.left(n);
    }

    // Two objects play the two programs, each with its own address setting and last error.
    Winsock server, client;
    SocketNotes notes;
    SOCKET listener = INVALID_SOCKET, accepted = INVALID_SOCKET, outgoing = INVALID_SOCKET;
    uint16_t port = 0;
};

TEST_F(WinsockPair, ConnectGivesConnectThenWriteOnBothEnds) {
    Establish();
    ASSERT_TRUE(WaitFor([&] {
        return notes.Count(outgoing, FD_WRITE) == 1 && notes.Count(accepted, FD_WRITE) == 1;
    }));
    // Compares the full list, so FD_CONNECT must come before FD_WRITE and nothing else may have
    // been told.
    EXPECT_EQ(notes.Events(outgoing), (std::vector<int32_t>{FD_CONNECT, FD_WRITE}));
    sockaddr_in peer{};
    ASSERT_EQ(client.getpeername(outgoing, peer), 0);
    EXPECT_EQ(Winsock::inet_ntoa(peer.sin_addr.s_addr), "127.0.0.2");
}

TEST_F(WinsockPair, ReadIsToldOnceUntilTheNextRecv) {
    Establish();
    ASSERT_EQ(client.send(outgoing, QByteArray("hello world")), 11);
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_READ) == 1; }));
    EXPECT_TRUE(WaitForQuiet());
    // Nothing has been read yet, so the waiting data must not be told again.
    EXPECT_EQ(notes.Count(accepted, FD_READ), 1);

    // Takes 5 of the 11 bytes. The 6 that remain cause a second FD_READ although nothing new has
    // arrived.
    EXPECT_EQ(Recv(server, accepted, 5), "hello");
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_READ) == 2; }));
    char peeked[16];
    EXPECT_EQ(server.recv(accepted, peeked, sizeof peeked, MSG_PEEK), 6);
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_READ) == 3; })); // a peek re-arms
    // This read empties the socket, so the count must stay at 3 and the next recv would block.
    EXPECT_EQ(Recv(server, accepted, 64), " world");
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(notes.Count(accepted, FD_READ), 3);
    EXPECT_EQ(Recv(server, accepted, 64), QByteArray());
    EXPECT_EQ(server.WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(WinsockPair, GracefulCloseComesOnlyAfterAllDataWasRead) {
    Establish();
    ASSERT_EQ(client.send(outgoing, QByteArray("last words")), 10);
    ASSERT_EQ(client.closesocket(outgoing), 0);
    outgoing = INVALID_SOCKET;
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_READ) == 1; }));
    EXPECT_TRUE(WaitForQuiet());
    // The peer has already closed, but unread data holds FD_CLOSE back. Told now, it could make a
    // program drop the last 10 bytes.
    EXPECT_EQ(notes.Count(accepted, FD_CLOSE), 0);

    EXPECT_EQ(Recv(server, accepted, 4), "last");
    EXPECT_EQ(Recv(server, accepted, 64), " words");
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_CLOSE) == 1; }));
    EXPECT_EQ(notes.Last(accepted, FD_CLOSE)->error, 0);
    EXPECT_TRUE(WaitForQuiet());
    // The close, too, is told only once.
    EXPECT_EQ(notes.Count(accepted, FD_CLOSE), 1);
}

TEST_F(WinsockPair, ResetGivesCloseWithConnectionReset) {
    Establish();
    // Closing with unread data makes the kernel answer with a reset.
    ASSERT_EQ(server.send(accepted, QByteArray("unread")), 6);
    // The data must have arrived before the close below, or there would be nothing unread to cause
    // a reset.
    ASSERT_TRUE(WaitFor([&] { return notes.Count(outgoing, FD_READ) == 1; }));
    ASSERT_EQ(client.closesocket(outgoing), 0);
    outgoing = INVALID_SOCKET;
    ASSERT_TRUE(WaitFor([&] { return notes.Count(accepted, FD_CLOSE) == 1; }));
    EXPECT_EQ(notes.Last(accepted, FD_CLOSE)->error, WSAECONNRESET);
    // A second send to the dead connection fails instead of raising SIGPIPE.
    server.send(accepted, QByteArray("x"));
    // The result of the first send is left unchecked; this one has to fail.
    EXPECT_EQ(server.send(accepted, QByteArray("x")), SOCKET_ERROR);
    EXPECT_EQ(server.WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockPair, SendThatWouldBlockIsFollowedByWriteOnceDrained) {
    Establish();
    // The FD_WRITE that follows connecting must be counted first, so that the second can be put
    // down to the drained buffer.
    ASSERT_TRUE(WaitFor([&] { return notes.Count(outgoing, FD_WRITE) == 1; }));
    // A small send buffer makes the sender block sooner.
    ASSERT_EQ(client.setsockopt(outgoing, SOL_SOCKET, SO_SNDBUF, 4096), 0);
    const QByteArray chunk(65536, 'x');
    int sent = 0;
    bool blocked = false;
    // The bound of 2000 rounds, about 131 MB, keeps the test finite should the socket never block.
    for (int i = 0; i < 2000 && !blocked; ++i) {
        const int n = client.send(outgoing, chunk);
        if (n == SOCKET_ERROR) {
            EXPECT_EQ(client.WSAGetLastError(), WSAEWOULDBLOCK);
            blocked = true;
        } else {
            sent += n;
        }
    }
    ASSERT_TRUE(blocked);
    Settle(20);
    // The peer has read nothing, so there is no room yet and FD_WRITE must not be told again.
    EXPECT_EQ(notes.Count(outgoing, FD_WRITE), 1);

    int received = 0;
    // The condition does the draining itself: each time it is checked it reads up to 1 MiB from
    // the other end.
    ASSERT_TRUE(WaitFor([&] {
        received += Recv(server, accepted, 1 << 20).size();
        return notes.Count(outgoing, FD_WRITE) == 2;
    }));
    EXPECT_GT(received, 0);
    // FD_WRITE comes as soon as there is room, so some of the sent bytes may still be on their
    // way.
    EXPECT_LE(received, sent);
}

TEST_F(WinsockPair, AcceptIsToldOnceUntilTheNextAccept) {
    const SOCKET first = Connect();
    const SOCKET second = Connect();
    ASSERT_TRUE(WaitFor([&] { return notes.Count(listener, FD_ACCEPT) == 1; }));
    EXPECT_TRUE(WaitForQuiet());
    // Two connections are waiting, but the listener is told of only one until accept is called.
    EXPECT_EQ(notes.Count(listener, FD_ACCEPT), 1);
    accepted = server.accept(listener);
    ASSERT_NE(accepted, INVALID_SOCKET);
    ASSERT_TRUE(WaitFor([&] { return notes.Count(listener, FD_ACCEPT) == 2; }));
    const SOCKET other = server.accept(listener);
    EXPECT_NE(other, INVALID_SOCKET);
    // Both connections have been taken, so a third accept finds none.
    EXPECT_EQ(server.accept(listener), INVALID_SOCKET);
    EXPECT_EQ(server.WSAGetLastError(), WSAEWOULDBLOCK);
    for (SOCKET s : {first, second, other})
        client.closesocket(s);
}

TEST_F(WinsockPair, ASecondListenerOnTheSamePortFailsWhileTheFirstListens) {
    SOCKET again = server.socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(server.bind(again, Address("0.0.0.0", port)), SOCKET_ERROR);
    EXPECT_EQ(server.WSAGetLastError(), WSAEADDRINUSE);
    server.closesocket(again);
}

TEST_F(WinsockPair, ThePortCanBeListenedOnAgainAfterAcceptedConnectionsClosed) {
    Establish();
    // The accepted end closes first and keeps the port in TIME_WAIT.
    server.closesocket(accepted);
    accepted = INVALID_SOCKET;
    server.closesocket(listener);
    listener = INVALID_SOCKET;
    // Shows that the closing of the accepted end has reached the client. The client's end stays
    // open, so the old connection still occupies the port when it is bound again.
    ASSERT_TRUE(WaitFor([&] { return notes.Count(outgoing, FD_CLOSE) == 1; }));
    listener = server.socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(server.bind(listener, Address("0.0.0.0", port)), 0);
    EXPECT_EQ(server.listen(listener, 2), 0);
}

// More sockets turn readable at once than the event loop takes in one go:
// each is told exactly once, none is lost.
TEST_F(WinsockPair, ManySocketsReadableAtOnceAreEachToldOnce) {
    constexpr int kCount = 150;
    std::vector<SOCKET> ends, outs;
    for (int i = 0; i < kCount; ++i) {
        outs.push_back(Connect());
        // Connections are made and accepted one by one because the listener's queue is only 2
        // long. After i + 1 connections there must be i + 1 notifications.
        ASSERT_TRUE(WaitFor([&] { return notes.Count(listener, FD_ACCEPT) == i + 1; }));
        ends.push_back(server.accept(listener));
        ASSERT_NE(ends.back(), INVALID_SOCKET);
        ASSERT_EQ(server.WSAAsyncSelect(ends.back(), notes.hwnd, notes.message, FD_READ), 0);
    }
    for (SOCKET s : outs)
        ASSERT_TRUE(WaitFor([&] { return notes.Count(s, FD_CONNECT) == 1; }));
    // Sends to all sockets without waiting in between, so that many become readable before the
    // event loop runs again.
    for (SOCKET s : outs)
        ASSERT_EQ(client.send(s, QByteArray("ping")), 4);
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(ends.begin(), ends.end(),
                           [&](SOCKET s) { return notes.Count(s, FD_READ) == 1; });
    }));
    // The condition above holds once each count is 1; this pause gives a duplicate the chance to
    // appear.
    EXPECT_TRUE(WaitForQuiet());
    for (SOCKET s : ends)
        EXPECT_EQ(notes.Count(s, FD_READ), 1) << s;
    for (SOCKET s : ends)
        server.closesocket(s);
    for (SOCKET s : outs)
        client.closesocket(s);
}

TEST(Winsock, RefusedConnectIsReportedThroughConnectNotification) {
    Winsock ws;
    SocketNotes notes;
    // A port that was free a moment ago and has no listener.
    SOCKET probe = ws.socket(AF_INET, SOCK_STREAM, 0);
    ws.bind(probe, Address("127.0.0.2", 0));
    // The port is read before closing, because the socket that knows it is gone afterwards.
    const uint16_t port = PortOf(ws, probe);
    ws.closesocket(probe);

    SOCKET s = ws.socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ws.WSAAsyncSelect(s, notes.hwnd, notes.message, FD_CONNECT | kConnected), 0);
    EXPECT_EQ(ws.connect(s, Address("127.0.0.2", port)), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(WaitFor([&] { return notes.Count(s, FD_CONNECT) == 1; }));
    EXPECT_EQ(notes.Last(s, FD_CONNECT)->error, WSAECONNREFUSED);
    EXPECT_TRUE(WaitForQuiet());
    // A refused connection reports FD_CONNECT with its error and nothing more, neither FD_WRITE
    // nor FD_CLOSE.
    EXPECT_EQ(notes.Events(s), std::vector<int32_t>{FD_CONNECT});
    EXPECT_EQ(ws.send(s, QByteArray("x")), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAENOTCONN);
    ws.closesocket(s);
}

TEST(Winsock, HandlesAreNeverReusedAndClosedOnesAreNoSockets) {
    Winsock ws;
    const SOCKET first = ws.socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(first, 0);
    ASSERT_EQ(ws.closesocket(first), 0);
    const SOCKET second = ws.socket(AF_INET, SOCK_STREAM, 0);
    // System descriptors are reused after closing, but these handles must keep growing: a late
    // message for a closed socket could otherwise be taken for one of its successor.
    EXPECT_GT(second, first);
    EXPECT_EQ(ws.closesocket(first), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
    int size = 0;
    EXPECT_EQ(ws.getsockopt(first, SOL_SOCKET, SO_SNDBUF, size), SOCKET_ERROR);
    ASSERT_EQ(ws.getsockopt(second, SOL_SOCKET, SO_SNDBUF, size), 0);
    EXPECT_GT(size, 0);
    ASSERT_EQ(ws.getsockopt(second, SOL_SOCKET, SO_RCVBUF, size), 0);
    EXPECT_GT(size, 0);
    ws.closesocket(second);
}

TEST(Winsock, RegistrationNeedsAWindow) {
    Winsock ws;
    const SOCKET s = ws.socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(ws.WSAAsyncSelect(s, 0, 0, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEINVAL);
    // An event mask of 0 cancels the registration, so it has no window to notify.
    EXPECT_EQ(ws.WSAAsyncSelect(s, 0, 0, 0), 0); // silencing needs none
    ws.closesocket(s);
}

TEST(Winsock, AddressTextAndNames) {
    EXPECT_EQ(Winsock::inet_addr("127.0.0.2"), htonl(0x7F000002));
    EXPECT_EQ(Winsock::inet_ntoa(htonl(0x7F000002)), "127.0.0.2");
    // The broadcast address consists of 32 one bits, the same value as INADDR_NONE, so the result
    // cannot tell it from an error.
    EXPECT_EQ(Winsock::inet_addr("255.255.255.255"), INADDR_NONE);
    EXPECT_EQ(Winsock::inet_addr("no.address"), INADDR_NONE);
    EXPECT_EQ(Winsock::inet_addr(""), INADDR_NONE);

    Winsock ws;
    const auto host = ws.gethostbyname("localhost");
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(host->h_length, 4);
    EXPECT_TRUE(host->h_addr_list.contains(htonl(0x7F000001)));
}

TEST(Winsock, ErrorNumbers) {
    // Several system errors share one number: EAGAIN and EINPROGRESS both mean that the call would
    // block, and writing to a broken pipe counts as a reset.
    const std::pair<int, int32_t> cases[] = {
        {EAGAIN, 10035},       {EINPROGRESS, 10035}, {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},
        {ECONNRESET, 10054},   {EPIPE, 10054},       {EADDRINUSE, 10048},   {ENOTCONN, 10057},
        {EHOSTUNREACH, 10065}, {EDEADLK, 10107},
    };
    for (const auto& [err, wsa] : cases)
        EXPECT_EQ(WSAErrorFromErrno(err), wsa) << err;
    EXPECT_EQ(WSAErrorFromLookup(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WSAErrorFromLookup(EAI_AGAIN), WSATRY_AGAIN);
    EXPECT_EQ(WSAErrorFromLookup(EAI_FAIL), WSANO_RECOVERY);
    // The message parameter carries the event in its low 16 bits and the error above them;
    // FD_CONNECT is 16.
    EXPECT_EQ(WSAMAKESELECTREPLY(FD_CONNECT, 10061), 16 | (10061 << 16));
}

} // namespace
