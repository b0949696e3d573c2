/*
 * Checks the arithmetic of a Diffie-Hellman key agreement, its random numbers and the masking of
 * text with a number. Modular powers are compared with plain repeated multiplication, and random
 * values are steered by a scripted generator that the key exchange object refers to. Once the
 * script is empty, real random data is used, so the range and agreement tests run on fresh values.
 * Failures are compared as Visual Basic error numbers.
 */
#include "platform/ansi.h"
#include "platform/RandomSource.h"
#include "platform/VbError.h"
#include "protocol/CKeyExchange.h"
#include "tests/protocol/VbErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// Draws the scripted values r (0 <= r < 1, multiples of 2^-24) first, then
// the secure generator's.
class ScriptedRandom : public RandomSource {
public:
    void Fill(void* data, size_t size) override {
        if (draws.empty() || size != 4)
            return RandomSource::Fill(data, size);
        // The draw fills the upper 24 bits and the low 8 stay zero: 0.5 gives 8388608, shifted to
        // 0x80000000.
        const uint32_t v = uint32_t(draws.front() * (1 << 24)) << 8;
        draws.pop_front();
        std::memcpy(data, &v, 4);
    }
    std::deque<double> draws;
};

class KeyExchangeTest : public ::testing::Test {
protected:
    // Declared before kx, which refers to it, so it is built first and destroyed last.
    ScriptedRandom random;
    CKeyExchange kx{random};
};

bool IsPrime(uint32_t n) {
    if (n < 2)
        return false;
    for (uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// The repeated multiplication the peers' programs run.
int32_t PowerModByRepetition(int32_t basis, int32_t exponent, int32_t modul) {
    // 64 bits hold the product of two 32-bit values, so nothing overflows before the remainder is
    // taken. The casts read negatives as unsigned: for -1, 2, 7 the basis is 4294967295, which is
    // 3 mod 7, and 3 * 3 mod 7 is 2.
    uint64_t r = 1;
    for (int32_t i = 0; i < exponent; ++i)
        r = r * uint32_t(basis) % uint32_t(modul);
    return int32_t(uint32_t(r));
}

} // namespace

TEST_F(KeyExchangeTest, PowerModTable) {
    const struct {
        int32_t basis, exponent, modul, result;
    } cases[] = {
        {2, 10, 1000, 24},
        {9000000, 1, 6000011, 2999989}, // a basis above the modulus is reduced
        {5, 0, 7, 1},
        {5, -3, 7, 1}, // no repetition for an exponent below 1
        {5, 3, 1, 0},
        {-1, 2, 7, PowerModByRepetition(-1, 2, 7)}, // values taken unsigned
        {3, 5, -1, PowerModByRepetition(3, 5, -1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx.PowerMod(c.basis, c.exponent, c.modul), c.result)
            << c.basis << "^" << c.exponent << " mod " << c.modul;
}

TEST_F(KeyExchangeTest, SquareAndMultiplyEqualsRepetition) {
    for (int i = 0; i < 200; ++i) {
        const int32_t basis = int32_t(random.U32());
        const int32_t exponent = int32_t(random.U32() % 3000);
        // Setting the lowest bit rules out a zero modulus, which would divide by zero.
        const int32_t modul = int32_t(random.U32() | 1);
        ASSERT_EQ(kx.PowerMod(basis, exponent, modul),
                  PowerModByRepetition(basis, exponent, modul));
    }
    EXPECT_EQ(kx.PowerMod(7345123, 8999999, 9000011),
              PowerModByRepetition(7345123, 8999999, 9000011));
}

TEST_F(KeyExchangeTest, ImpossibleAgreementNumbersGiveAClearError) {
    // A zero modulus is error 11, division by zero. Values that do not fit an integer, NAN
    // included, are error 6, overflow.
    EXPECT_EQ(VbErrorOf([&] { kx.PowerMod(5, 3, 0); }), 11);
    EXPECT_EQ(VbErrorOf([&] { kx.Create_alpha(7000000, 7000000, 0); }), 11);
    EXPECT_EQ(VbErrorOf([&] { kx.Create_k(1e20f, 7000000, 6000011); }), 6);
    EXPECT_EQ(VbErrorOf([&] { kx.Create_k(5, NAN, 6000011); }), 6);
    EXPECT_EQ(kx.Create_alpha(0, 7000000, 6000011), 0);
    EXPECT_EQ(kx.Create_alpha(1, 7000000, 6000011), 1);
    EXPECT_EQ(kx.Create_alpha(7000000, 7000000, 1), 0);
}

TEST_F(KeyExchangeTest, RandomNumberFollowsTheRule) {
    const struct {
        std::deque<double> draws;
        float min, max, result;
    } cases[] = {
        {{0, 0, 0, 0}, 1, 255, 1},                                     // offset 20 mod B = 1 is 0
        {{0, 0, 0, 0}, 6000000, 9000000, 6000020},                     // X = 20 below Y = 30
        {{0.5, 0, 0, 0}, 6000000, 9000000, 6000005},                   // X = 35, Y = 30
        {{0, 0, 0, 0.9999999, 0, 0, 0, 0}, 6000000, 9000000, 6000020}, // above Max: drawn again
        {{0, 0, 0.5, 0.5}, 0, 0, 0},
    };
    // Four draws serve one attempt, and the fourth sets A, to which the offset is added: X = 35
    // and Y = 30 give the offset 5. In the row with eight draws A is 9000000, so adding 20 passes
    // Max and the second four are used.
    for (const auto& c : cases) {
        random.draws = c.draws;
        EXPECT_EQ(kx.RandomNumber(c.min, c.max), c.result) << c.min << " " << c.max;
        EXPECT_TRUE(random.draws.empty());
    }
    EXPECT_EQ(VbErrorOf([&] { kx.RandomNumber(10, 5); }), 5);
}

TEST_F(KeyExchangeTest, RandomNumberStaysInItsRange) {
    for (int i = 0; i < 3000; ++i) {
        const float r = kx.RandomNumber(1, 255);
        ASSERT_TRUE(r >= 1 && r <= 255 && r == std::trunc(r)) << r;
    }
}

TEST_F(KeyExchangeTest, RandomPrimeSearchesUpwardsFromAnOddStart) {
    const struct {
        int32_t start, prime;
    } cases[] = {{6000000, 6000011}, {8999994, 9000011}, {8999996, 9000011}, {6000012, 6000023}};
    // The added 0.5 aims at the middle of a step, so cutting the draw to 24 bits cannot move it to
    // the start below. The upper limit bounds the start, not the prime: from 8999994 the search
    // runs on to 9000011.
    for (const auto& c : cases) {
        // X = Y = 30 makes the offset 0, so the start is A.
        random.draws = {10.5 / 31, 0, 0, (c.start - 6000000 + 0.5) / 3000001};
        EXPECT_EQ(kx.RandomPrime(6000000, 9000000), c.prime) << c.start;
    }
    for (int i = 0; i < 20; ++i) {
        const float p = kx.Create_p();
        ASSERT_TRUE(p >= 6000011 && p <= 9000011 && IsPrime(uint32_t(p))) << p;
    }
}

TEST_F(KeyExchangeTest, BothSidesAgreeOnTheNumber) {
    for (int i = 0; i < 5; ++i) {
        const float p = kx.Create_p(), g = kx.Create_g(), a = kx.Create_g(), b = kx.Create_g();
        // Both sides reach g to the power a * b mod p. With g = 5, p = 23, a = 3 and b = 4, alpha
        // is 10 and beta is 4; 4^3 and 10^4 both leave 18.
        const float alpha = kx.Create_alpha(g, a, p), beta = kx.Create_alpha(g, b, p);
        ASSERT_LT(alpha, p);
        ASSERT_EQ(kx.Create_k(beta, a, p), kx.Create_k(alpha, b, p));
    }
}

TEST_F(KeyExchangeTest, CreateKeyGivesCodesOneTo255) {
    const QString key = kx.CreateKey(64);
    ASSERT_EQ(key.size(), 64);
    const QByteArray bytes = ansi::ToBytes(key);
    EXPECT_EQ(ansi::FromBytes(bytes), key);
    EXPECT_EQ(bytes.indexOf('\0'), -1);
    // A length of zero or less gives an empty key, not an error.
    EXPECT_EQ(kx.CreateKey(0), "");
    EXPECT_EQ(kx.CreateKey(-5), "");
}

TEST_F(KeyExchangeTest, CodeMasksAndIsItsOwnInverse) {
    const QString text = QString::fromLatin1("abcd\xe9\x01");
    const QString coded = kx.Code(text, 1234567);
    const QByteArray in = ansi::ToBytes(text), out = ansi::ToBytes(coded);
    // Equal sizes are asserted first because the loop indexes both arrays. 34567 mod 255 is 142,
    // so a (97) becomes 97 ^ 123 = 26 and b (98) becomes 98 ^ 142 = 236.
    ASSERT_EQ(out.size(), in.size());
    for (int i = 0; i < in.size(); ++i) // 123 mod 255 on odd places, 34567 mod 255 on even
        EXPECT_EQ(uint8_t(out[i]), uint8_t(in[i]) ^ (i % 2 == 0 ? 123 : 34567 % 255)) << i;
    EXPECT_EQ(kx.Code(coded, 1234567), text);
    EXPECT_EQ(VbErrorOf([&] { kx.Code(text, 12); }), 5);
}
