/*
 * Checks what the connection module does with lines from other members, and above all from whom it
 * accepts them. PeerLines calls the handlers directly on alice: a test sets up chat windows and
 * relationship lists, calls a handler, and reads the resulting calls from the shared log with
 * Take(), which also empties it. PeerNetwork sends real packets between three members, so that
 * parsing and the way back of the answers are covered too. Throughout, the CommandSender says who
 * really sent a line, while the nick inside the line is a mere claim that must fit it.
 */
#include "tests/session/SessionMember.h"

#include <gtest/gtest.h>

namespace {

// Stand for the connection a line came in on. In PeerLines no such connection exists; the handlers
// get these values directly.
const CommandSender Bob = CommandSender::Peer("127.0.0.3", "bob");
const CommandSender Carol = CommandSender::Peer("127.0.0.4", "carol");

// The handlers called directly on one member, alice, who is logged in.
struct PeerLines : ::testing::Test {
    PeerLines() {
        a.clients.SetLocalUser("alice", "127.0.0.2", 1);
        // Drops whatever the setup logged, so that the first Take() sees calls of the test alone.
        a.log.lines.clear();
    }
    modConnection& c() { return a.Connection(); }
    // The lines of the windows, the Codeboard and the sounds since the last
    // call.
    QStringList Take() {
        // Calls with other prefixes are discarded along with the rest of the log. An empty result
        // therefore means no call of these kinds, not that nothing was logged.
        QStringList seen;
        for (const QString& l : a.log.lines)
            if (l.startsWith("Chat.") || l.startsWith("CreateHidden") ||
                l.startsWith("Codeboard.") || l.startsWith("Sound") ||
                l.startsWith("RemoveChatClient"))
                seen << l;
        a.log.lines.clear();
        return seen;
    }
    // A chat window with these members and hosts.
    std::shared_ptr<RecordingChatWindow> Chat(const QString& id, const QStringList& members,
                                              const QString& primary = {},
                                              const QString& secondary = {}) {
        auto w = a.chats.Open(id);
        w->members = members;
        w->primaryHost = primary;
        w->secondaryHost = secondary;
        // A window marked connected does not announce the sender as having joined, and an
        // activated one does not count towards the limit of hidden windows. Tests that want either
        // effect change the flag themselves.
        w->connected = true;
        w->activated = true;
        return w;
    }
    // Friends and unwanted are comma-separated nicks, blockUnknown is "0" or "1". The settings
    // must be written before LoadClientsLists reads them, and what loading logs is dropped.
    void Lists(const QString& friends, const QString& unwanted, const QString& blockUnknown) {
        a.settings.values["ClientRelationship\\Friends"] = friends;
        a.settings.values["ClientRelationship\\Unwanted"] = unwanted;
        a.settings.values["ClientRelationship\\BlockUnknown"] = blockUnknown;
        a.clients.LoadClientsLists();
        a.log.lines.clear();
    }

    SessionMember a{"alice", "127.0.0.2", FreePort(), false};
};

TEST_F(PeerLines, AMessageForANewChatOpensAHiddenWindowFromItsSender) {
    c().ReceiveChatMessage(Bob, "bob", "Hallo", Bob.RemoteIP, "c1@bob");
    // The order matters: the sender becomes a member before the message is added, since membership
    // is what later lines are judged by. The acknowledgement comes last, once the message is in
    // the window.
    EXPECT_EQ(Take(), (QStringList{
                          "CreateHidden|c1@bob",
                          "Chat.SetConnected|c1@bob|1",
                          "Chat.AddConferenceClient|c1@bob|bob|127.0.0.3",
                          "Chat.ShowFromPeer|c1@bob|1",
                          "Sound|GotMsg",
                          "Chat.AddChatMessage|c1@bob|bob|Hallo||0",
                          "Chat.SendMessageOk|c1@bob|alice|bob|127.0.0.3|1",
                      }));
    // No server told alice about bob; his message alone makes him known as online.
    EXPECT_EQ(a.clients.GetClientOnlineState("bob"), 1);
    // Its next line counts: the sender is the window's member.
    c().ReceiveChatMessage(Bob, "bob", "Noch da?", Bob.RemoteIP, "c1@bob");
    // Three calls instead of seven, as the window need not be created, connected, filled or shown
    // again.
    EXPECT_EQ(Take().size(), 3);

    // With the state at "1" the window is shown with flag 0, where the fixture's "0" gave flag 1.
    a.settings.values["WindowMode\\State"] = "1";
    c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, "c2@bob");
    EXPECT_TRUE(Take().contains("Chat.ShowFromPeer|c2@bob|0"));
}

// Peers whose chat and Codeboard lines count for nothing.
TEST_F(PeerLines, LinesFromWhomTheyCannotCome) {
    // The list fields default to empty, so the first cases are turned away for the sender alone
    // and not for a blacklist or blocking.
    struct Case {
        const char* name;
        CommandSender from;
        QString friends = {}, unwanted = {}, blockUnknown = {};
    };
    const Case cases[] = {
        {"the own nick", CommandSender::Peer("127.0.0.2", "Alice")},
        {"System", CommandSender::Peer("127.0.0.9", "System")},
        {"Local", CommandSender::Peer("127.0.0.9", "local")},
        {"the server", CommandSender::Server()},
        {"no nick", CommandSender::Peer("127.0.0.3", "")},
        {"a member of the blacklist", Bob, "", "bob", "0"},
        {"the blacklist, written in capitals", Bob, "", "x,BOB", "0"},
        {"an unknown member while unknown ones are blocked", Bob, "", "", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Lists(k.friends, k.unwanted, k.blockUnknown);
        // Windows outlive a case, so they are cleared to keep the count at the end of the loop
        // exact.
        a.chats.windows.clear();
        // The nicks that the peer cases use are members already, and alice hosts the chat. A
        // refusal thus cannot come from missing membership or from the wrong host.
        Chat("c1@alice", {"bob", "alice", "local", "system", ""}, "alice");
        // The line names its real sender, so a mismatch between nick and sender cannot be the
        // reason for the refusal either.
        const QString nick = k.from.ChatNick;
        c().ReceiveChatMessage(k.from, nick, "x", k.from.RemoteIP, "c9@x");
        c().ReceiveChatMessage(k.from, nick, "x", k.from.RemoteIP, "c1@alice");
        c().ReceiveMessageOk(k.from, nick, "c1@alice", "alice", "127.0.0.2");
        c().ReceiveRemoteTyping(k.from, nick, true, "c1@alice");
        c().ReceiveCodeData(k.from, "code", "title", nick, "u1");
        EXPECT_EQ(Take(), QStringList());
        // The window set up above is still the only one: the message for c9@x opened none.
        EXPECT_EQ(a.chats.windows.size(), 1u);
    }
}

TEST_F(PeerLines, MessagesWithASenderTheyCannotHave) {
    // The first two lines fail because the nick is not that of the sender. In the third the two
    // agree, but carol is no member of the chat.
    Chat("c1@alice", {"bob"}, "alice");
    c().ReceiveChatMessage(Bob, "carol", "x", Bob.RemoteIP, "c9@carol");     // a new chat
    c().ReceiveChatMessage(Bob, "alice", "x", Bob.RemoteIP, "c1@alice");     // the own nick
    c().ReceiveChatMessage(Carol, "carol", "x", Carol.RemoteIP, "c1@alice"); // not a member
    EXPECT_EQ(Take(), QStringList());
}

TEST_F(PeerLines, UnknownMembersPassWhenAFriendOrAuthorizedInThisRun) {
    // Unknown members are blocked and bob is a friend, so he passes while carol does not.
    Lists("bob", "", "1");
    c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, "c1@bob");
    EXPECT_FALSE(Take().isEmpty());
    c().ReceiveChatMessage(Carol, "carol", "x", Carol.RemoteIP, "c2@carol");
    EXPECT_TRUE(Take().isEmpty());
    // The nick is matched without regard to case. The same message that was just refused now opens
    // the window.
    c().RememberAuthorization("Carol");
    c().ReceiveChatMessage(Carol, "carol", "x", Carol.RemoteIP, "c2@carol");
    EXPECT_FALSE(Take().isEmpty());
}

TEST_F(PeerLines, AMessageOnTheHostIsRelayedAndAcknowledgedToItsSender) {
    auto w = Chat("c1@alice", {"bob", "carol"}, "alice", "bob");
    // An unconnected window makes bob's first message also announce that he has joined.
    w->connected = false;
    c().ReceiveChatMessage(Bob, "bob", "Hallo", Bob.RemoteIP, "c1@alice");
    // As primary host alice does three things with the message: she shows it, passes it on to the
    // conference and then acknowledges it to bob. The joining line has no sender and the flag 1,
    // which sets it apart from a member's text.
    EXPECT_EQ(Take(), (QStringList{
                          "Chat.SetConnected|c1@alice|1",
                          "Chat.AddChatMessage|c1@alice||''bob'' ist der Unterhaltung "
                          "beigetreten.||1",
                          "Sound|GotMsg",
                          "Chat.AddChatMessage|c1@alice|bob|Hallo||0",
                          "Chat.SendChatMessage|c1@alice|bob|Hallo|0",
                          "Chat.SendMessageOk|c1@alice|alice|bob|127.0.0.3|0",
                      }));
    // A member of a conference that another member hosts shows the
    // message and acknowledges nothing; the host may relay others' lines.
    Chat("c2@bob", {"bob", "carol"}, "bob", "carol");
    // Bob sends a line in carol's name. It counts because he is the primary host of this chat and
    // carol is a member of it.
    c().ReceiveChatMessage(Bob, "carol", "Hi", Bob.RemoteIP, "c2@bob");
    EXPECT_EQ(Take(), (QStringList{"Sound|GotMsg", "Chat.AddChatMessage|c2@bob|carol|Hi||0"}));
}

TEST_F(PeerLines, AtMostFiftyHiddenWindowsOpenedByPeers) {
    // With the limit at fifty, c0 to c49 get windows and c50, the fifty-first, is refused without
    // a trace.
    for (int i = 0; i < IChatWindows::kMaxHiddenPeerWindows + 1; ++i)
        c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, QString("c%1@bob").arg(i));
    EXPECT_EQ(a.chats.windows.size(), size_t(IChatWindows::kMaxHiddenPeerWindows));
    // Frees two places in two ways: c7 no longer counts as hidden and c8 is gone. That leaves 48
    // hidden of 49 windows, so c50 and c51 open and c52 is refused, making 51 in all.
    a.chats["c7@bob"].activated = true;
    a.chats.windows.erase("c8@bob");
    c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, "c50@bob");
    c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, "c51@bob");
    c().ReceiveChatMessage(Bob, "bob", "x", Bob.RemoteIP, "c52@bob");
    EXPECT_EQ(a.chats.windows.size(), size_t(IChatWindows::kMaxHiddenPeerWindows + 1));
}

TEST_F(PeerLines, AnAcknowledgementCountsOnlyFromTheMemberItNames) {
    Chat("c1@alice", {"bob"}, "alice");
    struct Case {
        const char* name;
        CommandSender from;
        QString okNick, chatId, messageSender;
        bool counts;
    };
    // An acknowledgement counts if the sender is the nick it names, is a member of an existing
    // chat, and the message was alice's. Each failing case breaks at least one of these.
    const Case cases[] = {
        {"from the member it names", Bob, "BOB", "c1@alice", "alice", true},
        {"naming another member", Bob, "carol", "c1@alice", "alice", false},
        {"from a non-member", Carol, "carol", "c1@alice", "alice", false},
        {"for another member's message", Bob, "bob", "c1@alice", "carol", false},
        {"for a chat without a window", Bob, "bob", "c2@alice", "alice", false},
    };
    for (const Case& k : cases) {
        c().ReceiveMessageOk(k.from, k.okNick, k.chatId, k.messageSender, "127.0.0.2");
        // The nick is passed on as the line wrote it, so the first case expects "BOB" although the
        // member is listed as "bob".
        EXPECT_EQ(Take(), k.counts ? QStringList{"Chat.SetMessageOk|c1@alice|" + k.okNick + "|1|1"}
                                   : QStringList())
            << k.name;
    }
}

TEST_F(PeerLines, TypingFromMembersAndHostsOnly) {
    // Alice hosts the first chat and bob the second. She shows typing in both, but passes it on to
    // the others only where she is the host.
    Chat("c1@alice", {"bob", "carol"}, "alice");
    Chat("c2@bob", {"bob"}, "bob");
    c().ReceiveRemoteTyping(Bob, "bob", true, "c1@alice");
    EXPECT_EQ(Take(), (QStringList{"Chat.GotRemoteTyping|c1@alice|bob|1",
                                   "Chat.SendRemoteTyping|c1@alice|bob|1"}));
    c().ReceiveRemoteTyping(Bob, "bob", false, "c2@bob");
    EXPECT_EQ(Take(), QStringList{"Chat.GotRemoteTyping|c2@bob|bob|0"});
    // Carol is neither a member nor the host of this chat, so her line is dropped.
    c().ReceiveRemoteTyping(Carol, "carol", true, "c2@bob");
    EXPECT_TRUE(Take().isEmpty());
}

// Code is filed under the peer it came from, whatever sender the line names.
TEST_F(PeerLines, ReceivedCodeGoesToTheCodeboardUnderItsPeer) {
    c().ReceiveCodeData(Bob, "Dim x", "Titel", "carol", "u1");
    EXPECT_EQ(Take(),
              (QStringList{"Codeboard.ShowFromPeer|1", "Codeboard.GotCode|bob|u1|Dim x|Titel|0"}));
    c().ReceiveCode(Bob, "carol", "Dim y", "c9");
    EXPECT_TRUE(Take().isEmpty()); // no chat window under that key
    Chat("c1@alice", {"bob"}, "alice");
    // The two chats differ in their host: code sent to a chat is taken when the peer hosts it.
    Chat("c2@bob", {"bob"}, "bob");
    c().ReceiveCode(Bob, "bob", "Dim y", "c1@alice");
    EXPECT_TRUE(Take().isEmpty()); // this side hosts the chat
    c().ReceiveCode(Bob, "carol", "Dim y", "c2@bob");
    // Filed under bob although the line names carol. Code from a chat does not bring the Codeboard
    // to the front, unlike the code data above.
    EXPECT_EQ(Take(), QStringList{"Codeboard.GotCode|bob||Dim y||0"});
}

TEST_F(PeerLines, ALostMemberLeavesItsChats) {
    // Holds the calls expected before the closing ErrorSendingMessage, which is the same in each
    // case and is added in the loop.
    struct Case {
        const char* name;
        QString primary, secondary;
        QStringList calls;
    };
    // Whether the loss is announced depends on the roles: it is when bob was a host, or when alice
    // is the primary host. The last flag is 1 in one case, where the primary host is lost and
    // alice is not the stand-by host.
    const Case cases[] = {
        {"the primary host, seen by the stand-by host",
         "bob",
         "alice",
         {"RemoveChatClient|bob|c1", "Chat.AnnounceClientState|c1|bob|127.0.0.3|0|0"}},
        {"the primary host, seen by a member",
         "bob",
         "carol",
         {"RemoveChatClient|bob|c1", "Chat.AnnounceClientState|c1|bob|127.0.0.3|0|1"}},
        {"the stand-by host",
         "carol",
         "bob",
         {"RemoveChatClient|bob|c1", "Chat.AnnounceClientState|c1|bob|127.0.0.3|0|0"}},
        {"a member, seen by the primary host",
         "alice",
         "carol",
         {"RemoveChatClient|bob|c1", "Chat.AnnounceClientState|c1|bob|127.0.0.3|0|0"}},
        {"a member, seen by another member", "carol", "dave", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a.chats.windows.clear();
        Chat("c1", {"bob", "carol", "dave"}, k.primary, k.secondary);
        // Bob is not in this chat, so no call may name it.
        Chat("c2", {"carol"}, "carol");
        // Added anew for each case, because the disconnection removes it.
        a.member.app.modCrypt.Keys.AddKey("127.0.0.3", "bob", "key");
        c().ClientDisconnected("127.0.0.3", "bob");
        QStringList calls = k.calls;
        // Comes even where nothing is announced: messages of alice's that wait for bob have to be
        // given up in a chat he belonged to.
        calls << "Chat.ErrorSendingMessage|c1|1";
        EXPECT_EQ(Take(), calls);
        EXPECT_TRUE(a.member.app.modCrypt.Keys.FindKey("127.0.0.3", "bob").isEmpty());
    }
    a.member.app.modCrypt.Keys.AddKey("127.0.0.3", "bob", "key");
    // Without a nick nothing happens, not even for the matching address: bob's key must stay, as
    // several nicks could share an address.
    c().ClientDisconnected("127.0.0.3", "");
    EXPECT_TRUE(Take().isEmpty());
    EXPECT_EQ(a.member.app.modCrypt.Keys.FindKey("127.0.0.3", "bob"), "key");
}

TEST(IsCommandAvailable, TheFourteenKeywords) {
    // The mixed spelling is deliberate: keywords are compared without regard to case.
    for (const char* k :
         {"err", "OK", "User", "FUNCTIONTEST", "CONNECT", "DISCONNECT", "MSG", "AVAILABLE", "CODE",
          "CRYPT_SEND_BASICS", "CRYPT_SEND_PW", "CRYPT_SEND_BETA", "DELETE_KEY", "codedata"})
        EXPECT_TRUE(modConnection::IsCommandAvailable(k)) << k;
    // The whole word has to match, so MSGOK is not taken for MSG. False does not mean that a line
    // is ignored, since MSGOK and REMOTE_TYPING have handlers of their own.
    for (const char* k : {"MSGOK", "REMOTE_TYPING", "STATEMSG", "CHAT_INVITATION", ""})
        EXPECT_FALSE(modConnection::IsCommandAvailable(k)) << k;
}

// Three members on their own addresses: lines travel as packets, the
// answers go back over the wire.
struct PeerNetwork : ::testing::Test {
    PeerNetwork() {
        // Text and state are distinctive values that must turn up again in the STATEMSG answer, as
        // "Bin gleich da" and 2.
        a.local.LocalStateMessage = "Bin gleich da";
        a.clients.SetLocalUser("alice", "127.0.0.2", 2);
    }
    // Sends the text from bob to alice and waits until alice has parsed it.
    void FromBob(const QString& text) {
        ASSERT_TRUE(bob.member.Send(text, "127.0.0.2", "alice"));
        // The log is not emptied between calls, so a text sent twice in one test would be met by
        // its first arrival. Texts should differ within a test.
        ASSERT_TRUE(Wait([&] { return a.member.events.Count("IncomingData|" + text) > 0; }));
    }
    bool Wait(const std::function<bool()>& pred, int maxMs = 5000) {
        return a.member.app.pump.WaitUntil(pred, maxMs);
    }
    // What reached the member as command text.
    static QStringList Received(SessionMember& m) {
        QStringList texts;
        for (const QString& l : m.member.events.lines)
            if (l.startsWith("IncomingData|"))
                texts << l.section('|', 1, -3);
        // The text may itself contain bars, so it is cut out from both ends: the first field and
        // the last two go. "IncomingData|Available|msg|True|x|y" gives "Available|msg|True".
        return texts;
    }

    uint16_t port = FreePort();
    SessionMember a{"alice", "127.0.0.2", port, true};
    SessionMember bob{"bob", "127.0.0.3", port, true};
    SessionMember carol{"carol", "127.0.0.4", port, true};
};

TEST_F(PeerNetwork, AFunctionTestIsAnsweredToTheAskerOnly) {
    // The address inside the line is carol's. The answer must ignore it and go to bob, who sent
    // the line.
    FromBob("FUNCTIONTEST|127.0.0.4|msg");
    FromBob("FUNCTIONTEST|127.0.0.4|statemsg");
    ASSERT_TRUE(Wait([&] { return Received(bob).size() == 2; }));
    EXPECT_EQ(Received(bob), (QStringList{"Available|msg|True", "Available|statemsg|False"}));
    // An answer that should not come cannot be waited for, so a wrong one gets time to arrive
    // before the check.
    a.member.app.pump.Sleep(200);
    EXPECT_TRUE(Received(carol).isEmpty());
    // On the asker's own connection: alice opened none.
    EXPECT_EQ(a.member.UsedSlots(), 1);
}

TEST_F(PeerNetwork, TheStateMessageGoesToTheAskerOnly) {
    // The first request names carol but comes from bob, so it gets no answer at all. The second
    // names its real sender and is answered to him, although the address in it is carol's.
    FromBob("STATE_MESSAGE_REQUEST|127.0.0.4|carol");
    FromBob("STATE_MESSAGE_REQUEST|127.0.0.4|bob");
    ASSERT_TRUE(Wait([&] { return !Received(bob).isEmpty(); }));
    // The wait above ends with the first answer; this pause would let a second one show up and
    // break the comparison.
    a.member.app.pump.Sleep(200);
    EXPECT_EQ(Received(bob), QStringList{"STATEMSG|Bin gleich da|2|127.0.0.2|alice"});
    EXPECT_TRUE(Received(carol).isEmpty());
}

// A line that does not convert costs only itself.
TEST_F(PeerNetwork, ABadLineCostsOnlyItself) {
    // Both lines travel in one packet. "abc" is no valid typing flag, so the first line fails to
    // convert, and the MSG line behind it must still be handled.
    FromBob("REMOTE_TYPING|c1@bob|abc|bob\r\nMSG|c1@bob|Hallo|bob");
    EXPECT_EQ(a.log.Count("Chat.AddChatMessage|c1@bob|bob|Hallo"), 1);
}

} // namespace
