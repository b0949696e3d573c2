/*
 * Tests IShellInterface by direct calls, with a connection that reaches no bus. Each call is
 * turned into an event on the host, and whatever the host leaves in the reference arguments
 * becomes the caller's result. ScriptedHost logs the arguments first and then runs the test's
 * script, so its log holds the values passed in while the caller's variables show the values that
 * came out.
 */
#include "platform/VbError.h"
#include "shellinterface/IShellInterface.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A host that answers each event with what the case scripts, and records
// what the object passed in.
struct ScriptedHost : IShellInterfaceEvents {
    // The scripts start as functions that do nothing, so a test sets just those it needs; calling
    // an empty std::function would throw.
    std::function<void(int32_t&)> count = [](int32_t&) {};
    std::function<void(int32_t&, QString&, int32_t&, bool&)> member = [](int32_t&, QString&,
                                                                         int32_t&, bool&) {};
    std::function<void(QString&, QString&, int32_t&)> send = [](QString&, QString&, int32_t&) {};
    QStringList seen;

    void eCountOnlineMembers(int32_t& lCount) override {
        // Logged before the script can change the value; the other two events keep the same order.
        seen << QString("count|%1").arg(lCount);
        count(lCount);
    }
    void eGetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                          bool& bOpenChat) override {
        seen << QString("member|%1|%2|%3|%4")
                    .arg(lIndex)
                    .arg(sNickName)
                    .arg(lOnlineState)
                    .arg(bOpenChat);
        member(lIndex, sNickName, lOnlineState, bOpenChat);
    }
    void eSendFileToUser(QString& sNickName, QString& sFileName, int32_t& lRet) override {
        seen << QString("send|%1|%2|%3").arg(sNickName, sFileName).arg(lRet);
        send(sNickName, sFileName, lRet);
    }
};

// No socket exists at this path, so the connection returned is not connected.
QDBusConnection NoBus() {
    return QDBusConnection::connectToBus(QString("unix:path=/nonexistent/qvl-no-bus"),
                                         "qvl-no-bus");
}

TEST(ShellInterface, CountReturnsWhatTheHandlerLeaves) {
    struct Case {
        const char* name;
        std::function<void(int32_t&)> handler;
        int32_t expected;
    };
    const Case cases[] = {
        {"untouched", [](int32_t&) {}, 0},
        {"offline", [](int32_t& n) { n = -1; }, -1},
        {"three online", [](int32_t& n) { n = 3; }, 3},
        {"handler fails",
         [](int32_t& n) {
             // Sets the value before throwing: the 7 must still be returned, and the exception
             // must not reach the caller.
             n = 7;
             throw VbError(5, "broken", "host");
         },
         7},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.count = c.handler;
        IShellInterface shell(&host, NoBus());
        EXPECT_EQ(shell.CountOnlineMembers(), c.expected) << c.name;
        // Proves that the handler is called once and finds the count preset to 0.
        EXPECT_EQ(host.seen, QStringList{"count|0"}) << c.name;
    }
}

TEST(ShellInterface, MemberAndSendPassTheCallersVariablesThrough) {
    ScriptedHost host;
    host.member = [](int32_t& index, QString& nick, int32_t& state, bool& open) {
        nick = QString("nick%1").arg(index);
        state = 2;
        open = true;
    };
    host.send = [](QString& nick, QString& file, int32_t& ret) {
        nick = nick.toUpper();
        file += ".bak";
        ret = 5;
    };
    IShellInterface shell(&host, NoBus());

    // The odd starting values turn up in the log below, which proves that the caller's own values
    // reach the handler.
    int32_t index = 4, state = -9;
    QString nick = "before";
    bool open = false;
    shell.GetOnlineMember(index, nick, state, open);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(nick, "nick4");
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(open);

    QString to = "bob", file = "/tmp/a b.txt";
    // The result is what the handler leaves in lRet, which starts at 0; the nick and file name are
    // changed in place.
    EXPECT_EQ(shell.SendFileToUser(to, file), 5);
    EXPECT_EQ(to, "BOB");
    EXPECT_EQ(file, "/tmp/a b.txt.bak");
    // The log still says "bob" although the caller's variable is now "BOB".
    EXPECT_EQ(host.seen, (QStringList{"member|4|before|-9|0", "send|bob|/tmp/a b.txt|0"}));
}

TEST(ShellInterface, WithoutAHandlerNothingChanges) {
    // With a null host there is nobody to raise events on, so counts and results fall back to 0
    // and the arguments keep their values.
    IShellInterface shell(nullptr, NoBus());
    EXPECT_EQ(shell.CountOnlineMembers(), 0);
    int32_t index = 3, state = 1;
    QString nick = "kept";
    bool open = true;
    shell.GetOnlineMember(index, nick, state, open);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(nick, "kept");
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(open);
    QString file = "f";
    EXPECT_EQ(shell.SendFileToUser(nick, file), 0);
}

// Without a bus the object is made all the same, stays unregistered, and
// ends quietly, as often as it is told to.
TEST(ShellInterface, WithoutABusItStaysUnregistered) {
    ScriptedHost host;
    host.count = [](int32_t& n) { n = 2; };
    IShellInterface shell(&host, NoBus());
    EXPECT_EQ(shell.Cookie(), 0);
    // Direct calls need no registration: a cookie of 0 means only that the object is not on the
    // bus.
    EXPECT_EQ(shell.CountOnlineMembers(), 2);
    // The second call must find nothing left to withdraw and do no harm.
    shell.Terminate();
    shell.Terminate();
    EXPECT_EQ(shell.Cookie(), 0);
}

} // namespace
