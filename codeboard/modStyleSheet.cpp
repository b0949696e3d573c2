/*
 * Turns a style sheet's colour text into one integer with red in the lowest byte. ParseColor sends
 * text without a leading "#" to the name table and decodes the rest as hexadecimal digits.
 */
#include "codeboard/modStyleSheet.h"

#include <algorithm>
#include <cctype>
#include <QHash>

namespace {

int32_t Rgb(int red, int green, int blue) {
    return red | green << 8 | blue << 16;
}

int32_t NamedColor(const QString& name) {
    static const QHash<QString, int32_t> names = {
        {"black", Rgb(0, 0, 0)},      {"white", Rgb(255, 255, 255)}, {"red", Rgb(255, 0, 0)},
        {"green", Rgb(0, 255, 0)},    {"blue", Rgb(0, 0, 255)},      {"yellow", Rgb(255, 255, 0)},
        {"darkred", Rgb(128, 0, 0)},  {"darkblue", Rgb(0, 0, 128)},  {"darkgreen", Rgb(0, 128, 0)},
        {"gold", Rgb(128, 128, 0)},   {"olive", Rgb(128, 128, 0)},   {"silver", Rgb(128, 128, 128)},
        {"gray", Rgb(200, 200, 200)}, {"grey", Rgb(200, 200, 200)},
    };
    return names.value(name.toLower(), 0);
}

} // namespace

int32_t modStyleSheet::ParseColor(const QString& value) {
    if (!value.startsWith(u'#'))
        return NamedColor(value);
    const QStringView hex = QStringView(value).mid(1);
    // std::isxdigit is defined only for unsigned char values and EOF, so the range test must come
    // first.
    const auto isHexDigit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    // A value with any other character than a hexadecimal digit is black too.
    if ((hex.size() != 3 && hex.size() != 6) || !std::all_of(hex.begin(), hex.end(), isHexDigit))
        return 0;
    const uint digits = hex.toUInt(nullptr, 16);
    // "#f80" gives 240, 128 and 0, that is &H0080F0; "#fff" therefore yields 240 per channel, not
    // 255.
    if (hex.size() == 3)
        return Rgb((digits >> 8 & 15) << 4, (digits >> 4 & 15) << 4, (digits & 15) << 4);
    return Rgb(digits >> 16 & 255, digits >> 8 & 255, digits & 255);
}
