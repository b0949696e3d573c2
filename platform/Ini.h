#pragma once

#include <optional>
#include <QList>
#include <QString>

// The private-profile INI file of the program, read and written by our own
// code: section and key names compare without case, values are read whole,
// CR, LF and NUL are refused in names and values, writes go to a temporary
// file that replaces the old one (mode 0600), so a failed write never leaves
// a half-written file. A file that is not valid UTF-8 is read as
// Windows-1252, one with a UTF-16 byte order mark as UTF-16; either is
// written back as UTF-8.
class IniDocument {
public:
    // Loads path. A missing file gives an empty document and true; a file
    // that exists but cannot be read gives false (and an empty document).
    bool Load(const QString& path);
    // Writes the whole document to path atomically. False on any failure;
    // the old file then stays as it was.
    bool Save(const QString& path) const;

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // An empty value removes the key. False when a name or the value holds
    // a character the file cannot carry.
    bool SetValue(const QString& section, const QString& key, const QString& value);

    bool HasSection(const QString& section) const;
    void AddSection(const QString& section);
    void RemoveSection(const QString& section);
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    // A section name may hold neither CR, LF, NUL nor "]"; a key name neither
    // CR, LF, NUL nor "=" and not be empty; a value neither CR, LF nor NUL.
    static bool ValidSection(const QString& section);
    static bool ValidKey(const QString& key);
    static bool ValidValue(const QString& value);

    QString ToText() const;
    void FromText(const QString& text);
    // The file's bytes: UTF-16 after its byte order mark, UTF-8 (a byte
    // order mark is dropped), else Windows-1252.
    void FromBytes(const QByteArray& bytes);

private:
    // A line of the file as it was read: comments and blank lines are kept
    // where they stand.
    struct Line {
        QString key; // empty: not a key line
        QString value;
        QString raw;
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };
    Section* Find(const QString& name);
    const Section* Find(const QString& name) const;

    QList<Line> head_; // lines before the first section
    QList<Section> sections_;
};

namespace ini {

// GetPrivateProfileString: the value, or def when the file, the section or
// the key is missing or the file cannot be read.
QString Read(const QString& path, const QString& section, const QString& key,
             const QString& def = {});
// WritePrivateProfileString: creates file, section and key as needed; an
// empty value removes the key. False on failure (bad characters, unreadable
// or unwritable file); the file is then unchanged.
bool Write(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace ini
