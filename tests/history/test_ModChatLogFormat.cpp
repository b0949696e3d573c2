/*
 * Checks the RTF document in which the history window shows a chat. ToRtf parses stored lines and
 * formats them with the fixture's colours; the expected documents are the constant Head, a body
 * and a closing brace. Escaping and colour entries are tested by themselves. The last test
 * compares the fixture's history with a golden file and lets unrtf turn it into HTML, which shows
 * whether an independent reader finds the same text and colours.
 */
#include "chat/ChatHistoryFile.h"
#include "chat/ModChatLogFormat.h"
#include "tests/history/GoldenFiles.h"
#include "tests/history/HistoryFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

using ChatLogView = HistoryFixture;

QString ToRtf(const QString& fileText, const QString& localNick) {
    ModChatLogFormat format;
    // The colours go in before the conversion, because the colour table stands at the start of the
    // document.
    format.InitChatLogFormat(TestColors());
    return format.ChatLogToRTF(ChatHistoryFile::ParseFile(fileText), localNick);
}

const QString Head =
    QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma}}{\\colortbl "
                   ";\\red50\\green50\\blue50;\\red250\\green0\\blue0;\\red50\\green90\\blue150;"
                   "\\red120\\green160\\blue210;\\red180\\green180\\blue180;}"
                   "\\viewkind4\\uc1\\pard\\lang1031\\fs17 "
                   "\\f0 ");

TEST(ChatLogFormat, Document) {
    struct Case {
        QString file;
        QString localNick;
        QString body;
    };
    // Lines stay in file order, and a heading appears only when the date changes. \pard before a
    // heading takes back the indent that \li195 gave the lines above. The mark "Local" is matched
    // without regard to case, and braces in the own nick are escaped like those in a message.
    const Case cases[] = {
        {"", "Bea", ""},
        {"03.03.2024 09:05 System\t\tda\r\n", "Bea",
         "\\pard\\b\\cf2 03.03.2024\\b0\\par\\pard\\li195\\b\\cf5 09:05: da\\par"},
        {"03.03.2024 09:06 Local\t\tHallo\r\n", "", // own lines show the own nick
         "\\pard\\b\\cf2 03.03.2024\\b0\\par\\pard\\li195\\b\\cf4 09:06, Benutzer: "
         "\\b0\\cf1 Hallo\\par"},
        {"03.03.2024 09:06 LOCAL\t\tHallo\r\n", "B{e}a",
         "\\pard\\b\\cf2 03.03.2024\\b0\\par\\pard\\li195\\b\\cf4 09:06, B\\{e\\}a: "
         "\\b0\\cf1 Hallo\\par"},
        {"03.03.2024 09:07 Max\t\ta\\nb\r\n03.03.2024 09:08 Max\t\tc\r\n"
         "04.03.2024 09:09 Max\t\td\r\n",
         "Bea",
         "\\pard\\b\\cf2 03.03.2024\\b0\\par\\pard\\li195"
         "\\b\\cf3 09:07, Max: \\b0\\cf1 a\\par b\\par"
         "\\b\\cf3 09:08, Max: \\b0\\cf1 c\\par"
         "\\pard\\b\\cf2 04.03.2024\\b0\\par\\pard\\li195"
         "\\b\\cf3 09:09, Max: \\b0\\cf1 d\\par"},
    };
    // The brace closes the group that Head opens.
    for (const Case& c : cases)
        EXPECT_EQ(ToRtf(c.file, c.localNick), Head + c.body + u'}') << c.file.toStdString();
}

TEST(ChatLogFormat, EscapeLogText) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\Pfad", "C:\\\\Pfad"},
        {"{\\rtf1}", "\\{\\\\rtf1\\}"},
        {"\\'41", "\\\\'41"},
        {"a\r\nb\rc\nd", "a\\par b\\par c\\par d"},
        {"a\tb", "a\\tab b"},
        {QString::fromUtf8("äÖ€"), "\\'e4\\'d6\\'80"},
        {QString::fromUtf8("ж"), "\\u1078?"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?"},
        {QString::fromLatin1("a\x01\x1b"
                             "b",
                             4),
         "ab"},
    };
    for (const auto& [text, rtf] : cases)
        EXPECT_EQ(ModChatLogFormat::EscapeLogText(text), rtf) << text.toStdString();
}

// Channels are decimal, and the semicolon that closes a table entry is part of the result.
TEST(ChatLogFormat, RtfColor) {
    EXPECT_EQ(ModChatLogFormat::RtfColor(QColor(50, 90, 150)), "\\red50\\green90\\blue150;");
    EXPECT_EQ(ModChatLogFormat::RtfColor(Qt::black), "\\red0\\green0\\blue0;");
    EXPECT_EQ(ModChatLogFormat::RtfColor(Qt::white), "\\red255\\green255\\blue255;");
}

// The fixture's view, golden and read back by unrtf: every line's text is
// there, as text, in file order, in its colour, under the two date headings.
TEST_F(ChatLogView, GoldenViewReadByUnrtf) {
    const QString rtf = ToRtf(*ChatHistoryFile::ReadFileText(WriteFixture()), "Bea");
    // Holds because higher characters are escaped; it also means that toLatin1 below loses
    // nothing.
    for (const QChar c : rtf)
        ASSERT_LT(c.unicode(), 128) << "only 7-bit text in the document";
    const QByteArray bytes = rtf.toLatin1();
    ExpectGolden(bytes, "view.rtf");

    QTemporaryDir dir;
    QFile file(dir.filePath("view.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // unrtf's HTML names every character above 127 as an entity.
    const ToolRun run = RunTool("unrtf", {"--html", file.fileName()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString html = QString::fromLatin1(run.out);
    // unrtf writes colours in lower-case hex. The message with the script tag must arrive as
    // entities, not as a tag. These pieces are looked for anywhere; their order is checked further
    // down.
    const char* coloured[] = {
        "<font color=\"#fa0000\">03.03.2024</font>",
        "<font color=\"#b4b4b4\">09:05: Max hat den Chat betreten.",
        "<font color=\"#78a0d2\">09:06, Bea: </font>",
        "<font color=\"#323232\">Hallo Max!",
        "<font color=\"#325a96\">09:07, Max: </font>",
        "<font color=\"#323232\">&lt;script&gt;",
        "<font color=\"#fa0000\">04.03.2024</font>",
        "<font color=\"#325a96\">00:01, a&amp;b: </font>",
    };
    for (const char* piece : coloured)
        EXPECT_TRUE(html.contains(QLatin1String(piece))) << piece << "\nin:\n" << run.out.data();

    // Loading the HTML into a document resolves entities and drops tags, which leaves the text a
    // reader would see.
    QTextDocument document;
    document.setHtml(html);
    // unrtf writes runs of blanks as one.
    const auto plain = [](QString t) {
        return t.replace(QChar::LineSeparator, u'\n').replace(QRegularExpression(" +"), " ");
    };
    const QString text = plain(document.toPlainText());
    QStringList expected = {
        "03.03.2024",
        "09:05: Max hat den Chat betreten.",
        "09:06, Bea: Hallo Max! Pfad C:\\Daten\\neu {x}",
        QString::fromUtf8("09:07, Max: <script>alert(1)</script> & {\\rtf1} \\'41 Grüße"),
        "09:08, Max: zwei\nZeilen  mit zwei Leerzeichen",
        "04.03.2024",
        "00:01, a&b: \\n als Text, \\| auch",
        QString::fromUtf8("00:02, Bea: € und lone\nLF"),
    };
    // The expected lines are folded in the same way, or "Zeilen  mit" with its two blanks could
    // not match.
    for (QString& piece : expected)
        piece = plain(piece);
    ExpectInOrder(text, expected);
}

} // namespace
