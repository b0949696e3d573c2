// Three members, each with its connection module, chat module and buddy
// model, wired back to back: every line one sends is parsed by the other's
// command parser. A conference of three loses its host and goes on.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "protocol/CKeys.h"
#include "protocol/modConnection.h"
#include "tests/chatsession/ChatSessionFixture.h"

#include <deque>
#include <QPlainTextEdit>

namespace {

struct Network;

struct Member : ChatServices {
    Member(Network& net, const QString& nick, const QString& ip);
    dlgChat& Window() { return *chats.Window("c1"); }
    ChatSession& Chat() { return Window().Session(); }
    // The chat text with its line breaks as blanks.
    QString Shown() { return Window().rtbText->toPlainText().simplified(); }
    QString Roles() {
        QStringList nicks;
        for (int i = 1; i <= Chat().CountClients(); ++i)
            nicks << Chat().Client(i).NickName;
        return Chat().PrimaryHostName() + "/" + Chat().SecondaryHostName() + ": " + nicks.join(",");
    }
    void Type(const QString& text) {
        Window().rtbSend->SetText(text);
        Chat().SendChatMessage(local.LocalNick, text, true);
    }

    QString nick, ip;
    CKeys keys;
    modConnection conn{clock, keys};
    modChat chats{modChatContext{&ui, &local, this, &settings, &clock}};
    bool down = false;
};

struct Network {
    struct Packet {
        Member* from;
        QString to;
        QString line;
    };
    Member* Find(const QString& nick) {
        for (Member* m : members)
            if (m->nick.compare(nick, Qt::CaseInsensitive) == 0)
                return m;
        return nullptr;
    }
    // Delivers until nothing is in flight (bounded); a member that is down
    // receives nothing.
    void Deliver() {
        for (int n = 0; n < 1000 && !inFlight.empty(); ++n) {
            const Packet p = inFlight.front();
            inFlight.pop_front();
            Member* to = Find(p.to);
            if (!to || to->down)
                continue;
            to->conn.Parser.Parse(p.line, CommandSender::Peer(p.from->ip, p.from->nick));
        }
        EXPECT_TRUE(inFlight.empty());
    }

    std::vector<Member*> members;
    std::deque<Packet> inFlight;
};

Member::Member(Network& net, const QString& n, const QString& address) : nick(n), ip(address) {
    local.LocalNick = nick;
    local.LocalRemoteIP = ip;
    local.LocalLanIP.clear();
    modChatContext& ctx = chats.Context();
    ctx.Sender = &sender;
    ctx.Encoding = &conn.Encoding;
    ctx.Clients = &clients;
    ctx.ConnectionBuilder = &builder;
    ctx.Random = &random;
    ctx.Codeboard = &codeboard;
    conn.Context.ui = &ui;
    conn.Context.Settings = &settings;
    conn.Context.Local = &local;
    conn.Context.ClientManagement = &clients;
    conn.Context.ChatWindows = &chats;
    CommandHandlers handlers;
    handlers.Peer = &conn;
    handlers.Conference = &chats;
    conn.Parser.SetHandlers(handlers);
    sender.during = [this, &net](const QString& to, const QString& line) {
        net.inFlight.push_back({this, to, line});
    };
    net.members.push_back(this);
}

// What the main window does with an established chat connection.
void Established(Member& self, Member& peer) {
    std::shared_ptr<dlgChat> window = self.chats.Window("c1");
    if (!window) {
        window = self.chats.NewChatWindow();
        window->SetChatId("c1");
        self.chats.Add(window, "c1");
    }
    const bool joining = !window->Session().IsPrimaryHost();
    window->SetConnected(true);
    window->AddConferenceClient(peer.nick, peer.ip);
    if (!joining) {
        window->SendChatProperties(peer.nick);
        window->SendChatClients(peer.nick, peer.ip);
        window->AnnounceClientState(peer.nick, peer.ip, true, false);
    }
}

// The connection builder's part of an attempt to the host: the window with
// the host as first member.
void Attempt(Member& self, Member& host) {
    std::shared_ptr<IChatWindow> window = self.chats.Find("c1");
    if (!window)
        window = self.chats.CreateHidden("c1");
    window->AddConferenceClient(host.nick, host.ip);
    window->SetConnected(false);
}

// Each pair shares a session key, so MSG travels encrypted.
void Keys(Member& a, Member& b) {
    const QString key(64, QChar('k'));
    a.keys.AddKey(b.ip, b.nick, key);
    b.keys.AddKey(a.ip, a.nick, key);
}

} // namespace

TEST(ConferenceOverNetwork, HostLostAndHandedOver) {
    Network net;
    Member anna(net, "anna", "198.51.100.2"), bert(net, "bert", "198.51.100.3"),
        carl(net, "carl", "198.51.100.4");
    for (Member* m : net.members)
        for (Member* o : net.members)
            if (m != o)
                m->Listed(o->nick, o->ip);
    Keys(anna, bert);
    Keys(anna, carl);
    Keys(bert, carl);

    // anna opens a chat with bert: she hosts, bert stands by.
    Attempt(anna, bert);
    anna.Chat().SetPrimaryHost("anna", anna.ip, "");
    anna.Chat().SetSecondaryHost("bert", bert.ip, "");
    anna.Chat().SendChatProperties("bert");
    net.Deliver();
    Established(anna, bert);
    Established(bert, anna);
    net.Deliver();
    EXPECT_EQ(bert.Roles(), "anna/bert: anna");

    // bert invites carl; carl's builder is asked for the host's listed
    // address, and carl joins.
    bert.Chat().Invite("carl");
    net.Deliver();
    EXPECT_EQ(carl.log.lines,
              QStringList{"Builder.QueueConnectClient|anna|198.51.100.2||c1|1|CHAT|0"});
    Attempt(carl, anna);
    Established(anna, carl);
    Established(carl, anna);
    net.Deliver();
    EXPECT_EQ(anna.Roles(), "anna/bert: bert,carl");
    EXPECT_EQ(bert.Roles(), "anna/bert: anna,carl");
    EXPECT_EQ(carl.Roles(), "anna/bert: anna,bert");

    // carl's text goes to anna, who relays it to bert and acknowledges it.
    carl.sender.Take();
    carl.Type("hi all");
    // The typing notice goes in the clear, the text encrypted.
    ASSERT_EQ(carl.sender.sent.size(), 2);
    EXPECT_TRUE(carl.sender.sent[0].startsWith("anna@198.51.100.2: REMOTE_TYPING|c1|-1|carl"));
    EXPECT_TRUE(carl.sender.sent[1].startsWith("anna@198.51.100.2: CRYPTED_"));
    net.Deliver();
    EXPECT_TRUE(carl.Shown().endsWith("carl: hi all"));
    EXPECT_TRUE(bert.Shown().endsWith("carl: hi all"));
    EXPECT_TRUE(anna.Shown().endsWith("carl: hi all"));
    EXPECT_TRUE(carl.Window().InputText().isEmpty());

    // anna goes down while carl's next text waits for her.
    anna.down = true;
    carl.Type("are you there");
    net.Deliver();
    bert.conn.ClientDisconnected(anna.ip, "anna");
    carl.conn.ClientDisconnected(anna.ip, "anna");
    net.Deliver();
    EXPECT_EQ(Boxes(carl.ui), QStringList{"Verbindungsfehler: Die Nachricht konnte nicht "
                                          "versandt werden."});
    EXPECT_EQ(carl.Window().InputText(), "are you there");
    EXPECT_FALSE(carl.Shown().contains("carl: are you there"));

    // bert hosts now, carl stands by, and the chat goes on in one window.
    EXPECT_EQ(bert.Roles(), "bert/carl: carl");
    EXPECT_EQ(carl.Roles(), "bert/carl: bert");
    carl.Type("still here");
    net.Deliver();
    EXPECT_TRUE(bert.Shown().endsWith("carl: still here"));
    EXPECT_TRUE(carl.Shown().endsWith("carl: still here"));
    EXPECT_EQ(carl.chats.Count(), 1);
    EXPECT_TRUE(bert.ui.boxes.isEmpty());
}

// Chats' properties and chat lines naming new chat ids open windows against
// one bound: a hostile member mixing the two gets no more unseen windows
// than either alone.
TEST(ConferenceOverNetwork, NewChatIdsOfBothKindsShareTheBoundOfUnseenWindows) {
    Network net;
    Member anna(net, "anna", "198.51.100.2");
    const auto peer = [](const char* nick) { return CommandSender::Peer("198.51.100.3", nick); };
    constexpr int bound = IChatWindows::kMaxHiddenPeerWindows;
    constexpr int half = bound / 2 + 5;
    for (int i = 0; i < half; ++i)
        anna.chats.SetChatProperties(peer("bert"), "", "", "anna", "", "198.51.100.3", "bert",
                                     QString("p%1").arg(i));
    for (int i = 0; i < half; ++i)
        anna.conn.ReceiveChatMessage(peer("bert"), "bert", "Hallo", "198.51.100.3",
                                     QString("m%1").arg(i));
    EXPECT_EQ(anna.chats.Count(), bound);
    EXPECT_EQ(anna.chats.UnseenWindows(), bound);
    EXPECT_TRUE(anna.chats.Contains(QString("p%1").arg(half - 1)));
    EXPECT_TRUE(anna.chats.Contains(QString("m%1").arg(bound - half - 1)));
    EXPECT_FALSE(anna.chats.Contains(QString("m%1").arg(bound - half)));
    anna.chats.SetChatProperties(peer("carl"), "", "", "anna", "", "198.51.100.3", "carl", "c9");
    EXPECT_FALSE(anna.chats.Contains("c9"));
}
