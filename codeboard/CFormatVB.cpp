/*
 * Turns Visual Basic source into a coloured RTF or XHTML document by inserting style switches
 * around keywords, string literals and comments. FixOptions turns the current styles into a
 * template and a set of switch strings. Parse then escapes the code, splits it into lines, passes
 * each through AppendLine and puts the result in place of the template's placeholder. AppendLine
 * separates code, literals and comments; HighlightKeywords looks up the terms of the code parts.
 * Parse changes no member, so one FixOptions serves many calls.
 */
#include "codeboard/CFormatVB.h"

#include "codeboard/CodeboardResources.h"
#include "platform/ansi.h"
#include "platform/vb.h"
#include "shell/common/CStringBuilder.h"

#include <QStringList>

namespace {

const QString CodeInclude = QStringLiteral("%CODE_INCLUDE%");
const QString Crlf = QStringLiteral("\r\n");

QString EscapeRtf(QString text) {
    // The backslash goes first: done after the braces, it would double the backslash just put
    // before each of them.
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'{', QStringLiteral("\\{"))
        .replace(u'}', QStringLiteral("\\}"));
}

// Characters above 127 as \'hh in Windows-1252, or as \uN? outside it: RTF
// readers drop raw 8-bit bytes. Run over the finished document, after the
// lines are classified, so that the apostrophe of \'hh is never taken for a
// comment.
QString EscapeRtf8Bit(const QString& document) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString out;
    out.reserve(document.size());
    for (const QChar c : document) {
        if (c.unicode() < 128) {
            out += c;
            continue;
        }
        // A "?" can only mean that the character has no Windows-1252 byte, since a real "?" is
        // below 128 and was copied above.
        const auto b = uint8_t(ansi::ToByte(c));
        if (b == '?') {
            out += QStringLiteral("\\u") + QString::number(int16_t(c.unicode())) + u'?';
            continue;
        }
        // The two hex digits are the high and the low half of the byte: U+00E4 is byte 228, halves
        // 14 and 4, and becomes \'e4.
        const QChar escaped[] = {u'\\', u'\'', hex[b >> 4], hex[b & 15]};
        out.append(escaped, 4);
    }
    return out;
}

// A character from code 160 on becomes a decimal reference of its code
// point; a pair of surrogates is one character, and a lone surrogate, which
// no reference may name, becomes U+FFFD.
QString EscapeHtml(QString text) {
    // The ampersand goes first, or "<" would end up as "&amp;lt;". Quotes and apostrophes are left
    // alone, because AppendLine still has to find literals and comments in the escaped text.
    text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 160) {
            out += c;
            continue;
        }
        // A pair uses up two code units, so the index moves on once more: D83D DE00 becomes the
        // one reference &#128512;.
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            code = 0xFFFD;
        out += QStringLiteral("&#") + QString::number(code) + u';';
    }
    return out;
}

// "#RRGGBB" of an OLE colour; only its low 24 bits count.
QString HtmlColor(int32_t color) {
    // Red is in the lowest byte but is written first: &HC80000 gives red 0, green 0, blue 200 and
    // so "#0000C8". The unsigned copy keeps the shifts free of the sign.
    const auto c = uint32_t(color);
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QChar(u'0'))
        .arg((c >> 8) & 0xFF, 2, 16, QChar(u'0'))
        .arg((c >> 16) & 0xFF, 2, 16, QChar(u'0'))
        .toUpper();
}

QString RtfColor(int32_t color) {
    // The same byte order as in HtmlColor, in decimal. The closing ";" ends one entry of the
    // colour table, so each call adds exactly one index.
    const auto c = uint32_t(color);
    return QStringLiteral("\\red%1\\green%2\\blue%3;")
        .arg(c & 0xFF)
        .arg((c >> 8) & 0xFF)
        .arg((c >> 16) & 0xFF);
}

QString RtfSwitch(const QString& colours, const StdFont& font) {
    // Every attribute is switched on or off explicitly, so nothing carries over from the style
    // before. The blank at the end closes the last control word; without it the letters of the
    // code would be read as part of it.
    return colours + QLatin1String(font.Bold ? "\\b" : "\\b0") +
           QLatin1String(font.Italic ? "\\i" : "\\i0") +
           QLatin1String(font.Underline ? "\\ul " : "\\ulnone ");
}

QString HtmlRule(const QString& selector, const CStyleProps& style) {
    // The font object is dereferenced unchecked, so a style must have one when FixOptions runs.
    const StdFont& font = *style.Font();
    const QString indent(12, u' ');
    QStringList lines = {QString(8, u' ') + selector + QLatin1String(" {")};
    lines << indent + QLatin1String("background: ") + HtmlColor(style.BackColor()) + u';';
    lines << indent + QLatin1String("color: ") + HtmlColor(style.ForeColor()) + u';';
    // The parts follow the order the CSS font shorthand demands: style and weight, then size, then
    // family. The size is rounded to whole points.
    lines << indent + QLatin1String("font:") + QLatin1String(font.Italic ? " italic" : "") +
                 QLatin1String(font.Bold ? " bold" : "") + u' ' +
                 QString::number(vb::RoundHalfEven(font.Size)) + QLatin1String("pt \"") +
                 font.Name + QLatin1String("\";");
    if (font.Strikethrough || font.Underline)
        lines << indent + QLatin1String("text-decoration:") +
                     QLatin1String(font.Strikethrough ? " line-through" : "") +
                     QLatin1String(font.Underline ? " underline" : "") + u';';
    // The extra declarations come last, so that in CSS they override a property of the same name
    // written above.
    for (const QString& declaration : style.Extended().NewEnum())
        lines << indent + declaration + u';';
    lines << QString(8, u' ') + u'}';
    return lines.join(Crlf);
}

// The code split into lines: at CR LF, or, where there is none, at lone CR or
// else at lone LF.
QStringList SplitLines(const QString& text) {
    // One CR LF is enough to settle the line end for the whole text: "a", CR LF, "b", LF, "c"
    // gives two lines, the second with the LF still in it. Text without any break comes back as
    // one line.
    QStringList lines = text.split(Crlf);
    if (lines.size() > 1)
        return lines;
    if (text.contains(u'\r'))
        return text.split(u'\r');
    return text.split(u'\n');
}

// The line without leading and trailing blanks (tabs stay).
QStringView TrimBlanks(QStringView line) {
    // A line of blanks leaves both ends equal and gives an empty view. The result points into the
    // caller's text and must not outlive it.
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && line[from] == u' ')
        ++from;
    while (to > from && line[to - 1] == u' ')
        --to;
    return line.mid(from, to - from);
}

bool IsSeparator(QChar c) {
    // Any other character belongs to the term, tabs, dots and operators included: "Me.Show" is
    // looked up as a whole.
    return c == u' ' || c == u'(' || c == u')' || c == u',';
}

} // namespace

CFormatVB::CFormatVB() {
    LoadKeywords();
    NewStyles();
}

void CFormatVB::LoadKeywords() {
    SetKeywordList(ansi::FromBytes(CodeboardResources::Keywords()));
}

void CFormatVB::NewStyles() {
    // New objects replace the old ones, so a style that a caller fetched earlier no longer has any
    // effect on this instance.
    styleNormal_ = std::make_shared<CStyleProps>();
    styleKeywords_ = std::make_shared<CStyleProps>();
    styleString_ = std::make_shared<CStyleProps>();
    styleComments_ = std::make_shared<CStyleProps>();
}

void CFormatVB::SetKeywordList(const QString& list) {
    keywordList_ = list;
    // The texts between two bars; a piece with a bar in it is never one.
    const QStringList pieces = list.split(u'|');
    keywords_.clear();
    // The first and last pieces lack a bar on one side and are skipped: "|Dim|As|" gives Dim and
    // As, while "Dim|As|If" gives As alone.
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i)
        keywords_.insert(pieces[i]);
}

void CFormatVB::FixOptions() {
    // For XHTML the looks sit in the template's style block and the switches merely name a class,
    // so one closing tag serves all three. For RTF the switches carry the looks themselves, and
    // BuildRtfTemplate sets them.
    if (outputDevice_ == DeviceXhtml) {
        BuildHtmlTemplate();
        switchKeyword_ = QStringLiteral("<span class=\"keyword\">");
        switchString_ = QStringLiteral("<span class=\"string\">");
        switchComment_ = QStringLiteral("<span class=\"comment\">");
        switchNormal_ = QStringLiteral("</span>");
    } else if (outputDevice_ == DeviceRtf) {
        BuildRtfTemplate();
    }
    fixed_ = true;
}

void CFormatVB::LooseOptions() {
    fixed_ = false;
    NewStyles();
}

QString CFormatVB::Parse(const QString& Code) const {
    if (Code.isEmpty() || keywordList_.isEmpty() || !fixed_)
        return {};
    QString text = Code;
    QString lineEnd;
    // Escaping comes before any switch is inserted, otherwise the markup of the switches would be
    // escaped too. XHTML needs no line end of its own, as the pre element keeps the breaks.
    if (outputDevice_ == DeviceXhtml) {
        text = EscapeHtml(text);
    } else if (outputDevice_ == DeviceRtf) {
        text = EscapeRtf(text);
        lineEnd = QStringLiteral("\\par");
    }
    CStringBuilder out;
    for (const QString& line : SplitLines(text)) {
        AppendLine(out, line);
        out.Append(lineEnd);
        out.Append(Crlf);
    }
    // The placeholder is replaced in a copy, so the template serves the next call. Inserted text
    // is not searched again, so the placeholder's name within the code stays as it is.
    QString document = template_;
    document.replace(CodeInclude, out.ToString());
    return outputDevice_ == DeviceRtf ? EscapeRtf8Bit(document) : document;
}

// One line: a comment line whole in the comment style; else code, string
// literals between double quotes, and from an apostrophe in code on a
// comment to the end of the line.
void CFormatVB::AppendLine(CStringBuilder& out, const QString& line) const {
    const QStringView trimmed = TrimBlanks(line);
    // Nothing is written for a blank line, but Parse still adds its line end, so the number of
    // lines is kept.
    if (trimmed.isEmpty())
        return;
    // The test uses the trimmed text, but the line is written whole, which keeps its indentation.
    if (trimmed.startsWith(u'\'') || trimmed.startsWith(u"Rem ")) {
        out.Append(switchComment_);
        out.Append(line);
        out.Append(switchNormal_);
        return;
    }
    // Pieces with an even index are code, those with an odd index lie inside a literal. A doubled
    // quote needs no special case: s = "a""b" gives two literals with an empty code piece between
    // them, and the text comes out unchanged.
    const QStringList segments = line.split(u'"');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        if (i % 2 == 1) {
            // With an odd number of quotes the last literal is open: its
            // closing quote is not in the source and is not written.
            AppendString(out, segment, i + 1 < segments.size());
            continue;
        }
        // Literals were handled above, so an apostrophe found here starts a comment; one inside
        // "it's" is never looked at.
        const qsizetype apostrophe = segment.indexOf(u'\'');
        if (apostrophe < 0) {
            AppendCode(out, segment);
            continue;
        }
        AppendCode(out, segment.left(apostrophe));
        out.Append(switchComment_);
        out.Append(segment.mid(apostrophe));
        // Quotes inside a comment have no meaning. The split removed them, so each is put back
        // before the piece that followed it.
        for (qsizetype j = i + 1; j < segments.size(); ++j) {
            out.Append(QStringLiteral("\""));
            out.Append(segments[j]);
        }
        out.Append(switchNormal_);
        return;
    }
}

void CFormatVB::AppendCode(CStringBuilder& out, const QString& piece) const {
    if (!piece.isEmpty())
        out.Append(HighlightKeywords(piece));
}

void CFormatVB::AppendString(CStringBuilder& out, const QString& contents, bool closed) const {
    out.Append(switchString_);
    out.Append(QStringLiteral("\""));
    out.Append(contents);
    if (closed)
        out.Append(QStringLiteral("\""));
    out.Append(switchNormal_);
}

// The piece with every keyword between separators marked; the text is
// otherwise unchanged.
QString CFormatVB::HighlightKeywords(const QString& piece) const {
    QString out;
    qsizetype start = 0;
    // The extra pass at i == piece.size() handles the last term, which no separator follows. "If
    // (x" gives the terms "If", an empty one and "x", with the blank and the bracket copied in
    // between.
    for (qsizetype i = 0; i <= piece.size(); ++i) {
        if (i < piece.size() && !IsSeparator(piece[i]))
            continue;
        const QString part = piece.mid(start, i - start);
        // The look-up is case-sensitive: a term must be spelled as in the keyword list.
        if (!part.isEmpty() && keywords_.contains(part))
            out += switchKeyword_ + part + switchNormal_;
        else
            out += part;
        if (i < piece.size())
            out += piece[i];
        start = i + 1;
    }
    return out;
}

void CFormatVB::BuildRtfTemplate() {
    // The order here fixes all numbers below: style i has font i, background colour 2i+1 and text
    // colour 2i+2, because the first ";" of the table makes entry 0 the default colour. Keywords,
    // i = 1, thus use \f1\cb3\cf4. A change of order must be made in the switches as well.
    const CStyleProps* styles[] = {styleNormal_.get(), styleKeywords_.get(), styleString_.get(),
                                   styleComments_.get()};
    QString fonts = QStringLiteral("{\\fonttbl");
    QString colours = QStringLiteral("{\\colortbl ;");
    for (int i = 0; i < 4; ++i) {
        const StdFont& font = *styles[i]->Font();
        fonts +=
            QStringLiteral("{\\f%1\\fnil\\fcharset%2 %3;}").arg(i).arg(font.Charset).arg(font.Name);
        colours += RtfColor(styles[i]->BackColor()) + RtfColor(styles[i]->ForeColor());
    }
    switchNormal_ = RtfSwitch(QStringLiteral("\\f0\\cb1\\cf2"), *styleNormal_->Font());
    switchKeyword_ = RtfSwitch(QStringLiteral("\\f1\\cb3\\cf4"), *styleKeywords_->Font());
    switchString_ = RtfSwitch(QStringLiteral("\\f2\\cb5\\cf6"), *styleString_->Font());
    switchComment_ = RtfSwitch(QStringLiteral("\\f3\\cb7\\cf8"), *styleComments_->Font());
    // The normal switch stands before the code, so the text starts in the normal style. \fs20
    // means 10 points, as RTF counts in half points; it holds for the whole text, and the sizes of
    // the styles are not written.
    template_ = QStringLiteral("{\\rtf1\\ansi\\deff0") + fonts + u'}' + colours + u'}' +
                QStringLiteral("\\viewkind4\\uc1\\pard\\lang1031\\fs20 ") + switchNormal_ +
                CodeInclude + u'}';
}

void CFormatVB::BuildHtmlTemplate() {
    // The class names must match those in the switches that FixOptions sets. Code outside any span
    // takes its looks from the "body, pre" rule.
    const QString styleBlock =
        QStringList{HtmlRule(QStringLiteral("body, pre"), *styleNormal_),
                    HtmlRule(QStringLiteral("pre .keyword"), *styleKeywords_),
                    HtmlRule(QStringLiteral("pre .string"), *styleString_),
                    HtmlRule(QStringLiteral("pre .comment"), *styleComments_)}
            .join(Crlf);
    template_ =
        QStringList{
            QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"),
            QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">"),
            QStringLiteral("<head>"),
            QStringLiteral("    <title>VB Code</title>"),
            QStringLiteral("    <meta content=\"Grelm CFormatVB class\" name=\"generator\" />"),
            QStringLiteral("    <style type=\"text/css\">"),
            QStringLiteral("    <!--"),
            styleBlock,
            QStringLiteral("    -->"),
            QStringLiteral("    </style>"),
            QStringLiteral("</head>"),
            QStringLiteral("<body>"),
            QStringLiteral("<pre>"),
            CodeInclude,
            QStringLiteral("</pre>"),
            QStringLiteral("</body>"),
            QStringLiteral("</html>"),
        }
            .join(Crlf);
}
