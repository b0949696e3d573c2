/*
 * Checks the conversion between Windows-1252 bytes and UTF-16 text in both directions, for single
 * characters and whole strings. Characters the page lacks are replaced, so only the way from bytes
 * to text and back is lossless.
 */
#include "platform/ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, AllBytesRoundTrip) {
    QByteArray all;
    // An int, because an unsigned char would wrap to 0 and never reach 256.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = ansi::FromBytes(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ansi::ToBytes(text), all);
    // The mapping is one to one: no two bytes give the same character.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(text.indexOf(text[i]), i) << i;
}

TEST(Ansi, CodePageCharacters) {
    struct Case {
        char16_t unicode;
        unsigned char byte;
    };
    // Windows-1252 assigns no character to 0x81; it maps to U+0081 so that it survives the round
    // trip.
    const Case cases[] = {{0x20AC, 0x80}, {0x201E, 0x84}, {0x0178, 0x9F}, {0x00E4, 0xE4},
                          {0x00DF, 0xDF}, {0x0041, 0x41}, {0x0081, 0x81}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<unsigned char>(ansi::ToByte(QChar(c.unicode))), c.byte);
        EXPECT_EQ(ansi::FromByte(c.byte), QChar(c.unicode));
    }
}

TEST(Ansi, CharactersOutsideThePageBecomeQuestionMarks) {
    EXPECT_EQ(ansi::ToBytes(QString::fromUtf8("a\u0100b\u4e2d")), QByteArray("a?b?"));
}
