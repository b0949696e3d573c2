/*
 * A text control that counts positions the way its callers do, with two characters (CR LF) for
 * each line break, on top of a Qt document that counts one. DocumentPosition and ControlPosition
 * convert between the two, and the selection, search and range methods go through them. Selection
 * methods work on a copy from Cursor and hand it back with SetCursor, which lets BeginUpdate and
 * EndUpdate hold the visible cursor still during a batch. Text typed over, pasted or loaded ends
 * up in InsertPlain, while keys, mouse and drops are first or also offered to the events_ object,
 * which may be null.
 */
#include "platform/RichTextBox.h"

#include "platform/RtfReader.h"
#include "platform/VbError.h"

#include <algorithm>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A format for text: never a picture, an anchor or a tool tip, whatever the
// character it was taken from carried.
QTextCharFormat TextFormat(QTextCharFormat format) {
    format.setObjectType(QTextFormat::NoObject);
    for (int property :
         {int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight),
          int(QTextFormat::IsAnchor), int(QTextFormat::AnchorHref), int(QTextFormat::AnchorName),
          int(QTextFormat::TextToolTip)})
        format.clearProperty(property);
    return format;
}

// Inserts plain text at the cursor: each line break becomes one block break,
// and the characters Qt reads as objects or frames become U+FFFD.
void InsertPlain(QTextCursor& cursor, const QString& text, const QTextCharFormat& format) {
    QString line;
    const auto flush = [&] {
        // Text is gathered per line and inserted in one call, not character by character.
        if (!line.isEmpty())
            cursor.insertText(line, format);
        line.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            flush();
            // The new block takes over the current block format, so an indent carries on across
            // breaks inside one text.
            cursor.insertBlock(cursor.blockFormat(), format);
            // CR LF counts as one break: "a\r\nb" gives two blocks, but "a\n\rb" gives three.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1) {
            // One character replaces one character, so the positions of the text behind it don't
            // shift.
            line += QChar(QChar::ReplacementCharacter);
        } else {
            line += QChar(c);
        }
    }
    flush();
}

// Font name, size and colours are set only when the source gives them; otherwise the control's own
// font and palette show through. Sizes come in half points: 25 becomes 12.5 points.
QTextCharFormat CharFormat(const RtfCharFormat& rtf) {
    QTextCharFormat f;
    if (rtf.bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(rtf.italic);
    f.setFontUnderline(rtf.underline);
    f.setFontStrikeOut(rtf.strike);
    if (!rtf.fontName.isEmpty())
        f.setFontFamilies(QStringList{rtf.fontName});
    if (rtf.halfPoints > 0)
        f.setFontPointSize(rtf.halfPoints / 2.0);
    if (rtf.foreground.isValid())
        f.setForeground(rtf.foreground);
    if (rtf.background.isValid())
        f.setBackground(rtf.background);
    return f;
}

int16_t VbShift(Qt::KeyboardModifiers m) {
    // The bits add up: Shift with Alt gives 1 + 4 = 5.
    return int16_t((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                   (m & Qt::AltModifier ? 4 : 0));
}

int16_t VbButton(Qt::MouseButtons b) {
    return int16_t((b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) |
                   (b & Qt::MiddleButton ? 4 : 0));
}

// The language's key code of a key, 0 for keys without one here.
int16_t VbKeyCode(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return int16_t(key); // the same codes
    // F1 gives 112 and F12 gives 123.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return int16_t(112 + key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Menu:
        return 93;
    default:
        return 0;
    }
}

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // Long words run past the edge instead of breaking anywhere: Qt's
    // fall-back break takes time quadratic in the word's length (minutes for
    // a word of 1 MiB).
    setWordWrapMode(QTextOption::WordWrap);
    // Without tracking, Qt sends moves only while a button is down.
    viewport()->setMouseTracking(true);
    // This fires for changes made by code as well as by the user, so a Change handler that edits
    // the text is called again.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (events_)
            events_->Change();
    });
}

// During an update the selection lives in cursor_ and the view's own cursor is out of date.
// Selection code must use Cursor and SetCursor, not textCursor directly.
QTextCursor RichTextBox::Cursor() const {
    return updateDepth_ > 0 ? cursor_ : textCursor();
}

void RichTextBox::SetCursor(const QTextCursor& cursor) {
    if (updateDepth_ > 0)
        cursor_ = cursor;
    else
        setTextCursor(cursor);
}

void RichTextBox::BeginUpdate() {
    // Updates nest; only the outermost one takes the cursor and opens the edit block.
    if (updateDepth_++ > 0)
        return;
    cursor_ = textCursor();
    // The edit block is counted by the document, not by the cursor, so a temporary cursor can open
    // it and another can close it in EndUpdate.
    QTextCursor(document()).beginEditBlock();
}

void RichTextBox::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    QTextCursor(document()).endEditBlock();
    setTextCursor(cursor_);
    cursor_ = QTextCursor();
}

// --- text and positions ------------------------------------------------------

QString RichTextBox::Text() const {
    QString text;
    text.reserve(TextLength());
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            text += CrLf;
        text += b.text();
    }
    return text;
}

void RichTextBox::SetText(const QString& text) {
    // The stored RTF source no longer belongs to the content once plain text is loaded.
    loadedRtf_.clear();
    document()->clear();
    QTextCursor c(document());
    InsertPlain(c, text, QTextCharFormat());
    c.setPosition(0);
    SetCursor(c);
}

// For "ab", break, "c" the document counts 5 characters in 2 blocks, and 5 + 2 - 2 = 5 is the
// length of "ab\r\nc". An empty document gives 1 + 1 - 2 = 0.
int32_t RichTextBox::TextLength() const {
    // Every block but the last ends with a break of two positions; the
    // document counts one character per break, the last one included.
    return int32_t(document()->characterCount() + document()->blockCount() - 2);
}

// With "ab\r\ncd", position 4 (the "c") falls in block 1, which starts at document position 3, and
// gives 3. Position 3, between CR and LF, still belongs to block 0 and is held at 2, the end of
// "ab". Positions out of range are clamped.
int RichTextBox::DocumentPosition(int32_t pos) const {
    const QTextDocument* doc = document();
    pos = std::clamp(pos, 0, TextLength());
    // The last block whose control start (its position plus one for each
    // break before it) is at or before pos.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        // Rounding up is needed: with lo = 0 and hi = 1, a mid of 0 would set lo to 0 again and
        // the loop would never end.
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    // A position between CR and LF stands before the break.
    return block.position() + std::min(pos - (block.position() + lo), block.length() - 1);
}

int32_t RichTextBox::ControlPosition(int documentPosition) const {
    // Each break before the position adds one, and the block number is the count of those breaks:
    // document position 3 in block 1 becomes 4.
    return documentPosition + document()->findBlock(documentPosition).blockNumber();
}

QString RichTextBox::TextRange(int32_t start, int32_t length) const {
    const int32_t total = TextLength();
    start = std::clamp(start, 0, total);
    // A negative length means up to the end of the text.
    const int32_t end = length < 0 ? total : std::min(total, start + length);
    // Collecting starts at the beginning of the block, and the final mid cuts the front off. That
    // way a range may start inside a break: from position 3 of "ab\r\ncd" the result begins with
    // the LF.
    QTextBlock block = document()->findBlock(DocumentPosition(start));
    const int32_t blockStart = ControlPosition(block.position());
    QString text;
    int32_t covered = blockStart;
    while (covered < end) {
        text += block.text();
        covered += block.length() - 1;
        // length() includes the block's end, which is why 1 is taken off for the text and 2 added
        // for CR LF.
        block = block.next();
        if (!block.isValid() || covered >= end)
            break;
        text += CrLf;
        covered += 2;
    }
    return text.mid(start - blockStart, end - start);
}

// The line is a whole paragraph, not a wrapped row on screen, and its length leaves out the break.
std::pair<int32_t, int32_t> RichTextBox::LineRange(int32_t pos) const {
    const QTextBlock block = document()->findBlock(DocumentPosition(pos));
    return {ControlPosition(block.position()), block.length() - 1};
}

void RichTextBox::SetTextRTF(const QString& rtf) {
    if (!RtfReader::IsRtf(rtf)) {
        SetText(rtf);
        return;
    }
    ShowContent(RtfReader::Read(rtf));
    // Set only after RTF was read; the plain-text path above leaves it empty through SetText.
    loadedRtf_ = rtf;
}

void RichTextBox::ShowContent(const RtfContent& content) {
    document()->clear();
    QTextCursor c(document());
    c.beginEditBlock();
    for (qsizetype p = 0; p < content.paragraphs.size(); ++p) {
        const RtfParagraph& paragraph = content.paragraphs[p];
        QTextBlockFormat block;
        // Indents are in twips: 720 at 15 twips per pixel makes a margin of 48 pixels.
        block.setLeftMargin(double(paragraph.leftIndent) / TwipsPerPixelX());
        // A cleared document still has one empty block. The first paragraph uses it, since
        // inserting a block would leave an empty line at the top.
        if (p == 0)
            c.setBlockFormat(block);
        else
            c.insertBlock(block, QTextCharFormat());
        for (const RtfRun& run : paragraph.runs)
            InsertPlain(c, run.text, CharFormat(run.format));
    }
    c.endEditBlock();
    c.setPosition(0);
    SetCursor(c);
}

// --- selection ---------------------------------------------------------------

int32_t RichTextBox::SelStart() const {
    return ControlPosition(Cursor().selectionStart());
}

int32_t RichTextBox::SelLength() const {
    const QTextCursor c = Cursor();
    // Both ends are converted before subtracting, so each selected break counts as 2, not 1.
    return ControlPosition(c.selectionEnd()) - ControlPosition(c.selectionStart());
}

void RichTextBox::SetSelStart(int32_t start) {
    if (start < 0)
        throw VbError(380, "Ungültiger Eigenschaftswert");
    // Setting the start drops the selection, so callers set SelStart first and SelLength after it.
    SetSelection(start, 0);
}

void RichTextBox::SetSelLength(int32_t length) {
    if (length < 0)
        throw VbError(380, "Ungültiger Eigenschaftswert");
    SetSelection(SelStart(), length);
}

void RichTextBox::SetSelection(int32_t start, int32_t length) {
    start = std::clamp(start, 0, TextLength());
    QTextCursor c = Cursor();
    c.setPosition(DocumentPosition(start));
    // The first call places the anchor, this one moves only the cursor. An end past the text is
    // clamped by DocumentPosition.
    c.setPosition(DocumentPosition(start + length), QTextCursor::KeepAnchor);
    SetCursor(c);
}

QString RichTextBox::SelText() const {
    return TextRange(SelStart(), SelLength());
}

void RichTextBox::SetSelText(const QString& text) {
    QTextCursor c = Cursor();
    QTextCharFormat format = c.charFormat();
    if (c.hasSelection()) {
        QTextCursor first(document());
        // A cursor's format is that of the character before it, so it has to stand one past the
        // start to give the format of the first selected character.
        first.setPosition(c.selectionStart() + 1);
        format = first.charFormat();
    }
    // Removal and insertion form one edit block, so one undo step takes both back.
    c.beginEditBlock();
    c.removeSelectedText();
    // The format may come from a picture or link that is being replaced; TextFormat strips that
    // part.
    InsertPlain(c, text, TextFormat(format));
    c.endEditBlock();
    // The cursor ends up behind the inserted text with nothing selected.
    SetCursor(c);
}

// Reads one property over the selection: the common value, or nullopt when parts differ, as with
// one bold and one normal word. Without a selection it is the format at the cursor.
template <typename T, typename Read> std::optional<T> RichTextBox::SelValue(Read read) const {
    const QTextCursor c = Cursor();
    if (!c.hasSelection())
        return read(c.charFormat());
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    std::optional<T> value;
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end;
         b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The first and last block can hold fragments that lie wholly outside the selection;
            // they must not count.
            if (f.position() + f.length() <= start || f.position() >= end)
                continue;
            const T v = read(f.charFormat());
            if (value && *value != v)
                return std::nullopt;
            value = v;
        }
    }
    // A selection of nothing but breaks has no fragments, so the cursor's format answers.
    return value ? value : std::optional<T>(read(c.charFormat()));
}

template <typename Setter, typename Value>
void RichTextBox::MergeProperty(Setter set, const Value& value) {
    // The format carries just the one property, so merging leaves the other properties of the
    // selected text alone.
    QTextCharFormat format;
    (format.*set)(value);
    QTextCursor c = Cursor();
    c.mergeCharFormat(format);
    // Without a selection the merged format exists only in this cursor copy; handing it back makes
    // it apply to text inserted next.
    SetCursor(c);
}

std::optional<bool> RichTextBox::SelBold() const {
    // Weights from DemiBold up read as bold, though SetSelBold writes only Bold or Normal.
    return SelValue<bool>(
        [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; });
}

void RichTextBox::SetSelBold(bool value) {
    MergeProperty(&QTextCharFormat::setFontWeight, int(value ? QFont::Bold : QFont::Normal));
}

std::optional<bool> RichTextBox::SelItalic() const {
    return SelValue<bool>([](const QTextCharFormat& f) { return f.fontItalic(); });
}

void RichTextBox::SetSelItalic(bool value) {
    MergeProperty(&QTextCharFormat::setFontItalic, value);
}

std::optional<bool> RichTextBox::SelUnderline() const {
    return SelValue<bool>([](const QTextCharFormat& f) { return f.fontUnderline(); });
}

void RichTextBox::SetSelUnderline(bool value) {
    MergeProperty(&QTextCharFormat::setFontUnderline, value);
}

std::optional<bool> RichTextBox::SelStrikeThru() const {
    return SelValue<bool>([](const QTextCharFormat& f) { return f.fontStrikeOut(); });
}

void RichTextBox::SetSelStrikeThru(bool value) {
    MergeProperty(&QTextCharFormat::setFontStrikeOut, value);
}

std::optional<QColor> RichTextBox::SelColor() const {
    const QColor text = palette().color(QPalette::Text);
    return SelValue<QColor>([&](const QTextCharFormat& f) {
        return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : text;
    });
}

void RichTextBox::SetSelColor(const QColor& value) {
    // An invalid colour stores the palette's present text colour as a fixed value, which doesn't
    // follow a later palette change.
    MergeProperty(&QTextCharFormat::setForeground,
                  QBrush(value.isValid() ? value : palette().color(QPalette::Text)));
}

std::optional<QString> RichTextBox::SelFontName() const {
    const QString own = font().family();
    return SelValue<QString>([&](const QTextCharFormat& f) {
        // Only the first family of a fallback list is reported.
        const QStringList families = f.fontFamilies().toStringList();
        return families.isEmpty() ? own : families.first();
    });
}

void RichTextBox::SetSelFontName(const QString& value) {
    MergeProperty(&QTextCharFormat::setFontFamilies, QStringList{value});
}

std::optional<double> RichTextBox::SelFontSize() const {
    const double own = font().pointSizeF();
    return SelValue<double>(
        [&](const QTextCharFormat& f) { return f.fontPointSize() > 0 ? f.fontPointSize() : own; });
}

void RichTextBox::SetSelFontSize(double points) {
    MergeProperty(&QTextCharFormat::setFontPointSize, points);
}

std::optional<int32_t> RichTextBox::SelIndent() const {
    const QTextCursor c = Cursor();
    // The block holding the selection's end counts too, even when the selection stops right at its
    // start.
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    std::optional<int32_t> value;
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        // Margins are stored as fractions of a pixel, so rounding restores the twips that were
        // set: 100 twips at 15 per pixel are stored as 6.67 and read back as 100.
        const int32_t v = int32_t(qRound(b.blockFormat().leftMargin() * TwipsPerPixelX()));
        if (value && *value != v)
            return std::nullopt;
        value = v;
        if (b == last)
            break;
    }
    return value;
}

void RichTextBox::SetSelIndent(int32_t twips) {
    QTextBlockFormat f;
    f.setLeftMargin(double(twips) / TwipsPerPixelX());
    QTextCursor c = Cursor();
    c.mergeBlockFormat(f);
    SetCursor(c);
}

void RichTextBox::InsertPicture(const QImage& picture, const QString& name) {
    // The picture's address in the document is built from its name. A second picture with the same
    // name replaces the first one's resource, so different pictures need different names.
    const QString url =
        QStringLiteral("qvl-picture:") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    document()->addResource(QTextDocument::ImageResource, QUrl(url), picture);
    QTextImageFormat f;
    f.setName(url);
    f.setWidth(picture.width());
    f.setHeight(picture.height());
    QTextCursor c = Cursor();
    c.beginEditBlock();
    // The picture takes the place of the selection, in the same undo step.
    c.removeSelectedText();
    c.insertImage(f);
    c.endEditBlock();
    SetCursor(c);
}

// --- find and pointing --------------------------------------------------------

int32_t RichTextBox::Find(const QString& text, int32_t start, int32_t end, int32_t options) {
    const int32_t total = TextLength();
    start = std::clamp(start, 0, total);
    // A negative end searches to the end of the text; an end before start is raised to start,
    // which leaves an empty range.
    end = end < 0 ? total : std::clamp(end, start, total);
    if (text.isEmpty())
        return -1;
    // One character more on each side, to tell whole words.
    const int32_t from = std::max(0, start - 1);
    // For start 5 and end 9, from is 4 and hay covers positions 4 to 9. Breaks stand in it as CR
    // LF, so indexes plus from are control positions.
    const QString hay = TextRange(from, end - from + 1);
    const Qt::CaseSensitivity cs = options & rtfMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search starts past the extra character in front, and a match must finish by end, so the
    // extra characters are never part of a result.
    for (qsizetype i = hay.indexOf(text, start - from, cs); i >= 0 && i + text.size() <= end - from;
         i = hay.indexOf(text, i + 1, cs)) {
        const qsizetype after = i + text.size();
        if (options & rtfWholeWord) {
            // i is 0 only when from is 0 too, so the first test keeps hay[i - 1] in range.
            const bool startsWord = from + i == 0 || !IsWordCharacter(hay[i - 1]);
            // hay ends right after the match only at the end of the whole text, which also ends a
            // word.
            const bool endsWord = after >= hay.size() || !IsWordCharacter(hay[after]);
            if (!startsWord || !endsWord)
                continue;
        }
        const int32_t found = from + int32_t(i);
        if (!(options & rtfNoHighlight))
            SetSelection(found, int32_t(text.size()));
        return found;
    }
    return -1;
}

int32_t RichTextBox::CharFromPos(QPoint point) const {
    const QTextCursor c = cursorForPosition(point);
    int pos = c.position();
    // The cursor stands at the nearer edge; a point left of it lies on the
    // character before.
    if (pos > c.block().position() && point.x() < cursorRect(c).x())
        --pos;
    return ControlPosition(pos);
}

// --- appearance ---------------------------------------------------------------

QColor RichTextBox::BackColor() const {
    return palette().color(QPalette::Base);
}

void RichTextBox::SetBackColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

void RichTextBox::SetLocked(bool locked) {
    setReadOnly(locked);
    // Switching undo off also clears the history, so locking loses the earlier undo steps. Code
    // can still change the text of a locked control.
    document()->setUndoRedoEnabled(!locked);
}

void RichTextBox::SetRightMargin(int32_t twips) {
    rightMargin_ = twips;
    if (twips <= 0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The division drops the remainder: at 15 twips per pixel, 3000 and 3010 both wrap at 200
    // pixels.
    setLineWrapColumnOrWidth(twips / TwipsPerPixelX());
}

void RichTextBox::SetMousePointer(int16_t value) {
    mousePointer_ = value;
    // The text area is the viewport, so the pointer has to be set there.
    viewport()->setCursor(value == 99 ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

int32_t RichTextBox::TwipsPerPixelX() const {
    // 1440 twips make an inch: 96 dpi gives 15, 144 dpi gives 10. The lower limit of 1 keeps the
    // divisions by this value valid.
    return std::max(1, qRound(1440.0 / logicalDpiX()));
}

int32_t RichTextBox::TwipsPerPixelY() const {
    return std::max(1, qRound(1440.0 / logicalDpiY()));
}

// --- events -------------------------------------------------------------------

void RichTextBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (events_) {
        const int16_t code = VbKeyCode(event->key());
        int16_t keyCode = code;
        int16_t shift = VbShift(event->modifiers());
        events_->KeyDown(keyCode, shift);
        // A handler swallows the key by setting its code to 0. Keys that had no code to begin with
        // go on as usual.
        if (code != 0 && keyCode == 0) {
            event->accept();
            return;
        }
        const QString typed = event->text();
        // KeyPress is raised only for Enter and for keys that yield exactly one character, so
        // arrows and function keys skip it. Enter gives 13, with Ctrl 10.
        if (enter || typed.size() == 1) {
            const int16_t ascii = enter ? (event->modifiers() & Qt::ControlModifier ? 10 : 13)
                                        : int16_t(typed[0].unicode());
            int16_t keyAscii = ascii;
            events_->KeyPress(keyAscii);
            // A handler that changes the code replaces the key: 0 drops it, another value is
            // inserted as that character unless the control is read-only. Either way Qt doesn't
            // see the original key.
            if (keyAscii != ascii) {
                if (keyAscii != 0 && !isReadOnly())
                    SetSelText(QString(QChar(char16_t(keyAscii))));
                event->accept();
                return;
            }
        }
    }
    if (enter && !isReadOnly()) {
        // One kind of line break only (Qt would make Shift+Enter another).
        SetSelText(CrLf);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextBox::RaiseMouse(void (RichTextBoxEvents::*raise)(int16_t, int16_t, int32_t, int32_t),
                             QMouseEvent* event) {
    if (!events_)
        return;
    // A move has no button of its own, so it reports the ones held down; press and release report
    // the one that changed.
    const Qt::MouseButtons buttons =
        event->type() == QEvent::MouseMove ? event->buttons() : Qt::MouseButtons(event->button());
    // Positions go out in twips: pixel 10 at 15 twips per pixel is 150.
    const QPoint p = event->position().toPoint();
    (events_->*raise)(VbButton(buttons), VbShift(event->modifiers()), p.x() * TwipsPerPixelX(),
                      p.y() * TwipsPerPixelY());
}

void RichTextBox::mousePressEvent(QMouseEvent* event) {
    // Qt handles the click first, so a handler that reads the selection finds it already updated.
    QTextEdit::mousePressEvent(event);
    RaiseMouse(&RichTextBoxEvents::MouseDown, event);
}

void RichTextBox::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    RaiseMouse(&RichTextBoxEvents::MouseMove, event);
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    RaiseMouse(&RichTextBoxEvents::MouseUp, event);
}

void RichTextBox::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (events_)
        events_->GotFocus();
}

QStringList RichTextBox::DroppedFiles(const QMimeData* data) const {
    QStringList files;
    // Without an events object nobody could receive files, so the empty list sends the drag down
    // Qt's normal path.
    if (!events_ || !data)
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

void RichTextBox::dragEnterEvent(QDragEnterEvent* event) {
    // Enter, move and drop ask the same question, so a drag accepted here is also handled as files
    // when it is dropped.
    if (DroppedFiles(event->mimeData()).isEmpty())
        QTextEdit::dragEnterEvent(event);
    else
        event->acceptProposedAction();
}

void RichTextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty())
        QTextEdit::dragMoveEvent(event);
    else
        event->acceptProposedAction();
}

void RichTextBox::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        QTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // events_ can't be null here, because DroppedFiles returns files only when it is set.
    events_->OLEDragDrop(files);
}

bool RichTextBox::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void RichTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText())
        return;
    // Pasted content goes in as plain text with the format at the selection, and its line breaks
    // are unified by InsertPlain.
    SetSelText(source->text());
    ensureCursorVisible();
}
