// The shell-interface object on a real session bus: a private dbus-daemon
// that the fixture starts and ends, queried with gdbus and with the stand-in
// shell extension. Every tool runs with a time limit while this process
// serves the bus.
#include "shellinterface/IShellInterface.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Longer than the 5 seconds that Gdbus grants a call, so an unanswered call ends with gdbus's own
// error code before the tool is killed.
constexpr int ToolLimitMs = 10000;

// Answers with fixed members, counted from 1. Each state is the index plus one, so member 1 has
// state 2 and member 2 has state 3, and a mixed-up argument shows in the reply.
struct Host : IShellInterfaceEvents {
    int32_t online = 2;
    QStringList nicks{"alice", "Bob O'Neil"};
    QStringList sends;

    void eCountOnlineMembers(int32_t& lCount) override { lCount = online; }
    void eGetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                          bool& bOpenChat) override {
        // Returns before touching anything, so an index such as 9 sends the caller's values back
        // unchanged.
        if (lIndex < 1 || lIndex > nicks.size())
            return;
        sNickName = nicks[lIndex - 1];
        lOnlineState = lIndex + 1;
        bOpenChat = true;
    }
    // The result argument is left alone, so a send reports the 0 it was preset to.
    void eSendFileToUser(QString& sNickName, QString& sFileName, int32_t&) override {
        sends << sNickName + "|" + sFileName;
    }
};

// A child that dies with this process, so that a crashed test leaves no
// daemon behind.
void DieWithParent(QProcess& process) {
    // The modifier runs in the child between fork and exec, so it must be set before start. The
    // death signal stays in force across exec.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The -1 stands for a tool that was killed or crashed, so a check for 0 fails in those cases too.
struct ToolRun {
    int exitCode = -1;
    QString out;
};

// SetUp starts the daemon, reads its address and connects; Tool hands the same address to each
// client through the environment. TearDown goes the other way, so the connection is closed before
// its daemon ends.
class ShellInterfaceBus : public ::testing::Test {
protected:
    void SetUp() override {
        DieWithParent(daemon_);
        // Without forking, the daemon stays a direct child that TearDown can end. It prints its
        // address on standard output, where the loop below picks it up.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(daemon_.waitForStarted(ToolLimitMs));
        QElapsedTimer timer;
        timer.start();
        // Waits for a complete line, because a partial read could cut the address short. If the
        // time runs out, the check for an empty address reports it.
        while (!daemon_.canReadLine() && timer.elapsed() < ToolLimitMs)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty()) << "dbus-daemon printed no address";
        // Qt keeps connections by name, and asking for a known name returns the old one. Using the
        // test's name avoids getting a connection to another test's daemon.
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, Name()));
        ASSERT_TRUE(bus_->isConnected());
    }

    void TearDown() override {
        bus_.reset();
        QDBusConnection::disconnectFromBus(Name());
        // TearDown also runs after a failed SetUp, when the daemon may never have started.
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(ToolLimitMs))
                daemon_.kill();
            // Collects the process after a kill; if it has already finished, this returns at once.
            daemon_.waitForFinished(ToolLimitMs);
        }
    }

    static QString Name() {
        return QString("qvl-shellif-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Runs a client against the private bus while this process answers it.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        return env;
    }

    // Runs the tool while this process keeps handling its own events. Blocking in waitForFinished
    // instead would leave the client's call unanswered, since the object it calls lives in this
    // very process.
    ToolRun Tool(const QString& program, const QStringList& args) {
        QProcess process;
        DieWithParent(process);
        process.setProcessEnvironment(Environment());
        process.start(program, args);
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < ToolLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (process.state() != QProcess::NotRunning) {
            // The failure is recorded without ending the test, and the caller gets an exit code of
            // -1 and no output.
            process.kill();
            process.waitForFinished(ToolLimitMs);
            ADD_FAILURE() << program.toStdString() << " did not end in time";
            return {};
        }
        // The exit code has a meaning only after a normal exit. Trimming drops the final line
        // break, so tests can compare plain text.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
    }

    ToolRun Gdbus(const QString& method, const QStringList& args) {
        return Tool("gdbus", QStringList{"call", "--session", "--timeout", "5", "--dest",
                                         IShellInterface::BusName, "--object-path",
                                         IShellInterface::ObjectPath, "--method", method} +
                                 args);
    }

    // The count is a property, not a method, so it is read through the standard Properties
    // interface. The value comes back as a variant inside a tuple: 2 is printed as "(<2>,)".
    ToolRun Count() {
        return Gdbus("org.freedesktop.DBus.Properties.Get",
                     {IShellInterface::InterfaceName, "CountOnlineMembers"});
    }

    static QString Member(const QString& name) {
        return QString(IShellInterface::InterfaceName) + "." + name;
    }

    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
    // Tests pass its address to shell objects that are locals of the test body, so they are gone
    // before this member is.
    Host host_;
};

TEST_F(ShellInterfaceBus, GdbusCallsBecomeEvents) {
    IShellInterface shell(&host_, *bus_);
    // A cookie of 0 would mean that the object is not on the bus, and the calls below could not
    // succeed.
    ASSERT_NE(shell.Cookie(), 0);

    struct Case {
        const char* method;
        QStringList args;
        const char* reply;
    };
    // The replies carry the arguments back as outputs; SendFileToUser puts its result first. The
    // second nick is printed in double quotes because it contains an apostrophe.
    const Case cases[] = {
        {"org.freedesktop.DBus.Properties.Get",
         {IShellInterface::InterfaceName, "CountOnlineMembers"},
         "(<2>,)"},
        {"GetOnlineMember", {"1", "''", "0", "false"}, "(1, 'alice', 2, true)"},
        {"GetOnlineMember", {"2", "''", "0", "false"}, "(2, \"Bob O'Neil\", 3, true)"},
        // Out of range: the handler leaves the caller's values as they came.
        {"GetOnlineMember", {"9", "'x'", "-4", "true"}, "(9, 'x', -4, true)"},
        {"SendFileToUser", {"'alice'", "'/tmp/a b.txt'"}, "(0, 'alice', '/tmp/a b.txt')"},
    };
    for (const Case& c : cases) {
        const QString method = QString(c.method).contains('.') ? c.method : Member(c.method);
        // The double dash ends the options, so that the argument -4 is not taken for one.
        const ToolRun run = Gdbus(method, QStringList{"--"} + c.args);
        EXPECT_EQ(run.exitCode, 0) << c.method;
        EXPECT_EQ(run.out, c.reply) << c.method << " " << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(host_.sends, QStringList{"alice|/tmp/a b.txt"});

    host_.online = -1;
    EXPECT_EQ(Count().out, "(<-1>,)");
}

TEST_F(ShellInterfaceBus, IntrospectionShowsTheInterface) {
    IShellInterface shell(&host_, *bus_);
    const ToolRun run =
        Tool("gdbus", {"introspect", "--session", "--dest", IShellInterface::BusName,
                       "--object-path", IShellInterface::ObjectPath});
    ASSERT_EQ(run.exitCode, 0);
    // Looks for fragments rather than the whole text. The double blanks are gdbus's own column
    // spacing and must stay.
    for (const char* line :
         {"interface ShellInterfaceDLL.IShellInterface", "readonly i CountOnlineMembers",
          "GetOnlineMember(in  i lIndex,", "out b bOpenChatOut);",
          "SendFileToUser(in  s sNickName,", "Terminate();"})
        EXPECT_TRUE(run.out.contains(line)) << line << "\n" << run.out.toStdString();
}

// The first instance keeps the name; a second one, on the same connection or
// on that of another program, is made but stays off the bus until the first
// ends.
TEST_F(ShellInterfaceBus, TerminateWithdrawsTheObjectAndTheName) {
    // Held by pointer so that it can be destroyed in the middle of the test, after its successor
    // is registered.
    auto first = std::make_unique<IShellInterface>(&host_, *bus_);
    Host other;
    // Differs from the first host's 2, so the count tells which object answered.
    other.online = 5;
    {
        // The block destroys the refused object before the count below, which proves that its end
        // does not withdraw the first one's name.
        IShellInterface second(&other, *bus_);
        EXPECT_EQ(second.Cookie(), 0);
    }
    EXPECT_EQ(Count().out, "(<2>,)");
    {
        // A name of its own is needed to get a second connection; the fixture's name would return
        // the existing one.
        const QString name = Name() + "-other";
        IShellInterface second(&other, QDBusConnection::connectToBus(address_, name));
        EXPECT_EQ(second.Cookie(), 0);
        QDBusConnection::disconnectFromBus(name);
    }
    EXPECT_EQ(Count().out, "(<2>,)");
    first->Terminate();
    first->Terminate();
    EXPECT_EQ(first->Cookie(), 0);
    // With the name given up, nobody answers and gdbus ends with an error.
    EXPECT_NE(Count().exitCode, 0);

    IShellInterface third(&other, *bus_);
    EXPECT_NE(third.Cookie(), 0);
    EXPECT_EQ(Count().out, "(<5>,)");
    // Destroying an object that was terminated earlier must not take the name away from the third.
    first.reset();
    EXPECT_EQ(Count().out, "(<5>,)");
}

TEST_F(ShellInterfaceBus, TerminateFromTheBusAnswersFirst) {
    IShellInterface shell(&host_, *bus_);
    EXPECT_EQ(Gdbus(Member("Terminate"), {}).out, "()");
    QElapsedTimer timer;
    timer.start();
    // The reply may arrive before the object is withdrawn, so events are handled until the cookie
    // falls to 0 or the time is up.
    while (shell.Cookie() != 0 && timer.elapsed() < ToolLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shell.Cookie(), 0);
    EXPECT_NE(Count().exitCode, 0);
}

TEST_F(ShellInterfaceBus, TheShellExtensionListsTheOnlineMembers) {
    const QString extension = QVL_BINARY_DIR "/bin/qvl-shell-extension";
    EXPECT_EQ(Tool(extension, {}).exitCode, 1) << "nothing answers yet";

    IShellInterface shell(&host_, *bus_);
    // Fields are separated by tabs: one line with the count, then for each member the index, nick,
    // state and open-chat flag as 1.
    EXPECT_EQ(Tool(extension, {}).out,
              "count\t2\nmember\t1\talice\t2\t1\nmember\t2\tBob O'Neil\t3\t1");
    EXPECT_EQ(Tool(extension, {"send", "alice", "/tmp/x"}).out, "sent\t0");
    EXPECT_EQ(host_.sends, QStringList{"alice|/tmp/x"});
    // With a count of -1 the extension prints that line and lists no members.
    host_.online = -1;
    EXPECT_EQ(Tool(extension, {}).out, "count\t-1");
}

// The program itself publishes its object at start: before a login it
// reports itself offline.
TEST_F(ShellInterfaceBus, TheProgramAnswersOnItsSessionBus) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Home and XDG folders all point into the temporary folder, so the program neither reads nor
    // changes the settings of whoever runs the test.
    QProcessEnvironment env = Environment();
    env.insert("HOME", home.path());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(name, home.filePath(name));
    // The XDG rules demand a runtime folder that its owner alone can access, so it is made
    // beforehand with exactly those rights.
    QDir(home.path()).mkdir("XDG_RUNTIME_DIR");
    QFile::setPermissions(home.filePath("XDG_RUNTIME_DIR"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    DieWithParent(program);
    program.setProcessEnvironment(env);
    program.start(QVL_BINARY_DIR "/bin/QVLDovadarav", {});
    ASSERT_TRUE(program.waitForStarted(ToolLimitMs));

    ToolRun count;
    QElapsedTimer timer;
    timer.start();
    // The object appears some time after the process has started, so early calls may fail. The
    // loop repeats until one succeeds, the program ends or the time is up; the initial exit code
    // of -1 gets it going.
    while (count.exitCode != 0 && timer.elapsed() < ToolLimitMs &&
           program.state() == QProcess::Running) {
        count = Count();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    EXPECT_EQ(count.out, "(<-1>,)");
    // Ended here, while the daemon is still running, since TearDown stops the bus only afterwards.
    program.terminate();
    if (!program.waitForFinished(ToolLimitMs))
        program.kill();
    program.waitForFinished(ToolLimitMs);
}

} // namespace
