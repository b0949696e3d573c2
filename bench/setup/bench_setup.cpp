// The connection set-up between whole members on loopback: the time from
// ConnectClient to the session key stored on both sides, directly and by
// call-back through a relaying member (p50 and p99 over 50 attempts), and
// the CPU time of the numbers of one key agreement (both sides' PowerMod
// calls, the prime search, the key and its encryption).
#include "protocol/CKeyExchange.h"
#include "tests/setup/SetupMember.h"
#include "tests/transport/WinSockMember.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <QElapsedTimer>

namespace {

// Lets events run without sleeping until pred() holds (at most 10 s).
bool Spin(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return pred();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// alice reaches bob; with callBack bob listens where alice cannot connect,
// and carol, which holds a connection from bob, relays the call-back.
void SetUp(benchmark::State& state, bool callBack) {
    PrivateHome home;
    const uint16_t port = FreePort();
    SetupMember alice("alice", "127.0.0.2", port);
    SetupMember bob("bob", "127.0.0.3", port, callBack ? "127.0.0.4" : "");
    SetupMember carol("carol", "127.0.0.5", port);
    for (SetupMember* m : {&alice, &bob, &carol})
        for (SetupMember* other : {&alice, &bob, &carol})
            if (m != other)
                m->Lists(*other);
    bob.app.WinSock->clsWinSock_SendDatas("ALIVE", "127.0.0.5", "carol", "Message for QVLM");
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        alice.Connect(bob);
        if (!Spin([&] { return !alice.KeyOf(bob).isEmpty() && !bob.KeyOf(alice).isEmpty(); })) {
            state.SkipWithError("no key agreed");
            return;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        alice.Reset();
        bob.Reset();
        // The attempt's record goes with the main window's handler; the
        // next attempt starts on a quiet road.
        Spin([&] { return !alice.app.ConnectionBuilder->KeepsOwnAttempt("zzz"); });
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

void BM_SetUpDirect(benchmark::State& state) {
    SetUp(state, false);
}
BENCHMARK(BM_SetUpDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_SetUpByCallBack(benchmark::State& state) {
    SetUp(state, true);
}
BENCHMARK(BM_SetUpByCallBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Both sides' numbers of one agreement, the session key and its sealing and
// opening.
void BM_KeyAgreementCpu(benchmark::State& state) {
    RandomSource random;
    CKeyExchange a(random), b(random);
    ManualClock clock;
    CKeys keys;
    CCrypto crypto(clock, keys);
    for (auto _ : state) {
        const float p = a.Create_p(), g = a.Create_g(), x = a.Create_g(), y = b.Create_g();
        const float alpha = a.Create_alpha(g, x, p);
        const float beta = b.Create_alpha(g, y, p);
        const float kb = b.Create_k(alpha, y, p);
        const float ka = a.Create_k(beta, x, p);
        const QString key = a.CreateKey(64);
        QByteArray sealed, opened;
        crypto.Crypt(ansi::ToBytes(key), sealed, QString::number(int32_t(ka)), false, 8, true, {});
        crypto.Crypt(sealed, opened, QString::number(int32_t(kb)), true, 8, true, {});
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_KeyAgreementCpu)->Unit(benchmark::kMicrosecond);

} // namespace
