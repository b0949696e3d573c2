// The chat text formatter on a real rich-text box: tags, light markup,
// links, smileys, pointing at links, word completion and the link gate. Each
// line is appended and rendered as the chat window does it.

#include "chat/clsTextFormatting.h"
#include "chat/modChat.h"
#include "platform/RichTextBox.h"
#include "platform/UserPaths.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RecordingClientSinks.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QString Header = QStringLiteral("09:05 Max:\r\n");

// The text from a position on, lines joined by "\n": formatted runs as
// "<flags>text</>" (b, i, u, and c for the link colour), pictures as
// "<smileyNN>".
QString Markup(const RichTextBox& box, const QColor& link, int32_t from) {
    QString out;
    // Box positions count a line break as two characters, CR and LF, while the document counts
    // one, so a box position can't be used on the document directly.
    const int first = box.DocumentPosition(from);
    for (QTextBlock b = box.document()->findBlock(first); b.isValid(); b = b.next()) {
        // The block that holds the start position begins at or before it, so no line break is put
        // in front of the first line.
        if (b.position() > first)
            out += u'\n';
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The start may fall inside a fragment: with a fragment at 10 and a start at 12, its
            // first two characters are left out.
            const int skip = std::max(0, first - fragment.position());
            if (skip >= fragment.length())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                // The image name is a percent-encoded path to the picture file; its base name,
                // such as smiley01, is enough to identify it.
                const QString name = QUrl::fromPercentEncoding(f.toImageFormat().name().toLatin1());
                out += "<" + QFileInfo(name).completeBaseName() + ">";
                continue;
            }
            // The flags have a fixed order, so an underlined link is always "<uc>". A picture is
            // written without flags even where it stands inside bold text.
            QString flags;
            flags += f.fontWeight() >= QFont::DemiBold ? "b" : "";
            flags += f.fontItalic() ? "i" : "";
            flags += f.fontUnderline() ? "u" : "";
            flags += f.foreground().color() == link ? "c" : "";
            const QString text = fragment.text().mid(skip);
            out += flags.isEmpty() ? text : "<" + flags + ">" + text + "</>";
        }
    }
    return out;
}

class Formatting : public testing::Test {
protected:
    Formatting() {
        chat.InitSmilies(UserPaths::InstallDataFolder());
        chat.InitChatColors();
        // Light markup is off unless a test turns it on, so that * and _ in other tests stay plain
        // text.
        SetLightMarkup("0");
        box.resize(500, 300);
        // The box is shown so that its text is laid out; PointAt needs real caret rectangles.
        box.show();
    }

    // Works after the formatter has been made, because the formatter looks the setting up when it
    // renders.
    void SetLightMarkup(const QString& value) {
        settings.values["MessageWindow\\MsgStyleNG"] = value;
    }

    // Appends text and renders it: tags from the old length, links from the
    // old length plus one, smileys. Answers the markup of what was added.
    QString Append(const QString& text) {
        // The formatter takes this variable by reference and writes to it, so the old length is
        // kept apart for Markup.
        int32_t start = box.TextLength();
        const int32_t old = start;
        box.SetSelStart(start);
        box.SetSelText(text);
        formatter.TagHighLight(box, start);
        formatter.LinkHighLight(box, start + 1, box.TextLength());
        formatter.SetSmilies(box, start);
        return Markup(box, chat.ColorLink, old);
    }
    // A message: its header line, then the body; answers the body's markup.
    QString Message(const QString& body) {
        // The header has 12 characters in the box, but Markup writes its CR LF as one "\n", so 11
        // are cut off. The last character removed is the line break after the body.
        return Append(Header + body + "\r\n").mid(Header.size() - 1).chopped(1);
    }

    // A point on the character at pos, in twips.
    QPoint PointAt(int32_t pos) const {
        // Takes the middle between the carets before and after the character, so that the point
        // lies clearly on it and not on the edge to its neighbour. Both carets must be on the same
        // visual line. The factor 15 turns pixels into twips and matches the 15, 15 given to the
        // formatter.
        QTextCursor c(box.document());
        c.setPosition(box.DocumentPosition(pos));
        const QRect left = box.cursorRect(c);
        c.setPosition(box.DocumentPosition(pos) + 1);
        const QRect right = box.cursorRect(c);
        return QPoint((left.x() + right.x()) / 2 * 15, left.center().y() * 15);
    }
    bool Hover(int32_t pos) {
        const QPoint p = PointAt(pos);
        return formatter.IsLinkHover(box, p.x(), p.y());
    }
    // Gives a box position, counted after tags and smiley codes have been replaced, and -1 when
    // the text isn't there.
    int32_t Find(const QString& what) const { return int32_t(box.Text().indexOf(what)); }

    modChat chat{modChatContext{}};
    MemorySettings settings;
    RichTextBox box;
    // Declared last because it is built from chat and settings, which must exist before it and
    // outlive it.
    clsTextFormatting formatter{clsTextFormattingContext{chat, settings, 15, 15}};
};

struct MarkupCase {
    const char* light; // MsgStyleNG
    const char16_t* body;
    const char16_t* markup;
};

// Formatting is already a testing::Test, so the parameter comes from the bare interface;
// TestWithParam would bring in a second Test base.
class FormattingTable : public Formatting, public testing::WithParamInterface<MarkupCase> {};

TEST_P(FormattingTable, RendersTheLine) {
    // Set before the message is appended, as the rendering reads it.
    SetLightMarkup(GetParam().light);
    EXPECT_EQ(Message(QString::fromUtf16(GetParam().body)), QString::fromUtf16(GetParam().markup));
}

// A tag counts only with its closing partner; otherwise both the tag and the text stay as typed.
// Case doesn't matter, and a blank may follow the name, as in "[b ]", but not precede it. Tags may
// overlap: in "[b]fett [i]und[/b] weiter[/i]" the middle word gets both styles. A link tag without
// an address is still drawn as a link.
INSTANTIATE_TEST_SUITE_P(
    Tags, FormattingTable,
    testing::Values(
        MarkupCase{"0", u"[b]fett[/b]", u"<b>fett</>"},
        MarkupCase{"0", u"[B]fett[/b] und [b]mehr[/B]", u"<b>fett</> und <b>mehr</>"},
        MarkupCase{"0", u"[i]x[/i] [u]y[/u]", u"<i>x</> <u>y</>"},
        // A tag right after a closed one is read like any other.
        MarkupCase{"0", u"[b]a[/b] [i]b[/i]", u"<b>a</> <i>b</>"},
        MarkupCase{"0", u"[b]a[/b][i]b[/i]", u"<b>a</><i>b</>"},
        MarkupCase{"0", u"[b][i]x[/i][/b]", u"<bi>x</>"},
        MarkupCase{"0", u"[b][b]x[/b][/b]", u"<b>x</>"},
        MarkupCase{"0", u"[b]fett [i]und[/b] weiter[/i]", u"<b>fett </><bi>und</><i> weiter</>"},
        MarkupCase{"0", u"[b ]x[/b]", u"<b>x</>"},
        MarkupCase{"0", u"[link url=http://a.de]Seite[/link]", u"<uc>Seite</>"},
        MarkupCase{"0", u"[LINK]Seite[/Link]", u"<uc>Seite</>"},
        MarkupCase{"0", u"[x]y[/x]", u"[x]y[/x]"},
        MarkupCase{"0", u"[b]ohne Ende", u"[b]ohne Ende"},
        MarkupCase{"0", u"[/b]x[b]", u"[/b]x[b]"}, MarkupCase{"0", u"[ b]x[/b]", u"[ b]x[/b]"},
        MarkupCase{"0", u"[b]x[/b", u"[b]x[/b"}, MarkupCase{"0", u"a]b[c [] [", u"a]b[c [] ["},
        MarkupCase{"0", u"/nicht/ *fett* _unter_", u"/nicht/ *fett* _unter_"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The stars and underscores stay and take the format themselves, while slashes stay outside it. A
// closing slash doesn't open the next pair: of a/b/c/d only b becomes italic. The values 1, True
// and -1 turn the feature on.
INSTANTIATE_TEST_SUITE_P(
    LightMarkup, FormattingTable,
    testing::Values(MarkupCase{"1", u"ein /schr\u00e4ges/ Wort", u"ein /<i>schr\u00e4ges</>/ Wort"},
                    MarkupCase{"1", u"ganz *fett* hier", u"ganz <b>*fett*</> hier"},
                    MarkupCase{"1", u"_unter_", u"<u>_unter_</>"},
                    MarkupCase{"1", u"a/b/c/d", u"a/<i>b</>/c/d"},
                    MarkupCase{"1", u"[b]*x*[/b]", u"<b>*x*</>"},
                    MarkupCase{"True", u"*x*", u"<b>*x*</>"},
                    MarkupCase{"-1", u"*x*", u"<b>*x*</>"}, MarkupCase{"0", u"*x*", u"*x*"},
                    // Not a truth value: the tags are rendered, the light markup is not.
                    MarkupCase{"ja", u"[u]*x*[/u]", u"<u>*x*</>"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Links, FormattingTable,
    testing::Values(MarkupCase{"0", u"siehe http://a.de jetzt", u"siehe <uc>http://a.de </>jetzt"},
                    MarkupCase{"0", u"http://a.de www.b.de", u"<uc>http://a.de www.b.de</>"},
                    MarkupCase{"0", u"(www.x.de)", u"(<uc>www.x.de)</>"},
                    MarkupCase{"0", u"mailto:a@b.de", u"<uc>mailto:a@b.de</>"},
                    MarkupCase{"0", u"HTTP://A.DE/x", u"<uc>HTTP://A.DE/x</>"},
                    MarkupCase{"0", u"x \\\\server\\share", u"x <uc>\\\\server\\share</>"},
                    MarkupCase{"0", u"ftp://f.de\tweiter", u"<uc>ftp://f.de\t</>weiter"},
                    MarkupCase{"0", u"xhttp://a.de", u"xhttp://a.de"},
                    MarkupCase{"0", u"\"www2.a.de\"", u"\"<uc>www2.a.de\"</>"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Different codes may share a picture: :-) and :) both give smiley01. Codes need no blank between
// them, so "}):-)" gives smiley14 followed by smiley01.
INSTANTIATE_TEST_SUITE_P(
    Smileys, FormattingTable,
    testing::Values(
        MarkupCase{
            "0", u":-) und :) :-p ;-) 8-) }):-)",
            u"<smiley01> und <smiley01> <smiley09> <smiley03> <smiley06> <smiley14><smiley01>"},
        MarkupCase{"0", u"\u00b0_\u00b0 *???* ^_^ ==) -.- o.O X-) $-) :'( :'-( ;-D :-D",
                   u"<smiley24> <smiley25> <smiley26> <smiley28> <smiley12> <smiley16> <smiley19> "
                   u"<smiley21> <smiley07> <smiley07> <smiley27> <smiley05>"},
        MarkupCase{"0", u"*SHAMED**inlove*", u"<smiley15><smiley22>"},
        MarkupCase{"0", u"[b]:-)[/b] http://a.de/:-)",
                   u"<smiley01> <uc>http://a.de/</><smiley01>"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The address ends at the first blank, even inside quotation marks, and the marks are removed. A
// javascript: address is recorded as it stands; refusing it is left to OpenableUrl.
TEST_F(Formatting, LinkTagsRecordTheirUrl) {
    struct Case {
        const char16_t* tag;
        const char16_t* url;
    };
    for (const Case& c :
         {Case{u"[link url=http://a.de]S[/link]", u"http://a.de"},
          Case{u"[link url=\"http://a.de/x\"]S[/link]", u"http://a.de/x"},
          Case{u"[link url=\"http://a.de/x y\"]S[/link]", u"http://a.de/x"},
          Case{u"[link URL=http://a.de target=x]S[/link]", u"http://a.de"},
          Case{u"[link]S[/link]", u""}, Case{u"[link url=x]S[/link]", u""},
          Case{u"[link url=\"\"]S[/link]", u""},
          Case{u"[link url=javascript:alert(1)]S[/link]", u"javascript:alert(1)"}}) {
        Message(QString::fromUtf16(c.tag));
        // The messages pile up in one box, so the newest range is the last one; the check keeps
        // last() from running on an empty list.
        ASSERT_FALSE(formatter.LinkRanges().isEmpty());
        EXPECT_EQ(formatter.LinkRanges().last().Url, QString::fromUtf16(c.url))
            << QString::fromUtf16(c.tag).toStdString();
    }
}

// In an empty box the start is 0. TagHighLight turns that into 1 and the link search begins one
// further, past the first character of the address. The markup keeps its final line break because
// Append, unlike Message, cuts nothing off.
TEST_F(Formatting, AddressAtTheStartOfASystemLineIsNotDetected) {
    EXPECT_EQ(Append("http://a.de am Anfang\r\n"), "http://a.de am Anfang\n");
}

// The text holds an address, so the search has something to format, and the user's selection must
// still be at 1 with length 2 afterwards.
TEST_F(Formatting, SearchKeepsTheSelection) {
    box.SetText("x");
    box.SetSelStart(0);
    box.SetSelLength(1);
    box.SetSelText("x http://a.de y\r\n");
    box.SetSelStart(1);
    box.SetSelLength(2);
    formatter.LinkHighLight(box, 1, box.TextLength());
    EXPECT_EQ(box.SelStart(), 1);
    EXPECT_EQ(box.SelLength(), 2);
}

// The address has 11 characters, at offsets 0 to 10. The blank at offset 11 is drawn as part of
// the link but doesn't react to the pointer. SelLink keeps its last value after a miss, so a
// caller must look at the result of IsLinkHover first.
TEST_F(Formatting, PointingAtDetectedAddresses) {
    Message("siehe http://a.de jetzt");
    const int32_t link = Find("http");
    EXPECT_TRUE(Hover(link)); // its first character counts
    EXPECT_EQ(formatter.SelLink(), "http://a.de");
    EXPECT_TRUE(Hover(link + 10));
    EXPECT_FALSE(Hover(link + 11)); // the blank after it
    EXPECT_FALSE(Hover(Find("jetzt") + 2));
    EXPECT_EQ(formatter.SelLink(), "http://a.de"); // kept by a miss
    EXPECT_FALSE(Hover(0));
}

// Positions refer to the text without its tags: "Seite" takes offsets 0 to 4, and the offset
// before it is the line break.
TEST_F(Formatting, PointingAtLinkTagsFromTheirFirstCharacter) {
    Message("[link url=\"http://b.de\"]Seite[/link] danach");
    const int32_t text = Find("Seite");
    EXPECT_FALSE(Hover(text - 1));
    EXPECT_TRUE(Hover(text));
    EXPECT_EQ(formatter.SelLink(), "http://b.de");
    EXPECT_TRUE(Hover(text + 4));
    EXPECT_FALSE(Hover(text + 5));
}

TEST_F(Formatting, OneCharacterWordIsNoLink) {
    Message("a b");
    EXPECT_FALSE(Hover(Find("a b")));
}

// Each smiley replaces three characters by one. In the first line that moves the link two places
// to the left; in the second it shrinks the link from five characters to three, with U+FFFC in the
// middle. The recorded ranges must follow both changes, and the second message must leave the
// first range in place.
TEST_F(Formatting, LinkRangesFollowTheSmileysOfTheirLine) {
    Message(":-) [link url=u1]abc[/link] x");
    Message("[link url=u2]a:-)b[/link] y");
    const int32_t first = Find("abc");
    EXPECT_TRUE(Hover(first));
    EXPECT_EQ(formatter.SelLink(), "u1");
    EXPECT_TRUE(Hover(first + 2));
    EXPECT_FALSE(Hover(first + 3));
    const int32_t second = Find(QString::fromUtf16(u"a\ufffcb"));
    EXPECT_TRUE(Hover(second + 2));
    EXPECT_EQ(formatter.SelLink(), "u2");
    EXPECT_FALSE(Hover(second + 3));
    EXPECT_EQ(formatter.LinkRanges().size(), 2);
}

// The code in the older line stays text, since the search begins near the old end of the box.
TEST_F(Formatting, SmileysOnlyInTheNewLine) {
    box.SetText(":-) schon da\r\n");
    EXPECT_EQ(Message("neu :-)"), "neu <smiley01>");
    EXPECT_TRUE(box.Text().startsWith(":-) schon da"));
}

// The start comes back one lower but not below 1: 10 gives 9, and 0, 1 and 2 give 1. TagHighLight
// also raises 0 to 1. Callers that need the original value must keep a copy, as Append does.
TEST_F(Formatting, StartOfTheSmileySearchIsWrittenBack) {
    box.SetText("0123456789abc");
    for (const auto& [given, back] : {std::pair{10, 9}, {1, 1}, {0, 1}, {2, 1}}) {
        int32_t start = given;
        formatter.SetSmilies(box, start);
        EXPECT_EQ(start, back) << given;
    }
    int32_t start = 0;
    formatter.TagHighLight(box, start);
    EXPECT_EQ(start, 1);
}

TEST_F(Formatting, MissingOrBrokenPicturesLeaveTheirCodes) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/smilies"));
    ASSERT_TRUE(QFile::copy(chat.Smilies[0].FileName, dir.path() + "/smilies/smiley01.gif"));
    // The third picture is stored under the name smiley04, which shows that the file name and not
    // the content ties a picture to its code.
    ASSERT_TRUE(QFile::copy(chat.Smilies[2].FileName, dir.path() + "/smilies/smiley04.gif"));
    chat.InitSmilies(dir.path());
    // A missing picture leaves its code as text.
    EXPECT_EQ(Message(":-) :-( >)"), "<smiley01> :-( <smiley04>");
    // A picture that cannot be read ends the replacement there.
    QFile broken(dir.path() + "/smilies/smiley02.gif");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("GIF89a kaputt");
    broken.close();
    // No second InitSmilies is needed: the new file is found when the message is rendered. The
    // third code stays text although its picture is good, because the failure stops the pass,
    // whereas the missing file above was merely passed over.
    EXPECT_EQ(Message(":-) :-( >)"), "<smiley01> :-( >)");
}

// Pasting by way of the clipboard is one way to put a picture into a rich-text box; it would
// replace what the user had copied.
TEST_F(Formatting, SmileysLeaveTheClipboardAlone) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("behalten");
    Message(":-) :-D");
    EXPECT_EQ(clipboard->text(), "behalten");
}

TEST_F(Formatting, HostileLineIsPlainAndBounded) {
    // Tags without closing tags and codes by the hundred thousand: each
    // pass stays linear, so this ends in moments.
    QString body;
    // One round adds 30 characters, so the loop gives 600000 and the whole body has 900000. None
    // of the 40000 opening tags has a closing one, so a pass that searched to the end for each of
    // them would take quadratic time.
    for (int i = 0; i < 20000; ++i)
        body += "[b][i]<script>{\\rtf1}\\'41&amp;";
    body += QString(200000, u':') + QString(100000, u'x');
    const QString markup = Message(body);
    EXPECT_TRUE(markup.startsWith("[b][i]<script>{\\rtf1}\\'41&amp;[b]"));
    // The length is unchanged apart from the final CR LF, so nothing was removed or replaced.
    EXPECT_EQ(box.TextLength(), Header.size() + body.size() + 2);
}

TEST_F(Formatting, ManySmileysInOneLine) {
    QString body;
    for (int i = 0; i < 5000; ++i)
        body += ":-) [b]x[/b] ";
    Message(body);
    EXPECT_EQ(box.Text().count(QChar(QChar::ObjectReplacementCharacter)), 5000);
    // The header is skipped because the name in it contains an x as well.
    EXPECT_EQ(box.Text().mid(Header.size()).count(u'x'), 5000);
    EXPECT_FALSE(box.Text().contains("[b]"));
}

// The cursor and both word bounds are positions in the input, not in the chat text.
struct CompletionCase {
    const char16_t* text;
    const char16_t* input;
    int32_t cursor;
    QStringList words; // after the empty element 0
    int32_t wordStart;
    int32_t wordEnd;
};

class Completion : public Formatting, public testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersTheWordsOfTheChat) {
    const CompletionCase& c = GetParam();
    // These starting values show what the call writes: the list is replaced in each case, while -7
    // remains where no bounds are set.
    QStringList words{"unchanged"};
    int32_t wordStart = -7;
    int32_t wordEnd = -7;
    formatter.GetWordCompletion(QString::fromUtf16(c.text), QString::fromUtf16(c.input), c.cursor,
                                words, wordStart, wordEnd);
    EXPECT_EQ(words, QStringList{QString()} + c.words);
    EXPECT_EQ(wordStart, c.wordStart);
    EXPECT_EQ(wordEnd, c.wordEnd);
}

// Words match by their beginning without regard to case and come in the order of the text. "hallo"
// is dropped after "Hallo", whose spelling is kept. The word runs from the last delimiter to the
// caret, so "sag ha jetzt" with the caret at 6 gives 4 to 6. A caret after a blank gives an empty
// word and no offers. At caret 0 the bounds stay untouched, while a word without matches, such as
// "xy", still gets its bounds.
INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    testing::Values(CompletionCase{u"Hallo Welt, hallo Wald", u"ha", 2, {"Hallo"}, 0, 2},
                    CompletionCase{u"Hallo Welt, hallo Wald", u"W", 1, {"Welt", "Wald"}, 0, 1},
                    CompletionCase{u"Hallo Welt, hallo Wald", u"ha ", 3, {}, 3, 3},
                    CompletionCase{u"Hallo Welt", u"x", 0, {}, -7, -7},
                    CompletionCase{u"Hallo Welt", u"sag ha", 6, {"Hallo"}, 4, 6},
                    CompletionCase{u"Hallo Welt", u"sag ha jetzt", 6, {"Hallo"}, 4, 6},
                    CompletionCase{
                        u"Welt Welten (Weltall)", u"welt", 4, {"Welt", "Welten", "Weltall"}, 0, 4},
                    CompletionCase{u"Hallo\r\nHaus", u"Ha", 2, {"Hallo", "Haus"}, 0, 2},
                    CompletionCase{u"Hallo", u"xy", 2, {}, 0, 2}));

// The result is the position after the delimiter: the blank in "hallo wel" is at 5, so the word
// starts at 6. Without a delimiter it is 0.
TEST_F(Formatting, WordStartIsTheLastDelimiterBeforeTheCaret) {
    EXPECT_EQ(formatter.GetSelWordStart("hallo wel", 9), 6);
    EXPECT_EQ(formatter.GetSelWordStart("hallo wel", 0), 0);
    EXPECT_EQ(formatter.GetSelWordStart("hallo", 3), 0);
    EXPECT_EQ(formatter.GetSelWordStart("a,b", 3), 2);
}

struct GateCase {
    const char* link;
    const char* opened; // "" when refused
};

class LinkGate : public testing::TestWithParam<GateCase> {};

TEST_P(LinkGate, OpensOnlyWebAndMailAddresses) {
    // A refused link comes back as an empty URL, so a caller can test for that before opening
    // anything.
    EXPECT_EQ(clsTextFormatting::OpenableUrl(GetParam().link).toString(),
              QString(GetParam().opened));
}

INSTANTIATE_TEST_SUITE_P(
    Gate, LinkGate,
    testing::Values(
        GateCase{"http://a.de", "http://a.de"},
        GateCase{"HTTPS://a.de/x?y=1", "https://a.de/x?y=1"},
        GateCase{"www.a.de/x", "http://www.a.de/x"}, GateCase{"WWW.A.DE", "http://www.a.de"},
        GateCase{"www2.a.de", "http://www2.a.de"}, GateCase{"ftp://f.de/pub", "ftp://f.de/pub"},
        GateCase{"mailto:max@a.de", "mailto:max@a.de"}, GateCase{"javascript:alert(1)", ""},
        GateCase{"JavaScript:alert(1)", ""}, GateCase{"file:///etc/passwd", ""},
        GateCase{"file://host/share/x", ""}, GateCase{"callto:max", ""},
        GateCase{"about:blank", ""}, GateCase{"\\\\server\\share", ""},
        GateCase{"data:text/html,<b>x</b>", ""}, GateCase{"vbscript:x", ""},
        GateCase{"smb://host/x", ""}, GateCase{"http://", ""}, GateCase{"http://a.de/\x01x", ""},
        GateCase{"", ""}, GateCase{"a.de", ""}));

} // namespace
