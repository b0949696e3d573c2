/*
 * Builds one complete HTML page from parsed history lines and returns it as bytes. HistoryPage
 * writes the head and the title, then walks the lines from last to first and adds coloured spans
 * through Span. Span inserts its body as given, because that body may hold markup such as bold
 * tags, so values from outside must pass through EscapeHtml before they reach it. The lines must
 * come in oldest first for the page to run from newest to oldest.
 */
#include "chat/ChatHistoryHtml.h"

namespace ChatHistoryHtml {

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString Span(const QString& cls, const QColor& color, const QString& body) {
    const QString classAttr = cls.isEmpty() ? QString() : QStringLiteral(" class=\"%1\"").arg(cls);
    // All three values go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%1" typed in a chat text would be taken for a marker.
    return QStringLiteral("<span%1 style=\"color:%2\">%3</span>")
        .arg(classAttr, ColorToHtml(color), body);
}

} // namespace

QString ColorToHtml(const QColor& color) {
    // HexRgb leaves out the alpha channel, so a translucent colour is written as its opaque one.
    return color.name(QColor::HexRgb).toUpper();
}

QString EscapeHtml(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("<br />");
            break;
        case u'\n':
            out += QStringLiteral("<br />");
            break;
        case u' ':
            // HTML folds runs of spaces into one, so pairs are made unbreakable. Three spaces give
            // two no-break spaces and a plain one, where the line can still wrap.
            if (i + 1 < text.size() && text[i + 1] == u' ') {
                out += QStringLiteral("&#160;&#160;");
                ++i;
            } else {
                out += c;
            }
            break;
        default:
            if (c.unicode() >= 32 || c == u'\t')
                out += c;
        }
    }
    return out;
}

QByteArray HistoryPage(const QList<ChatHistoryFile::Line>& lines, const QString& NickName,
                       const QString& LocalNick, const ChatLogColors& colors) {
    // The nick is escaped here once; the title is then used as it is in both the head and the
    // visible heading.
    const QString title =
        QStringLiteral("Quorvel Dovadarav Chatverlauf von ''%1''").arg(EscapeHtml(NickName));
    const QString own = EscapeHtml(LocalNick.isEmpty() ? QStringLiteral("Benutzer") : LocalNick);
    QString page =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF +
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">") +
        CRLF +
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" "
                       "lang=\"de\"><head>") +
        CRLF +
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" "
                       "/>") +
        CRLF + QStringLiteral("<title>") + title + QStringLiteral("</title>") + CRLF +
        QStringLiteral("<style type=\"text/css\">") + CRLF +
        QStringLiteral("body {font-family:arial;font-size:12px;background-color:#FFFFFF}") + CRLF +
        QStringLiteral("span {margin-left:15px}") + CRLF +
        QStringLiteral("span.NoIndent {margin-left:0px}") + CRLF +
        QStringLiteral("span.Title {font-size:larger}") + CRLF + QStringLiteral("</style>") + CRLF +
        QStringLiteral("</head><body><div>") + CRLF;
    page += Span(QStringLiteral("NoIndent Title"), colors.SystemText,
                 QStringLiteral("<b>") + title + QStringLiteral("</b>")) +
            QStringLiteral("<br /><br />") + CRLF;

    // Points into lines, which do not change during the loop, so no date is copied. Null marks the
    // first line, which always gets a heading.
    const QString* previousDate = nullptr;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const ChatHistoryFile::Line& line = *it;
        // Only neighbouring lines are compared: the dates 02, 02, 01 give headings at the first
        // and third line, and a date that comes back later gets another one.
        if (!previousDate || line.Date != *previousDate)
            page += QStringLiteral("<br />") +
                    Span(QStringLiteral("NoIndent"), colors.DateHeader,
                         QStringLiteral("<b>") + (previousDate ? CRLF : QString()) +
                             EscapeHtml(line.Date) + QStringLiteral("</b>")) +
                    QStringLiteral("<br />") + CRLF;
        previousDate = &line.Date;
        // Lower case lets "System" and "system" count alike. A name other than the two special
        // ones is shown as written, in the remote colour.
        const QString name = line.Name.toLower();
        const QString time = EscapeHtml(line.Time);
        if (name == u"system") {
            page += Span(QString(), colors.SystemText,
                         QStringLiteral("<b>") + time + QStringLiteral(": ") +
                             EscapeHtml(line.Text) + QStringLiteral("</b>")) +
                    QStringLiteral("<br />") + CRLF;
            continue;
        }
        const bool local = name == u"local";
        page += Span(QString(), local ? colors.LocalName : colors.RemoteName,
                     QStringLiteral("<b>") + time + QStringLiteral(", ") +
                         (local ? own : EscapeHtml(line.Name)) + QStringLiteral(": </b>")) +
                CRLF;
        // The text has its own span for its own colour. NoIndent cancels the 15px margin that
        // would otherwise open a gap after the name.
        page += Span(QStringLiteral("NoIndent"), colors.MessageText, EscapeHtml(line.Text)) +
                QStringLiteral("<br />") + CRLF;
    }
    page += QStringLiteral("</div></body></html>") + CRLF;
    // The bytes must match the UTF-8 named in both the XML declaration and the meta element.
    return page.toUtf8();
}

} // namespace ChatHistoryHtml
