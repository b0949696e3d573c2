// The file-transfer rate on loopback against the upload budget, for the
// budgets of 128 KBit/s, 10 Mbit/s and 1 Gbit/s: two members in this process
// (127.0.0.2 sends, 127.0.0.3 receives, with a session key, so the cipher
// runs on both sides), both heartbeats driven by a 25 ms timer as the main
// window drives them. Reports the paced rate in per cent of the budget and
// the CPU time (both members together) per MiB.
//
// LargeFileMemory sends a 1.5 GiB file at 1 Gbit/s to a receiver in a
// process of its own (this program started again with --receiver), so that
// each side's peak resident memory above its idle figure can be told apart
// (peak_rss_mib, goal at most 64 MiB each). The files live in a temporary
// folder under /tmp, removed at the end; about 3 GiB of disk are needed.
#include "platform/Services.h"
#include "shell/App.h"
#include "transport/clsWinSock.h"
#include "transport/IPeerDirectory.h"
#include "transport/modWinsock.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
    qint64 beforeLastMs = -1;
    int32_t beforeLastBytes = 0;
    bool announced = false, done = false, failed = false;
    std::function<void()> onIncomingFile;

    // The rate from the first step to the one before the last: the last
    // step carries only the rest of the image, though it waited a whole
    // interval.
    double Rate() const {
        const double seconds = double(beforeLastMs - firstMs) / 1000.0;
        return seconds > 0 ? double(beforeLastBytes - firstBytes) / seconds : 0;
    }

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
        beforeLastMs = lastMs;
        beforeLastBytes = lastBytes;
        lastMs = clock.elapsed();
        lastBytes = bytes;
    }
    void IncomingFile(const QString&, const QString&, const QString&, int32_t) override {
        announced = true;
        if (onIncomingFile)
            QTimer::singleShot(0, onIncomingFile);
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

// Resident memory of this process in KiB: now (VmRSS) or the peak since the
// last ResetPeakRss (VmHWM).
qint64 RssKiB(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void ResetPeakRss() {
    QFile clearRefs("/proc/self/clear_refs");
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// A file of size bytes of a pattern, written a block at a time.
void WritePattern(const QString& path, qint64 size) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(8 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((at + i) * 131 + (at + i) / 4099);
        f.write(block.constData(), std::min<qint64>(block.size(), size - at));
    }
}

// Alice's side of one transfer to bob: connect, offer, and wait until
// received() holds (at most maxMs); bob accepts when the offer comes.
bool SendTo(Member& a, const std::function<bool()>& received, const QString& source, int maxMs) {
    a.ws->clsWinSock_SendDatas("hello", "127.0.0.3", "bob", "Message for QVLM");
    a.events.clock.start();
    if (!a.ws->clsWinSock_SendFile(source, "127.0.0.3", "bob", "Filetransfer will starting"))
        return false;
    return Wait(received, maxMs) && !a.events.failed;
}

constexpr qint64 kLargeFile = 1536LL * 1024 * 1024;
constexpr double kLargeBudget = 1000 * 1000 * kBytesPerKBit;

// Drives the member's heartbeat every 25 ms on timer and lets it settle;
// answers its resident memory then (KiB), from which the peak counts.
qint64 BeatAndSettle(QTimer& timer, Member& m) {
    QObject::connect(&timer, &QTimer::timeout, [&m] { m.ws->HeartBeat(); });
    timer.start(25);
    Wait([] { return false; }, 500);
    const qint64 idle = RssKiB("VmRSS:");
    ResetPeakRss();
    return idle;
}

// The receiving side of LargeFileMemory, in a process of its own: prints
// "ready" once it listens, then, when the file is saved, one line with its
// peak resident memory above its idle figure.
int Receiver(uint16_t port, const QString& dest) {
    Member b("bob", "127.0.0.3", port);
    b.app.modCrypt.Keys.AddKey("127.0.0.2", "alice", "benchmark session key");
    b.events.onIncomingFile = [&] {
        b.ws->clsWinSock_SendFile(dest, "127.0.0.2", "alice", "Filetransfer OK");
    };
    QTimer beat;
    const qint64 idle = BeatAndSettle(beat, b);
    std::printf("ready\n");
    std::fflush(stdout);
    const bool ok = Wait([&] { return b.events.done; }, 300000) && !b.events.failed &&
                    QFile(dest).size() == kLargeFile;
    std::printf("peak_rss_mib=%.1f ok=%d\n", double(RssKiB("VmHWM:") - idle) / 1024, ok ? 1 : 0);
    return ok ? 0 : 1;
}

void LargeFileMemory(benchmark::State& state) {
    QTemporaryDir dir("/tmp/qvl-bench-XXXXXX");
    const QString source = dir.filePath("source.bin"), dest = dir.filePath("dest.bin");
    WritePattern(source, kLargeFile);
    for (auto _ : state) {
        const uint16_t port = FreePort();
        QProcess receiver;
        receiver.start(QCoreApplication::applicationFilePath(),
                       {"--receiver", QString::number(port), dest});
        QByteArray out;
        const auto read = [&] { return (out += receiver.readAllStandardOutput()); };
        if (!Wait([&] { return read().contains("ready\n"); }, 20000)) {
            state.SkipWithError("the receiver did not start");
            break;
        }
        Member a("alice", "127.0.0.2", port);
        a.app.modWinsock.UploadBandwidth = int32_t(kLargeBudget);
        a.app.modCrypt.Keys.AddKey("127.0.0.3", "bob", "benchmark session key");
        QTimer beat;
        const qint64 idle = BeatAndSettle(beat, a);
        const bool sent = SendTo(
            a, [&] { return a.events.done; }, source, 300000);
        const double senderPeak = double(RssKiB("VmHWM:") - idle) / 1024;
        Wait([&] { return read().contains("ok="); }, 120000);
        receiver.waitForFinished(10000);
        read();
        const QByteArray line = out.mid(out.indexOf("peak_rss_mib="));
        const double receiverPeak =
            QString::fromLatin1(line).section('=', 1, 1).section(' ', 0, 0).toDouble();
        state.SetIterationTime(double(a.events.lastMs - a.events.firstMs) / 1000.0);
        state.counters["ok"] = sent && line.contains("ok=1");
        state.counters["file_MiB"] = double(kLargeFile) / (1024 * 1024);
        state.counters["percent_of_budget"] = 100.0 * a.events.Rate() / kLargeBudget;
        state.counters["sender_peak_rss_mib"] = senderPeak;
        state.counters["receiver_peak_rss_mib"] = receiverPeak;
    }
}

// First, so that the sender's figure is not hidden in memory that the
// other rows left resident.
BENCHMARK(LargeFileMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// state.range(0): the budget in KBit/s; the file is about 8 s of budget, at
// most 256 MiB.
void FileTransferRate(benchmark::State& state) {
    const double budget = double(state.range(0)) * kBytesPerKBit;
    const qint64 size = qint64(std::min(budget * 8, 256.0 * 1024 * 1024));
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin"), dest = dir.filePath("dest.bin");
    WritePattern(source, size);
    for (auto _ : state) {
        const uint16_t port = FreePort();
        Member a("alice", "127.0.0.2", port), b("bob", "127.0.0.3", port);
        a.app.modWinsock.UploadBandwidth = int32_t(budget);
        a.app.modCrypt.Keys.AddKey("127.0.0.3", "bob", "benchmark session key");
        b.app.modCrypt.Keys.AddKey("127.0.0.2", "alice", "benchmark session key");
        b.events.onIncomingFile = [&] {
            b.ws->clsWinSock_SendFile(dest, "127.0.0.2", "alice", "Filetransfer OK");
        };
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            a.ws->HeartBeat();
            b.ws->HeartBeat();
        });
        beat.start(25);
        const double cpu0 = CpuSeconds();
        const bool ok = SendTo(
                            a, [&] { return b.events.done; }, source, 600000) &&
                        !b.events.failed;
        const double cpu = CpuSeconds() - cpu0;
        const Events& e = a.events;
        state.SetIterationTime(double(e.lastMs - e.firstMs) / 1000.0);
        state.counters["ok"] = ok && QFile(dest).size() == size;
        state.counters["budget_Bps"] = budget;
        state.counters["rate_Bps"] = e.Rate();
        state.counters["percent_of_budget"] = 100.0 * e.Rate() / budget;
        state.counters["cpu_ms_per_MiB"] = 1000.0 * cpu / (double(size) / (1024 * 1024));
        state.counters["chunk"] = a.app.modWinsock.FileChunkSize;
        state.counters["interval_us"] = a.app.modWinsock.FileChunkInterval;
        state.counters["sndbuf"] = a.app.modWinsock.SendBufferSize;
        QFile::remove(dest);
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
    if (argc == 4 && QByteArray(argv[1]) == "--receiver")
        return Receiver(uint16_t(QByteArray(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
