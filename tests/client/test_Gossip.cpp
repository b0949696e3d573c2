// Presence gossip between real members in one process, each on its own
// loopback address with its own connection object and buddy model.

#include "tests/client/GossipMember.h"

#include <gtest/gtest.h>

TEST(Gossip, AStateChangeReachesADirectPeerAndIsRelayedOverItsConnections) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    GossipMember a("a", "127.0.0.2", port), b("b", "127.0.0.3", port), c("c", "127.0.0.4", port);
    a.ServerLists({&b});
    b.ServerLists({&a, &c});
    c.ServerLists({&a, &b});
    // b and c already talk to each other.
    ASSERT_TRUE(b.net.Send("ALIVE", "127.0.0.4", "c"));
    ASSERT_TRUE(c.Wait([&] { return c.net.events.Count("IncomingData|ALIVE") == 1; }));

    // a goes away: it tells b (its only online member) itself; b relays to c.
    a.client.SetLocalUser("a", "127.0.0.2", 2);
    ASSERT_TRUE(b.Wait([&] { return b.client.GetClientOnlineState("a") == 2; }));
    ASSERT_TRUE(c.Wait([&] { return c.client.GetClientOnlineState("a") == 2; }));
    EXPECT_EQ(c.client.GetClientRemoteIP("a"), "127.0.0.2");

    // a logs out: b hears it from a, c only second-hand, so c keeps a until
    // its next refresh.
    a.local.LocalOnlineState = 0;
    a.client.BroadcastConnectedClients("USER|0|127.0.0.2|a");
    ASSERT_TRUE(b.Wait([&] { return b.client.GetClientOnlineState("a") == -99; }));
    c.net.app.pump.Sleep(200);
    EXPECT_EQ(c.client.GetClientOnlineState("a"), 2);
}

TEST(Gossip, APeerPosingAsAnotherMemberChangesNothing) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    GossipMember a("a", "127.0.0.2", port), eve("eve", "127.0.0.5", port);
    a.ServerLists({&eve});
    a.client.SetClient(CommandSender::Server(), "bob", "127.0.0.3", 1, "10.0.0.3", true);
    // Bob's line, but sent by eve: not bob's own word, and no state 0.
    ASSERT_TRUE(eve.net.Send("USER|10.9.9.9|0|127.0.0.5|bob", "127.0.0.2", "a"));
    ASSERT_TRUE(eve.net.Send("USER|10.9.9.9|5|127.0.0.5|bob", "127.0.0.2", "a"));
    ASSERT_TRUE(a.Wait([&] { return a.net.events.Count("IncomingData|USER") == 2; }));
    EXPECT_EQ(a.client.GetClientOnlineState("bob"), 5);
    EXPECT_EQ(a.client.AddressesListedFor("bob"), (QStringList{"127.0.0.3", "10.0.0.3"}));
}
