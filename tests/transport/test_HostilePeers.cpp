// One member against peers that send what no member would: each packet may
// cost only itself, never the listener, another member's traffic or a file.
#include "tests/transport/WinSockMember.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kC = "127.0.0.4";

// bob listens on his address; alice and carol are members he lists.
struct Hostile : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember b{"bob", kB, port};

    void SetUp() override { b.peers.listed = {{"alice", {kA}}, {"carol", {kC}}}; }

    // A fresh connection from carol's address is accepted and a question on
    // it answered.
    ::testing::AssertionResult ListenerAnswers() {
        RawPeer peer("127.0.0.4", "127.0.0.3", port);
        if (!peer.connected)
            return ::testing::AssertionFailure() << "connection refused";
        peer.Send(Packet("carol", "Have Connection to", {}, [](clsWinSockHTTP& p) {
            p.SocketForwardTo = "127.0.0.5";
            p.SocketForwardToUser = "dave";
        }));
        if (!peer.ReadContains("SocketCommand: No Route found"))
            return ::testing::AssertionFailure() << "no answer: " << peer.received.toStdString();
        return ::testing::AssertionSuccess();
    }
};

// What one packet from one peer may do, through bob's real socket; after each,
// his listener still takes a new connection and answers it. (The member's
// forward comes after the route offers: the loss of its connection opens a
// search for alice, during which a member's offer would count.)
TEST_F(Hostile, EachHostileInputCostsOnlyItself) {
    using Check = std::function<bool(RawPeer&)>;
    const auto logged = [&](const QString& text) -> Check {
        return [this, text](RawPeer&) { return b.Log().contains(text); };
    };
    const auto answered = [](const QString& command) -> Check {
        return [command](RawPeer& peer) {
            return peer.ReadContains("SocketCommand: " + command, 2000);
        };
    };
    const auto forwarded = [](const char* gateway, const char* text) {
        return Packet(gateway, "Message for QVLM", text, [](clsWinSockHTTP& p) {
            p.SocketCommandRouting = "Message Forwarded";
            p.SocketForwardTo = "127.0.0.2";
            p.SocketForwardToUser = "alice";
        });
    };
    const auto offer = [](const char* sender) {
        return Packet(sender, "Route found by Broadcast", {}, [](clsWinSockHTTP& p) {
            p.SocketForwardTo = "127.0.0.2";
            p.SocketForwardToUser = "alice";
            p.SocketConnectionQuality = 99999;
        });
    };
    const auto file = [](const QString& name) {
        return Packet("carol", "Filetransfer will starting", {}, [&](clsWinSockHTTP& p) {
            p.FileName = name;
            p.FileLength = 1037;
        });
    };
    const auto announced = [this](const QString& name) -> Check {
        return [this, name](RawPeer&) {
            return WaitFor(
                [&] { return b.events.Has("IncomingFile|127.0.0.4|carol|" + name + "|1037"); });
        };
    };
    QString nul = file("aXb");
    nul.replace("FileName: aXb", QString("FileName: a") + QChar(0) + "b");
    const struct {
        const char* name;
        const char* from;
        QString text;
        Check done;
    } cases[] = {
        {"forwarded by a stranger", "127.0.0.6", forwarded("mallory", "m"),
         logged("Forwarded message from an unlisted gateway dropped: mallory")},
        {"forwarded by a member from another address", "127.0.0.6", forwarded("carol", "w"),
         logged("Forwarded message from an unlisted gateway dropped: carol")},
        {"route offer by a stranger", "127.0.0.6", offer("eve"),
         logged("Route offer refused, from an unlisted member: eve")},
        {"route offer by a member, unasked", "127.0.0.4", offer("carol"),
         logged("Route offer refused, without a search: 127.0.0.2 / alice")},
        {"route offer by a member from another address", "127.0.0.6", offer("carol"),
         logged("Route offer refused, from an unlisted member: carol")},
        {"forwarded by a member", "127.0.0.4", forwarded("carol", "c"),
         [this](RawPeer&) {
             return WaitFor([&] { return b.events.Has("IncomingData|c|127.0.0.2|alice"); });
         }},
        {"relay request without a member", "127.0.0.6",
         Packet("mallory", "ForwardBroadcast to", {},
                [](clsWinSockHTTP& p) { p.SocketForwardTo = "127.0.0.23"; }),
         answered("ForwardingFaild No Connection")},
        {"route search without a member", "127.0.0.6",
         Packet("mallory", "Have Connection to", {},
                [](clsWinSockHTTP& p) { p.SocketForwardTo = "127.0.0.23"; }),
         answered("No Route found")},
        {"file name of 300 characters", "127.0.0.4", file(QString(300, 'n')),
         announced(QString(240, 'n'))},
        {"file name ../x", "127.0.0.4", file("../x"), announced("x")},
        {"file name a/b", "127.0.0.4", file("a/b"), announced("b")},
        {"file name with NUL", "127.0.0.4", nul,
         [](RawPeer& peer) {
             return peer.ReadUntil([&](const QString&) { return peer.peerClosed; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.from, "127.0.0.3", port);
        ASSERT_TRUE(peer.connected);
        ASSERT_TRUE(peer.Send(c.text));
        EXPECT_TRUE(WaitForQuiet());
        EXPECT_TRUE(c.done(peer));
        EXPECT_TRUE(ListenerAnswers());
    }
    EXPECT_EQ(b.events.Count("IncomingData|"), 1);
    EXPECT_EQ(b.events.Count("IncomingFile|"), 3);
    EXPECT_TRUE(b.Logged("File offer refused, no usable file name: ", 3));
}

// The relay request names an address and no member: it once matched the
// listener's own slot, the relay went out on the listening socket, the failed
// reply closed it, and no connection was accepted from then on.
TEST_F(Hostile, ARelayRequestWithoutAMemberLeavesTheListenerListening) {
    RawPeer mallory("127.0.0.6", "127.0.0.3", port);
    ASSERT_TRUE(mallory.connected);
    ASSERT_TRUE(mallory.Send("POST /cgi-bin/QVLMDovadarav.php?45000 HTTP/1.0\r\n"
                             "Host: 127.0.0.21:1500\r\nContent-Length: 105\r\n\r\n"
                             "Username: mallory\r\nProtokollVersion: 1\r\n"
                             "SocketCommand: ForwardBroadcast to\r\n"
                             "SocketForwardTo: 127.0.0.23\r\n"));
    ASSERT_TRUE(mallory.ReadContains("SocketCommand: "));
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_TRUE(b.ws->Listening());
    EXPECT_TRUE(ListenerAnswers());
    EXPECT_TRUE(mallory.received.contains("SocketCommand: ForwardingFaild No Connection"));
}

TEST_F(Hostile, ALostListenerIsMadeAgainByTheHeartbeat) {
    int32_t listener = 0;
    while (!b.ws->Slot(listener).IsListener)
        ++listener;
    b.ws->CloseSocket(listener);
    EXPECT_FALSE(b.ws->Listening());
    EXPECT_TRUE(b.Logged("Listener lost, it is made again", 2));
    b.ws->HeartBeat();
    EXPECT_TRUE(b.ws->Listening());
    EXPECT_TRUE(ListenerAnswers());
}

// Connections that come back to back while the member is busy: the system
// completes every one of them (a listen backlog of 2 let it drop all but
// three until their next try a second later), and one notification takes
// them all.
TEST_F(Hostile, ABurstOfConnectionsIsCompletedByTheSystemAndTakenAtOnce) {
    constexpr int kBurst = 40;
    std::vector<pollfd> fds;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = inet_addr("127.0.0.3");
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fds.push_back({fd, POLLOUT, 0});
    }
    // The member's thread is this one: nothing is accepted while it polls.
    int connected = 0;
    for (int round = 0; round < 50 && connected < kBurst; ++round) {
        ::poll(fds.data(), nfds_t(fds.size()), 10);
        connected = 0;
        for (const pollfd& p : fds)
            connected += (p.revents & POLLOUT) ? 1 : 0;
    }
    EXPECT_EQ(connected, kBurst);
    ASSERT_TRUE(WaitFor([&] { return b.Log().count("Accept from: ") == kBurst; }));
    EXPECT_EQ(b.LogCount("FD_Accept Event", 0), 1);
    for (const pollfd& p : fds)
        ::close(p.fd);
}

// alice lists bob and carol; mallory and eve are strangers to her. Both try
// to become alice's way to bob, who is reachable directly.
struct Takeover : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};

    void SetUp() override { a.peers.listed = {{"bob", {kB}}, {"carol", {kC}}}; }

    // Sends text from a raw peer to alice and waits until it is handled.
    void FromStranger(RawPeer& peer, const QString& text) {
        ASSERT_TRUE(peer.Send(text));
        ASSERT_TRUE(WaitFor([&] { return a.UsedSlots() == 1; }));
        EXPECT_TRUE(WaitForQuiet());
    }
    // alice's next message to bob reaches bob, not the stranger.
    void NextMessageReachesBob(RawPeer& stranger) {
        ASSERT_TRUE(a.Send("for bob", kB, "bob"));
        EXPECT_TRUE(WaitFor([&] { return b.events.Has("IncomingData|for bob|127.0.0.2|alice"); }));
        stranger.ReadUntil([](const QString&) { return false; }, 100);
        EXPECT_FALSE(stranger.received.contains("for bob"));
    }
};

TEST_F(Takeover, AStrangerForwardingForAMemberIsNotTaken) {
    RawPeer mallory("127.0.0.6", "127.0.0.2", port);
    FromStranger(mallory, Packet("mallory", "Message for QVLM", "I am bob", [](clsWinSockHTTP& p) {
                     p.SocketCommandRouting = "Message Forwarded";
                     p.SocketForwardTo = "127.0.0.3";
                     p.SocketForwardToUser = "bob";
                 }));
    EXPECT_EQ(a.events.Count("IncomingData|"), 0);
    EXPECT_EQ(a.ws->GetRouteState(kB, "bob"), 3);
    NextMessageReachesBob(mallory);
}

TEST_F(Takeover, AnUnaskedRouteOfferIsNotTaken) {
    RawPeer eve("127.0.0.6", "127.0.0.2", port);
    FromStranger(eve, Packet("eve", "Route found by Broadcast", {}, [](clsWinSockHTTP& p) {
                     p.SocketForwardTo = "127.0.0.3";
                     p.SocketForwardToUser = "bob";
                     p.SocketConnectionQuality = 99999;
                 }));
    EXPECT_EQ(a.ws->GetRouteState(kB, "bob"), 3);
    NextMessageReachesBob(eve);
}

} // namespace
