/*
 * Checks the login record as plain data: which field combinations are complete for each action,
 * which HTTP request they turn into, and how an error is kept. The first two tests are tables
 * whose rows pass through one helper that fills a fresh record, so no state carries over between
 * rows. The action number decides both the required fields and the query that is built.
 */
#include "protocol/clsLoginData.h"

#include <gtest/gtest.h>

namespace {

// The member order is the column order of both tables, which are brace-initialized by position.
struct Fields {
    int32_t action;
    QString user, password, session;
    int32_t state;
    QString version, lanIP;
};

clsLoginData Record(const Fields& f) {
    clsLoginData d;
    d.LoginAction = f.action;
    d.UserName = f.user;
    d.Password = f.password;
    d.SessionID = f.session;
    d.OnlineState = f.state;
    d.Version = f.version;
    d.LanIP = f.lanIP;
    return d;
}

} // namespace

TEST(clsLoginData, IsDataOK) {
    // Action 0 needs user, password, version, LAN address and a state other than 0. Action 1 needs
    // a session and a version and refuses the states 0 and -1. Action 2 needs session and version
    // but takes any of the tested states. Actions 3 and -1 fail even with every field filled.
    struct Case {
        Fields fields;
        bool ok;
    };
    const Case cases[] = {
        {{0, "bob", "pw", "", 1, "0.9.0", "192.168.1.2"}, true},
        {{0, "bob", "pw", "", 1, "0.9.0", ""}, false},
        {{0, "bob", "", "", 1, "0.9.0", "192.168.1.2"}, false},
        {{0, "", "pw", "", 1, "0.9.0", "192.168.1.2"}, false},
        {{0, "bob", "pw", "", 1, "", "192.168.1.2"}, false},
        {{0, "bob", "pw", "", 0, "0.9.0", "192.168.1.2"}, false},
        {{1, "", "", "s1", 2, "0.9.0", ""}, true},
        {{1, "", "", "s1", 0, "0.9.0", ""}, false},
        {{1, "", "", "s1", -1, "0.9.0", ""}, false},
        {{1, "", "", "", 2, "0.9.0", ""}, false},
        {{2, "", "", "s1", 0, "0.9.0", ""}, true},
        {{2, "", "", "s1", -1, "0.9.0", ""}, true},
        {{2, "", "", "", 0, "0.9.0", ""}, false},
        {{2, "", "", "s1", 0, "", ""}, false},
        {{3, "bob", "pw", "s1", 1, "0.9.0", "192.168.1.2"}, false},
        {{-1, "bob", "pw", "s1", 1, "0.9.0", "192.168.1.2"}, false},
    };
    // The comparison itself prints only two booleans, so action and state are added to identify
    // the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(Record(c.fields).IsDataOK(), c.ok)
            << "action " << c.fields.action << " state " << c.fields.state;
}

TEST(clsLoginData, GetHTTPHeader) {
    struct Case {
        Fields fields;
        QString host;
        bool viaProxy;
        QByteArray request;
    };
    // Only the fields an action uses reach the query: the refresh and logout rows carry a user and
    // a password that must not appear. Action 3 has no query, which leaves two blanks after GET,
    // and a proxy adds no server prefix to that empty target.
    const Case cases[] = {
        {{0, "bob", "secret", "", 1, "0.9.0", "192.168.1.20"},
         "server.test",
         false,
         "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=login&user=bob&pw=secret&lanip=192.168.1.20"
         "&state=1&v=0.9.0 HTTP/1.0\r\nPragma: no-cache\r\nHost: server.test\r\n\r\n"},
        // Values are percent-encoded: a blank as before, and "&", "=", "%", "+"
        // can no longer change the query.
        {{0, "Max Mustermann", "p&w=%+", "", 1, "0.9.0", "192.168.1.20"},
         "server.test",
         false,
         "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=login&user=Max%20Mustermann&pw=p%26w%3D%25%2B"
         "&lanip=192.168.1.20&state=1&v=0.9.0 HTTP/1.0\r\nPragma: no-cache\r\nHost: "
         "server.test\r\n\r\n"},
        // The Windows-1252 byte of a letter outside ASCII.
        {{0, QString::fromUtf8("Jürgen"), "pw", "", 1, "0.9.0", "10.1.1.1"},
         "server.test",
         false,
         "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=login&user=J%FCrgen&pw=pw&lanip=10.1.1.1"
         "&state=1&v=0.9.0 HTTP/1.0\r\nPragma: no-cache\r\nHost: server.test\r\n\r\n"},
        {{1, "bob", "pw", "abc123", -1, "0.9.0", "10.1.1.1"},
         "10.0.0.1:8080",
         false,
         "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=refresh&sessid=abc123&state=-1&v=0.9.0 "
         "HTTP/1.0\r\nPragma: no-cache\r\nHost: 10.0.0.1:8080\r\n\r\n"},
        {{2, "bob", "pw", "abc123", 5, "0.9.0", "10.1.1.1"},
         "server.test",
         false,
         "GET /cgi-bin/dovadarav/dovadarav.pl?cmd=logout&sessid=abc123&v=0.9.0 HTTP/1.0\r\n"
         "Pragma: no-cache\r\nHost: server.test\r\n\r\n"},
        // A proxy needs the absolute URI; the Host line stays the server's.
        {{2, "", "", "abc123", 0, "0.9.0", ""},
         "server.test:8080",
         true,
         "GET http://server.test:8080/cgi-bin/dovadarav/dovadarav.pl?cmd=logout&sessid=abc123"
         "&v=0.9.0 HTTP/1.0\r\nPragma: no-cache\r\nHost: server.test:8080\r\n\r\n"},
        {{3, "bob", "pw", "abc123", 1, "0.9.0", "10.1.1.1"},
         "server.test",
         false,
         "GET  HTTP/1.0\r\nPragma: no-cache\r\nHost: server.test\r\n\r\n"},
        {{3, "bob", "pw", "abc123", 1, "0.9.0", "10.1.1.1"},
         "server.test",
         true,
         "GET  HTTP/1.0\r\nPragma: no-cache\r\nHost: server.test\r\n\r\n"},
    };
    // The expected requests are pure ASCII, since "ü" has already become %FC, so Latin-1 loses
    // nothing in the comparison.
    for (const Case& c : cases)
        EXPECT_EQ(Record(c.fields).GetHTTPHeader(c.host, c.viaProxy).toLatin1(), c.request)
            << c.request.constData();
}

TEST(clsLoginData, SetErrorOverwrites) {
    clsLoginData d;
    EXPECT_FALSE(d.ErrorOccoured());
    EXPECT_EQ(d.ErrorNumber(), 0);
    d.SetError(10060, "timed out");
    // The second call replaces number and text together, and a negative number counts as an error
    // just like a positive one.
    d.SetError(-2147221504, QString::fromUtf8("Logindaten sind unvollständig"));
    EXPECT_TRUE(d.ErrorOccoured());
    EXPECT_EQ(d.ErrorNumber(), -2147221504);
    EXPECT_EQ(d.ErrorDescription(), QString::fromUtf8("Logindaten sind unvollständig"));
}
