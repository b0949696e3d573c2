/*
 * Turns chat lines into single stored text lines and back, and finds, reads and appends to the
 * file that holds them. On the way out, FormatLine escapes the text and AppendText converts the
 * result to bytes. On the way in, ReadFileText yields one string, ParseFile cuts it at line feeds,
 * and ParseLine takes or drops each piece. Escaping leaves no raw CR or LF in the text, which is
 * what lets a line feed end an entry. No state is kept between calls.
 */
#include "chat/ChatHistoryFile.h"

#include "platform/ansi.h"
#include "shell/common/modFileSystem.h"

#include <algorithm>
#include <QDir>
#include <QFile>

namespace {

constexpr QChar CR = u'\r';
constexpr QChar LF = u'\n';
const QString NameEnd = QStringLiteral("\t\t");

bool IsDigitAt(QStringView s, qsizetype i) {
    return s[i] >= u'0' && s[i] <= u'9';
}

// "dd.MM.yyyy" by its shape; the view shows it as it stands.
bool IsDate(QStringView s) {
    // The size test comes first so that the fixed indexes stay in range. Only the shape counts:
    // "99.99.2024" passes.
    if (s.size() != 10 || s[2] != u'.' || s[5] != u'.')
        return false;
    for (qsizetype i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!IsDigitAt(s, i))
            return false;
    return true;
}

// No nick, name or time holds one.
bool HasControl(QStringView s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 32; });
}

} // namespace

QString ChatHistoryFile::SafeName(const QString& NickName) {
    QString safe = modFileSystem::GetSafeFileName(NickName);
    for (QChar& c : safe)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'_';
    return safe;
}

QString ChatHistoryFile::FileName(const QString& folder, const QString& NickName) {
    if (NickName.isEmpty())
        return QString();
    const QString name = SafeName(NickName) + QStringLiteral(".txt");
    if (QFileInfo::exists(folder + name))
        return folder + name;
    // Reached only when the exact name is not there. Sorting by name makes the choice repeatable
    // if several files differ only in case.
    const QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& file : files)
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return folder + file;
    return folder + name;
}

QString ChatHistoryFile::EscapeText(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == CR && i + 1 < text.size() && text[i + 1] == LF) {
            // The pair becomes one mark and the LF is skipped; otherwise it would be stored a
            // second time as "\l".
            out += QStringLiteral("\\n");
            ++i;
        } else if (c == CR) {
            out += QStringLiteral("\\r");
        } else if (c == LF) {
            out += QStringLiteral("\\l");
        } else {
            out += c;
        }
    }
    return out;
}

QString ChatHistoryFile::UnescapeText(QStringView stored) {
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        // At the last character next is a null QChar, which is not in the set below, so a trailing
        // backslash is kept as it is.
        const QChar next = i + 1 < stored.size() ? stored[i + 1] : QChar();
        if (c != u'\\' || !QStringView(u"\\nrl|").contains(next)) {
            out += c;
            continue;
        }
        ++i;
        switch (next.unicode()) {
        case u'n':
            out += QStringLiteral("\r\n");
            break;
        case u'r':
            out += CR;
            break;
        case u'l':
            out += LF;
            break;
        default: // "\\" and "\|"
            out += next;
        }
    }
    return out;
}

QString ChatHistoryFile::FormatLine(const Line& line) {
    // Only the text is escaped. The time must hold no space and the name no control character, or
    // ParseLine can't read the line back.
    return line.Date + u' ' + line.Time + u' ' + line.Name + NameEnd + EscapeText(line.Text) +
           QStringLiteral("\r\n");
}

std::optional<ChatHistoryFile::Line> ChatHistoryFile::ParseLine(QStringView line) {
    if (line.size() < 11 || !IsDate(line.first(10)) || line[10] != u' ')
        return std::nullopt;
    // For "01.02.2024 12:34 Bob", two tabs and "Hi", timeEnd is 16 and nameEnd 20: the time is 5
    // characters from 11, the name 3 from 17, the text starts at 22. The name may hold spaces,
    // since only the double tab ends it. The checks below also reject an empty time or name.
    const qsizetype timeEnd = line.indexOf(u' ', 11);
    const qsizetype nameEnd = timeEnd < 0 ? -1 : line.indexOf(NameEnd, timeEnd + 1);
    if (timeEnd <= 11 || nameEnd <= timeEnd + 1)
        return std::nullopt;
    const QStringView time = line.sliced(11, timeEnd - 11);
    const QStringView name = line.sliced(timeEnd + 1, nameEnd - timeEnd - 1);
    if (HasControl(time) || HasControl(name))
        return std::nullopt;
    return Line{line.first(10).toString(), time.toString(), name.toString(),
                UnescapeText(line.sliced(nameEnd + 2))};
}

QList<ChatHistoryFile::Line> ChatHistoryFile::ParseFile(const QString& fileText) {
    QList<Line> lines;
    const QStringView text(fileText);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(LF, start);
        if (end < 0)
            end = text.size();
        QStringView piece = text.sliced(start, end - start);
        if (piece.endsWith(CR))
            piece.chop(1);
        if (std::optional<Line> line = ParseLine(piece))
            lines.append(std::move(*line));
        start = end + 1;
    }
    return lines;
}

std::optional<QString> ChatHistoryFile::ReadFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll gives no error of its own, so this test keeps a partly read file from passing as the
    // whole history.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return ansi::FromBytes(bytes);
}

bool ChatHistoryFile::AppendText(const QString& path, const QString& text) {
    QFile file(path);
    // Without QIODevice::Text the CR LF from FormatLine reaches the file unchanged on every
    // platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QByteArray bytes = ansi::ToBytes(text);
    return file.write(bytes) == bytes.size();
}
