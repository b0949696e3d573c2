#include "platform/Ini.h"
#include "shell/App.h"
#include "tests/support/CommunityServer.h"
#include "tests/support/TestApp.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

// The real program, offscreen, with the private home of the test.
class ProgramTest : public ::testing::Test {
protected:
    ~ProgramTest() override {
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    void Start(QProcess& p, const QString& localAddress = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!localAddress.isEmpty())
            env.insert("QVL_LOCAL_ADDRESS", localAddress);
        p.setProcessEnvironment(env); // HOME and XDG_* come from PrivateHome
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(QVL_BINARY_DIR "/bin/QVLDovadarav"), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    QString Stored(const char* section, const char* key) const {
        return ini::Read(home.SettingsFile(), section, key, "<none>");
    }

    QByteArray Bytes() const {
        QFile f(home.SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Polls until the settings file has not changed for 500 ms, at most maxMs.
    bool WaitForStableFile(int maxMs) {
        QByteArray last = Bytes();
        QElapsedTimer stable;
        stable.start();
        return WaitFor(
            [&] {
                const QByteArray now = Bytes();
                if (now != last) {
                    last = now;
                    stable.restart();
                }
                return stable.elapsed() >= 500;
            },
            maxMs);
    }

    // Polls until pred holds, at most maxMs.
    template <typename Pred> bool WaitFor(Pred pred, int maxMs) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < maxMs)
            QThread::msleep(20);
        return pred();
    }

    PrivateHome home;
    QProcess first;
    QProcess second;
};

TEST_F(ProgramTest, StartSecondStartAndTerminationSignal) {
    // A width below the minimum is clamped at start, so the saved width
    // shows that the end saved the window's placement.
    QDir().mkpath(QFileInfo(home.SettingsFile()).path());
    ASSERT_TRUE(ini::Write(home.SettingsFile(), "Position", "Width", "2000"));

    Start(first);
    // The automatic log-in's setting is read last at start; the window's
    // first layout may still write its defaults then.
    ASSERT_TRUE(WaitFor([&] { return Stored("User", "LogIn") != "<none>"; }, 15000));
    ASSERT_TRUE(WaitForStableFile(15000));
    struct Read {
        const char* section;
        const char* key;
        const char* value;
    };
    const Read reads[] = {
        {"Connection", "Max", "1000"},
        {"Connection", "BandWidthUL", "128"},
        {"Proxy", "Enabled", "0"},
        {"Proxy", "Port", "8080"},
        {"Proxy", "Server", "127.0.0.1"},
        {"Position", "Left", "3000"},
        {"Position", "Top", "2400"},
        {"Position", "Height", "5200"},
        {"Position", "Width", "2000"},
        {"WindowMode", "AlwaysOnTop", "0"},
        {"Sound", "GotMsg", "1,sound\\gotmsg.wav"},
        {"Startup", "Minimized", "0"},
    };
    for (const Read& r : reads)
        EXPECT_EQ(Stored(r.section, r.key), r.value) << r.section << "/" << r.key;
    EXPECT_EQ(Stored("Sound", "GotStateMsg"), "<none>");
    EXPECT_EQ(Stored("WindowMode", "State"), "<none>");
    EXPECT_EQ(QFileInfo(home.SettingsFile()).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QByteArray before = Bytes();
    Start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(Stored("WindowMode", "State"), "0");
    EXPECT_EQ(Stored("Position", "Width"), "2700"); // 2701 twips are 180 pixels
    EXPECT_EQ(Stored("Position", "Left"), "3000");
    EXPECT_EQ(Stored("Position", "Height"), "5205");
    // The lock went with the program: a new start runs.
    Start(second);
    EXPECT_FALSE(second.waitForFinished(1500));
    ::kill(pid_t(second.processId()), SIGINT);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(ProgramTest, AutomaticLoginAtStartAndLogoutAtTheTerminationSignal) {
    CommunityServer server({"127.0.0.5", {{"alice", "a-pw"}}, 1, 150});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    {
        // The password is stored as the program stores it: encrypted with
        // the key of the private registry store.
        TestFakes fakes;
        App app(fakes.Take());
        app.modSettings.InitSettings({});
        app.modSettings.WriteSetting("Server", "Host", server.HostPort());
        app.modSettings.WriteSetting("User", "LogIn", "1");
        app.modSettings.WriteSetting("User", "Name", "alice");
        app.modSettings.WriteEncryptedSetting("User", "Password", "a-pw");
    }
    // An address of its own, so that its listener meets no other test's.
    Start(first, "127.0.0.6");
    ASSERT_TRUE(WaitFor([&] { return !server.Online().isEmpty(); }, 20000));
    EXPECT_EQ(server.Online(), QStringList{"alice\t1\t127.0.0.6\t127.0.0.6"});

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The log-out reached the server before the program ended.
    EXPECT_TRUE(server.Online().isEmpty());
    const QStringList requests = server.RequestLog();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.back().contains("\"cmd\": \"logout\"")) << requests.back().toStdString();
    EXPECT_EQ(Stored("User", "Password").isEmpty(), false);
    EXPECT_NE(Stored("User", "Password"), "a-pw");
}

} // namespace
