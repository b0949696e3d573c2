#include "tests/chatsession/ChatSessionFixture.h"

namespace {

enum class Role { HostPrivate, MemberPrivate, MemberConference, HostConference, MemberNoHost };

// A session of "me" in chat "c1" in one of the roles, connected, with
// "hello" typed. Members: anna (198.51.100.2), in conferences also bert
// (198.51.100.3); anna hosts where "me" does not.
struct Session : ChatServices {
    explicit Session(Role role) {
        switch (role) {
        case Role::HostPrivate:
            chat.SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
            chat.AddConferenceClient("anna", "198.51.100.2");
            break;
        case Role::MemberPrivate:
            chat.AddConferenceClient("anna", "198.51.100.2");
            chat.SetSecondaryHost("me", "203.0.113.1", "10.0.0.1");
            chat.SetPrimaryHost("anna", "198.51.100.2", "");
            break;
        case Role::MemberConference:
        case Role::MemberNoHost:
            // The host is not the first member.
            chat.AddConferenceClient("bert", "198.51.100.3");
            chat.AddConferenceClient("anna", "198.51.100.2");
            chat.SetPrimaryHost(role == Role::MemberNoHost ? "zed" : "anna", "198.51.100.9", "");
            break;
        case Role::HostConference:
            chat.SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
            chat.AddConferenceClient("anna", "198.51.100.2");
            chat.AddConferenceClient("bert", "198.51.100.3");
            break;
        }
        chat.SetChatId("c1");
        chat.SetConnected(true);
        view.lines.clear();
        view.input = "hello";
        sender.Take();
    }
    void Send() { chat.SendChatMessage("me", view.input, true); }
    // The nicks MSG went to.
    QStringList MsgTo() {
        QStringList to;
        for (const QString& s : sender.Take())
            if (s.contains(": MSG|"))
                to << s.section('@', 0, 0);
        return to;
    }

    RecordingView view;
    ChatSession chat{Context(), view};
};

const QString kShown = "me: hello";
const QString kNotSent = "Verbindungsfehler: Die Nachricht konnte nicht versandt werden.";

} // namespace

// Role x members x event: what is shown, whether the box is locked and
// keeps the text, where MSG went and which box came up.
TEST(ChatSessionDelivery, Table) {
    struct Case {
        const char* name;
        Role role;
        std::function<void(Session&)> event;
        QStringList msgTo;
        bool shown;
        bool locked;
        QStringList boxes;
    };
    const auto none = [](Session&) {};
    const auto ack = [](const char* nick) {
        return [=](Session& s) { s.chat.SetMessageOk(nick, true, true); };
    };
    const auto leaves = [](const char* nick) {
        return [=](Session& s) { s.chat.RemoveConferenceClient(nick); };
    };
    // Set before the send.
    const auto unreachable = [](const char* nick) {
        return [=](Session& s) { s.sender.failing = {nick}; };
    };
    const Case cases[] = {
        {"private host waits", Role::HostPrivate, none, {"anna"}, false, true, {}},
        {"private host, ack", Role::HostPrivate, ack("anna"), {"anna"}, true, false, {}},
        {"private host, member lost",
         Role::HostPrivate,
         leaves("anna"),
         {"anna"},
         false,
         true,
         {kNotSent}},
        {"private member waits", Role::MemberPrivate, none, {"anna"}, false, true, {}},
        {"private member, ack", Role::MemberPrivate, ack("anna"), {"anna"}, true, false, {}},
        {"private member, logout",
         Role::MemberPrivate,
         [](Session& s) { s.chat.SetConnected(false); },
         {"anna"},
         false,
         true,
         {kNotSent}},
        {"member sends to the host only", Role::MemberConference, none, {"anna"}, false, true, {}},
        {"member, host's ack", Role::MemberConference, ack("anna"), {"anna"}, true, false, {}},
        {"member, other member's ack",
         Role::MemberConference,
         ack("bert"),
         {"anna"},
         false,
         true,
         {}},
        {"member, ack naming no member",
         Role::MemberConference,
         ack("zed"),
         {"anna"},
         true,
         false,
         {}},
        {"member, host lost",
         Role::MemberConference,
         leaves("anna"),
         {"anna"},
         false,
         false,
         {kNotSent}},
        {"member, other member leaves",
         Role::MemberConference,
         leaves("bert"),
         {"anna"},
         false,
         true,
         {}},
        {"member, host unreachable",
         Role::MemberConference,
         unreachable("anna"),
         {"anna"},
         false,
         false,
         {kNotSent}},
        {"member, no host among the members",
         Role::MemberNoHost,
         none,
         {},
         false,
         false,
         {kNotSent}},
        {"host of a conference shows at once",
         Role::HostConference,
         none,
         {"anna", "bert"},
         true,
         false,
         {}},
        {"host, a late ack", Role::HostConference, ack("bert"), {"anna", "bert"}, true, false, {}},
        {"host, one member unreachable",
         Role::HostConference,
         unreachable("bert"),
         {"anna", "bert"},
         true,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.role);
        const bool beforeSend = QString(c.name).contains("unreachable");
        if (beforeSend)
            c.event(s);
        s.Send();
        const QStringList msgTo = s.MsgTo();
        if (!beforeSend)
            c.event(s);
        EXPECT_EQ(Boxes(s.ui), c.boxes);
        EXPECT_EQ(msgTo, c.msgTo);
        EXPECT_EQ(s.view.lines.contains(kShown), c.shown) << s.view.lines.join("\n").toStdString();
        EXPECT_EQ(s.view.input, c.shown ? "" : "hello");
        EXPECT_EQ(s.view.locked || !s.view.controls, c.locked);
        EXPECT_EQ(s.chat.tmrSendTimeOut.Enabled(), c.locked && c.boxes.isEmpty());
    }
}

// The time-out counts whole seconds of the clock from the send: at 29 s
// nothing, at 30 s the box, the text kept, the box unlocked, nothing resent.
TEST(ChatSessionDelivery, TimeOutAfterThirtyWholeSeconds) {
    for (const qint64 sentAtMs : {0, 900}) {
        SCOPED_TRACE(sentAtMs);
        Session s(Role::MemberPrivate);
        s.clock.offset += sentAtMs;
        s.Send();
        s.sender.Take();
        EXPECT_EQ(s.chat.tmrSendTimeOut.Interval(), 500);
        // 29 boundaries crossed.
        s.clock.offset += 29000 - sentAtMs + 999;
        s.chat.tmrSendTimeOut.Tick();
        EXPECT_TRUE(s.ui.boxes.isEmpty());
        EXPECT_TRUE(s.view.locked);
        s.clock.offset += 1;
        s.chat.tmrSendTimeOut.Tick();
        EXPECT_EQ(Boxes(s.ui), QStringList{"Verbindungsfehler: Die Nachricht konnte "
                                           "wahrscheinlich nicht versandt werden."});
        EXPECT_EQ(s.ui.boxes.front().style, UiService::Critical);
        EXPECT_FALSE(s.view.locked);
        EXPECT_FALSE(s.chat.tmrSendTimeOut.Enabled());
        EXPECT_EQ(s.view.input, "hello");
        EXPECT_TRUE(s.view.lines.isEmpty());
        EXPECT_TRUE(s.sender.Take().isEmpty());
        // A late acknowledgement does not show the text any more.
        s.chat.SetMessageOk("anna", true, true);
        EXPECT_TRUE(s.view.lines.isEmpty());
    }
}

// Text that was never sent is not shown as sent: a stray acknowledgement or
// a member leaving while nothing waits leaves what is being typed alone.
TEST(ChatSessionDelivery, UnsentTypingIsNeverShown) {
    Session s(Role::HostConference);
    s.view.input = "still typing";
    s.chat.SetMessageOk("anna", true, true);
    s.chat.SetMessageOk("zed", true, true);
    s.chat.RemoveConferenceClient("bert");
    EXPECT_EQ(s.view.input, "still typing");
    EXPECT_EQ(s.view.lines, QStringList{"System: ''bert'' hat die Unterhaltung verlassen."});
    EXPECT_FALSE(s.view.locked);
}

// While the own text waits, Send does nothing.
TEST(ChatSessionDelivery, NoSecondSendWhileWaiting) {
    Session s(Role::HostPrivate);
    s.Send();
    s.sender.Take();
    s.Send();
    EXPECT_TRUE(s.sender.Take().isEmpty());
    s.chat.SetMessageOk("anna", true, true);
    EXPECT_EQ(s.view.lines, QStringList{kShown});
}

// The primary host relays a member's text to every other member, whatever
// its own box holds, and starts no time-out.
TEST(ChatSessionDelivery, RelayGoesToEveryMemberButTheSender) {
    Session s(Role::HostConference);
    s.chat.AddConferenceClient("carl", "198.51.100.4");
    s.sender.Take();
    s.view.input = "/hosts";
    s.chat.SendChatMessage("bert", "hi all", false);
    EXPECT_EQ(s.sender.Take(), (QStringList{"anna@198.51.100.2: MSG|c1|hi all|bert",
                                            "carl@198.51.100.4: MSG|c1|hi all|bert"}));
    EXPECT_TRUE(s.ui.boxes.isEmpty());
    EXPECT_FALSE(s.chat.tmrSendTimeOut.Enabled());
    EXPECT_EQ(s.view.input, "/hosts");
}

// MSG goes out encrypted for members with a session key, MSGOK never.
TEST(ChatSessionDelivery, MsgIsEncryptedAcknowledgementsAreNot) {
    Session s(Role::MemberPrivate);
    s.cipher.keyed = {"anna"};
    s.Send();
    const QStringList sent = s.sender.Take();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().startsWith("anna@198.51.100.2: CRYPTED_"))
        << sent.front().toStdString();
    s.chat.SendMessageOk("me", "anna", "198.51.100.2", false);
    EXPECT_EQ(s.sender.Take(), QStringList{"anna@198.51.100.2: MSGOK|198.51.100.2|anna|c1|me"});
}

// The answer goes to the sender or to the primary host (at the address the
// buddy model gives), never to the answering nick itself.
TEST(ChatSessionDelivery, AcknowledgementTargets) {
    Session s(Role::MemberConference);
    s.Listed("anna", "198.51.100.20");
    s.chat.SendMessageOk("me", "bert", "198.51.100.3", true);
    EXPECT_EQ(s.sender.Take(), QStringList{"anna@198.51.100.20: MSGOK|198.51.100.3|bert|c1|me"});
    s.chat.SendMessageOk("anna", "bert", "198.51.100.3", true);
    s.chat.SendMessageOk("bert", "bert", "198.51.100.3", false);
    EXPECT_TRUE(s.sender.Take().isEmpty());
}

// An acknowledgement that arrives inside the send (a send lets events run)
// shows the text once.
TEST(ChatSessionDelivery, AcknowledgementDuringTheSend) {
    Session s(Role::MemberPrivate);
    s.sender.during = [&](const QString&, const QString&) {
        s.chat.SetMessageOk("anna", true, true);
    };
    s.Send();
    EXPECT_EQ(s.view.lines, QStringList{kShown});
    EXPECT_FALSE(s.view.locked);
    EXPECT_FALSE(s.chat.tmrSendTimeOut.Enabled());
}

TEST(ChatSessionDelivery, InputCommands) {
    struct Case {
        const char* input;
        QStringList boxes;
    };
    const Case cases[] = {
        {"/hosts", {"Quorvel Dovadarav: Primary host is anna\r\nSecondary host is me"}},
        {"/id", {"Quorvel Dovadarav: Chat-ID is c1"}},
        {"/hosts ", {}},
        {"/ID", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Session s(Role::MemberPrivate);
        s.view.input = c.input;
        s.Send();
        EXPECT_EQ(Boxes(s.ui), c.boxes);
        const bool command = !c.boxes.isEmpty();
        EXPECT_EQ(s.MsgTo().isEmpty(), command);
        EXPECT_EQ(s.view.input, c.input);
        EXPECT_EQ(s.chat.tmrSendTimeOut.Enabled(), !command);
        for (const ScriptedUi::Box& box : s.ui.boxes)
            EXPECT_EQ(box.style, UiService::OkOnly);
    }
}

TEST(ChatSessionDelivery, TypingNotices) {
    Session s(Role::HostConference);
    s.chat.AddConferenceClient("carl", "198.51.100.4");
    struct Case {
        QStringList typing;
        QString status;
    };
    const Case cases[] = {
        {{}, ""},
        {{"anna"}, "anna gibt eine Nachricht ein."},
        {{"anna", "bert"}, "anna und bert geben Nachrichten ein."},
        {{"carl", "anna", "bert"}, "anna, bert und carl geben Nachrichten ein."},
        {{"zed"}, ""},
    };
    for (const Case& c : cases) {
        for (const char* nick : {"anna", "bert", "carl"})
            s.chat.GotRemoteTyping(nick, false);
        for (const QString& nick : c.typing)
            s.chat.GotRemoteTyping(nick, true);
        EXPECT_EQ(s.view.status, c.status);
    }
    // Showing a line refreshes, removing a typing member drops it.
    s.chat.GotRemoteTyping("bert", true);
    s.chat.RemoveConferenceClient("bert");
    EXPECT_EQ(s.view.status, "");

    // The own typing: one notice when the box fills, one when it empties; the
    // host sends it to every member.
    s.sender.Take();
    for (const char* text : {"h", "he", "hel", "", ""})
        s.chat.InputChanged(text);
    EXPECT_EQ(s.sender.Take(), (QStringList{"anna@198.51.100.2: REMOTE_TYPING|c1|-1|me",
                                            "carl@198.51.100.4: REMOTE_TYPING|c1|-1|me",
                                            "anna@198.51.100.2: REMOTE_TYPING|c1|0|me",
                                            "carl@198.51.100.4: REMOTE_TYPING|c1|0|me"}));
    // Closing the window says typing stopped.
    s.chat.SetLastInputText(" ");
    s.chat.InputChanged("");
    EXPECT_EQ(s.sender.Take().size(), 2);
}

TEST(ChatSessionDelivery, MemberSendsTypingToTheHostOnlyAndNothingOffline) {
    Session s(Role::MemberConference);
    s.chat.SendRemoteTyping("me", true);
    EXPECT_EQ(s.sender.Take(), QStringList{"anna@198.51.100.2: REMOTE_TYPING|c1|-1|me"});
    s.chat.SetConnected(false);
    s.sender.Take();
    s.chat.InputChanged("x");
    EXPECT_TRUE(s.sender.Take().isEmpty());
}

TEST(ChatSessionDelivery, CodeGoesStraightToItsMemberOnly) {
    Session s(Role::HostConference);
    s.cipher.keyed = {"bert"};
    s.chat.SendCode("BERT", "u1", "int x;", "T");
    s.chat.SendCode("zed", "u2", "int y;", "T");
    const QStringList sent = s.sender.Take();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().startsWith("bert@198.51.100.3: CRYPTED_X"));
    EXPECT_TRUE(sent.front().contains("CODEDATA|u1|me|T|int x;"));
}
