// The secure handshake: the answering side's blocking and own-state rules,
// complete key agreements between two builders, authorization, glare, and
// the lines that must change nothing.

#include "tests/setup/BuilderFixture.h"

#include "platform/ansi.h"
#include "protocol/CEncoding.h"

#include <gtest/gtest.h>

namespace {

// A prime of the agreement's range, and values of a valid first line.
constexpr int32_t kP = 6000011, kG = 7000000, kAlpha = 1234567;

// Keeps the part of each recorded line before its first bar, so a test can compare which commands
// were sent, and in what order, without fixing their arguments.
QStringList Keywords(const ScriptedSends& sends) {
    QStringList keywords;
    for (const QString& line : sends.lines)
        keywords << line.section(u'|', 0, 0);
    return keywords;
}

// Blocking is decided before the own state: a blocked member gets IGNORE even when the own state
// is 0, while an unblocked one then gets no answer at all. Relationship 2 is blocked whatever the
// settings say, relationship 1 never is, and 0 or an unlisted member depends on BlockUnknown.
// States 2, 3, 4, 5, 7 and 9 put a STATEMSG before the BETA; 1, 6 and -1 do not.
TEST(Handshake, BlockingAndOwnStateRules) {
    // rel: the relationship of the member in the list (-1: not listed).
    const struct {
        int rel;
        // Of the values tried only "1" blocks; "2" behaves like "0".
        const char* blockUnknown;
        int32_t ownState;
        // An authorization lifts the block that BlockUnknown puts on relationship 0, but not the
        // one of relationship 2.
        bool authorizedInThisRun;
        QStringList answer;
    } rows[] = {
        {-1, "0", 1, false, {"CRYPT_SEND_BETA"}},
        {-1, "1", 1, false, {"IGNORE"}},
        {-1, "1", 0, false, {"IGNORE"}},
        {0, "0", 1, false, {"CRYPT_SEND_BETA"}},
        {0, "1", 1, false, {"IGNORE"}},
        {0, "2", 1, false, {"CRYPT_SEND_BETA"}},
        {0, "1", 1, true, {"CRYPT_SEND_BETA"}},
        {1, "1", 1, false, {"CRYPT_SEND_BETA"}},
        {1, "0", 0, false, {}},
        {2, "0", 1, false, {"IGNORE"}},
        {2, "0", 0, false, {"IGNORE"}},
        {2, "1", 6, false, {"IGNORE"}},
        {2, "0", 1, true, {"IGNORE"}},
        {1, "0", -1, false, {"CRYPT_SEND_BETA"}},
        {1, "0", 6, false, {"CRYPT_SEND_BETA"}},
        {1, "0", 2, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
        {1, "0", 3, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
        {1, "0", 4, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
        {1, "0", 5, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
        {1, "0", 7, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
        {0, "0", 9, false, {"STATEMSG", "CRYPT_SEND_BETA"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "relationship " << row.rel << ", BlockUnknown "
                                        << row.blockUnknown << ", own state " << row.ownState
                                        << (row.authorizedInThisRun ? ", authorized" : ""));
        // A new fixture for each row, since a remembered authorization or an open agreement from
        // one row would change the answer of the next.
        BuilderFixture f;
        const QString nick = row.rel < 0 ? "zoe" : "bob";
        const QString ip = row.rel < 0 ? "10.0.0.8" : "10.0.0.2";
        // Rows with 0 rely on the relationship that bob already has in the fixture's list.
        if (row.rel > 0)
            f.clients.SetClientRelationship(nick, row.rel);
        f.settings.values["ClientRelationship\\BlockUnknown"] = row.blockUnknown;
        f.local.LocalOnlineState = row.ownState;
        if (row.authorizedInThisRun)
            f.gate.RememberAuthorization(nick);
        f.Clear();
        // The handler is called directly, past the parser. The numbers are valid (alpha 1234567 is
        // below p 6000011), so a missing BETA can only come from the blocking and own-state rules.
        f.builder.GotSecureBasics(BuilderFixture::Peer(nick, ip), ip, kAlpha, kG, kP, nick);
        EXPECT_EQ(Keywords(f.sends), row.answer);
        // Only an answered agreement leaves its numbers behind.
        EXPECT_EQ(f.builder.WorkingDialog("in" + nick) != nullptr,
                  row.answer.contains("CRYPT_SEND_BETA"));
        EXPECT_TRUE(f.events.lines.isEmpty());
        EXPECT_TRUE(f.ui.boxes.isEmpty());
    }
}

TEST(Handshake, TheStateMessageComesBeforeTheBeta) {
    BuilderFixture f;
    f.local.LocalOnlineState = 2;
    // The text holds a bar, the separator of the command line, so the expected line is built with
    // GetCommandLine, which escapes it, and not written out by hand.
    f.local.LocalStateMessage = "Bin gleich | zurück";
    f.builder.GotSecureBasics(BuilderFixture::Peer("bob", "10.0.0.2"), "10.0.0.2", kAlpha, kG, kP,
                              "bob");
    ASSERT_EQ(f.sends.lines.size(), 2);
    EXPECT_EQ(f.sends.lines[0], CEncoding::GetCommandLine(
                                    "STATEMSG", {"Bin gleich | zurück", "2", "10.0.0.1", "alice"}));
    EXPECT_EQ(f.sends.sent[1], "Message for QVLM to bob@10.0.0.2: CRYPT_SEND_BETA");
}

TEST(Handshake, AChatAttemptAgreesOneKeyOnBothSides) {
    BuilderPair pair;
    KeyLineTap tap(pair.bob.builder);
    // SetHandlers replaces the whole set, so bob's client list and keys are named again beside the
    // tap. The tap stands in the builder's place and hands the lines on to it, or the agreement
    // could not finish.
    pair.bob.parser.SetHandlers(
        {nullptr, nullptr, &tap, &pair.bob.clients, &pair.bob.keys, nullptr});
    QString chatId;
    pair.alice.ConnectWithId("bob", "10.0.0.2", "192.168.2.2", chatId);
    pair.Deliver();
    EXPECT_EQ(pair.carried,
              (QStringList{"alice>bob: CHAT_PROPERTIES", "alice>bob: CRYPT_SEND_BASICS",
                           "bob>alice: CRYPT_SEND_BETA", "alice>bob: CRYPT_SEND_PW"}));
    const QString key = pair.alice.keys.FindKey("10.0.0.2", "bob");
    EXPECT_EQ(key.size(), 64);
    // The lookup ignores the case of the nick: the key was agreed with alice and is found as
    // ALICE.
    EXPECT_EQ(pair.bob.keys.FindKey("10.0.0.1", "ALICE"), key);
    // Each character must be one byte in the ANSI code page and not zero, so that 64 characters
    // are exactly 64 bytes when the key is encrypted and a zero cannot end it early.
    for (const QChar c : key)
        EXPECT_TRUE(c.unicode() != 0 && ansi::ToBytes(QString(c)).size() == 1);
    EXPECT_EQ(pair.alice.events.lines, QStringList{"GotConnection|10.0.0.2|bob|key|CHAT"});
    EXPECT_EQ(pair.bob.events.lines, QStringList{"GotConnection|10.0.0.1|alice|key|CHAT"});
    EXPECT_EQ(pair.alice.events.chatIds, QStringList{chatId});
    // Both sides report the id that alice's attempt made; bob learns it from the lines and makes
    // none of his own.
    EXPECT_EQ(pair.bob.events.chatIds, QStringList{chatId});
    EXPECT_EQ(pair.alice.events.keys, QStringList{key});
    // The encrypted key: 64 bytes, 8 check words and the time stamp.
    ASSERT_EQ(tap.keyLines.size(), 1);
    // The 64 key bytes leave 36 for the check words and the time stamp.
    EXPECT_EQ(tap.keyLines[0].size(), 100);
    // Both working entries are gone once the key is stored: alice's under the plain nick, bob's
    // under the "in" name.
    EXPECT_EQ(pair.alice.builder.WorkingDialog("bob"), nullptr);
    EXPECT_EQ(pair.bob.builder.WorkingDialog("inalice"), nullptr);
    EXPECT_TRUE(pair.alice.ui.boxes.isEmpty());
    EXPECT_TRUE(pair.bob.ui.boxes.isEmpty());
}

// Shown to the connecting user after an IGNORE; Yes sends AUTHORIZATION_REQUEST, No ends the
// attempt.
const QString kAskForAuthorization = "Autorisierung: Sie sind nicht autorisiert eine Verbindung "
                                     "zu ''bob'' herzustellen.\r\nMöchten Sie eine Autorisierung "
                                     "anfordern?";
// Shown to the answering user when a request arrives and AllowAuth is "1".
const QString kAuthorize =
    "Autorisierung: ''alice'' will mit Ihnen Verbindung aufnehmen.\r\nMöchten Sie ''alice'' "
    "autorisieren?";
// Shown to the connecting user when the answer to the request is a refusal.
const QString kNotAuthorized = "Autorisierung: Sie wurden nicht von ''bob'' autorisiert.";
// What crosses between the two sides in one undisturbed agreement, in order. Other tests put lines
// before it or after it.
const QStringList kAgreement = {"alice>bob: CHAT_PROPERTIES", "alice>bob: CRYPT_SEND_BASICS",
                                "bob>alice: CRYPT_SEND_BETA", "alice>bob: CRYPT_SEND_PW"};

// In the rows alice is blocked once by BlockUnknown alone and twice by relationship 2, so the
// grant has to overcome both kinds of block.
TEST(Handshake, AGrantedAuthorizationLetsTheRenewedAttemptThrough) {
    const struct {
        int relationship;
        const char* blockUnknown;
    } rows[] = {{0, "1"}, {2, "0"}, {2, "1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "relationship " << row.relationship << ", BlockUnknown "
                                        << row.blockUnknown);
        BuilderPair pair;
        pair.bob.clients.SetClientRelationship("alice", row.relationship);
        pair.bob.settings.values["ClientRelationship\\BlockUnknown"] = row.blockUnknown;
        pair.bob.settings.values["ClientRelationship\\AllowAuth"] = "1";
        // Each side has one scripted answer for its one box: alice agrees to ask, bob agrees to
        // authorize.
        pair.alice.ui.boxAnswers = {UiService::Yes};
        pair.bob.ui.boxAnswers = {UiService::Yes};
        pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
        pair.Deliver();
        // The renewed attempt starts from the beginning: CHAT_PROPERTIES and CRYPT_SEND_BASICS
        // cross a second time, because the IGNORE ended the first agreement before a BETA.
        EXPECT_EQ(pair.carried,
                  QStringList({"alice>bob: CHAT_PROPERTIES", "alice>bob: CRYPT_SEND_BASICS",
                               "bob>alice: IGNORE", "alice>bob: AUTHORIZATION_REQUEST",
                               "bob>alice: AUTHORIZATION_RESPONSE"}) +
                      kAgreement);
        EXPECT_EQ(pair.alice.Boxes(), QStringList{kAskForAuthorization});
        EXPECT_EQ(pair.bob.Boxes(), QStringList{kAuthorize});
        EXPECT_EQ(pair.alice.ui.boxes.value(0).style, UiService::YesNo | UiService::Question);
        // The grant takes alice out of relationship 2. In the rows with BlockUnknown "1" that is
        // not enough by itself: as the rules table shows, relationship 0 then passes only with an
        // authorization of this run.
        EXPECT_EQ(pair.bob.clients.GetClientRelationship("alice", false), 0);
        const QString key = pair.alice.keys.FindKey("10.0.0.2", "bob");
        EXPECT_EQ(key.size(), 64);
        EXPECT_EQ(pair.bob.keys.FindKey("10.0.0.1", "alice"), key);
        // One chat window, moved to the renewed attempt's chat id.
        EXPECT_EQ(pair.alice.Left(), "chat:bob-");
        EXPECT_EQ(pair.alice.chats.All().value(0)->ChatId(), pair.alice.events.chatIds.value(0));
    }
}

// Only the value "1" lets bob be asked. With "0" or "ja" he sees no box and the refusal goes out
// by itself; alice sees the same two boxes in each case.
TEST(Handshake, ARefusedAuthorizationEndsTheAttempt) {
    const struct {
        const char* allowAuth;
        QStringList bobsBoxes;
    } rows[] = {{"1", {kAuthorize}}, {"0", {}}, {"ja", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.allowAuth);
        BuilderPair pair;
        pair.bob.settings.values["ClientRelationship\\BlockUnknown"] = "1";
        pair.bob.settings.values["ClientRelationship\\AllowAuth"] = row.allowAuth;
        pair.alice.ui.boxAnswers = {UiService::Yes};
        pair.bob.ui.boxAnswers = {UiService::No};
        pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
        pair.Deliver();
        EXPECT_EQ(pair.alice.Boxes(), (QStringList{kAskForAuthorization, kNotAuthorized}));
        EXPECT_EQ(pair.bob.Boxes(), row.bobsBoxes);
        // The attempt and its window are gone, but the chat window stays open without a key.
        EXPECT_EQ(pair.alice.Left(), "chat:bob-");
        EXPECT_EQ(pair.alice.keys.FindKey("10.0.0.2", "bob"), "");
        // A refusal is not remembered as an authorization, so alice's next attempt would be
        // blocked again.
        EXPECT_TRUE(pair.bob.gate.IsBlocked("alice"));
    }
}

TEST(Handshake, NotAskingForAuthorizationEndsTheAttempt) {
    BuilderPair pair;
    // Relationship 2 blocks alice without a BlockUnknown setting.
    pair.bob.clients.SetClientRelationship("alice", 2);
    pair.alice.ui.boxAnswers = {UiService::No};
    pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
    pair.Deliver();
    // The IGNORE stays the last line carried: after a No, no AUTHORIZATION_REQUEST goes out.
    EXPECT_EQ(pair.carried.last(), "bob>alice: IGNORE");
    EXPECT_EQ(pair.alice.Boxes(), QStringList{kAskForAuthorization});
    EXPECT_EQ(pair.alice.Left(), "chat:bob-");
    // The user ended the attempt by the answer, so no CancelConnecting is reported on top of it.
    EXPECT_TRUE(pair.alice.events.lines.isEmpty());
}

TEST(Handshake, GlareGivesOneChatAndEqualKeys) {
    BuilderPair pair;
    // Both sides start before anything is delivered, so each has an own attempt open when the
    // other's lines arrive.
    pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
    pair.bob.Connect("alice", "10.0.0.1", "192.168.1.1");
    pair.Deliver();
    const QString key = pair.alice.keys.FindKey("10.0.0.2", "bob");
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(pair.bob.keys.FindKey("10.0.0.1", "alice"), key);
    // alice sorts first: its chat is the one; bob's attempt ended silently.
    EXPECT_EQ(pair.alice.events.lines, QStringList{"GotConnection|10.0.0.2|bob|key|CHAT"});
    EXPECT_EQ(pair.bob.events.lines, QStringList{"GotConnection|10.0.0.1|alice|key|CHAT"});
    EXPECT_EQ(pair.bob.events.chatIds, pair.alice.events.chatIds);
    EXPECT_TRUE(pair.bob.events.chatIds.value(0).endsWith("@alice"));
    EXPECT_EQ(pair.alice.Left(), "chat:bob-");
    // Bob's own attempt, its window and the chat window it opened are all gone; the chat he
    // reports is alice's.
    EXPECT_EQ(pair.bob.Left("alice"), "");
    EXPECT_TRUE(pair.alice.ui.boxes.isEmpty());
    EXPECT_TRUE(pair.bob.ui.boxes.isEmpty());
    // Bob's BASICS did reach alice, and she left it without a BETA. An answer would have run two
    // agreements at once, and the two sides could have ended with different keys.
    EXPECT_EQ(pair.carried.count("bob>alice: CRYPT_SEND_BASICS"), 1);
    EXPECT_EQ(pair.carried.count("alice>bob: CRYPT_SEND_BETA"), 0);
}

// Lines that must change nothing, each given to one side while alice's key
// agreement with bob runs (bob has answered, alice awaits the BETA): no
// answer, no event, no box, no key, and the agreement then ends as usual.
TEST(Handshake, StrayLinesChangeNothing) {
    // The chat id is random and known only after Connect, so %1 holds its place until then. The
    // 100 characters are the length of a real encrypted key, so the length is not what makes the
    // line fail.
    const QString pwLine = "CRYPT_SEND_PW|%1|alice|" + QString(100, u'x');
    const struct {
        const char* name;
        // Chooses whose parser gets the line; nick and ip below are the sender as the connection
        // knows it, which may differ from the nick written in the line.
        bool toBob; // else to alice
        const char* nick;
        const char* ip;
        QString line;
        // Lines the parser itself must count as bad. Only the number that does not fit 32 bits is
        // one; the other rows are well formed and have to be turned down after parsing.
        int badLines = 0;
    } rows[] = {
        {"a second BASICS", true, "alice", "10.0.0.1",
         "CRYPT_SEND_BASICS|alice|6000011|7000000|1234567"},
        {"a BETA from another address", false, "bob", "10.0.0.9", "CRYPT_SEND_BETA|bob|5"},
        {"a BETA out of range", false, "bob", "10.0.0.2", "CRYPT_SEND_BETA|bob|9000011"},
        {"a BETA naming another nick", false, "bob", "10.0.0.2", "CRYPT_SEND_BETA|carol|5"},
        {"a BETA with no BASICS of this side", true, "alice", "10.0.0.1",
         "CRYPT_SEND_BETA|alice|5"},
        {"p = 0", true, "carol", "10.0.0.3", "CRYPT_SEND_BASICS|carol|0|7000000|5"},
        {"p not prime", true, "carol", "10.0.0.3", "CRYPT_SEND_BASICS|carol|6000013|7000000|5"},
        {"p above the range", true, "carol", "10.0.0.3",
         "CRYPT_SEND_BASICS|carol|9000029|7000000|5"},
        {"g below the range", true, "carol", "10.0.0.3",
         "CRYPT_SEND_BASICS|carol|6000011|5999999|5"},
        {"alpha not below p", true, "carol", "10.0.0.3",
         "CRYPT_SEND_BASICS|carol|6000011|7000000|6000011"},
        {"a number that overflows", true, "carol", "10.0.0.3",
         "CRYPT_SEND_BASICS|carol|99999999999|7000000|5", 1},
        {"a BASICS under another nick", true, "carol", "10.0.0.3",
         "CRYPT_SEND_BASICS|frank|6000011|7000000|5"},
        {"the own nick as sender", true, "bob", "10.0.0.2",
         "CRYPT_SEND_BASICS|bob|6000011|7000000|5"},
        {"Local as sender", true, "Local", "10.0.0.3", "CRYPT_SEND_BASICS|Local|6000011|7000000|5"},
        {"System as sender", true, "system", "10.0.0.3",
         "CRYPT_SEND_BASICS|system|6000011|7000000|5"},
        {"a key from another address", true, "alice", "10.0.0.9", pwLine},
        {"a key from a member without an agreement", true, "carol", "10.0.0.3",
         "CRYPT_SEND_PW|abcdefghijklmnop@carol|carol|" + QString(100, u'x')},
        {"a state message nobody asked for", true, "alice", "10.0.0.1",
         "STATEMSG|Hallo|2|10.0.0.1|alice"},
        {"a state message under another nick", false, "carol", "10.0.0.3",
         "STATEMSG|Hallo|2|10.0.0.2|bob"},
        {"IGNORE with no attempt to its sender", false, "carol", "10.0.0.3", "IGNORE|carol"},
        {"IGNORE from another address", false, "bob", "10.0.0.9", "IGNORE|bob"},
        {"an authorization answer with no request", false, "bob", "10.0.0.2",
         "AUTHORIZATION_RESPONSE|bob|1"},
        {"an authorization request with no IGNORE", true, "carol", "10.0.0.3",
         "AUTHORIZATION_REQUEST|carol"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderPair pair;
        // With requests allowed, a box would appear if the request without an IGNORE were
        // accepted; otherwise the setting could hide the mistake.
        pair.bob.settings.values["ClientRelationship\\AllowAuth"] = "1";
        pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
        // Stops when bob has the BASICS and his BETA is still on its way, the moment when both
        // sides hold an unfinished agreement.
        pair.DeliverUntil("alice>bob: CRYPT_SEND_BASICS");
        BuilderFixture& to = row.toBob ? pair.bob : pair.alice;
        // The side has already sent lines of the running agreement, so the count is compared
        // instead of expecting an empty list.
        const int sent = int(to.sends.sent.size());
        const QString line =
            row.line.contains("%1") ? row.line.arg(pair.alice.builder.GetChatId("bob")) : row.line;
        to.parser.Parse(line, CommandSender::Peer(row.ip, row.nick));
        // Reactions may be queued and not run inside Parse; without this step they would show up
        // only after the checks.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(to.parser.BadLines(), row.badLines);
        EXPECT_EQ(to.sends.sent.size(), sent);
        EXPECT_TRUE(to.events.lines.isEmpty());
        EXPECT_TRUE(to.ui.boxes.isEmpty());
        // Holds for alice and bob too: at this point of the agreement neither side has stored a
        // key yet.
        EXPECT_EQ(to.keys.FindKey(row.ip, row.nick), "");
        EXPECT_EQ(to.builder.WorkingDialog("incarol"), nullptr);

        // The held-back BETA is delivered now. Equal keys and a single event on each side show
        // that the stray line neither spoiled the agreement nor started it again.
        pair.Deliver();
        const QString key = pair.alice.keys.FindKey("10.0.0.2", "bob");
        EXPECT_EQ(key.size(), 64);
        EXPECT_EQ(pair.bob.keys.FindKey("10.0.0.1", "alice"), key);
        EXPECT_EQ(pair.alice.events.lines.size(), 1);
        EXPECT_EQ(pair.bob.events.lines.size(), 1);
    }
}

TEST(Handshake, LinesAfterTheAgreementChangeNothing) {
    BuilderPair pair;
    pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
    pair.Deliver();
    const QString key = pair.alice.keys.FindKey("10.0.0.2", "bob");
    pair.alice.Clear();
    pair.bob.Clear();
    const CommandSender bob = CommandSender::Peer("10.0.0.2", "bob");
    // One Parse call takes several command lines, split at the line breaks. Each of these would
    // act on an open attempt or request, and alice has none left.
    pair.alice.parser.Parse("CRYPT_SEND_BETA|bob|5\r\nIGNORE|bob\r\nAUTHORIZATION_RESPONSE|bob|1",
                            bob);
    pair.bob.parser.Parse(pair.alice.sends.lines.value(0),
                          CommandSender::Peer("10.0.0.1", "alice"));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(pair.alice.sends.sent.isEmpty());
    EXPECT_TRUE(pair.bob.sends.sent.isEmpty());
    EXPECT_TRUE(pair.alice.events.lines.isEmpty());
    EXPECT_TRUE(pair.alice.ui.boxes.isEmpty());
    // The stored key must survive late lines, or alice would encrypt with something bob does not
    // hold.
    EXPECT_EQ(pair.alice.keys.FindKey("10.0.0.2", "bob"), key);
    EXPECT_FALSE(pair.alice.builder.Attempting("bob"));
}

// The two sides came to different numbers (a BETA damaged on the way): the
// key does not open, the answering side stores none and tells the
// connecting side, which drops its own; both speak plain.
TEST(Handshake, AKeyThatDoesNotOpenLeavesBothSidesPlain) {
    BuilderPair pair;
    // Called for each message on its way; all but the BETA pass unchanged.
    pair.tamper = [](QString& message) {
        if (!message.startsWith("CRYPT_SEND_BETA"))
            return;
        const int32_t beta = message.section(u'|', 2).toInt();
        // The number changes by one but stays in range: 5 becomes 4, and 0 becomes 1 instead of
        // -1. A value out of range would be dropped as a stray line and the key would never be
        // sent.
        message = "CRYPT_SEND_BETA|bob|" + QString::number(beta == 0 ? 1 : beta - 1);
    };
    pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
    pair.Deliver();
    // Alice cannot notice the damage and sends her key as usual; the DELETE_KEY from bob is what
    // makes her drop it.
    EXPECT_EQ(pair.carried, kAgreement + QStringList{"bob>alice: DELETE_KEY"});
    EXPECT_EQ(pair.alice.keys.FindKey("10.0.0.2", "bob"), "");
    EXPECT_EQ(pair.bob.keys.FindKey("10.0.0.1", "alice"), "");
    EXPECT_TRUE(pair.bob.events.lines.isEmpty());
    EXPECT_TRUE(pair.bob.ui.boxes.isEmpty());
    EXPECT_EQ(pair.bob.builder.WorkingDialog("inalice"), nullptr);
}

TEST(Handshake, AFloodOfAuthorizationRequestsAsksOnce) {
    BuilderFixture bob("bob");
    bob.settings.values["ClientRelationship\\BlockUnknown"] = "1";
    bob.settings.values["ClientRelationship\\AllowAuth"] = "1";
    const CommandSender alice = CommandSender::Peer("10.0.0.1", "alice");
    // The IGNORE that answers this BASICS is what entitles alice to one request; without it the
    // requests below would be dropped unseen.
    bob.builder.GotSecureBasics(alice, "10.0.0.1", kAlpha, kG, kP, "alice");
    for (int i = 0; i < 50; ++i)
        bob.parser.Parse("AUTHORIZATION_REQUEST|alice", alice);
    EXPECT_EQ(bob.Boxes(), QStringList{kAuthorize});
    // The IGNORE belongs to the BASICS and the response to the first request. The other 49
    // requests bring neither a box nor a line.
    EXPECT_EQ(Keywords(bob.sends), (QStringList{"IGNORE", "AUTHORIZATION_RESPONSE"}));
}

TEST(Handshake, TheAnsweringSidesAgreementEndsAfterThirtySeconds) {
    BuilderFixture bob("bob");
    bob.builder.GotSecureBasics(CommandSender::Peer("10.0.0.1", "alice"), "10.0.0.1", kAlpha, kG,
                                kP, "alice");
    ASSERT_TRUE(bob.builder.WorkingDialog("inalice"));
    // 29900 ms is just short of the limit, and the 100 ms that follow reach 30000 exactly.
    bob.Advance(29900);
    EXPECT_TRUE(bob.builder.WorkingDialog("inalice"));
    bob.Advance(100);
    EXPECT_EQ(bob.builder.WorkingDialog("inalice"), nullptr);
    // With no agreement left to watch, the timer stops too.
    EXPECT_FALSE(bob.builder.tmrIncomingTimeOut.Enabled());
}

TEST(Handshake, AnAskedStateMessageIsShownOnce) {
    BuilderPair pair;
    // State 5 is one of those that put a STATEMSG before the BETA, and alice accepts it because
    // her attempt to bob is open.
    pair.bob.local.LocalOnlineState = 5;
    pair.bob.local.LocalStateMessage = "Keine Zeit";
    pair.alice.Connect("bob", "10.0.0.2", "192.168.2.2");
    pair.Deliver();
    // The state message is reported before the connection, in the order in which bob sent the two
    // lines.
    EXPECT_EQ(pair.alice.events.lines, (QStringList{"GotStateMessage|bob|10.0.0.2|5|Keine Zeit",
                                                    "GotConnection|10.0.0.2|bob|key|CHAT"}));
    EXPECT_EQ(pair.alice.clients.GetClientOnlineState("bob"), 5);
    // A second one is not asked for.
    pair.alice.parser.Parse("STATEMSG|Wieder da|1|10.0.0.2|bob",
                            CommandSender::Peer("10.0.0.2", "bob"));
    // Still the two events from before: the attempt is over, so the new text is dropped although
    // it comes from bob's right address and nick.
    EXPECT_EQ(pair.alice.events.lines.size(), 2);
}

} // namespace
