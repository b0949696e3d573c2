/*
 * Checks who belongs to a chat, who hosts it and what a session sends when either changes, without
 * a second session at the other end. Each test builds a Conference, fills it through Members(),
 * which also discards the traffic and lines of that set-up, and then calls the session directly.
 * Results are read from the member list, the recorded window, the sent lines and the log of
 * connection attempts. Taking sent lines or attempts empties them, so each check covers the steps
 * since the previous one.
 */
#include "tests/chatsession/ChatSessionFixture.h"

namespace {

// A session of "me" in chat "c1", hosting unless told otherwise.
struct Conference : ChatServices {
    // With host false no host is named here, so a test can assign the roles in the order it needs.
    explicit Conference(bool host = true) {
        chat.SetChatId("c1");
        if (host)
            chat.SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
    }
    // Addresses follow the position in the list, starting at .2: {"anna", "bert"} gives .2 and .3.
    // Members already present stay and are updated, so a second call extends the chat. The log of
    // connection attempts is not cleared.
    void Members(const QStringList& nicks) {
        int i = 1;
        for (const QString& nick : nicks)
            chat.AddConferenceClient(nick, QString("198.51.100.%1").arg(++i));
        sender.Take();
        view.lines.clear();
    }
    QStringList Nicks() const {
        QStringList nicks;
        // Members are numbered from 1, not 0.
        for (int i = 1; i <= chat.CountClients(); ++i)
            nicks << chat.Client(i).NickName;
        return nicks;
    }
    // Empties the whole log, which the buddy sender and the window factory share with the
    // connection builder; a line from any of them would show up here.
    QStringList Attempts() { return std::exchange(log.lines, {}); }

    RecordingView view;
    // Comes after view, which it refers to; the services in the base class are built before both.
    ChatSession chat{Context(), view};
};

} // namespace

TEST(ChatSessionConference, AddingTwiceUpdatesInPlace) {
    Conference c;
    c.chat.SetConnected(true);
    c.chat.AddConferenceClient("anna", "198.51.100.2");
    // Nobody named anna as stand-by: while "me" hosts, the first member to join takes that role.
    EXPECT_EQ(c.chat.SecondaryHostName(), "anna");
    EXPECT_EQ(c.chat.LastChatNick(), "anna");
    EXPECT_TRUE(c.view.fileTransfer);
    EXPECT_EQ(c.view.caption, "anna - Chat");
    c.chat.AddConferenceClient("Bert", "198.51.100.3");
    // The last chat nick and file transfer belong to a chat with exactly one member, so bert's
    // joining takes both away.
    EXPECT_EQ(c.chat.LastChatNick(), "");
    EXPECT_FALSE(c.view.fileTransfer);
    // Puts anna's entry into a state that differs from a new one, so the second add can show what
    // it resets and what it keeps.
    c.chat.SetMessageOk("anna", false, false);
    c.chat.GotRemoteTyping("anna", true);
    c.chat.SetKey("anna", "k1");
    c.chat.AddConferenceClient("ANNA", "198.51.100.20");
    // The entry keeps its place but takes the new spelling and address. The message and typing
    // flags start afresh, while the key set under "anna" survives.
    EXPECT_EQ(c.Nicks(), (QStringList{"ANNA", "Bert"}));
    EXPECT_EQ(c.chat.Client(1).RemoteIP, "198.51.100.20");
    EXPECT_TRUE(c.chat.Client(1).MessageOk);
    EXPECT_FALSE(c.chat.Client(1).IsTyping);
    EXPECT_EQ(c.chat.GetKey("anna"), "k1");
    // Two lines for three adds: an update in place is not announced as a new connection.
    EXPECT_EQ(c.view.lines,
              (QStringList{"System: Eine Verbindung zu ''anna'' wurde hergestellt.",
                           "System: Eine Verbindung zu ''Bert'' wurde hergestellt."}));
    EXPECT_EQ(c.view.caption, "ANNA, Bert - Chat");
    EXPECT_EQ(c.view.items, (QSet<QString>{"anna", "bert"}));
    // The own nick is never a member.
    c.chat.AddConferenceClient("ME", "203.0.113.1");
    EXPECT_EQ(c.chat.CountClients(), 2);
    EXPECT_EQ(c.codeboard.windows.size(), 2u);
}

TEST(ChatSessionConference, RemovingMovesTheLastMemberIntoTheGap) {
    Conference c;
    c.Members({"a", "b", "c", "d"});
    c.chat.RemoveConferenceClient("B");
    // d fills slot 2, so the order of joining is lost and an index held across a removal may name
    // someone else.
    EXPECT_EQ(c.Nicks(), (QStringList{"a", "d", "c"}));
    EXPECT_EQ(c.chat.GetConferenceClientIndex("d"), 2);
    EXPECT_EQ(c.view.caption, "a, d, c - Chat");
    EXPECT_EQ(c.view.lines, QStringList{"System: ''b'' hat die Unterhaltung verlassen."});
    EXPECT_EQ(c.codeboard.windows.count("b"), 0u);
    c.chat.RemoveConferenceClient("a");
    // By now the list has gone from a, d, c to c, d; this leaves d alone, and a chat with one
    // member has a last chat nick again.
    c.chat.RemoveConferenceClient("c");
    EXPECT_EQ(c.chat.LastChatNick(), "d");
    // A nick that is no member changes nothing.
    c.chat.RemoveConferenceClient("zed");
    EXPECT_EQ(c.Nicks(), QStringList{"d"});
    // One line for each of b, a and c, none for zed.
    EXPECT_EQ(c.view.lines.size(), 3);
}

TEST(ChatSessionConference, LastMemberLeaving) {
    Conference c(false);
    c.chat.AddConferenceClient("anna", "198.51.100.2");
    c.chat.SetPrimaryHost("anna", "198.51.100.2", "");
    c.chat.SetConnected(true);
    // Sets a typing notice, so that the empty status below shows it was dropped along with the
    // member.
    c.chat.GotRemoteTyping("anna", true);
    c.chat.RemoveConferenceClient("anna");
    EXPECT_EQ(c.chat.CountClients(), 0);
    // The caption keeps the last partner's name although the list is empty, so the window still
    // tells whose chat it was.
    EXPECT_EQ(c.view.caption, "anna - Chat");
    EXPECT_FALSE(c.chat.Connected());
    EXPECT_FALSE(c.view.controls);
    EXPECT_EQ(c.view.status, "");
    // With anna gone the host role falls back to the own member, with its own address, and the
    // stand-by role is vacant.
    EXPECT_EQ(c.chat.PrimaryHostName(), "me");
    EXPECT_EQ(c.chat.PrimaryHost().RemoteIP, "203.0.113.1");
    EXPECT_EQ(c.chat.SecondaryHostName(), "");
    EXPECT_TRUE(c.codeboard.windows.empty());
    // A closed window has no members: code through it goes nowhere.
    c.chat.SendCode("anna", "u", "x", "t");
    EXPECT_TRUE(c.sender.Take().isEmpty());
    // Separate services and a separate view, so nothing from the chat above leaks in. This session
    // never had a member, hence the bare "Chat" as caption.
    ChatServices fresh;
    RecordingView view;
    ChatSession empty(fresh.Context(), view);
    empty.RemoveConferenceClient("x");
    EXPECT_EQ(view.caption, "Chat");
}

// A real change of a host reaches the new host once the current event is
// over, and only in a conference.
TEST(ChatSessionConference, HostChangesAskForConnections) {
    Conference c(false);
    c.Members({"anna"});
    c.chat.SetPrimaryHost("anna", "198.51.100.2", "");
    c.chat.SetPrimaryHost("bert", "198.51.100.3", "");
    EXPECT_TRUE(c.Attempts().isEmpty()); // one member
    c.Members({"anna", "bert"});
    // Differs from the current host "bert" in case alone, so it is no change and leaves no line in
    // the log.
    c.chat.SetPrimaryHost("BERT", "198.51.100.3", "");
    c.chat.SetPrimaryHost("anna", "198.51.100.2", "10.1.1.2");
    // This side named as the new secondary host, in place of another.
    c.chat.SetSecondaryHost("me", "203.0.113.1", "10.0.0.1");
    // Three calls, two attempts, in the order of the calls. Each line holds the nick, public
    // address and LAN address as passed, and the command tells which role changed.
    EXPECT_EQ(c.Attempts(), (QStringList{"Builder.QueueConnectClient|anna|198.51.100.2|10.1.1.2||1|"
                                         "MULTICHAT_PRIMHOST|0",
                                         "Builder.QueueConnectClient|me|203.0.113.1|10.0.0.1||1|"
                                         "MULTICHAT_SECHOST|0"}));
    // The host reaches nobody for its own roles.
    c.chat.SetPrimaryHost("me", "203.0.113.1", "");
    c.chat.SetSecondaryHost("bert", "198.51.100.3", "");
    EXPECT_TRUE(c.Attempts().isEmpty());
}

TEST(ChatSessionConference, CommandsToMembers) {
    Conference c;
    c.Members({"anna", "bert"});
    c.chat.SendChatProperties("BERT");
    // "BERT" finds the member bert, and the line goes to his stored address. It names the host
    // with both addresses and then anna, who became stand-by by joining first.
    EXPECT_EQ(c.sender.Take(),
              QStringList{"bert@198.51.100.3: CHAT_PROPERTIES|c1|me|203.0.113.1|10.0.0.1|anna|"
                          "198.51.100.2|\\\\0"});
    // carl is no member yet, so his address has to be passed in. He gets one line for each present
    // member, with the address before the nick.
    c.chat.SendChatClients("carl", "198.51.100.4");
    EXPECT_EQ(c.sender.Take(),
              (QStringList{"carl@198.51.100.4: CHAT_ADDCLIENT|c1|198.51.100.2|anna",
                           "carl@198.51.100.4: CHAT_ADDCLIENT|c1|198.51.100.3|bert"}));
    // Variables rather than literals, because the call writes to them: left empty, they come back
    // holding the own nick and public address.
    QString user, address;
    c.chat.AnnounceClientState(user, address, false, false);
    EXPECT_EQ(user, "me");
    EXPECT_EQ(address, "203.0.113.1");
    // Being host, "me" tells every member directly; the last argument makes no difference to that
    // here.
    EXPECT_EQ(c.sender.Take(), (QStringList{"anna@198.51.100.2: CHAT_REMOVECLIENT|c1|me",
                                            "bert@198.51.100.3: CHAT_REMOVECLIENT|c1|me"}));

    // A plain member tells its primary host, and the stand-by when asked.
    Conference m(false);
    m.Members({"anna", "bert", "carl"});
    m.chat.SetSecondaryHost("bert", "198.51.100.3", "");
    m.chat.SetPrimaryHost("anna", "198.51.100.2", "");
    // Drops whatever naming the hosts may have sent, so the check below sees the two announcements
    // alone.
    m.sender.Take();
    user = "dora";
    address = "198.51.100.5";
    m.chat.AnnounceClientState(user, address, true, false);
    m.chat.AnnounceClientState(user, address, false, true);
    // The third argument picks add or remove, the fourth adds the stand-by as a receiver: one line
    // for the first call, two for the second. carl gets none, and the remove form carries no
    // address.
    EXPECT_EQ(m.sender.Take(),
              (QStringList{"anna@198.51.100.2: CHAT_ADDCLIENT|c1|198.51.100.5|dora",
                           "anna@198.51.100.2: CHAT_REMOVECLIENT|c1|dora",
                           "bert@198.51.100.3: CHAT_REMOVECLIENT|c1|dora"}));
}

// The new stand-by is the last entry of the member list in each row that has members; with none,
// "me" holds both roles.
TEST(ChatSessionConference, SetNewHost) {
    struct Case {
        int type;
        QStringList members;
        QString primary, secondary;
    };
    // "me" is the secondary host (type 1) or the primary host (type 2) of
    // a chat hosted by anna with bert as stand-by.
    const Case cases[] = {
        {1, {"bert", "carl", "dora"}, "me", "dora"},
        {1, {"dora"}, "me", "dora"},
        {1, {}, "me", "me"},
        {2, {"anna", "carl", "dora"}, "me", "dora"},
        {2, {"bert"}, "me", "bert"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        // A new conference for each row, since SetNewHost changes the very roles the next row
        // starts from.
        Conference c(false);
        c.Members(k.members);
        if (k.type == 1) {
            c.chat.SetSecondaryHost("me", "203.0.113.1", "10.0.0.1");
            c.chat.SetPrimaryHost("anna", "198.51.100.9", "");
        } else {
            c.chat.SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
            c.chat.SetSecondaryHost("bert", "198.51.100.8", "");
        }
        c.sender.Take();
        c.chat.SetNewHost(k.type);
        EXPECT_EQ(c.chat.PrimaryHostName(), k.primary);
        EXPECT_EQ(c.chat.SecondaryHostName(), k.secondary);
        // One line for each member, so the row without members must send nothing.
        EXPECT_EQ(c.sender.Take().size(), k.members.size());
    }
}

TEST(ChatSessionConference, InviteMenuAndInvitation) {
    Conference c;
    c.Listed("anna", "198.51.100.2");
    c.Listed("bert", "198.51.100.3", 5); // busy
    c.Listed("carl", "198.51.100.4");
    c.Listed("dora", "198.51.100.5");
    c.Listed("emil", "198.51.100.6", 0); // offline
    // Has to be set before the lists are loaded on the next line, or dora would not count as
    // unwanted.
    c.settings.values["ClientRelationship\\Unwanted"] = "dora";
    c.clients.LoadClientsLists();
    c.Members({"anna"});
    // anna is left out as a member already, bert for his state 5, dora as unwanted and emil as
    // offline.
    EXPECT_EQ(c.chat.BuildInviteMenu(), QStringList{"carl"});
    c.chat.Invite("carl");
    c.chat.Invite("ANNA");
    // carl's address comes from the buddy model, as he has no member entry yet. Inviting ANNA
    // sends nothing, since she is found as a member despite the spelling.
    EXPECT_EQ(c.sender.Take(),
              QStringList{"carl@198.51.100.4: CHAT_INVITATION|c1|me|203.0.113.1|10.0.0.1"});
    // carl now joins, at .3 and not at his listed .4; the menu goes by the nick, so he drops out
    // all the same.
    c.Members({"anna", "carl"});
    EXPECT_TRUE(c.chat.BuildInviteMenu().isEmpty());
}
