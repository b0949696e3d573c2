/*
 * Converts text to numbers along two paths: Val takes a leading number and falls back to 0, while
 * ParseNumber demands that the whole text is a number and throws VbError otherwise. Integer
 * results of both go through ToInteger, which rounds before it checks the range. The remaining
 * functions round doubles, write numbers and dates as text and count the time between two stamps.
 */
#include "platform/vb.h"

#include "platform/VbError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QRegularExpression>

namespace vb {
namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Val ignores blanks anywhere in the number ("1 2" is 12).
QString WithoutBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!IsBlank(c))
            out += c;
    return out;
}

double RadixValue(const QString& digits, int radix) {
    double v = 0;
    for (QChar c : digits) {
        // toInt gives 0 for a character that is no digit in this radix, so a 0 from anything but
        // '0' ends the number: "&H1G" gives 1.
        const int d = QString(c).toInt(nullptr, radix);
        if (!c.isLetterOrNumber() || (d == 0 && c != u'0'))
            break;
        v = v * radix + d;
    }
    // &H and &O literals are 32-bit: &HFFFFFFFF is -1.
    if (v <= 4294967295.0 && v > 2147483647.0)
        v -= 4294967296.0;
    // A value above 4294967295 is not wrapped, so CLng overflows on "&H100000000" instead of
    // returning 0.
    return v;
}

template <typename T> T ToInteger(double value) {
    // NaN must be caught first: both range comparisons below are false for it, and it would reach
    // the cast.
    if (std::isnan(value))
        throw VbError(VbError::Overflow, "Überlauf");
    // The range applies to the rounded value: for int16_t, 32767.4 passes as 32767, but 32767.5
    // rounds to 32768 and throws.
    const double r = RoundHalfEven(value);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        throw VbError(VbError::Overflow, "Überlauf");
    return static_cast<T>(r);
}

[[noreturn]] void TypeMismatch() {
    throw VbError(VbError::TypeMismatch, "Typen unverträglich");
}

// A whole text as a number, as the conversions read it: a decimal number
// (Qt's parser alone would also take "inf" and "nan") or an "&H"/"&O"
// literal made only of its digits. Too large for a double is an overflow,
// too small reads as 0.
double ParseNumber(const QString& text) {
    static const QRegularExpression kDecimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    static const QRegularExpression kHex(QStringLiteral("^&[hH][0-9A-Fa-f]+$"));
    static const QRegularExpression kOctal(QStringLiteral("^&[oO][0-7]+$"));
    const QString t = text.trimmed();
    if (t.startsWith(u'&')) {
        if (!kHex.match(t).hasMatch() && !kOctal.match(t).hasMatch())
            TypeMismatch();
        // The patterns have ensured that Val will use every character, so its stop-early rule
        // cannot hide trailing text here.
        return Val(t);
    }
    if (!kDecimal.match(t).hasMatch())
        TypeMismatch();
    const double v = t.toDouble();
    if (std::isinf(v))
        throw VbError(VbError::Overflow, "Überlauf");
    return v;
}

} // namespace

double Val(const QString& text) {
    const QString t = WithoutBlanks(text);
    if (t.startsWith(u"&H", Qt::CaseInsensitive))
        return RadixValue(t.mid(2), 16);
    if (t.startsWith(u"&O", Qt::CaseInsensitive))
        return RadixValue(t.mid(2), 8);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps only 0 to 9.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
    }
    // No digit was found: the text is empty, or has only a sign, a point or both before the scan
    // stopped. ".5" passes because i is then two past digitsStart.
    if (i == digitsStart || (i == digitsStart + 1 && t[digitsStart] == u'.'))
        return 0;
    qsizetype end = i;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128)
            ++j;
        // The exponent counts only if it has a digit: "1e+" reads as 1, "12d3" as 12000.
        if (j > expStart)
            end = j;
    }
    QString number = t.left(end);
    number.replace(u'd', u'e').replace(u'D', u'e');
    const double v = number.toDouble();
    // A number too large for a double gives 0 here, whereas ParseNumber throws: "1e999" is 0 for
    // Val.
    return std::isfinite(v) ? v : 0;
}

double RoundHalfEven(double value) {
    // nearbyint follows the current floating-point rounding mode; ties go to even (2.5 to 2, 3.5
    // to 4) under the default mode.
    return std::nearbyint(value);
}

int32_t CLng(double value) {
    return ToInteger<int32_t>(value);
}
int16_t CInt(double value) {
    return ToInteger<int16_t>(value);
}
int32_t CLng(const QString& text) {
    return CLng(ParseNumber(text));
}
int16_t CInt(const QString& text) {
    return CInt(ParseNumber(text));
}
int32_t WholeNumber(double value) {
    if (std::isnan(value))
        return 0;
    // Clamping first keeps CLng from throwing: 99999999999 becomes 2147483647.
    return CLng(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}
int32_t WholeNumber(const QString& text) {
    return WholeNumber(Val(text));
}

bool CBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    // Nothing is rounded before the test, so "0.4" is true although CLng makes it 0.
    return ParseNumber(t) != 0;
}

double Round(double value, int digits) {
    if (digits < 0)
        throw VbError(VbError::InvalidCall, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // Beyond a double's precision there is nothing left to round.
    if (!std::isfinite(scaled))
        return value;
    // The tie is judged on the scaled value: 0.125 with two digits becomes 12.5, then 12, then
    // 0.12.
    return RoundHalfEven(scaled) / scale;
}

namespace {

// As many significant digits as the type holds; beyond them, whole or not,
// the exponent form. Zero has no sign.
QString NumberText(double value, int digits) {
    // Negative zero also compares equal to 0, so it never reaches the formatter as "-0".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', digits).toUpper();
}

} // namespace

// Seven digits hide the error of widening: 0.1f is about 0.100000001 as a double but still prints
// as "0.1".
QString StrSingle(float value) {
    return NumberText(double(value), 7);
}

QString Str(double value) {
    return NumberText(value, 15);
}

QString FormatDate(const QDate& date) {
    return date.toString(u"dd.MM.yyyy");
}
QString FormatTime(const QTime& time) {
    return time.toString(u"hh:mm:ss");
}

QString FormatGeneralDate(const QDateTime& stamp) {
    const QTime t = stamp.time();
    // Day zero comes first: the date value 0 is written as "00:00:00".
    if (stamp.date() == QDate(1899, 12, 30))
        return FormatTime(t);
    if (t == QTime(0, 0))
        return FormatDate(stamp.date());
    return FormatDate(stamp.date()) + u' ' + FormatTime(t);
}

qint64 DateDiffMinutes(const QDateTime& from, const QDateTime& to) {
    auto minutes = [](const QDateTime& d) {
        const qint64 s = d.toSecsSinceEpoch();
        // Division truncates toward zero, so stamps before 1970 need the correction to round down:
        // second -1 belongs to minute -1, not 0.
        return s / 60 - (s % 60 < 0 ? 1 : 0);
    };
    // Whole minutes are subtracted, not elapsed time: 10:00:59 to 10:01:00 counts 1, 10:00:01 to
    // 10:00:59 counts 0. The result is negative when the minute of "to" is earlier.
    return minutes(to) - minutes(from);
}

qint64 DateDiffSeconds(const QDateTime& from, const QDateTime& to) {
    return to.toSecsSinceEpoch() - from.toSecsSinceEpoch();
}

} // namespace vb
