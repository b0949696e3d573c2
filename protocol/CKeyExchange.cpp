/*
 * Supplies the arithmetic of a Diffie-Hellman exchange, random key texts and a small XOR coder.
 * Create_p and Create_g draw the public numbers, Create_alpha and Create_k raise a number to a
 * secret power through PowerMod, and Code masks a text with k. Random values are drawn through
 * RandomNumber.
 */
#include "protocol/CKeyExchange.h"

#include "platform/ansi.h"
#include "platform/RandomSource.h"
#include "platform/vb.h"
#include "platform/VbError.h"

#include <cmath>

namespace {

// The rule of RandomNumber repeats a draw above Max; for any range it allows
// that happens rarely, so this bound is never reached by a sound call.
constexpr int MaxDraws = 100000;

} // namespace

CKeyExchange::CKeyExchange(RandomSource& random) : random_(random) {}

int32_t CKeyExchange::PowerMod(int32_t Basis, int32_t Exponent, int32_t Modul) const {
    if (Exponent <= 0)
        return 1;
    const uint64_t m = uint32_t(Modul);
    if (m == 0)
        throw VbError(11, "Division durch Null", "CKeyExchange");
    uint64_t base = uint32_t(Basis) % m;
    uint64_t r = 1;
    // Square and multiply, one exponent bit per turn: for 3^5 mod 7, r goes 3, 3, 5. Both factors
    // stay below 2^32, so no product overflows 64 bits.
    for (uint32_t e = uint32_t(Exponent); e != 0; e >>= 1) {
        if (e & 1)
            r = r * base % m;
        base = base * base % m;
    }
    // Exponent >= 1 reduces r below m, as the repeated product does.
    return int32_t(uint32_t(r % m));
}

float CKeyExchange::RandomNumber(float Min, float Max) {
    if (!(Min <= Max))
        throw VbError(VbError::InvalidCall, "Ungültiger Prozeduraufruf oder ungültiges Argument",
                      "CKeyExchange");
    const double span = double(Max) - double(Min) + 1;
    for (int draw = 0; draw < MaxDraws; ++draw) {
        const double r1 = random_.Rnd(), r2 = random_.Rnd(), r3 = random_.Rnd(), r4 = random_.Rnd();
        // With a range of 1 to 255 and four draws of 0.5, X is 35, Y 75, B 128 and A 128, so R is
        // 128 + 35 = 163. An A near Max plus the offset can pass Max, and then all four are drawn
        // again.
        const int32_t X = int32_t(std::trunc(r1 * 31 + 20));
        const int32_t Y = int32_t(std::trunc(r2 * 91 + 30));
        const int32_t B = int32_t(std::trunc(Min + r3 * span));
        const double A = std::trunc(Min + r4 * span);
        const int32_t offset = B == 0 ? 0 : (X % Y) % B;
        float R = float(A + offset);
        if (R == 0)
            R = std::trunc(Min);
        if (R <= Max)
            return R;
    }
    throw VbError(VbError::InvalidCall, "Ungültiger Prozeduraufruf oder ungültiges Argument",
                  "CKeyExchange");
}

int32_t CKeyExchange::RandomPrime(float Min, float BaseMax) {
    uint32_t c = uint32_t(int32_t(std::trunc(RandomNumber(Min, BaseMax)))) | 1u;
    uint64_t d = 3;
    while (true) {
        // Divisibility is tested before the square, so squares of primes are caught. A start of 25
        // fails at d = 5, 27 fails at 3, and 29 passes once 7 * 7 exceeds it. The search goes
        // upward, so the result may lie above BaseMax.
        if (c % d == 0) {
            c += 2;
            d = 3;
        } else if (d * d < c) {
            d += 2;
        } else {
            return int32_t(c);
        }
    }
}

float CKeyExchange::Create_p() {
    return float(RandomPrime(RangeMin, RangeMax));
}

float CKeyExchange::Create_g() {
    return RandomNumber(RangeMin, RangeMax);
}

float CKeyExchange::Create_alpha(float G, float a, float p) const {
    return float(PowerMod(vb::CLng(G), vb::CLng(a), vb::CLng(p)));
}

// beta is the other side's alpha; both sides reach the same k because the order of the two
// exponents doesn't matter.
float CKeyExchange::Create_k(float beta, float a, float p) const {
    return Create_alpha(beta, a, p);
}

QString CKeyExchange::CreateKey(int16_t Chars) {
    QString key;
    for (int i = 0; i < Chars; ++i)
        key += ansi::FromByte(static_cast<unsigned char>(vb::CLng(RandomNumber(1, 255))));
    return key;
}

QString CKeyExchange::Code(const QString& Text, float k) const {
    const QString s = vb::StrSingle(k);
    if (s.size() < 3)
        throw VbError(VbError::InvalidCall, "Ungültiger Prozeduraufruf oder ungültiges Argument",
                      "CKeyExchange");
    // VB's Mod keeps the dividend's sign; only the low byte of the mask counts.
    const auto mask = [](const QString& digits) {
        return static_cast<unsigned char>(int64_t(vb::Val(digits)) % 255);
    };
    const unsigned char x = mask(s.left(3)), y = mask(s.mid(2));
    QByteArray bytes = ansi::ToBytes(Text);
    // XOR undoes itself, so a second pass with the same k restores the bytes.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(static_cast<unsigned char>(bytes[i]) ^ (i % 2 == 0 ? x : y));
    return ansi::FromBytes(bytes);
}
