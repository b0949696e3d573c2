/*
 * Converts between Unicode text and single-byte ANSI through one table, kHigh, used in both
 * directions: decoding indexes it by byte, encoding searches it for the character. The string
 * functions work position by position, so both sides have the same length.
 */
#include "platform/ansi.h"

#include <array>

namespace ansi {
namespace {

// Unicode of the bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QChar FromByte(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

char ToByte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // The index found is the offset from 0x80: U+2026 sits at index 5 and becomes byte 0x85.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

QByteArray ToBytes(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = ToByte(text[i]);
    return out;
}

QString FromBytes(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = FromByte(static_cast<unsigned char>(data[i]));
    return out;
}

QString FromBytes(const QByteArray& bytes) {
    return FromBytes(bytes.constData(), bytes.size());
}

} // namespace ansi
