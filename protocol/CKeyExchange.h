#pragma once

#include <QString>

#include <cstdint>

class RandomSource;

// The numbers of the Diffie-Hellman key agreement and random key texts. The
// numbers are small: every value of an agreement is below 2^24, so it fits a
// 32-bit integer and is exact in single precision.
class CKeyExchange {
public:
    // The range of the prime modulus search and of the base and the secret
    // exponents.
    static constexpr float RangeMin = 6000000;
    static constexpr float RangeMax = 9000000;

    explicit CKeyExchange(RandomSource& random);

    // Basis to the power Exponent modulo Modul, the 32-bit values taken
    // unsigned; 1 for an Exponent of 0 or less. Modul 0 raises error 11.
    int32_t PowerMod(int32_t Basis, int32_t Exponent, int32_t Modul) const;
    // A random whole number from Min to Max (not uniform: the rule peers
    // expect). Min above Max raises error 5.
    float RandomNumber(float Min, float Max);
    // The first prime at or above a RandomNumber of Min and BaseMax.
    int32_t RandomPrime(float Min, float BaseMax);
    float Create_p();
    float Create_g();
    // PowerMod of the three values rounded to 32-bit integers; a value
    // outside that range raises error 6.
    float Create_alpha(float G, float a, float p) const;
    float Create_k(float beta, float a, float p) const;
    // Chars characters with ANSI codes 1 to 255; "" for 0 or less.
    QString CreateKey(int16_t Chars);
    // XORs odd characters with the first three digits of k mod 255, even ones
    // with the digits from the third on mod 255. Its own inverse.
    QString Code(const QString& Text, float k) const;

private:
    RandomSource& random_;
};
