/*
 * Reads an INI file into sections of lines, edits them in memory and writes the whole text back.
 * Loading runs from bytes through Decode and SplitLines to FromText; saving runs from ToText
 * through a temporary file to a rename. Section names are kept trimmed and unique without regard
 * to case, and Find and RemoveSection depend on this. A line with an empty key is a comment, blank
 * or other text and is written back raw. ini::Read and ini::Write load the file afresh on each
 * call, so no state lasts between them.
 */
#include "platform/Ini.h"

#include "platform/ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool HasLineBreakOrNul(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// A file that begins with a UTF-16 byte order mark is the other platform's
// Unicode profile file.
std::optional<QString> DecodeUtf16(const QByteArray& bytes) {
    const bool le = bytes.startsWith("\xff\xfe"), be = bytes.startsWith("\xfe\xff");
    if (!le && !be)
        return std::nullopt;
    QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
    QString text = utf16.decode(bytes.mid(2));
    // An odd byte count cannot be whole UTF-16 units. Decode then tries UTF-8, which the mark's
    // 0xFF byte makes invalid, and so ends at Windows-1252.
    if (utf16.hasError() || bytes.size() % 2 != 0)
        return std::nullopt;
    // The decoder passes a lone surrogate through; no UTF-8 file can hold one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() &&
                          text[i + 1].isLowSurrogate();
        if (pair)
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString Decode(const QByteArray& bytes) {
    if (const auto text = DecodeUtf16(bytes))
        return *text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence sends the whole file to the Windows-1252 reading; the two encodings are
    // never mixed.
    if (utf8.hasError())
        return ansi::FromBytes(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The lines of a text: CR LF, a lone CR and a lone LF each end one; a final
// line break ends the last line. Split by hand: any text splits, even one
// holding a lone surrogate, which a regular expression refuses to match.
QStringList SplitLines(const QString& text) {
    // "a\r\nb\n" gives "a" and "b" with no empty line at the end, while "a\n\nb" keeps the empty
    // middle line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal before any byte was written is no failure; the same write is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take fewer bytes than asked, so the next round goes on from done.
        done += n;
    }
    return true;
}

} // namespace

bool IniDocument::ValidSection(const QString& section) {
    return !HasLineBreakOrNul(section) && !section.contains(u']');
}

bool IniDocument::ValidKey(const QString& key) {
    // A key of blanks alone is refused, because an empty key marks a line that is not a key line.
    return !key.trimmed().isEmpty() && !HasLineBreakOrNul(key) && !key.contains(u'=');
}

bool IniDocument::ValidValue(const QString& value) {
    return !HasLineBreakOrNul(value);
}

// The pointer goes into sections_, so adding or removing a section invalidates it.
IniDocument::Section* IniDocument::Find(const QString& name) {
    for (Section& s : sections_)
        if (s.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniDocument::Section* IniDocument::Find(const QString& name) const {
    return const_cast<IniDocument*>(this)->Find(name);
}

void IniDocument::FromText(const QString& text) {
    head_.clear();
    sections_.clear();
    // target is set again right after each append to sections_, so it never outlives a
    // reallocation. Lines stored in head_ are out of reach of Value and SetValue, which search
    // sections alone.
    QList<Line>* target = &head_;
    const QStringList lines = SplitLines(text);
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            // "[ Main ]" gives "Main"; without a closing bracket the rest of the line is the name.
            const QString name = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section that appears twice is merged into its first occurrence.
            Section* existing = Find(name);
            if (!existing) {
                sections_.append({name, {}});
                existing = &sections_.last();
            }
            target = &existing->lines;
            continue;
        }
        Line line{{}, {}, raw};
        // The first "=" splits the line: "a=b=c" has key "a" and value "b=c". A line beginning
        // with "=" has no key and stays raw text.
        const qsizetype eq = t.indexOf(u'=');
        if (eq > 0 && !t.startsWith(u';')) {
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        }
        target->append(line);
    }
}

QString IniDocument::ToText() const {
    QString out;
    for (const Line& l : head_)
        out += l.raw + u'\n';
    for (const Section& s : sections_) {
        out += "[" + s.name + "]\n";
        // Key lines are rebuilt from their parts, so "a = 1" comes back as "a=1".
        for (const Line& l : s.lines)
            out += (l.key.isEmpty() ? l.raw : l.key + u'=' + l.value) + u'\n';
    }
    return out;
}

void IniDocument::FromBytes(const QByteArray& bytes) {
    FromText(Decode(bytes));
}

bool IniDocument::Load(const QString& path) {
    // Clearing first keeps an earlier file's contents from surviving a failed load.
    FromText({});
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    FromBytes(bytes);
    return true;
}

bool IniDocument::Save(const QString& path) const {
    const QFileInfo info(path);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkstemp overwrites the six X's in tmpl, which is why later calls use tmpl for the name.
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    // mkstemp makes the file with mode 0600.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    // The data is synced before the rename, so the new name does not come to stand for contents
    // that never reached the disk.
    const bool ok = WriteAll(fd, ToText().toUtf8()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (ok && closed && ::rename(tmpl.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    ::unlink(tmpl.constData());
    return false;
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const {
    const Section* s = Find(section);
    if (!s)
        return std::nullopt;
    // With a repeated key the first line counts, and SetValue edits that same line.
    for (const Line& l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return l.value;
    return std::nullopt;
}

bool IniDocument::SetValue(const QString& section, const QString& key, const QString& value) {
    // All checks come before any change, so a refused call leaves the document as it was.
    if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value))
        return false;
    const QString name = key.trimmed();
    Section* s = Find(section);
    if (!s) {
        // Removing a key from a section that does not exist succeeds without creating the section.
        if (value.isEmpty())
            return true;
        AddSection(section);
        // AddSection may move the list's elements, so the pointer is fetched again.
        s = Find(section);
    }
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        Line& l = s->lines[i];
        if (l.key.isEmpty() || l.key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isEmpty())
            s->lines.removeAt(i);
        else
            l.value = value.trimmed();
        // Returning here ends the loop before the index or the reference is used after a removal.
        return true;
    }
    if (!value.isEmpty()) {
        // After the section's last key, before trailing blank lines.
        qsizetype at = s->lines.size();
        // For the lines "a=1", "b=2", blank, blank, at falls from 4 to 2 and the new key follows
        // "b=2". A trailing comment is not blank, so the key goes after it.
        while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
            --at;
        s->lines.insert(at, Line{name, value.trimmed(), {}});
    }
    return true;
}

bool IniDocument::HasSection(const QString& section) const {
    return Find(section) != nullptr;
}

void IniDocument::AddSection(const QString& section) {
    if (!Find(section))
        sections_.append({section.trimmed(), {}});
}

void IniDocument::RemoveSection(const QString& section) {
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].name.compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
            sections_.removeAt(i);
            // Names are unique, so one removal is enough.
            return;
        }
}

QStringList IniDocument::Sections() const {
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

QStringList IniDocument::Keys(const QString& section) const {
    QStringList keys;
    if (const Section* s = Find(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                keys << l.key;
    return keys;
}

namespace ini {

QString Read(const QString& path, const QString& section, const QString& key, const QString& def) {
    IniDocument doc;
    if (!doc.Load(path))
        return def;
    // A key that is present with an empty value gives "", not def.
    return doc.Value(section, key).value_or(def);
}

bool Write(const QString& path, const QString& section, const QString& key, const QString& value) {
    IniDocument doc;
    // Going on after a failed load would replace an unreadable file with a document holding this
    // one key.
    if (!doc.Load(path))
        return false;
    const QString before = doc.ToText();
    if (!doc.SetValue(section, key, value))
        return false;
    // An unchanged document is not written, so the file keeps its encoding, spacing and time
    // stamp. A missing file is still created, even when an empty value left nothing to store.
    if (doc.ToText() == before && QFileInfo::exists(path))
        return true;
    return doc.Save(path);
}

} // namespace ini
