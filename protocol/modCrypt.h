#pragma once

#include "protocol/CCrypto.h"
#include "protocol/CKeys.h"
#include "shell/common/CRegistry.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class Clock;
class RandomSource;

// The byte, Base64 and settings-encryption helpers and the one session key
// store of the program.
class modCrypt {
public:
    // The standard alphabet of RFC 4648, which start-up passes to InitBase64.
    static const QString StandardBase64Alphabet;
    // Length of a new settings key, in characters of ANSI codes 1 to 255.
    static constexpr int16_t ConfigKeyLength = 128;

    // The registry value that holds the settings key.
    static const QString ConfigKeyPath;
    static const QString ConfigKeyField;

    modCrypt(const Clock& clock, RandomSource& random,
             const QString& registryPath = RegistryStore::DefaultPath());

    CKeys Keys;

    static QByteArray StringToByteArray(const QString& text);
    static QString ByteArrayToString(const QByteArray& bytes);
    // The 4 * (n + 1) bytes of words[0] to words[n], least significant byte
    // first: one character per byte (ansi) or two bytes per UTF-16 unit.
    static QString LongArrayToString(const uint32_t* words, int n, bool ansi);
    // True when words 0 to n are equal; else mismatch := the first index
    // that differs.
    static bool CompareLongs(const uint32_t* a, const uint32_t* b, int n, int& mismatch);

    // A 64-letter alphabet of ANSI codes below 123; anything else raises
    // error 5 and keeps the tables. The standard alphabet is set at creation.
    void InitBase64(const QString& Alphabet);
    QString Base64Encode(const QString& Text) const;
    // Missing letters count as NUL; "=", NUL and other letters outside the
    // alphabet count as 0; the output is cut at the first "=". A letter of
    // code 123 or more raises error 9, a cut below zero error 5.
    QString Base64Decode(const QString& Text) const;

    // The settings cipher with "ConfigKey": no check words, no time stamp,
    // so the output has the input's length and decrypting is the same
    // operation. EncryptSetting makes and stores the key when none can be
    // read; DecryptSetting never does and returns Text unchanged without it.
    QString EncryptSetting(const QString& Text);
    QString DecryptSetting(const QString& Text);

private:
    bool ReadConfigKey(QString& key);
    QString SettingsCipher(const QString& Text, const QString& key);

    RandomSource& random_;
    CRegistry registry_;
    CCrypto crypto_;
    QByteArray base64Chars_;
    // Index of each alphabet letter by its ANSI code; other codes below 123
    // hold 0, codes of 123 and above have no entry.
    std::array<unsigned char, 123> base64Values_{};
};
