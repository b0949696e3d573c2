// The source highlighter: which pieces of a line get which style, the line
// splitting, escaping for both devices, the keyword list and the life cycle.

#include "codeboard/CFormatVB.h"
#include "codeboard/CodeboardResources.h"
#include "platform/ansi.h"
#include "tests/highlight/HighlightFixture.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* code;
    const char* expected;
};

// Code (UTF-8) and its code part, every line with its CR LF.
const LineCase LineCases[] = {
    {" ", "\r\n"},
    {"Dim x", "[k]Dim[/] x\r\n"},
    {"dim x", "dim x\r\n"},
    {"   Dim x  ", "   [k]Dim[/] x  \r\n"},
    {"  ' Dim note", "[c]  ' Dim note[/]\r\n"},
    {"Rem Dim note", "[c]Rem Dim note[/]\r\n"},
    {"  Rem x", "[c]  Rem x[/]\r\n"},
    {"Remark = 1", "Remark = 1\r\n"},
    {"rem x", "rem x\r\n"},
    {"Rem", "Rem\r\n"},
    {"x = 1 Rem y", "x = 1 Rem y\r\n"},
    {"s = \"Dim 'x\" ' If", "s = [s]\"Dim 'x\"[/] [c]' If[/]\r\n"},
    {"x = 1 ' a \"b\" c", "x = 1 [c]' a \"b\" c[/]\r\n"},
    {"s = \"\"", "s = [s]\"\"[/]\r\n"},
    {"s = \"a\"\"b\"", "s = [s]\"a\"[/][s]\"b\"[/]\r\n"},
    {"q = \"\"\"\"", "q = [s]\"\"[/][s]\"\"[/]\r\n"},
    // An open literal: its closing quote is not invented.
    {"s = \"abc", "s = [s]\"abc[/]\r\n"},
    {"s = \"", "s = [s]\"[/]\r\n"},
    {"a \"b\" \"c 'd", "a [s]\"b\"[/] [s]\"c 'd[/]\r\n"},
    {"If(x) Then", "[k]If[/](x) [k]Then[/]\r\n"},
    {"x=Len", "x=Len\r\n"},
    {"Call f(a,ByVal b)", "[k]Call[/] f(a,[k]ByVal[/] b)\r\n"},
    {"GoTo 0", "[k]GoTo[/] 0\r\n"},
    {"Debug.Print x", "[k]Debug.Print[/] x\r\n"},
    {"#If x Then", "[k]#If[/] x [k]Then[/]\r\n"},
    {"\tDim\tx", "\tDim\tx\r\n"},
    {"x = Dim|Do", "x = Dim|Do\r\n"},
    // Each line stands alone.
    {"' a _\r\nDim x", "[c]' a _[/]\r\n[k]Dim[/] x\r\n"},
    {"Dim _\r\nAs", "[k]Dim[/] _\r\n[k]As[/]\r\n"},
    {"a\r\n   \r\nb", "a\r\n\r\nb\r\n"},
    {"Dim x\r\n", "[k]Dim[/] x\r\n\r\n"},
    {"Dim a\rDim b", "[k]Dim[/] a\r\n[k]Dim[/] b\r\n"},
    {"Dim a\nDim b", "[k]Dim[/] a\r\n[k]Dim[/] b\r\n"},
    // With one CR LF, lone CR and LF stay inside the lines.
    {"a\r\nb\rc\nd", "a\r\nb\rc\nd\r\n"},
    {"x = a < b & c > \"<&>\"", "x = a &lt; b &amp; c &gt; [s]\"&lt;&amp;&gt;\"[/]\r\n"},
    {"s = \"ä€😀\" ' é", "s = [s]\"&#228;&#8364;&#128512;\"[/] [c]' &#233;[/]\r\n"},
    {"x = \xc2\xa0 + \xc2\x9f", "x = &#160; + \xc2\x9f\r\n"},
};

TEST(FormatVB, LinesTable) {
    const auto format = Fixed(CFormatVB::DeviceXhtml);
    for (const LineCase& c : LineCases)
        EXPECT_EQ(CodePart(format->Parse(QString::fromUtf8(c.code))), QString::fromUtf8(c.expected))
            << c.code;
}

// A surrogate without its partner has no character to refer to.
TEST(FormatVB, XhtmlLoneSurrogateBecomesReplacementCharacter) {
    const auto format = Fixed(CFormatVB::DeviceXhtml);
    EXPECT_EQ(CodePart(format->Parse(QString(QChar(0xD800)) + u'x')), "&#65533;x\r\n");
}

// Every entry of the list is marked when it stands alone, except the eight
// with a blank or a comma, which never match whole.
TEST(FormatVB, KeywordResource) {
    const QByteArray resource = CodeboardResources::Keywords();
    ASSERT_EQ(resource.size(), 920);
    ASSERT_TRUE(resource.startsWith('|'));
    ASSERT_TRUE(resource.endsWith(QByteArray("|\0\0\0", 4)));
    const QStringList entries = ansi::FromBytes(resource.chopped(4).mid(1)).split(u'|');
    ASSERT_EQ(entries.size(), 148);
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), 146);

    const auto format = Fixed(CFormatVB::DeviceXhtml);
    EXPECT_EQ(format->KeywordList(), ansi::FromBytes(resource));
    int neverWhole = 0;
    for (const QString& entry : entries) {
        const QString part = CodePart(format->Parse(entry));
        if (entry.contains(u' ') || entry.contains(u',')) {
            ++neverWhole;
            EXPECT_FALSE(part.contains("[k]" + entry)) << entry.toStdString();
        } else {
            EXPECT_EQ(part, "[k]" + entry + "[/]\r\n");
        }
    }
    EXPECT_EQ(neverWhole, 8);
}

TEST(FormatVB, KeywordListLet) {
    const auto format = Fixed(CFormatVB::DeviceXhtml);
    format->SetKeywordList("|Foo|Bar");
    EXPECT_EQ(CodePart(format->Parse("Foo Bar Dim")), "[k]Foo[/] Bar Dim\r\n");
    format->SetKeywordList("");
    EXPECT_EQ(format->Parse("Foo"), "");
}

TEST(FormatVB, RtfEscapingAndSwitches) {
    const auto format = Fixed(CFormatVB::DeviceRtf);
    const QString document = format->Parse(QString::fromUtf8("Dim a {b} \\c ' ä € 😀"));
    const QString normal = "\\f0\\cb1\\cf2\\b0\\i0\\ulnone ";
    EXPECT_TRUE(document.contains("\\f1\\cb3\\cf4\\b0\\i0\\ulnone Dim" + normal +
                                  " a \\{b\\} \\\\c \\f3\\cb7\\cf8\\b0\\i0\\ulnone ' \\'e4 \\'80 "
                                  "\\u-10179?\\u-8704?" +
                                  normal + "\\par\r\n}"))
        << document.toStdString();
    // The apostrophe of \'hh is no comment: a character above 127 in code
    // stays plain.
    EXPECT_TRUE(format->Parse(QString::fromUtf8("Dim ä")).contains("Dim" + normal + " \\'e4\\par"));
}

TEST(FormatVB, RtfStyleSwitchesFollowTheFonts) {
    CFormatVB format;
    format.SetOutputDevice(CFormatVB::DeviceRtf);
    format.Style_Keywords()->Font()->Bold = true;
    format.Style_String()->Font()->Italic = true;
    format.Style_Comments()->Font()->Underline = true;
    format.Style_Comments()->Font()->Strikethrough = true;
    format.Style_Normal()->Font()->Charset = 2;
    format.FixOptions();
    const QString document = format.Parse("Dim s = \"x\" ' c");
    EXPECT_TRUE(document.contains("{\\f0\\fnil\\fcharset2 Courier New;}"));
    EXPECT_TRUE(document.contains("\\f1\\cb3\\cf4\\b\\i0\\ulnone Dim"));
    EXPECT_TRUE(document.contains("\\f2\\cb5\\cf6\\b0\\i\\ulnone \"x\""));
    EXPECT_TRUE(document.contains("\\f3\\cb7\\cf8\\b0\\i0\\ul ' c"));
    EXPECT_FALSE(document.contains("\\strike"));
}

TEST(FormatVB, XhtmlStyleRules) {
    CFormatVB format;
    format.Style_Normal()->SetBackColor(0x1234567);
    format.Style_Keywords()->Font()->Bold = true;
    format.Style_Keywords()->Font()->Italic = true;
    format.Style_Keywords()->Font()->Size = 10.5;
    format.Style_String()->Font()->Size = 11.5;
    format.Style_String()->Font()->Underline = true;
    format.Style_String()->Font()->Strikethrough = true;
    format.Style_Comments()->SetForeColor(0x0000FF);
    format.Style_Comments()->Extended().Add("margin: 0", "margin");
    format.FixOptions();
    const QString page = format.Parse("x");
    const QString d(12, u' ');
    EXPECT_TRUE(page.contains("        body, pre {\r\n" + d + "background: #674523;\r\n"));
    EXPECT_TRUE(page.contains("pre .keyword {\r\n" + d + "background: #FFFFFF;\r\n" + d +
                              "color: #000000;\r\n" + d +
                              "font: italic bold 10pt \"Courier New\";\r\n        }"));
    EXPECT_TRUE(page.contains("font: 12pt \"Courier New\";\r\n" + d +
                              "text-decoration: line-through underline;\r\n        }"));
    EXPECT_TRUE(page.contains("color: #FF0000;\r\n" + d + "font: 10pt \"Courier New\";\r\n" + d +
                              "margin: 0;\r\n        }\r\n    -->"));
}

// Parse gives nothing for empty code, an empty list, before FixOptions and
// after LooseOptions; style changes show from the next FixOptions on.
TEST(FormatVB, LifeCycle) {
    CFormatVB format;
    EXPECT_EQ(format.Parse("Dim"), "");
    format.SetOutputDevice(CFormatVB::DeviceRtf);
    format.FixOptions();
    EXPECT_EQ(format.Parse(""), "");
    const QString before = format.Parse("Dim");
    format.Style_Keywords()->SetForeColor(0xFF);
    EXPECT_EQ(format.Parse("Dim"), before);
    format.FixOptions();
    EXPECT_TRUE(format.Parse("Dim").contains("\\red255\\green0\\blue0;"));

    const auto oldStyle = format.Style_Keywords();
    format.LooseOptions();
    EXPECT_EQ(format.Parse("Dim"), "");
    EXPECT_NE(format.Style_Keywords(), oldStyle);
    EXPECT_EQ(format.Style_Keywords()->ForeColor(), 0);
    format.FixOptions();
    EXPECT_EQ(format.Parse("Dim"), before);
}

// Another device builds no template: nothing before any FixOptions of 0 or
// 1, else the last template filled with the code as it stands.
TEST(FormatVB, OtherDeviceKeepsTheLastTemplate) {
    CFormatVB format;
    format.SetOutputDevice(2);
    format.FixOptions();
    EXPECT_EQ(format.Parse("Dim {x}"), "");
    format.SetOutputDevice(CFormatVB::DeviceRtf);
    format.FixOptions();
    format.SetOutputDevice(2);
    format.FixOptions();
    EXPECT_TRUE(format.Parse("Dim {x}").contains(
        "\\f1\\cb3\\cf4\\b0\\i0\\ulnone Dim\\f0\\cb1\\cf2\\b0\\i0\\ulnone  {x}\r\n}"));
}

// The code text is put in once; a placeholder inside it stays text.
TEST(FormatVB, PlaceholderInCodeIsText) {
    const auto format = Fixed(CFormatVB::DeviceXhtml);
    EXPECT_EQ(CodePart(format->Parse("%CODE_INCLUDE%")), "%CODE_INCLUDE%\r\n");
}

TEST(FormatVB, VeryLongLine) {
    const auto format = Fixed(CFormatVB::DeviceXhtml);
    const QString line = QString("Dim x, \"s\" ").repeated(20000) + "' end";
    const QString part = CodePart(format->Parse(line));
    EXPECT_EQ(part.count("[k]Dim[/]"), 20000);
    EXPECT_EQ(part.count("[s]\"s\"[/]"), 20000);
    EXPECT_TRUE(part.endsWith("[c]' end[/]\r\n"));
    QString text = part;
    EXPECT_EQ(text.remove("[k]").remove("[s]").remove("[c]").remove("[/]"), line + "\r\n");
}

} // namespace
