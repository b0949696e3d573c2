/*
 * Checks how an HTTP response of the server is read into one value: a status plus the address,
 * parameters, users or error text found in it. The status line and the stated length are judged as
 * well as the lines of the body. The flag passed to Read says whether the response answers a
 * login, which needs a session id.
 */
#include "protocol/ServerAnswer.h"

#include <gtest/gtest.h>

namespace {

using Status = ServerAnswer::Status;

const QString Head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
// Built from Head, so it must stay below it: these constants are initialised in the order they are
// written.
const QString Login = Head + "OK|1.2.3.4\r\nPARAM|sessid|s1\r\nPARAM|refresh|5\r\n"
                             "USER|10.0.0.2|1|1.2.3.5|bob\r\nUSER|10.0.0.3|2|1.2.3.6|carl\r\n";

TEST(ServerAnswer, ACompleteAnswerIsStagedInFull) {
    const ServerAnswer a = ServerAnswer::Read(Login, true);
    ASSERT_EQ(a.status, Status::Complete);
    EXPECT_EQ(a.OwnIP, "1.2.3.4");
    EXPECT_EQ(a.SessionID(), "s1");
    // The session id counts among the parameters here, besides being returned by SessionID.
    ASSERT_EQ(a.Params.size(), 2);
    EXPECT_EQ(a.Params[1].Name, "refresh");
    EXPECT_EQ(a.Params[1].Value, "5");
    ASSERT_EQ(a.Users.size(), 2);
    EXPECT_EQ(a.Users[1].NickName, "carl");
    EXPECT_EQ(a.Users[1].RemoteIP, "1.2.3.6");
    EXPECT_EQ(a.Users[1].OnlineState, 2);
    EXPECT_EQ(a.Users[1].LAN_IP, "10.0.0.3");
}

TEST(ServerAnswer, WhatMakesAnAnswerIncompleteOrFailed) {
    struct Case {
        const char* name;
        QString response;
        bool login;
        Status status;
    };
    // With its line ends this is 12 + 17 = 29 bytes, so a stated length of 40 means a cut answer
    // and 29 a complete one. A change here needs a new length in that last case.
    const QString body = "OK|1.2.3.4\r\nPARAM|sessid|s1\r\n";
    // An ERR line outweighs the good lines before it. One bad USER line makes the whole answer
    // incomplete, while in CParser such a line costs only itself.
    const Case cases[] = {
        {"status line in lower case", "http/1.1 200 ok\r\n\r\n" + body, true, Status::Complete},
        {"a refresh needs no session id", Head + "OK|1.2.3.4\r\n", false, Status::Complete},
        {"200 OK only further down", "HTTP/1.0 500 Oops\r\nX: 200 OK\r\n\r\n" + body, true,
         Status::NotOk},
        {"status 500", "HTTP/1.0 500 Internal Server Error\r\n\r\n", true, Status::NotOk},
        {"no HTTP answer", "hello\r\n" + body, true, Status::Unknown},
        {"ERR after USER lines", Head + body + "USER|l|1|1.2.3.5|bob\r\nERR|x|3|m", true,
         Status::ServerError},
        {"a state that is no number", Head + body + "USER|l|abc|1.2.3.5|bob\r\n", true,
         Status::Incomplete},
        {"no OK line", Head + "PARAM|sessid|s1\r\n", true, Status::Incomplete},
        {"an OK line without an address", Head + "OK\r\nPARAM|sessid|s1\r\n", true,
         Status::Incomplete},
        {"an own address that is no address", Head + "OK|me\r\nPARAM|sessid|s1\r\n", true,
         Status::Incomplete},
        {"a login without session id", Head + "OK|1.2.3.4\r\n", true, Status::Incomplete},
        {"an empty session id", Head + "OK|1.2.3.4\r\nPARAM|sessid|\\\\0\r\n", true,
         Status::Incomplete},
        {"cut inside the session id line", Head + "OK|1.2.3.4\r\nPARAM|sess", true,
         Status::Incomplete},
        {"shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n" + body, true,
         Status::Cut},
        {"as long as its length", "HTTP/1.0 200 OK\r\ncontent-length:29\r\n\r\n" + body, true,
         Status::Complete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerAnswer::Read(c.response, c.login).status, c.status) << c.name;
}

TEST(ServerAnswer, TheErrorAndTheStatusLineAreKeptForTheBox) {
    const ServerAnswer err = ServerAnswer::Read(Head + "ERR|a|5|Zu alt|x|0.9.1", true);
    EXPECT_EQ(err.ErrorDescription, "a|5|Zu alt|x|0.9.1");
    EXPECT_TRUE(err.Users.isEmpty());
    const ServerAnswer notOk = ServerAnswer::Read("HTTP/1.0 503 Busy\r\n\r\n", true);
    // The status line ends before the LF, so its CR is kept.
    EXPECT_EQ(notOk.StatusLine, "HTTP/1.0 503 Busy\r");
}

} // namespace
