/*
 * Turns RTF source into paragraphs of formatted runs in one forward pass. The main loop hands
 * braces, backslash escapes and plain stretches to their handlers. Decoded text goes to the
 * current paragraph, the font table, the colour table or nowhere, depending on the state of the
 * open group. An opening brace saves that state and the closing one restores it, so formatting and
 * destination end with their group. Fonts and colours are resolved as text is appended, so their
 * tables must come before the text that uses them.
 */
#include "platform/RtfReader.h"

#include "platform/ansi.h"

#include <algorithm>
#include <QHash>
#include <vector>

// The break goes between paragraphs, not after each, so n paragraphs give n - 1 breaks. A document
// ending in \par has an empty last paragraph, and its text therefore ends in CR LF.
QString RtfContent::PlainText() const {
    QString text;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            text += u"\r\n";
        for (const RtfRun& run : paragraphs[p].runs)
            text += run.text;
    }
    return text;
}

namespace {

// Where the text of the current group goes. It is part of the group state, so a skipped or table
// group returns to its parent's destination at its closing brace.
enum class Destination { Text, FontTable, ColorTable, Skip };

// The state a group inherits from its parent and restores on "}".
struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int32_t font = -1; // -1: the default font (\deff)
    // Half points as \fs gives them, so 24 is 12 points; 0 means no size was set.
    int32_t halfPoints = 0;
    int32_t foreground = 0; // colour table indexes
    int32_t background = 0;
    int32_t unicodeSkip = 1; // \uc: fallback characters after \u
    int32_t leftIndent = 0;  // twips

    void PlainCharacters() {
        bold = italic = underline = strike = false;
        font = -1;
        halfPoints = 0;
        foreground = background = 0;
    }
};

// Destinations whose text is never shown.
bool IsSkippedDestination(const QString& word) {
    // The result part of a field is not listed, so a field shows its result while its instruction
    // (fldinst) is dropped.
    static const QStringList skipped = {
        "info",      "stylesheet", "pict",      "object",     "header",
        "headerl",   "headerr",    "headerf",   "footer",     "footerl",
        "footerr",   "footerf",    "footnote",  "annotation", "atnid",
        "atnauthor", "xe",         "tc",        "txe",        "rxe",
        "fldinst",   "datafield",  "themedata", "listtable",  "listoverridetable",
        "rsidtbl",   "generator",  "filetbl",   "revtbl",     "private",
        "objdata",   "shppict",    "nonshppict"};
    return skipped.contains(word);
}

// Underline styles that all read as underlined.
bool IsUnderlineWord(const QString& word) {
    static const QStringList words = {"ul",       "uld",   "uldash",  "uldashd",
                                      "uldashdd", "uldb",  "ulhwave", "ulldash",
                                      "ulth",     "ulthd", "ulw",     "ulwave"};
    return words.contains(word);
}

// Returns a null QChar for a word that names no character; Word relies on that to ignore unknown
// control words.
QChar NamedCharacter(const QString& word) {
    static const QHash<QString, char16_t> named = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", 0x2003},
        {"enspace", 0x2002},   {"qmspace", 0x2005},   {"tab", u'\t'}};
    return QChar(named.value(word, 0));
}

// Returns -1 for anything that is not a hex digit, which is how HexCharacter finds the end of its
// digits.
int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

class Reader {
public:
    // Starts with one empty paragraph, so the calls to paragraphs.last() are valid even for empty
    // input.
    explicit Reader(const QString& in) : in_(in) { content_.paragraphs.append(RtfParagraph{}); }

    RtfContent Read() {
        while (pos_ < in_.size() && !done_) {
            const QChar c = in_[pos_];
            if (c == u'{') {
                ++pos_;
                stack_.push_back(state_);
                skip_ = 0;
            } else if (c == u'}') {
                ++pos_;
                CloseGroup();
            } else if (c == u'\\') {
                ++pos_;
                Control();
            } else if (c == u'\r' || c == u'\n') {
                ++pos_; // line breaks of the RTF source are not text
            } else {
                PlainText();
            }
        }
        // Once the outermost group has closed, state_ is back to the values from before it, so the
        // indent saved by CloseGroup is used. Input that ends without the closing brace still has
        // its indent in state_.
        content_.paragraphs.last().leftIndent = done_ ? finalIndent_ : state_.leftIndent;
        // Moves the result out, so a Reader can be read only once.
        return std::move(content_);
    }

private:
    void CloseGroup() {
        skip_ = 0;
        // Must run before the state is restored, while the destination is still that of the
        // closing group. It stores a font whose name lacks the closing semicolon.
        if (state_.destination == Destination::FontTable)
            FinishFont();
        if (stack_.empty())
            return; // a stray "}" before any group
        if (stack_.size() == 1) {
            finalIndent_ = state_.leftIndent;
            done_ = true; // the document's own group has ended
        }
        state_ = stack_.back();
        stack_.pop_back();
    }

    // Takes the whole stretch up to the next special character, so ordinary text becomes one Emit
    // call instead of one per character.
    void PlainText() {
        const qsizetype start = pos_;
        while (pos_ < in_.size()) {
            const QChar c = in_[pos_];
            if (c == u'\\' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n')
                break;
            ++pos_;
        }
        qsizetype from = start;
        const qsizetype dropped = std::min<qsizetype>(skip_, pos_ - start);
        skip_ -= int32_t(dropped);
        from += dropped;
        Emit(QStringView(in_).mid(from, pos_ - from));
    }

    void Control() {
        if (pos_ >= in_.size())
            return;
        const QChar c = in_[pos_];
        if (!IsAsciiLetter(c)) {
            ++pos_;
            Symbol(c);
            return;
        }
        const qsizetype nameStart = pos_;
        while (pos_ < in_.size() && IsAsciiLetter(in_[pos_]))
            ++pos_;
        const QString name = in_.mid(nameStart, pos_ - nameStart);
        bool hasParam = false;
        const int32_t param = Parameter(hasParam);
        // Only one blank belongs to the word; a second one is text, so "\b  x" yields " x".
        if (pos_ < in_.size() && in_[pos_] == u' ')
            ++pos_; // the blank that ends a control word
        Word(name, hasParam, param);
    }

    // The optional signed number after a control word, held in 32 bits.
    int32_t Parameter(bool& hasParam) {
        const bool negative = pos_ + 1 < in_.size() && in_[pos_] == u'-' && in_[pos_ + 1].isDigit();
        if (negative)
            ++pos_;
        int64_t value = 0;
        while (pos_ < in_.size() && in_[pos_] >= u'0' && in_[pos_] <= u'9') {
            hasParam = true;
            // Capping at each digit keeps the 64-bit product from overflowing however long the
            // number is, and the negated value still fits in 32 bits.
            value = std::min<int64_t>(value * 10 + (in_[pos_].unicode() - u'0'), INT32_MAX);
            ++pos_;
        }
        return int32_t(negative ? -value : value);
    }

    void Symbol(QChar c) {
        // Handled before the skip count below, because the hex digits must be consumed even when
        // the character is dropped as fallback.
        if (c == u'\'') {
            HexCharacter();
            return;
        }
        if (c == u'*') {
            // Skips the rest of the group whatever word follows, even one that Word knows.
            state_.destination = Destination::Skip;
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (c.unicode()) {
        case u'\\':
        case u'{':
        case u'}':
            Emit(QStringView(&c, 1));
            break;
        case u'~':
            EmitCharacter(QChar(0x00A0));
            break;
        case u'_':
            EmitCharacter(QChar(0x2011));
            break;
        case u'\r':
        case u'\n':
            // A backslash before a source line break acts as \par. For CR LF the LF is left to the
            // main loop, which ignores it, so only one paragraph ends.
            Paragraph();
            break;
        default:
            break; // \- (optional hyphen), \| and the like show nothing
        }
    }

    void HexCharacter() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
            value = value * 16 + HexValue(in_[pos_]);
            ++pos_;
            ++digits;
        }
        // The digits are already consumed here, so a dropped escape leaves nothing behind as text.
        // The whole escape counts as one fallback character.
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // Both digits are needed: \'e9 gives 14 * 16 + 9 = 233, while an escape with fewer digits
        // yields nothing.
        if (digits == 2)
            EmitCharacter(ansi::FromByte(uchar(value)));
    }

    void Word(const QString& name, bool hasParam, int32_t param) {
        // Comes before the Skip test because skipped groups can hold binary data too, and a brace
        // in it would otherwise upset the group nesting. The length is clamped to the input that
        // remains.
        if (name == u"bin") {
            // Binary data of param characters follows; it is never text.
            pos_ += std::clamp<qsizetype>(param, 0, in_.size() - pos_);
            return;
        }
        if (state_.destination == Destination::Skip)
            return;
        // A control word counts as one fallback character and has no effect when dropped.
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || param != 0;
        // Destination words are tested first and the two tables next, so that inside the font
        // table \f opens an entry instead of changing the font of the text.
        if (name == u"fonttbl")
            state_.destination = Destination::FontTable;
        else if (name == u"colortbl")
            state_.destination = Destination::ColorTable;
        else if (IsSkippedDestination(name))
            state_.destination = Destination::Skip;
        else if (state_.destination == Destination::FontTable)
            FontTableWord(name, param);
        else if (state_.destination == Destination::ColorTable)
            ColorTableWord(name, param);
        else if (name == u"b")
            state_.bold = on;
        else if (name == u"i")
            state_.italic = on;
        else if (IsUnderlineWord(name))
            state_.underline = on;
        else if (name == u"ulnone")
            state_.underline = false;
        else if (name == u"strike")
            state_.strike = on;
        else if (name == u"plain")
            state_.PlainCharacters();
        else if (name == u"f")
            state_.font = hasParam ? param : -1;
        else if (name == u"deff")
            defaultFont_ = param;
        else if (name == u"fs" && param > 0)
            state_.halfPoints = std::min(param, 3276); // at most 1638 points
        else if (name == u"cf")
            state_.foreground = param;
        else if (name == u"cb" || name == u"highlight")
            state_.background = param;
        else if (name == u"par" || name == u"line")
            Paragraph();
        else if (name == u"pard")
            state_.leftIndent = 0;
        else if (name == u"li")
            state_.leftIndent = std::clamp(param, -31680, 31680); // 22 inches
        else if (name == u"uc")
            state_.unicodeSkip = std::clamp(param, 0, 16);
        else if (name == u"u")
            UnicodeCharacter(hasParam, param);
        else if (QChar named = NamedCharacter(name); !named.isNull())
            EmitCharacter(named);
    }

    void FontTableWord(const QString& name, int32_t param) {
        if (name != u"f")
            return;
        // Stores an entry still open from before, so a missing semicolon does not merge two font
        // names.
        FinishFont();
        fontEntry_ = param;
    }

    void ColorTableWord(const QString& name, int32_t param) {
        const int value = std::clamp(param, 0, 255);
        if (name == u"red")
            red_ = value;
        else if (name == u"green")
            green_ = value;
        else if (name == u"blue")
            blue_ = value;
        else
            return;
        // Tells a given black (\red0\green0\blue0;) from an empty entry (;), which has no colour
        // of its own.
        colourGiven_ = true;
    }

    void UnicodeCharacter(bool hasParam, int32_t param) {
        if (!hasParam)
            return;
        // A signed 16-bit value: -4064 is U+F020.
        const int32_t code = param < 0 ? param + 65536 : param;
        EmitCharacter(code >= 0 && code <= 0xFFFF ? QChar(char16_t(code)) : QChar(0xFFFD));
        skip_ = state_.unicodeSkip;
    }

    // Does nothing but clear the name when no entry is open, so it can be called at the semicolon
    // and again at the closing brace.
    void FinishFont() {
        if (fontEntry_ >= 0)
            fonts_.insert(fontEntry_, fontName_.trimmed());
        fontEntry_ = -1;
        fontName_.clear();
    }

    void FinishColour() {
        // Appended even when empty, because \cf and \cb count entries by position.
        // "{\colortbl;\red255;}" gives an invalid colour at index 0 and red at index 1.
        colours_.append(colourGiven_ ? QColor(red_, green_, blue_) : QColor());
        red_ = green_ = blue_ = 0;
        colourGiven_ = false;
    }

    // One character from an escape: a line break written this way ends the
    // paragraph as \par does (CR LF once).
    void EmitCharacter(QChar c) {
        const bool cr = c == u'\r';
        const bool lineBreak =
            cr || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (lineBreak && state_.destination == Destination::Text) {
            if (!(c == u'\n' && afterCr_))
                Paragraph();
            // Must follow Paragraph, which clears the flag. For \'0d\'0a the CR ends the paragraph
            // and sets it, then the LF finds it set and adds nothing.
            afterCr_ = cr;
            return;
        }
        Emit(QStringView(&c, 1));
    }

    void Emit(QStringView text) {
        if (text.isEmpty())
            return;
        afterCr_ = false;
        switch (state_.destination) {
        case Destination::Text:
            AppendRun(text);
            break;
        case Destination::FontTable:
            for (QChar c : text) {
                // Characters after the semicolon are ignored until the next \f opens an entry.
                if (c == u';')
                    FinishFont();
                else if (fontEntry_ >= 0)
                    fontName_ += c;
            }
            break;
        case Destination::ColorTable:
            for (QChar c : text)
                if (c == u';')
                    FinishColour();
            break;
        case Destination::Skip:
            break;
        }
    }

    QColor Colour(int32_t index) const {
        // An index outside the table gives an invalid colour, the same as an empty entry.
        return index >= 0 && index < colours_.size() ? colours_[index] : QColor();
    }

    RtfCharFormat CurrentFormat() const {
        RtfCharFormat f;
        f.bold = state_.bold;
        f.italic = state_.italic;
        f.underline = state_.underline;
        f.strike = state_.strike;
        // A font number missing from the table gives an empty name.
        f.fontName = fonts_.value(state_.font >= 0 ? state_.font : defaultFont_);
        f.halfPoints = state_.halfPoints;
        f.foreground = Colour(state_.foreground);
        f.background = Colour(state_.background);
        return f;
    }

    void AppendRun(QStringView text) {
        QList<RtfRun>& runs = content_.paragraphs.last().runs;
        RtfCharFormat format = CurrentFormat();
        // Text in an unchanged format extends the last run, so "a\b0 b" outside bold stays the
        // single run "ab".
        if (!runs.isEmpty() && runs.last().format == format)
            runs.last().text += text;
        else
            runs.append(RtfRun{text.toString(), std::move(format)});
    }

    void Paragraph() {
        if (state_.destination != Destination::Text)
            return;
        afterCr_ = false;
        // The indent in force at the end of a paragraph counts, so \li may come after the
        // paragraph's text has begun.
        content_.paragraphs.last().leftIndent = state_.leftIndent;
        content_.paragraphs.append(RtfParagraph{});
    }

    // Held by reference: the source string must outlive the Reader.
    const QString& in_;
    qsizetype pos_ = 0;
    bool done_ = false;
    GroupState state_;
    std::vector<GroupState> stack_;
    RtfContent content_;
    int32_t finalIndent_ = 0;
    // \u fallback characters still to drop.
    int32_t skip_ = 0;
    bool afterCr_ = false;

    QHash<int32_t, QString> fonts_;
    int32_t defaultFont_ = 0;
    // -1 while no font entry is open; text in the font table is then discarded.
    int32_t fontEntry_ = -1;
    QString fontName_;

    QList<QColor> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourGiven_ = false;
};

} // namespace

namespace RtfReader {

// Leading blanks, tabs and line breaks are allowed, and Read ignores the breaks but would take
// blanks before the brace as text.
bool IsRtf(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() &&
           (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    return QStringView(text).mid(i).startsWith(u"{\\rtf");
}

RtfContent Read(const QString& rtf) {
    return Reader(rtf).Read();
}

} // namespace RtfReader
