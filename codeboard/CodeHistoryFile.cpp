#include "codeboard/CodeHistoryFile.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace CodeHistoryFile {

namespace {

// The error of a node that is not what the reading expects: the object the
// reading asks for is not there.
constexpr int kObjectMissing = 91;
const char* const kObjectMissingText = "Objektvariable oder With-Blockvariable nicht festgelegt";
// Keeping a file aside tries this many names.
constexpr int kAsideNames = 100;

bool XmlChar(char32_t c) {
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return (c < 0xD800 || (c > 0xDFFF && c < 0xFFFE)) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The escaped text; inAttribute also escapes the quote and writes tab and
// LF as references, which an attribute would otherwise read as blanks.
QString Escaped(const QString& text, bool inAttribute) {
    QString out;
    out.reserve(text.size());
    const QList<uint> points = text.toUcs4();
    for (const uint c : points) {
        if (!XmlChar(c)) {
            out += QChar(0xFFFD);
        } else if (c == '&') {
            out += QStringLiteral("&amp;");
        } else if (c == '<') {
            out += QStringLiteral("&lt;");
        } else if (c == '>') {
            out += QStringLiteral("&gt;");
        } else if (c == '\r') {
            out += QStringLiteral("&#13;");
        } else if (inAttribute && c == '"') {
            out += QStringLiteral("&quot;");
        } else if (inAttribute && c == '\t') {
            out += QStringLiteral("&#9;");
        } else if (inAttribute && c == '\n') {
            out += QStringLiteral("&#10;");
        } else {
            const char32_t point = c;
            out += QString::fromUcs4(&point, 1);
        }
    }
    return out;
}

// The whole document must parse before any of it is read, as the file is
// taken only whole or not at all.
bool Parses(const QByteArray& document) {
    QXmlStreamReader reader(document);
    bool root = false;
    while (!reader.atEnd())
        root |= reader.readNext() == QXmlStreamReader::StartElement;
    return root && !reader.hasError();
}

void Fail(ReadResult& result) {
    result.status = ReadResult::Failure;
    result.number = kObjectMissing;
    result.description = QString::fromLatin1(kObjectMissingText);
}

// One child of the root: false when it cannot be read.
bool ReadCode(QXmlStreamReader& reader, ReadResult& result) {
    const QXmlStreamAttributes attributes = reader.attributes();
    Entry entry;
    entry.to = attributes.hasAttribute(QStringLiteral("to"));
    const QString direction = entry.to ? QStringLiteral("to") : QStringLiteral("from");
    if (!attributes.hasAttribute(direction) || !attributes.hasAttribute(QStringLiteral("name")))
        return false;
    entry.peer = attributes.value(direction).toString();
    entry.title = attributes.value(QStringLiteral("name")).toString();
    entry.text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    result.entries.push_back(std::move(entry));
    return true;
}

} // namespace

QByteArray Write(const std::vector<Entry>& entries) {
    QString xml = QStringLiteral("<codeboard>");
    for (const Entry& e : entries) {
        xml += QStringLiteral("<code name=\"") + Escaped(e.title, true) +
               QStringLiteral("\" xml:space=\"preserve\" ") +
               (e.to ? QStringLiteral("to=\"") : QStringLiteral("from=\"")) +
               Escaped(e.peer, true) + QStringLiteral("\">") + Escaped(e.text, false) +
               QStringLiteral("</code>");
    }
    xml += QStringLiteral("</codeboard>");
    return xml.toUtf8();
}

ReadResult Read(const QByteArray& document) {
    ReadResult result;
    if (!Parses(document)) {
        result.status = ReadResult::ParseError;
        return result;
    }
    QXmlStreamReader reader(document);
    while (reader.readNext() != QXmlStreamReader::StartElement) {
    }
    // Every child node of the root must be an element.
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            return result;
        if (token != QXmlStreamReader::StartElement || !ReadCode(reader, result)) {
            Fail(result);
            return result;
        }
    }
}

ReadResult Load(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        ReadResult missing;
        missing.status = ReadResult::Missing;
        return missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult unreadable;
        unreadable.status = ReadResult::ParseError;
        return unreadable;
    }
    return Read(file.readAll());
}

bool Save(const QString& path, const QByteArray& document) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(document) == document.size() &&
           file.commit();
}

QString KeepAside(const QString& path) {
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString aside =
            path + QStringLiteral(".unlesbar") + (n > 1 ? u'.' + QString::number(n) : QString());
        if (QFile::exists(aside))
            continue;
        return QFile::rename(path, aside) ? aside : QString();
    }
    return QString();
}

} // namespace CodeHistoryFile
