#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

// A contact's chat history: one file per contact in the history folder, one
// line per shown chat line, oldest first, in ANSI (Windows-1252):
//
//   date " " time " " name TAB TAB text CR LF
//
// date is "dd.MM.yyyy" (the day of writing), time as the chat window gives
// it ("hh:mm"), name "System", "Local" or the nick of the member who wrote.
// The text is escaped so that it stays on its line: "\" is stored as "\\",
// CR LF as "\n", a lone CR as "\r" and a lone LF as "\l". Older files hold
// "\|" for "|" and backslashes unescaped; the decoder reads those too (a
// backslash before any other character is itself).
//
// The writer, the view and the export all go through this one class: the
// same file name for a nick, and the same reading of a line.
class ChatHistoryFile {
public:
    struct Line {
        QString Date;
        QString Time;
        QString Name;
        // Decoded: line breaks as they were shown.
        QString Text;
    };

    // The nick as a file's base name: the path characters / \ : * ? " < > |
    // and control characters each replaced by "_".
    static QString SafeName(const QString& NickName);
    // The contact's history file in folder (ending in "/"): an existing file
    // whose name differs only in case is used, since nicks are compared
    // without regard to case. "" for an empty nick.
    static QString FileName(const QString& folder, const QString& NickName);

    static QString EscapeText(const QString& text);
    static QString UnescapeText(QStringView stored);

    // The stored line, CR LF included.
    static QString FormatLine(const Line& line);
    // One line without its line end; nothing when it is not a history line
    // (a line edited by hand, say): it then costs only itself.
    static std::optional<Line> ParseLine(QStringView line);
    // Every history line of a file's text in file order; lines end with
    // CR LF or LF, the last one may lack its end.
    static QList<Line> ParseFile(const QString& fileText);

    // The whole file, one character per byte; nothing when it cannot be read.
    static std::optional<QString> ReadFileText(const QString& path);
    // Appends the text as ANSI; the file is made private when it is new.
    static bool AppendText(const QString& path, const QString& text);
};
