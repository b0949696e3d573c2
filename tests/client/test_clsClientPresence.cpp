// Presence from peers and the server: what each sender may change, the
// bounds, the friend-login notice and the relay of a member's state.

#include "ClientFixture.h"
#include "protocol/CParser.h"

#include <deque>

namespace {

const CommandSender Server = CommandSender::Server();

CommandSender Peer(const char* ip, const char* nick) {
    return CommandSender::Peer(ip, nick);
}

// The record of a nick as "state|public|LAN", or "-" when not listed.
QString Record(const clsClient& client, const QString& nick) {
    // The search goes by nick alone: with an address as well, an earlier slot with the same
    // address could be returned instead.
    const int32_t slot = client.SearchClient(nick, {});
    if (slot < 0)
        return "-";
    const ClientRecord& r = client.Client(slot);
    return QString("%1|%2|%3").arg(r.OnlineState).arg(r.RemoteIP, r.LAN_IP);
}

} // namespace

// The sender decides what a line may change. The server may move addresses and set a member
// offline. A peer speaks for itself if the nick matches in any case and the line comes from its
// stored public or LAN address; it may then log out or change its LAN address, but its public
// address is kept. Otherwise a line may add a member, or move one that is online between states 1
// and 7, without touching the stored addresses.
TEST_F(ClientTest, PresenceLinesCountByTheirSender) {
    struct Case {
        const char* what;
        CommandSender from;
        QString nick, remote;
        int32_t state;
        QString lan;
        QString after; // Record() of nick afterwards
    };
    const Case cases[] = {
        {"own line from its public address: state and LAN, public kept", Peer("1.0.0.2", "bob"),
         "bob", "9.9.9.9", 5, "10.0.0.9", "5|1.0.0.2|10.0.0.9"},
        {"own line from its LAN address", Peer("10.0.0.2", "bob"), "bob", "", 2, "",
         "2|1.0.0.2|10.0.0.2"},
        {"the sender's nick in any case", Peer("1.0.0.2", "BOB"), "bob", "", 4, "",
         "4|1.0.0.2|10.0.0.2"},
        {"own line from another address", Peer("6.6.6.6", "bob"), "bob", "6.6.6.6", 0, "",
         "1|1.0.0.2|10.0.0.2"},
        {"own logout from its address", Peer("1.0.0.2", "bob"), "bob", "1.0.0.2", 0, "", "-"},
        {"own line of an unlisted member", Peer("7.7.7.7", "newbie"), "newbie", "7.7.7.7", 1,
         "10.1.1.1", "1|7.7.7.7|10.1.1.1"},
        {"own line of a friend with no address yet", Peer("8.8.8.8", "fritz"), "fritz", "8.8.8.8",
         1, "", "1|8.8.8.8|"},
        {"addresses that are not dotted IPv4", Peer("7.7.7.7", "newbie"), "newbie", "abc", 1,
         "1.2.3", "1||"},
        {"a third member moved between 1 and 7, no address taken", Peer("1.0.0.9", "eve"), "bob",
         "6.6.6.6", 3, "10.6.6.6", "3|1.0.0.2|10.0.0.2"},
        {"a third member never set offline", Peer("1.0.0.9", "eve"), "bob", "", 0, "",
         "1|1.0.0.2|10.0.0.2"},
        {"a third member never set unknown", Peer("1.0.0.9", "eve"), "bob", "", -1, "",
         "1|1.0.0.2|10.0.0.2"},
        {"a third member never beyond 7", Peer("1.0.0.9", "eve"), "bob", "", 8, "",
         "1|1.0.0.2|10.0.0.2"},
        {"a third member added", Peer("1.0.0.9", "eve"), "zed", "4.4.4.4", 2, "10.4.4.4",
         "2|4.4.4.4|10.4.4.4"},
        {"an unlisted third member offline is not added", Peer("1.0.0.9", "eve"), "zed", "4.4.4.4",
         0, "", "-"},
        {"an offline friend is not brought online by others", Peer("1.0.0.9", "eve"), "fritz",
         "8.8.8.8", 1, "", "0||"},
        {"a conference member is not moved by others", Peer("1.0.0.9", "eve"), "dora", "", 1, "",
         "-99||"},
        {"a sender without a nick speaks of third members", Peer("1.0.0.2", ""), "bob", "", 0, "",
         "1|1.0.0.2|10.0.0.2"},
        {"the own nick from a peer", Peer("1.0.0.9", "me"), "me", "1.0.0.9", 1, "", "-"},
        {"the server moves an address", Server, "bob", "9.9.9.9", 3, "", "3|9.9.9.9|10.0.0.2"},
        {"the server sets a friend offline", Server, "fritz", "", 0, "", "0||"},
    };
    for (const Case& c : cases) {
        client.ClearClientList();
        // ClearClientList empties LocalNick, so it is set after that call. Without it, the line
        // about me would be that of an unlisted member, who is added.
        local.LocalNick = "me";
        Lists("fritz");
        client.SetClient(Server, "bob", "1.0.0.2", 1, "10.0.0.2", true);
        client.SetClient("dora", {}, -99, {}, false);
        client.SetClient(c.from, c.nick, c.remote, c.state, c.lan, true);
        EXPECT_EQ(Record(client, c.nick), c.after) << c.what;
    }
}

TEST_F(ClientTest, TheParserHandsTheLinesSenderToTheModel) {
    CParser parser;
    CommandHandlers handlers;
    handlers.ClientList = &client;
    parser.SetHandlers(handlers);
    parser.Parse("USER|10.0.0.2|1|1.0.0.2|bob", Server);
    parser.Parse("USER|10.0.0.6|0|6.6.6.6|bob\r\nUSER|10.0.0.9|5|9.9.9.9|bob",
                 Peer("1.0.0.2", "carl"));
    EXPECT_EQ(Record(client, "bob"), "5|1.0.0.2|10.0.0.2");
    // This form has no LAN field: state, public address and nick follow the command. It is bob's
    // own line, so state 0 removes him.
    parser.Parse("USER|0|1.0.0.2|bob", Peer("1.0.0.2", "bob")); // the logout line
    EXPECT_EQ(Record(client, "bob"), "-");
}

TEST_F(ClientTest, NicksThatCannotBeListed) {
    // A nick may have up to 64 characters. A comma would split it into two entries of the
    // comma-separated relationship lists. Control characters are refused, 0x7F and 0x85 included,
    // while a bar and a lone backslash are accepted.
    const std::pair<QString, bool> cases[] = {
        {"", false},
        {"\\0", false}, // an empty wire parameter
        {QString(64, u'n'), true},
        {QString(65, u'n'), false},
        {"a,b", false},
        {",", false},
        {"a\tb", false},
        {"a\rb", false},
        {QString("a") + QChar(0), false},
        {QString("a") + QChar(0x7F), false},
        {QString("a") + QChar(0x85), false},
        {"a|b", true},
        {"Ärger ß", true},
        {"\\", true},
    };
    for (const auto& [nick, listed] : cases) {
        client.ClearClientList();
        // Both overloads must apply the same rule. The list has one record either way: the member,
        // which the second call finds again, or the free slot.
        client.SetClient(Server, nick, "1.0.0.1", 1, {}, true);
        client.SetClient(nick, "1.0.0.1", 1, {}, true);
        EXPECT_EQ(client.SearchClient(nick, {}) >= 0, listed) << nick.toStdString();
        EXPECT_EQ(Nicks().size(), 1) << nick.toStdString();
    }
}

TEST_F(ClientTest, StoredAddressesAreDottedIPv4OrEmpty) {
    const std::pair<QString, QString> cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", "0.0.0.0"},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"1..3.4", ""},
        {"a.b.c.d", ""},
        {" 1.2.3.4", ""},
        {"1.2.3.4\r", ""},
        {"1.2.3.-4", ""},
        {"1.2.3.1234", ""},
        {"\\0", ""},
        {"example.org", ""},
        {"::1", ""},
        {"", ""},
    };
    for (const auto& [given, stored] : cases) {
        // An empty address keeps the stored one, so without a fresh model the address of an
        // earlier case could remain.
        client.ClearClientList();
        client.SetClient(Server, "bob", given, 1, given, true);
        EXPECT_EQ(client.GetClientRemoteIP("bob"), stored) << given.toStdString();
        EXPECT_EQ(client.GetClientLAN_IP("bob"), stored) << given.toStdString();
    }
}

TEST_F(ClientTest, PeersAddAtMostAThousandMembers) {
    // m0 to m999 reach the bound of 1000; the last five, from m1000 on, are turned away.
    for (int i = 0; i < clsClient::kMaxPeerAdded + 5; ++i)
        client.SetClient(Peer("1.0.0.9", "eve"), QString("m%1").arg(i), "2.0.0.1", 1, {}, true);
    EXPECT_EQ(client.PeerAddedCount(), clsClient::kMaxPeerAdded);
    EXPECT_EQ(client.SearchClient("m1000", {}), -1);
    // Own lines count against the same bound.
    client.SetClient(Peer("3.0.0.1", "own"), "own", "3.0.0.1", 1, {}, true);
    EXPECT_EQ(client.SearchClient("own", {}), -1);

    // A member the server confirms no longer counts; a departure frees one.
    client.SetClient(Server, "m0", "2.0.0.1", 1, {}, true);
    client.SetClient(Peer("2.0.0.1", "m1"), "m1", {}, 0, {}, true);
    EXPECT_EQ(client.PeerAddedCount(), clsClient::kMaxPeerAdded - 2);
    client.SetClient(Peer("3.0.0.1", "own"), "own", "3.0.0.1", 1, {}, true);
    EXPECT_GE(client.SearchClient("own", {}), 0);

    // The server's lines are not bounded here.
    for (int i = 0; i < 1500; ++i)
        client.SetClient(Server, QString("s%1").arg(i), "4.0.0.1", 1, {}, true);
    EXPECT_GE(client.SearchClient("s1499", {}), 0);
}

TEST_F(ClientTest, AFriendsLoginGivesOneNoticeAndSoundPerMinute) {
    Lists("Fritz");
    Listed({{"Otto", "1.0.0.3", 1}});
    const QStringList notice{"Sound|GotNewUsr",
                             "Notify|Quorvel Dovadarav| hat sich angemeldet.|fritz|175|65|2|6000"};
    const auto noticesFor = [&](const CommandSender& from, const QString& nick, int state,
                                bool force = true) {
        client.SetClient(from, nick, "1.0.0.1", state, {}, force);
        QStringList got;
        for (const QString& l : Take())
            if (l.startsWith("Sound") || l.startsWith("Notify"))
                got << l;
        return got;
    };
    EXPECT_EQ(noticesFor(Server, "fritz", 1), notice);
    EXPECT_EQ(noticesFor(Server, "fritz", 2), QStringList()); // not a return
    EXPECT_EQ(noticesFor(Server, "fritz", 0), QStringList());
    clock.now += 30000;
    EXPECT_EQ(noticesFor(Peer("1.0.0.1", "fritz"), "fritz", 1), QStringList()); // within 60 s
    noticesFor(Server, "fritz", 0);
    // The unforced report leaves the stored state at 0, so fritz is still offline and the next
    // forced report is a login again.
    EXPECT_EQ(noticesFor(Server, "fritz", 1, false), QStringList()); // not forced
    // Now 60001 ms have passed since the first notice, but only 30001 since the login that gave
    // none. A login without a notice must therefore not start the minute anew.
    clock.now += 30001;
    EXPECT_EQ(noticesFor(Peer("1.0.0.1", "fritz"), "fritz", 1), notice);
    noticesFor(Server, "otto", 0);
    EXPECT_EQ(noticesFor(Server, "otto", 1), QStringList()); // no friend
}

TEST_F(ClientTest, AMembersStateIsRelayedAtMostOncePerFiveSeconds) {
    sender.reachable = {"bob", "carl"};
    local.LocalRemoteIP = "5.5.5.5";
    Listed({{"bob", "1.0.0.2", 1}, {"dave", "1.0.0.4", 1}});
    client.SetClient(Server, "carl", "5.5.5.5", 1, "192.168.0.3", true); // behind the own address
    Take();
    // This puts the reports made during the set-up more than five seconds back, so that they
    // cannot hold up the first relay.
    clock.now += 10000;
    client.SetClient(Server, "dave", "1.0.0.4", 2, "10.0.0.4", true);
    const QString line = "USER|10.0.0.4|2|1.0.0.4|dave";
    // dave is not sent his own state. bob gets it at his public address, but carl at his LAN
    // address, because his public address is the own 5.5.5.5.
    EXPECT_EQ(Take().filter("Send|"),
              (QStringList{"Send|" + line + "|1.0.0.2|bob|Message for QVLM|||0|1",
                           "Send|" + line + "|192.168.0.3|carl|Message for QVLM|||0|1"}));
    // After 4999 ms state 3 is stored but not relayed, nor is it made up for later. At exactly
    // 5000 ms the next change, to 4, goes out to both members.
    clock.now += 4999;
    client.SetClient(Server, "dave", {}, 3, {}, true);
    EXPECT_EQ(Take().filter("Send|"), QStringList());
    clock.now += 1;
    client.SetClient(Server, "dave", {}, 4, {}, true);
    EXPECT_EQ(Take().filter("Send|").size(), 2);
    // A report that changes nothing is not relayed.
    clock.now += 10000;
    client.SetClient(Server, "dave", {}, 4, {}, true);
    EXPECT_EQ(Take().filter("Send|").size(), 0);
}

// Two members hear opposite reports about a third at once and tell each
// other: the relay bound lets the exchange end instead of flipping for ever.
TEST_F(ClientTest, TwoOppositeReportsInFlightComeToRest) {
    struct Member {
        explicit Member(const char* nick) : self(nick) {
            local.LocalNick = nick;
            local.LocalRemoteIP = nick == QString("a") ? "1.0.0.1" : "1.0.0.2";
            client.SetClient(Server, "x", "1.0.0.9", 1, {}, true);
        }
        QString self;
        CallLog log;
        ManualClock clock;
        Clock realClock;
        Pump pump{realClock};
        RandomSource random;
        ScriptedUi ui;
        MemorySettings settings;
        RecordingPacketSender sender{log};
        RecordingWindowFactory windows{log};
        modClient local;
        clsClient client{
            clsClientContext{local, settings, sender, pump, clock, random, ui, windows}};
    };
    Member a("a"), b("b");
    struct InFlight {
        Member* to;
        CommandSender from;
        QString line;
    };
    std::deque<InFlight> wire;
    const auto connect = [&wire](Member* m, Member* other) {
        m->sender.reachable = {other->self};
        // This comes before the answer function is set, so listing the other member puts no line
        // on the wire.
        m->client.SetClient(Server, other->self, other->local.LocalRemoteIP, 1, {}, true);
        m->sender.answer = [&wire, m, other](const QString&) {
            // The line just sent is the last in the log. Five fields from index 1 drop the word
            // Send and the receiver, which leaves the text for the parser.
            const QStringList sent = m->log.lines.last().split(u'|');
            // "Send|USER|lan|state|remote|nick|ip|user|..."
            wire.push_back({other, CommandSender::Peer(m->local.LocalRemoteIP, m->self),
                            sent.mid(1, 5).join(u'|')});
            return true;
        };
    };
    connect(&a, &b);
    connect(&b, &a);
    // The clocks stand still from here on, so all that follows falls within one five-second span.
    // a relays state 2 and b relays state 5, and the two lines cross on the wire.
    a.clock.now = b.clock.now = 100000;
    a.client.SetClient(Server, "x", {}, 2, {}, true);
    b.client.SetClient(Server, "x", {}, 1, {}, true); // b already at 1: nothing relayed
    // The line comes from the address listed for x, so b takes it as x's own word.
    b.client.SetClient(CommandSender::Peer("1.0.0.9", "x"), "x", {}, 5, {}, true);
    CParser parser;
    int delivered = 0;
    // Should the two keep answering each other, the cap of 100 ends the loop with lines left on
    // the wire, and the test fails instead of hanging.
    for (; !wire.empty() && delivered < 100; ++delivered) {
        // A copy is needed, because pop_front destroys the element before the line is parsed.
        const InFlight next = wire.front();
        wire.pop_front();
        CommandHandlers h;
        h.ClientList = &next.to->client;
        parser.SetHandlers(h);
        parser.Parse(next.line, next.from);
    }
    EXPECT_TRUE(wire.empty());
    EXPECT_LE(delivered, 4);
}
