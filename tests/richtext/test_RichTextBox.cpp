// The rich-text box: the control's positions, the selection and its
// formats, pictures, find, pointing, RTF loading, plain-text input and the
// events.

#include "platform/RichTextBox.h"
#include "platform/VbError.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

// The tests look only at the picture's place in the text, so size and colour are arbitrary.
QImage Dot() {
    QImage image(15, 15, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    return image;
}

// Every fragment of the document: whether it is a picture, and whether its
// format carries anything but the defaults.
struct Fragments {
    int pictures = 0;
    int formatted = 0;
    int anchors = 0;
};

// Walks the blocks and, inside each, the runs of equal format. An empty line has no run and adds
// nothing, so the counts are of runs, not characters.
Fragments Inspect(const RichTextBox& box) {
    Fragments f;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            f.pictures += format.isImageFormat() ? 1 : 0;
            f.anchors += format.isAnchor() || !format.anchorHref().isEmpty() ? 1 : 0;
            // A foreground brush counts as soon as the property is set, whatever its colour, so a
            // colour equal to the default is still noticed.
            f.formatted += format.fontWeight() > QFont::Normal || format.fontItalic() ||
                                   format.fontUnderline() ||
                                   format.hasProperty(QTextFormat::ForegroundBrush)
                               ? 1
                               : 0;
        }
    return f;
}

struct TextCase {
    const char16_t* input;
    const char16_t* text; // as Text reads it back
};

class BoxText : public testing::TestWithParam<TextCase> {};

TEST_P(BoxText, LineBreaksCountTwoAndSpecialCharactersStayText) {
    RichTextBox box;
    const QString input = QString::fromUtf16(GetParam().input);
    const QString expected = QString::fromUtf16(GetParam().text);
    box.SetText(input);
    EXPECT_EQ(box.Text(), expected);
    // A line break has length 2 even if one character went in: "a\nb" reads back as four
    // characters.
    EXPECT_EQ(box.TextLength(), expected.size());
    // The same through the selection, appended at the end.
    RichTextBox appended;
    appended.SetText("x");
    appended.SetSelStart(1);
    appended.SetSelText(input);
    EXPECT_EQ(appended.Text(), "x" + expected);
    // The caret ends behind the inserted text, counted in what was stored and not in what was
    // passed: for "a\nb" that is 1 + 4 = 5.
    EXPECT_EQ(appended.SelStart(), 1 + expected.size());
    EXPECT_EQ(Inspect(appended).pictures, 0);
}

// Only CR followed by LF is one break, so "\n\r" makes two. Qt documents use U+FFFC for embedded
// objects and U+FDD0 and U+FDD1 for frame limits; coming in as text they must turn into U+FFFD, or
// they would be taken for structure.
INSTANTIATE_TEST_SUITE_P(Box, BoxText,
                         testing::Values(TextCase{u"ab\r\ncd", u"ab\r\ncd"},
                                         TextCase{u"a\nb", u"a\r\nb"}, TextCase{u"a\rb", u"a\r\nb"},
                                         TextCase{u"a\r\n\r\nb", u"a\r\n\r\nb"},
                                         TextCase{u"a\n\rb", u"a\r\n\r\nb"},
                                         TextCase{u"a\u2028b\u2029c", u"a\r\nb\r\nc"},
                                         TextCase{u"\r\n", u"\r\n"}, TextCase{u"", u""},
                                         TextCase{u"x\ufffcy\ufdd0\ufdd1", u"x\ufffdy\ufffd\ufffd"},
                                         TextCase{u"tab\there", u"tab\there"}));

// Positions in this text: "ab" at 0, "cd" at 4, the empty line at 8, "efg" at 10, the end at 13.
const QString Lines = QStringLiteral("ab\r\ncd\r\n\r\nefg");

TEST(RichTextBox, TextRangeReadsWhatTextHolds) {
    RichTextBox box;
    box.SetText(Lines);
    const QString text = box.Text();
    // QString::mid is the yardstick, including its edges: a length of -1 reads to the end, and a
    // start or length one past the end must give what is there and not fail.
    for (int32_t start = 0; start <= text.size() + 1; ++start)
        for (int32_t length = -1; length <= text.size() - start + 1; ++length)
            ASSERT_EQ(box.TextRange(start, length), text.mid(start, length))
                << start << "," << length;
}

TEST(RichTextBox, LineRangeGivesTheLineOfAPosition) {
    RichTextBox box;
    box.SetText(Lines);
    // Start and length of each line, without its break. Position 3, between CR and LF, still
    // belongs to "ab", and the end position 13 belongs to the last line.
    const std::pair<int32_t, int32_t> ab{0, 2}, cd{4, 2}, empty{8, 0}, efg{10, 3};
    for (const auto& [pos, line] : std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>>{
             {0, ab}, {2, ab}, {3, ab}, {4, cd}, {6, cd}, {8, empty}, {10, efg}, {13, efg}})
        EXPECT_EQ(box.LineRange(pos), line) << pos;
}

TEST(RichTextBox, PositionsMapBothWaysOverManyLines) {
    RichTextBox box;
    QString text;
    // Line lengths cycle from 0 to 6, so empty lines recur among the 500 breaks.
    for (int i = 0; i < 500; ++i)
        text += QString(i % 7, u'x') + "\r\n";
    box.SetText(text);
    ASSERT_EQ(box.TextLength(), text.size());
    for (int32_t pos = 0, line = 0; pos <= text.size(); ++pos) {
        // The line number rises only once the LF is passed, not between CR and LF.
        if (pos > 0 && text[pos - 1] == u'\n')
            ++line;
        const bool betweenCrAndLf = pos > 0 && text[pos - 1] == u'\r';
        const int doc = box.DocumentPosition(pos);
        ASSERT_EQ(box.ControlPosition(doc), betweenCrAndLf ? pos - 1 : pos) << pos;
        // The document holds one character per break where the control counts two, so its position
        // is the control's less the breaks before it. The text starts "\r\nx\r\n": position 3,
        // after the "x", has one break before it and maps to 2. Position 4 lies between CR and LF,
        // is taken back to 3 and also maps to 2.
        ASSERT_EQ(doc, (betweenCrAndLf ? pos - 1 : pos) - line) << pos;
    }
}

// The first two values are set; the other three are what the box must then report.
struct SelectionCase {
    int32_t start;
    int32_t length;
    int32_t readStart;
    int32_t readLength;
    const char16_t* text;
};

class BoxSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(BoxSelection, SelectsInControlPositions) {
    RichTextBox box;
    box.SetText("ab\r\ncd");
    box.SetSelStart(GetParam().start);
    // The length counts from the start position, so the start has to be set first.
    box.SetSelLength(GetParam().length);
    EXPECT_EQ(box.SelStart(), GetParam().readStart);
    EXPECT_EQ(box.SelLength(), GetParam().readLength);
    EXPECT_EQ(box.SelText(), QString::fromUtf16(GetParam().text));
}

// Values that are too large are cut to the text: start 100 becomes the end position 6 with nothing
// selected, and start 5 with length 10 selects the one character left.
INSTANTIATE_TEST_SUITE_P(
    Box, BoxSelection,
    testing::Values(SelectionCase{0, 2, 0, 2, u"ab"}, SelectionCase{1, 3, 1, 3, u"b\r\n"},
                    SelectionCase{2, 2, 2, 2, u"\r\n"}, SelectionCase{4, 2, 4, 2, u"cd"},
                    // Between CR and LF is before the break.
                    SelectionCase{3, 0, 2, 0, u""}, SelectionCase{0, 3, 0, 2, u"ab"},
                    SelectionCase{5, 10, 5, 1, u"d"}, SelectionCase{100, 1, 6, 0, u""},
                    SelectionCase{0, 100, 0, 6, u"ab\r\ncd"}));

TEST(RichTextBox, NegativeSelectionValuesRaiseError380) {
    RichTextBox box;
    box.SetText("abc");
    try {
        // Unlike a start beyond the end, a negative one isn't cut to the valid range but raises an
        // error.
        box.SetSelStart(-1);
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, 380);
    }
    EXPECT_THROW(box.SetSelLength(-1), VbError);
}

TEST(RichTextBox, APictureTakesOnePosition) {
    RichTextBox box;
    box.SetText("a:-)b\r\nc");
    box.SetSelStart(1);
    box.SetSelLength(3);
    box.InsertPicture(Dot(), "smiley01");
    EXPECT_EQ(box.Text(), QString::fromUtf16(u"a\ufffcb\r\nc"));
    // The three characters ":-)" became one position: a, picture, b, two for the break, c.
    EXPECT_EQ(box.TextLength(), 6);
    EXPECT_EQ(box.SelStart(), 2);
    EXPECT_EQ(Inspect(box).pictures, 1);
    // Positions behind the picture must count it as one, which puts "c" at 5.
    box.SetSelStart(5);
    box.SetSelLength(1);
    EXPECT_EQ(box.SelText(), "c");
    // Text typed over a picture is text, not another picture.
    box.SetSelStart(1);
    box.SetSelLength(1);
    box.SetSelText("x");
    EXPECT_EQ(box.Text(), "axb\r\nc");
    EXPECT_EQ(Inspect(box).pictures, 0);
}

TEST(RichTextBox, FormatsTheSelectionAndReportsMixedValues) {
    RichTextBox box;
    box.SetText("Hallo Welt");
    box.SetSelStart(0);
    box.SetSelLength(5);
    box.SetSelBold(true);
    box.SetSelItalic(true);
    box.SetSelColor(QColor(0, 0, 200));
    EXPECT_EQ(box.SelBold(), true);
    EXPECT_EQ(box.SelItalic(), true);
    EXPECT_EQ(box.SelUnderline(), false);
    EXPECT_EQ(box.SelColor(), QColor(0, 0, 200));
    // The selection now also covers " Welt", which is neither bold nor blue. Mixed values are
    // reported as no value, so a caller must tell nullopt from false.
    box.SetSelLength(10);
    EXPECT_EQ(box.SelBold(), std::nullopt);
    EXPECT_EQ(box.SelColor(), std::nullopt);
    box.SetSelStart(6);
    box.SetSelLength(4);
    EXPECT_EQ(box.SelBold(), false);
    box.SetSelUnderline(true);
    box.SetSelStrikeThru(true);
    box.SetSelFontName("Tahoma");
    box.SetSelFontSize(8);
    EXPECT_EQ(box.SelUnderline(), true);
    EXPECT_EQ(box.SelStrikeThru(), true);
    EXPECT_EQ(box.SelFontName(), QString("Tahoma"));
    EXPECT_EQ(box.SelFontSize(), 8.0);
    // Setting a format selects nothing else and changes no text.
    EXPECT_EQ(box.Text(), "Hallo Welt");
    EXPECT_EQ(box.SelStart(), 6);
}

TEST(RichTextBox, InsertionFormatAppliesToTheNextTextUntilTheCaretMoves) {
    RichTextBox box;
    box.SetText("ab");
    box.SetSelStart(2);
    // Nothing is selected here, so the format changes no existing text and waits for the next
    // insertion.
    box.SetSelBold(true);
    box.SetSelColor(QColor(180, 180, 180));
    box.SetSelText("C\r\nD");
    box.SetSelStart(2);
    // The four positions are C, CR, LF and D: the waiting format must hold across the line break.
    box.SetSelLength(4);
    EXPECT_EQ(box.SelBold(), true);
    EXPECT_EQ(box.SelColor(), QColor(180, 180, 180));
    // Moving the caret takes the format of the character before it.
    box.SetSelStart(0);
    box.SetSelBold(true);
    // The bold set at position 0 was never used for text, and moving the caret drops it.
    box.SetSelStart(1);
    EXPECT_EQ(box.SelBold(), false);
    // Text replacing a selection takes the format of its first character.
    box.SetSelStart(2);
    // This selects the bold "C"; the three letters that replace it must all be bold.
    box.SetSelLength(1);
    box.SetSelText("xyz");
    box.SetSelStart(2);
    box.SetSelLength(3);
    EXPECT_EQ(box.SelBold(), true);
}

TEST(RichTextBox, IndentInTwipsFollowsTheLines) {
    RichTextBox box;
    box.SetText("Kopf\r\n");
    box.SetSelStart(box.TextLength());
    // The caret stands on the empty second line, so the indent belongs to that line and the first
    // one stays at 0.
    box.SetSelIndent(100);
    box.SetSelText("Text\r\n");
    // Set back on the third line, after the break, so that the second line keeps its 100 twips.
    box.SetSelIndent(0);
    box.SetSelText("Kopf");
    box.SetSelStart(0);
    EXPECT_EQ(box.SelIndent(), 0);
    box.SetSelStart(6);
    EXPECT_EQ(box.SelIndent(), 100);
    // From 6 over 6 positions the selection ends at 12, the very start of the third line. That
    // line already counts, so the indents 100 and 0 are mixed.
    box.SetSelLength(6);
    EXPECT_EQ(box.SelIndent(), std::nullopt);
    box.SetSelStart(12);
    EXPECT_EQ(box.SelIndent(), 0);
}

struct FindCase {
    const char* what;
    int32_t start;
    int32_t end;
    int32_t options;
    int32_t found;
};

class BoxFind : public testing::TestWithParam<FindCase> {};

TEST_P(BoxFind, FindsInControlPositions) {
    RichTextBox box;
    box.SetText("Hallo Welt,\r\nhallo Wald");
    const FindCase& c = GetParam();
    EXPECT_EQ(box.Find(c.what, c.start, c.end, c.options), c.found);
    // Without the no-highlight option a hit is also selected. Case is levelled because a search
    // without rtfMatchCase may hit "Hallo" for "hallo".
    if (c.found >= 0 && !(c.options & RichTextBox::rtfNoHighlight)) {
        EXPECT_EQ(box.SelStart(), c.found);
        EXPECT_EQ(box.SelText().toLower(), QString(c.what).toLower());
    }
}

// In this text "Welt" lies at 6 to 9, the break at 11 and 12, "hallo" at 13 and "Wald" at 19. The
// end is exclusive: with 9 the last letter of "Welt" falls outside, with 10 it is found. An end of
// -1 searches to the end of the text, and an empty search text finds nothing.
INSTANTIATE_TEST_SUITE_P(Box, BoxFind,
                         testing::Values(FindCase{"hallo", 0, -1, 0, 0},
                                         FindCase{"hallo", 1, -1, 0, 13},
                                         FindCase{"hallo", 0, -1, RichTextBox::rtfMatchCase, 13},
                                         FindCase{"Wal", 0, -1, RichTextBox::rtfWholeWord, -1},
                                         FindCase{"Wald", 0, -1, RichTextBox::rtfWholeWord, 19},
                                         FindCase{"Welt", 0, 9, 0, -1},
                                         FindCase{"Welt", 0, 10, 0, 6},
                                         FindCase{",\r\nh", 0, -1, 0, 10},
                                         FindCase{"x", 0, -1, 0, -1}, FindCase{"", 0, -1, 0, -1},
                                         FindCase{"Wald", 0, -1, RichTextBox::rtfNoHighlight, 19}));

TEST(RichTextBox, FindWithoutHighlightKeepsTheSelection) {
    RichTextBox box;
    box.SetText("abc abc");
    box.SetSelStart(1);
    // The search starts at 2, past the first "abc", and reports the second at 4 while the caret
    // stays at 1.
    EXPECT_EQ(box.Find("abc", 2, -1, RichTextBox::rtfNoHighlight), 4);
    EXPECT_EQ(box.SelStart(), 1);
    EXPECT_EQ(box.SelLength(), 0);
}

TEST(RichTextBox, CharFromPosGivesTheCharacterUnderThePoint) {
    RichTextBox box;
    box.resize(400, 200);
    box.show();
    box.SetText("Hallo Welt\r\nzweite Zeile");
    // "Hallo Welt" fills 0 to 9 and its break 10 and 11, so 12 is the first letter of the second
    // line.
    for (int32_t pos : {0, 4, 6, 9, 12, 18}) {
        QTextCursor c(box.document());
        c.setPosition(box.DocumentPosition(pos));
        const QRect left = box.cursorRect(c);
        c.setPosition(box.DocumentPosition(pos) + 1);
        const QRect right = box.cursorRect(c);
        const QPoint middle((left.x() + right.x()) / 2, left.center().y());
        EXPECT_EQ(box.CharFromPos(middle), pos);
        // The last pixel of a character must still give that character. A lookup of the nearest
        // caret position would already answer with the next one there.
        EXPECT_EQ(box.CharFromPos(QPoint(right.x() - 1, middle.y())), pos);
    }
}

TEST(RichTextBox, LoadsRtfAndKeepsWhatWasLoaded) {
    RichTextBox box;
    // The colour table starts with an empty entry, so \cf1 means the red one. The indent of 195
    // applies to the second paragraph only, because \pard resets the paragraph before it.
    const QString rtf = QStringLiteral(
        "{\\rtf1{\\colortbl ;\\red250\\green0\\blue0;}\\pard\\b\\cf1 Kopf\\b0\\par\\pard\\li195 "
        "Zeile}");
    box.SetTextRTF(rtf);
    EXPECT_EQ(box.Text(), "Kopf\r\nZeile");
    // The source comes back exactly as it was loaded, not as RTF written anew from the document.
    EXPECT_EQ(box.TextRTF(), rtf);
    EXPECT_EQ(box.SelStart(), 0);
    box.SetSelLength(4);
    EXPECT_EQ(box.SelBold(), true);
    EXPECT_EQ(box.SelColor(), QColor(250, 0, 0));
    EXPECT_EQ(box.SelIndent(), 0);
    box.SetSelStart(6);
    EXPECT_EQ(box.SelIndent(), 195);
    box.SetText("neu");
    // Plain text replaces the loaded document, so the remembered source must go with it.
    EXPECT_EQ(box.TextRTF(), "");
    // What is not RTF is loaded as the text it is.
    box.SetTextRTF("<b>kein RTF</b>");
    EXPECT_EQ(box.Text(), "<b>kein RTF</b>");
    EXPECT_EQ(Inspect(box).formatted, 0);
}

// Outside text in every form that a reader of markup would take for markup.
class HostileText : public testing::TestWithParam<QString> {};

TEST_P(HostileText, IsShownAsThePlainTextItIs) {
    RichTextBox box;
    box.SetText("Kopf:\r\n");
    // The text goes in at the caret behind an existing line, the way a message is appended, and
    // not through SetText.
    box.SetSelStart(box.TextLength());
    box.SetSelText(GetParam());
    QString expected = GetParam();
    // The order matters: CR LF is first reduced to LF so that it counts once, then lone CRs
    // follow, and only then does each LF become CR LF. Without the first step a pair would turn
    // into two breaks.
    expected.replace("\r\n", "\n").replace(u'\r', u'\n').replace("\n", "\r\n");
    EXPECT_EQ(box.Text(), "Kopf:\r\n" + expected);
    const Fragments f = Inspect(box);
    EXPECT_EQ(f.pictures, 0);
    EXPECT_EQ(f.anchors, 0);
    EXPECT_EQ(f.formatted, 0);
    // Inserting "{\\rtf1..." through the selection must not count as loading RTF either.
    EXPECT_EQ(box.TextRTF(), "");
}

// The last two values test size: one has over a million characters in a single line, the other
// turns every seven letters into a tagged line, which gives 149796 lines.
INSTANTIATE_TEST_SUITE_P(
    Box, HostileText,
    testing::Values(
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("<b>fett</b> <img src=\"file:///etc/passwd\"> &amp; & &lt;"),
        QStringLiteral("{\\rtf1\\ansi{\\b fett}\\par}"), QStringLiteral("\\'41\\u8364?"),
        QStringLiteral("<a href=\"javascript:alert(1)\">x</a>"),
        QStringLiteral("eins\nzwei\rdrei\r\n"), QStringLiteral("\\n \\| \\\\"),
        QString(1 << 20, u'x') + "<script>" + QString(1000, u'{'),
        QString(1 << 20, u'w').replace(QStringLiteral("wwwwwww"), QStringLiteral("<b>w</b>\n"))));

TEST(RichTextBox, LockedStopsTheUserButNotTheProgram) {
    RichTextBox box;
    box.SetText("abc");
    // The lock holds back only typed input; SetSelText still changes the text, so a program can
    // write to a box the user can't edit.
    box.SetLocked(true);
    box.SetSelStart(3);
    QTest::keyClick(&box, Qt::Key_X);
    EXPECT_EQ(box.Text(), "abc");
    box.SetSelText("d");
    EXPECT_EQ(box.Text(), "abcd");
    // No undo history is kept, so undo can't take back what the program wrote.
    EXPECT_FALSE(box.document()->isUndoRedoEnabled());
    box.SetLocked(false);
    box.SetSelStart(4);
    QTest::keyClick(&box, Qt::Key_X);
    EXPECT_EQ(box.Text(), "abcdx");
}

TEST(RichTextBox, ColoursMarginAndPointer) {
    RichTextBox box;
    box.SetBackColor(QColor(240, 240, 240));
    EXPECT_EQ(box.BackColor(), QColor(240, 240, 240));
    box.SetRightMargin(32000);
    EXPECT_EQ(box.lineWrapMode(), QTextEdit::FixedPixelWidth);
    // The margin is given in twips and the wrap width in pixels: at 15 twips per pixel, 32000
    // becomes 2133. A margin of 0 goes back to wrapping at the widget's width.
    EXPECT_EQ(box.lineWrapColumnOrWidth(), 32000 / box.TwipsPerPixelX());
    box.SetRightMargin(0);
    EXPECT_EQ(box.lineWrapMode(), QTextEdit::WidgetWidth);
    box.SetMousePointer(99);
    EXPECT_EQ(box.viewport()->cursor().shape(), Qt::PointingHandCursor);
    box.SetMousePointer(0);
    EXPECT_EQ(box.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST(RichTextBox, UpdateShowsItsSelectionAtTheEnd) {
    RichTextBox box;
    box.SetText("abc");
    {
        // While this object lives, selection calls work on a selection of their own and the
        // visible cursor stays at 0. The closing brace ends its life and moves the cursor, so the
        // scope decides when the change is seen.
        RichTextBox::Update update(box);
        box.SetSelStart(1);
        box.SetSelLength(1);
        box.SetSelText("XY");
        // One position before the replaced "b" plus the two new letters gives 3.
        EXPECT_EQ(box.SelStart(), 3); // read back inside
        EXPECT_EQ(box.textCursor().position(), 0);
    }
    EXPECT_EQ(box.Text(), "aXYc");
    EXPECT_EQ(box.textCursor().position(), 3);
}

// --- events -------------------------------------------------------------------------

struct RecordingEvents : RichTextBoxEvents {
    QStringList lines;
    // No key has the code -1, so by default nothing is swallowed.
    int16_t swallowKeyCode = -1;  // KeyDown answers 0 for this code
    int16_t swallowKeyAscii = -1; // KeyPress answers 0 for this character
    void Change() override { lines << "Change"; }
    void GotFocus() override { lines << "GotFocus"; }
    void KeyDown(int16_t& KeyCode, int16_t& Shift) override {
        lines << QStringLiteral("KeyDown %1 %2").arg(KeyCode).arg(Shift);
        // The argument is a reference, and setting it to 0 tells the box to drop the key. The line
        // is recorded first, so swallowed keys still appear in the log.
        if (KeyCode == swallowKeyCode)
            KeyCode = 0;
    }
    void KeyPress(int16_t& KeyAscii) override {
        lines << QStringLiteral("KeyPress %1").arg(KeyAscii);
        if (KeyAscii == swallowKeyAscii)
            KeyAscii = 0;
    }
    void MouseUp(int16_t Button, int16_t Shift, int32_t X, int32_t Y) override {
        lines << QStringLiteral("MouseUp %1 %2 %3 %4").arg(Button).arg(Shift).arg(X).arg(Y);
    }
    void OLEDragDrop(const QStringList& Files) override { lines << "Drop " + Files.join(u';'); }
};

TEST(RichTextBox, KeysAreRaisedAndCanBeSwallowed) {
    RichTextBox box;
    RecordingEvents events;
    box.SetEvents(&events);
    events.swallowKeyCode = 70; // Ctrl+F
    events.swallowKeyAscii = 13;
    QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_A);
    EXPECT_EQ(box.Text(), "a");
    // The Ctrl key itself comes first, as 17. Swallowed in KeyDown, F raises no KeyPress;
    // swallowed in KeyPress, Return inserts nothing. Only "a" gets through both and raises Change.
    EXPECT_EQ(events.lines, (QStringList{"KeyDown 17 2", "KeyDown 70 2", "KeyDown 13 0",
                                         "KeyPress 13", "KeyDown 65 0", "KeyPress 97", "Change"}));
    events.swallowKeyAscii = -1;
    events.lines.clear();
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Return, Qt::ControlModifier);
    // One kind of line break, whatever the modifier.
    EXPECT_EQ(box.Text(), "a\r\n\r\n");
    // With Ctrl held, Return arrives as character 10 instead of 13 but still inserts the same
    // break.
    EXPECT_TRUE(events.lines.contains("KeyPress 10"));
    events.lines.clear();
    QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
    // Ctrl+Space raises KeyPress 32 but no Change, so the blank isn't inserted.
    EXPECT_EQ(events.lines, (QStringList{"KeyDown 17 2", "KeyDown 32 2", "KeyPress 32"}));
}

TEST(RichTextBox, MouseAndFocusAreRaisedInTwips) {
    RichTextBox box;
    box.resize(200, 100);
    box.show();
    RecordingEvents events;
    // The sink is attached after the box is shown, so events from showing it aren't recorded.
    box.SetEvents(&events);
    QTest::mouseClick(box.viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(10, 20));
    const int32_t tx = box.TwipsPerPixelX();
    const int32_t ty = box.TwipsPerPixelY();
    EXPECT_TRUE(
        events.lines.contains(QStringLiteral("MouseUp 2 1 %1 %2").arg(10 * tx).arg(20 * ty)))
        << events.lines.join(u'\n').toStdString();
}

TEST(RichTextBox, DroppedFilesGoToTheSinkAndInsertNothing) {
    RichTextBox box;
    RecordingEvents events;
    box.SetEvents(&events);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.bas"), QUrl::fromLocalFile("/tmp/b c.txt")});
    // The drag has to be accepted on entering, or Qt would deliver no drop. Both events go to the
    // viewport, which is where a scroll area receives them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &drop);
    // The sink gets local paths instead of URLs, with the blank in the second name intact. The
    // full comparison also shows that no Change was raised.
    EXPECT_EQ(events.lines, QStringList{"Drop /tmp/a.bas;/tmp/b c.txt"});
    EXPECT_EQ(box.Text(), "");
}

// Makes the protected paste handler callable, so the test needs no clipboard.
struct PasteBox : RichTextBox {
    using RichTextBox::insertFromMimeData;
};

TEST(RichTextBox, PastedRichTextArrivesAsPlainText) {
    PasteBox box;
    QMimeData data;
    data.setHtml("<b>fett</b><img src=\"file:///x.png\">");
    // Both forms are offered, and "zwei" stands only in the plain one, so its arrival proves which
    // form was taken.
    data.setText("fett\nzwei");
    box.insertFromMimeData(&data);
    EXPECT_EQ(box.Text(), "fett\r\nzwei");
    EXPECT_EQ(Inspect(box).formatted, 0);
    EXPECT_EQ(Inspect(box).pictures, 0);
}

} // namespace
