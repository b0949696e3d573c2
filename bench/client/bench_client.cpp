// The buddy model with 1000 members: a login answer applied, one member's
// state change, and a refresh with 10 changed and 10 gone; each through
// the parser as the server's answer arrives.
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "protocol/clsClient.h"
#include "protocol/CParser.h"
#include "protocol/modClient.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kMembers = 1000;

// Counts the events instead of writing them down.
class CountingEvents : public clsClientEvents {
public:
    void DataChange(const QString&, const QString&, int32_t, int32_t) override { ++count; }
    void NewClient(const QString&, const QString&, int32_t, int32_t) override { ++count; }
    void RemoveClient(const QString&, int32_t) override { ++count; }
    void ClientConnectionError(const QString&) override { ++count; }
    int64_t count = 0;
};

// Counts the sends; every member listed as reachable is.
class CountingSender : public IPacketSender {
public:
    bool clsWinSock_SendDatas(const QString&, const QString&, const QString&, const QString&,
                              const QString&, const QString&, bool, bool, const QString&,
                              int32_t) override {
        ++sends;
        return true;
    }
    bool clsWinSock_SendFile(const QString&, const QString&, const QString&,
                             const QString&) override {
        return true;
    }
    QSet<QString> ReachableUsers() const override { return reachable; }
    QSet<QString> reachable;
    int64_t sends = 0;
};

QString UserLine(int i, int state) {
    return QString("USER|10.%1.%2.1|%3|84.%1.%2.7|member%4")
        .arg(i / 250)
        .arg(i % 250)
        .arg(state)
        .arg(i);
}

// A server answer listing members [0, count) with the given state, except
// those that changed (state 5) and those left out.
QString Answer(int count, int changedFrom = -1, int changed = 0) {
    QStringList lines{"OK|84.0.0.1", "PARAM|sessid|abc", "PARAM|refresh|5"};
    for (int i = 0; i < count; ++i)
        lines << UserLine(i, i >= changedFrom && i < changedFrom + changed ? 5 : 1);
    return lines.join("\r\n");
}

// One member's model with 50 friends, `connected` of the members
// reachable over existing connections, and the parser that feeds it.
struct Model {
    explicit Model(int connected) {
        QStringList friends;
        for (int i = 0; i < 50; ++i)
            friends << QString("member%1").arg(i * 20);
        settings.values["ClientRelationship\\Friends"] = friends.join(',');
        for (int i = 0; i < connected; ++i)
            sender.reachable.insert(QString("member%1").arg(i * kMembers / connected));
        local.LocalNick = "me";
        local.LocalRemoteIP = "84.0.0.1";
        client.SetEvents(&events);
        client.LoadClientsLists();
        CommandHandlers handlers;
        handlers.ClientList = &client;
        parser.SetHandlers(handlers);
    }
    void Parse(const QString& answer) { parser.Parse(answer, CommandSender::Server()); }

    CallLog log;
    ManualClock clock;
    Clock realClock;
    Pump pump{realClock};
    RandomSource random;
    ScriptedUi ui;
    MemorySettings settings;
    CountingSender sender;
    RecordingWindowFactory windows{log};
    modClient local;
    clsClient client{clsClientContext{local, settings, sender, pump, clock, random, ui, windows}};
    CountingEvents events;
    CParser parser;
};

void BM_LoginAnswerOfThousand(benchmark::State& state) {
    Model m(int(state.range(0)));
    const QString answer = Answer(kMembers);
    for (auto _ : state) {
        m.client.ClearClientList();
        m.local.LocalNick = "me";
        m.Parse(answer);
    }
    state.counters["members"] = m.client.Count();
    state.counters["sends"] =
        benchmark::Counter(double(m.sender.sends), benchmark::Counter::kAvgIterations);
}
// Argument: members with a connection, to which every newly listed member
// is relayed.
BENCHMARK(BM_LoginAnswerOfThousand)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_OneStateChangeAmongThousand(benchmark::State& state) {
    Model m(int(state.range(0)));
    m.Parse(Answer(kMembers));
    int flip = 0;
    for (auto _ : state) {
        // Past the relay period, so that every change is relayed.
        m.clock.now += clsClient::kRelayPeriodMs;
        m.Parse(UserLine(510, 2 + (flip++ & 1)));
    }
    state.counters["members"] = m.client.Count();
    state.counters["sends"] =
        benchmark::Counter(double(m.sender.sends), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneStateChangeAmongThousand)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RefreshTenChangedTenGone(benchmark::State& state) {
    Model m(int(state.range(0)));
    const QString full = Answer(kMembers);
    // Members 0..989 listed, 500..509 with a new state: 990..999 are gone.
    const QString refresh = Answer(kMembers - 10, 500, 10);
    m.Parse(full);
    for (auto _ : state) {
        m.client.DoLoggedInCheck(true);
        m.Parse(refresh);
        m.client.DoLoggedInCheck(false);
        state.PauseTiming();
        m.Parse(full);
        state.ResumeTiming();
    }
    state.counters["members"] = m.client.Count();
    state.counters["sends"] =
        benchmark::Counter(double(m.sender.sends), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshTenChangedTenGone)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
