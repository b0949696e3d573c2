#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// The one ANSI codec of the program: Windows-1252, one character to one byte.
// All 256 byte values round-trip (the five bytes that Windows-1252 leaves
// undefined map to the C1 control characters of the same value). A character
// outside the code page becomes "?".
namespace ansi {

QByteArray ToBytes(const QString& text);
QString FromBytes(const QByteArray& bytes);
QString FromBytes(const char* data, qsizetype size);

// The byte of one character, '?' when the code page has none.
char ToByte(QChar c);
QChar FromByte(unsigned char b);

} // namespace ansi
