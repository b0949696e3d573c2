/*
 * Runs the router lookup from files and sockets to result: a test writes a routing table and, but
 * for one case, a router.conf into a temporary directory, mostly serves a page from a local
 * server, and compares the RouterInfo that DetectRouter returns. The gateway address comes from
 * the table, the page from the address passed in, and the conf lines turn text found in the page
 * into a model and a ConfigObj. The files have to be written before DetectRouter is called, and
 * the router works on the fixture's pump.
 */
#include "platform/Clock.h"
#include "platform/Pump.h"
#include "router/cRouter.h"
#include "tests/router/RouterTestSupport.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

// Gateways as the routing table lists them.
constexpr const char* kLoopbackGateway = "0100007F"; // 127.0.0.1
// The default route exists but its gateway field is zero, which DetectRouter treats differently
// from a table with no default route.
constexpr const char* kNoNextHop = "00000000";

// Fields are model, ConfigObj and the text to look for: a page holding "DRV1200" gives "Dovrel
// DRV1200" and "Dovrel.cRouter". The \r ending a line must not count as part of the text, or no
// page here would match.
const QByteArray kConf = "Meridan AG Korrin;Korrin.cRouter;Meridan AG\r\n"
                         "Dovrel DRV1200;Dovrel.cRouter;DRV1200\r\n";

class DetectRouter : public ::testing::Test {
protected:
    // A routing table with one default route through nextHop, or none.
    void UseTable(const char* nextHop) {
        // The lo line is not a default route, as its destination is not zero, so the lookup has to
        // pass over it.
        QByteArray table = "Iface\tDestination\tGateway \tFlags\n"
                           "lo\t0000007F\t00000000\t0001\n";
        // Destination 00000000 marks the default route; with a null nextHop the table ends after
        // the lo line.
        if (nextHop)
            table += QByteArray("eth0\t00000000\t") + nextHop + "\t0003\n";
        ASSERT_TRUE(WriteFile(dir.filePath("route"), table));
    }
    cRouter Router() { return cRouter({pump, dir.filePath("route"), dir.filePath("router.conf")}); }

    QTemporaryDir dir;
    // Declared before pump, which is constructed from it; members are initialised in declaration
    // order.
    Clock clock;
    Pump pump{clock};
};

TEST_F(DetectRouter, NamesTheRouterWhosePageHoldsTheText) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    PageServer server(HttpAnswer("200 OK", "<title>DRV1200 Web</title>"));
    cRouter router = Router();
    EXPECT_EQ(router.DetectRouter(server.Url()),
              (RouterInfo{"Dovrel DRV1200", "127.0.0.1", server.Url(), "Dovrel.cRouter"}));
    ASSERT_EQ(server.Requests().size(), 1);
    const QByteArray& request = server.Requests()[0];
    EXPECT_TRUE(request.startsWith("GET / HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Router\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nPragma: no-cache\r\n")) << request.toStdString();

    // The same object fetches again (with the client it made the first time).
    EXPECT_EQ(router.DetectRouter(server.Url()).ConfigObj, "Dovrel.cRouter");
    // A count of two shows that the second call went to the server again and did not reuse the
    // first page.
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(DetectRouter, AnErrorPageIsSearchedLikeAnyOther) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    // The body holds the text of kConf's first line, so the match must succeed in spite of the
    // failure status.
    PageServer server(HttpAnswer("401 Unauthorized", "<p>Meridan AG: please log in</p>"));
    EXPECT_EQ(Router().DetectRouter(server.Url()).ConfigObj, "Korrin.cRouter");
}

TEST_F(DetectRouter, AnUnrecognisedOrUnreachableRouterIsUnknown) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    PageServer server(HttpAnswer("200 OK", "<title>FRX 7170</title>"));
    // Failure is spelled out as "Unknown" and the string "null", while the gateway address and the
    // URL are still filled in.
    EXPECT_EQ(Router().DetectRouter(server.Url()),
              (RouterInfo{"Unknown", "127.0.0.1", server.Url(), "null"}));

    // Listening and closing again yields a port that was just free, so the fetch is refused; the
    // port has to be read before close().
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    EXPECT_EQ(Router().DetectRouter(url), (RouterInfo{"Unknown", "127.0.0.1", url, "null"}));
}

// Start pages often send the browser on to their login page.
TEST_F(DetectRouter, ARedirectIsFollowed) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    PageServer login(HttpAnswer("200 OK", "<title>DRV1200 Login</title>"));
    // The blank line ending the header is replaced by a Location line and a new blank line. The
    // body is empty, so the pattern occurs once.
    PageServer start(
        HttpAnswer("302 Found", "")
            .replace("\r\n\r\n", "\r\nLocation: " + login.Url().toUtf8() + "login.htm\r\n\r\n"));
    // The record keeps the address the caller passed, not the login page it was led to.
    EXPECT_EQ(Router().DetectRouter(start.Url()),
              (RouterInfo{"Dovrel DRV1200", "127.0.0.1", start.Url(), "Dovrel.cRouter"}));
    ASSERT_EQ(login.Requests().size(), 1);
    EXPECT_TRUE(login.Requests()[0].startsWith("GET /login.htm "))
        << login.Requests()[0].toStdString();
}

TEST_F(DetectRouter, AMissingRouterConfIsNoError) {
    UseTable(kLoopbackGateway);
    PageServer server(HttpAnswer("200 OK", "<title>DRV1200</title>"));
    EXPECT_EQ(Router().DetectRouter(server.Url()),
              (RouterInfo{"Unknown", "127.0.0.1", server.Url(), "null"}));
}

TEST_F(DetectRouter, WithoutAnAddressTheGatewayIsTheURL) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    EXPECT_EQ(Router().DetectRouter(),
              (RouterInfo{"Unknown", "127.0.0.1", "http://127.0.0.1", "null"}));
}

TEST_F(DetectRouter, AGatewayWithoutAddressGivesTheEmptyRecordAndFetchesNothing) {
    UseTable(kNoNextHop);
    // An empty text would match whatever page was fetched, so the empty record shows that the
    // lookup stopped before the search.
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), "A;Korrin.cRouter;\r\n"));
    PageServer server(HttpAnswer("200 OK", "<title>DRV1200</title>"));
    EXPECT_EQ(Router().DetectRouter(server.Url()), RouterInfo{});
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(DetectRouter, NoDefaultRouteLeavesTheAddressEmpty) {
    UseTable(nullptr);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), "A;Korrin.cRouter;\r\n"));
    EXPECT_EQ(Router().DetectRouter(), (RouterInfo{"Unknown", "", "http://", "null"}));
}

// Only web pages are fetched: an address the caller passes never reads a
// local file, whose text a line with an empty text would otherwise match.
TEST_F(DetectRouter, OnlyHttpAndHttpsAreFetched) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), "A;Korrin.cRouter;\r\n"));
    ASSERT_TRUE(WriteFile(dir.filePath("page.html"), "<title>DRV1200</title>"));
    cRouter router = Router();
    for (const QString& url : {"file://" + dir.filePath("page.html"),
                               QStringLiteral("data:text/html,DRV1200"), QStringLiteral("qrc:/x")})
        EXPECT_EQ(router.DetectRouter(url).Model, "Unknown") << url.toStdString();
}

TEST_F(DetectRouter, AnAddressWithoutSchemeIsFetchedOverHttp) {
    UseTable(kLoopbackGateway);
    ASSERT_TRUE(WriteFile(dir.filePath("router.conf"), kConf));
    PageServer server(HttpAnswer("200 OK", "Meridan AG"));
    const QString address = server.Url().mid(int(std::strlen("http://")));
    EXPECT_EQ(Router().DetectRouter(address),
              (RouterInfo{"Meridan AG Korrin", "127.0.0.1", address, "Korrin.cRouter"}));
}

} // namespace
