#include "chat/clsTextFormatting.h"

#include "chat/modChat.h"
#include "platform/RichTextBox.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "shell/common/ISettings.h"
#include "shell/common/modFileSystem.h"

#include <algorithm>
#include <numeric>

namespace {

// The box's text from one position on, as the tag pass reads it, addressed
// by the box's 1-based positions. The pass never looks back before the
// opening tag it works on, so that part is dropped; a deletion moves the
// shorter side. A line full of tags thus costs about what it is long.
class TextWindow {
public:
    TextWindow(const RichTextBox& box, int32_t first)
        : text_(box.TextRange(first - 1)), first_(first) {}

    // The last position.
    int32_t End() const { return first_ + int32_t(View().size()) - 1; }

    // First position at or after from where what occurs, 0 for none.
    int32_t Find(const QString& what, int32_t from, Qt::CaseSensitivity cs) const {
        const qsizetype i = View().indexOf(what, std::max(from, first_) - first_, cs);
        return i < 0 ? 0 : first_ + int32_t(i);
    }

    QString Mid(int32_t pos, int32_t length) const {
        return View().mid(pos - first_, std::max(0, length)).toString();
    }

    void Remove(int32_t pos, int32_t length) {
        const qsizetype i = head_ + (pos - first_);
        if (i - head_ < text_.size() - (i + length)) {
            QChar* data = text_.data();
            std::copy_backward(data + head_, data + i, data + i + length);
            head_ += length;
        } else {
            text_.remove(i, length);
        }
    }

    void DropBefore(int32_t pos) {
        if (pos <= first_)
            return;
        head_ += pos - first_;
        first_ = pos;
    }

private:
    QStringView View() const { return QStringView(text_).mid(head_); }

    QString text_;
    qsizetype head_ = 0;
    int32_t first_;
};

// One occurrence of a smiley code in a line (index into the line, length).
struct Occurrence {
    qsizetype index;
    qsizetype length;
};

// The occurrences of a record's codes, left to right, none overlapping; where
// both codes start at one index the first code wins.
QList<Occurrence> FindCodes(const QString& text, const SmileyInfo& smiley) {
    QList<Occurrence> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype code = text.indexOf(smiley.Code, from, Qt::CaseInsensitive);
        const qsizetype alt =
            smiley.AltCode.isEmpty() ? -1 : text.indexOf(smiley.AltCode, from, Qt::CaseInsensitive);
        if (code < 0 && alt < 0)
            return found;
        const bool useCode = code >= 0 && (alt < 0 || code <= alt);
        const Occurrence o{useCode ? code : alt,
                           useCode ? smiley.Code.size() : smiley.AltCode.size()};
        found.append(o);
        from = o.index + o.length;
    }
}

// The line after its occurrences became one picture character each.
QString WithPictures(const QString& text, const QList<Occurrence>& found) {
    QString result;
    qsizetype from = 0;
    for (const Occurrence& o : found) {
        result += QStringView(text).mid(from, o.index - from);
        result += QChar(QChar::ObjectReplacementCharacter);
        from = o.index + o.length;
    }
    result += QStringView(text).mid(from);
    return result;
}

// The link ranges of the line beginning at base follow the text when codes
// in it became pictures: a position after a code moves left by the code's
// length less one, a position within one goes to its picture.
void MoveLinkRanges(QList<LinkRange>& ranges, int32_t base, const QList<Occurrence>& found) {
    // removed[k]: characters gone before occurrence k.
    QList<qsizetype> removed(found.size() + 1, 0);
    for (qsizetype k = 0; k < found.size(); ++k)
        removed[k + 1] = removed[k] + found[k].length - 1;
    const auto move = [&](int32_t pos) {
        const qsizetype x = pos - base;
        // The last occurrence that starts at or before x.
        const auto after =
            std::upper_bound(found.cbegin(), found.cend(), x,
                             [](qsizetype v, const Occurrence& o) { return v < o.index; });
        const qsizetype k = after - found.cbegin();
        if (k == 0)
            return pos;
        const Occurrence& o = found[k - 1];
        if (x < o.index + o.length)
            return int32_t(base + o.index - removed[k - 1]);
        return int32_t(pos - removed[k]);
    };
    for (qsizetype i = ranges.size() - 1; i >= 0; --i) {
        LinkRange& r = ranges[i];
        if (r.EndPos < base && r.StartPos - 1 < base)
            break; // a range of an earlier line
        r.EndPos = move(r.EndPos);
        r.StartPos = move(r.StartPos - 1) + 1;
    }
}

} // namespace

clsTextFormatting::clsTextFormatting(clsTextFormattingContext context) : context_(context) {
    InitDelimiters();
    tagStartChar_ = QStringLiteral("[");
    tagEndChar_ = QStringLiteral("]");
}

void clsTextFormatting::InitDelimiters() {
    LinkPrefixes = QStringList{"http://", "https://", "ftp://", "www.", "www2.",
                               "mailto:", "callto:",  "about:", "\\\\"};
    LinkDelimiterChars = QStringLiteral("() \"\n\r\t");
    WordDelimiters = QStringLiteral("() !.,:;[]<>|?'\"\r\n\t");
}

// --- tags ----------------------------------------------------------------------

void clsTextFormatting::TagHighLight(RichTextBox& TextObject, int32_t& Start) {
    if (Start == 0)
        Start = 1;
    if (tagStartChar_.isEmpty() || tagEndChar_.isEmpty())
        return;
    RichTextBox::Update update(TextObject);
    const int32_t entryLength = TextObject.TextLength();
    TextWindow text(TextObject, Start);
    // Tag names (upper case) whose closing tag does not occur at or after
    // the position: no need to look again until a deletion changes the text.
    QHash<QString, int32_t> unclosedFrom;
    int32_t scan = Start;
    while (scan <= entryLength) {
        const int32_t open = text.Find(tagStartChar_, scan, Qt::CaseSensitive);
        if (open == 0)
            break;
        int32_t close = text.Find(tagEndChar_, open, Qt::CaseSensitive);
        if (close == 0)
            close = text.End();
        const int32_t bodyStart = open + int32_t(tagStartChar_.size());
        const QString body = text.Mid(bodyStart, close - bodyStart);
        const qsizetype blank = body.indexOf(u' ');
        const QString name = blank < 0 ? body : body.left(blank);
        const QString params = blank < 0 ? QString() : body.mid(blank + 1);
        const QString upper = name.toUpper();
        const bool known = upper == u"B" || upper == u"I" || upper == u"U" || upper == u"LINK";
        const QString closing = tagStartChar_ + u'/' + name + tagEndChar_;
        const auto unclosed = unclosedFrom.constFind(upper);
        const int32_t closePos = !known || (unclosed != unclosedFrom.cend() && close >= *unclosed)
                                     ? 0
                                     : text.Find(closing, close, Qt::CaseInsensitive);
        if (closePos == 0) {
            if (known)
                unclosedFrom.insert(upper, close);
            scan = close + 1;
            continue;
        }
        const int32_t innerStart = close + int32_t(tagEndChar_.size());
        const int32_t innerLength = closePos - innerStart;
        if (innerLength < 0) {
            scan = close + 1; // tag characters that overlap their own closing tag
            continue;
        }
        TextObject.SetSelStart(innerStart - 1);
        TextObject.SetSelLength(innerLength);
        if (upper == u"B") {
            TextObject.SetSelBold(true);
        } else if (upper == u"I") {
            TextObject.SetSelItalic(true);
        } else if (upper == u"U") {
            TextObject.SetSelUnderline(true);
        } else {
            TextObject.SetSelUnderline(true);
            TextObject.SetSelColor(context_.Chat.ColorLink);
            linkRanges_.append(
                LinkRange{GetTagParam(params, "url", ""), open, open + innerLength - 2});
        }
        TextObject.SetSelStart(closePos - 1);
        TextObject.SetSelLength(int32_t(closing.size()));
        TextObject.SetSelText(QString());
        text.Remove(closePos, int32_t(closing.size()));
        TextObject.SetSelStart(open - 1);
        TextObject.SetSelLength(innerStart - open);
        TextObject.SetSelText(QString());
        text.Remove(open, innerStart - open);
        unclosedFrom.clear();
        // The enclosed text now begins where the opening tag stood, so a
        // tag at its start (or right after it) is read like any other.
        scan = open;
        text.DropBefore(open);
    }
    bool lightMarkup = false;
    try {
        lightMarkup = vb::CBool(context_.Settings.ReadSetting("MessageWindow", "MsgStyleNG"));
    } catch (const VbError&) {
        return; // not a truth value: no light markup
    }
    if (lightMarkup)
        LightMarkup(TextObject, Start, TextObject.TextLength());
}

void clsTextFormatting::LightMarkup(RichTextBox& box, int32_t start, int32_t end) {
    const QString text = box.TextRange(start - 1, end - start + 1);
    // marker; whether only the text between the markers is formatted; format
    const auto pass = [&](QChar marker, bool between, void (RichTextBox::*format)(bool)) {
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype first = text.indexOf(marker, from);
            const qsizetype second = first < 0 ? -1 : text.indexOf(marker, first + 1);
            if (second < 0)
                return;
            const int32_t at = start - 1 + int32_t(first); // 0-based box position
            box.SetSelStart(between ? at + 1 : at);
            box.SetSelLength(int32_t(between ? second - first - 1 : second - first + 1));
            (box.*format)(true);
            from = second + 2;
        }
    };
    pass(u'/', true, &RichTextBox::SetSelItalic);
    pass(u'*', false, &RichTextBox::SetSelBold);
    pass(u'_', false, &RichTextBox::SetSelUnderline);
}

QString clsTextFormatting::GetTagParam(const QString& Params, const QString& Name,
                                       const QString& Default) {
    const QString key = Name + u'=';
    const qsizetype at = Params.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return Default;
    const qsizetype valueStart = at + key.size();
    qsizetype valueEnd = Params.indexOf(u' ', valueStart + 2);
    if (valueEnd < 0)
        valueEnd = Params.size();
    QString value = Params.mid(valueStart, valueEnd - valueStart);
    if (value.size() < 2)
        return QString();
    if (value.startsWith(u'"'))
        value.remove(0, 1);
    if (value.endsWith(u'"'))
        value.chop(1);
    return value;
}

// --- links -----------------------------------------------------------------------

void clsTextFormatting::LinkHighLight(RichTextBox& TextObject, int32_t SearchStart,
                                      int32_t SearchEnd) {
    RichTextBox::Update update(TextObject);
    const int32_t keptStart = TextObject.SelStart();
    const int32_t keptLength = TextObject.SelLength();
    const int32_t n = TextObject.TextLength();
    const int32_t first = std::max(1, SearchStart);
    const QString text = TextObject.TextRange(first - 1);
    const auto at = [&](int32_t pos) { return text[pos - first]; };
    const auto prefixAt = [&](int32_t pos) {
        const QStringView rest = QStringView(text).mid(pos - first);
        return std::any_of(LinkPrefixes.cbegin(), LinkPrefixes.cend(), [&](const QString& p) {
            return rest.startsWith(p, Qt::CaseInsensitive);
        });
    };
    for (int32_t p = first; p <= SearchEnd;) {
        int32_t delimiter = p;
        while (delimiter < n && !(IsLinkDelimiter(at(delimiter)) && prefixAt(delimiter + 1)))
            ++delimiter;
        if (delimiter >= n)
            break;
        int32_t end = delimiter + 1;
        while (end <= n && !IsLinkDelimiter(at(end)))
            ++end;
        end = std::min(end, n);
        // From the link's first character up to and including end.
        TextObject.SetSelStart(delimiter);
        TextObject.SetSelLength(end - delimiter);
        TextObject.SetSelColor(context_.Chat.ColorLink);
        TextObject.SetSelUnderline(true);
        // The delimiter that ended this link can lead the next one.
        p = end;
    }
    TextObject.SetSelStart(keptStart);
    TextObject.SetSelLength(keptLength);
}

bool clsTextFormatting::IsLinkWord(const QString& word) const {
    return std::any_of(LinkPrefixes.cbegin(), LinkPrefixes.cend(),
                       [&](const QString& p) { return word.startsWith(p, Qt::CaseInsensitive); });
}

bool clsTextFormatting::IsLinkHover(const RichTextBox& TextObject, int32_t X, int32_t Y) {
    const int32_t c = GetCharFromPoint(TextObject, X, Y);
    const QString word = GetWordAtPoint(TextObject, c);
    if (IsLinkWord(word)) {
        selLink_ = word;
        return true;
    }
    for (qsizetype i = linkRanges_.size() - 1; i >= 0; --i) {
        // StartPos is 1-based, c 0-based: the first character is StartPos - 1.
        if (linkRanges_[i].StartPos - 1 <= c && c <= linkRanges_[i].EndPos) {
            selLink_ = linkRanges_[i].Url;
            return true;
        }
    }
    return false;
}

int32_t clsTextFormatting::GetCharFromPoint(const RichTextBox& box, int32_t X, int32_t Y) const {
    return box.CharFromPos(QPoint(X / context_.TwipsPerPixelX, Y / context_.TwipsPerPixelY));
}

// The run of characters around the 0-based index c up to the link
// delimiters and control characters on both sides; "" when shorter than two
// characters. Only c's line is read: its line breaks end a word anyway.
QString clsTextFormatting::GetWordAtPoint(const RichTextBox& box, int32_t c) const {
    if (c <= 0)
        return QString();
    const int32_t total = box.TextLength();
    const std::pair<int32_t, int32_t> range = box.LineRange(c);
    const int32_t lineStart = range.first;
    const int32_t lineLength = range.second;
    const QString line = box.TextRange(lineStart, lineLength);
    const auto stops = [&](int32_t i) {
        if (i < lineStart || i >= lineStart + lineLength)
            return true; // a line break
        const QChar ch = line[i - lineStart];
        return ch.unicode() < 32 || IsLinkDelimiter(ch);
    };
    int32_t start = 0;
    for (int32_t i = std::min(c, total - 1); i >= 0; --i) {
        if (stops(i)) {
            start = i + 1;
            break;
        }
    }
    // From the pointed character itself, so that its first character counts.
    int32_t end = total - 1;
    for (int32_t i = c; i < total; ++i) {
        if (stops(i)) {
            end = i - 1;
            break;
        }
    }
    return start < end ? box.TextRange(start, end - start + 1) : QString();
}

QUrl clsTextFormatting::OpenableUrl(const QString& Link) {
    QString link = Link;
    if (link.left(4).toLower() == u"www.")
        link.prepend(u"http://");
    if (link.left(5).toLower() == u"www2.")
        link.prepend(u"http://");
    if (std::any_of(link.cbegin(), link.cend(),
                    [](QChar c) { return c.unicode() < 32 || c == u'\x7f'; }))
        return QUrl();
    const QUrl url(link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return QUrl();
    if (scheme == u"mailto")
        return url;
    if ((scheme == u"http" || scheme == u"https" || scheme == u"ftp") && !url.host().isEmpty())
        return url;
    return QUrl();
}

// --- smileys ---------------------------------------------------------------------

void clsTextFormatting::SetSmilies(RichTextBox& TextObject, int32_t& Start) {
    Start = std::max(1, Start - 1);
    RichTextBox::Update update(TextObject);
    const int32_t base = Start - 1; // 0-based box position of text[0]
    QString text = TextObject.TextRange(base);
    for (const SmileyInfo& smiley : context_.Chat.Smilies) {
        if (smiley.Code.isEmpty())
            continue;
        const QList<Occurrence> found = FindCodes(text, smiley);
        if (found.isEmpty() || !modFileSystem::FileExists(smiley.FileName))
            continue; // a code whose picture is missing stays text
        const QImage picture = Picture(smiley.FileName);
        if (picture.isNull())
            return;
        // Last to first, so that the positions of the others hold.
        for (qsizetype k = found.size() - 1; k >= 0; --k) {
            TextObject.SetSelStart(base + int32_t(found[k].index));
            TextObject.SetSelLength(int32_t(found[k].length));
            TextObject.InsertPicture(picture, smiley.FileName);
        }
        MoveLinkRanges(linkRanges_, base, found);
        text = WithPictures(text, found);
    }
}

QImage clsTextFormatting::Picture(const QString& fileName) {
    auto it = pictures_.find(fileName);
    if (it == pictures_.end())
        it = pictures_.insert(fileName, QImage(fileName));
    return *it;
}

// --- word completion -------------------------------------------------------------

int32_t clsTextFormatting::LastWordDelimiter(const QString& text, int32_t cursorPos) const {
    for (int32_t pos = std::min<int32_t>(cursorPos, int32_t(text.size())); pos >= 1; --pos)
        if (WordDelimiters.contains(text[pos - 1]))
            return pos;
    return 0;
}

void clsTextFormatting::GetWordCompletion(const QString& Text, const QString& SearchWord,
                                          int32_t CursorPos, QStringList& WordList,
                                          int32_t& WordStart, int32_t& WordEnd) const {
    const QString text = u' ' + Text + u' ';
    const QString input = SearchWord + u' ';
    WordList = QStringList{QString()};
    if (CursorPos == 0)
        return;
    const int32_t b = LastWordDelimiter(input, CursorPos);
    const QString fragment = input.mid(b, CursorPos - b);
    WordStart = b;
    WordEnd = CursorPos;
    if (fragment.isEmpty())
        return;
    qsizetype from = 1; // a fragment right after a delimiter at index 0 or later
    while (true) {
        const qsizetype f = text.indexOf(fragment, from, Qt::CaseInsensitive);
        if (f < 0)
            return;
        if (!WordDelimiters.contains(text[f - 1])) {
            from = f + 1;
            continue;
        }
        qsizetype end = f;
        while (end < text.size() && !WordDelimiters.contains(text[end]))
            ++end;
        const QString word = text.mid(f, end - f);
        const bool known =
            std::any_of(WordList.cbegin() + 1, WordList.cend(),
                        [&](const QString& w) { return w.toUpper() == word.toUpper(); });
        if (!known)
            WordList.append(word);
        // The delimiter that ended the word may lead the next one.
        from = end + 1;
    }
}

int32_t clsTextFormatting::GetSelWordStart(const QString& Text, int32_t CursorPos) const {
    if (CursorPos == 0)
        return 0;
    return LastWordDelimiter(Text + u' ', CursorPos);
}
