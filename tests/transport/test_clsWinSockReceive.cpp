/*
 * Feeds packets to bob and checks how the byte stream is cut into messages, which bounds peers are
 * held to and when a connection is closed. Bytes arrive either through a RawPeer's socket, where
 * the network decides the size of the reads, or by a direct call of IncomingData with a slot
 * number, where the test decides it. Both ways work on the state kept in the slot: RecvBuffer,
 * BufferPending and BodyPending. Outcomes are read from the event lines, the log and the slots in
 * use, and deadlines follow the member's clock offset as HeartBeat sees it.
 */
#include "tests/transport/WinSockMember.h"

#include <gtest/gtest.h>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3";

struct Receiver : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember b{"bob", kB, port};

    // The first peer's slot, apart from those already known.
    int32_t PeerSlot(const std::vector<int32_t>& known = {}) const {
        // Takes the lowest slot in use that is neither the listener nor in known. 1001 lies just
        // past the scanned range and means that none was found.
        for (int32_t i = 0; i <= 1000; ++i)
            if (b.ws->Slot(i).InUse && !b.ws->Slot(i).IsListener &&
                std::find(known.begin(), known.end(), i) == known.end())
                return i;
        return 1001;
    }
    // A raw connection from alice's address and the slot bob gave it.
    int32_t Connect(std::unique_ptr<RawPeer>& peer) {
        peer = std::make_unique<RawPeer>("127.0.0.2", "127.0.0.3", port);
        EXPECT_TRUE(peer->connected);
        // Expects this to be the sole connection: with another peer already there the count would
        // not be 1, and PeerSlot() could return the other one's slot.
        EXPECT_TRUE(WaitFor([&] { return b.UsedSlots() == 1; }));
        return PeerSlot();
    }
    QStringList Messages() const { return b.events.lines.filter("IncomingData|"); }
};

QString Msg(const QString& text) {
    return Packet("alice", "Message for QVLM", text);
}

int32_t BodyStart(const QString& packet) {
    // The 4 skips the blank line's "\\r\\n\\r\\n", so the result is the offset of the first body
    // byte. A packet without a head end would give -1 + 4 = 3.
    return int32_t(packet.indexOf("\r\n\r\n") + 4);
}

QStringList Pieces(const QString& text, int size) {
    QStringList out;
    // The last piece may be shorter: 10 characters at size 4 give 4, 4 and 2. size must be above 0
    // or the loop would not advance.
    for (qsizetype i = 0; i < text.size(); i += size)
        out << text.mid(i, size);
    return out;
}

TEST_F(Receiver, PacketsAreReassembledAcrossAndWithinReads) {
    const QString p1 = Msg("one"), p2 = Msg("two"), p3 = Msg("three");
    const int32_t h = BodyStart(p1);
    struct Case {
        const char* name;
        QStringList reads;
        QStringList expected;
        int overflows; // "Buffer overflow PROTECTED" lines; -1: not looked at
    };
    // The overflow line is expected where a read completes a waiting body and brings more bytes
    // with it; a body completed exactly, or a cut head, gives none. In the last case the cuts lie
    // at 10 and h + 2, so the third read finishes p1's body and carries p2 behind it. With pieces
    // of 7 the count depends on where the cuts fall, hence -1.
    const Case cases[] = {
        {"two packets in one read", {p1 + p2}, {"one", "two"}, 0},
        {"head cut", {p1.left(20), p1.mid(20)}, {"one"}, 0},
        {"many small reads", Pieces(p1 + p2, 7), {"one", "two"}, -1},
        {"whole packet and a cut head", {p1 + p2.left(10), p2.mid(10)}, {"one", "two"}, 0},
        {"body cut, completed exactly", {p1.left(h + 5), p1.mid(h + 5)}, {"one"}, 0},
        {"body cut, completed with more",
         {p1.left(h + 5), p1.mid(h + 5) + p2 + p3},
         {"one", "two", "three"},
         1},
        {"head cut, body cut, rest",
         {p1.left(10), p1.mid(10, h + 2 - 10), p1.mid(h + 2) + p2},
         {"one", "two"},
         1},
    };
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.events.lines.clear();
        // The log is not cleared between the cases, so each one counts from here.
        const int overflowsBefore = b.LogCount("Buffer overflow PROTECTED", 3);
        QString source = kA;
        for (const QString& read : c.reads)
            b.ws->IncomingData(ansi::ToBytes(read), source, slot);
        QStringList expected;
        for (const QString& m : c.expected)
            expected << "IncomingData|" + m + "|127.0.0.2|alice";
        EXPECT_EQ(Messages(), expected);
        // The cases share one slot: bytes left over here would be put before the next case's first
        // read.
        EXPECT_FALSE(b.ws->Slot(slot).BufferPending);
        EXPECT_TRUE(b.ws->Slot(slot).RecvBuffer.isEmpty());
        if (c.overflows >= 0) {
            EXPECT_EQ(b.LogCount("Buffer overflow PROTECTED", 3) - overflowsBefore, c.overflows);
        }
    }
}

TEST_F(Receiver, ReadsFromTheNetworkAreReassembled) {
    std::unique_ptr<RawPeer> peer;
    Connect(peer);
    const QString all = Msg("a") + Msg(QString(50000, 'b')) + Msg("c");
    // The pause after each piece lets bob read it before the next is sent; otherwise the network
    // could join them. The body of 50000 characters is spread over at least 17 pieces of 3000.
    for (const QString& piece : Pieces(all, 3000)) {
        ASSERT_TRUE(peer->Send(piece));
        EXPECT_TRUE(WaitForQuiet(20));
    }
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 3; }));
    EXPECT_EQ(Messages().at(1), "IncomingData|" + QString(50000, 'b') + "|127.0.0.2|alice");
}

TEST_F(Receiver, AFloodOfPacketsIsHandledWhole) {
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    QString burst;
    for (int i = 0; i < 5000; ++i)
        burst += Msg(QString::number(i));
    ASSERT_TRUE(peer->Send(burst));
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 5000; }, 30000));
    // The last number shows that the order was kept, beside the count of 5000.
    EXPECT_EQ(Messages().last(), "IncomingData|4999|127.0.0.2|alice");
    EXPECT_TRUE(b.ws->Slot(slot).InUse);
    EXPECT_FALSE(b.ws->Slot(slot).BufferPending);
}

TEST_F(Receiver, ALyingContentLengthClosesTheConnectionWithALogLine) {
    std::unique_ptr<RawPeer> peer;
    Connect(peer);
    // The head is complete and the body far shorter than declared. The refusal must come from the
    // number alone, before the rest of the body is waited for.
    const QString head = "POST /x HTTP/1.0\r\nContent-Length: 999999999\r\n\r\nUsername: alice\r\n";
    ASSERT_TRUE(peer->Send(head));
    ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == 0; }));
    EXPECT_TRUE(b.Logged("Packet refused (Content-Length too large), connection closed", 3));
    EXPECT_TRUE(peer->ReadUntil([&](const QString&) { return peer->peerClosed; }));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Receiver, AFloodWithoutAHeadEndIsCutOffAtTheHeadBound) {
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    qsizetype largestKept = 0;
    // Each round sends 4011 bytes without a blank line. The 64 rounds end the loop even if bob
    // never closes, and the wait below then fails.
    for (int i = 0; i < 64 && b.UsedSlots() == 1; ++i) {
        peer->Send("X-Flood: " + QString(4000, 'f') + "\r\n");
        EXPECT_TRUE(WaitForQuiet(20));
        largestKept = std::max(largestKept, b.ws->Slot(slot).RecvBuffer.size());
    }
    ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == 0; }));
    EXPECT_LE(largestKept, clsWinSockHTTP::kMaxHeadLength);
    EXPECT_TRUE(b.Logged("Packet refused (head too long), connection closed", 3));
}

TEST_F(Receiver, APeerDroppingMidPacketIsReportedAndItsPartIsGone) {
    std::unique_ptr<RawPeer> peer;
    Connect(peer);
    ASSERT_TRUE(peer->Send(Msg("first")));
    const QString cut = Msg(QString(10000, 'z'));
    ASSERT_TRUE(peer->Send(cut.left(cut.size() / 2)));
    // Waiting for BodyPending makes sure that bob has read the half packet before the peer drops;
    // otherwise the close might be seen with nothing kept.
    ASSERT_TRUE(WaitFor([&] { return b.ws->Slot(PeerSlot()).BodyPending; }));
    peer->Close();
    ASSERT_TRUE(WaitFor([&] { return b.events.Has("ClientDisconnected|127.0.0.2|alice"); }));
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(b.UsedSlots(), 0);
}

TEST_F(Receiver, AConnectionKeepsTheNickOfItsFirstPacket) {
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    // All three packets travel in one send. mallory's is dropped without ending the connection,
    // and "ALICE" still counts as alice, since case is ignored. The event carries the nick as the
    // packet wrote it, while the slot keeps the first spelling.
    ASSERT_TRUE(peer->Send(Msg("mine") + Packet("mallory", "Message for QVLM", "theirs") +
                           Packet("ALICE", "Message for QVLM", "still mine")));
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 2; }));
    EXPECT_EQ(Messages().at(1), "IncomingData|still mine|127.0.0.2|ALICE");
    EXPECT_EQ(b.ws->Slot(slot).UserName, "alice");
    EXPECT_TRUE(b.Logged("Packet of another sender dropped: mallory", 3));
}

TEST_F(Receiver, AHigherProtocolVersionIsShownAndTheMessageHandled) {
    std::unique_ptr<RawPeer> peer;
    Connect(peer);
    peer->Send(Packet("alice", "Message for QVLM", "v2",
                      [](clsWinSockHTTP& p) { p.ClientProtokollVersion = 2; }));
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 1; }));
    ASSERT_EQ(b.Ui().boxes.size(), 1);
    EXPECT_EQ(b.Ui().boxes[0].title, "Protokollfehler");
    EXPECT_TRUE(b.Ui().boxes[0].prompt.startsWith("Der einkommende Request"));
}

// 200 packets of a later protocol: one box for alice, one for carol, none
// while a box is open, and alice's next one a minute later.
TEST_F(Receiver, AProtocolErrorBoxIsShownOnceAMinuteForEachPeerAndOneAtATime) {
    const auto v2 = [](const QString& user) {
        return Packet(user, "Message for QVLM", "v2",
                      [](clsWinSockHTTP& p) { p.ClientProtokollVersion = 2; });
    };
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    QString burst;
    for (int i = 0; i < 200; ++i)
        burst += v2("alice");
    ASSERT_TRUE(peer->Send(burst));
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 200; }));
    EXPECT_EQ(b.Ui().boxes.size(), 1);
    // All 200 messages are handled, but the first alone opens a box; the other 199 leave a log
    // line instead.
    EXPECT_EQ(b.LogCount("Higher protocol version 2 from 127.0.0.2 (no box)", 3), 199);

    RawPeer carol("127.0.0.4", "127.0.0.3", port);
    // Runs while carol's box is open. dave comes from an address that has had no box yet, so the
    // once-a-minute rule cannot be what holds his back: it is the open box.
    b.Ui().whileBoxOpen = [&] {
        QString source = "127.0.0.5";
        b.ws->IncomingData(ansi::ToBytes(v2("dave")), source, slot);
    };
    ASSERT_TRUE(carol.Send(v2("carol")));
    ASSERT_TRUE(WaitFor([&] { return b.Ui().boxes.size() == 2; }));
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(b.Ui().boxes.size(), 2);
    EXPECT_TRUE(b.Logged("Higher protocol version 2 from 127.0.0.5 (no box)", 3));
    // Without this the hook would run again inside alice's second box below.
    b.Ui().whileBoxOpen = nullptr;

    // 61 s is just past the minute since alice's first box.
    b.clock->offset += 61000;
    ASSERT_TRUE(peer->Send(v2("alice")));
    ASSERT_TRUE(WaitFor([&] { return b.Ui().boxes.size() == 3; }));
    EXPECT_TRUE(b.Ui().boxes.last().prompt.startsWith("Der einkommende Request"));
}

// Peers whose packets never complete: a head must be whole 10 s after its
// first byte, a packet 30 s after it, however the bytes trickle in.
TEST_F(Receiver, APacketThatDoesNotCompleteInTimeClosesItsConnection) {
    const QString whole = Msg("slow");
    const int32_t h = BodyStart(whole);
    const struct {
        const char* name;
        QStringList trickle; // one piece a step, each step 5 s later
        int closedAfterSteps;
    } cases[] = {
        {"head that stops", {whole.left(10)}, 3},
        {"head a byte every 5 s", {"P", "O", "S", "T", " ", "/"}, 3},
        {"body that stops", {whole.left(h + 2)}, 7},
        {"body a byte every 5 s", {whole.left(h + 1), "U", "s", "e", "r", "n", "a", "m", "e"}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer("127.0.0.2", "127.0.0.3", port);
        ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == 1; }));
        int step = 0;
        // Each step sends a piece if one is left, beats, then moves the clock 5 s. The beats thus
        // see 0, 5, 10 s and so on after the first byte: the head's 10 s are reached in the third
        // beat and the packet's 30 s in the seventh, which gives the 3 and 7 in the table. Later
        // bytes do not restart either time. The bound of 12 ends the loop if nothing is closed.
        for (; step < 12 && b.UsedSlots() == 1; ++step) {
            if (step < c.trickle.size()) {
                ASSERT_TRUE(peer.Send(c.trickle[step]));
                EXPECT_TRUE(WaitForQuiet(20));
            }
            b.ws->HeartBeat();
            b.clock->offset += 5000;
        }
        EXPECT_EQ(step, c.closedAfterSteps);
        EXPECT_TRUE(peer.ReadUntil([&](const QString&) { return peer.peerClosed; }));
    }
    // Two cases stop in the head and two in the body, so each log line appears twice.
    EXPECT_EQ(b.LogCount("Packet head not complete in time, connection closed", 3), 2);
    EXPECT_EQ(b.LogCount("Packet not complete in time, connection closed", 3), 2);
    EXPECT_TRUE(Messages().isEmpty());
}

// Nine peers each keep most of an 8 MiB packet: the bytes kept for all of
// them would pass 64 MiB with the ninth, which is closed; the others complete.
TEST_F(Receiver, TheBytesKeptForAllConnectionsAreBounded) {
    // The text stays 1000 below the bound because the body holds more than the text, and a
    // declared length above the bound would be refused for that instead.
    const QString big = Msg(QString(clsWinSockHTTP::kMaxContentLength - 1000, 'x'));
    const QByteArray bytes = ansi::ToBytes(big);
    // Holding back 500 KiB leaves about 7.5 MiB a peer: eight keep about 60 MiB, and a ninth would
    // bring it to about 67.6.
    const qsizetype part = bytes.size() - 500 * 1024;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<int32_t> taken;
    for (int i = 0; i < 9; ++i) {
        peers.push_back(std::make_unique<RawPeer>("127.0.0.2", "127.0.0.3", port));
        ASSERT_TRUE(WaitFor([&] { return b.UsedSlots() == i + 1; }));
        // Passing the slots already taken makes PeerSlot return the newcomer's. The wait above
        // ensures that it has one.
        taken.push_back(PeerSlot(taken));
        QString source = kA;
        b.ws->IncomingData(bytes.first(part), source, taken.back());
    }
    EXPECT_EQ(b.UsedSlots(), 8);
    EXPECT_FALSE(b.ws->Slot(taken.back()).InUse);
    EXPECT_EQ(b.LogCount("Bytes kept for all connections would pass 64 MiB, connection closed", 3),
              1);
    QString source = kA;
    // The missing 500 KiB still fit under 64 MiB beside what the eight keep, so the first peer's
    // packet completes and its connection stays.
    b.ws->IncomingData(bytes.sliced(part), source, taken.front());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(b.UsedSlots(), 8);
}

// One peer floods; a peer that comes meanwhile is answered after a few turns
// of the flooding one, each a fair share of its packets, not after the
// flood's reads in whole (several hundred packets each).
TEST_F(Receiver, ANewPeerIsAnsweredWhileAFloodIsHandled) {
    std::unique_ptr<RawPeer> flooder;
    Connect(flooder);
    QString flood;
    for (int i = 0; i < 3000; ++i)
        flood += Msg(QString::number(i));
    ASSERT_TRUE(flooder->Send(flood));
    RawPeer newcomer("127.0.0.4", "127.0.0.3", port);
    // bob has no connection to dave, so this question gets an answer of its own that can be told
    // from the flood.
    newcomer.Send(Packet("carol", "Have Connection to", {}, [](clsWinSockHTTP& p) {
        p.SocketForwardTo = "127.0.0.5";
        p.SocketForwardToUser = "dave";
    }));
    ASSERT_TRUE(newcomer.ReadContains("SocketCommand: No Route found", 30000));
    // Far fewer than the 3000 messages may be handled when carol has her answer; the wait below
    // then checks that the flood still completes, in order.
    EXPECT_LT(Messages().size(), 500);
    ASSERT_TRUE(WaitFor([&] { return Messages().size() == 3000; }, 30000));
    EXPECT_EQ(Messages().last(), "IncomingData|2999|127.0.0.2|alice");
}

TEST_F(Receiver, BytesBehindFiletransferStartAreNeverReadAsPackets) {
    std::unique_ptr<RawPeer> peer;
    const int32_t slot = Connect(peer);
    QString source = kA;
    // Both packets come in one read, so the second is already in hand when the first switches the
    // connection over. It must neither become a message nor stay pending.
    b.ws->IncomingData(ansi::ToBytes(Packet("alice", "Filetransfer Start") + Msg("not a packet")),
                       source, slot);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(b.ws->Slot(slot).BufferPending);
}

TEST(clsWinSockReceive, ConnectionCloseEndsOnlyAConnectionThisSideOpened) {
    const uint16_t port = FreePort();
    WinSockMember a("alice", kA, port), b("bob", kB, port);
    // alice's send opens the connection: her slot is the side that opened it, bob's the side that
    // accepted.
    ASSERT_TRUE(a.Send("hi", kB, "bob"));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingData|") == 1; }));
    const int32_t atA = a.SlotOf("bob"), atB = b.SlotOf("alice");
    const auto closing = [](const QString& user) {
        return Packet(user, "Message for QVLM", "bye",
                      [](clsWinSockHTTP& p) { p.Connection = "close"; });
    };
    QString source = kA;
    // The same "close" packet goes to both sides. bob's accepted connection stays in use; alice's
    // is closed, but only after the message in that packet has been delivered.
    b.ws->IncomingData(ansi::ToBytes(closing("alice")), source, atB);
    EXPECT_TRUE(b.ws->Slot(atB).InUse);

    source = kB;
    a.ws->IncomingData(ansi::ToBytes(closing("bob")), source, atA);
    EXPECT_FALSE(a.ws->Slot(atA).InUse);
    EXPECT_TRUE(a.events.Has("IncomingData|bye|127.0.0.3|bob"));
    EXPECT_TRUE(WaitForQuiet());
    // A close made by alice's own side is not reported to her as a disconnect.
    EXPECT_EQ(a.events.Count("ClientDisconnected|"), 0);
}

} // namespace
