#pragma once

#include "chat/ChatHistoryFile.h"
#include "chat/ModChatLogFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// The HTML export of a contact's history: an XHTML 1.0 Strict page in UTF-8
// with the newest line first, a date heading before each change of day,
// "time, name: " in bold in the name's colour and the text in the text
// colour; a system line is bold in the system colour throughout. Every value
// from the history or the member list is escaped: nothing in it is markup.
namespace ChatHistoryHtml {

// "#RRGGBB"
QString ColorToHtml(const QColor& color);
// A value as XHTML text: "&", "<", ">" and the double quote escaped, a line
// break as "<br />", every two spaces as two no-break spaces; control
// characters (no XML character) are left out.
QString EscapeHtml(QStringView text);
// The whole page for the lines of NickName's history (oldest first).
QByteArray HistoryPage(const QList<ChatHistoryFile::Line>& lines, const QString& NickName,
                       const QString& LocalNick, const ChatLogColors& colors);

} // namespace ChatHistoryHtml
