// The community-server stand-in behind the real lighttpd: the program's own
// request bytes (clsLoginData) go to it from 127.0.0.x, and its answers are
// read by the program's own parser.

#include "platform/ansi.h"
#include "protocol/clsLoginData.h"
#include "protocol/CParser.h"
#include "tests/support/CommunityServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTcpSocket>

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Both limits are in milliseconds. They bound a failing run only, and the answer limit must stay
// above the delays and holds the tests ask the server for.
constexpr int ConnectMs = 5000;
constexpr int AnswerMs = 15000;

// What the program's parser makes of one answer.
struct Answer : IServerAnswerHandlers, IClientListHandler {
    // The reply as received; tests look here for exact bytes and headers that the parser does not
    // report.
    QByteArray raw;
    QString statusLine;
    bool parsed = false;
    bool error = false;
    QStringList errorParts; // the ERR line's parameters in wire order
    QString ownIP;
    QMap<QString, QString> params;
    QStringList users; // "nick public state LAN"
    QString parseFailure;

    void SetLocalRemoteIP(const QString& RemoteIP) override { ownIP = RemoteIP; }
    void SetServerParameter(const QString& Value, const QString& Name) override {
        params[Name] = Value;
    }
    void SetClient(const CommandSender&, const QString& NickName, const QString& RemoteIP,
                   int32_t iOnlineState, const QString& LAN_IP, bool) override {
        users << QStringList{NickName, RemoteIP, QString::number(iOnlineState), LAN_IP}.join(' ');
    }
    QString Session() const { return params.value("sessid"); }
    // For ERR|login|4|text|x|y the parts are login, 4, text, x, y, so index 1 holds the code.
    // Without an error, or with a code that is not a number, the result is 0.
    int ErrorCode() const { return errorParts.size() > 1 ? errorParts[1].toInt() : 0; }
};

// Feeds one reply through the parser with the result itself as the receiver: the Set... calls fill
// ownIP, params and users during Parse. An empty reply, which Send gives when it could not
// connect, leads to an empty status line that the checks then report.
Answer Read(const QByteArray& raw) {
    Answer a;
    a.raw = raw;
    QString text = ansi::FromBytes(raw);
    // Taken before CropHeader changes the text and removes the HTTP head.
    a.statusLine = text.left(text.indexOf(u'\r'));
    CParser::CropHeader(text);
    CParser parser;
    CommandHandlers handlers;
    handlers.ClientList = &a;
    handlers.Server = &a;
    parser.SetHandlers(handlers);
    a.parsed = parser.Parse(text, CommandSender::Server());
    // Lines that failed to convert are counted apart from an ERR line, so a test can tell a
    // malformed answer from a refusal.
    if (parser.BadLines() > 0)
        a.parseFailure = QString::number(parser.BadLines()) + " line(s) did not convert";
    a.error = parser.Error();
    if (a.error)
        a.errorParts = parser.ErrorDescription().split(u'|');
    return a;
}

// The part of an answer after its HTTP head, as bytes.
QByteArray Body(const QByteArray& raw) {
    const qsizetype at = raw.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : raw.mid(at + 4);
}

QByteArray HeaderValue(const QByteArray& raw, const QByteArray& name) {
    // The colon belongs to the comparison, so a longer header name with the same beginning does
    // not match. trimmed() drops the space after the colon and the carriage return that split()
    // leaves behind.
    for (const QByteArray& line : raw.left(raw.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// Action 0 is the log-in. It carries nick, password and LAN address; the session id exists only
// after the answer.
clsLoginData LoginRecord(const QString& nick, const QString& password, const QString& lanIP,
                         int32_t state, const QString& version) {
    clsLoginData d;
    d.LoginAction = 0;
    d.UserName = nick;
    d.Password = password;
    d.LanIP = lanIP;
    d.OnlineState = state;
    d.Version = version;
    return d;
}

// Action 1 refreshes and 2 logs out. Both name the member by session id alone, so neither nick nor
// password is sent again.
clsLoginData SessionRecord(int32_t action, const QString& session, int32_t state) {
    clsLoginData d;
    d.LoginAction = action;
    d.SessionID = session;
    d.OnlineState = state;
    d.Version = "0.9.0";
    return d;
}

const QList<CommunityServer::Account> DefaultAccounts = {
    {"alice", "alice-pw"}, {"bob", "bob-pw"}, {"carol", "carol-pw"}};

CommunityServer::Options WithAccounts(QList<CommunityServer::Account> accounts) {
    CommunityServer::Options options;
    options.accounts = std::move(accounts);
    return options;
}

// Gives each test a running server of its own and the steps to talk to it. Login, Refresh and
// Logout build a record, Request turns it into bytes, Send carries them from a chosen loopback
// address, and Read interprets the reply. The source address matters: the server reports it as the
// member's public address.
class CommunityServerTest : public ::testing::Test {
protected:
    void SetUp() override { Serve({}); }

    // Replaces the server of the test; accounts default to alice, bob, carol.
    void Serve(CommunityServer::Options options) {
        ASSERT_TRUE(QFile::exists("/usr/sbin/lighttpd")) << "lighttpd is missing: scripts/setup";
        // An empty list means the default accounts, so a test can change other options without
        // repeating them.
        if (options.accounts.isEmpty())
            options.accounts = DefaultAccounts;
        server.reset(); // stopped before the next one starts
        server = std::make_unique<CommunityServer>(options);
        // The assertion leaves Serve only; a test that calls it goes on with a server that did not
        // start.
        ASSERT_TRUE(server->Start()) << server->Error().toStdString();
    }

    // One exchange from the address from, as the program sends it: the
    // request in one piece, the answer read until the server closes.
    QByteArray Send(const QByteArray& request, const QString& from) {
        QTcpSocket s;
        return SendOn(s, request, from) ? ReadToClose(s) : QByteArray();
    }

    bool SendOn(QTcpSocket& s, const QByteArray& request, const QString& from) {
        // Binding before connecting makes the chosen address the one the server sees. Port 0
        // leaves the port to the system, so several sockets can share an address.
        EXPECT_TRUE(s.bind(QHostAddress(from), 0)) << from.toStdString();
        s.connectToHost(server->Address(), server->Port());
        if (!s.waitForConnected(ConnectMs)) {
            ADD_FAILURE() << "no connection: " << s.errorString().toStdString();
            return false;
        }
        s.write(request);
        // Pushes the request out now; LoginTogether does not wait on a socket until all requests
        // are under way.
        s.flush();
        return true;
    }

    // The end of the answer is the server closing the connection, not a counted length, so an
    // answer cut short is returned as far as it came.
    static QByteArray ReadToClose(QTcpSocket& s) {
        QByteArray data;
        const QDeadlineTimer deadline(AnswerMs);
        while (s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            // A close ends this wait too. The deadline covers the whole answer, since each wait
            // gets just the time that remains.
            s.waitForReadyRead(int(deadline.remainingTime()));
            data += s.readAll();
        }
        EXPECT_FALSE(deadline.hasExpired()) << "the server did not close";
        // Bytes that arrived together with the close may still lie in the socket's buffer.
        return data + s.readAll();
    }

    QByteArray Request(const clsLoginData& d) const {
        // The header text becomes Windows-1252 bytes here, the encoding in which answers are read
        // as well.
        return ansi::ToBytes(d.GetHTTPHeader(server->HostPort(), false));
    }

    struct LoginFrom {
        QString nick, password, from;
    };
    // Every log-in is sent before the first answer is read, so that the
    // server runs them side by side. Their session ids, in the same order.
    QStringList LoginTogether(const QList<LoginFrom>& logins) {
        // Held by pointer because a QTcpSocket can be neither copied nor moved, and all of them
        // must stay open until their answers are read.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (const LoginFrom& l : logins) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            const clsLoginData d = LoginRecord(l.nick, l.password, LanOf(l.from), 1, "0.9.0");
            // The empty list is noticed by the callers, which compare its size with the number of
            // log-ins.
            if (!SendOn(*sockets.back(), Request(d), l.from))
                return {};
        }
        QStringList sessions;
        for (auto& s : sockets) {
            // Reading in order of sending is no obstacle to the server: an answer that is ready
            // early waits in its own socket.
            const Answer a = Read(ReadToClose(*s));
            EXPECT_TRUE(a.parsed) << a.raw.constData();
            sessions << a.Session();
        }
        return sessions;
    }

    Answer Exchange(const clsLoginData& d, const QString& from) {
        return Read(Send(Request(d), from));
    }
    Answer Login(const QString& nick, const QString& password, const QString& from,
                 int32_t state = 1, const QString& version = "0.9.0") {
        return Exchange(LoginRecord(nick, password, LanOf(from), state, version), from);
    }
    Answer Refresh(const QString& session, const QString& from, int32_t state = 1) {
        return Exchange(SessionRecord(1, session, state), from);
    }
    Answer Logout(const QString& session, const QString& from) {
        return Exchange(SessionRecord(2, session, 0), from);
    }

    // A LAN address apart from the public one, so that answers show which is which.
    static QString LanOf(const QString& from) { return "192.168.10." + from.section(u'.', 3); }

    std::unique_ptr<CommunityServer> server;
};

void ExpectAccepted(const Answer& a, const QString& ownIP) {
    // The status is 200 for a refusal as well; what tells the two apart is the OK or ERR line in
    // the body.
    EXPECT_EQ(a.statusLine, "HTTP/1.0 200 OK");
    EXPECT_TRUE(a.parsed) << a.raw.constData();
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.ownIP, ownIP);
}

void ExpectRefused(const Answer& a, int code) {
    EXPECT_EQ(a.statusLine, "HTTP/1.0 200 OK");
    EXPECT_FALSE(a.parsed);
    // The size checks come first as assertions because the fixed indexes below would be out of
    // range in a shorter list.
    ASSERT_TRUE(a.error) << a.raw.constData();
    // The program shows the third parameter (and, for code 5, the fifth).
    ASSERT_EQ(a.errorParts.size(), 5) << a.raw.constData();
    EXPECT_EQ(a.ErrorCode(), code);
    EXPECT_FALSE(a.errorParts[2].isEmpty());
    EXPECT_TRUE(a.users.isEmpty());
    EXPECT_TRUE(a.params.isEmpty());
}

TEST_F(CommunityServerTest, LoginAnswersTheOwnAddressTheSessionAndTheOthers) {
    const Answer alice = Login("alice", "alice-pw", "127.0.0.2");
    ExpectAccepted(alice, "127.0.0.2");
    EXPECT_EQ(alice.Session().size(), 32);
    EXPECT_EQ(alice.params.value("refresh"), "1");
    // The requester is never in its own answer.
    EXPECT_TRUE(alice.users.isEmpty());

    // The nick in the server's spelling, the state it logged in with.
    const Answer bob = Login("BOB", "bob-pw", "127.0.0.3", 5);
    // The log-in was sent as BOB, yet the server's list below shows bob, the spelling of the
    // account.
    ExpectAccepted(bob, "127.0.0.3");
    EXPECT_NE(bob.Session(), alice.Session());
    EXPECT_EQ(bob.users, QStringList{"alice 127.0.0.2 1 192.168.10.2"});
    // Online() puts the state before the addresses and separates with tabs, unlike the strings in
    // `users`.
    EXPECT_EQ(server->Online(), (QStringList{"alice\t1\t127.0.0.2\t192.168.10.2",
                                             "bob\t5\t127.0.0.3\t192.168.10.3"}));
}

TEST_F(CommunityServerTest, RefusedRequests) {
    struct Case {
        const char* name;
        clsLoginData record;
        int code;
    };
    // A wrong password and an unknown nick share code 1, so the answer does not tell which it was.
    // The last case has both an unknown session and an invalid state and gets 3, not 2: the state
    // is judged first.
    const Case cases[] = {
        {"wrong password", LoginRecord("alice", "bob-pw", "192.168.10.2", 1, "0.9.0"), 1},
        {"unknown nick", LoginRecord("mallory", "alice-pw", "192.168.10.2", 1, "0.9.0"), 1},
        {"no password", LoginRecord("alice", "", "192.168.10.2", 1, "0.9.0"), 3},
        {"LAN address not dotted", LoginRecord("alice", "alice-pw", "host", 1, "0.9.0"), 3},
        {"state 0", LoginRecord("alice", "alice-pw", "192.168.10.2", 0, "0.9.0"), 3},
        {"state 8", LoginRecord("alice", "alice-pw", "192.168.10.2", 8, "0.9.0"), 3},
        {"old version", LoginRecord("alice", "alice-pw", "192.168.10.2", 1, "0.8.0"), 5},
        {"unknown session", SessionRecord(1, "0123456789abcdef0123456789abcdef", 1), 2},
        {"logout of an unknown session", SessionRecord(2, "nosuchsession", 0), 2},
        {"refresh in state -1", SessionRecord(1, "nosuchsession", -1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Exchange(c.record, "127.0.0.2"), c.code);
    }
    // Index 6 is the "old version" case; a case inserted before it shifts the number.
    const Answer version = Exchange(cases[6].record, "127.0.0.2");
    EXPECT_EQ(version.errorParts[3], "0.8.0");
    EXPECT_EQ(version.errorParts[4], "0.9.0") << "the version expected";

    // Written by hand to send a command other than the three that the record helpers produce. Its
    // version is current, so the refusal is about the command.
    const QByteArray unknown =
        "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=whois&v=0.9.0 HTTP/1.0\r\nHost: x\r\n\r\n";
    ExpectRefused(Read(Send(unknown, "127.0.0.2")), 3);
    // Of all the requests above, none may have put a member online.
    EXPECT_TRUE(server->Online().isEmpty());
}

TEST_F(CommunityServerTest, RefreshReportsTheStateAndAddressOfTheLastRequest) {
    const QString alice = Login("alice", "alice-pw", "127.0.0.2").Session();
    const QString bob = Login("bob", "bob-pw", "127.0.0.3").Session();

    // Alice comes back from another address in another state.
    const Answer moved = Refresh(alice, "127.0.0.4", 3);
    // The session stays valid although the address changed, and the own address reported is the
    // new one.
    ExpectAccepted(moved, "127.0.0.4");
    EXPECT_EQ(moved.Session(), alice);
    EXPECT_EQ(moved.params.value("refresh"), "1");
    EXPECT_EQ(moved.users, QStringList{"bob 127.0.0.3 1 192.168.10.3"});

    const Answer seen = Refresh(bob, "127.0.0.3", 1);
    ExpectAccepted(seen, "127.0.0.3");
    // The LAN address stays the one of the login.
    EXPECT_EQ(seen.users, QStringList{"alice 127.0.0.4 3 192.168.10.2"});
}

TEST_F(CommunityServerTest, LoggedOutMemberLeavesTheList) {
    const QString alice = Login("alice", "alice-pw", "127.0.0.2").Session();
    const QString bob = Login("bob", "bob-pw", "127.0.0.3").Session();

    const Answer out = Logout(bob, "127.0.0.3");
    ExpectAccepted(out, "127.0.0.3");
    // A log-out is answered with the address line alone: no new session, no refresh interval, no
    // members.
    EXPECT_TRUE(out.params.isEmpty());
    EXPECT_TRUE(out.users.isEmpty());

    EXPECT_TRUE(Refresh(alice, "127.0.0.2").users.isEmpty());
    ExpectRefused(Refresh(bob, "127.0.0.3"), 2);
}

TEST_F(CommunityServerTest, SecondLoginReplacesTheSession) {
    const QString first = Login("alice", "alice-pw", "127.0.0.2").Session();
    const QString second = Login("alice", "alice-pw", "127.0.0.3").Session();
    // The older session is refused as unknown, with the same code 2 as an id that was never given
    // out.
    ExpectRefused(Refresh(first, "127.0.0.2"), 2);
    ExpectAccepted(Refresh(second, "127.0.0.3"), "127.0.0.3");
    EXPECT_EQ(server->Online().size(), 1);
}

TEST_F(CommunityServerTest, SessionsNotRefreshedInTimeExpire) {
    CommunityServer::Options options;
    options.refreshMinutes = 2;
    // The limit of 150 s lies between the two ages tested, 100 s and 200 s, with 50 s to spare for
    // the time the test itself takes.
    options.expirySeconds = 150;
    Serve(options);
    const QString alice = Login("alice", "alice-pw", "127.0.0.2").Session();
    const QString bob = Login("bob", "bob-pw", "127.0.0.3").Session();
    EXPECT_EQ(Refresh(alice, "127.0.0.2").params.value("refresh"), "2");

    // The offset counts from the real time and is not added to the one before: 100, then 200. Bob
    // must not refresh in between, or his age would start again.
    ASSERT_TRUE(server->SetClockOffset(100));
    EXPECT_EQ(Refresh(alice, "127.0.0.2").users.size(), 1) << "bob is 100 s old";
    ASSERT_TRUE(server->SetClockOffset(200));
    // Alice refreshed 100 s ago; bob's last sign is 200 s old.
    const Answer later = Refresh(alice, "127.0.0.2");
    ExpectAccepted(later, "127.0.0.2");
    EXPECT_TRUE(later.users.isEmpty());
    ExpectRefused(Refresh(bob, "127.0.0.3"), 2);
    EXPECT_EQ(server->Online().size(), 1);
}

// Every request runs in its own CGI process; the database transactions keep
// each of them whole. "hold" makes each log-in wait inside its transaction,
// so that all of them overlap.
TEST_F(CommunityServerTest, ConcurrentLoginsLoseNoUpdate) {
    constexpr int Members = 8;
    CommunityServer::Options options;
    for (int i = 0; i < Members; ++i)
        options.accounts.append({"m" + QString::number(i), "pw" + QString::number(i)});
    Serve(options);
    ASSERT_TRUE(server->SetControl("always login hold 0.3\n"));

    QList<LoginFrom> logins;
    for (int i = 0; i < Members; ++i)
        logins.append({"m" + QString::number(i), "pw" + QString::number(i),
                       "127.0.0." + QString::number(10 + i)});
    const QStringList sessions = LoginTogether(logins);
    ASSERT_EQ(sessions.size(), Members);
    EXPECT_EQ(server->Online().size(), Members);
    const Answer all = Refresh(sessions[0], "127.0.0.10");
    // Eight members less the one who asks make 7; a lost update would show as a smaller number.
    EXPECT_EQ(all.users.size(), Members - 1);
}

TEST_F(CommunityServerTest, ConcurrentLoginsOfOneNickLeaveOneSession) {
    constexpr int Logins = 6;
    ASSERT_TRUE(server->SetControl("always login hold 0.3\n"));
    // Six copies of one log-in, from the same address. Each may get a session id, but a later
    // commit replaces the earlier one.
    const QStringList sessions =
        LoginTogether(QList<LoginFrom>(Logins, {"alice", "alice-pw", "127.0.0.2"}));
    ASSERT_EQ(sessions.size(), Logins);
    int alive = 0;
    // Only the surviving session parses as accepted; the others are refused with an ERR line.
    for (const QString& session : sessions)
        alive += Refresh(session, "127.0.0.2").parsed ? 1 : 0;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(server->Online().size(), 1);
}

// Values travel as percent-encoded Windows-1252; answers are Windows-1252
// with the program's escapes.
TEST_F(CommunityServerTest, NicksAndPasswordsInWindows1252) {
    const QString juergen = QString::fromUtf8("Jürgen Groß");
    // The nick contains the protocol's separator and its escape character, so both must be escaped
    // in the list and restored by the parser.
    const QString euro = QString::fromUtf8("€uro|back\\slash");
    const QString password = QString::fromUtf8("pässwört & = % + €");
    Serve(WithAccounts({{juergen, password}, {euro, "pw"}, {"bob", "bob-pw"}}));

    ExpectAccepted(Login(juergen, password, "127.0.0.2"), "127.0.0.2");
    ExpectAccepted(Login(QString::fromUtf8("jürgen groß"), password, "127.0.0.2"), "127.0.0.2");
    // The password lacks just its final euro sign. Were that character lost on the way, the two
    // would look alike and this log-in would pass.
    ExpectRefused(Login(juergen, QString::fromUtf8("pässwört & = % + "), "127.0.0.2"), 1);
    ExpectAccepted(Login(euro, "pw", "127.0.0.3"), "127.0.0.3");

    const Answer bob = Login("bob", "bob-pw", "127.0.0.4");
    ExpectAccepted(bob, "127.0.0.4");
    EXPECT_EQ(bob.users, (QStringList{juergen + " 127.0.0.2 1 192.168.10.2",
                                      euro + " 127.0.0.3 1 192.168.10.3"}));
    EXPECT_TRUE(Body(bob.raw).contains("USER|192.168.10.2|1|127.0.0.2|J\xFCrgen Gro\xDF\r\n"));
    EXPECT_TRUE(Body(bob.raw).contains("|\x80uro\\|back\\\\slash\r\n"));
}

TEST_F(CommunityServerTest, StatusFaultHitsTheNextRequestOfItsCommand) {
    // The log-in that follows must pass untouched and leave the line in place, since it names
    // refresh.
    ASSERT_TRUE(server->SetControl("once refresh status 500\n"));
    const Answer login = Login("alice", "alice-pw", "127.0.0.2");
    ExpectAccepted(login, "127.0.0.2");

    const Answer failed = Refresh(login.Session(), "127.0.0.2");
    EXPECT_EQ(failed.statusLine, "HTTP/1.0 500 Internal Server Error");
    EXPECT_TRUE(Body(failed.raw).isEmpty());
    EXPECT_TRUE(server->Control().isEmpty()) << "a once line is used up";
    // The failed request did not cost the session: the same id is accepted again.
    ExpectAccepted(Refresh(login.Session(), "127.0.0.2"), "127.0.0.2");
}

TEST_F(CommunityServerTest, PersistentFaultsStay) {
    // A line that does not read is kept and skipped.
    const QString control = "# kept as written\nonce login status\nalways any status 503\n";
    ASSERT_TRUE(server->SetControl(control));
    // The second round shows that an "always" line outlives its first use.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Login("alice", "alice-pw", "127.0.0.2").statusLine,
                  "HTTP/1.0 503 Service Unavailable");
    EXPECT_EQ(server->Control(), control);
    EXPECT_TRUE(server->Online().isEmpty()) << "a status fault carries nothing out";
}

TEST_F(CommunityServerTest, DelayFault) {
    ASSERT_TRUE(server->SetControl("once login delay 1.5\n"));
    QElapsedTimer t;
    t.start();
    ExpectAccepted(Login("alice", "alice-pw", "127.0.0.2"), "127.0.0.2");
    // The lower bound is the delay itself, 1.5 s = 1500 ms; the upper one is the answer limit in
    // ReadToClose.
    EXPECT_GE(t.elapsed(), 1500);
    EXPECT_TRUE(server->Control().isEmpty());
}

TEST_F(CommunityServerTest, CutFaultClosesMidAnswer) {
    ASSERT_TRUE(server->SetControl("once login cut 20\n"));
    const Answer cut = Login("alice", "alice-pw", "127.0.0.2");
    const QByteArray body = Body(cut.raw);
    // 20 bytes: the first line takes 12 and its line end 2, which leaves 6 for "PARAM|".
    EXPECT_EQ(body, "OK|127.0.0.2\r\nPARAM|");
    // The length announced is the whole answer's.
    EXPECT_GT(HeaderValue(cut.raw, "Content-Length").toInt(), body.size());
    // The request itself was carried out.
    EXPECT_EQ(server->Online().size(), 1);
}

TEST_F(CommunityServerTest, ErrFaultAnswersTheGivenLineInstead) {
    ASSERT_TRUE(server->SetControl(
        QString::fromUtf8("once login err ERR|login|4|Wartungsarbeiten bis 12 Uhr|x|y\n")));
    const Answer a = Login("alice", "alice-pw", "127.0.0.2");
    // ExpectRefused asks for five parts after ERR, which is why the line ends in the fillers x and
    // y.
    ExpectRefused(a, 4);
    EXPECT_EQ(a.errorParts[2], "Wartungsarbeiten bis 12 Uhr");
    // The given line replaces the command's work as well as its answer: alice is not logged in.
    EXPECT_TRUE(server->Online().isEmpty());
}

TEST_F(CommunityServerTest, AppendAndBodyFaultsShapeTheAnswer) {
    const QString bob = Login("bob", "bob-pw", "127.0.0.3").Session();
    ASSERT_TRUE(bob.size() == 32);
    // An error after the member lines: the parser stops there.
    ASSERT_TRUE(server->SetControl("once login append ERR|login|3|zu spät|0.9.0|0.9.0\n"));
    const Answer appended = Login("alice", "alice-pw", "127.0.0.2");
    // Bob's line stands before the appended error and was already handed over, so the answer has a
    // member and an error at once.
    EXPECT_EQ(appended.users.size(), 1);
    EXPECT_TRUE(appended.error);
    EXPECT_EQ(appended.errorParts.value(2), QString::fromUtf8("zu spät"));

    // A body as it stands, here a state that is not a number.
    ASSERT_TRUE(
        server->WriteStateFile("answer", "OK|1.2.3.4\r\nUSER|10.0.0.1|abc|1.2.3.5|eve\r\n"));
    ASSERT_TRUE(server->SetControl("once refresh body answer\n"));
    const Answer odd = Refresh(bob, "127.0.0.3");
    // The first line is still used; the bad state in the second counts as a line that did not
    // convert.
    EXPECT_EQ(odd.ownIP, "1.2.3.4");
    EXPECT_FALSE(odd.parseFailure.isEmpty()) << "the state does not convert";
}

TEST_F(CommunityServerTest, NothingWrittenHoldsAPasswordOrASession) {
    const QString password = "do-not-log-this-pw";
    Serve(WithAccounts({{"alice", password}}));
    const QString session = Login("alice", password, "127.0.0.2").Session();
    // A wrong password must stay out of the files just as much as the right one.
    Login("alice", "also-not-this-pw", "127.0.0.2");
    ASSERT_FALSE(session.isEmpty());
    Refresh(session, "127.0.0.2");
    Logout(session, "127.0.0.2");
    // Two log-ins, a refresh and a log-out. The count shows that the requests were logged at all;
    // otherwise an empty log would pass the checks below.
    EXPECT_EQ(server->RequestLog().size(), 4);
    // The accounts file is among them, so the server must not keep passwords there in readable
    // form.
    for (const char* name : {"requests.log", "lighttpd-error.log", "lighttpd.out", "accounts"}) {
        QFile f(server->StateFolder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(password.toLatin1())) << name;
        EXPECT_FALSE(text.contains("also-not-this-pw")) << name;
        EXPECT_FALSE(text.contains(session.toLatin1())) << name;
    }
}

} // namespace
