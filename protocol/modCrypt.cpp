/*
 * Converts texts to ANSI bytes and Base64 and back, turns 32-bit words into text, and encrypts
 * single settings with a key kept in the current user's registry. The constructor fills the two
 * Base64 tables that encoding and decoding rely on, and a later InitBase64 replaces both together.
 * EncryptSetting fetches the key through ReadConfigKey, or creates and stores one when there is
 * none, and passes the text to SettingsCipher. DecryptSetting takes the same path but creates no
 * key, and hands the stored text back unchanged when it finds none.
 */
#include "protocol/modCrypt.h"

#include "platform/ansi.h"
#include "platform/VbError.h"
#include "protocol/CKeyExchange.h"

#include <QtEndian>

const QString modCrypt::StandardBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const QString modCrypt::ConfigKeyPath = "Software\\Quorvel\\Quorvel Dovadarav";
const QString modCrypt::ConfigKeyField = "ConfigKey";

modCrypt::modCrypt(const Clock& clock, RandomSource& random, const QString& registryPath)
    : random_(random), registry_(registryPath), crypto_(clock, Keys) {
    InitBase64(StandardBase64Alphabet);
}

QByteArray modCrypt::StringToByteArray(const QString& text) {
    return ansi::ToBytes(text);
}

QString modCrypt::ByteArrayToString(const QByteArray& bytes) {
    return ansi::FromBytes(bytes);
}

// n is the last index, not the count: n = 1 reads two words, giving 8 bytes or 4 UTF-16 units.
// Without ansi, the word 0x00420041 becomes "AB", the low half first.
QString modCrypt::LongArrayToString(const uint32_t* words, int n, bool ansi) {
    QByteArray bytes(4 * (n + 1), Qt::Uninitialized);
    for (int i = 0; i <= n; ++i)
        qToLittleEndian(words[i], bytes.data() + 4 * i);
    if (ansi)
        return ansi::FromBytes(bytes);
    QString units(2 * (n + 1), Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i)
        units[i] = QChar(qFromLittleEndian<char16_t>(bytes.constData() + 2 * i));
    return units;
}

// Compares the words 0 to n inclusive; mismatch is written only when a difference is found.
bool modCrypt::CompareLongs(const uint32_t* a, const uint32_t* b, int n, int& mismatch) {
    for (int i = 0; i <= n; ++i) {
        if (a[i] != b[i]) {
            mismatch = i;
            return false;
        }
    }
    return true;
}

namespace {

[[noreturn]] void RaiseInvalidCall() {
    throw VbError(VbError::InvalidCall, "Ungültiger Prozeduraufruf oder ungültiges Argument",
                  "modCrypt");
}

} // namespace

void modCrypt::InitBase64(const QString& Alphabet) {
    const QByteArray chars = ansi::ToBytes(Alphabet);
    if (chars.size() != 64)
        RaiseInvalidCall();
    // The size reaches just to "z" (122). Characters outside the alphabet keep the value 0, so
    // Base64Decode reads them like the alphabet's first character.
    std::array<unsigned char, 123> values{};
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(chars[i]);
        if (c >= values.size())
            RaiseInvalidCall();
        values[c] = static_cast<unsigned char>(i);
    }
    // Both tables change only after every check has passed, so a rejected alphabet leaves the
    // earlier ones in use.
    base64Chars_ = chars;
    base64Values_ = values;
}

QString modCrypt::Base64Encode(const QString& Text) const {
    QByteArray in = ansi::ToBytes(Text);
    const qsizetype n = in.size();
    in.append((3 - n % 3) % 3, '\0');
    QByteArray out;
    out.reserve(in.size() / 3 * 4);
    for (qsizetype i = 0; i < in.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        const auto b1 = static_cast<unsigned char>(in[i + 1]);
        const auto b2 = static_cast<unsigned char>(in[i + 2]);
        out += base64Chars_[b0 >> 2];
        out += base64Chars_[(b0 & 3) << 4 | b1 >> 4];
        out += base64Chars_[(b1 & 15) << 2 | b2 >> 6];
        out += base64Chars_[b2 & 63];
    }
    // The zero bytes added above were encoded as surplus characters, which are now overwritten:
    // "A" gives n = 1, two added bytes, "QQAA" and then "QQ==".
    if (n % 3 > 0)
        out.replace(out.size() - (3 - n % 3), 3 - n % 3, QByteArray(3 - n % 3, '='));
    return ansi::FromBytes(out);
}

QString modCrypt::Base64Decode(const QString& Text) const {
    if (Text.isEmpty())
        return {};
    const qsizetype r = Text.size() % 4;
    QByteArray in = ansi::ToBytes(Text);
    if (r > 0)
        in.append(4 - r, '\0');
    QByteArray out(in.size() / 4 * 3, Qt::Uninitialized);
    unsigned char x[4];
    for (qsizetype g = 0; g < in.size() / 4; ++g) {
        for (int j = 0; j < 4; ++j) {
            const auto c = static_cast<unsigned char>(in[4 * g + j]);
            if (c >= base64Values_.size())
                throw VbError(9, "Index außerhalb des gültigen Bereichs", "modCrypt");
            x[j] = base64Values_[c];
        }
        out[3 * g] = char(x[0] << 2 | x[1] >> 4);
        out[3 * g + 1] = char(x[1] << 4 | x[2] >> 2);
        out[3 * g + 2] = char(x[2] << 6 | x[3]);
    }
    // The cut counts from the first "=" of the completed text, as peers and
    // stored settings expect; it is only exact for lengths divisible by 4.
    const qsizetype pad = Text.indexOf('=');
    if (pad >= 0) {
        // For "QQ==" this is 3 + 3 - 0 - 4 - 1 = 1 byte. A "=" that comes too early, as in "=AAA",
        // gives -1 and raises.
        const qsizetype length = out.size() + (pad + 1) - r - in.size() - 1;
        if (length < 0)
            RaiseInvalidCall();
        out.truncate(length);
    }
    return ansi::FromBytes(out);
}

// Both directions make this same call, which relies on the cipher restoring the text when it is
// run twice with one key.
QString modCrypt::SettingsCipher(const QString& Text, const QString& key) {
    QByteArray out;
    crypto_.Crypt(ansi::ToBytes(Text), out, key, false, 0, false, {});
    return ansi::FromBytes(out);
}

bool modCrypt::ReadConfigKey(QString& key) {
    QVariant value;
    if (registry_.RegValueGet(reg::HKEY_CURRENT_USER, ConfigKeyPath, ConfigKeyField, value) != 0)
        return false;
    key = value.toString();
    return true;
}

QString modCrypt::EncryptSetting(const QString& Text) {
    QString key;
    if (!ReadConfigKey(key)) {
        // Runs before the test for an empty text, so even an empty setting creates the key; a
        // failed store is then ignored, as nothing was encrypted with it.
        key = CKeyExchange(random_).CreateKey(ConfigKeyLength);
        const long stored =
            registry_.RegValueSet(reg::HKEY_CURRENT_USER, ConfigKeyPath, ConfigKeyField, key);
        // A text protected by a key that is not kept could never be read
        // again: the caller is told, and its stored value stays as it was.
        if (stored != 0 && !Text.isEmpty())
            throw VbError(VbError::ProgramError,
                          "Der Schlüssel für gespeicherte Passwörter konnte nicht gespeichert "
                          "werden.",
                          "modCrypt");
    }
    if (Text.isEmpty())
        return {};
    return SettingsCipher(Text, key);
}

QString modCrypt::DecryptSetting(const QString& Text) {
    QString key;
    if (!ReadConfigKey(key) || Text.isEmpty())
        return Text;
    const QString plain = SettingsCipher(Text, key);
    // An empty result is not passed on; the caller gets the stored text instead.
    return plain.isEmpty() ? Text : plain;
}
