/*
 * Runs several members in one process, each at its own loopback address, and checks how messages
 * pass through a gateway and how the route table learns, loses and regains a way. A test sends
 * through one member or a raw peer, then waits for an event or log line of the member concerned,
 * because delivery goes through real sockets and is not finished when the send returns. The route
 * states compared here are 3 before a route is known, 0 while one can be used, 2 during a search
 * and 1 after a search has run out. Connections have to exist before a forward names them by slot,
 * so the fixture builds its chain first.
 */
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kC = "127.0.0.4", kD = "127.0.0.5";

// alice reaches carol only through bob: alice is connected to bob, bob to
// carol. Everybody lists everybody at their addresses.
struct Routing : ::testing::Test {
    // Declared before the members, because fields are initialised in this order and each member
    // takes the port in its constructor. One port serves them all since their addresses differ.
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};
    WinSockMember c{"carol", kC, port};

    void SetUp() override {
        // The lists have to be filled before the first message. Dave is listed here although the
        // fixture does not start him, so a test can ask for a member that is known but not
        // connected.
        for (WinSockMember* m : {&a, &b, &c})
            m->peers.listed = {{"alice", {kA}}, {"bob", {kB}}, {"carol", {kC}}, {"dave", {kD}}};
        // Only these two links are made. Alice and carol get no connection of their own, so what
        // passes between them has to go through bob.
        Connect(a, b, kB, "bob");
        Connect(b, c, kC, "carol");
    }

    static void Connect(WinSockMember& from, WinSockMember& to, const QString& ip,
                        const QString& nick) {
        // The count is taken before the send, so a member that already has messages can be the
        // target. Carol holds one hello from bob when dave connects to her, and the wait then ends
        // at two.
        const int before = to.events.Count("IncomingData|");
        ASSERT_TRUE(from.Send("hello", ip, nick));
        ASSERT_TRUE(WaitFor([&] { return to.events.Count("IncomingData|") == before + 1; }));
    }

    // alice's explicit send to carol through her connection to bob.
    bool SendThroughBob(const QString& message) {
        // Bob's address and nick name the next hop, carol's the final destination. The last
        // argument is the slot of the connection to use, so bob must already be connected to
        // alice.
        return a.ws->clsWinSock_SendDatas(message, kB, "bob", "Message for QVLM", kC, "carol", true,
                                          false, "Forward Message to", a.SlotOf("bob"));
    }
};

TEST_F(Routing, AMessageGoesThroughTheGatewayAndTheAnswerFindsTheWayBack) {
    // Carol has heard only from bob so far, so she has no route to alice. This makes the 0 after
    // the forwarded message a real change.
    EXPECT_EQ(c.ws->GetRouteState(kA, "alice"), 3);
    ASSERT_TRUE(SendThroughBob("hi carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Has("IncomingData|hi carol|127.0.0.2|alice"); }));
    // carol learned the way back through bob's connection, which keeps bob's nick.
    EXPECT_EQ(c.ws->GetRouteState(kA, "alice"), 0);
    const int32_t viaBob = c.SlotOf("bob");
    EXPECT_EQ(c.ws->Routes().back().Gateway, viaBob);
    EXPECT_EQ(c.ws->Slot(viaBob).UserName, "bob");
    EXPECT_TRUE(c.Logged("Successful Message routed", 1));
    EXPECT_TRUE(b.Logged("Routing Forward to 127.0.0.4 / carol", 1));
    // Bob passes the message on without reporting it as one of his own.
    EXPECT_EQ(b.events.Count("IncomingData|hi carol"), 0);

    // Both now route by the table alone, without a direct connection.
    ASSERT_TRUE(a.Send("again", kC, "carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Has("IncomingData|again|127.0.0.2|alice"); }));
    ASSERT_TRUE(c.Send("back", kA, "alice"));
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("IncomingData|back|127.0.0.4|carol"); }));
    // One used slot on each side shows that neither send opened a direct connection: both went
    // over the existing connection to bob.
    EXPECT_EQ(a.UsedSlots(), 1);
    EXPECT_EQ(c.UsedSlots(), 1);
}

TEST_F(Routing, AGatewayWithoutAConnectionAnswersCantRouting) {
    // Dave is listed but not running, so bob has no connection to pass the message on with. His
    // answer travels back to alice, where it becomes the RoutingFaild event with dave's address
    // and nick.
    ASSERT_TRUE(a.ws->clsWinSock_SendDatas("for dave", kB, "bob", "Message for QVLM", kD, "dave",
                                           true, false, "Forward Message to", a.SlotOf("bob")));
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("RoutingFaild|127.0.0.5|dave"); }));
    EXPECT_TRUE(b.Logged("Routing Forward faild to 127.0.0.5 / dave", 1));
    EXPECT_TRUE(a.Logged("Cant Route To: 127.0.0.5 / dave", 1));
    EXPECT_EQ(a.events.Count("IncomingData|"), 0);
    EXPECT_EQ(b.events.Count("IncomingData|for dave"), 0);
    // Still just the connections to alice and carol: bob did not try to reach dave himself.
    EXPECT_EQ(b.UsedSlots(), 2);
}

TEST_F(Routing, ALostGatewayStartsASearchThatEndsUnanswered) {
    ASSERT_TRUE(SendThroughBob("hi carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Count("IncomingData|hi carol") == 1; }));
    // Read while bob is still connected, because the log line checked below names the slot of the
    // gateway that was lost.
    const int32_t gateway = a.SlotOf("bob");
    ASSERT_EQ(a.ws->GetRouteState(kC, "carol"), 0);

    b.ws->clsWinSock_UnloadAllWinSocket();
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("GatewaySearchByBroadcast|127.0.0.4|carol"); }));
    EXPECT_EQ(
        a.LogCount("Gateway has lost, Searching by Broadcast: " + QString::number(gateway), 3), 1);
    EXPECT_EQ(a.ws->GetRouteState(kC, "carol"), 2);
    // A heartbeat while the search is still young reports no loss. Only the next one, with the
    // clock 3000 ms further on, ends the search and turns state 2 into 1.
    a.ws->HeartBeat();
    EXPECT_EQ(a.events.Count("GatewayConnectionHasLost|"), 0);
    // Moving the member's clock forward replaces three seconds of real waiting.
    a.clock->offset += 3000;
    a.ws->HeartBeat();
    EXPECT_TRUE(a.events.Has("GatewayConnectionHasLost|127.0.0.4|carol"));
    EXPECT_EQ(a.ws->GetRouteState(kC, "carol"), 1);
    // carol lost her way to alice too, and nobody was left to ask.
    ASSERT_TRUE(WaitFor([&] { return c.ws->GetRouteState(kA, "alice") == 2; }));
}

// With dave connected to both alice and carol, the search finds him: alice
// asks dave, dave has carol, and alice's route goes through dave from then on.
TEST_F(Routing, ALostGatewayIsReplacedByTheMemberThatAnswersTheSearch) {
    WinSockMember d{"dave", kD, port};
    d.peers.listed = a.peers.listed;
    // Both of dave's connections must stand before bob goes: alice's so that her search reaches
    // dave, carol's so that he has a way to offer.
    Connect(a, d, kD, "dave");
    Connect(d, c, kC, "carol");
    ASSERT_TRUE(SendThroughBob("hi carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Count("IncomingData|hi carol") == 1; }));

    b.ws->clsWinSock_UnloadAllWinSocket();
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("GatewaySearchByBroadcast|127.0.0.4|carol"); }));
    ASSERT_TRUE(WaitFor([&] { return a.ws->GetRouteState(kC, "carol") == 0; }));
    EXPECT_TRUE(d.Logged("ROUTING_SEARCH_ROUTE_TO", 1));
    // The route is usable as soon as the offer is taken, before any heartbeat. The heartbeat then
    // reports the outcome, and it must be the found event, not the lost one.
    a.ws->HeartBeat();
    EXPECT_TRUE(a.events.Has("GatewayFoundByBroadcast|127.0.0.4|carol"));
    EXPECT_EQ(a.events.Count("GatewayConnectionHasLost|"), 0);
    EXPECT_EQ(a.ws->Routes().back().Gateway, a.SlotOf("dave"));
    // The quality kept with the route is the upload bandwidth of the member that made the offer.
    EXPECT_EQ(a.ws->Routes().back().Quality, d.app.modWinsock.UploadBandwidth);

    ASSERT_TRUE(a.Send("via dave", kC, "carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Has("IncomingData|via dave|127.0.0.2|alice"); }));
    EXPECT_TRUE(d.Logged("Routing Forward to 127.0.0.4 / carol", 1));
}

// alice searches for carol after bob is gone; carol meanwhile connects to
// her directly: an offer of a way to carol changes nothing then.
TEST_F(Routing, NoOfferReplacesADirectConnection) {
    ASSERT_TRUE(SendThroughBob("hi carol"));
    ASSERT_TRUE(WaitFor([&] { return c.events.Count("IncomingData|hi carol") == 1; }));
    b.ws->clsWinSock_UnloadAllWinSocket();
    ASSERT_TRUE(WaitFor([&] { return a.ws->GetRouteState(kC, "carol") == 2; }));
    // Both sides must have noticed the loss. While carol's route still counted as usable, her
    // hello could go towards bob instead of opening a direct connection.
    ASSERT_TRUE(WaitFor([&] { return c.ws->GetRouteState(kA, "alice") == 2; }));
    Connect(c, a, kA, "alice");
    // The raw peer speaks from dave's listed address, so the offer is refused because of the
    // direct connection and not because of its sender.
    RawPeer dave("127.0.0.5", "127.0.0.2", port);
    ASSERT_TRUE(dave.Send(Packet("dave", "Route found by Broadcast", {}, [](clsWinSockHTTP& p) {
        p.SocketForwardTo = "127.0.0.4";
        p.SocketForwardToUser = "carol";
        p.SocketConnectionQuality = 5000;
    })));
    ASSERT_TRUE(WaitFor([&] {
        return a.Logged("Route offer refused, beside a direct connection: 127.0.0.4 / carol", 3);
    }));
    // An accepted offer would have turned the state to 0.
    EXPECT_EQ(a.ws->GetRouteState(kC, "carol"), 2);
}

TEST_F(Routing, AGatewayLossWithoutRoutesDoesNothing) {
    c.ws->clsWinSock_UnloadAllWinSocket();
    // Bob's links are direct and no route runs through carol, so her going is a plain disconnect
    // and starts no search.
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("ClientDisconnected|") == 1; }));
    EXPECT_EQ(b.events.Count("GatewaySearchByBroadcast|"), 0);
    EXPECT_FALSE(b.Log().contains("Gateway has lost"));
}

// A peer that claims to forward for somebody: only a listed gateway, on its
// own connection from its listed address, speaking for a member the list
// holds at that address, is taken, and only then is a route through it kept.
TEST_F(Routing, AForwardedMessageCountsOnlyFromAListedGatewayForAListedMember) {
    const struct {
        const char* gatewayAt;
        const char* gateway;
        const char* from;
        const char* fromUser;
        bool taken;
    } cases[] = {
        {"127.0.0.3", "bob", "127.0.0.2", "alice", true},
        {"127.0.0.3", "bob", "127.0.0.9", "alice", false}, // alice, but not at her address
        {"127.0.0.3", "bob", "127.0.0.2", "mallory", false},
        {"127.0.0.3", "bob", "", "alice", false},
        {"127.0.0.6", "mallory", "127.0.0.2", "alice", false}, // a stranger as gateway
        {"127.0.0.6", "bob", "127.0.0.2", "alice", false},     // bob, not at his address
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.gateway) + " for " + k.from + " " + k.fromUser);
        // Each case gets a new member, so a route or log line left by one case cannot satisfy the
        // next. It is gone at the end of the round, which frees its address and port for the
        // following one.
        WinSockMember m{"mike", kD, port};
        m.peers.listed = {{"alice", {kA}}, {"bob", {kB}}};
        RawPeer peer(k.gatewayAt, "127.0.0.5", port);
        ASSERT_TRUE(peer.connected);
        ASSERT_TRUE(
            peer.Send(Packet(k.gateway, "Message for QVLM", "claimed", [&](clsWinSockHTTP& p) {
                p.SocketCommandRouting = "Message Forwarded";
                p.SocketForwardTo = k.from;
                p.SocketForwardToUser = k.fromUser;
            })));
        if (k.taken) {
            ASSERT_TRUE(
                WaitFor([&] { return m.events.Has("IncomingData|claimed|127.0.0.2|alice"); }));
            EXPECT_EQ(m.ws->GetRouteState(kA, "alice"), 0);
            // The gateway's connection keeps the gateway's address.
            EXPECT_EQ(m.ws->Slot(m.SlotOf(k.gateway)).RemoteIP, k.gatewayAt);
        } else {
            // A dropped message raises no event, so the log line is the sign that it was handled.
            // Without this wait the zero counts below could pass merely because nothing had
            // arrived yet.
            ASSERT_TRUE(WaitFor([&] {
                return m.Log().contains("Forwarded message ") && m.Log().contains(" dropped: ");
            }));
            EXPECT_EQ(m.events.Count("IncomingData|"), 0);
            EXPECT_TRUE(m.ws->Routes().empty());
        }
    }
}

TEST_F(Routing, ALanRouteGoesOnlyToAListedAddress) {
    RawPeer peer("127.0.0.2", "127.0.0.3", port);
    ASSERT_TRUE(peer.Send(Packet("alice", "Message for QVLM", "lan", [&](clsWinSockHTTP& p) {
        p.SocketCommandRouting = "Connect LAN Host and Route";
        p.SocketForwardTo = "127.0.0.9";
        p.SocketForwardToUser = "carol";
    })));
    ASSERT_TRUE(peer.ReadContains("SocketCommandRouting: Cant Routing"));
    EXPECT_TRUE(b.Logged("Route to an unlisted address refused: 127.0.0.9 / carol", 3));

    // The same connection is used again, so the refusal must have left it open. With carol's
    // listed address bob passes the message on, and carol sees alice as its sender.
    ASSERT_TRUE(peer.Send(Packet("alice", "Message for QVLM", "lan", [&](clsWinSockHTTP& p) {
        p.SocketCommandRouting = "Connect LAN Host and Route";
        p.SocketForwardTo = kC;
        p.SocketForwardToUser = "carol";
    })));
    ASSERT_TRUE(WaitFor([&] { return c.events.Has("IncomingData|lan|127.0.0.2|alice"); }));
}

// Offers answer alice's search for carol, which began when zed, her gateway
// to carol, went away.
TEST(RouteTable, TheLaterEntryForANickDecidesAndAnOfferNeedsQuality) {
    const uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    // Carol has two listed addresses, because a forwarded message counts only for an address on
    // the list. The second one is needed for the entry learned at the end.
    a.peers.listed = {{"carol", {kC, "10.0.0.4"}}, {"bob", {kB}}, {"dave", {kD}}};
    RawPeer first("127.0.0.3", "127.0.0.2", port), second("127.0.0.5", "127.0.0.2", port);
    ASSERT_TRUE(first.Send(Packet("bob", "NOP")));
    ASSERT_TRUE(second.Send(Packet("dave", "NOP")));
    {
        RawPeer zed("127.0.0.6", "127.0.0.2", port);
        ASSERT_TRUE(zed.Send(Packet("zed", "NOP")));
        ASSERT_TRUE(WaitFor([&] { return a.SlotOf("zed") <= 1000 && a.SlotOf("dave") <= 1000; }));
        // This send enters zed as the gateway to carol. When the block ends his connection goes
        // too, and the entry is left searching.
        ASSERT_TRUE(a.ws->clsWinSock_SendDatas("x", "127.0.0.6", "zed", "Message for QVLM", kC,
                                               "carol", true, false, "Forward Message to",
                                               a.SlotOf("zed")));
    }
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("GatewaySearchByBroadcast|127.0.0.4|carol"); }));
    // Refused offers leave the table as it was, so the tests wait for one more log line of the
    // command than before the send. Only then does an unchanged gateway prove anything.
    const auto handled = [&](const char* command, int before) {
        return WaitFor(
            [&] { return a.LogCount(QString("SocketCommand: ") + command, 1) > before; });
    };
    const auto offer = [&](RawPeer& peer, const char* nick, int quality) {
        const int before = a.LogCount("SocketCommand: Route found by Broadcast", 1);
        ASSERT_TRUE(peer.Send(Packet(nick, "Route found by Broadcast", {}, [&](clsWinSockHTTP& p) {
            p.SocketForwardTo = kC;
            p.SocketForwardToUser = "carol";
            p.SocketConnectionQuality = quality;
        })));
        ASSERT_TRUE(handled("Route found by Broadcast", before));
    };
    offer(first, "bob", 5000); // the entry has no gateway: taken
    const int32_t viaBob = a.SlotOf("bob"), viaDave = a.SlotOf("dave");
    // The nick is found whatever its case.
    ASSERT_EQ(a.ws->GetRouteState(kC, "CAROL"), 0);
    EXPECT_EQ(a.ws->Routes().front().Gateway, viaBob);
    // 6000 beats bob's 5000, and his 7000 then beats dave's 6000. Each better offer changes the
    // gateway of the same entry, which is why the table still has one row after four offers.
    offer(second, "dave", 6000);
    EXPECT_EQ(a.ws->Routes().front().Gateway, viaDave);
    offer(first, "bob", 7000);
    EXPECT_EQ(a.ws->Routes().front().Gateway, viaBob);
    offer(second, "dave", 6000); // lower than bob's: kept
    EXPECT_EQ(a.ws->Routes().front().Gateway, viaBob);
    ASSERT_EQ(a.ws->Routes().size(), 1u);

    // A second address for carol, learned from a message dave forwards:
    // sends to carol use it.
    const int before = a.LogCount("SocketCommand: Message for QVLM", 1);
    ASSERT_TRUE(second.Send(Packet("dave", "Message for QVLM", "from carol", [](clsWinSockHTTP& p) {
        p.SocketCommandRouting = "Message Forwarded";
        p.SocketForwardTo = "10.0.0.4";
        p.SocketForwardToUser = "carol";
    })));
    ASSERT_TRUE(handled("Message for QVLM", before));
    ASSERT_EQ(a.ws->Routes().size(), 2u);
    EXPECT_EQ(a.ws->GetRouteState("10.0.0.4", "carol"), 0);
    // Emptied so that the match below can come only from the send that follows.
    second.received.clear();
    // The send names carol's first address, whose entry leads to bob, yet dave gets the message:
    // the later entry for the nick decides.
    ASSERT_TRUE(a.Send("to carol", kC, "carol"));
    EXPECT_TRUE(second.ReadContains("SocketForwardToUser: carol"));
}

} // namespace
