/*
 * Logs a member in, refreshes and logs out against a scripted HTTP server and checks what reaches
 * the server, the screen and the member's own state. The fixture joins one server and one member;
 * a test queues the server's answers first, then calls the connection, which returns when its
 * exchange is over. The login is request 0, so what a test sends after it starts at Query(1).
 * Failure cases run from tables on one member, so anything a case leaves behind shows up in the
 * next. Hooks on the server's request event start further calls while an exchange is still
 * running.
 */
#include "protocol/clsLogin.h"
#include "tests/session/ScriptedServer.h"
#include "tests/session/SessionMember.h"

#include <gtest/gtest.h>

namespace {

// Gives no Content-Length, so an answer built on it ends where the server closes the connection.
// Cases about a cut-off body write their own header with a length.
const QByteArray Head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const QByteArray LoginBody = "OK|127.0.0.2\r\nPARAM|sessid|s1\r\nPARAM|refresh|5\r\n"
                             "USER|10.0.0.3|1|127.0.0.3|bob\r\nUSER|10.0.0.4|2|127.0.0.4|carol\r\n";
// Boxes are compared as whole strings, so this has to match the shown text letter by letter.
const QString NoAnswer = "Can't recive the response message.";

ScriptedServer::Answer Reply(const QByteArray& body) {
    return {{Head + body}};
}

QString ServerBox(const QString& message) {
    return "Gemeldeter Fehler vom Server: \r\n\r\n" + message;
}

QString ExchangeBox(int32_t number, const QString& description) {
    return "Beim Login ist folgender Fehler aufgetreten:\r\n\r\nErrorNumber: " +
           QString::number(number) + "\r\nErrorDescription: " + description;
}

struct Session : ::testing::Test {
    Session() { a.member.app.modWinsock.ServerHost = server.Host(); }

    // Uses up the one answer it queues. Scripts for later requests must therefore be queued after
    // this call, and hooks set after it do not see the login.
    bool LogIn() {
        server.Script(Reply(LoginBody));
        return c().Login("alice", "geheim");
    }
    modConnection& c() { return a.Connection(); }
    QStringList Boxes() {
        QStringList texts;
        for (const ScriptedUi::Box& b : a.Ui().boxes)
            texts << b.title + ": " + b.prompt;
        return texts;
    }
    // Runs fn while the member's clock runs 1 s per 10 ms, for the 20 s
    // answer wait.
    template <class F> void OnFastClock(F fn) {
        // Once started, each 10 ms tick adds 1000 ms, so 20 s pass in about 200 ms. The ticks need
        // fn to run the event loop; a plain blocking call would never see the clock move.
        QTimer mover;
        QObject::connect(&mover, &QTimer::timeout, [&] { a.member.clock->offset += 1000; });
        // The clock keeps its own pace for the first 200 ms. With mover as context, the pending
        // start is dropped if fn returns earlier and mover is destroyed.
        QTimer::singleShot(200, &mover, [&] { mover.start(10); });
        fn();
    }

    // Declared before the member because the order matters: the server is built first and
    // destroyed last, so the member never outlives the host it talks to.
    ScriptedServer server;
    SessionMember a{"alice", "127.0.0.2", FreePort(), false};
};

TEST_F(Session, ALoginTakesTheWholeAnswer) {
    ASSERT_TRUE(LogIn());
    EXPECT_TRUE(c().LoggedIn);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(a.local.LocalNick, "alice");
    EXPECT_EQ(a.local.LocalRemoteIP, "127.0.0.2");
    EXPECT_EQ(a.local.LocalLanIP, "127.0.0.2");
    EXPECT_EQ(a.local.LocalOnlineState, 1);
    EXPECT_EQ(a.Main().SessionID, "s1");
    EXPECT_EQ(a.Main().RefreshMinutes, 5);
    EXPECT_EQ(a.Nicks(), (QStringList{"bob", "carol"}));
    // The 2 is the state field of carol's USER line; bob's line carries 1, so a mix-up of the two
    // lines would show.
    EXPECT_EQ(a.clients.GetClientOnlineState("carol"), 2);
    EXPECT_TRUE(a.member.ws->Listening());
    EXPECT_EQ(a.log.Starting("Tray|"), (QStringList{"Tray|Quorvel Dovadarav|RemoteUser"}));
    // Only the beginning is compared; parameters after the version are left open here, while the
    // refresh tests compare the whole query.
    EXPECT_TRUE(server.Query(0).startsWith(
        "cmd=login&user=alice&pw=geheim&lanip=127.0.0.2&state=1&v=0.9.0"));
}

// The empty nick is turned down before any exchange: no request goes out and no box appears.
TEST_F(Session, AnEmptyNickLogsNothingIn) {
    EXPECT_FALSE(c().Login("", "geheim"));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());
}

// Every failed login shows one box and changes nothing of the own state.
TEST_F(Session, AFailedLoginShowsItsBoxAndAppliesNothing) {
    const QString script = "Anmeldefehler: Das Anmeldescript hat einen Fehler zurückgegeben.";
    // One line is 45 bytes, and a fortieth of the bound is their number, so the lines come to
    // about 45/40 of it, an eighth too much, whatever the bound is.
    const QByteArray manyUsers = QByteArray("USER|10.0.0.9|1|10.0.0.9|member-with-a-name\r\n")
                                     .repeated(clsLogin::kMaxAnswer / 40);
    struct Case {
        const char* name;
        ScriptedServer::Answer answer;
        QString box;
    };
    // An ERR line wins wherever it stands, even after valid USER lines. Codes -1 and 1 to 4 show
    // only the text field; code 5 adds the last field as the expected version and counts as a
    // script error without it; an unknown code shows the rest of the line, as in "login|9|Neu".
    // The status 500 box ends in "\r" because the status line is cut at the "\n" alone. The answer
    // closed before its length brings 112 of the 500 bytes it announces.
    const Case cases[] = {
        {"wrong password, code 1", Reply("ERR|login|1|Falsches Passwort|0.9.0|0.9.0"),
         "Anmeldefehler: " + ServerBox("Falsches Passwort")},
        {"code -1", Reply("ERR|login|-1|Gesperrt"), "Anmeldefehler: " + ServerBox("Gesperrt")},
        {"code 2", Reply("ERR|login|2|Sitzung"), "Anmeldefehler: " + ServerBox("Sitzung")},
        {"code 3", Reply("ERR|login|3|Wert fehlt"), "Anmeldefehler: " + ServerBox("Wert fehlt")},
        {"code 4", Reply("ERR|login|4|Intern"), "Anmeldefehler: " + ServerBox("Intern")},
        {"code 5 with the expected version", Reply("ERR|login|5|Zu alt|0.9.0|0.9.1"),
         "Anmeldefehler: " + ServerBox("Zu alt\r\nErwartete Version: 0.9.1")},
        {"code 5 without it", Reply("ERR|login|5|Zu alt"), script},
        {"another code", Reply("ERR|login|9|Neu"), "Anmeldefehler: " + ServerBox("login|9|Neu")},
        {"a short error line", Reply("ERR|kaputt"), "Anmeldefehler: " + ServerBox("kaputt")},
        {"ERR after the USER lines", Reply(LoginBody + "ERR|login|4|Abbruch"),
         "Anmeldefehler: " + ServerBox("Abbruch")},
        {"no OK line", Reply("PARAM|sessid|s1\r\nUSER|l|1|127.0.0.3|bob\r\n"), script},
        {"no session id", Reply("OK|127.0.0.2\r\nUSER|l|1|127.0.0.3|bob\r\n"), script},
        {"a state that is no number", Reply(LoginBody + "USER|l|abc|127.0.0.6|dave\r\n"), script},
        {"status 500",
         {{"HTTP/1.0 500 Internal Server Error\r\n\r\n"}},
         "Fehler: Folgender Fehler wurde vom Server gemeldet:\r\n\r\n"
         "HTTP/1.0 500 Internal Server Error\r"},
        {"no HTTP answer",
         {{"Hallo\r\n" + LoginBody}},
         "Anmeldefehler: Ein unbekannter Fehler bei Einloggen ist aufgetreten."},
        {"more than 1 MiB of USER lines", Reply(LoginBody + manyUsers),
         "Anmeldefehler: " + ExchangeBox(clsLogin::kProgramError, NoAnswer)},
        {"a line of 1 MiB", Reply(LoginBody + "USER|l|1|1.2.3.4|" + QByteArray(1 << 20, 'x')),
         "Anmeldefehler: " + ExchangeBox(clsLogin::kProgramError, NoAnswer)},
        {"closed before its length",
         {{"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + LoginBody}},
         "Anmeldefehler: " + ExchangeBox(clsLogin::kProgramError, NoAnswer)},
        {"closed inside the status line",
         {{"HTTP/1.0 2"}},
         "Fehler: Folgender Fehler wurde vom Server gemeldet:\r\n\r\nHTTP/1.0 2"},
        {"closed without a byte",
         {{}},
         "Anmeldefehler: " + ExchangeBox(clsLogin::kProgramError, NoAnswer)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Boxes and log pile up over the cases, and the checks below expect exactly one box and no
        // tray line for this case alone.
        a.Ui().boxes.clear();
        a.log.lines.clear();
        server.Script(k.answer);
        EXPECT_FALSE(c().Login("alice", "geheim"));
        EXPECT_EQ(Boxes(), QStringList{k.box});
        EXPECT_FALSE(c().LoggedIn);
        EXPECT_TRUE(a.Nicks().isEmpty());
        EXPECT_TRUE(a.Main().SessionID.isEmpty());
        EXPECT_EQ(a.Main().RefreshMinutes, 0);
        EXPECT_EQ(a.log.Count("Tray|"), 0);
        EXPECT_FALSE(a.member.ws->Listening());
    }
}

TEST_F(Session, AServerThatNeverAnswersOrRefusesGivesTheExchangeBox) {
    // No bytes and no close: the login can end only through its own answer wait, hence the fast
    // clock.
    server.Script({{}, false});
    OnFastClock([&] { EXPECT_FALSE(c().Login("alice", "geheim")); });
    EXPECT_EQ(Boxes(),
              QStringList{"Anmeldefehler: " + ExchangeBox(clsLogin::kProgramError, NoAnswer)});

    a.Ui().boxes.clear();
    // Nothing listens on a port just found free, so the connection is refused at once and the box
    // carries 10061, the Winsock code for that, instead of the program's own error number.
    a.member.app.modWinsock.ServerHost = "127.0.0.5:" + QString::number(FreePort());
    EXPECT_FALSE(c().Login("alice", "geheim"));
    ASSERT_EQ(a.Ui().boxes.size(), 1);
    EXPECT_TRUE(a.Ui().boxes[0].prompt.contains("ErrorNumber: 10061\r\n"));
    EXPECT_EQ(a.Ui().boxes[0].style, UiService::Critical | UiService::SystemModal);
}

TEST_F(Session, ARefreshRemovesTheMembersItNoLongerLists) {
    ASSERT_TRUE(LogIn());
    // Set directly and not through SendOnlineState, which would send a request of its own; the
    // refresh has to pick up the current value.
    a.local.LocalOnlineState = 5;
    // Leaves carol out and raises bob from 1 to 2, so one answer shows both a removal and an
    // update.
    server.Script(Reply("OK|127.0.0.2\r\nPARAM|sessid|s1\r\nUSER|10.0.0.3|2|127.0.0.3|bob\r\n"));
    c().RefreshLogin();
    EXPECT_EQ(server.Query(1), "cmd=refresh&sessid=s1&state=5&v=0.9.0");
    EXPECT_EQ(a.Nicks(), QStringList{"bob"});
    EXPECT_EQ(a.clients.GetClientOnlineState("bob"), 2);
    EXPECT_TRUE(Boxes().isEmpty());
}

// A refresh that gets no whole answer is silent and leaves the list; one
// the server answers with an error, or that is incomplete, shows its box
// and leaves the list too.
TEST_F(Session, AFailedRefreshChangesNothing) {
    ASSERT_TRUE(LogIn());
    const QString unknown = "Refreshfehler: Ein unbekannter Fehler ist aufgetreten.";
    struct Case {
        const char* name;
        ScriptedServer::Answer answer;
        QStringList boxes;
    };
    // An empty box list means the failure must stay silent. The answer for session s2 belongs
    // there too: it is well formed, but the login gave s1. The short one announces 99 bytes and
    // brings 4.
    const Case cases[] = {
        {"status 500", {{"HTTP/1.0 500 Internal Server Error\r\n\r\n"}}, {}},
        {"closed without a byte", {{}}, {}},
        {"closed before its length", {{"HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\nOK|1"}}, {}},
        {"another session's answer", Reply("OK|127.0.0.2\r\nPARAM|sessid|s2\r\n"), {}},
        {"ERR",
         Reply("ERR|refresh|2|Sitzung abgelaufen"),
         {"Refreshfehler: " + ServerBox("Sitzung abgelaufen")}},
        {"ERR after USER lines",
         Reply("OK|127.0.0.2\r\nUSER|l|1|127.0.0.3|bob\r\nERR|x"),
         {"Refreshfehler: " + ServerBox("x")}},
        {"no OK line", Reply("USER|l|1|127.0.0.3|bob\r\n"), {unknown}},
        {"a state that is no number",
         Reply("OK|127.0.0.2\r\nUSER|l|abc|127.0.0.3|bob\r\n"),
         {unknown}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a.Ui().boxes.clear();
        server.Script(k.answer);
        c().RefreshLogin();
        EXPECT_EQ(Boxes(), k.boxes);
        // The answers list bob alone or nobody, so applying even part of one would lose carol.
        EXPECT_EQ(a.Nicks(), (QStringList{"bob", "carol"}));
        EXPECT_EQ(a.clients.GetClientOnlineState("bob"), 1);
    }
    a.member.app.modWinsock.ServerHost = "127.0.0.5:" + QString::number(FreePort());
    c().RefreshLogin();
    EXPECT_EQ(a.Nicks(), (QStringList{"bob", "carol"}));
    EXPECT_TRUE(c().LoggedIn);
}

TEST_F(Session, AStateChangeTellsTheServerAndHasItsOwnBox) {
    ASSERT_TRUE(LogIn());
    // The byte 0xFC is "ü" in Windows-1252 but not valid UTF-8 by itself, so the box text below
    // comes out right only if the answer is decoded with that code page.
    server.Script(Reply("ERR|refresh|3|Ung\xfcltiger Onlinestatus.")); // Windows-1252
    c().SendOnlineState(4);
    EXPECT_EQ(server.Query(1), "cmd=refresh&sessid=s1&state=4&v=0.9.0");
    EXPECT_EQ(Boxes(), QStringList{"Fehler beim Ändern des Onlinestatus: " +
                                   ServerBox("Ungültiger Onlinestatus.")});
    EXPECT_EQ(a.Nicks(), (QStringList{"bob", "carol"}));
}

TEST_F(Session, ALogoutTellsTheServerOnce) {
    ASSERT_TRUE(LogIn());
    server.Script(Reply("OK|127.0.0.2\r\n"));
    c().Logout();
    EXPECT_FALSE(c().LoggedIn);
    EXPECT_EQ(server.Query(1), "cmd=logout&sessid=s1&v=0.9.0");
    EXPECT_EQ(a.Main().RefreshMinutes, 0);
    EXPECT_EQ(a.local.LocalOnlineState, 0);
    EXPECT_EQ(a.log.Starting("Tray|").last(), "Tray|Quorvel Dovadarav (offline)|Offline");
    EXPECT_FALSE(a.member.ws->Listening());
    // Neither call may send anything once logged out: the count stays at 2, the login and the
    // first log-out.
    c().Logout();
    c().RefreshLogin();
    EXPECT_EQ(server.requests.size(), 2);
}

// The answer of a refresh that was on its way when the member logged out
// is dropped, and the log-out goes to the server after it.
TEST_F(Session, AnAnswerAfterTheLogoutIsDropped) {
    ASSERT_TRUE(LogIn());
    // Answers are handed out in the order queued: this one to the refresh, the next to the
    // log-out.
    server.Script(
        {{Head + "OK|127.0.0.2\r\nPARAM|sessid|s1\r\nUSER|l|1|127.0.0.6|dave\r\n"}, true, 300});
    server.Script(Reply("OK|127.0.0.2\r\n"));
    server.onRequest = [&](const QByteArray& request) {
        // The zero timer lets the server's handler return first; Logout then runs from the event
        // loop while RefreshLogin is still waiting for its answer.
        if (request.contains("cmd=refresh"))
            QTimer::singleShot(0, [&] { c().Logout(); });
    };
    c().RefreshLogin();
    // Login, refresh and log-out. Nothing pumps events between the call and this check, so the
    // log-out must have been sent before RefreshLogin returned.
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.Query(2).startsWith("cmd=logout&sessid=s1"));
    EXPECT_FALSE(a.Nicks().contains("dave"));
    EXPECT_FALSE(c().LoggedIn);
    EXPECT_TRUE(Boxes().isEmpty());
}

// One exchange at a time: a state change asked for during a refresh is
// sent after it, a refresh asked for meanwhile is skipped.
TEST_F(Session, OneExchangeRunsAtATime) {
    ASSERT_TRUE(LogIn());
    server.Script({{Head + "OK|127.0.0.2\r\nPARAM|sessid|s1\r\n"}, true, 300});
    server.fallback = Reply("OK|127.0.0.2\r\nPARAM|sessid|s1\r\n");
    server.onRequest = [&](const QByteArray& request) {
        // Only the refresh carries state 1. The state change sent later carries 2, so the calls
        // below are not started a second time.
        if (!request.contains("state=1"))
            return;
        QTimer::singleShot(0, [&] {
            // Of two state changes made during the exchange only the last is kept: 3 is never
            // sent, and login, refresh and state 2 make three requests.
            c().SendOnlineState(3);
            c().SendOnlineState(2);
            c().RefreshLogin();
            // A login is neither queued nor skipped silently; it fails at once with the box
            // checked at the end.
            EXPECT_FALSE(c().Login("alice", "geheim"));
        });
    };
    c().RefreshLogin();
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.Query(2), "cmd=refresh&sessid=s1&state=2&v=0.9.0");
    EXPECT_EQ(Boxes(), QStringList{"Anmeldefehler: " +
                                   ExchangeBox(clsLogin::kProgramError,
                                               "Eine andere Anfrage an den Server läuft noch.")});
}

TEST_F(Session, ALogoutWhileLoggedOutTellsOnlyTheMembers) {
    // Shares alice's peer port on another loopback address, as the members reach each other by
    // address and one common port.
    SessionMember bob{"bob", "127.0.0.3", uint16_t(a.member.app.modWinsock.PeerPort), true};
    a.member.Send("ALIVE", "127.0.0.3", "bob");
    // The line may have arrived already during Send, so the count is looked at before waiting.
    ASSERT_TRUE(bob.member.events.Count("IncomingData|ALIVE") > 0 ||
                a.member.app.pump.WaitUntil(
                    [&] { return bob.member.events.Count("IncomingData|ALIVE") > 0; }, 5000));
    a.clients.SetClient("bob", "127.0.0.3", 1, {}, false);
    const auto chat = a.chats.Open("c1@bob");
    chat->connected = true;
    // Normally taken from the login's OK line. Without a login it is set by hand, since the
    // message to bob names it.
    a.local.LocalRemoteIP = "127.0.0.2";
    c().Logout();
    EXPECT_TRUE(a.member.app.pump.WaitUntil(
        [&] { return bob.member.events.Count("IncomingData|USER|0|127.0.0.2|alice|") > 0; }, 5000));
    EXPECT_FALSE(chat->connected);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(Session, ARefreshQueuedFromATickRunsAfterIt) {
    ASSERT_TRUE(LogIn());
    server.fallback = Reply("OK|127.0.0.2\r\nPARAM|sessid|s1\r\n");
    c().QueueRefresh();
    c().QueueRefresh();
    // Queuing alone sends nothing; only the login has reached the server until the event loop
    // runs.
    EXPECT_EQ(server.requests.size(), 1);
    a.member.app.pump.WaitUntil([&] { return server.requests.size() > 1; }, 5000);
    // Leaves time for a second refresh to show itself. Two queued calls must end in one request,
    // so the total stays at 2.
    a.member.app.pump.Sleep(100);
    EXPECT_EQ(server.requests.size(), 2);
}


TEST(ServerHost, LocalhostUnlessSetAndTheDefaultIsNotWritten) {
    CallLog log;
    MemorySettings settings{&log};
    EXPECT_EQ(modConnection::ReadServerHost(settings), "localhost");
    settings.values["Server\\Host"] = "10.0.0.1:8080";
    EXPECT_EQ(modConnection::ReadServerHost(settings), "10.0.0.1:8080");
    // Covers both reads; the value above was put straight into the map, so it is not logged as a
    // write either.
    EXPECT_EQ(log.Count("WriteSetting"), 0);
}


// An answer just inside the bound is taken whole.
TEST_F(Session, AnAnswerOfAlmostOneMebibyteIsTakenWhole) {
    QByteArray users;
    int count = 0;
    const QByteArray head = Head + "OK|127.0.0.2\r\nPARAM|sessid|s1\r\n";
    for (;; ++count) {
        const QByteArray line =
            "USER|10.1.0.1|1|10.2.0.1|member" + QByteArray::number(count) + "\r\n";
        // The HTTP header counts towards the bound as well. The loop stops before the line that
        // would pass it, so the answer falls short by less than one line, and count equals the
        // lines added.
        if (head.size() + users.size() + line.size() > clsLogin::kMaxAnswer)
            break;
        users += line;
    }
    server.Script({{head + users}});
    ASSERT_TRUE(c().Login("alice", "geheim")) << Boxes().join("; ").toStdString();
    // Each line has a nick of its own, so a single lost or cut line makes the numbers differ.
    EXPECT_EQ(a.Nicks().size(), count);
}

} // namespace
