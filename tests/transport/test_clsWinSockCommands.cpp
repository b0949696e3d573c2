/*
 * Sends protocol commands between three members and checks the answers, events and log lines they
 * lead to. Whole members show a command's full course, often over a relay: alice asks bob, bob
 * passes it to carol, and carol calls alice back. Where the bytes of an answer or the choice of
 * connection matter, a raw socket takes the place of one member. Sending only starts an exchange,
 * so nearly every check waits for its outcome, and checks for silence first let the traffic
 * settle.
 */
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kC = "127.0.0.4";

// No connection exists at the start; each test opens the ones it needs, which is why the slot
// counts below can be exact.
struct ThreeMembers : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};
    WinSockMember c{"carol", kC, port};

    // The result says only that the packet was sent. What the receiver decided comes back later as
    // an event or a log line.
    bool Command(WinSockMember& from, const QString& to, const QString& user,
                 const QString& command, const QString& body = {}, const QString& forwardTo = {},
                 const QString& forwardToUser = {}) {
        return from.ws->clsWinSock_SendDatas(body, to, user, command, forwardTo, forwardToUser);
    }
};

TEST_F(ThreeMembers, ConnectForNewChatIsAcceptedForTheOwnNickInAnyCase) {
    // The body names the nick that is wanted. Bob accepts his own in any case and refuses "carol",
    // although a member of that name is running.
    ASSERT_TRUE(Command(a, kB, "bob", "Connect for new Chat", "BoB"));
    EXPECT_TRUE(WaitFor([&] { return a.events.Has("RequestAccept|bob|127.0.0.3"); }));
    ASSERT_TRUE(Command(a, kB, "bob", "Connect for new Chat", "carol"));
    EXPECT_TRUE(WaitFor([&] { return a.events.Has("RequestRefused|carol|bob|127.0.0.3"); }));
    EXPECT_TRUE(b.Logged("CONNECTION_STILL_ACCEPT", 1));
    EXPECT_TRUE(b.Logged("CONNECTION_STILL_REFUSE", 1));
}

TEST_F(ThreeMembers, AMemberAskedAgainOnASecondConnectionClosesTheOlderOne) {
    // Two sockets from the same address, so bob ends up with two slots for one user, something a
    // whole member would avoid by reusing its slot.
    RawPeer older("127.0.0.2", "127.0.0.3", port), newer("127.0.0.2", "127.0.0.3", port);
    ASSERT_TRUE(older.Send(Packet("alice", "Message for QVLM", "hi")));
    // Bob learns the name from the packet, so he must have read this one before the newer socket
    // speaks; otherwise it would not be settled which connection is the older.
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    ASSERT_TRUE(newer.Send(Packet("alice", "Connect for new Chat", "bob")));
    // The answer goes by the send road, to alice's first connection, and
    // that connection is then asked to close.
    ASSERT_TRUE(older.ReadContains("SocketCommand: Double Close"));
    EXPECT_TRUE(older.received.contains("SocketCommand: Request Accept"));
    EXPECT_TRUE(older.received.contains("Connection: close"));
    // Bob only asks for the close. The peer does the closing, and his count then falls from 2 to
    // 1.
    older.Close();
    ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == 1; }));
    EXPECT_TRUE(WaitForQuiet());
    // Alice is still connected through the newer socket, so losing the older one must not report
    // her as gone.
    EXPECT_EQ(b.events.Count("ClientDisconnected|"), 0);
}

// Case counts in this comparison, unlike in the slot lookup: the answer to "alice" still travels
// on the connection of "Alice", but the two are different users, so no close is asked for.
TEST_F(ThreeMembers, NoDoubleCloseForAnotherUserOnTheSameAddress) {
    RawPeer older("127.0.0.2", "127.0.0.3", port), newer("127.0.0.2", "127.0.0.3", port);
    ASSERT_TRUE(older.Send(Packet("Alice", "Message for QVLM", "hi")));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    ASSERT_TRUE(newer.Send(Packet("alice", "Connect for new Chat", "bob")));
    ASSERT_TRUE(older.ReadContains("SocketCommand: Request Accept"));
    EXPECT_TRUE(WaitForQuiet());
    // The condition is never met, so this reads until the time is up and collects whatever might
    // still come.
    older.ReadUntil([](const QString&) { return false; }, 50);
    EXPECT_FALSE(older.received.contains("Double Close"));
}

TEST_F(ThreeMembers, HaveConnectionToIsAnsweredWithTheRouteOrItsLack) {
    RawPeer asker("127.0.0.2", "127.0.0.3", port);
    const auto ask = [&] {
        // Cleared before each question, so that the second check can't be met by the first answer.
        asker.received.clear();
        asker.Send(Packet("alice", "Have Connection to", {}, [](clsWinSockHTTP& p) {
            p.SocketForwardTo = "127.0.0.4";
            p.SocketForwardToUser = "carol";
        }));
    };
    ask();
    ASSERT_TRUE(asker.ReadContains("SocketCommand: No Route found"));
    // NOP has no effect of its own; sending it makes carol open a connection, which gives bob a
    // route to her.
    ASSERT_TRUE(Command(c, kB, "bob", "NOP"));
    ASSERT_TRUE(WaitFor([&] { return b.SlotOf("carol") <= 1000; }));
    ask();
    ASSERT_TRUE(asker.ReadContains("SocketCommand: Route found by Broadcast"));
    EXPECT_TRUE(asker.received.contains("ConnectionQuality: 15000\r\n"));
    EXPECT_TRUE(asker.received.contains("SocketForwardTo: 127.0.0.4\r\n"));
    EXPECT_TRUE(asker.received.contains("SocketForwardToUser: carol\r\n"));
}

// alice asks bob to make carol call her back; bob has no connection to
// carol and opens one, because his member list gives carol that address.
TEST_F(ThreeMembers, ConnectToNewConMakesTheTargetCallBack) {
    // Each entry permits one outgoing connection: bob may dial carol, and carol may dial alice.
    b.peers.listed["carol"] = {kC};
    c.peers.listed["alice"] = {kA};
    ASSERT_TRUE(Command(a, kB, "bob", "Connect to New Con", {}, kC, "carol"));
    EXPECT_TRUE(WaitFor([&] { return a.events.Has("BroadcastForwardingOK|127.0.0.3|bob"); }));
    EXPECT_TRUE(WaitFor([&] { return c.events.Has("FirewallOrNATRouterDetected"); }));
    EXPECT_TRUE(
        WaitFor([&] { return a.events.Has("ConnectionStillAliveIsEstablish|127.0.0.4|carol"); }));
    EXPECT_TRUE(c.Logged("BROADCAST_CONNECT_TO 127.0.0.2 / alice", 1));
    EXPECT_TRUE(a.Logged("CONNECTION_STILL_ALIVE", 1));
}

TEST_F(ThreeMembers, NoConnectionIsOpenedToAnAddressTheListDoesNotGive) {
    // Carol is listed, but at another address than the one asked for, so bob must not dial kC.
    b.peers.listed["carol"] = {"127.0.0.9"};
    ASSERT_TRUE(Command(a, kB, "bob", "Connect to New Con", {}, kC, "carol"));
    EXPECT_TRUE(WaitFor([&] { return a.Logged("Forward faild", 2); }));
    // The one slot is alice's own connection to bob; none was opened towards carol.
    EXPECT_EQ(b.UsedSlots(), 1);
    EXPECT_EQ(c.UsedSlots(), 0);

    // The call-back asked for by a relay is refused the same way.
    RawPeer relay("127.0.0.3", "127.0.0.4", port);
    relay.Send(Packet("bob", "Broadcast Connect To Destination", {}, [](clsWinSockHTTP& p) {
        p.SocketForwardTo = "127.0.0.2";
        p.SocketForwardToUser = "alice";
    }));
    // The request was handled and reported, so the missing connection to alice below is a refusal
    // and not a lost packet.
    ASSERT_TRUE(WaitFor([&] { return c.events.Has("FirewallOrNATRouterDetected"); }));
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(a.UsedSlots(), 1);
    EXPECT_EQ(a.events.Count("ConnectionStillAliveIsEstablish|"), 0);
}

TEST_F(ThreeMembers, ForwardBroadcastGoesOnlyOverAnExistingConnection) {
    // Only carol needs an entry, for calling alice back. Bob has none for carol because this
    // command never makes him dial.
    c.peers.listed["alice"] = {kA};
    ASSERT_TRUE(Command(a, kB, "bob", "ForwardBroadcast to", {}, kC, "carol"));
    EXPECT_TRUE(WaitFor([&] { return a.Logged("Forward faild", 2); }));
    EXPECT_TRUE(b.Logged("Faild Forwarding", 1));

    ASSERT_TRUE(Command(c, kB, "bob", "NOP"));
    // Bob can forward only once the NOP has tied carol's name to a slot.
    ASSERT_TRUE(WaitFor([&] { return b.SlotOf("carol") <= 1000; }));
    ASSERT_TRUE(Command(a, kB, "bob", "ForwardBroadcast to", {}, kC, "carol"));
    EXPECT_TRUE(WaitFor([&] { return a.events.Has("BroadcastForwardingOK|127.0.0.3|bob"); }));
    EXPECT_TRUE(
        WaitFor([&] { return a.events.Has("ConnectionStillAliveIsEstablish|127.0.0.4|carol"); }));
    EXPECT_TRUE(b.Logged("Successfully Forwarding", 1));
}

TEST_F(ThreeMembers, AnUnknownCommandIsAnsweredOnceAndTheAnswerNever) {
    RawPeer peer("127.0.0.2", "127.0.0.3", port);
    for (const QString& command : {QString("Bogus"), QString()}) {
        SCOPED_TRACE(command.toStdString());
        // Without this the answer from the first round would satisfy the second.
        peer.received.clear();
        peer.Send(Packet("alice", command));
        ASSERT_TRUE(peer.ReadContains("SocketCommand: Unknow PCMD"));
    }
    EXPECT_EQ(b.LogCount("Unknow Protocolcommand recived, 1\t1", 5), 2);
    peer.received.clear();
    // This is itself the answer to an unknown command. If it were answered in turn, two members
    // could send it back and forth without end.
    peer.Send(Packet("alice", "Unknow PCMD"));
    // Silence counts only after bob has handled the packet, so the log line is awaited before the
    // read.
    ASSERT_TRUE(WaitFor(
        [&] { return b.Logged("Other Client sends Unknow Protocolcommand detected, 1\t1", 5); }));
    peer.ReadUntil([](const QString&) { return false; }, 200);
    EXPECT_TRUE(peer.received.isEmpty());
}

TEST_F(ThreeMembers, CommandsWithoutAnAnswerChangeNothing) {
    RawPeer peer("127.0.0.2", "127.0.0.3", port);
    for (const char* command : {"NOP", "No Route found", "Proxy NoWaiting MSG",
                                "Broadcast forwarding", "ForwardingFaild No Connection"})
        peer.Send(Packet("alice", command));
    // One connection keeps the packets in order, so once the last one, the failed forwarding, has
    // left its log line, the four before it have been handled too.
    ASSERT_TRUE(WaitFor([&] { return b.Logged("Forward faild", 2); }));
    EXPECT_TRUE(b.events.Has("BroadcastForwardingOK|127.0.0.2|alice"));
    peer.ReadUntil([](const QString&) { return false; }, 100);
    EXPECT_TRUE(peer.received.isEmpty());
    EXPECT_EQ(b.UsedSlots(), 1);
}

} // namespace
