/*
 * Pins down conversions that follow Visual Basic's rules rather than those of C++: text to number,
 * rounding, number to text, and German date output. Most tests run a table of inputs and print the
 * input when a case fails. Errors arrive as VbError, and the tests compare its number because
 * overflow and type mismatch must stay distinguishable. Val is the lenient reader; CLng, CInt and
 * CBool refuse text that is not entirely valid.
 */
#include "platform/vb.h"
#include "platform/VbError.h"

#include <gtest/gtest.h>

TEST(Vb, Val) {
    struct Case {
        const char* text;
        double value;
    };
    // Val reads as far as the text makes sense and gives 0 if nothing does. Blanks are skipped, so
    // 1 2 3 is 123; a comma ends the number, so 1,5 is 1; an unfinished exponent is dropped, so
    // 2.5e is 2.5. Hexadecimal is a signed 32-bit pattern, which makes &HFFFFFFFF -1.
    const Case cases[] = {
        {"", 0},        {"abc", 0},     {"42", 42},    {"  42abc", 42},    {"-3.5", -3.5},
        {"1 2 3", 123}, {"1.5.3", 1.5}, {"&HFF", 255}, {"&HFFFFFFFF", -1}, {"&O17", 15},
        {"1e3", 1000},  {"2.5e", 2.5},  {".5", 0.5},   {"+7", 7},          {"1,5", 1},
        {"-", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(vb::Val(c.text), c.value) << c.text;
}

TEST(Vb, IntegerConversionsRoundHalfToEven) {
    struct Case {
        double value;
        int32_t rounded;
    };
    // An exact half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4. The lowest value is
    // written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{0.5, 0},
                          {1.5, 2},
                          {2.5, 2},
                          {3.5, 4},
                          {-0.5, 0},
                          {-1.5, -2},
                          {-2.5, -2},
                          {2.4, 2},
                          {2.6, 3},
                          {15000.5, 15000},
                          {2147483647.0, 2147483647},
                          {-2147483648.0, -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(vb::CLng(c.value), c.rounded) << c.value;
    EXPECT_EQ(vb::CInt(32767.4), 32767);
    // The range applies after rounding: -32768.5 lies outside it but rounds to the even -32768,
    // which fits.
    EXPECT_EQ(vb::CInt(-32768.5), -32768);
}

TEST(Vb, OverflowAndTypeMismatchAreErrors) {
    // Gives the number of the VbError that fn throws, or 0 for none. The 0 is a long because both
    // returns must deduce the same type.
    auto number = [](auto fn) {
        try {
            fn();
        } catch (const VbError& e) {
            return e.Number;
        }
        return 0L;
    };
    // The half rounds to the even 2147483648, one more than 32 bits hold. In the same way 32767.5
    // becomes 32768 below.
    EXPECT_EQ(number([] { vb::CLng(2147483647.5); }), VbError::Overflow);
    EXPECT_EQ(number([] { vb::CInt(32767.5); }), VbError::Overflow);
    EXPECT_EQ(number([] { vb::CInt(-32769.0); }), VbError::Overflow);
    EXPECT_EQ(number([] { vb::CLng(QString("abc")); }), VbError::TypeMismatch);
    EXPECT_EQ(number([] { vb::CBool("maybe"); }), VbError::TypeMismatch);
}

TEST(Vb, TextConversionsTellOverflowFromNoNumber) {
    auto number = [](const char* text) {
        try {
            vb::CLng(QString(text));
        } catch (const VbError& e) {
            return e.Number;
        }
        return 0L;
    };
    struct Case {
        const char* text;
        // 0 means the conversion must succeed.
        long error;
    };
    // A number too large even for a double is an overflow; a text that is
    // no number in the language's syntax is a type mismatch.
    const Case cases[] = {{"1e400", VbError::Overflow},
                          {"-1e400", VbError::Overflow},
                          {"3000000000", VbError::Overflow},
                          {"&H100000000", VbError::Overflow},
                          {"nan", VbError::TypeMismatch},
                          {"inf", VbError::TypeMismatch},
                          {"-inf", VbError::TypeMismatch},
                          {"", VbError::TypeMismatch},
                          {"&HZZ", VbError::TypeMismatch},
                          {"&H", VbError::TypeMismatch},
                          {"&O8", VbError::TypeMismatch},
                          {"&H1 0", VbError::TypeMismatch},
                          {"1e-400", 0},
                          {" 12 ", 0},
                          {"&HFF", 0}};
    // &H100000000 needs 33 bits and overflows, while &H1 0 is refused for its blank, though blanks
    // around 12 are allowed. 1e-400 is too small for a double and counts as 0, not as an error.
    for (const Case& c : cases)
        EXPECT_EQ(number(c.text), c.error) << c.text;
    EXPECT_EQ(vb::CLng(QString("1e-400")), 0);
    EXPECT_EQ(vb::CLng(QString("&HFFFFFFFF")), -1);
    EXPECT_EQ(vb::CInt(QString("2.5")), 2);
    EXPECT_THROW(vb::CBool("nan"), VbError);
    EXPECT_THROW(vb::CInt(QString("1e400")), VbError);
}

TEST(Vb, TruthValues) {
    EXPECT_TRUE(vb::CBool("True"));
    EXPECT_TRUE(vb::CBool("-1"));
    // Any number other than 0 counts as true, not just -1.
    EXPECT_TRUE(vb::CBool("2"));
    EXPECT_FALSE(vb::CBool("false"));
    EXPECT_FALSE(vb::CBool("0"));
}

TEST(Vb, NumbersAsText) {
    EXPECT_EQ(vb::StrSingle(3000.0f), "3000");
    EXPECT_EQ(vb::StrSingle(-15.0f), "-15");
    EXPECT_EQ(vb::StrSingle(2.5f), "2.5");
    EXPECT_EQ(vb::StrSingle(1e20f), "1E+20");
    // The sign of a negative zero is dropped.
    EXPECT_EQ(vb::Str(-0.0), "0");
    // More digits than the type holds (7 for single, 15 for double) take
    // the exponent form, whole or not.
    EXPECT_EQ(vb::StrSingle(9999999.0f), "9999999");
    // Eight digits are one too many for a single, so the value is rounded to seven: 1.234568 times
    // ten to the 7th.
    EXPECT_EQ(vb::StrSingle(12345678.0f), "1.234568E+07");
    EXPECT_EQ(vb::Str(123456789012345.0), "123456789012345");
    EXPECT_EQ(vb::Str(1e15), "1E+15");
}

TEST(Vb, RoundAtADecimalPlace) {
    EXPECT_DOUBLE_EQ(vb::Round(2.5), 2);
    // 1.25 is exact in binary, so this is a true half: 12.5 tenths go to the even 12. The next
    // case has 13.5 tenths, which go to 14.
    EXPECT_DOUBLE_EQ(vb::Round(1.25, 1), 1.2);
    EXPECT_DOUBLE_EQ(vb::Round(1.35, 1), 1.4);
    // Digits beyond what a double holds leave the value as it is.
    EXPECT_DOUBLE_EQ(vb::Round(1e307, 2), 1e307);
    // Ten to the 400th is infinite as a double, so plain scaling and dividing could not give 0.1
    // back.
    EXPECT_DOUBLE_EQ(vb::Round(0.1, 400), 0.1);
    try {
        vb::Round(1234, -1);
        ADD_FAILURE() << "a negative number of digits is refused";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, VbError::InvalidCall);
    }
}

TEST(Vb, GermanDates) {
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(vb::FormatGeneralDate(stamp), "04.03.2026 05:06:07");
    EXPECT_EQ(vb::FormatGeneralDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), "04.03.2026");
    // 30 December 1899 is day zero of the date type, so such a stamp is shown as a time without a
    // date. On other days it is midnight that is left out.
    EXPECT_EQ(vb::FormatGeneralDate(QDateTime(QDate(1899, 12, 30), QTime(13, 5, 0))), "13:05:00");
    // Day zero at midnight is the time alone.
    EXPECT_EQ(vb::FormatGeneralDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "00:00:00");
}

TEST(Vb, BoundaryCounting) {
    const QDateTime a(QDate(2026, 1, 1), QTime(10, 0, 59));
    const QDateTime b(QDate(2026, 1, 1), QTime(10, 1, 0));
    // Counts the minute boundaries crossed, not the time passed: one second from 10:00:59 to
    // 10:01:00 gives 1, while the 59 seconds within 10:01 below give 0.
    EXPECT_EQ(vb::DateDiffMinutes(a, b), 1);
    EXPECT_EQ(vb::DateDiffMinutes(b, a), -1);
    EXPECT_EQ(vb::DateDiffMinutes(QDateTime(QDate(2026, 1, 1), QTime(10, 1, 0)),
                                  QDateTime(QDate(2026, 1, 1), QTime(10, 1, 59))),
              0);
}
