#pragma once

#include <cstdint>
#include <QDateTime>
#include <QString>

// The conversions and formats of the language the program was written in,
// kept in one place so that every caller rounds and parses the same way.
namespace vb {

// Leading decimal number of a text: blanks skipped, stops at the first
// character that cannot continue the number; "&H" and "&O" prefixes; 0 when
// nothing parses.
double Val(const QString& text);

// Round half to even, as the integer conversions do.
double RoundHalfEven(double value);

// Integer conversions; error 6 (overflow) outside the range, error 13 (type
// mismatch) for a text that is not a number.
int32_t CLng(double value);
int16_t CInt(double value);
int32_t CLng(const QString& text);
int16_t CInt(const QString& text);
// CLng(Val(text)) kept inside the 32-bit range: a stored setting read as a
// whole number, 0 for a text that does not parse.
int32_t WholeNumber(const QString& text);
int32_t WholeNumber(double value);

// Truth value of a text: "True"/"False" in any case, or a number (non-zero is
// true); error 13 otherwise.
bool CBool(const QString& text);

// Round(value, digits): half to even at the given decimal place; error 5
// (invalid call) for a negative number of digits.
double Round(double value, int digits = 0);

// A number as the language writes it: at most 7 (single) or 15 (double)
// significant digits, a point and no trailing zeros; a value that needs more
// digits takes the exponent form ("1.234568E+07").
QString StrSingle(float value);
QString Str(double value);

// German general date format: "dd.MM.yyyy hh:mm:ss"; a date without time
// gives only the date, a time on day zero gives only the time.
QString FormatGeneralDate(const QDateTime& stamp);
QString FormatDate(const QDate& date); // "dd.MM.yyyy"
QString FormatTime(const QTime& time); // "hh:mm:ss"

// Number of minute (second) boundaries crossed between two stamps, as
// DateDiff("n"/"s") counts them: the seconds (milliseconds) are cut off first.
qint64 DateDiffMinutes(const QDateTime& from, const QDateTime& to);
qint64 DateDiffSeconds(const QDateTime& from, const QDateTime& to);

// True value of a stored whole number: -1 true, 0 false.
constexpr int16_t True = -1;
constexpr int16_t False = 0;

} // namespace vb
