/*
 * Checks how command lines are built, escaped, encrypted and read back, with the real parser as
 * the receiving end. A parameter goes through GetCommandLine to its wire form, and ReadText feeds
 * that form to a CParser whose handlers record their arguments. The encryption test gives one fake
 * cipher to both encoder and parser, so a key set for an address and nick serves both directions.
 * URL encoding and nick decoding use other rules and are compared directly.
 */
#include "protocol/CEncoding.h"
#include "protocol/CParser.h"
#include "RecordingHandlers.h"

#include <gtest/gtest.h>

namespace {

// The Text argument of the chat-message handler after reading MSG|c1|<wire>|bob.
QString ReadText(const QString& wire) {
    RecordingHandlers rec;
    CParser parser;
    parser.SetHandlers(rec.All());
    parser.Parse("MSG|c1|" + wire + "|bob", CommandSender::Peer("10.0.0.1", "bob"));
    // A text that splits wrongly could give no call or several, so the counts are checked before
    // indexing; the marker then shows up in the caller's comparison.
    if (rec.calls.size() != 1 || rec.calls[0].args.size() != 4)
        return "<no call>";
    return rec.calls[0].args[1];
}

} // namespace

TEST(CEncoding, EscapingBothWays) {
    struct Case {
        QString param;
        QString wire;
        QString read; // what the receiver gets back
    };
    const QChar nul(0);
    // An empty parameter does not come back empty: it is written as two backslashes and a 0, the
    // same wire form as the two characters backslash and 0, and both read back as those two
    // characters. A CR is written as backslash n, while an LF goes out unchanged.
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a|b\\c\r\nd", "a\\|b\\\\c\\n\nd", "a|b\\c\r\nd"},
        {"", "\\\\0", "\\0"},
        {"\\0", "\\\\0", "\\0"},
        {QString("x") + nul + "y", "x\\0y", QString("x") + nul + "y"},
        {"\\n", "\\\\n", "\\n"},
        {"x|", "x\\|", "x|"},
        {"\r", "\\n", "\r"},
        {"\n", "\n", "\n"},
        {QString::fromUtf8("ä€ß"), QString::fromUtf8("ä€ß"), QString::fromUtf8("ä€ß")},
    };
    for (const Case& c : cases) {
        const QString line = CEncoding::GetCommandLine("MSG", {"c1", c.param, "bob"});
        EXPECT_EQ(line, "MSG|c1|" + c.wire + "|bob") << c.param.toStdString();
        EXPECT_EQ(ReadText(c.wire), c.read) << c.wire.toStdString();
    }
}

TEST(CEncoding, StrayEscapesOnReading) {
    struct Case {
        QString wire;
        QString read;
    };
    const Case cases[] = {
        {"a\\bc", "abc"},      // the backslash before an ordinary letter is dropped
        {"n0", "n0"},          // without an escape n and 0 are themselves
        {"ab\\\rcd", "ab|cd"}, // an escape before a CR reads as a bar, the token goes on
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadText(c.wire), c.read) << c.wire.toStdString();
    // An escape before the last character of the line also ends in a bar.
    RecordingHandlers rec;
    CParser parser;
    parser.SetHandlers(rec.All());
    parser.Parse("IGNORE|ab\\", CommandSender::Peer("10.0.0.1", "bob"));
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].args[1], "ab|");
}

TEST(CEncoding, GetCommandLine) {
    EXPECT_EQ(CEncoding::GetCommandLine("STATEMSG", {"away", "2", "1.2.3.4", "bob"}),
              "STATEMSG|away|2|1.2.3.4|bob");
    // Without parameters there is no trailing bar. An empty parameter in the middle keeps its
    // place through its escape.
    EXPECT_EQ(CEncoding::GetCommandLine("ALIVE", {}), "ALIVE");
    EXPECT_EQ(CEncoding::GetCommandLine("MSG", {"c1", "", "bob"}), "MSG|c1|\\\\0|bob");
}

TEST(CEncoding, CodeCommandLineWithAndWithoutKey) {
    FakeCipher cipher;
    cipher.keys["10.0.0.1\\bob"] = "KEY";
    const CEncoding withCipher(&cipher);
    const QString line = QString::fromUtf8("MSG|c1|grüß|alice");

    EXPECT_EQ(CEncoding().CodeCommandLine(line, "10.0.0.1", "bob"), line);
    EXPECT_EQ(withCipher.CodeCommandLine(line, "10.0.0.2", "bob"), line);

    const QString coded = withCipher.CodeCommandLine(line, "10.0.0.1", "bob");
    // The line has 17 characters, so the coded text has 8 + 2 + 17 + 3 = 30; two-byte UTF-8
    // letters would make it 32.
    ASSERT_TRUE(coded.startsWith("CRYPTED_\r\n"));
    // One character per cipher byte: "ü" and "ß" stay single bytes.
    EXPECT_EQ(coded.size(), 8 + 2 + line.size() + 3);

    RecordingHandlers rec;
    CParser parser(&cipher);
    parser.SetHandlers(rec.All());
    EXPECT_TRUE(parser.Parse(coded, CommandSender::Peer("10.0.0.1", "bob")));
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0],
              (Call{"ReceiveChatMessage", {"alice", QString::fromUtf8("grüß"), "10.0.0.1", "c1"}}));
}

TEST(CEncoding, FailedEncryptionNeverSendsTheClearText) {
    class Failing : public ICommandCipher {
        Result Encrypt(const QByteArray&, const QString&, const QString&, QByteArray&) override {
            return Result::Rejected;
        }
        Result Decrypt(const QByteArray&, const QString&, const QString&, QByteArray&) override {
            return Result::Rejected;
        }
    } failing;
    // Encrypt reports Rejected and writes no output, so the bare prefix remains, which carries
    // none of the message.
    EXPECT_EQ(CEncoding(&failing).CodeCommandLine("MSG|c1|secret|bob", "10.0.0.1", "bob"),
              "CRYPTED_");
}

TEST(CEncoding, URLEncodeQueryValues) {
    struct Case {
        QString value;
        QString encoded;
    };
    // Letters, digits and - . _ ~ pass unchanged; the other characters here become % and two
    // upper-case hex digits per byte. A space is %20, not a plus.
    const Case cases[] = {
        {"bob", "bob"},
        {"Max Mustermann", "Max%20Mustermann"},
        {"192.168.1.20", "192.168.1.20"},
        {"-1", "-1"},
        {"0.9.0", "0.9.0"},
        {"a_b~c", "a_b~c"},
        {"a&b=c%d+e", "a%26b%3Dc%25d%2Be"},
        {"x/y?z#", "x%2Fy%3Fz%23"},
        {"\r\n", "%0D%0A"},
        {QString::fromUtf8("ä€"), "%E4%80"}, // Windows-1252 bytes
        {QString::fromUtf8("中"), "%3F"},    // outside the code page: "?"
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEncoding::URLEncode(c.value), c.encoded) << c.value.toStdString();
}

TEST(CEncoding, DecodeNickName) {
    // Only %20 is turned back, so this does not undo URLEncode in general: a plus encoded as %2B
    // would stay encoded.
    EXPECT_EQ(CEncoding::DecodeNickName("Max%20Mustermann%20"), "Max Mustermann ");
    EXPECT_EQ(CEncoding::DecodeNickName("a%2b%41"), "a%2b%41");
}
