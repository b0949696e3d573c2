// Presence gossip between 10 members in one process, each a whole App on its
// own loopback address: after one member's state change, and after two
// opposite changes of one member 50 ms apart, the time until every other
// member lists the last state, the USER packets sent until the gossip has
// come to rest (no packet for 1 s), whether it did within 20 s, and how many
// runs ended at rest with members that still list an older state (they
// learn the last one at their next refresh). Each
// run starts from members that know each other and have announced their
// log-in; the clocks are moved past the relay period between runs.
#include "tests/client/GossipMember.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

constexpr int kMembers = 10;
constexpr qint64 kQuietMs = 1000;
constexpr qint64 kRestLimitMs = 20000;

class Group {
public:
    Group() {
        const uint16_t port = FreePort();
        for (int i = 0; i < kMembers; ++i)
            members_.push_back(std::make_unique<GossipMember>(
                QString("m%1").arg(i), QString("127.0.0.%1").arg(2 + i), port));
        std::vector<const GossipMember*> all;
        for (const auto& m : members_)
            all.push_back(m.get());
        for (const auto& m : members_) {
            m->net.app.modWinsock.LogThreshold = 2;
            m->ServerLists(all);
        }
        for (const auto& m : members_)
            m->client.SetLocalUser(m->local.LocalNick, m->local.LocalRemoteIP, 1);
        QElapsedTimer t;
        t.start();
        Rest(t, 1);
    }

    GossipMember& First() { return *members_.front(); }

    // USER lines received by all members so far.
    int64_t Packets() const {
        int64_t n = 0;
        for (const auto& m : members_)
            n += m->net.events.Count("IncomingData|USER");
        return n;
    }
    int64_t Received() const {
        int64_t n = 0;
        for (const auto& m : members_)
            n += m->net.events.lines.size();
        return n;
    }
    bool AllSee(int32_t state) const {
        for (size_t i = 1; i < members_.size(); ++i)
            if (members_[i]->client.GetClientOnlineState("m0") != state)
                return false;
        return true;
    }
    // Lets events run for ms.
    static void Run(qint64 ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    struct Outcome {
        // ms from the start until the members last came to agree, -1 when
        // they disagree at rest; until the last packet, -1 when the gossip
        // did not come to rest within kRestLimitMs.
        qint64 agreedMs = -1, restMs = -1;
    };
    // Runs until nothing arrived for kQuietMs, watching whether every other
    // member lists m0 in state.
    Outcome Rest(const QElapsedTimer& since, int32_t state) const {
        Outcome o;
        QElapsedTimer quiet;
        quiet.start();
        for (int64_t seen = Received(); since.elapsed() < kRestLimitMs;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const bool agree = AllSee(state);
            if (agree && o.agreedMs < 0)
                o.agreedMs = since.elapsed();
            else if (!agree)
                o.agreedMs = -1;
            if (Received() != seen) {
                seen = Received();
                quiet.restart();
            } else if (quiet.elapsed() >= kQuietMs) {
                o.restMs = since.elapsed() - kQuietMs;
                return o;
            }
        }
        return o;
    }
    // Past the relay period of every member.
    void MoveClocks() {
        for (const auto& m : members_)
            m->net.clock->offset += clsClient::kRelayPeriodMs + 1000;
    }

private:
    std::vector<std::unique_ptr<GossipMember>> members_;
};

// Argument 0: one change (1 to 2, the next run back); 1: 2 and, 50 ms
// later, back to 1.
void BM_GossipOfTenMembers(benchmark::State& state) {
    Group group;
    GossipMember& first = group.First();
    int32_t current = 1;
    double agreedMs = 0, agreeing = 0, restMs = 0, resting = 0, packets = 0;
    for (auto _ : state) {
        group.MoveClocks();
        const int64_t before = group.Packets();
        QElapsedTimer t;
        t.start();
        int32_t last = current == 1 ? 2 : 1;
        first.client.SetLocalUser("m0", first.local.LocalRemoteIP, last);
        if (state.range(0) == 1) {
            Group::Run(50);
            last = current;
            first.client.SetLocalUser("m0", first.local.LocalRemoteIP, last);
        }
        current = last;
        const Group::Outcome o = group.Rest(t, last);
        if (o.agreedMs >= 0) {
            agreedMs += double(o.agreedMs);
            ++agreeing;
        }
        if (o.restMs >= 0) {
            restMs += double(o.restMs);
            ++resting;
        }
        packets += double(group.Packets() - before);
        state.SetIterationTime(double(o.restMs < 0 ? kRestLimitMs : o.restMs) / 1000);
    }
    const double runs = double(state.iterations());
    // Averages over the runs that agreed, that came to rest, and all runs.
    state.counters["agree_ms"] = agreeing > 0 ? agreedMs / agreeing : -1;
    state.counters["rest_ms"] = resting > 0 ? restMs / resting : -1;
    state.counters["packets"] = packets / runs;
    state.counters["disagree_at_rest"] = runs - agreeing;
    state.counters["not_resting"] = runs - resting;
}
// Iteration time: until the gossip came to rest.
BENCHMARK(BM_GossipOfTenMembers)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
