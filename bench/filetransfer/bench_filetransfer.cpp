// The file-transfer rate on loopback against the upload budget, for the
// budgets of 128 KBit/s, 10 Mbit/s and 1 Gbit/s: two members in this process
// (127.0.0.2 sends, 127.0.0.3 receives, with a session key, so the cipher
// runs on both sides), both heartbeats driven by a 25 ms timer as the main
// window drives them. Reports the paced rate in per cent of the budget and
// the CPU time (both members together) per MiB.
#include "platform/Services.h"
#include "shell/App.h"
#include "transport/clsWinSock.h"
#include "transport/IPeerDirectory.h"
#include "transport/modWinsock.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Characters per second of one KBit/s, as the upload setting counts.
constexpr double kBytesPerKBit = 117.1875;

class Directory : public IPeerDirectory {
public:
    QStringList AddressesListedFor(const QString& nick) const override {
        return nick == "alice" ? QStringList{"127.0.0.2"} : QStringList{"127.0.0.3"};
    }
};

// Records the sender's progress and the end on either side.
class Events : public clsWinSockEvents {
public:
    QElapsedTimer clock;
    qint64 firstMs = -1, lastMs = -1;
    int32_t firstBytes = 0, lastBytes = 0;
    bool announced = false, done = false, failed = false;

    void FileTransferComplete(const QString&, const QString&, const QString&, bool abort,
                              bool fail) override {
        done = true;
        failed = failed || abort || fail;
    }
    void FiletransferProgress(const QString&, const QString&, int32_t bytes,
                              bool sending) override {
        if (!sending)
            return;
        if (firstMs < 0) {
            firstMs = clock.elapsed();
            firstBytes = bytes;
        }
        lastMs = clock.elapsed();
        lastBytes = bytes;
    }
    void IncomingFile(const QString&, const QString&, const QString&, int32_t) override {
        announced = true;
    }
    void IncomingData(const QString&, const QString&, const QString&) override { announced = true; }
    void MaxConnectionRecommed() override {}
    void FirewallOrNATRouterDetected() override {}
    void ClientDisconnected(const QString&, const QString&) override {}
    void ClientNotConnectable(const QString&, const QString&) override {}
    void DebugMessage(const QString&) override {}
    void IsListen(bool) override {}
    void ConnectionStillAliveIsEstablish(const QString&, const QString&) override {}
    void BroadcastForwardingOK(const QString&, const QString&) override {}
    void RoutingFaild(const QString&, const QString&) override {}
    void GatewayConnectionHasLost(const QString&, const QString&) override {}
    void GatewaySearchByBroadcast(const QString&, const QString&) override {}
    void GatewayFoundByBroadcast(const QString&, const QString&) override {}
    void RequestAccept(const QString&, const QString&) override {}
    void RequestRefused(const QString&, const QString&, const QString&) override {}
};

struct Member {
    Member(const QString& nick, const QString& address, uint16_t port) : app(Services::Real()) {
        modWinsock& m = app.modWinsock;
        m.Sockets.ListenAddress = address;
        m.Sockets.BindAddress = address;
        m.PeerPort = port;
        m.LocalNick = nick;
        m.LocalRemoteIP = address;
        m.LogThreshold = 6; // nothing logged
        ws = std::make_shared<clsWinSock>(clsWinSock::Context{
            app.clock, app.pump, app.ui, app.modWinsock, app.modConnection.Crypto});
        app.WinSock = ws;
        ws->SetEvents(&events);
        ws->SetPeerDirectory(&directory);
        ws->clsWinsock_StartListener();
    }
    ~Member() {
        ws->clsWinSock_UnloadAllWinSocket();
        app.WinSock.reset();
    }
    App app;
    Events events;
    Directory directory;
    std::shared_ptr<clsWinSock> ws;
};

bool Wait(const std::function<bool()>& pred, int maxMs) {
    QElapsedTimer t;
    t.start();
    // Sleeps until the next event (the heartbeat timer at the latest), so
    // that the CPU figure is the transfer's, not this loop's.
    while (!pred() && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return pred();
}

uint16_t FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.2");
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// state.range(0): the budget in KBit/s; the file is about 8 s of budget, at
// most 64 MiB.
void FileTransferRate(benchmark::State& state) {
    const double budget = double(state.range(0)) * kBytesPerKBit;
    const int size = int(std::min(budget * 8, 64.0 * 1024 * 1024));
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin"), dest = dir.filePath("dest.bin");
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 131 + i / 4099);
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    for (auto _ : state) {
        const uint16_t port = FreePort();
        Member a("alice", "127.0.0.2", port), b("bob", "127.0.0.3", port);
        a.app.modWinsock.UploadBandwidth = int32_t(budget);
        a.app.modCrypt.Keys.AddKey("127.0.0.3", "bob", "benchmark session key");
        b.app.modCrypt.Keys.AddKey("127.0.0.2", "alice", "benchmark session key");
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            a.ws->HeartBeat();
            b.ws->HeartBeat();
        });
        beat.start(25);
        a.ws->clsWinSock_SendDatas("hello", "127.0.0.3", "bob", "Message for QVLM");
        Wait([&] { return b.events.announced; }, 5000);
        b.events.announced = false;
        a.events.clock.start();
        const double cpu0 = CpuSeconds();
        a.ws->clsWinSock_SendFile(source, "127.0.0.3", "bob", "Filetransfer will starting");
        Wait([&] { return b.events.announced; }, 5000);
        b.ws->clsWinSock_SendFile(dest, "127.0.0.2", "alice", "Filetransfer OK");
        const bool ok = Wait([&] { return b.events.done; }, 120000) && !b.events.failed;
        const double cpu = CpuSeconds() - cpu0;
        const Events& e = a.events;
        const double seconds = double(e.lastMs - e.firstMs) / 1000.0;
        const double rate = seconds > 0 ? double(e.lastBytes - e.firstBytes) / seconds : 0;
        state.SetIterationTime(seconds);
        state.counters["ok"] = ok && QFile(dest).size() == size;
        state.counters["budget_Bps"] = budget;
        state.counters["rate_Bps"] = rate;
        state.counters["percent_of_budget"] = 100.0 * rate / budget;
        state.counters["cpu_ms_per_MiB"] = 1000.0 * cpu / (double(size) / (1024 * 1024));
        state.counters["chunk"] = a.app.modWinsock.FileChunkSize;
        state.counters["interval"] = a.app.modWinsock.FileChunkInterval;
        state.counters["sndbuf"] = a.app.modWinsock.SendBufferSize;
    }
}

BENCHMARK(FileTransferRate)
    ->Arg(128)
    ->Arg(10 * 1000)
    ->Arg(1000 * 1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
