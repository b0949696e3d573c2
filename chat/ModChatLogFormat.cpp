/*
 * Turns history lines into one RTF string, built front to back. InitChatLogFormat has to run
 * first: it sets the font and colours and empties LastDate, which ChatLogToRTF then carries from
 * line to line and keeps after it returns. The order of the colour table in the header fixes the
 * \cf numbers used further down. Text from the history goes through EscapeLogText, so a brace or
 * backslash in a message cannot end a group or start a control word.
 */
#include "chat/ModChatLogFormat.h"

#include "platform/ansi.h"

namespace {

void AppendChar(QString& out, QChar c) {
    const char16_t u = c.unicode();
    if (u >= 32 && u < 128) {
        if (u == u'\\' || u == u'{' || u == u'}')
            out += u'\\';
        out += c;
        return;
    }
    if (u < 32) {
        if (u == u'\t')
            out += QStringLiteral("\\tab ");
        return;
    }
    // ToByte's '?' can only mean "no such byte" here, as a real '?' was written by the ASCII
    // branch.
    const auto b = uint8_t(ansi::ToByte(c));
    if (b == '?') {
        out += QStringLiteral("\\u") + QString::number(int16_t(u)) + u'?';
        return;
    }
    static constexpr char16_t hex[] = u"0123456789abcdef";
    const QChar escaped[] = {u'\\', u'\'', hex[b >> 4], hex[b & 15]};
    // The length is given because the array has no terminator; byte 0xE9 becomes \'e9.
    out.append(escaped, 4);
}

} // namespace

void ModChatLogFormat::InitChatLogFormat(const ChatLogColors& colors) {
    LastDate.clear();
    FontName = QStringLiteral("Tahoma");
    ColorText = colors.MessageText;
    ColorDate = colors.DateHeader;
    ColorRemote = colors.RemoteName;
    ColorLocal = colors.LocalName;
    ColorSystem = colors.SystemText;
}

QString ModChatLogFormat::RtfColor(const QColor& color) {
    return QStringLiteral("\\red%1\\green%2\\blue%3;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

QString ModChatLogFormat::EscapeLogText(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break; a lone CR or LF is a break too.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\par ");
            continue;
        }
        AppendChar(out, c);
    }
    return out;
}

QString ModChatLogFormat::ChatLogToRTF(const QList<ChatHistoryFile::Line>& lines,
                                       const QString& LocalNick) {
    const QString own = EscapeLogText(LocalNick.isEmpty() ? QStringLiteral("Benutzer") : LocalNick);
    // The empty entry before the first colour is number 0, the default, so the text is \cf1, the
    // date \cf2, and remote, local and system are \cf3 to \cf5.
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 ") +
                  EscapeLogText(FontName) + QStringLiteral("}}{\\colortbl ;") +
                  RtfColor(ColorText) + RtfColor(ColorDate) + RtfColor(ColorRemote) +
                  RtfColor(ColorLocal) + RtfColor(ColorSystem) +
                  QStringLiteral("}\\viewkind4\\uc1\\pard\\lang1031\\fs17 \\f0 ");
    for (const ChatHistoryFile::Line& line : lines) {
        if (line.Date != LastDate) {
            LastDate = line.Date;
            // The first \pard drops the indent left by the previous day's lines.
            rtf += QStringLiteral("\\pard\\b\\cf2 ") + EscapeLogText(line.Date) +
                   QStringLiteral("\\b0\\par\\pard\\li195");
        }
        const QString name = line.Name.toLower();
        const QString time = EscapeLogText(line.Time);
        if (name == u"local")
            rtf += QStringLiteral("\\b\\cf4 ") + time + QStringLiteral(", ") + own +
                   QStringLiteral(": \\b0\\cf1 ");
        else if (name == u"system")
            rtf += QStringLiteral("\\b\\cf5 ") + time + QStringLiteral(": ");
        else
            rtf += QStringLiteral("\\b\\cf3 ") + time + QStringLiteral(", ") +
                   EscapeLogText(line.Name) + QStringLiteral(": \\b0\\cf1 ");
        // \par needs no blank after it, since a control word or the closing brace follows.
        rtf += EscapeLogText(line.Text) + QStringLiteral("\\par");
    }
    return rtf + u'}';
}
