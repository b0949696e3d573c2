/*
 * Drives HeartBeat by hand over real loopback connections and moves the member's clock offset
 * instead of sleeping. The Idle tests connect raw peers to bob and check when idle connections are
 * closed and how often the clock is read. The Polling tests let alice send to bob, then beat on
 * alice's side and count the polls that reach bob's log. Each test first waits until its packets
 * have arrived, as a beat before that would see connections without a nick.
 */
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3";
constexpr qint64 kMinute = 60 * 1000;

struct Idle : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember b{"bob", kB, port};
    std::vector<std::unique_ptr<RawPeer>> peers;

    // n connections from different members, each with one packet.
    void Connect(int n) {
        for (int i = 0; i < n; ++i) {
            peers.push_back(std::make_unique<RawPeer>("127.0.0.2", "127.0.0.3", port));
            peers.back()->Send(Packet("m" + QString::number(i), "NOP"));
            // The listener's backlog is short: let it accept before the next.
            ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == i + 1; }));
        }
        // A used slot may not have handled its packet yet, so this waits until n of the slots 0 to
        // 1000 have their user pinned. Without it m0 might still be nameless when it is closed.
        ASSERT_TRUE(WaitFor([&] {
            int named = 0;
            for (int i = 0; i <= 1000; ++i)
                named += b.ws->Slot(i).UserPinned ? 1 : 0;
            return named == n;
        }));
    }
};

TEST_F(Idle, WithMoreThanTwentyActiveConnectionsIdleOnesAreClosedDownToTwenty) {
    Connect(23);
    b.ws->HeartBeat();
    EXPECT_EQ(b.ws->ActiveSlotCount(), 23);
    // The beat before found 23 active connections. After 16 minutes all of them are idle, yet just
    // 23 - 20 = 3 are closed, m0 among them.
    b.clock->offset += 16 * kMinute;
    b.ws->HeartBeat();
    EXPECT_EQ(b.events.Count("ClientDisconnected|"), 3);
    EXPECT_TRUE(b.events.Has("ClientDisconnected|127.0.0.2|m0"));
    EXPECT_EQ(b.UsedSlots(), 20);
    // Idle connections are not counted: the next pass closes nothing.
    EXPECT_EQ(b.ws->ActiveSlotCount(), 0);
    b.ws->HeartBeat();
    EXPECT_EQ(b.UsedSlots(), 20);
}

TEST_F(Idle, WithTwentyActiveConnectionsNoneIsEverClosed) {
    Connect(20);
    b.ws->HeartBeat();
    b.clock->offset += 600 * kMinute;
    b.ws->HeartBeat();
    b.ws->HeartBeat();
    EXPECT_EQ(b.UsedSlots(), 20);
    EXPECT_EQ(b.events.Count("ClientDisconnected|"), 0);
}

TEST_F(Idle, FifteenWholeMinutesAreNotYetIdle) {
    Connect(21);
    b.ws->HeartBeat();
    // This is 959 s, still 15 whole minutes; the test above closes at 960 s. 21 connections are
    // one more than the twenty that stay, so an idle one would be closed here.
    b.clock->offset += 15 * kMinute + 59 * 1000;
    b.ws->HeartBeat();
    EXPECT_EQ(b.UsedSlots(), 21);
    EXPECT_EQ(b.ws->ActiveSlotCount(), 21);
}

// The beat runs 40 times a second over the whole table: idle slots cost no
// clock reading of their own.
TEST_F(Idle, ABeatOverIdleSlotsReadsTheClockOnce) {
    Connect(30);
    const int64_t before = b.clock->reads;
    b.ws->HeartBeat();
    EXPECT_EQ(b.clock->reads - before, 1);
    EXPECT_EQ(b.ws->ActiveSlotCount(), 30);
}

struct Polling : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};

    int Polls() const { return b.LogCount("SocketCommand: Proxy Get Waitig MSG", 1); }
};

TEST_F(Polling, BehindAProxyEveryConnectionIsPolledAfterFifteenSeconds) {
    a.app.modWinsock.ProxyEnabled = true;
    ASSERT_TRUE(a.Send("hi", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    a.clock->offset += 15 * 1000;
    a.ws->HeartBeat();
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(Polls(), 0);
    // Exactly 15 s gave no poll; 16 s is past the interval.
    a.clock->offset += 1000;
    a.ws->HeartBeat();
    ASSERT_TRUE(WaitFor([&] { return Polls() == 1; }));
    // The poll restarted the interval.
    a.ws->HeartBeat();
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(Polls(), 1);
}

TEST_F(Polling, WithoutTheProxySettingNothingIsPolled) {
    ASSERT_TRUE(a.Send("hi", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    a.clock->offset += 3600 * 1000;
    a.ws->HeartBeat();
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(Polls(), 0);
}

TEST_F(Polling, AHeartBeatInsideARunningOneDoesNothing) {
    a.app.modWinsock.ProxyEnabled = true;
    ASSERT_TRUE(a.Send("hi", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    a.clock->offset += 20 * 1000;
    // The poll's send lets events run: this tick comes inside it.
    QTimer::singleShot(0, [&] { a.ws->HeartBeat(); });
    a.ws->HeartBeat();
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(Polls(), 1);
}

} // namespace
