// The style-sheet scanner, the colour values and the parser: which sheets
// set which styles, and which error ends a parse at which line.

#include "codeboard/CFormatVB.h"
#include "codeboard/CodeboardResources.h"
#include "codeboard/CStyleSheet.h"
#include "platform/ansi.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace {

// "name RRGGBB flags" with b, i, u, s for bold, italic, underline, struck.
QString Describe(const CStyleProps& style) {
    const StdFont& f = *style.Font();
    // The colour is printed as the stored number, whose lowest byte is red: "#123456" is stored as
    // 0x563412 and reads "563412". The flags follow it with no blank, so "ff0000b" is blue and
    // bold. Size, background and extra declarations are left out, so equal texts say nothing about
    // them.
    return QStringLiteral("%1 %2%3%4%5%6")
        .arg(f.Name)
        .arg(uint(style.ForeColor()), 6, 16, QChar(u'0'))
        .arg(f.Bold ? "b" : "")
        .arg(f.Italic ? "i" : "")
        .arg(f.Underline ? "u" : "")
        .arg(f.Strikethrough ? "s" : "");
}

QString Describe(const CFormatVB& format) {
    // The order is normal, keywords, comments, strings; every expected text with " | " in it
    // relies on this.
    return Describe(*format.Style_Normal()) + " | " + Describe(*format.Style_Keywords()) + " | " +
           Describe(*format.Style_Comments()) + " | " + Describe(*format.Style_String());
}

// Every token up to the end, as "kind:text".
QStringList Tokens(const QString& text) {
    // The scanner leaves the text of each token in this module, so both must live through the
    // whole scan.
    modStyleSheet module;
    CStyleSheetScanner scanner(module);
    scanner.StartScan(text);
    QStringList tokens;
    // The bound stops a scan that never reaches its end; the list then lacks the closing "7:"
    // entry and the comparison fails instead of hanging.
    for (int i = 0; i < 100; ++i) {
        const long kind = scanner.GetNextToken();
        // The text has to be taken before the next call replaces it. The end token is listed too,
        // because an unclosed string hands over its text there, as in "7:open".
        tokens << QString::number(kind) + ":" + module.TokenText;
        if (kind == CStyleSheetScanner::End)
            break;
    }
    return tokens;
}

TEST(StyleSheetScanner, TokensTable) {
    const struct {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"", {"7:"}},
        {"a-b_1 #fff 12 { } ; :", {"0:a-b_1", "0:#fff", "1:12", "3:", "4:", "5:", "6:", "7:"}},
        {"\"x\\\"y\\\\z\\q\"", {"2:x\"y\\z\\q", "7:"}},
        {"12.5.3", {"1:12.5", "1:3", "7:"}},
        {"1.x", {"1:1.", "0:x", "7:"}},
        {"7.", {"1:7.", "7:"}},
        {"'red',", {"0:red", "7:"}},
        {"/** a * b **/x/*/ y */z", {"0:x", "0:z", "7:"}},
        {"a / b", {"0:a", "0:b", "7:"}},
        {"a /* open", {"0:a", "7:"}},
        {"\"open", {"7:open"}},
        {"\"open\\", {"7:open\\"}},
        {"\tA\r\n9", {"0:A", "1:9", "7:"}},
        {"ä_b", {"0:b", "7:"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

// Rebound gives the last token again, from behind the blanks and comments
// before it; once the end is reached it stays.
TEST(StyleSheetScanner, Rebound) {
    modStyleSheet module;
    CStyleSheetScanner scanner(module);
    scanner.StartScan("a /* c */ bcd }");
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::ID);
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::ID);
    scanner.Rebound();
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::ID);
    EXPECT_EQ(module.TokenText, "bcd");
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::CloseBrace);
    // The brace is the last character of the text, yet it can be given again; the identifier at
    // the end of the next text cannot.
    scanner.Rebound();
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::CloseBrace);

    // StartScan begins anew on the same scanner. Here the identifier runs up to the last
    // character, so reading it already meets the end and Rebound has no effect.
    scanner.StartScan("abc");
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::ID);
    scanner.Rebound();
    EXPECT_EQ(scanner.GetNextToken(), CStyleSheetScanner::End);
}

TEST(StyleSheet, ParseColor) {
    // Values hold blue, green, red from the high byte down. Each digit of the short form becomes
    // the upper half of its byte, with zero below: "#aBc" gives A0, B0, C0 and so 0xC0B0A0.
    // Unknown names and malformed numbers give 0, the same as black. "#+ff", "# ff" and "#-12345"
    // have a valid length, so only a check of every digit turns them down.
    const struct {
        const char* value;
        int32_t color;
    } cases[] = {
        {"black", 0x000000},
        {"White", 0xFFFFFF},
        {"RED", 0x0000FF},
        {"green", 0x00FF00},
        {"blue", 0xFF0000},
        {"yellow", 0x00FFFF},
        {"darkred", 0x000080},
        {"darkblue", 0x800000},
        {"darkgreen", 0x008000},
        {"gold", 0x008080},
        {"olive", 0x008080},
        {"silver", 0x808080},
        {"gray", 0xC8C8C8},
        {"grey", 0xC8C8C8},
        {"purple", 0},
        {"", 0},
        {"#C0C0C0", 0xC0C0C0},
        {"#123456", 0x563412},
        {"#fff", 0xF0F0F0},
        {"#aBc", 0xC0B0A0},
        {"#12345", 0},
        {"#", 0},
        {"#1234567", 0},
        {"#GGGGGG", 0},
        {"#+ff", 0},
        {"# ff", 0},
        {"#-12345", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modStyleSheet::ParseColor(c.value), c.color) << c.value;
}

// What Describe gives for a new format. It must stay above SheetCases, which copies it while the
// globals are set up in the order of their definition.
const QString Untouched = "Courier New 000000 | Courier New 000000 | Courier New 000000 | "
                          "Courier New 000000";

struct SheetCase {
    const char* sheet;
    const char* error;
    int line;
    QString styles;
};

// Selectors, property names and values match in any case. A quoted value is compared whole, so
// "bold " with its blank is refused. An unquoted font-family takes one word: Courier is already
// set when New appears in place of the ";".
const SheetCase SheetCases[] = {
    {"", "", 0, Untouched},
    {"Default { Color: Red; }\r\nKEYWORDS { font-style: Italic; font-weight: BOLD; }", "", 0,
     "Courier New 0000ff | Courier New 000000bi | Courier New 000000 | Courier New 000000"},
    {"comments { font-underline: underline; font-strikethrough: strikethrough; }\n"
     "strings { font-family: \"Lucida \\\"Sans\\\"\"; font-weight: bold; font-weight: normal; }",
     "", 0,
     "Courier New 000000 | Courier New 000000 | Courier New 000000us | Lucida \"Sans\" 000000"},
    {"default { font-weight: \"bold \"; }", "Expected 'bold' or 'normal'", 1, Untouched},
    {"default { font-style: bold; }", "Expected 'italic' or 'normal'", 1, Untouched},
    {"default { font-underline: 1; }", "Expected 'underline' or 'normal'", 1, Untouched},
    {"default { font-strikethrough: x; }", "Expected 'strikethrough' or 'normal'", 1, Untouched},
    // The declaration before the missing ";" stays applied.
    {"default {\r\n  color: red;\r\n  font-weight: bold\r\n}", "Expected ';'", 4,
     "Courier New 0000ffb | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default { background: red; font-size: 12; margin: 1.5; }", "", 0, Untouched},
    {"/** head **/ default { color: red; } /* open", "", 0,
     "Courier New 0000ff | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"/*/ default { color: red; }", "", 0, Untouched},
    {"fancy { color: red; }", "Unknown identifier", 1, Untouched},
    {"default { color: red; }\n\nfancy { color: blue; }\nkeywords { color: blue; }",
     "Unknown identifier", 3,
     "Courier New 0000ff | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default { color: 'red'; }", "", 0,
     "Courier New 0000ff | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default / { color: #00F; }", "", 0,
     "Courier New f00000 | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default { font-family: Courier New; }", "Expected ';'", 1,
     "Courier 000000 | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default { color red; }", "Expected ':'", 1, Untouched},
    {"default\ncolor: red;", "Expected '{'", 2, Untouched},
    {"default { : red; }", "Expected ID", 1, Untouched},
    {"{ }", "Expected ID", 1, Untouched},
    {"default { color: ; }", "Expected ID, NUM or STRVAL", 1, Untouched},
    {"default { font-family: \"open", "Expected ID, NUM or STRVAL", 1, Untouched},
    {"default { color: red;\n", "Expected ID", 2,
     "Courier New 0000ff | Courier New 000000 | Courier New 000000 | Courier New 000000"},
    {"default { color: red; };", "Expected ID", 1,
     "Courier New 0000ff | Courier New 000000 | Courier New 000000 | Courier New 000000"},
};

TEST(StyleSheet, SheetsTable) {
    for (const SheetCase& c : SheetCases) {
        CFormatVB format;
        CStyleSheet sheet;
        // Parse writes straight into the styles of this format. Describe reads those same styles,
        // so no FixOptions is needed. A new format for each case keeps one sheet's settings out of
        // the next.
        sheet.SetOutput(format);
        sheet.Parse(QString::fromUtf8(c.sheet));
        EXPECT_EQ(sheet.ErrorText(), c.error) << c.sheet;
        EXPECT_EQ(sheet.ErrorLine(), c.line) << c.sheet;
        EXPECT_EQ(Describe(format), c.styles) << c.sheet;
    }
}

// The default sheet's bytes, and the four styles it gives, all on white at
// 10 points with no extra declarations.
TEST(StyleSheet, DefaultSheet) {
    const QByteArray bytes = CodeboardResources::StyleSheet();
    // The length of 4 is given so that the closing zero byte counts as part of the ending.
    ASSERT_TRUE(bytes.endsWith(QByteArray("\r\n}\0", 4)));
    // Without the zero, splitting at LF leaves a CR at the end of each line but the last.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(lines[i].size(), 53) << i; // 52 and the CR
    EXPECT_TRUE(lines[0].startsWith("/*") && lines[10].endsWith("*/\r"));
    EXPECT_EQ(lines[11], "\r");
    EXPECT_EQ(lines[12], "default {\r");

    CFormatVB format;
    CStyleSheet sheet;
    sheet.SetOutput(format);
    // The bytes go in whole, closing zero included, and the parse must still end without an error.
    sheet.Parse(ansi::FromBytes(bytes));
    EXPECT_EQ(sheet.ErrorText(), "");
    EXPECT_EQ(Describe(format), "Courier New 808080 | Courier New 800000 | Courier New 008000i | "
                                "Courier New 008080");
    // These are the properties that Describe does not show.
    for (const auto& style : {format.Style_Normal(), format.Style_Keywords(),
                              format.Style_Comments(), format.Style_String()}) {
        EXPECT_EQ(style->BackColor(), 0xFFFFFF);
        EXPECT_EQ(style->Font()->Size, 10);
        EXPECT_EQ(style->Extended().Count(), 0);
    }
}

// A sheet names only what it changes: other properties keep what they had.
TEST(StyleSheet, UnnamedPropertiesKeepTheirValues) {
    CFormatVB format;
    // Bold and the background differ from a new style's values, so a parse that reset the style
    // would be noticed.
    format.Style_Normal()->Font()->Bold = true;
    format.Style_Normal()->SetBackColor(0x123456);
    CStyleSheet sheet;
    sheet.SetOutput(format);
    sheet.Parse("default { color: blue; }");
    EXPECT_EQ(Describe(*format.Style_Normal()), "Courier New ff0000b");
    EXPECT_EQ(format.Style_Normal()->BackColor(), 0x123456);
}

// Random sheets made of the grammar's pieces and stray characters: the
// parse ends, with no error or one of the known messages.
TEST(StyleSheet, RandomSheetsEndQuietly) {
    // The pieces are joined without separators, so neighbours can merge: "/" and "*" open a
    // comment, "default" and "color" become one unknown identifier.
    const QStringList pieces = {
        "default",     "keywords", "comments", "strings", "{",  "}",  ";",  ":", "color",
        "font-weight", "bold",     "normal",   "\"",      "\\", "/*", "*/", "/", "*",
        "#fff",        "12.",      " ",        "\r\n",    "'",  ",",  "ä"};
    // The messages for font-style, font-underline and font-strikethrough are absent because no
    // piece can form those names. A new piece that does needs its message here.
    const QStringList messages = {"",
                                  "Expected ID",
                                  "Unknown identifier",
                                  "Expected '{'",
                                  "Expected '}'",
                                  "Expected ';'",
                                  "Expected ':'",
                                  "Expected ID, NUM or STRVAL",
                                  "Expected 'bold' or 'normal'"};
    // The fixed seed gives the same sheets on every run, so a failing one comes up again.
    QRandomGenerator random(20261227);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // From 0 to 39 pieces, so the empty sheet can occur as well.
        const int count = random.bounded(40);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        CFormatVB format;
        CStyleSheet sheet;
        sheet.SetOutput(format);
        sheet.Parse(text);
        // The first unexpected message ends the test and prints its sheet. A parse that never
        // returned would show only as a hanging test.
        ASSERT_TRUE(messages.contains(sheet.ErrorText())) << text.toStdString();
    }
}

} // namespace
