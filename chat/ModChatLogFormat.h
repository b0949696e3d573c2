#pragma once

#include "chat/ChatHistoryFile.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

// The five chat colours the history view and export use, copied from
// modChat's chat colours.
struct ChatLogColors {
    QColor MessageText;
    QColor DateHeader;
    QColor RemoteName;
    QColor LocalName;
    QColor SystemText;
};

// Turns a contact's history into the RTF document of the history view: a
// bold date heading in the date colour for each new day, under it the lines
// indented by 195 twips, each as "time, name: " in bold in the name's colour
// and the text in the text colour; a system line is bold in the system
// colour throughout. Characters above 127 are written as \'hh (Windows-1252)
// or, outside that code page, as \uN.
class ModChatLogFormat {
public:
    QString LastDate;
    QString FontName;
    QColor ColorText;
    QColor ColorDate;
    QColor ColorRemote;
    QColor ColorLocal;
    QColor ColorSystem;

    // Starts a conversion: no last date, the font "Tahoma", the colours.
    void InitChatLogFormat(const ChatLogColors& colors);
    // The whole document for the lines (oldest first). A line of the name
    // "Local" (any case) shows LocalNick, or "Benutzer" when that is empty.
    QString ChatLogToRTF(const QList<ChatHistoryFile::Line>& lines, const QString& LocalNick);

    // A decoded text as RTF text: a line break becomes "\par ", a tab
    // "\tab ", "\", "{" and "}" are escaped, other control characters left out.
    static QString EscapeLogText(QStringView text);
    // "\redR\greenG\blueB;"
    static QString RtfColor(const QColor& color);
};
