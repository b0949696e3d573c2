// The community-server session against the stand-in server behind the real
// lighttpd, with several members on their own loopback addresses.

#include "tests/session/SessionMember.h"
#include "tests/support/CommunityServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The server's own wording for a refused login, compared letter for letter inside the box text.
const QString Wrong = "Benutzername oder Passwort ist falsch.";

// Three members, each with an account on one server, which is started anew for each test. The
// members share a port number because each has its own loopback address.
struct AtServer : ::testing::Test {
    void SetUp() override {
        server = std::make_unique<CommunityServer>(CommunityServer::Options{
            "127.0.0.5", {{"alice", "a-pw"}, {"bob", "b-pw"}, {"carol", "c-pw"}}, 1, 150});
        ASSERT_TRUE(server->Start()) << server->Error().toStdString();
        // The members must know the server's address before a test logs in.
        for (SessionMember* m : {&a, &b, &c})
            m->member.app.modWinsock.ServerHost = server->HostPort();
    }

    // Returns the message boxes since the last call as "title: prompt" and empties the list, so
    // that a later check does not see them again.
    static QStringList Boxes(SessionMember& m) {
        QStringList texts;
        for (const ScriptedUi::Box& box : m.Ui().boxes)
            texts << box.title + ": " + box.prompt;
        m.Ui().boxes.clear();
        return texts;
    }
    // The frame the client puts around a message that the server itself sent, as opposed to errors
    // the client found.
    static QString ServerBox(const QString& title, const QString& message) {
        return title + ": Gemeldeter Fehler vom Server: \r\n\r\n" + message;
    }
    // The server's view: "nick state" of each member online.
    QStringList Online() const {
        QStringList online;
        // Keeps the first two tab-separated fields, so a line beginning "bob\t5\t" becomes "bob
        // 5".
        for (const QString& line : server->Online())
            online << line.section('\t', 0, 1).replace('\t', ' ');
        return online;
    }

    // Declared first and so destroyed last: the members are gone before their server is.
    std::unique_ptr<CommunityServer> server;
    uint16_t port = FreePort();
    SessionMember a{"alice", "127.0.0.2", port, false};
    SessionMember b{"bob", "127.0.0.3", port, false};
    SessionMember c{"carol", "127.0.0.4", port, false};
};

TEST_F(AtServer, LoginRefreshStateChangeAndLogout) {
    ASSERT_TRUE(a.Connection().Login("alice", "a-pw")) << Boxes(a).join("; ").toStdString();
    // Nobody else was logged in yet, and alice's list is not filled by later log-ins until she
    // refreshes.
    EXPECT_TRUE(a.Nicks().isEmpty());
    EXPECT_EQ(a.local.LocalRemoteIP, "127.0.0.2");
    EXPECT_EQ(a.Main().RefreshMinutes, 1);
    ASSERT_TRUE(b.Connection().Login("bob", "b-pw"));
    // The account is "carol": the login ignores case, and the server goes on listing the nick in
    // lower case.
    ASSERT_TRUE(c.Connection().Login("Carol", "c-pw"));
    EXPECT_EQ(c.Nicks(), (QStringList{"alice", "bob"}));
    EXPECT_EQ(c.clients.GetClientRemoteIP("bob"), "127.0.0.3");
    EXPECT_EQ(Online(), (QStringList{"alice 1", "bob 1", "carol 1"}));

    b.local.LocalOnlineState = 5;
    b.Connection().SendOnlineState(5);
    EXPECT_EQ(Online(), (QStringList{"alice 1", "bob 5", "carol 1"}));
    c.Connection().Logout();
    EXPECT_EQ(Online(), (QStringList{"alice 1", "bob 5"}));

    // One refresh brings alice up to date: bob appears with state 5, and carol, who came and went
    // in between, is never seen.
    a.Connection().RefreshLogin();
    EXPECT_EQ(a.Nicks(), QStringList{"bob"});
    EXPECT_EQ(a.clients.GetClientOnlineState("bob"), 5);
    for (SessionMember* m : {&a, &b, &c})
        EXPECT_TRUE(Boxes(*m).isEmpty());
}

TEST_F(AtServer, TheServersRefusalsAndFaultsGiveTheirBoxes) {
    EXPECT_FALSE(a.Connection().Login("alice", "falsch"));
    EXPECT_EQ(Boxes(a), QStringList{ServerBox("Anmeldefehler", Wrong)});

    // The fault applies to one login; the next attempt needs a control line of its own.
    ASSERT_TRUE(server->SetControl("once login status 500\n"));
    EXPECT_FALSE(a.Connection().Login("alice", "a-pw"));
    // The status line is shown as received, with its \r still at the end.
    EXPECT_EQ(Boxes(a), QStringList{"Fehler: Folgender Fehler wurde vom Server gemeldet:\r\n\r\n"
                                    "HTTP/1.0 500 Internal Server Error\r"});

    // An answer that breaks off is reported as a receive error with number and description, not as
    // a refusal by the server.
    ASSERT_TRUE(server->SetControl("once login cut 20\n"));
    EXPECT_FALSE(a.Connection().Login("alice", "a-pw"));
    EXPECT_EQ(Boxes(a), QStringList{"Anmeldefehler: Beim Login ist folgender Fehler "
                                    "aufgetreten:\r\n\r\nErrorNumber: -2147221504\r\n"
                                    "ErrorDescription: Can't recive the response message."});

    // The body opens like a success, with OK and a sessid, but the login must fail as a whole:
    // LoggedIn stays false and dave is not listed.
    ASSERT_TRUE(server->WriteStateFile("odd", "OK|127.0.0.2\r\nPARAM|sessid|x\r\n"
                                              "USER|l|abc|127.0.0.9|dave\r\n"));
    ASSERT_TRUE(server->SetControl("once login body odd\n"));
    EXPECT_FALSE(a.Connection().Login("alice", "a-pw"));
    EXPECT_EQ(Boxes(a),
              QStringList{"Anmeldefehler: Das Anmeldescript hat einen Fehler zurückgegeben."});
    EXPECT_FALSE(a.Connection().LoggedIn);
    EXPECT_TRUE(a.Nicks().isEmpty());

    // Bob logs in first so that alice's login lists him with state 1, the value the last check
    // relies on.
    ASSERT_TRUE(b.Connection().Login("bob", "b-pw"));
    ASSERT_TRUE(a.Connection().Login("alice", "a-pw"));
    b.Connection().SendOnlineState(5); // the server alone hears of it
    // The ERR line comes after the regular answer, which would carry bob's state 5. Alice still
    // holding 1 afterwards shows that the answer is checked to its end before it is applied.
    ASSERT_TRUE(server->SetControl("once refresh append ERR|refresh|3|zu sp\u00e4t|0.9.0|0.9.0\n"));
    a.Connection().RefreshLogin();
    EXPECT_EQ(Boxes(a), QStringList{ServerBox("Refreshfehler", "zu sp\u00e4t")});
    EXPECT_EQ(a.clients.GetClientOnlineState("bob"), 1); // nothing of the answer applied
}

// A member that is gone without a log-out leaves at the others' next
// refresh once the server has dropped its session; its own refresh then
// gets the server's refusal.
TEST_F(AtServer, AnExpiredSessionLeavesAtTheNextRefresh) {
    ASSERT_TRUE(a.Connection().Login("alice", "a-pw"));
    ASSERT_TRUE(b.Connection().Login("bob", "b-pw"));
    // Moving the clock ages both sessions, so alice needs a fresh login to be allowed to refresh;
    // bob keeps his old session and is refused.
    ASSERT_TRUE(server->SetClockOffset(200));
    ASSERT_TRUE(a.Connection().Login("alice", "a-pw")); // alice is active, bob silent
    a.Connection().RefreshLogin();
    EXPECT_TRUE(a.Nicks().isEmpty());
    b.Connection().RefreshLogin();
    EXPECT_EQ(Boxes(b), QStringList{ServerBox("Refreshfehler",
                                              "Die Sitzung ist unbekannt oder abgelaufen. Bitte "
                                              "melden Sie sich neu an.")});
}

TEST_F(AtServer, AStoppedServerGivesTheRefusedBoxAtLoginAndSilenceAtRefresh) {
    ASSERT_TRUE(a.Connection().Login("alice", "a-pw"));
    ASSERT_TRUE(b.Connection().Login("bob", "b-pw"));
    // Fetches bob while the server still runs, so that the failing refresh has a list it could
    // wrongly clear.
    a.Connection().RefreshLogin();
    server->Stop();
    a.Connection().RefreshLogin();
    EXPECT_TRUE(Boxes(a).isEmpty());
    EXPECT_EQ(a.Nicks(), QStringList{"bob"});
    // A login was asked for by the user and reports the failure, whereas the refresh above stays
    // silent. 10061 is the Winsock number for a refused connection.
    EXPECT_FALSE(c.Connection().Login("carol", "c-pw"));
    const QStringList boxes = Boxes(c);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("ErrorNumber: 10061\r\n")) << boxes[0].toStdString();
}

} // namespace
