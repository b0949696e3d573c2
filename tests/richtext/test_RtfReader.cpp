// The RTF reader: a table of the control words and escapes it knows and of
// broken input, golden dumps of the documents the program writes, and the
// same documents read by unrtf, an independent reader.

#include "chat/modChat.h"
#include "chat/ModChatLogFormat.h"
#include "platform/RtfReader.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Doubles the backslash so that a control character, shown as \x09 for a tab, can't be confused
// with the same four characters typed as text. Characters above ASCII pass through unchanged and
// stand in the dump as they are.
QString Escaped(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c.unicode() < 32 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// One line a paragraph ("P", its indent), one a run (its set attributes, its
// text between bars).
QString Dump(const RtfContent& content) {
    // The golden files and the FormatCase table compare this layout byte for byte, so a changed
    // blank or attribute order breaks them all. Attributes come in the fixed order b, i, u, s, f,
    // fs, cf, cb, and one at its default is left out.
    QStringList lines;
    for (const RtfParagraph& p : content.paragraphs) {
        // A zero indent and no indent look the same here: both give a bare "P".
        lines << (p.leftIndent ? QStringLiteral("P li=%1").arg(p.leftIndent) : QStringLiteral("P"));
        for (const RtfRun& run : p.runs) {
            const RtfCharFormat& f = run.format;
            QStringList attrs;
            if (f.bold)
                attrs << "b";
            if (f.italic)
                attrs << "i";
            if (f.underline)
                attrs << "u";
            if (f.strike)
                attrs << "s";
            if (!f.fontName.isEmpty())
                attrs << "f=" + f.fontName;
            if (f.halfPoints)
                attrs << QStringLiteral("fs=%1").arg(f.halfPoints);
            // An invalid QColor stands for no colour set, so automatic text shows no cf while
            // explicit black shows cf=#000000.
            if (f.foreground.isValid())
                attrs << "cf=" + f.foreground.name();
            if (f.background.isValid())
                attrs << "cb=" + f.background.name();
            // A run without attributes joins to an empty string between the two blanks and the one
            // before the bar, which is why plain text is expected as "   |a|" with three blanks.
            lines << "  " + attrs.join(u' ') + " |" + Escaped(run.text) + "|";
        }
    }
    // The last line ends with a line break too, so even content without paragraphs dumps as "\n"
    // and never equals the empty string ReadData gives for a file it can't open.
    return lines.join(u'\n') + u'\n';
}

// The name becomes part of the test's name, so it must be unique in its table and made of letters,
// digits and underscores.
struct TextCase {
    const char* name;
    const char* rtf;
    const char16_t* text; // paragraphs joined by CR LF
};

class RtfText : public testing::TestWithParam<TextCase> {};

TEST_P(RtfText, ReadsTheText) {
    // The source is decoded from UTF-8 before Read sees it; the expected text is UTF-16, so a case
    // can name a single code unit such as U+F020.
    EXPECT_EQ(RtfReader::Read(QString::fromUtf8(GetParam().rtf)).PlainText(),
              QString::fromUtf16(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, RtfText,
    testing::Values(
        TextCase{"escapes", R"({\rtf1 a\\b\{c\}d})", u"a\\b{c}d"},
        TextCase{"hex_windows_1252", R"({\rtf1 \'e4\'80\'41\'9f})", u"\u00e4\u20acA\u0178"},
        TextCase{"hex_upper_case", R"({\rtf1 \'C4})", u"\u00c4"},
        TextCase{"hex_cut_short", R"({\rtf1 a\'4})", u"a"},
        TextCase{"unicode_fallback_skipped", R"({\rtf1\uc1 \u8364?x})", u"\u20acx"},
        TextCase{"unicode_no_fallback", R"({\rtf1\uc0 \u8364 x})", u"\u20acx"},
        TextCase{"unicode_negative", R"({\rtf1 \u-4064?})", u"\uf020"},
        TextCase{"unicode_fallback_of_escapes", R"({\rtf1\uc2 \u8364\'80\'80y})", u"\u20acy"},
        TextCase{"unicode_fallback_ends_at_group", R"({\rtf1 {\uc3 \u8364}ab})", u"\u20acab"},
        TextCase{"par_line_tab", R"({\rtf1 a\par b\line c\tab d})", u"a\r\nb\r\nc\td"},
        TextCase{"backslash_line_break_is_par", "{\\rtf1 a\\\nb}", u"a\r\nb"},
        TextCase{"source_line_breaks_are_no_text", "{\\rtf1 a\r\nb\nc}", u"abc"},
        TextCase{"escaped_line_breaks_end_a_paragraph", R"({\rtf1 a\'0d\'0ab\'0ac})",
                 u"a\r\nb\r\nc"},
        TextCase{"blank_ends_a_control_word", R"({\rtf1\b  two})", u" two"},
        TextCase{"named_characters", R"({\rtf1 \lquote x\rquote\~\emdash})",
                 u"\u2018x\u2019\u00a0\u2014"},
        TextCase{
            "skipped_destinations",
            R"({\rtf1{\*\generator Writer;}{\info{\title T}}a{\stylesheet{\s0 Normal;}}b{\pict\pngblip 89504e}c})",
            u"abc"},
        TextCase{"unknown_ignorable_destination", R"({\rtf1 a{\*\shpinst{\sp x}}b})", u"ab"},
        TextCase{"binary_data_is_no_text", R"({\rtf1 a\bin3 x}zb})", u"ab"},
        TextCase{"font_and_colour_tables_are_no_text",
                 R"({\rtf1{\fonttbl{\f0 Tahoma;}}{\colortbl;\red1\green2\blue3;}x})", u"x"},
        TextCase{"text_after_the_document_is_ignored", R"({\rtf1 a}b{c})", u"a"},
        TextCase{"broken_off_document", R"({\rtf1 {\b a)", u"a"},
        TextCase{"stray_closing_braces", R"(}}{\rtf1 a})", u"a"},
        TextCase{"control_words_are_case_sensitive", R"({\rtf1 \B\PAR a})", u"a"},
        TextCase{"empty_document", R"({\rtf1})", u""},
        TextCase{"trailing_par_ends_with_an_empty_line", R"({\rtf1 a\par})", u"a\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The dump field is the complete output of Dump, with its indentation and final line break.
struct FormatCase {
    const char* name;
    const char* rtf;
    const char* dump;
};

class RtfFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RtfFormat, ReadsTheFormatting) {
    // Both sides are compared as std::string, so a failure prints the two dumps with their
    // differing lines.
    EXPECT_EQ(Dump(RtfReader::Read(QString::fromUtf8(GetParam().rtf))).toStdString(),
              GetParam().dump);
}

// \cf0 and the unknown \cf9 both mean no colour, so c and d share a format and come out as the one
// run |cd|. \fs0 and \fs-4 leave the size as it was, and a size too large is held at 3276. Colour
// parts are held to 0..255: 999 becomes ff and -5 becomes 00. Text before a font switch takes the
// font of \deff. A paragraph has the indent in force where it ends: "c\pard\par" follows an
// indented paragraph, yet c has none.
INSTANTIATE_TEST_SUITE_P(
    Reader, RtfFormat,
    testing::Values(
        FormatCase{"groups_restore", R"({\rtf1 a{\b b{\i c}}d})",
                   "P\n   |a|\n  b |b|\n  b i |c|\n   |d|\n"},
        FormatCase{"switches_off", R"({\rtf1\b\i\ul\strike a\b0\i0\ul0\strike0 b\ul c\ulnone d})",
                   "P\n  b i u s |a|\n   |b|\n  u |c|\n   |d|\n"},
        FormatCase{"underline_styles", R"({\rtf1\uldb a\plain b\ulwave c})",
                   "P\n  u |a|\n   |b|\n  u |c|\n"},
        FormatCase{"plain_resets_characters_only", R"({\rtf1\li300\b\fs30 a\plain b})",
                   "P li=300\n  b fs=30 |a|\n   |b|\n"},
        FormatCase{
            "colours",
            R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue200;}\cf1 a\cb2 b\cf0 c\cf9 d\highlight1 e})",
            "P\n  cf=#ff0000 |a|\n  cf=#ff0000 cb=#0000c8 |b|\n  cb=#0000c8 |cd|\n  cb=#ff0000 "
            "|e|\n"},
        FormatCase{"colour_components_clamped",
                   R"({\rtf1{\colortbl;\red999\green-5\blue7;}\cf1 a})", "P\n  cf=#ff0007 |a|\n"},
        FormatCase{
            "fonts_by_number_and_default",
            R"({\rtf1\deff1{\fonttbl{\f0\fnil\fcharset0 Tahoma;}{\f1\froman Times New Roman;}}a\f0 b\f7 c})",
            "P\n  f=Times New Roman |a|\n  f=Tahoma |b|\n   |c|\n"},
        FormatCase{"font_table_without_groups", R"({\rtf1{\fonttbl\f0 Arial;\f1 Verdana;}\f1 a})",
                   "P\n  f=Verdana |a|\n"},
        FormatCase{"font_entry_with_subgroups",
                   R"({\rtf1{\fonttbl{\f0{\*\panose 020b0604}Tahoma{\*\falt Arial};}}\f0 a})",
                   "P\n  f=Tahoma |a|\n"},
        FormatCase{"font_sizes", R"({\rtf1\fs17 a\fs0 b\fs99999999999 c\fs-4 d})",
                   "P\n  fs=17 |ab|\n  fs=3276 |cd|\n"},
        FormatCase{"indent_per_paragraph", R"({\rtf1 a\par\pard\li195 b\par c\pard\par d})",
                   "P\n   |a|\nP li=195\n   |b|\nP\n   |c|\nP\n   |d|\n"},
        FormatCase{"indent_of_the_last_paragraph", R"({\rtf1\li195 a\par b})",
                   "P li=195\n   |a|\nP li=195\n   |b|\n"},
        FormatCase{"indent_clamped", R"({\rtf1\li99999 a})", "P li=31680\n   |a|\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// White space may stand before the opening brace, but no other text, and the control word must be
// in lower case. A null string is not RTF.
TEST(RtfReader, TellsRtfFromText) {
    EXPECT_TRUE(RtfReader::IsRtf(QStringLiteral("{\\rtf1 x}")));
    EXPECT_TRUE(RtfReader::IsRtf(QStringLiteral(" \r\n\t{\\rtf")));
    EXPECT_FALSE(RtfReader::IsRtf(QStringLiteral("{\\RTF1 x}")));
    EXPECT_FALSE(RtfReader::IsRtf(QStringLiteral("x{\\rtf1 x}")));
    EXPECT_FALSE(RtfReader::IsRtf(QString()));
}

TEST(RtfReader, ReadsRawCharactersAboveAsciiAsTheyStand) {
    // The code view's writer copies such characters unescaped.
    EXPECT_EQ(RtfReader::Read(QString::fromUtf16(u"{\\rtf1 Gr\u00fc\u00dfe \u20ac}")).PlainText(),
              QString::fromUtf16(u"Gr\u00fc\u00dfe \u20ac"));
}

// The first input opens 200000 groups inside each other, so a reader that called itself once per
// group could run out of stack. The second has a control word of 100000 letters whose number,
// about 10 to the 20th, fits no 64-bit integer. In both, the text after them must still be read.
TEST(RtfReader, DeepNestingAndLongInputEnd) {
    const QString deep = "{\\rtf1 " + QString(200000, u'{') + "x" + QString(200000, u'}') + "}";
    EXPECT_EQ(RtfReader::Read(deep).PlainText(), "x");
    const QString longWord = "{\\rtf1\\" + QString(100000, u'a') + "99999999999999999999 y}";
    EXPECT_EQ(RtfReader::Read(longWord).PlainText(), "y");
}

// --- the documents the program writes -------------------------------------------

QString ReadData(const QString& name) {
    // QVL_RICHTEXT_DATA has to be a string literal set by the build, because it is joined to "/"
    // at compile time. A file that can't be opened gives a null string, so callers check for empty
    // text before they rely on it.
    QFile f(QStringLiteral(QVL_RICHTEXT_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()); // the RTF files are ASCII: \'hh for the rest
}

// The parameter is a base name: "history" stands for history.rtf, the input, and history.expected,
// its dump.
class ProgramDocuments : public testing::TestWithParam<const char*> {};

TEST_P(ProgramDocuments, MatchTheirGoldenDump) {
    const QString name = QString::fromLatin1(GetParam());
    const QString rtf = ReadData(name + ".rtf");
    // A missing document would otherwise be read as an empty one and, in a renewing run, overwrite
    // the golden file with an empty dump.
    ASSERT_FALSE(rtf.isEmpty());
    const QString dump = Dump(RtfReader::Read(rtf));
    // With the variable set, the comparison below reads back what was just written, so such a run
    // shows nothing about the reader; the changed .expected file has to be looked at. The .rtf
    // files are not renewed here.
    if (qEnvironmentVariableIsSet("QVL_WRITE_GOLDEN")) { // to renew a golden file after review
        // The file object must go out of scope before the comparison: its destructor flushes and
        // closes the file that ReadData then opens again.
        QFile out(QStringLiteral(QVL_RICHTEXT_DATA "/") + name + ".expected");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
    }
    EXPECT_EQ(dump.toStdString(), ReadData(name + ".expected").toStdString());
}

// Every character that is not white space, with its bold, italic and
// underline state and its colours: what two readers must agree on, however
// they split runs and spaces.
QStringList Characters(const QString& text, bool b, bool i, bool u, const QColor& fg,
                       const QColor& bg) {
    // A bold red M without background gives "M b-- #ff0000 none". Unset colours become the words
    // auto and none, so that both readers name a default the same way.
    QStringList out;
    for (QChar c : text)
        if (!c.isSpace())
            out << QStringLiteral("%1 %2%3%4 %5 %6")
                       .arg(c)
                       .arg(b ? "b" : "-", i ? "i" : "-", u ? "u" : "-")
                       .arg(fg.isValid() ? fg.name() : "auto", bg.isValid() ? bg.name() : "none");
    return out;
}

// Paragraph ends leave no trace in this list, and strike-through, font, size and indent are not
// compared; the golden dumps cover those.
QStringList OurCharacters(const RtfContent& content) {
    QStringList out;
    for (const RtfParagraph& p : content.paragraphs)
        for (const RtfRun& r : p.runs)
            out << Characters(r.text, r.format.bold, r.format.italic, r.format.underline,
                              r.format.foreground, r.format.background);
    return out;
}

// Qt's own HTML import resolves the tags and styles unrtf writes, so the test depends on the
// resulting character formats and not on the markup unrtf chooses.
QStringList UnrtfCharacters(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // An absent brush property is passed on as an invalid colour. Asking the missing brush
            // for its colour would give black, which would then differ from "auto" on our side.
            out << Characters(
                it.fragment().text(), f.fontWeight() >= QFont::DemiBold, f.fontItalic(),
                f.fontUnderline(),
                f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(),
                f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : QColor());
        }
    return out;
}

// The lines with their white space collapsed, empty ones left out.
QStringList Lines(QString text) {
    // No-break spaces, line separators and CR LF pairs are brought to one form before splitting,
    // since the two texts write them differently. "a  b\r\n\r\n c" gives the lines "a b" and "c".
    text.replace(QChar(0x00a0), u' ')
        .replace(QChar::LineSeparator, u'\n')
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

TEST_P(ProgramDocuments, ReadTheSameWithUnrtf) {
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    // The skip leaves the test function at once, so on a machine without the tool nothing below
    // runs and the test doesn't fail.
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed (scripts/packages.txt)";
    const QString file = QStringLiteral(QVL_RICHTEXT_DATA "/") + GetParam() + ".rtf";
    QProcess p;
    p.start(unrtf, {"--html", file});
    // False also when the process could not start; the limit is 30 seconds, so a hanging tool
    // can't block the test run.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const RtfContent ours = RtfReader::Read(ReadData(QString::fromLatin1(GetParam()) + ".rtf"));
    QTextDocument theirs;
    theirs.setHtml(html);
    EXPECT_EQ(Lines(ours.PlainText()), Lines(theirs.toPlainText()));
    // Two empty lists would be equal. The lower bound makes sure that the comparison below has
    // real text to work on.
    ASSERT_GT(OurCharacters(ours).size(), 30);
    EXPECT_EQ(OurCharacters(ours), UnrtfCharacters(html));
}

INSTANTIATE_TEST_SUITE_P(Reader, ProgramDocuments, testing::Values("history", "code"));

} // namespace

namespace {

// The fields are date, time, sender and text, in that order. The lines cover a system message, the
// local user and the partner, a change of day, and text with tags, braces, backslashes, a line
// break, HTML and characters beyond ASCII. A changed line also changes what history.rtf must
// contain.
QList<ChatHistoryFile::Line> FixtureLines() {
    return {
        {"03.03.2024", "09:05", "System", "Max hat den Chat betreten"},
        {"03.03.2024", "09:06", "Local", "Hallo [b]Max[/b] {x} C:\\Temp\r\n2. Zeile"},
        {"03.03.2024", "09:07", "Max", QString::fromUtf16(u"Gr\u00fc\u00dfe & <b>\u20ac</b> a|b")},
        {"04.03.2024", "10:00", "Max", QString::fromUtf16(u"Tsch\u00fc\u00df")}};
}

// The result is filled by position: text, date header, remote name, local name, system text.
// InitChatColors has to run before the colours are read.
ChatLogColors Colours() {
    modChat chat{modChatContext{}};
    chat.InitChatColors();
    return {chat.ColorMessageText, chat.ColorDateHeader, chat.ColorRemoteName, chat.ColorLocalName,
            chat.ColorSystemText};
}

// This ties history.rtf to the writer's present output. When the writer changes, the .rtf file
// must be replaced first and its .expected dump renewed after it.
TEST(RtfReader, GoldenHistoryIsWhatTheHistoryWriterMakes) {
    ModChatLogFormat format;
    format.InitChatLogFormat(Colours());
    EXPECT_EQ(format.ChatLogToRTF(FixtureLines(), "").toStdString(),
              ReadData("history.rtf").toStdString());
}

TEST(RtfReader, ReadsTheHistoryWritersCharacters) {
    QList<ChatHistoryFile::Line> lines = FixtureLines();
    lines[3].Text = QString::fromUtf16(u"\u2603 \\n {\\rtf1} \\'41 \\u8364? \t|");
    ModChatLogFormat format;
    format.InitChatLogFormat(Colours());
    const QStringList text =
        RtfReader::Read(format.ChatLogToRTF(lines, "Max")).PlainText().split("\r\n");
    // Checked before the indexing below, which would go out of range on a shorter list.
    ASSERT_EQ(text.size(), 8);
    // The sender "Local" appears under the name given as the second argument. The CR LF inside the
    // message ends this line, so "2. Zeile" is not part of it.
    EXPECT_EQ(text[2], "09:06, Max: Hallo [b]Max[/b] {x} C:\\Temp");
    EXPECT_EQ(text[6], QString::fromUtf16(u"10:00, Max: \u2603 \\n {\\rtf1} \\'41 \\u8364? \t|"));
}

} // namespace
