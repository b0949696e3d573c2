// Attempt records, chat ids, the reuse of a private chat window, the wait
// for a call-back and the attempts that peers' lines start.

#include "tests/setup/BuilderFixture.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace {

// Checks one side of the connection builder against the recorders that the fixture supplies. Each
// test starts attempts with Connect or ConnectWithId, or queues them, and then reads which sends,
// events, boxes and chat windows were recorded. A send can be scripted: sends.answer decides
// whether it succeeds, and sends.during runs code in the middle of it, which is how an event or a
// deadline is made to fall inside a send. Time is the fixture's clock, set by the test, so waits
// and deadlines are checked to the millisecond.
class Attempts : public ::testing::Test, public BuilderFixture {};

// The own nick goes into the id in lower case, so AlIce gives an id ending in @alice. The set
// would hold fewer than 200 ids if one repeated.
TEST_F(Attempts, ChatIdsAreSixteenLettersAndTheOwnNick) {
    local.LocalNick = "AlIce";
    const QRegularExpression form("^[a-y]{16}@alice$");
    QSet<QString> made;
    for (int i = 0; i < 200; ++i) {
        const QString id = builder.CreateChatId(16);
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        made.insert(id);
    }
    EXPECT_EQ(made.size(), 200);
}

TEST_F(Attempts, RecordsCountWholeSecondsOfTheClock) {
    clsConnecting record(clock, 1);
    clock.now = 10500;
    record.StartTimeOut(3);
    // With -1 the limit is the 3 s given to StartTimeOut; another argument replaces it. The start
    // at 10500 counts as second 10 and 12999 as second 12, so only two have passed here. At 13000
    // three have passed, which reaches 3 but not the 4 asked for last.
    EXPECT_FALSE(record.IsTimeOut(-1));
    clock.now = 12999;
    EXPECT_FALSE(record.IsTimeOut(-1));
    // Three second boundaries passed, though only 2.5 s.
    clock.now = 13000;
    EXPECT_TRUE(record.IsTimeOut(-1));
    EXPECT_FALSE(record.IsTimeOut(4));
}

TEST_F(Attempts, LookupsOfMissingAttemptsAreNeutral) {
    EXPECT_EQ(builder.GetChatId("nobody"), "");
    builder.QuitConnecting("nobody", true);
    EXPECT_TRUE(builder.EraseWorkingDialog("nobody"));
    EXPECT_FALSE(builder.ExistChatWindow("abc"));
    EXPECT_FALSE(builder.ExistChatWindowByName("bob"));

    // Without a window, QuitConnecting still removes the record.
    Connect("Bob", "10.0.0.2", "192.168.2.2", "CHAT", true);
    // Erasing the window leaves the attempt record in place. Bob, BOB and bOb all name the same
    // attempt.
    ASSERT_TRUE(builder.EraseWorkingDialog("BOB"));
    EXPECT_TRUE(builder.Attempting("bob"));
    builder.QuitConnecting("bOb", true);
    EXPECT_FALSE(builder.Attempting("bob"));
}

TEST_F(Attempts, TheAttemptsChatIdIsWrittenBack) {
    QString chatId = "ignored@carol";
    // The chat id is passed in and out: for this attempt the caller's id is replaced by a new one
    // of the own nick. A STATEMSG_REQUEST opens no chat window, unlike the attempt to carol below.
    ConnectWithId("bob", "10.0.0.2", "", chatId, "STATEMSG_REQUEST");
    EXPECT_NE(chatId, "ignored@carol");
    EXPECT_TRUE(chatId.endsWith("@alice"));
    EXPECT_EQ(builder.GetChatId("BOB"), chatId);
    EXPECT_FALSE(builder.Attempt("bob")->IsPrimaryHost);
    EXPECT_TRUE(chats.windows.empty());

    QString chat;
    ConnectWithId("carol", "10.0.0.3", "", chat);
    EXPECT_TRUE(builder.Attempt("carol")->IsPrimaryHost);
    EXPECT_TRUE(builder.ExistChatWindow(chat));
    EXPECT_TRUE(builder.ExistChatWindowByName("carol"));
}

TEST_F(Attempts, JoiningAConferenceMakesItsWindowWithTheHost) {
    QString chatId = "abcdefghijklmnop@bob";
    ConnectWithId("bob", "10.0.0.2", "192.168.2.2", chatId, "CHAT", true, false);
    // The id belongs to the host's conference and must stay as given, or the two sides would speak
    // of different chats.
    EXPECT_EQ(chatId, "abcdefghijklmnop@bob");
    EXPECT_FALSE(builder.Attempt("bob")->IsPrimaryHost);
    EXPECT_FALSE(builder.WorkingDialog("bob")->isVisible());
    EXPECT_EQ(Left(), "attempt window chat:bob-");
}

TEST_F(Attempts, AConnectedPrivateChatIsNotOpenedAgain) {
    chats.Open("abcdefghijklmnop@alice")->members = {"Bob"};
    // The connected flag alone decides between this test and the next: here Connect leaves no
    // record and sends nothing.
    chats["abcdefghijklmnop@alice"].connected = true;
    Connect("bob", "10.0.0.2", "192.168.2.2");
    EXPECT_FALSE(builder.Attempting("bob"));
    EXPECT_TRUE(sends.sent.isEmpty());
}

TEST_F(Attempts, AnUnconnectedPrivateChatMovesToTheNewChatId) {
    const auto old = chats.Open("abcdefghijklmnop@alice");
    old->members = {"bob"};
    QString chatId;
    ConnectWithId("BOB", "10.0.0.2", "192.168.2.2", chatId);
    EXPECT_NE(chatId, "abcdefghijklmnop@alice");
    // The same window object is found under the new id and no longer under the old one, so the
    // user keeps one window for bob.
    EXPECT_EQ(chats.Find(chatId), old);
    EXPECT_EQ(old->ChatId(), chatId);
    EXPECT_FALSE(chats.Find("abcdefghijklmnop@alice"));
    EXPECT_EQ(Left(), "attempt window chat:bob-");
}

TEST_F(Attempts, TheCallBackWaitIsFiftyOneRoundsOfATenthOfASecond) {
    // Only the direct request fails; what is sent after it succeeds, so the builder goes on to
    // wait for the call-back. 51 rounds of 100 ms make the 5100 ms.
    sends.answer = [](const QString& command, const QString&) {
        return command != u"Connect for new Chat";
    };
    Connect("bob", "10.0.0.2", "192.168.2.2");
    EXPECT_EQ(clock.now - startedMs, 5100);
    EXPECT_EQ(events.lines.size(), 1);
}

TEST_F(Attempts, AQuietFailureCarriesNoText) {
    Connect("bob", "10.0.0.2", "192.168.2.2", "CHAT", true, false);
    AdvanceTo(30000);
    // The last field, the failure text, is empty here; the next test shows the same event with its
    // text.
    EXPECT_EQ(events.lines, QStringList{"CancelConnecting|10.0.0.2|bob|CHAT|"});
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(Attempts, AnAttemptThatEndsDuringItsRequestEndsOnce) {
    // The request takes longer than the attempt may (a target that drops
    // every packet): the deadline ends the attempt inside the send.
    sends.during = [&](const QString& command, const QString&) {
        if (command == u"Connect for new Chat")
            AdvanceTo(31000);
    };
    // The failed result comes back when the deadline has already ended the attempt, and must not
    // raise a second CancelConnecting.
    sends.answer = [](const QString&, const QString&) { return false; };
    Connect("bob", "10.0.0.2", "192.168.2.2");
    EXPECT_EQ(events.lines,
              QStringList{"CancelConnecting|10.0.0.2|bob|CHAT|Es konnte keine Verbindung zu "
                          "''bob'' hergestellt werden."});
    // No broadcast for an attempt that has ended.
    EXPECT_EQ(sends.sent, QStringList{"Connect for new Chat to bob@10.0.0.2"});
    EXPECT_EQ(Left(), "");
}

TEST_F(Attempts, QueuedAttemptsRunAfterTheEventOneAtATime) {
    builder.QueueConnectClient("bob", "10.0.0.2", "", "", false, "CHAT", true);
    builder.QueueConnectClient("carol", "10.0.0.3", "", "", true, "STATEMSG_REQUEST", false);
    EXPECT_TRUE(sends.sent.isEmpty());
    // The first attempt lets events run while it sends: the second waits.
    sends.during = [&](const QString&, const QString&) {
        QCoreApplication::sendPostedEvents();
        sends.sent << "(events ran)";
    };
    QCoreApplication::sendPostedEvents();
    // Had the second attempt run inside the first one's send, both Connect lines would stand
    // before the first "(events ran)".
    EXPECT_EQ(sends.sent, (QStringList{"Connect for new Chat to bob@10.0.0.2", "(events ran)",
                                       "Connect for new Chat to carol@10.0.0.3", "(events ran)"}));
    EXPECT_TRUE(builder.Attempting("bob"));
    EXPECT_TRUE(builder.Attempting("carol"));
}

} // namespace
