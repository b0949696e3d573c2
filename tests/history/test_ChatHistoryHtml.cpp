/*
 * Checks the XHTML page that a chat history is exported as. Stored lines go through the history
 * parser into the page builder, with a fixed chat partner and the fixture's colours, and Body cuts
 * the result down to the part that depends on the lines. Colours and escaping are tested alone
 * first, then the order and markup of whole lines. Last, the fixture's history is compared with a
 * golden file and handed to xmllint, so that an outside parser judges it too.
 */
#include "chat/ChatHistoryFile.h"
#include "chat/ChatHistoryHtml.h"
#include "tests/history/GoldenFiles.h"
#include "tests/history/HistoryFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using HistoryExport = HistoryFixture;

// The text is in stored form, escapes included, and lines that do not parse never reach the page.
QByteArray Page(const QString& fileText, const QString& localNick = "Bea") {
    return ChatHistoryHtml::HistoryPage(ChatHistoryFile::ParseFile(fileText), "Max", localNick,
                                        TestColors());
}

// Two upper-case digits per channel, with a leading zero where needed: 12, 11, 10 gives #0C0B0A.
TEST(HistoryHtml, ColorToHtml) {
    const ChatLogColors c = TestColors();
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(c.SystemText), "#B4B4B4");
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(c.DateHeader), "#FA0000");
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(c.LocalName), "#78A0D2");
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(c.RemoteName), "#325A96");
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(c.MessageText), "#323232");
    EXPECT_EQ(ChatHistoryHtml::ColorToHtml(QColor(12, 11, 10)), "#0C0B0A");
}

// HTML shows a run of blanks as one, so each pair becomes two no-break spaces and an odd blank
// stays plain: three blanks give two of them and a blank. CR LF counts as one break. The control
// characters 0x01 and 0x1B are dropped because XML 1.0 forbids them; tab and 0x7F are allowed.
// Text that already reads "&amp;" is escaped once more, so that it shows as typed.
TEST(HistoryHtml, EscapeHtml) {
    const std::pair<QString, QString> cases[] = {
        {"<b>fett</b>", "&lt;b&gt;fett&lt;/b&gt;"},
        {"a & \"b\"", "a &amp; &quot;b&quot;"},
        {"&amp;", "&amp;amp;"},
        {"a\r\nb\nc\rd", "a<br />b<br />c<br />d"},
        {"a b", "a b"},
        {"a  b", "a&#160;&#160;b"},
        {"a   b", "a&#160;&#160; b"},
        {"a    b", "a&#160;&#160;&#160;&#160;b"},
        {QString::fromLatin1("a\x01\x1b\tb\x7f"), "a\tb\x7f"},
        {QString::fromUtf8("Grüße €"), QString::fromUtf8("Grüße €")},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(ChatHistoryHtml::EscapeHtml(text), html) << text.toStdString();
}

// The body for the lines, without the page's head and end.
QString Body(const QString& fileText, const QString& localNick = "Bea") {
    const QString page = QString::fromUtf8(Page(fileText, localNick));
    // 14 is the length of the marker itself: two breaks of six characters each, then CR LF.
    const qsizetype start = page.indexOf("<br /><br />\r\n") + 14;
    return page.mid(start, page.indexOf("</div></body>") - start);
}

// The page runs backwards through the file, yet each date heading still stands above its day.
// "Local" is replaced by the own nick, or by "Benutzer" when that is empty. A system line shows no
// name and puts time and text into one bold span.
TEST(HistoryHtml, LinesNewestFirstWithADateHeadingPerDay) {
    const QString file = "03.03.2024 09:05 System\t\tda\r\n"
                         "03.03.2024 09:06 Local\t\tHallo\r\n"
                         "04.03.2024 10:00 Max\t\ta\\nb\r\n";
    EXPECT_EQ(Body(file, ""),
              "<br /><span class=\"NoIndent\" style=\"color:#FA0000\"><b>04.03.2024</b></span>"
              "<br />\r\n"
              "<span style=\"color:#325A96\"><b>10:00, Max: </b></span>\r\n"
              "<span class=\"NoIndent\" style=\"color:#323232\">a<br />b</span><br />\r\n"
              "<br /><span class=\"NoIndent\" style=\"color:#FA0000\"><b>\r\n03.03.2024</b>"
              "</span><br />\r\n"
              "<span style=\"color:#78A0D2\"><b>09:06, Benutzer: </b></span>\r\n"
              "<span class=\"NoIndent\" style=\"color:#323232\">Hallo</span><br />\r\n"
              "<span style=\"color:#B4B4B4\"><b>09:05: da</b></span><br />\r\n");
    EXPECT_EQ(Body(""), "");
}

// Writes the page where the tools can read it.
QString SavePage(const QTemporaryDir& dir, const QByteArray& page) {
    // The file is closed when this object goes out of scope, so the page is fully on disk before a
    // tool opens it.
    QFile file(dir.filePath("export.htm"));
    file.open(QIODevice::WriteOnly);
    file.write(page);
    return file.fileName();
}

// The fixture's export, golden, checked by xmllint: valid XHTML 1.0 Strict,
// read without complaint as HTML, no script element, and every line's text
// as text, newest first.
TEST_F(HistoryExport, GoldenPageCheckedByXmllint) {
    const QByteArray page = Page(*ChatHistoryFile::ReadFileText(WriteFixture()));
    ExpectGolden(page, "export.htm");
    QTemporaryDir dir;
    const QString path = SavePage(dir, page);

    // --valid checks against the document's DTD and --nonet keeps it from being fetched, so the
    // machine needs a local copy. The error output must be empty as well, since a mere warning
    // leaves the exit code at 0.
    const ToolRun valid = RunTool("xmllint", {"--valid", "--nonet", "--noout", path});
    EXPECT_EQ(valid.exitCode, 0) << valid.err.toStdString();
    EXPECT_TRUE(valid.err.isEmpty()) << valid.err.toStdString();
    const ToolRun html = RunTool("xmllint", {"--html", "--noout", path});
    EXPECT_EQ(html.exitCode, 0) << html.err.toStdString();
    EXPECT_TRUE(html.err.isEmpty()) << html.err.toStdString();

    // Trimming removes the line end that xmllint puts after a result.
    const auto xpath = [&](const char* expression) {
        const ToolRun run = RunTool("xmllint", {"--html", "--xpath", expression, path});
        EXPECT_EQ(run.exitCode, 0) << expression << ": " << run.err.toStdString();
        return QString::fromUtf8(run.out).trimmed();
    };
    // The fixture holds a message with a script tag; unescaped, it would be counted here.
    EXPECT_EQ(xpath("count(//script)"), "0");
    EXPECT_EQ(xpath("count(//*[@onload or @onclick or @onerror])"), "0");
    EXPECT_EQ(xpath("string(//title)"), "Quorvel Dovadarav Chatverlauf von ''Max''");
    // The line ends between the elements are no text; <br /> has none.
    const QString text =
        xpath("string(//body)").replace(QChar(0xA0), u' ').remove(u'\r').remove(u'\n');
    // A break adds no text, hence "zweiZeilen", and the two no-break spaces have been turned back
    // into two blanks.
    ExpectInOrder(
        text, {
                  "Quorvel Dovadarav Chatverlauf von ''Max''",
                  "04.03.2024",
                  QString::fromUtf8("00:02, Bea: € und loneLF"),
                  "00:01, a&b: \\n als Text, \\| auch",
                  "03.03.2024",
                  "09:08, Max: zweiZeilen  mit zwei Leerzeichen",
                  QString::fromUtf8("09:07, Max: <script>alert(1)</script> & {\\rtf1} \\'41 Grüße"),
                  "09:06, Bea: Hallo Max! Pfad C:\\Daten\\neu {x}",
                  "09:05: Max hat den Chat betreten.",
              });
}

} // namespace
