// Whole members in this process, over loopback sockets: a chat attempt
// agrees equal keys on both sides for many random seeds, whose encrypted
// keys hold every character the command-line escaping and the packet
// codec must carry; and the call-back through a third member runs the key
// agreement once.

#include "tests/setup/SetupMember.h"
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>
#include <QSet>

namespace {

struct WithPrivateHome {
    PrivateHome home;
};

class Exchange : public ::testing::Test, public WithPrivateHome {
protected:
    uint16_t port = FreePort();
};

// Waits (at most 5 s) while both members' events run.
bool BothStore(SetupMember& a, SetupMember& b) {
    return a.app.pump.WaitUntil([&] { return !a.KeyOf(b).isEmpty() && !b.KeyOf(a).isEmpty(); },
                                5000, 1);
}

TEST_F(Exchange, EqualKeysForManySeeds) {
    SetupMember alice("alice", "127.0.0.2", port);
    SetupMember bob("bob", "127.0.0.3", port);
    alice.Lists(bob);
    bob.Lists(alice);
    KeyLineTap tap(*bob.app.ConnectionBuilder);
    CommandHandlers handlers = bob.app.modConnection.Parser.Handlers();
    handlers.ConnectionSetup = &tap;
    bob.app.modConnection.Parser.SetHandlers(handlers);

    // The characters the escaping turns into two and the codec must not cut.
    const QList<QChar> special = {u'\r', u'\n', u'|', u'\\', QChar(0)};
    QSet<QChar> seen;
    constexpr int kSeeds = 64;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        alice.random->Seed(seed);
        bob.random->Seed(1000 + seed);
        alice.Connect(bob);
        ASSERT_TRUE(BothStore(alice, bob));
        EXPECT_EQ(alice.KeyOf(bob).size(), 64);
        EXPECT_EQ(alice.KeyOf(bob), bob.KeyOf(alice));
        ASSERT_EQ(tap.keyLines.size(), seed);
        EXPECT_EQ(tap.keyLines.back().size(), 100);
        for (const QChar c : special)
            if (tap.keyLines.back().contains(c))
                seen.insert(c);
        alice.Reset();
        bob.Reset();
    }
    for (const QChar c : special)
        EXPECT_TRUE(seen.contains(c)) << "no key line held character " << int(c.unicode());
}

// bob listens where alice cannot reach it; carol holds a connection from
// bob and relays alice's call-back request.
TEST_F(Exchange, TheCallBackRunsTheKeyAgreementOnce) {
    SetupMember alice("alice", "127.0.0.2", port);
    SetupMember bob("bob", "127.0.0.3", port, "127.0.0.4");
    SetupMember carol("carol", "127.0.0.5", port);
    for (SetupMember* m : {&alice, &bob, &carol})
        for (SetupMember* other : {&alice, &bob, &carol})
            if (m != other)
                m->Lists(*other);
    KeyLineTap tap(*bob.app.ConnectionBuilder);
    CommandHandlers handlers = bob.app.modConnection.Parser.Handlers();
    handlers.ConnectionSetup = &tap;
    bob.app.modConnection.Parser.SetHandlers(handlers);
    ASSERT_TRUE(
        bob.app.WinSock->clsWinSock_SendDatas("ALIVE", "127.0.0.5", "carol", "Message for QVLM"));

    alice.Connect(bob);
    ASSERT_TRUE(BothStore(alice, bob));
    EXPECT_EQ(alice.KeyOf(bob), bob.KeyOf(alice));
    // A late acceptance of the request after the call-back starts nothing.
    alice.app.pump.Sleep(300);
    EXPECT_EQ(tap.basics, 1);
    EXPECT_EQ(tap.keyLines.size(), 1);
    EXPECT_FALSE(alice.app.ConnectionBuilder->KeepsOwnAttempt("bob"));
    EXPECT_TRUE(alice.ui->boxes.isEmpty());
}

} // namespace
