#pragma once

#include "codeboard/CodeTree.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The code history file "codehistory.xml": a root element "codeboard" with
// one element "code" per code, its attributes "name" (the title),
// "xml:space" ("preserve") and "to" or "from" (the peer's nick), its text
// the code. UTF-8, no declaration, no white space between elements. Ids are
// not stored.
namespace CodeHistoryFile {

struct Entry {
    QString title;
    QString text;
    QString peer;
    bool to = false;
};

struct ReadResult {
    enum Status { Ok, Missing, ParseError, Failure };
    Status status = Ok;
    // The entries read before a failure stay.
    std::vector<Entry> entries;
    // For Failure: the error's number and description.
    int number = 0;
    QString description;
};

// The document's bytes. Characters XML cannot carry (controls other than
// tab, CR and LF, lone surrogates, U+FFFE, U+FFFF) become U+FFFD, so the
// file always reads back; CR and the white space of attributes are written
// as character references, so they read back unchanged.
QByteArray Write(const std::vector<Entry>& entries);
ReadResult Read(const QByteArray& document);
// Missing when no file is there.
ReadResult Load(const QString& path);
// Through a temporary file renamed over the old one: the old file stays
// whole when the write fails. False on failure.
bool Save(const QString& path, const QByteArray& document);
// Moves a file that could not be read to a free name beside it (path +
// ".unlesbar", then ".unlesbar.2", ...), so that saving never overwrites
// it. The new name, "" when it could not be moved.
QString KeepAside(const QString& path);

} // namespace CodeHistoryFile
