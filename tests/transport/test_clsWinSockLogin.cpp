/*
 * Runs clsWinSock_Login against local addresses and checks the request sent, the answer collected
 * and the error recorded. FakeServer lives in the member's thread, so its socket signals and
 * timers run while the login call waits and lets events through. Each test sets
 * modWinsock.ServerHost before the call, passes a fresh clsLoginData in and reads the outcome back
 * from it.
 */
#include "protocol/clsLogin.h"
#include "protocol/clsLoginData.h"
#include "tests/transport/TinyProxy.h"
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTimer>

namespace {

// A community server stand-in on 127.0.0.5: it keeps the request and
// answers with the given parts, one write each 20 ms, then closes (or not).
class FakeServer {
public:
    FakeServer(QList<QByteArray> parts, bool close) {
        // Port 0 lets the system pick a free port; Host() reads the chosen one back.
        server_.listen(QHostAddress("127.0.0.5"), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, parts, close] {
            QTcpSocket* c = server_.nextPendingConnection();
            QObject::connect(c, &QTcpSocket::readyRead, [this, c, parts, close] {
                request += c->readAll();
                // The head can come in several reads, so request grows until the blank line is
                // there. answered_ keeps later reads from starting the answer again; it belongs to
                // the server, so one FakeServer answers one request.
                if (!request.contains("\r\n\r\n") || answered_)
                    return;
                answered_ = true;
                // The timers have c as their context and die with the socket. Three parts are
                // written at 0, 20 and 40 ms, and the close follows at 60 ms, behind the last
                // write.
                for (int i = 0; i < parts.size(); ++i)
                    QTimer::singleShot(20 * i, c, [c, part = parts[i]] { c->write(part); });
                if (close)
                    QTimer::singleShot(20 * int(parts.size()), c, [c] {
                        c->flush();
                        c->disconnectFromHost();
                    });
            });
        });
    }
    QString Host() const { return "127.0.0.5:" + QString::number(server_.serverPort()); }

    QByteArray request;

private:
    QTcpServer server_;
    bool answered_ = false;
};

clsLoginData LoginRequest() {
    clsLoginData d;
    d.LoginAction = 0;
    d.UserName = "alice";
    d.Password = "geheim";
    d.OnlineState = 1;
    d.Version = "0.9.0";
    return d;
}

struct Login : ::testing::Test {
    WinSockMember a{"alice", "127.0.0.2", FreePort(), 1000, false};
};

TEST_F(Login, TheAnswerIsReadUntilTheServerCloses) {
    const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
    // One line is 31 bytes, the list 9300. The cut at 5000 falls 9 bytes into the 162nd line, so
    // the parts must be joined without loss.
    const QByteArray users = QByteArray("USER|127.0.0.9|1|10.0.0.9|bob\r\n").repeated(300);
    FakeServer server({head + "OK|1.2.3.4\r\n", users.left(5000), users.mid(5000)}, true);
    a.app.modWinsock.ServerHost = server.Host();
    clsLoginData data = LoginRequest();
    ASSERT_TRUE(a.ws->clsWinSock_Login(data));
    EXPECT_EQ(data.Response, QString::fromLatin1(head + "OK|1.2.3.4\r\n" + users));
    EXPECT_FALSE(data.ErrorOccoured());
    EXPECT_EQ(a.app.modWinsock.LocalLanIP, "127.0.0.2");
    EXPECT_EQ(data.LanIP, "127.0.0.2");
    // The request object makes its window when it is made.
    EXPECT_TRUE(a.Logged("Login, Socketwindow is exsist!", 2));
    EXPECT_TRUE(server.request.startsWith(
        "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=login&user=alice&pw=geheim&lanip=127.0.0.2"));
    EXPECT_TRUE(server.request.contains("\r\nHost: " + server.Host().toLatin1() + "\r\n"));
}

TEST_F(Login, ThroughAProxyTheRequestCarriesTheAbsoluteAddress) {
    const uint16_t proxyPort = FreePort();
    TinyProxy proxy("127.0.0.6", proxyPort);
    if (!proxy.running)
        GTEST_SKIP() << "tinyproxy is not installed";
    FakeServer server({"HTTP/1.0 200 OK\r\n\r\nOK|1.2.3.4\r\n"}, true);
    modWinsock& m = a.app.modWinsock;
    m.ServerHost = server.Host();
    m.ProxyEnabled = true;
    m.ProxyServer = "127.0.0.6";
    m.ProxyPort = proxyPort;
    clsLoginData data = LoginRequest();
    ASSERT_TRUE(a.ws->clsWinSock_Login(data));
    // Start and end are compared apart, as a proxy may add head lines between them. The "Via:"
    // line below shows that the request really took the way through the proxy.
    EXPECT_TRUE(data.Response.startsWith("HTTP/1.0 200 OK"));
    EXPECT_TRUE(data.Response.endsWith("OK|1.2.3.4\r\n"));
    EXPECT_TRUE(server.request.contains("Via: "));
}

TEST_F(Login, AnAnswerBeyondOneMebibyteIsRefused) {
    // The head's 19 bytes come on top of kMaxAnswer bytes of body, so head and body together pass
    // the bound.
    FakeServer server({"HTTP/1.0 200 OK\r\n\r\n", QByteArray(clsLogin::kMaxAnswer, 'x')}, true);
    a.app.modWinsock.ServerHost = server.Host();
    clsLoginData data = LoginRequest();
    EXPECT_FALSE(a.ws->clsWinSock_Login(data));
    EXPECT_TRUE(data.Response.isEmpty());
    EXPECT_EQ(data.ErrorNumber(), clsLogin::kProgramError);
}

// The 20 s wait for the server's close runs on the member's clock.
TEST_F(Login, AServerThatNeverClosesEndsAfterTwentySeconds) {
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] { a.clock->offset += 1000; });
    struct Case {
        const char* name;
        QList<QByteArray> parts;
        bool result;
    };
    const Case cases[] = {{"some answer", {"HTTP/1.0 200 OK\r\n\r\nOK|1.2.3.4\r\n"}, true},
                          {"no answer", {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.parts, false);
        a.app.modWinsock.ServerHost = server.Host();
        clsLoginData data = LoginRequest();
        // The clock stands for 200 ms so that the answer is in before time runs out. Then each 10
        // ms tick adds 1 s, and 20 s pass in about 20 ticks, or 0.2 s of real time.
        QTimer::singleShot(200, [&] { mover.start(10); });
        QElapsedTimer real;
        real.start();
        EXPECT_EQ(a.ws->clsWinSock_Login(data), c.result);
        mover.stop();
        EXPECT_LT(real.elapsed(), 10000);
        EXPECT_EQ(data.ErrorOccoured(), !c.result);
    }
    EXPECT_TRUE(a.Logged("Login, server did not close the connection in time", 3));
}

TEST_F(Login, ARefusedConnectionIsRecordedAsTheSocketError) {
    a.app.modWinsock.ServerHost = "127.0.0.5:" + QString::number(FreePort());
    clsLoginData data = LoginRequest();
    EXPECT_FALSE(a.ws->clsWinSock_Login(data));
    EXPECT_EQ(data.ErrorNumber(), WSAECONNREFUSED);
}

} // namespace
