/*
 * Runs the router probe against a real kernel routing table and a real web server, both kept apart
 * from the host in network namespaces. SetUp builds the two namespaces, joins them by a veth pair
 * and starts lighttpd in one. The test then changes the default route with Route(), and Detect()
 * runs the probe in the other namespace and parses its output back into a RouterInfo. Without root
 * or namespace support the test is skipped, not failed.
 */
#include "tests/router/RouterTestSupport.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

namespace {

constexpr int kCommandWaitMs = 20000;
// About 5 seconds in all, plus the time that the checks themselves take.
constexpr int kListenTries = 50; // 100 ms apart

// Runs a command to its end (bounded); its standard output goes to out.
bool RunCommand(const QStringList& command, QByteArray* out = nullptr) {
    QProcess p;
    p.start(command[0], command.mid(1));
    // Also false when the program could not be started, so a missing tool counts as a failed
    // command. After a timeout the process is killed and waited for, so that none is left running.
    if (!p.waitForFinished(kCommandWaitMs)) {
        p.kill();
        p.waitForFinished(kCommandWaitMs);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    // Both are needed: the exit code means something only if the process did not crash.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Two namespaces on one link: "pc", whose routing table the detection reads,
// and "lan", the home router at 10.199.0.1 with lighttpd serving its start
// page. Both go when the test ends, however it ends.
class RouterNamespaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        // The process id keeps test runs at the same time from using each other's namespaces:
        // process 4711 gets qvl-router-4711-pc.
        const QString tag = QStringLiteral("qvl-router-%1-").arg(getpid());
        pc = tag + "pc";
        lan = tag + "lan";
        if (!RunCommand({"ip", "netns", "add", pc}))
            GTEST_SKIP() << "network namespaces are not available here";
        // A name is listed only once its namespace exists, so TearDown deletes just what was made,
        // even if SetUp stops halfway. After this first success a failure to add the second is a
        // real error, hence ASSERT and no skip.
        made.append(pc);
        ASSERT_TRUE(RunCommand({"ip", "netns", "add", lan}));
        made.append(lan);
        for (const QStringList& step :
             QList<QStringList>{{"-n", pc, "link", "set", "lo", "up"},
                                {"-n", lan, "link", "set", "lo", "up"},
                                {"-n", pc, "link", "add", "eth0", "type", "veth", "peer", "name",
                                 "eth0", "netns", lan},
                                {"-n", pc, "addr", "add", "10.199.0.2/24", "dev", "eth0"},
                                {"-n", lan, "addr", "add", "10.199.0.1/24", "dev", "eth0"},
                                {"-n", pc, "link", "set", "eth0", "up"},
                                {"-n", lan, "link", "set", "eth0", "up"}})
            ASSERT_TRUE(RunCommand(QStringList{"ip"} + step)) << step.join(' ').toStdString();
        // Must stay the last step: a failed ASSERT in there returns only from that function, and
        // SetUp would carry on with whatever followed.
        StartRouterPages();
    }

    // GoogleTest calls this after a skipped or failed SetUp too. The server is stopped first, as a
    // running process would keep its namespace alive after the name is deleted.
    void TearDown() override {
        if (pages.state() != QProcess::NotRunning) {
            pages.kill();
            pages.waitForFinished(kCommandWaitMs);
        }
        for (const QString& ns : made)
            RunCommand({"ip", "netns", "del", ns});
    }

    void StartRouterPages() {
        ASSERT_TRUE(QDir(dir.path()).mkdir("www"));
        ASSERT_TRUE(WriteFile(dir.filePath("www/index.html"),
                              "<html><title>DRV1200 Wireless Router</title></html>"));
        const QByteArray conf = "server.bind = \"10.199.0.1\"\n"
                                "server.port = 80\n"
                                "server.document-root = \"" +
                                dir.filePath("www").toUtf8() +
                                "\"\n"
                                "server.errorlog = \"" +
                                dir.filePath("error.log").toUtf8() +
                                "\"\n"
                                "index-file.names = (\"index.html\")\n"
                                "mimetype.assign = (\".html\" => \"text/html\")\n";
        ASSERT_TRUE(WriteFile(dir.filePath("lighttpd.conf"), conf));
        // With -D lighttpd stays in the foreground, so the QProcess follows the server itself and
        // can kill it.
        pages.start("ip",
                    {"netns", "exec", lan, "lighttpd", "-D", "-f", dir.filePath("lighttpd.conf")});
        ASSERT_TRUE(pages.waitForStarted(kCommandWaitMs));
        // A started process need not be listening yet, so the port is polled. ss prints no heading
        // with -H, which makes empty output mean that nobody listens on port 80.
        for (int i = 0; i < kListenTries; ++i) {
            QByteArray listening;
            if (RunCommand({"ip", "netns", "exec", lan, "ss", "-Hltn", "sport = :80"},
                           &listening) &&
                !listening.trimmed().isEmpty())
                return;
            // If the server has quit, for instance over a bad configuration, the test fails at
            // once with its error output instead of using up the tries.
            ASSERT_EQ(pages.state(), QProcess::Running)
                << pages.readAllStandardError().toStdString();
            QThread::msleep(100);
        }
        FAIL() << "lighttpd does not listen";
    }

    // Router detection as the options dialog runs it, inside "pc".
    RouterInfo Detect() {
        QByteArray out;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(RunCommand({"ip", "netns", "exec", pc, QVL_ROUTER_PROBE}, &out));
        RouterInfo info;
        for (const QByteArray& line : out.split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString value = text.section('=', 1);
            if (text.startsWith("Model="))
                info.Model = value;
            else if (text.startsWith("IP="))
                info.IP = value;
            else if (text.startsWith("URL="))
                info.URL = value;
            else if (text.startsWith("ConfigObj="))
                info.ConfigObj = value;
        }
        return info;
    }

    bool Route(const QStringList& args) {
        return RunCommand(QStringList{"ip", "-n", pc, "route"} + args);
    }

    QTemporaryDir dir;
    QString pc, lan;
    QStringList made;
    QProcess pages;
};

TEST_F(RouterNamespaces, DetectsTheRouterOnTheRealRoutingTable) {
    ASSERT_TRUE(Route({"add", "default", "via", "10.199.0.1"}));
    // Covers the whole path: the gateway comes from the routing table, the page from lighttpd, and
    // its title "DRV1200" selects the model and component.
    EXPECT_EQ(Detect(),
              (RouterInfo{"Dovrel DRV1200", "10.199.0.1", "http://10.199.0.1", "Dovrel.cRouter"}));

    // A default route straight onto the link has no next hop.
    ASSERT_TRUE(Route({"replace", "default", "dev", "eth0"}));
    // A route without a next hop gives a default-constructed record, unlike the missing route
    // below, which gives "Unknown" and "null".
    EXPECT_EQ(Detect(), RouterInfo{});

    ASSERT_TRUE(Route({"del", "default"}));
    // Only the subnet's own route is left, so there is no address, and the URL is the bare scheme.
    EXPECT_EQ(Detect(), (RouterInfo{"Unknown", "", "http://", "null"}));
}

} // namespace
