/*
 * Checks how received text becomes handler calls. Parse decrypts a text with the CRYPTED_ prefix
 * by the key of its sender, splits it into lines at CR LF and binds the tokens of a line to a
 * handler from the last one backwards. The recording handlers keep calls and senders side by side,
 * and their hook lets a test act during a call. The sender matters too: some keywords work only
 * from the server, and its ERR line stops the text. Header cropping and the string stack are
 * tested on their own.
 */
#include "platform/VbError.h"
#include "protocol/CParser.h"
#include "protocol/CStringStack.h"
#include "RecordingHandlers.h"

#include <gtest/gtest.h>

namespace {

const CommandSender Peer = CommandSender::Peer("10.0.0.9", "eve");
// The same line can act differently by sender: OK, PARAM and ERR take effect from the server and
// do nothing from a peer.
const CommandSender Server = CommandSender::Server();

class ParserTest : public ::testing::Test {
protected:
    ParserTest() { parser.SetHandlers(rec.All()); }

    // Clears both lists together, since call i belongs to sender i. The result of Parse is
    // dropped, so tests that need it call Parse themselves.
    QList<Call> Dispatch(const QString& text, const CommandSender& from) {
        rec.calls.clear();
        rec.senders.clear();
        parser.Parse(text, from);
        return rec.calls;
    }

    RecordingHandlers rec;
    FakeCipher cipher;
    // Declared after cipher, whose address it takes. Keys that a test adds to the cipher later
    // still take effect.
    CParser parser{&cipher};
};

struct DispatchCase {
    QString line;
    bool fromServer;
    QList<Call> calls;
};

} // namespace

TEST_F(ParserTest, EveryKeyword) {
    const QString ip = Peer.RemoteIP;
    // Handlers receive the parameters in reverse wire order: CODE|w1|code|bob arrives as bob,
    // code, w1. The address ip comes from the packet's sender, while an address written in the
    // line is passed on as a parameter. A typing flag of -1 counts as true, like 1.
    const DispatchCase cases[] = {
        {"ALIVE", false, {}},
        {"AVAILABLE|x", false, {}},
        {"CONNECT", false, {}},
        {"DISCONNECT|a|b", false, {}},
        {"CODE|w1|code|bob", false, {{"ReceiveCode", {"bob", "code", "w1"}}}},
        {"CODEDATA|u1|bob|title|code",
         false,
         {{"ReceiveCodeData", {"code", "title", "bob", "u1"}}}},
        {"FUNCTIONTEST|1.2.3.4|stmt", false, {{"AnswerFunctionTest", {"stmt", "1.2.3.4"}}}},
        {"STATE_MESSAGE_REQUEST|1.2.3.4|bob", false, {{"SendStateMessage", {"bob", "1.2.3.4"}}}},
        {"MSG|c1|hello|bob", false, {{"ReceiveChatMessage", {"bob", "hello", ip, "c1"}}}},
        {"msg|c1|hello|bob", false, {{"ReceiveChatMessage", {"bob", "hello", ip, "c1"}}}},
        {"MSGOK|1.2.3.4|alice|c1|bob",
         false,
         {{"ReceiveMessageOk", {"bob", "c1", "alice", "1.2.3.4"}}}},
        {"REMOTE_TYPING|c1|1|bob", false, {{"ReceiveRemoteTyping", {"bob", "true", "c1"}}}},
        {"REMOTE_TYPING|c1|0|bob", false, {{"ReceiveRemoteTyping", {"bob", "false", "c1"}}}},
        {"REMOTE_TYPING|c1|-1|bob", false, {{"ReceiveRemoteTyping", {"bob", "true", "c1"}}}},
        {"OK|5.6.7.8", true, {{"SetLocalRemoteIP", {"5.6.7.8"}}}},
        {"OK|5.6.7.8", false, {}},
        {"USER|192.168.0.2|3|1.2.3.4|bob",
         false,
         {{"SetClient", {"bob", "1.2.3.4", "3", "192.168.0.2", "true"}}}},
        {"USER|192.168.0.2|3|1.2.3.4|bob",
         true,
         {{"SetClient", {"bob", "1.2.3.4", "3", "192.168.0.2", "true"}}}},
        // The logout's line without the LAN address.
        {"USER|0|1.2.3.4|bob", false, {{"SetClient", {"bob", "1.2.3.4", "0", "", "true"}}}},
        // A missing online state is 1.
        {"USER|1.2.3.4|bob", false, {{"SetClient", {"bob", "1.2.3.4", "1", "", "true"}}}},
        {"PARAM|sessid|abc", true, {{"SetServerParameter", {"abc", "sessid"}}}},
        {"PARAM|sessid|abc", false, {}},
        {"CRYPT_SEND_BASICS|bob|7000003|5|1234",
         false,
         {{"GotSecureBasics", {ip, "1234", "5", "7000003", "bob"}}}},
        {"CRYPT_SEND_PW|c1|bob|KEYDATA", false, {{"GotKey", {ip, "KEYDATA", "bob", "c1"}}}},
        {"CRYPT_SEND_BETA|bob|4321", false, {{"EstablishSecureIM", {ip, "4321", "bob"}}}},
        {"DELETE_KEY|EVE", false, {{"DeleteKey", {ip, "EVE", "true"}}}},
        {"IGNORE|bob", false, {{"Ignored", {ip, "bob"}}}},
        {"AUTHORIZATION_REQUEST|bob", false, {{"AuthorizationRequest", {ip, "bob"}}}},
        {"AUTHORIZATION_RESPONSE|bob|1",
         false,
         {{"GotAuthorizationResponse", {ip, "true", "bob"}}}},
        {"AUTHORIZATION_RESPONSE|bob|0",
         false,
         {{"GotAuthorizationResponse", {ip, "false", "bob"}}}},
        {"STATEMSG|away|2|1.2.3.4|bob",
         false,
         {{"ReceiveStateMessage", {"bob", "1.2.3.4", "2", "away"}}}},
        {"CHAT_PROPERTIES|c1|pn|pr|pl|sn|sr|sl",
         false,
         {{"SetChatProperties", {"sl", "sr", "sn", "pl", "pr", "pn", "c1"}}}},
        {"CHAT_INVITATION|c1|pn|pr|pl",
         false,
         {{"AcceptChatInvitation", {"pl", "pr", "pn", "c1"}}}},
        {"CHAT_ADDCLIENT|c1|1.2.3.4|bob", false, {{"AddChatClient", {"bob", "1.2.3.4", "c1"}}}},
        {"CHAT_REMOVECLIENT|c1|bob", false, {{"RemoveChatClient", {"bob", "c1"}}}},
        {"FOO|a|b", false, {}},
    };
    for (const DispatchCase& c : cases) {
        const CommandSender& from = c.fromServer ? Server : Peer;
        EXPECT_EQ(Dispatch(c.line, from), c.calls)
            << c.line.toStdString() << (c.fromServer ? " (server)" : " (peer)");
        // The handlers of peer lines get the packet's sender with the line.
        for (qsizetype i = 0; i < rec.calls.size(); ++i) {
            if (!HandlerTakesSender(rec.calls[i].name))
                continue;
            EXPECT_TRUE(SameSender(rec.senders[i], from)) << c.line.toStdString();
        }
    }
}

TEST_F(ParserTest, ParametersBindFromTheEnd) {
    const QString ip = Peer.RemoteIP;
    // The last tokens are taken first and a missing one becomes empty: MSG|hello|bob gives the
    // nick bob, the text hello and no chat id. Only the first keyword of a line counts, so behind
    // a lone LF or CR the second MSG is no new command, and the one call gets bob, y and c2.
    const DispatchCase cases[] = {
        // A missing parameter is one of the first of the wire order.
        {"MSG|hello|bob", false, {{"ReceiveChatMessage", {"bob", "hello", ip, ""}}}},
        // Surplus parameters in front are ignored.
        {"MSG|extra|c1|hello|bob", false, {{"ReceiveChatMessage", {"bob", "hello", ip, "c1"}}}},
        // Two bars in a row end the line right after the keyword.
        {"MSG||hello|bob", false, {{"ReceiveChatMessage", {"", "", ip, ""}}}},
        // A numeric token before the keyword is pushed first.
        {"12|MSG|x|y|z", false, {{"ReceiveChatMessage", {"z", "y", ip, "x"}}}},
        {"12|34", false, {}},
        {"", false, {}},
        {"|MSG|x", false, {}},
        // A lone LF is part of a token; a lone CR separates tokens.
        {"MSG|c1|x|bob\nMSG|c2|y|bob", false, {{"ReceiveChatMessage", {"bob", "y", ip, "c2"}}}},
        {"MSG|c1|x|bob\rMSG|c2|y|bob", false, {{"ReceiveChatMessage", {"bob", "y", ip, "c2"}}}},
        // CR LF splits lines, and an empty line is skipped.
        {"\r\nMSG|c1|x|bob\r\n\r\nIGNORE|bob",
         false,
         {{"ReceiveChatMessage", {"bob", "x", ip, "c1"}}, {"Ignored", {ip, "bob"}}}},
    };
    for (const DispatchCase& c : cases)
        EXPECT_EQ(Dispatch(c.line, Peer), c.calls) << c.line.toStdString();
}

TEST_F(ParserTest, ALineWhoseParametersDoNotConvertCostsOnlyItself) {
    // Binding from the end decides which conversion fails: in CRYPT_SEND_BASICS|bob|1|2 the 2 and
    // the 1 fill the last two numbers, which leaves bob for p.
    const QString cases[] = {
        "USER|lan|abc|1.2.3.4|bob",
        "STATEMSG|m|\\\\0|1.2.3.4|bob",    // an empty parameter
        "CRYPT_SEND_BASICS|bob|1|2",       // p missing
        "CRYPT_SEND_BETA|bob|99999999999", // overflow
        "CRYPT_SEND_BETA|bob|nan",         // not a number
        "REMOTE_TYPING|c1|70000|bob",
        "AUTHORIZATION_RESPONSE|bob|yes",
        // With the first parameter missing the nick is read as the answer.
        "AUTHORIZATION_RESPONSE|bob",
    };
    for (const QString& line : cases) {
        rec.calls.clear();
        // The good lines on both sides show that parsing goes on. Parse still returns true, so the
        // loss shows only in BadLines.
        EXPECT_TRUE(parser.Parse("IGNORE|first\r\n" + line + "\r\nIGNORE|after", Peer));
        EXPECT_EQ(parser.BadLines(), 1) << line.toStdString();
        EXPECT_EQ(rec.calls, (QList<Call>{{"Ignored", {Peer.RemoteIP, "first"}},
                                          {"Ignored", {Peer.RemoteIP, "after"}}}))
            << line.toStdString();
    }
    // BadLines counts for the latest Parse alone and has to be read before the next one.
    parser.Parse("IGNORE|x", Peer);
    EXPECT_EQ(parser.BadLines(), 0);
}

// A handler that raises loses its own line only.
TEST_F(ParserTest, AHandlerThatRaisesCostsOnlyItsLine) {
    // The hook runs after its call is recorded: the first handler raises with one call in the
    // list, the second sees two and does not. Hence two calls but one bad line.
    rec.during = [&] {
        if (rec.calls.size() == 1)
            throw VbError(VbError::ProgramError, "raised");
    };
    EXPECT_TRUE(parser.Parse("IGNORE|a\r\nIGNORE|b", Peer));
    EXPECT_EQ(parser.BadLines(), 1);
    EXPECT_EQ(rec.calls.size(), 2);
}

TEST_F(ParserTest, ErrLinesOfTheServer) {
    // Lines are dispatched as they are reached, so the OK line has already run when ERR ends the
    // text, and the line behind it is left out. The description is the rest of the ERR line with
    // its bars.
    EXPECT_FALSE(parser.Parse("OK|1.2.3.4\r\nERR|a|b|c\r\nIGNORE|bob", Server));
    EXPECT_TRUE(parser.Error());
    EXPECT_EQ(parser.ErrorDescription(), "a|b|c");
    EXPECT_EQ(rec.calls, (QList<Call>{{"SetLocalRemoteIP", {"1.2.3.4"}}}));

    // An empty text changes nothing; the next line clears the flag but keeps
    // the description.
    EXPECT_FALSE(parser.Parse("", Server));
    EXPECT_TRUE(parser.Error());
    EXPECT_TRUE(parser.Parse("ALIVE", Server));
    EXPECT_FALSE(parser.Error());
    EXPECT_EQ(parser.ErrorDescription(), "a|b|c");

    // The keyword also matches in lower case, and without parameters it replaces the old
    // description by an empty one.
    EXPECT_FALSE(parser.Parse("err", Server));
    EXPECT_EQ(parser.ErrorDescription(), "");
}

TEST_F(ParserTest, APeerDropsOnlyItsOwnKey) {
    // bob may share eve's public address: eve's line must not drop bob's key.
    EXPECT_EQ(Dispatch("DELETE_KEY|bob", Peer), QList<Call>{});
    // The nick in the line must equal the sender's, without regard to case. The handler gets the
    // spelling of the line, bob, not Bob.
    EXPECT_EQ(Dispatch("DELETE_KEY|bob", CommandSender::Peer("10.0.0.9", "Bob")),
              (QList<Call>{{"DeleteKey", {"10.0.0.9", "bob", "true"}}}));
}

TEST_F(ParserTest, ErrLinesFromAPeerChangeNothing) {
    EXPECT_TRUE(parser.Parse("ERR|x|y\r\nIGNORE|bob", Peer));
    EXPECT_FALSE(parser.Error());
    EXPECT_EQ(parser.ErrorDescription(), "");
    EXPECT_EQ(rec.calls, (QList<Call>{{"Ignored", {Peer.RemoteIP, "bob"}}}));
}

TEST_F(ParserTest, ErrInANestedParseStopsTheOuterText) {
    rec.during = [this] {
        rec.during = nullptr;
        parser.Parse("ERR|inner", Server);
    };
    // The error flag belongs to the parser, not to one Parse call. The first USER handler parses
    // ERR|inner on the same parser; the outer call then finds the error, returns false and does
    // not dispatch the second USER line.
    EXPECT_FALSE(parser.Parse("USER|1|1.2.3.4|a\r\nUSER|1|1.2.3.5|b", Server));
    EXPECT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(parser.ErrorDescription(), "inner");
}

TEST_F(ParserTest, EncryptedTexts) {
    cipher.keys["10.0.0.9\\eve"] = "KEY";
    // Latin-1 maps each cipher byte to one character and back, so binary output survives as text.
    // A text of several lines is encrypted as one block, so it can be split only after decryption.
    const auto Coded = [this](const QString& line, const QString& ip, const QString& nick) {
        QByteArray out;
        cipher.Encrypt(line.toLatin1(), ip, nick, out);
        return "CRYPTED_" + QString::fromLatin1(out);
    };
    const QString forEve = Coded("MSG|c1|hi|eve\r\nIGNORE|eve", "10.0.0.9", "eve");
    EXPECT_EQ(Dispatch(forEve, Peer),
              (QList<Call>{{"ReceiveChatMessage", {"eve", "hi", "10.0.0.9", "c1"}},
                           {"Ignored", {"10.0.0.9", "eve"}}}));

    // No key for the sender, no sender nick, or a server answer: the text stays
    // encrypted and nothing runs.
    EXPECT_EQ(Dispatch(forEve, CommandSender::Peer("10.0.0.8", "eve")), QList<Call>{});
    EXPECT_EQ(Dispatch(forEve, CommandSender::Peer("10.0.0.9", "")), QList<Call>{});
    EXPECT_EQ(Dispatch(forEve, Server), QList<Call>{});

    // A failed key check dispatches nothing.
    cipher.keys["10.0.0.9\\eve"] = "OTHER";
    // Parse is called directly for its result. The list is already empty, because the last
    // Dispatch cleared it and ran nothing.
    EXPECT_FALSE(parser.Parse(forEve, Peer));
    EXPECT_EQ(rec.calls, QList<Call>{});
    // The bare prefix, which CodeCommandLine gives when encryption fails, is refused as well.
    EXPECT_FALSE(parser.Parse("CRYPTED_", Peer));
}

TEST(CParser, CropHeader) {
    struct Case {
        QString data;
        QString cropped;
    };
    // The cut falls in the middle of the first CR LF CR LF and keeps its second half, an empty
    // line that Parse skips. Later blank lines belong to the body, and a text without a blank line
    // stays whole.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nOK|1.2.3.4", "\r\nOK|1.2.3.4"},
        {"HTTP/1.0 200 OK\r\n\r\nOK|1\r\n\r\nPARAM|a|b", "\r\nOK|1\r\n\r\nPARAM|a|b"},
        {"\r\n\r\n", "\r\n"},
        {"OK|1.2.3.4\r\nUSER|a", "OK|1.2.3.4\r\nUSER|a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // CropHeader changes its argument in place, so the constant case is copied first.
        QString data = c.data;
        CParser::CropHeader(data);
        EXPECT_EQ(data, c.cropped) << c.data.toStdString();
    }
}

TEST(CStringStack, PushPopPeekClone) {
    CStringStack stack;
    EXPECT_EQ(stack.Pop("default"), "default");
    // Pop has a default to fall back on; Peek has none and raises. ADD_FAILURE reports a Peek that
    // returns instead.
    try {
        stack.Peek();
        ADD_FAILURE() << "Peek on an empty stack";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, VbError::ProgramError);
        EXPECT_EQ(e.Source, "CStringStack");
        EXPECT_EQ(e.Description, "Cannot peek from empty stack.");
    }

    for (int i = 0; i < 2500; ++i)
        stack.Push(QString::number(i));
    EXPECT_EQ(stack.Count(), 2500);
    EXPECT_EQ(stack.Peek(), "2499");
    // The clone must not share its entries: draining the original to zero leaves the copy at 2500
    // with 2499 on top.
    const CStringStack copy = stack.Clone();
    for (int i = 2499; i >= 0; --i)
        ASSERT_EQ(stack.Pop({}), QString::number(i));
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(copy.Count(), 2500);
    EXPECT_EQ(copy.Peek(), "2499");

    stack.Push("a");
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
}
