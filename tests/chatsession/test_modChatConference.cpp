#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "protocol/IContactGate.h"
#include "tests/chatsession/ChatSessionFixture.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

CommandSender From(const QString& nick) {
    return CommandSender::Peer("198.51.100.99", nick);
}

// The chat module of "me" with one open chat "c1": hosted by anna, bert the
// stand-by, members anna, bert and carl (or "me" hosting, told apart).
struct ChatModule : ChatServices {
    explicit ChatModule(bool ownHost = false) {
        modChatContext& ctx = chats.Context();
        ctx.Sender = &sender;
        ctx.Encoding = &encoding;
        ctx.Clients = &clients;
        ctx.ConnectionBuilder = &builder;
        ctx.Random = &random;
        ctx.Codeboard = &codeboard;
        Listed("anna", "198.51.100.2");
        Listed("bert", "198.51.100.3");
        Listed("carl", "198.51.100.4");
        ChatSession& c = Open("c1");
        for (const char* nick : {"anna", "bert", "carl"})
            chats.AddChatClient(nick, Address(nick), "c1");
        if (ownHost) {
            c.SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
            c.SetSecondaryHost("bert", Address("bert"), "");
        } else {
            c.SetSecondaryHost("bert", Address("bert"), "");
            c.SetPrimaryHost("anna", Address("anna"), "");
        }
        c.SetConnected(true);
        Take();
    }
    ChatSession& Open(const QString& chatId) {
        return std::static_pointer_cast<dlgChat>(chats.CreateHidden(chatId))->Session();
    }
    QString Address(const QString& nick) { return clients.GetClientRemoteIP(nick); }
    ChatSession* Chat(const QString& chatId) {
        const std::shared_ptr<dlgChat> w = chats.Window(chatId);
        return w ? &w->Session() : nullptr;
    }
    // "primary/secondary: members" of the chat.
    QString State(const QString& chatId = "c1") {
        const ChatSession* c = Chat(chatId);
        if (!c)
            return "none";
        QStringList nicks;
        for (int i = 1; i <= c->CountClients(); ++i)
            nicks << c->Client(i).NickName;
        return c->PrimaryHostName() + "/" + c->SecondaryHostName() + ": " + nicks.join(",");
    }
    QStringList Take() {
        sender.Take();
        return std::exchange(log.lines, {});
    }

    modChat chats{modChatContext{&ui, &local, this, &settings, &clock}};
};

const QString kStart = "anna/bert: anna,bert,carl";

} // namespace

// Each line against the chat of the fixture: what it leaves of the hosts
// and members, and which attempts it starts.
TEST(ConferenceHandlers, HostileAndProperSenders) {
    struct Case {
        const char* name;
        std::function<void(ChatModule&)> line;
        QString state;
        QStringList attempts;
        bool ownHost = false;
    };
    const auto props = [](const char* sender, const char* prim, const char* sec,
                          const char* chatId = "c1") {
        return [=](ChatModule& m) {
            m.chats.SetChatProperties(From(sender), "", "198.51.100.50", sec, "", "198.51.100.60",
                                      prim, chatId);
        };
    };
    const auto add = [](const char* sender, const char* nick) {
        return [=](ChatModule& m) {
            m.chats.AddChatClient(From(sender), nick, "198.51.100.70", "c1");
        };
    };
    const auto remove = [](const char* sender, const char* nick) {
        return [=](ChatModule& m) { m.chats.RemoveChatClient(From(sender), nick, "c1"); };
    };
    const Case cases[] = {
        {"properties from the host",
         props("anna", "anna", "carl"),
         "anna/carl: anna,bert,carl",
         {"Builder.QueueConnectClient|carl|198.51.100.50|||1|MULTICHAT_SECHOST|0"}},
        {"the stand-by takes over",
         props("bert", "bert", "me"),
         "bert/me: anna,bert,carl",
         {"Builder.QueueConnectClient|me|198.51.100.50|||1|MULTICHAT_SECHOST|0",
          "Builder.QueueConnectClient|bert|198.51.100.60|||1|MULTICHAT_PRIMHOST|0"}},
        {"properties without a stand-by",
         props("anna", "anna", "\\0"),
         "anna/: anna,bert,carl",
         {}},
        {"properties from a plain member", props("carl", "carl", "me"), kStart, {}},
        {"properties naming another host", props("anna", "bert", "me"), kStart, {}},
        {"properties from outside", props("zed", "zed", "me"), kStart, {}},
        {"properties from System", props("System", "System", "me"), kStart, {}},
        {"properties under the own nick", props("me", "me", "bert"), kStart, {}},
        {"properties naming Local as stand-by", props("anna", "anna", "Local"), kStart, {}},
        {"properties in a chat hosted here",
         props("bert", "bert", "me"),
         "me/bert: anna,bert,carl",
         {},
         true},
        {"glare",
         [](ChatModule& m) {
             m.builder.keeps = {"anna"};
             m.chats.SetChatProperties(From("anna"), "", "", "carl", "", "", "anna", "c1");
         },
         kStart,
         {}},
        {"the host adds a member", add("anna", "dora"), "anna/bert: anna,bert,carl,dora", {}},
        {"the stand-by adds a member", add("bert", "dora"), kStart, {}},
        {"a plain member adds one", add("carl", "dora"), kStart, {}},
        {"an outsider adds one", add("zed", "dora"), kStart, {}},
        {"the host adds the own nick", add("anna", "ME"), kStart, {}},
        {"the host adds System", add("anna", "System"), kStart, {}},
        {"the host adds Local", add("anna", "local"), kStart, {}},
        {"the host adds an empty nick", add("anna", "\\0"), kStart, {}},
        {"a member leaves", remove("carl", "carl"), "anna/bert: anna,bert", {}},
        {"a member removes another", remove("carl", "bert"), kStart, {}},
        {"a member removes the host", remove("carl", "anna"), kStart, {}},
        {"the host removes a member", remove("anna", "carl"), "anna/bert: anna,bert", {}},
        {"the stand-by reports the host gone", remove("bert", "anna"), "anna/bert: carl,bert", {}},
        {"the stand-by removes a member", remove("bert", "carl"), kStart, {}},
        {"an outsider leaves", remove("zed", "zed"), kStart, {}},
        {"the own nick removed", remove("anna", "me"), kStart, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatModule m(c.ownHost);
        const QString before = m.State();
        c.line(m);
        EXPECT_EQ(m.State(), c.ownHost && c.state == kStart ? before : c.state);
        EXPECT_EQ(m.Take(), c.attempts);
        EXPECT_EQ(m.chats.Count(), 1);
    }
}

// A member met only in a conference enters the buddy model as such.
TEST(ConferenceHandlers, AddedMemberEntersTheBuddyModel) {
    ChatModule m;
    m.chats.AddChatClient(From("anna"), "dora", "198.51.100.70", "c1");
    EXPECT_EQ(m.clients.GetClientOnlineState("dora"), -99);
    EXPECT_EQ(m.clients.GetClientRemoteIP("dora"), "198.51.100.70");
    m.chats.AddChatClient(From("anna"), "erik", "198.51.100.71", "nochat");
    EXPECT_EQ(m.chats.Count(), 1);
}

TEST(ConferenceHandlers, Invitations) {
    struct Case {
        const char* name;
        QString chatId;
        QString host;
        int32_t ownState;
        QStringList attempts;
    };
    const Case cases[] = {
        // The host's address comes from the buddy model, not from the line.
        {"accepted",
         "c9",
         "carl",
         1,
         {"Builder.QueueConnectClient|carl|198.51.100.4||c9|1|CHAT|0"}},
        {"a chat already open", "C1", "anna", 1, {}},
        {"busy", "c9", "carl", 5, {}},
        {"a host the buddy model does not list", "c9", "zed", 1, {}},
        {"the own nick as host", "c9", "me", 1, {}},
        {"System as host", "c9", "System", 1, {}},
        {"no chat id", "", "carl", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatModule m;
        m.local.LocalOnlineState = c.ownState;
        m.chats.AcceptChatInvitation(From("zed"), "10.9.9.9", "192.0.2.66", c.host, c.chatId);
        EXPECT_EQ(m.Take(), c.attempts);
    }
}

// A new chat from its primary host opens a hidden window, or continues the
// private chat with that member under the new id.
TEST(ConferenceHandlers, PropertiesOpenOrReKey) {
    ChatModule m;
    m.chats.SetChatProperties(From("dora"), "", "", "me", "", "198.51.100.5", "dora", "d1");
    EXPECT_EQ(m.State("d1"), "dora/me: ");
    ChatSession& priv = m.Open("p1");
    priv.AddConferenceClient("erik", "198.51.100.6");
    m.chats.SetChatProperties(From("erik"), "", "", "me", "", "198.51.100.6", "erik", "e2");
    EXPECT_EQ(m.State("p1"), "none");
    EXPECT_EQ(m.State("e2"), "erik/me: erik");
    EXPECT_EQ(m.Chat("e2"), &priv);
    // Named by someone else: no window.
    m.chats.SetChatProperties(From("zed"), "", "", "me", "", "198.51.100.6", "erik", "e3");
    EXPECT_EQ(m.State("e3"), "none");
}

// The user has looked at the window.
void Activate(ChatModule& m, const QString& chatId) {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(m.chats.Window(chatId).get(), &activate);
}

// New chat ids open hidden windows only up to the bound of unseen windows;
// an open chat and the private chat that goes on under a new id still take
// their properties, and a window the user looked at frees a place.
TEST(ConferenceHandlers, PropertiesOpenAtMostTheBoundOfUnseenWindows) {
    ChatModule m;
    m.Open("p1").AddConferenceClient("erik", "198.51.100.6");
    Activate(m, "c1");
    Activate(m, "p1");
    const auto props = [&](const QString& prim, const QString& chatId) {
        m.chats.SetChatProperties(From(prim), "", "", "me", "", "198.51.100.5", prim, chatId);
    };
    constexpr int bound = IChatWindows::kMaxHiddenPeerWindows;
    for (int i = 1; i <= bound + 1; ++i)
        props("dora", QString("d%1").arg(i));
    EXPECT_EQ(m.State(QString("d%1").arg(bound)), "dora/me: ");
    EXPECT_EQ(m.State(QString("d%1").arg(bound + 1)), "none");
    EXPECT_EQ(m.chats.UnseenWindows(), bound);
    EXPECT_EQ(m.chats.Count(), bound + 2);

    m.chats.SetChatProperties(From("anna"), "", "198.51.100.50", "carl", "", "198.51.100.60",
                              "anna", "c1");
    EXPECT_EQ(m.State("c1"), "anna/carl: anna,bert,carl");
    props("erik", "e2");
    EXPECT_EQ(m.State("p1"), "none");
    EXPECT_EQ(m.State("e2"), "erik/me: erik");

    Activate(m, "d1");
    props("dora", "d0");
    EXPECT_EQ(m.State("d0"), "dora/me: ");
    props("dora", "d00");
    EXPECT_EQ(m.State("d00"), "none");
}

// The hand-over when a host goes, as the chat module runs it.
TEST(ConferenceHandlers, HandOver) {
    // The stand-by loses the host: it hosts, the last other member stands by,
    // and every member hears the new hosts.
    ChatModule stand;
    ChatSession& c = *stand.Chat("c1");
    c.SetSecondaryHost("me", "203.0.113.1", "10.0.0.1");
    stand.chats.AddChatClient("dora", "198.51.100.5", "c1");
    stand.Take();
    stand.chats.RemoveChatClient(QStringLiteral("anna"), QStringLiteral("c1"));
    EXPECT_EQ(stand.State(), "me/carl: dora,bert,carl");
    QStringList sent = stand.sender.Take();
    EXPECT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent.front().startsWith("dora@198.51.100.5: CHAT_PROPERTIES|c1|me|203.0.113.1|"));

    // The host loses its stand-by: the removal goes to all, then the new
    // stand-by is announced.
    ChatModule host(true);
    host.chats.RemoveChatClient(QStringLiteral("bert"), QStringLiteral("c1"));
    EXPECT_EQ(host.State(), "me/carl: anna,carl");
    sent = host.sender.Take();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], "anna@198.51.100.2: CHAT_REMOVECLIENT|c1|bert");
    EXPECT_TRUE(sent[2].startsWith("anna@198.51.100.2: CHAT_PROPERTIES|c1|me|203.0.113.1|10.0.0.1|"
                                   "carl|"));

    // A plain member only drops the host.
    ChatModule plain;
    plain.chats.RemoveChatClient(QStringLiteral("anna"), QStringLiteral("c1"));
    EXPECT_EQ(plain.State(), "anna/bert: carl,bert");
    EXPECT_TRUE(plain.sender.Take().isEmpty());
}

// Each window entering the collection is announced once; "/addtestclient"
// adds a test member through the module.
TEST(ConferenceHandlers, WindowObserverAndTestMember) {
    ChatModule m;
    QStringList seen;
    m.chats.SetWindowObserver([&](const std::shared_ptr<dlgChat>& w) { seen << w->ChatId(); });
    m.chats.SetChatProperties(From("dora"), "", "", "me", "", "198.51.100.5", "dora", "d1");
    m.chats.Window("d1")->Session().AddConferenceClient("dora", "198.51.100.5");
    m.chats.SetChatProperties(From("dora"), "", "", "me", "", "198.51.100.5", "dora", "d2");
    EXPECT_EQ(seen, QStringList{"d1"});
    const std::shared_ptr<dlgChat> w = m.chats.Window("c1");
    w->rtbSend->SetText("/addtestclient");
    w->Session().SendChatMessage("me", w->InputText(), true);
    ASSERT_EQ(w->CountClients(), 4);
    EXPECT_TRUE(
        QRegularExpression("^Test\\d{4}$").match(w->Session().Client(4).NickName).hasMatch());
    EXPECT_EQ(w->Session().Client(4).RemoteIP, "127.0.0.1");
}

// A blocked member's conference lines count for nothing, and an invitation
// to a chat it hosts is not followed.
TEST(ConferenceHandlers, BlockedMembersAreIgnored) {
    struct Gate : IContactGate {
        bool IsBlocked(const QString& nick) override { return nick.toLower() == "anna"; }
        void RememberAuthorization(const QString&) override {}
    } gate;
    ChatModule m;
    m.chats.Context().Contacts = &gate;
    m.chats.SetChatProperties(From("anna"), "", "198.51.100.50", "carl", "", "", "anna", "c1");
    m.chats.AddChatClient(From("anna"), "dora", "198.51.100.70", "c1");
    m.chats.RemoveChatClient(From("anna"), "carl", "c1");
    m.chats.AcceptChatInvitation(From("carl"), "", "", "anna", "c9");
    m.chats.AcceptChatInvitation(From("anna"), "", "", "carl", "c9");
    EXPECT_EQ(m.State(), kStart);
    EXPECT_EQ(m.Take(), QStringList{});
    m.chats.AcceptChatInvitation(From("bert"), "", "", "carl", "c9");
    EXPECT_EQ(m.Take().size(), 1);
}
