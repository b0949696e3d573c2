// The logged-in program at rest: its CPU time over 10 s and its resident
// memory, with no member and with 1000 members listed. The community-server
// stand-in on loopback answers the log-in and every refresh with the same
// member list (its "body" fault), so no thousand sessions are needed; the
// members' addresses are loopback ones where nothing listens, so the log-in
// announcements are refused at once and nothing leaves the machine.
//
// Measured are the real QVLDovadarav (automatic log-in) and the member
// harness on the same answer, whose "members" command shows that the tree
// holds them all.
//
//   bench_idle [SECONDS]      the measuring window (default 10)
#include "platform/ansi.h"
#include "shell/App.h"
#include "tests/support/CommunityServer.h"
#include "tests/support/TestApp.h"

#include <csignal>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <unistd.h>

namespace {

const QString kAddress = QStringLiteral("127.0.0.9");
const QString kNick = QStringLiteral("me"), kPassword = QStringLiteral("me-pw");
constexpr int kSettleMs = 3000;

QByteArray Answer(int members) {
    QStringList lines{"OK|" + kAddress, "PARAM|sessid|0123456789abcdef0123456789abcdef",
                      "PARAM|refresh|1"};
    for (int i = 0; i < members; ++i) {
        const QString ip = QString("127.1.%1.%2").arg(i / 250).arg(1 + i % 250);
        lines << QString("USER|%1|%2|%1|member%3").arg(ip).arg(1 + i % 7).arg(i);
    }
    return ansi::ToBytes(lines.join("\r\n") + "\r\n");
}

template <typename Pred> bool WaitFor(Pred pred, int maxMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < maxMs)
        QThread::msleep(20);
    return pred();
}

// utime + stime of a process in seconds; -1 when it is gone.
double CpuSeconds(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields 14 and 15; after the ") " closing the command name they are
    // the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(") ") + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM").
long StatusKb(qint64 pid, const char* key) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

void Measure(const char* what, int members, qint64 pid, int seconds) {
    QThread::msleep(kSettleMs);
    const double before = CpuSeconds(pid);
    QThread::sleep(seconds);
    const double used = CpuSeconds(pid) - before;
    std::printf("%-13s %5d members: CPU %6.3f s in %d s (%5.2f %%), RSS %6ld kB, peak %6ld kB\n",
                what, members, used, seconds, 100.0 * used / seconds, StatusKb(pid, "VmRSS"),
                StatusKb(pid, "VmHWM"));
}

void Stop(QProcess& p) {
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QVL_LOCAL_ADDRESS", kAddress);
    return env;
}

bool Program(CommunityServer& server, int members, int seconds) {
    {
        TestFakes fakes;
        App app(fakes.Take());
        app.modSettings.InitSettings({});
        app.modSettings.WriteSetting("Server", "Host", server.HostPort());
        app.modSettings.WriteSetting("User", "LogIn", "1");
        app.modSettings.WriteSetting("User", "Name", kNick);
        app.modSettings.WriteEncryptedSetting("User", "Password", kPassword);
    }
    const int logins = int(server.RequestLog().size());
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral(QVL_BINARY_DIR "/bin/QVLDovadarav"), {});
    if (!p.waitForStarted(10000) ||
        !WaitFor([&] { return server.RequestLog().size() > logins; }, 20000)) {
        std::fprintf(stderr, "bench_idle: the program did not log in\n");
        Stop(p);
        return false;
    }
    Measure("QVLDovadarav", members, p.processId(), seconds);
    Stop(p);
    return true;
}

// The harness's events until one named so (at most maxMs).
std::optional<QJsonObject> Expect(QProcess& p, const QString& name, int maxMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < maxMs) {
        if (!p.canReadLine() && !p.waitForReadyRead(200))
            continue;
        while (p.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(p.readLine()).object();
            if (event["event"].toString() == name)
                return event;
        }
    }
    return std::nullopt;
}

bool Harness(CommunityServer& server, const QString& home, int members, int seconds) {
    QProcess p;
    QProcessEnvironment env = Environment();
    env.insert("QVL_MEMBER_PASSWORD", kPassword);
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral(QVL_BINARY_DIR "/bin/qvl-member"),
            {"--home", home, "--server", server.HostPort(), "--nick", kNick});
    bool ok = p.waitForStarted(10000) && Expect(p, "ready", 20000);
    p.write("login\nmembers\n");
    const std::optional<QJsonObject> listed = ok ? Expect(p, "members", 30000) : std::nullopt;
    // The own node and one for each member.
    ok = listed && (*listed)["count"].toInt() == members + 1;
    if (ok)
        Measure("qvl-member", members, p.processId(), seconds);
    else
        std::fprintf(stderr, "bench_idle: the harness lists %d nodes\n",
                     listed ? (*listed)["count"].toInt() : -1);
    p.write("quit\n");
    if (!p.waitForFinished(20000))
        Stop(p);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    PrivateHome home;
    CommunityServer server({"127.0.0.1", {{kNick, kPassword}}, 1, 150});
    if (!server.Start()) {
        std::fprintf(stderr, "bench_idle: %s\n", qPrintable(server.Error()));
        return 1;
    }
    bool ok = true;
    for (const int members : {0, 1000}) {
        ok = server.WriteStateFile("members.txt", Answer(members)) &&
             server.SetControl("always login body members.txt\n"
                               "always refresh body members.txt\n") &&
             ok;
        ok = Program(server, members, seconds) && ok;
        ok = Harness(server, home.Path() + "/harness", members, seconds) && ok;
    }
    return ok ? 0 : 1;
}
