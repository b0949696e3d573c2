#include "tests/transport/TinyProxy.h"
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kProxy = "127.0.0.6";

// alice sits behind an HTTP proxy: her packets reach bob through a real
// tinyproxy, which adds its "Via:" line and carries one request and one
// answer per connection. Bob may answer her only inside such a request.
struct BehindProxy : ::testing::Test {
    uint16_t port = FreePort();
    uint16_t proxyPort = FreePort();
    TinyProxy proxy{
        kProxy,
        proxyPort,
        {"ReversePath \"/cgi-bin/\" \"http://127.0.0.3:" + QString::number(port) + "/cgi-bin/\"",
         "ReverseOnly Yes"}};
    WinSockMember b{"bob", kB, port};
    WinSockMember a{"alice", kA, proxyPort, 1000, false};

    void SetUp() override {
        if (!proxy.running)
            GTEST_SKIP() << "tinyproxy is not installed";
        a.app.modWinsock.ProxyEnabled = true;
    }
};

TEST_F(BehindProxy, TheAnswerGoesBackInsideTheRequest) {
    bool answered = false, overProxy = false;
    b.events.onData = [&](const QString& message, const QString& ip, const QString& user) {
        overProxy = b.ws->Slot(b.SlotOf(user)).OverProxy;
        answered = b.Send("re: " + message, ip, user);
    };
    ASSERT_TRUE(a.Send("hello", kProxy, "bob"));
    // Attributed to the address of alice's "MyIP:" line, not the proxy's.
    ASSERT_TRUE(WaitFor([&] { return b.events.Has("IncomingData|hello|127.0.0.2|alice"); }));
    EXPECT_TRUE(overProxy);
    EXPECT_TRUE(answered);
    ASSERT_TRUE(WaitFor([&] { return a.events.Has("IncomingData|re: hello|127.0.0.3|bob"); }));
    EXPECT_EQ(a.events.Count("IncomingData|"), 1);
}

TEST_F(BehindProxy, WithNothingQueuedThePollIsAnsweredNoWaiting) {
    ASSERT_TRUE(a.Send("ping", kProxy, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Has("IncomingData|ping|127.0.0.2|alice"); }));
    EXPECT_TRUE(WaitFor([&] { return a.Logged("SocketCommand: Proxy NoWaiting MSG", 1); }));
    EXPECT_EQ(a.events.Count("IncomingData|"), 0);
}

// A packet as a proxy hands it on: its "Via:" line added to the head.
QString Proxied(const QString& command, const QString& message = {}) {
    QString text = Packet("alice", command, message, [](clsWinSockHTTP& p) {
        p.OverProxy = true;
        p.Answer = false;
    });
    text.insert(text.indexOf("\r\n\r\n") + 2, "Via: 1.0 proxy\r\n");
    return text;
}

// Any packet that came through a proxy is a request waiting for its answer,
// whether or not it names its sender's address.
TEST(clsWinSockProxyPoll, EveryProxiedPacketIsAnswered) {
    for (const QString& myIP : {QString(), QStringLiteral("127.0.0.2")}) {
        SCOPED_TRACE(myIP.toStdString());
        const uint16_t port = FreePort();
        WinSockMember b("bob", kB, port);
        RawPeer alice("127.0.0.2", "127.0.0.3", port);
        Clock clock;
        clsWinSockHTTP p(clock, "alice", myIP);
        p.OverProxy = true;
        p.Answer = false;
        p.SocketCommand = "NOP";
        p.IP = kB;
        QString nop = p.GetHTTP_Packet();
        nop.insert(nop.indexOf("\r\n\r\n") + 2, "Via: 1.0 proxy\r\n");
        ASSERT_TRUE(alice.Send(nop));
        EXPECT_TRUE(alice.ReadContains("SocketCommand: Proxy NoWaiting MSG"));
    }
}

TEST(clsWinSockProxyPoll, PacketsForAProxiedPeerLeaveOnePerPoll) {
    const uint16_t port = FreePort();
    WinSockMember b("bob", kB, port);
    RawPeer alice("127.0.0.2", "127.0.0.3", port);
    ASSERT_TRUE(alice.Send(Proxied("Message for QVLM", "hi")));
    ASSERT_TRUE(alice.ReadContains("SocketCommand: Proxy NoWaiting MSG"));

    EXPECT_TRUE(b.Send("one", kA, "alice"));
    EXPECT_TRUE(b.Send("two", kA, "alice"));
    EXPECT_EQ(b.ws->Slot(b.SlotOf("alice")).SendQueue->Count(), 2u);
    const QStringList answers{"DataQVLM: \r\none", "DataQVLM: \r\ntwo",
                              "SocketCommand: Proxy NoWaiting MSG"};
    for (const QString& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        alice.received.clear();
        ASSERT_TRUE(alice.Send(Proxied("Proxy Get Waitig MSG")));
        ASSERT_TRUE(alice.ReadContains(answer));
        alice.ReadUntil([](const QString&) { return false; }, 50);
        EXPECT_EQ(alice.received.count("HTTP/1.0 200 OK"), 1);
    }
}

} // namespace
