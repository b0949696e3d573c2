// The connection object on loopback: packets per second through one slot,
// the one-way latency of a packet (the sender's 1 ms step; a notification
// that finds the socket window's queue empty is handed out on the next turn
// of the loop), and the CPU that 1000 open, idle slots cost while the
// heartbeat runs every 25 ms as in the program. Readiness of all sockets
// comes from one epoll set behind a single notifier, and the socket window's
// drain timer runs only while notifications wait, so the idle figure is the
// heartbeat's walk of the table and its wake-ups, not a cost per open
// connection (QVL_BENCH_NO_HEARTBEAT=1 shows the loop alone).
//
// BM_ProgramWithNoConnection starts the program itself (QVLDovadarav beside
// this binary, offscreen, with folders of its own) and measures its CPU
// while it sits idle with no connection; beside it, the same figure for a
// program that does nothing but run one 25 ms timer, the pump timer's
// period, which the program keeps: the floor on this machine.
//
// The hostile row: one member under a flood and slow senders while a
// well-behaved peer asks it questions.
#include "tests/transport/WinSockMember.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <sys/resource.h>
#include <thread>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3";

// Lets events run without sleeping until pred() holds (at most 10 s).
bool Spin(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return pred();
}

struct Pair {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};
    Pair() {
        a.app.modWinsock.LogThreshold = 2;
        b.app.modWinsock.LogThreshold = 2;
        a.Send("warm-up", kB, "bob");
        Spin([&] { return b.events.Count("IncomingData|") == 1; });
    }
};

void BM_PacketsThroughOneSlot(benchmark::State& state) {
    Pair p;
    const int batch = 100;
    int expected = 1;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            p.a.Send("MSG|abcdefghijklmnop@alice|Hallo Welt|alice", kB, "bob");
        expected += batch;
        Spin([&] { return p.b.events.lines.size() >= expected; });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_PacketsThroughOneSlot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OneWayLatency(benchmark::State& state) {
    Pair p;
    qint64 sendEnd = 0, arrived = 0;
    QElapsedTimer clock;
    clock.start();
    p.b.events.onData = [&](const QString&, const QString&, const QString&) {
        arrived = clock.nsecsElapsed();
    };
    double total = 0, worst = 0, afterSend = 0;
    int phase = 0;
    for (auto _ : state) {
        // Sends start at every phase of the receiver's 10 ms tick, not just
        // right after it.
        state.PauseTiming();
        phase = (phase + 7) % 10;
        const qint64 until = clock.nsecsElapsed() + qint64(phase) * 1000000;
        Spin([&] { return clock.nsecsElapsed() >= until; });
        state.ResumeTiming();
        arrived = 0;
        const qint64 start = clock.nsecsElapsed();
        p.a.Send("MSG|abcdefghijklmnop@alice|Hallo Welt|alice", kB, "bob");
        sendEnd = clock.nsecsElapsed();
        Spin([&] { return arrived != 0; });
        // The receipt may come while the send still runs (inside its step).
        const double ms = double(std::max(arrived, start) - start) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        afterSend += double(std::max(arrived, sendEnd) - sendEnd) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["mean_ms"] = total / n;
    state.counters["max_ms"] = worst;
    state.counters["after_send_mean_ms"] = afterSend / n;
}
BENCHMARK(BM_OneWayLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ThousandIdleSlots(benchmark::State& state) {
    const uint16_t port = FreePort();
    WinSockMember b("bob", kB, port);
    b.app.modWinsock.LogThreshold = 2;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 1000; ++i) {
        peers.push_back(std::make_unique<RawPeer>("127.0.0.2", "127.0.0.3", port));
        peers.back()->Send(Packet("m" + QString::number(i), "NOP"));
        Spin([&] { return b.UsedSlots() == i + 1; });
    }
    Spin([&] {
        int named = 0;
        for (int i = 0; i <= 1000; ++i)
            named += b.ws->Slot(i).UserPinned ? 1 : 0;
        return named == 1000;
    });
    QTimer heartbeat;
    qint64 beatNs = 0, beats = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        b.ws->HeartBeat();
        beatNs += t.nsecsElapsed();
        ++beats;
    });
    if (qgetenv("QVL_BENCH_NO_HEARTBEAT").isEmpty())
        heartbeat.start(25);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += CpuSeconds() - c0;
        wall += double(t.elapsed()) / 1000;
    }
    state.counters["slots"] = b.UsedSlots();
    state.counters["idle_cpu_percent"] = 100 * cpu / wall;
    state.counters["heartbeat_us"] = beats ? double(beatNs) / double(beats) / 1000 : 0;
}
BENCHMARK(BM_ThousandIdleSlots)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Nanoseconds that all threads of a process have run.
qint64 RunTimeNs(qint64 pid) {
    qint64 total = 0;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + "/" + task + "/schedstat");
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// The CPU in per cent that a program costs while it sits idle for
// seconds, once it has settled.
double IdleCpuPercent(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, int seconds) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    QThread::sleep(3);
    const qint64 before = RunTimeNs(process.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(seconds);
    const double percent =
        100.0 * double(RunTimeNs(process.processId()) - before) / double(wall.nsecsElapsed());
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return percent;
}

void BM_ProgramWithNoConnection(benchmark::State& state) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        QDir(home.path()).mkpath(folder);
        environment.insert(folder, home.filePath(folder));
    }
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    const QString folder = QCoreApplication::applicationDirPath();
    for (auto _ : state) {
        state.counters["idle_cpu_percent"] =
            IdleCpuPercent(folder + "/QVLDovadarav", {}, environment, 20);
        state.counters["bare_25ms_timer_cpu_percent"] = IdleCpuPercent(
            QCoreApplication::applicationFilePath(), {"--bare-timer"}, environment, 20);
    }
}
BENCHMARK(BM_ProgramWithNoConnection)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- The hostile row ----

// A connection to the member outside Qt (the peers of the hostile row run on
// threads of their own).
int DialMember(const char* from, uint16_t port, bool nonBlocking) {
    const int fd = Dial(from, "127.0.0.3", port);
    if (fd >= 0 && nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The member's events, counted: a flood must not grow a list of lines.
class CountingEvents : public EventRecorder {
public:
    void IncomingData(const QString&, const QString&, const QString&) override { ++messages; }
    int64_t messages = 0;
};

// 20 connections that send packets as fast as the member takes them and
// never read, and 100 that send one byte of a head every 2 s, until stopped.
class Attackers {
public:
    explicit Attackers(uint16_t port) {
        QByteArray burst;
        for (int i = 0; i < 200; ++i)
            burst += ansi::ToBytes(Packet("flood", "Message for QVLM",
                                          "MSG|abcdefghijklmnop@flood|" + QString(60, 'x')));
        for (int i = 0; i < 20; ++i)
            flooders_.push_back(DialMember("127.0.0.2", port, true));
        for (int i = 0; i < 100; ++i)
            slow_.push_back(DialMember("127.0.0.5", port, true));
        thread_ = std::thread([this, burst] { Run(burst); });
    }
    ~Attackers() {
        stop_ = true;
        thread_.join();
        for (int fd : flooders_)
            ::close(fd);
        for (int fd : slow_)
            ::close(fd);
    }
    std::atomic<int64_t> floodBytes{0};

private:
    void Run(const QByteArray& burst) {
        std::vector<qsizetype> offset(flooders_.size(), 0);
        const QByteArray head = "POST /cgi-bin/QVLMDovadarav.php?45000 HTTP/1.0\r\n";
        size_t slowAt = 0;
        auto nextSlow = std::chrono::steady_clock::now();
        while (!stop_) {
            std::vector<pollfd> fds;
            for (int fd : flooders_)
                fds.push_back({fd, POLLOUT, 0});
            ::poll(fds.data(), nfds_t(fds.size()), 5);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLOUT))
                    continue;
                const ssize_t n = ::send(fds[i].fd, burst.constData() + offset[i],
                                         size_t(burst.size() - offset[i]), MSG_NOSIGNAL);
                if (n > 0) {
                    floodBytes += n;
                    offset[i] = (offset[i] + n) % burst.size();
                }
            }
            if (std::chrono::steady_clock::now() >= nextSlow) {
                for (int fd : slow_)
                    ::send(fd, head.constData() + slowAt % head.size(), 1, MSG_NOSIGNAL);
                ++slowAt;
                nextSlow += std::chrono::seconds(2);
            }
        }
    }

    std::vector<int> flooders_, slow_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// The well-behaved peer: 100 questions on one connection, one every 20 ms,
// each timed until its whole answer is read; a question not answered within
// 10 s counts 10 s.
std::vector<double> AskHundredQuestions(uint16_t port) {
    std::vector<double> ms;
    const int fd = DialMember("127.0.0.4", port, false);
    if (fd < 0)
        return ms;
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const QByteArray question =
        ansi::ToBytes(Packet("carol", "Have Connection to", {}, [](clsWinSockHTTP& p) {
            p.SocketForwardTo = "127.0.0.6";
            p.SocketForwardToUser = "dave";
        }));
    const QByteArray answer = "SocketCommand: No Route found\r\n";
    QByteArray received;
    for (int i = 0; i < 100; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ::send(fd, question.constData(), size_t(question.size()), MSG_NOSIGNAL);
        while (received.count(answer) <= i) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        const bool got = received.count(answer) > i;
        ms.push_back(got ? std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count()
                         : 10000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return ms;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Peak resident memory of the process in MB since the row began.
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
    return 0;
}

void BM_HostilePeers(benchmark::State& state) {
    // The peak so far belongs to earlier rows.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint16_t port = FreePort();
    WinSockMember b("bob", kB, port);
    b.app.modWinsock.LogThreshold = 2;
    b.peers.listed = {{"carol", {"127.0.0.4"}}};
    CountingEvents events;
    b.ws->SetEvents(&events);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { b.ws->HeartBeat(); });
    heartbeat.start(25);
    std::vector<double> latencies;
    int64_t flooded = 0;
    for (auto _ : state) {
        Attackers attackers(port);
        // The flood is under way before the well-behaved peer comes.
        Spin([&] { return events.messages > 10000; });
        std::atomic<bool> done{false};
        std::thread peer([&] {
            latencies = AskHundredQuestions(port);
            done = true;
        });
        while (!done)
            Spin([&] { return done.load(); });
        peer.join();
        flooded = attackers.floodBytes;
    }
    RawPeer late("127.0.0.6", "127.0.0.3", port);
    late.Send(Packet("erin", "Have Connection to", {}, [](clsWinSockHTTP& p) {
        p.SocketForwardTo = "127.0.0.6";
        p.SocketForwardToUser = "dave";
    }));
    state.counters["answer_p50_ms"] = Percentile(latencies, 0.5);
    state.counters["answer_p99_ms"] = Percentile(latencies, 0.99);
    state.counters["answers"] = double(latencies.size());
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["flood_packets_handled"] = double(events.messages);
    state.counters["flood_mb_sent"] = double(flooded) / 1e6;
    state.counters["listener_accepts"] =
        late.connected && late.ReadContains("SocketCommand: No Route found") ? 1 : 0;
}
BENCHMARK(BM_HostilePeers)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--bare-timer") {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start(25);
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
