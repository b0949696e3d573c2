/*
 * Drives a CodeExchange from both ends: codes that arrive through GotCode and codes that leave
 * through SendCodeToUsers, both of which are filed in the tree of current codes. What the exchange
 * tells its surroundings is read back from the recording view, sound and senders. Sending needs a
 * window registered beforehand with ChangeUserStatus, and the last test takes that path through a
 * real ChatSession. The clock stands still at the start of 2004, so ids can be compared as fixed
 * text. The tests steer the exchange by changing the selection, the own nick or the clock between
 * calls.
 */
#include "chat/ChatSession.h"
#include "tests/chatsession/ChatSessionFixture.h"
#include "tests/codeex/CodeExchangeFixture.h"

#include <gtest/gtest.h>

namespace {

// The current-codes tree as "peer:id:title:text:to|from[:red]" per code, in
// order, and the peer nodes.
QStringList Codes(const CodeTree& tree) {
    QStringList out;
    for (const CodeTree::Code& c : tree.Codes())
        out << c.peer + ":" + c.id + ":" + c.title + ":" + c.text + ":" + (c.to ? "to" : "from") +
                   (c.red ? ":red" : "");
    return out;
}

QStringList Peers(const CodeTree& tree) {
    return QStringList(tree.Peers().begin(), tree.Peers().end());
}

// The base order matters: the services must exist before the exchange is built, because Context()
// hands it their addresses.
struct Exchange : ExchangeServices, ::testing::Test {
    CodeExchange ex{Context(), view};
};

// The order here is id, title, code, while GotCode takes the code before the title. The loop below
// swaps them.
struct Arrival {
    QString sender, uid, title, code;
};

struct StoreCase {
    const char* name;
    std::vector<Arrival> arrivals;
    QStringList peers;
    QStringList codes;
};

} // namespace

// Received codes as the "CODEDATA" handler hands them over: each under the
// peer it came from; the same id replaces only that peer's own code.
TEST_F(Exchange, ReceivedCodesAreFiledUnderTheirPeer) {
    const std::vector<StoreCase> cases = {
        {"first code makes its peer", {{"bob", "id_1", "T", "x"}}, {"bob"}, {"bob:id_1:T:x:from"}},
        {"same id from two peers is two codes",
         {{"bob", "id_1", "T", "x"}, {"eve", "id_1", "E", "evil"}},
         {"bob", "eve"},
         {"bob:id_1:T:x:from", "eve:id_1:E:evil:from"}},
        {"same id again from its peer replaces in place",
         {{"bob", "id_1", "T", "x"}, {"bob", "id_2", "U", "y"}, {"bob", "id_1", "T2", "x2"}},
         {"bob"},
         {"bob:id_1:T2:x2:from", "bob:id_2:U:y:from"}},
        {"another case of the nick is another peer",
         {{"bob", "id_1", "T", "x"}, {"BOB", "id_1", "E", "z"}},
         {"bob", "BOB"},
         {"bob:id_1:T:x:from", "BOB:id_1:E:z:from"}},
        {"a sender never seen before gets its own node",
         {{"bob", "id_1", "T", "x"}, {"stranger", "id_9", "S", "s"}},
         {"bob", "stranger"},
         {"bob:id_1:T:x:from", "stranger:id_9:S:s:from"}},
        {"a code without id is a new node each time",
         {{"bob", "", "", "a"}, {"bob", "", "", "b"}},
         {"bob"},
         {"bob:::a:from", "bob:::b:from"}},
    };
    for (const StoreCase& c : cases) {
        // Each case starts with an exchange of its own, so no codes carry over. Nothing is
        // selected in the view, which is why no expected code ends in ":red".
        CodeExchange fresh(Context(), view);
        for (const Arrival& a : c.arrivals)
            fresh.GotCode(a.sender, a.uid, a.code, a.title, false);
        EXPECT_EQ(Peers(fresh.CurrentCodes()), c.peers) << c.name;
        EXPECT_EQ(Codes(fresh.CurrentCodes()), c.codes) << c.name;
    }
}

TEST_F(Exchange, ArrivalWhileAnotherCodeIsSelectedTurnsRedAndTellsTheUser) {
    // The selection is another member's code, so the new one may not take its place on screen: it
    // is marked red and no "show:" call is made.
    view.selected = ICodeExchangeView::Selection{"anna", "id_A"};
    ex.GotCode("bob", "id_1", "Dim x", "Titel", false);
    EXPECT_EQ(Codes(ex.CurrentCodes()), QStringList{"bob:id_1:Titel:Dim x:from:red"});
    EXPECT_EQ(view.calls, (QStringList{"status:Neuen Code von bob erhalten: Titel", "flash"}));
    EXPECT_EQ(sound.played, QList<int>{int(EventSound::GotCode)});

    // The update: no arrival text, flash and sound again, shown when selected.
    view.calls.clear();
    view.selected = ICodeExchangeView::Selection{"bob", "id_1"};
    ex.GotCode("bob", "id_1", "Dim y", "Neu", false);
    EXPECT_EQ(view.calls, (QStringList{"flash", "show:Dim y"}));
    // The sound plays for an update too, so there are now two, although the status text was given
    // only for the first arrival.
    EXPECT_EQ(sound.played.size(), 2);
}

TEST_F(Exchange, ArrivalWithNothingSelectedIsShownAtOnce) {
    ex.GotCode("bob", "id_1", "Dim x", "Titel", false);
    // With no selection there is nothing to disturb, so the code is shown straight away and is not
    // marked red.
    EXPECT_EQ(view.calls,
              (QStringList{"status:Neuen Code von bob erhalten: Titel", "flash", "show:Dim x"}));
    EXPECT_EQ(Codes(ex.CurrentCodes()), QStringList{"bob:id_1:Titel:Dim x:from"});
}

TEST_F(Exchange, IdsCountSecondsBeforeTheEpochAndTheOwnNick) {
    // The first of January 2004 is 1072915200 seconds after 1970. Negated and kept to 32 bits this
    // is C00C9D00; the own nick and the counter follow.
    EXPECT_EQ(ex.NewCodeId(), "id_C00C9D00coder71");
    local.LocalNick.clear();
    EXPECT_EQ(ex.NewCodeId(), "id_C00C9D002");
    for (int i = 3; i <= 10; ++i)
        ex.NewCodeId();
    // The counter is written in hexadecimal and is not reset when the nick changes. This is the
    // eleventh id, hence B.
    EXPECT_EQ(ex.NewCodeId(), "id_C00C9D00B");
    // Past 2038 the eight digits keep the low 32 bits.
    clock.now = QDateTime(QDate(2040, 1, 1), QTime(0, 0));
    // The clock's date and time are read as if they were UTC, so the time zone of the machine does
    // not matter. 2040 gives 2208988800 seconds, which negated is 7C558180 in the low 32 bits.
    EXPECT_EQ(
        ex.NewCodeId(),
        "id_" +
            QString::number(
                quint32(-QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()), 16)
                .toUpper() +
            "C");
}

TEST_F(Exchange, RegistrationKeepsTheFirstWindowAndOneMenuEntry) {
    QStringList sent;
    RecordingCodeSender first(sent, "w1"), second(sent, "w2");
    ex.ChangeUserStatus("Anna", &first);
    ex.ChangeUserStatus("anna", &second);
    ex.ChangeUserStatus("Anna", &second);
    // Windows are found regardless of case, but menu entries are told apart by case. So "anna"
    // gets an entry of its own, and the repeated "Anna" adds none. The empty entry at the front is
    // there from the start.
    EXPECT_EQ(ex.ReceiverMenu(), (QStringList{"", "Anna", "anna"}));
    QString uid = "id_x";
    ex.SendCodeToUsers("c", "t", {"ANNA"}, uid);
    // The first window keeps the nick although a second was registered twice, and the receiver
    // goes out as the caller spelled it.
    EXPECT_EQ(sent, QStringList{"w1>ANNA|id_x|t|c"});

    // Unregistering a nick without a menu entry changes nothing; the first
    // unregistration of one with an entry removes window and entry.
    ex.ChangeUserStatus("ANNA", nullptr);
    EXPECT_TRUE(ex.HasChatWindow("anna"));
    ex.ChangeUserStatus("Anna", nullptr);
    EXPECT_FALSE(ex.HasChatWindow("anna"));
    EXPECT_EQ(ex.ReceiverMenu(), (QStringList{"", "anna"}));
}

// Local copies first, each under its receiver, then the sends, in the
// receivers' order; receivers without a window get nothing.
TEST_F(Exchange, SendingGoesOnlyThroughRegisteredWindows) {
    QStringList sent;
    RecordingCodeSender anna(sent, "wa"), bert(sent, "wb");
    ex.ChangeUserStatus("anna", &anna);
    ex.ChangeUserStatus("bert", &bert);
    QString uid;
    // Nicks are not trimmed, so " bert" finds no window while "Bert" finds the one registered as
    // "bert". The empty uid asks for a new id, which is written back for the caller.
    ex.SendCodeToUsers("Dim x", "T", {"anna", "nobody", "", " bert", "Bert"}, uid);
    EXPECT_EQ(uid, "id_C00C9D00coder71");
    EXPECT_EQ(sent, (QStringList{"wa>anna|" + uid + "|T|Dim x", "wb>Bert|" + uid + "|T|Dim x"}));
    EXPECT_EQ(Peers(ex.CurrentCodes()), (QStringList{"anna", "Bert"}));
    EXPECT_EQ(Codes(ex.CurrentCodes()),
              (QStringList{"anna:" + uid + ":T:Dim x:to", "Bert:" + uid + ":T:Dim x:to"}));
    // A code the user sends is no arrival, so neither the status text nor the sound may come.
    EXPECT_TRUE(view.calls.filter("status:").isEmpty());
    EXPECT_TRUE(sound.played.isEmpty());

    // The same editor content again keeps its id and updates in place.
    sent.clear();
    ex.SendCodeToUsers("Dim y", "T2", {"anna"}, uid);
    EXPECT_EQ(sent, QStringList{"wa>anna|" + uid + "|T2|Dim y"});
    EXPECT_EQ(Codes(ex.CurrentCodes()).front(), "anna:" + uid + ":T2:Dim y:to");
    // An id passed in is used again without drawing a new one, so the counter still stands at 1.
    EXPECT_EQ(ex.CodeCounter(), 1);
}

// Through real chat sessions: a window without that member (as a closed
// one is) sends nothing; one that went away leaves no registration.
TEST(CodeExchangeThroughChats, ClosedWindowSendsNothingAndAGoneOneIsForgotten) {
    ExchangeServices services;
    CodeExchange ex(services.Context(), services.view);
    ChatServices chats;
    ChatSessionContext context = chats.Context();
    // The exchange has to be in the context before the session is built, as the session registers
    // its members there. The assertion below shows that adding "anna" was enough.
    context.Codeboard = &ex;
    RecordingView view;
    auto chat = std::make_unique<ChatSession>(context, view);
    chat->SetPrimaryHost("me", "203.0.113.1", "10.0.0.1");
    chat->AddConferenceClient("anna", "198.51.100.2");
    ASSERT_TRUE(ex.HasChatWindow("anna"));

    QString uid;
    ex.SendCodeToUsers("Dim x", "T", {"anna"}, uid);
    const QStringList sent = chats.sender.Take();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().contains("CODEDATA|" + uid + "|me|T|Dim x"))
        << qPrintable(sent.front());

    // Registers the chat by hand for a member it does not have. The exchange sees a window and
    // files its local copy, but the session finds no such member and sends nothing.
    ex.ChangeUserStatus("bert", chat.get());
    ex.SendCodeToUsers("Dim y", "T", {"bert"}, uid);
    EXPECT_TRUE(chats.sender.Take().isEmpty());
    // The id is the same in both calls, but the peers differ, so the trees hold two codes.
    EXPECT_EQ(ex.CurrentCodes().Codes().size(), 2u);

    // The session's end must clear each nick registered for it, also the one added by hand, or the
    // exchange would keep a pointer to a destroyed window.
    chat.reset();
    EXPECT_FALSE(ex.HasChatWindow("anna"));
    EXPECT_FALSE(ex.HasChatWindow("bert"));
}
