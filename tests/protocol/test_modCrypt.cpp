/*
 * Tests the Base64 coder, the word and byte conversions, and the encryption of settings with a key
 * kept in the registry store. Each test gets its own temporary folder with a store file; one
 * registry object reads that file directly while the crypt object works on the same path, so a
 * test can see or delete the key behind its back. The first encryption makes the key and later
 * calls reuse it, whereas decryption only reads it. Failures are checked by the number of the
 * error raised.
 */
#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "platform/VbError.h"
#include "protocol/modCrypt.h"
#include "tests/protocol/VbErrorOf.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ModCryptTest : public ::testing::Test {
protected:
    // The settings key as the registry store holds it; nullopt when unreadable.
    std::optional<QString> StoredKey() {
        QVariant value;
        // Any result other than 0 is a failed read, which keeps a missing key apart from an empty
        // one.
        if (registry.RegValueGet(reg::HKEY_CURRENT_USER, modCrypt::ConfigKeyPath,
                                 modCrypt::ConfigKeyField, value) != 0)
            return std::nullopt;
        return value.toString();
    }
    void DeleteKey() {
        registry.RegFieldDelete(reg::HKEY_CURRENT_USER, modCrypt::ConfigKeyPath,
                                modCrypt::ConfigKeyField);
    }

    // Members are built in this order: the folder gives the path, and the path is needed by both
    // the registry and the crypt object. The folder is removed last.
    QTemporaryDir dir;
    QString registryPath = dir.filePath("registry.ini");
    CRegistry registry{registryPath};
    Clock clock;
    RandomSource random;
    modCrypt crypt{clock, random, registryPath};
};

} // namespace

TEST_F(ModCryptTest, Base64MatchesRfc4648Section10) {
    // The lengths 0 to 6 cover each remainder of a division by three: one byte left over gives two
    // "=", two bytes give one, none gives no padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(crypt.Base64Encode(plain), encoded);
        EXPECT_EQ(crypt.Base64Decode(encoded), plain);
    }
}

TEST_F(ModCryptTest, Base64AgreesWithQtOnRandomBytes) {
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 199 and the content is random in each run, so a failure prints the
        // bytes in hex to make it repeatable.
        QByteArray bytes(QRandomGenerator::global()->bounded(200), Qt::Uninitialized);
        for (auto& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        const QString text = ansi::FromBytes(bytes);
        const QString encoded = crypt.Base64Encode(text);
        ASSERT_EQ(encoded, QString::fromLatin1(bytes.toBase64())) << bytes.toHex().constData();
        ASSERT_EQ(crypt.Base64Decode(encoded), text);
    }
}

TEST_F(ModCryptTest, Base64DecodeOfOddInput) {
    // "QQ" is filled up to four letters: Q is 16, so the bits 010000 010000 and twelve zeros give
    // 0x41 0 0. In "Q!==" the "!" counts as 0, which leaves 0x40, "@", and the two "=" cut the
    // other two bytes.
    const struct {
        QString in;
        QByteArray out;
        long error;
    } cases[] = {
        {"QQ", QByteArray("A\0\0", 3), 0},         // missing letters count as zero
        {"QUJD\n", QByteArray("ABC\0\0\0", 6), 0}, // a letter outside the alphabet is 0
        {"Q!==", QByteArray("@"), 0},
        {"QQ=", {}, 5}, // the cut counts from the completed length
        {"=", {}, 5},
        {"{}", {}, 9}, // codes of 123 and above have no entry
        {QString("QQ") + QChar(0xE9) + "=", {}, 9},
        {QString(QChar(0x20AC)), {}, 9}, // the euro sign is byte 128
    };
    for (const auto& c : cases) {
        QString out;
        EXPECT_EQ(VbErrorOf([&] { out = crypt.Base64Decode(c.in); }), c.error)
            << c.in.toStdString();
        // Checked for the failing rows too: an error must leave the result unassigned, hence their
        // empty output.
        EXPECT_EQ(ansi::ToBytes(out), c.out) << c.in.toStdString();
    }
}

TEST_F(ModCryptTest, Base64DecodeOfAnyLettersGivesAResultOrAnError) {
    for (int round = 0; round < 2000; ++round) {
        QString text(QRandomGenerator::global()->bounded(12), QChar());
        // Odd rounds stay below 128, even rounds use all codes up to 255, so both the table's
        // range and the codes beyond it are hit.
        for (auto& c : text)
            c = QChar(char16_t(QRandomGenerator::global()->bounded(round % 2 ? 128 : 256)));
        try {
            const QString out = crypt.Base64Decode(text);
            // Each started group of four letters gives at most three bytes: 11 letters make (11 +
            // 3) / 4 = 3 groups, so at most 9.
            EXPECT_LE(out.size(), (text.size() + 3) / 4 * 3);
        } catch (const VbError& e) {
            EXPECT_TRUE(e.Number == 5 || e.Number == 9);
        }
    }
}

TEST_F(ModCryptTest, InitBase64TakesAnotherAlphabetAndRefusesBadOnes) {
    QString reversed = modCrypt::StandardBase64Alphabet;
    std::reverse(reversed.begin(), reversed.end());
    crypt.InitBase64(reversed);
    // Reversal maps index i to 63 - i. The first six bits of "f" are 25, "Z" in the standard
    // alphabet, and here index 38 of it, "m".
    EXPECT_EQ(crypt.Base64Encode("foobar"), "mZCQnZ6N");
    EXPECT_EQ(crypt.Base64Decode("mZCQnZ6N"), "foobar");
    EXPECT_EQ(VbErrorOf([&] { crypt.InitBase64("short"); }), 5);
    // This one has the full 64 letters, so its length alone can't be what refuses it.
    EXPECT_EQ(VbErrorOf([&] { crypt.InitBase64(QString(63, 'A') + "{"); }), 5);
    EXPECT_EQ(crypt.Base64Encode("foobar"), "mZCQnZ6N"); // tables kept
}

TEST(ModCryptHelpers, CompareLongs) {
    const uint32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int mismatch = -1;
    EXPECT_TRUE(modCrypt::CompareLongs(a, b, 7, mismatch));
    // The index is written only on a mismatch, so it keeps the -1 it had.
    EXPECT_EQ(mismatch, -1);
    b[3] = 0;
    EXPECT_FALSE(modCrypt::CompareLongs(a, b, 7, mismatch));
    EXPECT_EQ(mismatch, 3);
    // A bound of 2 ends the comparison before the changed element at index 3.
    EXPECT_TRUE(modCrypt::CompareLongs(a, b, 2, mismatch));
}

TEST(ModCryptHelpers, LongArrayToStringLaysWordsOutLittleEndian) {
    const uint32_t words[2] = {0x44434241, 0x00e9ff80};
    // The 1 is the last index, not a count, as both words come out. The low byte goes first:
    // 0x44434241 reads 41 42 43 44, "ABCD".
    EXPECT_EQ(ansi::ToBytes(modCrypt::LongArrayToString(words, 1, true)),
              QByteArray("ABCD\x80\xff\xe9\0", 8));
    // Without the byte form each character holds 16 bits, the low half of a word first, so two
    // words give four characters.
    const QString units = modCrypt::LongArrayToString(words, 1, false);
    ASSERT_EQ(units.size(), 4);
    EXPECT_EQ(units[0].unicode(), 0x4241);
    EXPECT_EQ(units[3].unicode(), 0x00e9);
}

TEST(ModCryptHelpers, ByteConversionsKeepEveryByte) {
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(modCrypt::StringToByteArray(modCrypt::ByteArrayToString(all)), all);
    EXPECT_EQ(modCrypt::ByteArrayToString({}), "");
}

TEST_F(ModCryptTest, SettingRoundTripAndTheKeyItMakes) {
    const QString password = QString::fromLatin1("Geheim \xe4\xf6\xfc!");
    const QString encrypted = crypt.EncryptSetting(password);
    const auto key = StoredKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 128);
    for (QChar c : *key) {
        // No character of the key is zero, and each survives the conversion to a byte and back, so
        // storing it as text loses nothing.
        const auto b = static_cast<unsigned char>(ansi::ToByte(c));
        EXPECT_TRUE(b >= 1 && ansi::FromByte(b) == c);
    }
    EXPECT_EQ(encrypted.size(), password.size());
    EXPECT_NE(encrypted, password);
    EXPECT_EQ(crypt.DecryptSetting(encrypted), password);
    // Stored the way the settings keep it: Base64 of the cipher text.
    EXPECT_EQ(crypt.DecryptSetting(crypt.Base64Decode(crypt.Base64Encode(encrypted))), password);
    // The key is kept, and another instance of the program reads it.
    crypt.EncryptSetting("again");
    EXPECT_EQ(StoredKey(), key);
    RandomSource otherRandom;
    modCrypt other(clock, otherRandom, registryPath);
    // The second instance has its own random source, so it can read the text only with the key
    // from the store.
    EXPECT_EQ(other.DecryptSetting(encrypted), password);
}

TEST_F(ModCryptTest, EmptySettingStillMakesTheKey) {
    EXPECT_EQ(crypt.EncryptSetting(""), "");
    EXPECT_TRUE(StoredKey());
    EXPECT_EQ(crypt.DecryptSetting(""), "");
}

TEST_F(ModCryptTest, WithoutAKeyDecryptReturnsItsArgumentAndMakesNone) {
    const QString encrypted = crypt.EncryptSetting("password");
    const auto first = StoredKey();
    DeleteKey();
    // Without a key the cipher text comes back unchanged and no error is raised. Callers can't
    // tell this from a successful decryption.
    EXPECT_EQ(crypt.DecryptSetting(encrypted), encrypted);
    EXPECT_FALSE(StoredKey());
    // Encrypting makes a new key that differs from the deleted one.
    crypt.EncryptSetting("password");
    ASSERT_TRUE(StoredKey());
    EXPECT_NE(StoredKey(), first);
}

TEST_F(ModCryptTest, AKeyThatCannotBeStoredProtectsNothing) {
    // The store's folder cannot be made: a file stands in its place.
    QFile blocker(dir.filePath("file"));
    // Opening for writing creates the file, so "file/registry.ini" would need a folder where a
    // plain file already stands.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    RandomSource otherRandom;
    modCrypt unstorable(clock, otherRandom, dir.filePath("file/registry.ini"));
    EXPECT_THROW(unstorable.EncryptSetting("password"), VbError);
    // The empty setting has nothing to protect and returns without an error, although no key could
    // be stored for it.
    EXPECT_EQ(unstorable.EncryptSetting(""), "");
    EXPECT_EQ(unstorable.DecryptSetting("abc"), "abc");
}
