/*
 * Drives members that talk over real loopback sockets through connecting, sending, refusing and
 * closing. A send looks for an open slot to the named user, connects if there is none and queues
 * its packet if the slot is still sending. What the other side makes of it arrives later through
 * the event loop, so the tests wait for an event or a log line before they look at slots. The
 * tests share no state: each takes a fresh port and builds its own members.
 */
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kC = "127.0.0.4";

// The port must stay declared above the members: fields are built in declaration order, and both
// constructors read it.
struct TwoMembers : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};
};

TEST_F(TwoMembers, APacketGoesByANewConnectionThenByTheOpenSlot) {
    ASSERT_TRUE(a.ws->Listening());
    EXPECT_TRUE(a.events.Has("IsListen|1"));

    EXPECT_TRUE(a.Send("hello", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Has("IncomingData|hello|127.0.0.2|alice"); }));
    // An index above 1000 means that no slot was found, so both indexes are checked before Slot()
    // is called with them.
    const int32_t slotAtA = a.SlotOf("bob");
    const int32_t slotAtB = b.SlotOf("alice");
    ASSERT_LE(slotAtA, 1000);
    ASSERT_LE(slotAtB, 1000);
    EXPECT_FALSE(a.ws->Slot(slotAtA).IsAnswer);
    EXPECT_TRUE(b.ws->Slot(slotAtB).IsAnswer);
    EXPECT_EQ(b.ws->Slot(slotAtB).RemoteIP, kA);

    // The slot is looked up without regard to case: "BOB" goes out on the slot opened for "bob",
    // and the counts below stay at 1.
    EXPECT_TRUE(a.Send("again", kB, "BOB"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 2; }));
    EXPECT_EQ(a.SlotOf("bob"), slotAtA);
    // UsedSlots() counts connections and not the listener, which is also open here.
    EXPECT_EQ(a.UsedSlots(), 1);
    EXPECT_EQ(b.UsedSlots(), 1);

    // The answer goes back on the connection alice opened.
    EXPECT_TRUE(b.Send("hi alice", kA, "alice"));
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("IncomingData|hi alice|127.0.0.3|bob"); }));
    EXPECT_EQ(a.UsedSlots(), 1);
    EXPECT_EQ(b.UsedSlots(), 1);
}

TEST_F(TwoMembers, APacketSentWhileTheSlotSendsIsQueuedAndLeavesSecond) {
    ASSERT_TRUE(a.Send("first", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    const int32_t slot = a.SlotOf("bob");

    // A large packet keeps the send loop busy long enough for the nested one.
    const QString big(200000, QChar('x'));
    bool nestedResult = false;
    bool busyDuringNested = false;
    size_t queuedDuringNested = 0;
    // A zero timer fires as soon as an event loop runs. Here that is inside the Send(big) below,
    // so the nested send starts while the outer one still holds the slot.
    QTimer::singleShot(0, [&] {
        busyDuringNested = a.ws->Slot(slot).SendBusy;
        nestedResult = a.Send("nested", kB, "bob");
        queuedDuringNested = a.ws->Slot(slot).SendQueue->Count();
    });
    EXPECT_TRUE(a.Send(big, kB, "bob"));
    EXPECT_TRUE(busyDuringNested);
    // True means accepted, not sent: at that moment the nested packet was still the one entry in
    // the queue.
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(queuedDuringNested, 1u);
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 3; }));
    // The lines are in order of arrival: index 0 is "first", 1 the large packet, 2 the nested one.
    // Had the nested packet not waited, its bytes would have landed inside the large one.
    EXPECT_EQ(b.events.lines.filter("IncomingData|").at(1),
              "IncomingData|" + big + "|127.0.0.2|alice");
    EXPECT_EQ(b.events.lines.filter("IncomingData|").at(2), "IncomingData|nested|127.0.0.2|alice");
    EXPECT_FALSE(a.ws->Slot(slot).SendBusy);
}

TEST_F(TwoMembers, SendsThatMayNotGoOutAnswerFalseAndTakeNoSlot) {
    EXPECT_FALSE(a.Send("x", kA, "alice")); // own address
    EXPECT_FALSE(a.Send("x", "", "bob"));
    EXPECT_FALSE(a.Send("x", kB, ""));
    // The last argument false forbids opening a connection. Bob is listening, but alice has no
    // slot to him yet, so the send fails.
    EXPECT_FALSE(a.ws->clsWinSock_SendDatas("x", kB, "bob", "Message for QVLM", {}, {}, false));
    EXPECT_EQ(a.UsedSlots(), 0);
    // Nobody listens there: the connect fails and the slot is given back.
    EXPECT_FALSE(a.Send("x", "127.0.0.9", "nobody"));
    EXPECT_EQ(a.UsedSlots(), 0);
    EXPECT_TRUE(a.Logged("Connecting faild to: 127.0.0.9", 2));
}

TEST(clsWinSockTable, AFailedFirstConnectGivesTheSlotBack) {
    // No listener: no socket has reported its send-buffer size yet.
    WinSockMember a("alice", kA, FreePort(), 1000, false);
    ASSERT_EQ(a.app.modWinsock.SendBufferSize, 0);
    EXPECT_FALSE(a.Send("x", "127.0.0.9", "nobody"));
    EXPECT_EQ(a.UsedSlots(), 0);
}

TEST(clsWinSockTable, AFullTableRefusesTheNextConnection) {
    const uint16_t port = FreePort();
    WinSockMember a("alice", kA, port, 2, false); // slots 0..2
    // Three listeners, so that the sends to them fill slots 0, 1 and 2 of alice, who has no
    // listener of her own.
    WinSockMember b("bob", kB, port), c("carol", kC, port), d("dave", "127.0.0.5", port);
    EXPECT_TRUE(a.Send("1", kB, "bob"));
    EXPECT_TRUE(a.Send("2", kC, "carol"));
    EXPECT_TRUE(a.Send("3", "127.0.0.5", "dave"));
    EXPECT_FALSE(a.Send("4", "127.0.0.6", "erin"));
    EXPECT_TRUE(a.events.Has("MaxConnectionRecommed"));
    EXPECT_TRUE(a.Logged("Maximale Anzahl an Sockets erreicht!", 3));
}

TEST(clsWinSockTable, AListenerWithoutAFreeSlotAnswersMaxSocketInUse) {
    const uint16_t port = FreePort();
    WinSockMember b("bob", kB, port, 1); // listener in 0, one connection in 1
    WinSockMember a("alice", kA, port), c("carol", kC, port);
    // Carol has to be connected before alice tries, otherwise alice could get the one free slot.
    ASSERT_TRUE(c.Send("fills", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    // The result is left unchecked, because the refusal is judged by the event that reaches alice
    // afterwards.
    a.Send("refused", kB, "bob");
    ASSERT_TRUE(WaitFor([&] { return a.events.Count("ClientNotConnectable|") == 1; }));
    EXPECT_TRUE(a.Logged("Max Connection from RemoteHost", 1));
    EXPECT_EQ(a.UsedSlots(), 0);
    EXPECT_EQ(b.events.Count("IncomingData|"), 1);
}

TEST_F(TwoMembers, TheLastConnectionOfAMemberEndingIsReported) {
    ASSERT_TRUE(a.Send("hello", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    // Drops the connections without announcing it to bob, who therefore reports a lost member.
    // clsWinSock_CloseConnection, tested next, ends without that report.
    a.ws->clsWinSock_UnloadAllWinSocket();
    ASSERT_TRUE(WaitFor([&] { return b.events.Has("ClientDisconnected|127.0.0.2|alice"); }));
    EXPECT_EQ(b.UsedSlots(), 0);
    EXPECT_TRUE(b.Logged("Connection closed", 2));
}

TEST_F(TwoMembers, AClosedConnectionEndsQuietlyOnBothSides) {
    ASSERT_TRUE(a.Send("hello", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    EXPECT_TRUE(a.ws->clsWinSock_CloseConnection(kB, "bob"));
    // The first call already gave up the slot, so the second finds nothing to close.
    EXPECT_FALSE(a.ws->clsWinSock_CloseConnection(kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == 0; }));
    // A count of zero proves something only after late events have had time to arrive.
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(a.events.Count("ClientDisconnected|"), 0);
    EXPECT_EQ(b.events.Count("ClientDisconnected|"), 0);
    EXPECT_TRUE(b.Logged("CONNECTION_CLOSED", 1));
}

TEST_F(TwoMembers, SendDataToAllConnectedReachesEveryPeer) {
    WinSockMember c("carol", kC, port);
    ASSERT_TRUE(a.Send("1", kB, "bob"));
    ASSERT_TRUE(a.Send("1", kC, "carol"));
    // Both peers must have an open connection first, since the call below sends to connected peers
    // only.
    ASSERT_TRUE(WaitFor([&] {
        return b.events.Count("IncomingData|") == 1 && c.events.Count("IncomingData|") == 1;
    }));
    EXPECT_TRUE(a.ws->clsWinSock_SendDataToAllConnected("all", "Message for QVLM", false));
    EXPECT_TRUE(WaitFor([&] {
        return b.events.Has("IncomingData|all|127.0.0.2|alice") &&
               c.events.Has("IncomingData|all|127.0.0.2|alice");
    }));
}

// A member that cannot send for longer than the packet's time limit gives
// the packet up and closes the connection; the clock is moved, not waited.
TEST(clsWinSockSend, AStalledSendEndsAtItsTimeLimit) {
    const uint16_t port = FreePort();
    WinSockMember a("alice", kA, port, 1000, false);
    // A listener that takes the connection and never reads.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A small receive buffer fills quickly and so stalls the sender. It is set before listen() so
    // that incoming connections inherit it.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = inet_addr("127.0.0.3");
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // accept() is never called: the kernel completes the handshake from the backlog, so the
    // connect succeeds although nobody will read.
    ASSERT_EQ(::listen(fd, 4), 0);

    // 16 MB at 15000 characters per second: a limit of about 1100 s.
    const QString huge(16 * 1024 * 1024, QChar('y'));
    QTimer mover;
    // Each tick of 20 ms moves the clock by 60 s, so the limit of about 1100 s passes after 19
    // ticks, roughly 0.4 s of real time. The ticks depend on Send running the event loop while it
    // waits.
    QObject::connect(&mover, &QTimer::timeout, [&] { a.clock->offset += 60 * 1000; });
    mover.start(20);
    QElapsedTimer real;
    real.start();
    EXPECT_FALSE(a.Send(huge, kB, "bob"));
    // Real time far below the limit shows that the moved clock ended the send.
    EXPECT_LT(real.elapsed(), 30000);
    EXPECT_TRUE(a.Logged("Sending faild to: 127.0.0.3", 2));
    EXPECT_TRUE(a.Logged("Sending faild, -1", 1));
    EXPECT_EQ(a.UsedSlots(), 0);
    ::close(fd);
}

} // namespace
