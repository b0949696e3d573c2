// The main window with the whole program beneath it against the stand-in
// community server behind the real lighttpd: members on their own loopback
// addresses in one process.

#include "shell/clsAbsenceCheck.h"
#include "shell/clsSystemTray.h"
#include "tests/shell/MainWindowFixture.h"
#include "tests/support/CommunityServer.h"
#include "tests/transport/WinSockMember.h"

namespace {

class MainWindowAtServer : public ::testing::Test, public WithPrivateHome {
protected:
    void SetUp() override {
        server = std::make_unique<CommunityServer>(
            CommunityServer::Options{"127.0.0.5", {{"alice", "a-pw"}, {"bob", "b-pw"}}, 1, 150});
        // A fatal failure in SetUp keeps the test body from running, so a server that doesn't
        // start is reported here with its own error text and not as a failed login later.
        ASSERT_TRUE(server->Start()) << server->Error().toStdString();
        for (ShellMember* m : {&alice, &bob})
            m->app.modWinsock.ServerHost = server->HostPort();
    }

    // The server's view: "nick state" of each member online.
    QStringList Online() const {
        // The server's lines are tab-separated with nick and state in front. Sections 0 to 1 keep
        // the tab between them, which then becomes a blank: "alice", tab, "1", tab and the
        // addresses give "alice 1".
        QStringList online;
        for (const QString& line : server->Online())
            online << line.section('\t', 0, 1).replace('\t', ' ');
        return online;
    }
    // Counts log lines by their literal text, including the single blank after the colon, so the
    // result depends on how the server writes its log.
    int Requests(const QString& cmd) const {
        int n = 0;
        for (const QString& line : server->RequestLog())
            n += line.contains("\"cmd\": \"" + cmd + "\"") ? 1 : 0;
        return n;
    }
    // Lets events run until pred holds, at most maxMs.
    static bool Wait(ShellMember& m, const std::function<bool()>& pred, int maxMs = 5000) {
        return m.app.pump.WaitUntil(pred, maxMs);
    }

    std::unique_ptr<CommunityServer> server;
    // Must stay declared before alice and bob: members are initialised in the order of
    // declaration, and both take this value.
    uint16_t port = FreePort();
    ShellMember alice{home.SettingsFile(), "127.0.0.2", port};
    QTemporaryDir bobFolder;
    ShellMember bob{bobFolder.filePath("settings.ini"), "127.0.0.3", port};
};

TEST_F(MainWindowAtServer, LoginFromTheToolbarFillsTheTreeAndTheServerSeesIt) {
    // bob is online before alice logs in, so her own login has to bring him into her tree.
    ASSERT_TRUE(bob.app.modConnection.Login("bob", "b-pw"));
    // The answers serve the prompts in order, first the nick and then the password.
    alice.ui->textAnswers = {"alice", "a-pw"};
    alice.Form().tlbMain_ButtonClick("Login");
    ASSERT_TRUE(alice.app.modConnection.LoggedIn);
    EXPECT_TRUE(alice.ui->boxes.isEmpty());
    EXPECT_EQ(alice.GroupTexts(0), "alice (angemeldet),bob");
    EXPECT_EQ(alice.Tree().topLevelItem(0)->text(0), "Online Members (2/2)");
    EXPECT_FALSE(alice.Form().ToolbarButton("Login")->isEnabled());
    EXPECT_TRUE(alice.Form().ToolbarButton("Refresh")->isEnabled());
    EXPECT_EQ(alice.app.modMain.SystemTray->IconKey(), "RemoteUser");
    EXPECT_EQ(Online(), (QStringList{"alice 1", "bob 1"}));
    // The transport speaks with the own nick and the address the server saw.
    EXPECT_EQ(alice.app.modWinsock.LocalNick, "alice");
    EXPECT_EQ(alice.app.modWinsock.LocalRemoteIP, "127.0.0.2");

    // bob hears of alice from alice herself, without a refresh.
    EXPECT_TRUE(Wait(bob, [&] { return bob.MemberItem("alice") != nullptr; }));
    // A state change reaches the other member directly as well.
    bob.Form().SetOwnState(6, false);
    EXPECT_TRUE(Wait(
        alice, [&] { return alice.Clients().GetClientOnlineState("bob") == 6; }, 2000));
    EXPECT_EQ(Online(), (QStringList{"alice 1", "bob 6"}));
    EXPECT_EQ(alice.MemberItem("bob")->data(0, Qt::UserRole).toString(), "namebob");
}

TEST_F(MainWindowAtServer, ThePumpRefreshesAfterItsMinutesOutsideItsTick) {
    ASSERT_TRUE(alice.app.modConnection.Login("alice", "a-pw"));
    ASSERT_TRUE(bob.app.modConnection.Login("bob", "b-pw"));
    bob.app.modConnection.Logout();
    ASSERT_EQ(alice.app.modMain.RefreshMinutes, 1);
    alice.Form().AbsenceCheck->Enabled = false;
    // With the timer stopped, the ticks are the ones this test makes by hand. The absence check is
    // off too, so moving the clock can't change alice's state.
    alice.Form().SocketTimer.SetEnabled(false);
    // One tick before the clock moves; the next then finds 60000 ms gone by, the one minute of
    // RefreshMinutes.
    alice.Form().SocketTimer_Timer();
    alice.clock->offset += 60000;
    const int before = Requests("refresh");
    alice.Form().SocketTimer_Timer();
    // The tick has returned without waiting for the server.
    EXPECT_EQ(Requests("refresh"), before);
    EXPECT_TRUE(Wait(alice, [&] { return Requests("refresh") == before + 1; }));
    EXPECT_TRUE(Wait(alice, [&] { return alice.MemberItem("bob") == nullptr; }));
    EXPECT_EQ(alice.GroupTexts(0), "alice (angemeldet)");
    // The next refresh waits for the next minute.
    alice.Form().SocketTimer_Timer();
    // Gives a refresh that the tick may have queued the chance to run. Without it the unchanged
    // count would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(Requests("refresh"), before + 1);
}

TEST_F(MainWindowAtServer, AutomaticAwayAndLogoutReachTheServer) {
    ASSERT_TRUE(alice.app.modConnection.Login("alice", "a-pw"));
    alice.Form().SetToolbarButtons();
    alice.clock->offset += 300 * 1000;
    // The idle check runs on every tenth tick, so ten ticks make sure of one.
    for (int i = 0; i < 10; ++i)
        alice.Form().SocketTimer_Timer();
    EXPECT_TRUE(Wait(alice, [&] { return Online() == QStringList{"alice 2"}; }));
    EXPECT_EQ(alice.app.modMain.SystemTray->ToolTip(), "Quorvel Dovadarav (abwesend)");
    EXPECT_EQ(alice.Form().ToolbarButton("State")->property("imageKey").toString(), "StateAway");

    alice.Form().tlbMain_ButtonClick("Logout");
    // Asked without Wait: the logout must have reached the server by the time the click returns.
    EXPECT_TRUE(Online().isEmpty());
    EXPECT_EQ(alice.app.modMain.RefreshMinutes, 0);
    EXPECT_EQ(alice.GroupTexts(0), "");
    EXPECT_TRUE(alice.Form().ToolbarButton("Login")->isEnabled());
    EXPECT_EQ(alice.app.modMain.SystemTray->ToolTip(), "Quorvel Dovadarav (offline)");
    EXPECT_TRUE(alice.ui->boxes.isEmpty());
}

TEST_F(MainWindowAtServer, AWrongPasswordFromTheToolbarShowsTheServersBox) {
    alice.ui->textAnswers = {"alice", "falsch"};
    alice.Form().tlbMain_ButtonClick("Login");
    EXPECT_FALSE(alice.app.modConnection.LoggedIn);
    ASSERT_EQ(alice.ui->boxes.size(), 1);
    EXPECT_EQ(alice.ui->boxes[0].title, "Anmeldefehler");
    EXPECT_TRUE(alice.Form().ToolbarButton("Login")->isEnabled());
    EXPECT_EQ(alice.GroupTexts(0), "");
}

} // namespace
