/*
 * Tests the SHA-256 code, the stream cipher built on it, and the encrypted file images that are
 * read and written in pieces. The hash and keystream are checked first, against published vectors
 * and between engines; the cipher tests then pin the output layout: encrypted text, check words,
 * time stamp, added text. The file tests reuse that fixture and compare streamed images with the
 * output of a single Crypt call. A clock that moves only when a test sets it makes time stamps
 * predictable, but one CCrypto never repeats a stamp, so tests that expect exact bytes create a
 * new object.
 */
#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/VbError.h"
#include "protocol/CCrypto.h"
#include "protocol/CEncoding.h"
#include "protocol/CKeys.h"
#include "protocol/CryptedFileReader.h"
#include "protocol/CryptedFileWriter.h"
#include "tests/protocol/VbErrorOf.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Time stands still until a test assigns now, so a stamp that grows between two calls comes from
// CCrypto and not from the clock.
class FixedClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now = QDateTime(QDate(2026, 12, 24), QTime(18, 30, 5), Qt::UTC);
};

std::vector<CCrypto::Engine> Engines() {
    std::vector<CCrypto::Engine> engines{CCrypto::Engine::Portable};
    // The second engine is listed only where the processor has the instructions; running it
    // elsewhere would end the test program with an illegal instruction.
    if (CCrypto::HasShaExtensions())
        engines.push_back(CCrypto::Engine::ShaExtensions);
    return engines;
}

struct Vector {
    QByteArray msg;
    QByteArray digest;
};

// NIST CAVS response file: "Len = bits", "Msg = hex", "MD = hex".
std::vector<Vector> ReadRsp(const char* name) {
    // The macro has to be a string literal, since it is joined with the folder name at compile
    // time.
    QFile file(QStringLiteral(QVL_SOURCE_DIR "/tests/data/") + name);
    // An ASSERT cannot be used in a function that returns a value. If the file does not open, the
    // list stays empty and the caller's minimum count stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    std::vector<Vector> vectors;
    int bits = 0;
    QByteArray msg;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Len has to come before its Msg, and both before MD, which completes the entry. The
        // length cuts the message: the empty message is written as "Msg = 00" with Len = 0, and
        // left(0) drops that byte.
        if (line.startsWith("Len = "))
            bits = line.mid(6).toInt();
        else if (line.startsWith("Msg = "))
            msg = QByteArray::fromHex(line.mid(6)).left(bits / 8);
        else if (line.startsWith("MD = "))
            vectors.push_back({msg, QByteArray::fromHex(line.mid(5))});
    }
    return vectors;
}

// Writes each word with its highest byte first, as SHA-256 digests are printed: 0xba7816bf gives
// ba 78 16 bf.
QByteArray DigestBytes(const uint32_t words[8]) {
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        for (int b = 3; b >= 0; --b)
            out += char(words[i] >> (8 * b));
    return out;
}

// Reads the opposite byte order from DigestBytes: the bytes bf 16 78 ba give 0xba7816bf. memcpy is
// used because the offset need not be a multiple of 4.
uint32_t WordAt(const QByteArray& bytes, qsizetype offset) {
    uint32_t w;
    std::memcpy(&w, bytes.constData() + offset, 4); // little-endian host
    return w;
}

// The bytes differ on every run, so a failure that depends on the content may not come back with
// the next run.
QByteArray RandomBytes(qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    for (auto& c : out)
        c = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// The members' order matters: crypto is built from clock and keys, so both have to be constructed
// before it and destroyed after it. Tests change either one later and expect crypto to notice.
class CryptoTest : public ::testing::Test {
protected:
    FixedClock clock;
    CKeys keys;
    CCrypto crypto{clock, keys};
};

// The file image of the bytes 0 to 199 under the key "sessionkey" at
// 2026-12-24 18:30:05 UTC, from tests/data/cipher_reference.py.
constexpr const char* kCountingFileImage =
    "c41f908d0eeb21f0d0e1943a79074689aa657ddf3a7c5c93a295c3178eeed91944605372e44a8604fe871bd55"
    "428de0af29f3696cac8ff0a043bc10dc622aa7e13d3e2142da34ed922ea3d6aba871becf60998bb12e4de960f"
    "1f029c5e4382d3ddd9dd0011313137c0c54a004de61b404ea1e8ffb371e6bc3d560212a49a80553386f8a075d"
    "9c6213e0e5fc2cef3c459639af4318ee1077b71899c064b91debffffcc1f83ccda394761672e4629cdee37fb2"
    "29be6e4ecd403a25debda171059c15f48f9a34bf8e7de0768e5a13d405ce415c81c3969ce9af33750cca5024d"
    "44200c7d97a62ac543aad642d6b01";

// Uses Qt's hash and not the code under test. Comparing digests also keeps a failed comparison of
// large files from printing megabytes.
QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The bytes of key "abc": the check words are its digest.
constexpr uint32_t AbcDigest[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                                   0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};

} // namespace

TEST(Sha256, NistVectorsOnEveryEngine) {
    for (const char* name : {"SHA256ShortMsg.rsp", "SHA256LongMsg.rsp"}) {
        const auto vectors = ReadRsp(name);
        // A file that yielded no vectors would pass the loops below without checking anything.
        ASSERT_GE(vectors.size(), 64u) << name;
        for (const auto engine : Engines())
            for (const auto& v : vectors) {
                uint32_t digest[8];
                // The null pointer stands for the accumulator, which this test does not need.
                CCrypto::HashMode(v.msg.constData(), size_t(v.msg.size()), digest, nullptr, engine);
                ASSERT_EQ(DigestBytes(digest).toHex(), v.digest.toHex())
                    << name << " length " << v.msg.size() << " engine " << int(engine);
            }
    }
}

TEST(Sha256, HashGivesTheFipsExampleDigest) {
    FixedClock clock;
    CKeys keys;
    const auto digest = CCrypto(clock, keys).Hash("abc");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(digest[i], AbcDigest[i]) << i;
}

// The schedule accumulator and the keystream have no published vectors: the
// two engines, written independently, must agree on every length and the
// accumulator must keep what it held.
TEST(Sha256, EnginesAgreeOnAccumulatorAndKeystream) {
    if (!CCrypto::HasShaExtensions())
        GTEST_SKIP() << "no SHA extensions on this processor";
    // Padding takes at least 9 bytes, so 55 is the longest message that fits one 64-byte block and
    // 56 needs a second; 119 is the same limit one block later.
    for (const qsizetype length : {0, 1, 55, 56, 63, 64, 65, 119, 128, 1000, 4096}) {
        const QByteArray msg = RandomBytes(length);
        uint32_t acc[2][16], digest[2][8];
        // The accumulator starts with a non-zero pattern, the same for both engines, so an engine
        // that overwrites it where the other adds to it gives a different result.
        std::memset(acc[0], 0x5a, sizeof acc[0]);
        std::memcpy(acc[1], acc[0], sizeof acc[0]);
        CCrypto::HashMode(msg.constData(), size_t(length), digest[0], acc[0],
                          CCrypto::Engine::Portable);
        CCrypto::HashMode(msg.constData(), size_t(length), digest[1], acc[1],
                          CCrypto::Engine::ShaExtensions);
        EXPECT_EQ(0, std::memcmp(acc[0], acc[1], sizeof acc[0])) << length;
        EXPECT_EQ(0, std::memcmp(digest[0], digest[1], sizeof digest[0])) << length;
    }
    for (const qsizetype length : {64, 128, 64 * 37}) {
        QByteArray data[2] = {RandomBytes(length)};
        // The two arrays share their bytes until data() is called on one of them. That call makes
        // a separate copy, so encrypting the first in place leaves the second as input for the
        // other engine.
        data[1] = data[0];
        uint32_t key[2][16];
        const QByteArray keyBytes = RandomBytes(64);
        std::memcpy(key[0], keyBytes.constData(), 64);
        std::memcpy(key[1], keyBytes.constData(), 64);
        ASSERT_TRUE(CCrypto::KeystreamMode(key[0], data[0].data(), size_t(length),
                                           CCrypto::Engine::Portable));
        ASSERT_TRUE(CCrypto::KeystreamMode(key[1], data[1].data(), size_t(length),
                                           CCrypto::Engine::ShaExtensions));
        EXPECT_EQ(data[0], data[1]) << length;
        // The key block is compared after the run as well, since the call may change it and both
        // engines have to leave the same state.
        EXPECT_EQ(0, std::memcmp(key[0], key[1], 64)) << length;
    }
}

TEST(Sha256, KeystreamRefusesLengthsThatAreNotWholeBlocks) {
    for (const size_t length : {0, 1, 63, 65}) {
        uint32_t key[16] = {1, 2, 3};
        // One byte more than the length keeps a real buffer behind the pointer even for length 0.
        QByteArray data(int(length) + 1, 'x');
        const QByteArray before = data;
        EXPECT_FALSE(CCrypto::KeystreamMode(key, data.data(), length)) << length;
        EXPECT_EQ(data, before);
        EXPECT_EQ(key[0], 1u);
    }
}

// One row per user of the cipher: key, check words, time stamp, added text.
TEST_F(CryptoTest, RoundTripForEveryUser) {
    struct User {
        const char* name;
        QString key;
        int addSha;
        bool addTime;
        QString addText;
        int trailer;
    };
    // The trailer is four bytes per check word, four for the time stamp and one per character of
    // added text: 8 * 4 + 4 = 36, or 37 with the single byte 1. The settings row has none of these
    // and adds nothing.
    const User users[] = {
        {"command text", QString(64, QChar(0xE9)), 8, true, "", 36},
        {"file", "sessionkey", 8, true, QString(QChar(1)), 37},
        {"key transport", "7345123", 8, true, "", 36},
        {"settings", QString(128, QChar(0x01)), 0, false, "", 0},
    };
    for (const auto& u : users)
        for (const qsizetype length : {1, 36, 63, 64, 65, 1000}) {
            const QByteArray plain = RandomBytes(length);
            QByteArray cipher, back;
            ASSERT_TRUE(crypto.Crypt(plain, cipher, u.key, false, u.addSha, u.addTime, u.addText));
            EXPECT_EQ(cipher.size(), length + u.trailer) << u.name;
            // Random data can meet a keystream byte of zero, which leaves a one-byte text
            // unchanged about once in 256 runs. From 8 bytes on such a match is practically
            // impossible.
            if (length >= 8) {
                EXPECT_NE(cipher.left(length), plain) << u.name;
            }
            ASSERT_TRUE(crypto.Crypt(cipher, back, u.key, true, u.addSha, u.addTime, u.addText))
                << u.name;
            EXPECT_EQ(back, plain) << u.name << " " << length;
        }
}

// Encrypting is its own inverse here because the same key gives the same keystream. This needs the
// call without a time stamp, as a new stamp changes the keystream.
TEST_F(CryptoTest, WithoutTrailerEncryptingTwiceGivesTheInput) {
    const QByteArray plain = "Kennwort mit Umlaut \xe4";
    QByteArray once, twice;
    ASSERT_TRUE(crypto.Crypt(plain, once, "k", false, 0, false, ""));
    ASSERT_TRUE(crypto.Crypt(once, twice, "k", false, 0, false, ""));
    EXPECT_EQ(once.size(), plain.size());
    EXPECT_EQ(twice, plain);
}

TEST_F(CryptoTest, TrailerLayoutByteForByte) {
    const QByteArray plain = "hello";
    QByteArray out;
    ASSERT_TRUE(crypto.Crypt(plain, out, "abc", false, 8, true, QString(QChar(1))));
    ASSERT_EQ(out.size(), 5 + 37);
    // The text ends at offset 5, so the check words take 5 to 36, the stamp 37 to 40 and the added
    // byte 41. The trailer is readable without decrypting.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(WordAt(out, 5 + 4 * i), AbcDigest[i]) << "check word " << i;
    // The stamp counts seconds of local time, so the clock's offset from UTC is added; with this
    // UTC clock it is zero.
    const qint64 local = clock.now.toSecsSinceEpoch() + clock.now.offsetFromUtc();
    EXPECT_EQ(int32_t(WordAt(out, 5 + 32)), int32_t(local));
    EXPECT_EQ(out.back(), '\x01');
}

// Expected bytes from tests/data/cipher_reference.py, a separate
// implementation of the cipher; the clock stands at 2026-12-24 18:30:05 UTC.
TEST_F(CryptoTest, OutputEqualsTheReferenceImplementation) {
    QByteArray counting(200, Qt::Uninitialized), settingsKey(128, Qt::Uninitialized);
    for (int i = 0; i < 200; ++i)
        counting[i] = char(i);
    // The key runs through the bytes 1 to 128, so it holds no zero byte but does reach beyond
    // ASCII.
    for (int i = 0; i < 128; ++i)
        settingsKey[i] = char(i + 1);
    const struct {
        QByteArray src;
        QString key;
        int addSha;
        bool addTime;
        QString addText;
        const char* hex;
    } cases[] = {
        {"Hallo Welt", "abc", 8, true, "",
         "7e181317078415e3d669bf1678baeacf018fde4041412322ae5da36103b09c7a179661ff10b4ad1500f2ad642"
         "d6b"},
        {counting, "sessionkey", 8, true, QString(QChar(1)), kCountingFileImage},
        {"Kennwort", ansi::FromBytes(settingsKey), 0, false, "", "42e29188f77a586d"},
    };
    for (const auto& c : cases) {
        // Each case needs a new object: a reused one would stamp the second text one second later
        // and change its bytes.
        CCrypto fresh(clock, keys);
        QByteArray out;
        ASSERT_TRUE(fresh.Crypt(c.src, out, c.key, false, c.addSha, c.addTime, c.addText));
        EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.src.left(10).constData();
    }
}

TEST_F(CryptoTest, CheckWordsOfFewerWordsAreTheDigestsFirstWords) {
    QByteArray out;
    ASSERT_TRUE(crypto.Crypt("x", out, "abc", false, 3, false, ""));
    // Three check words give 12 bytes after the one byte of text; neither stamp nor added text
    // follows.
    ASSERT_EQ(out.size(), 1 + 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WordAt(out, 1 + 4 * i), AbcDigest[i]);
}

TEST_F(CryptoTest, TimeStampsOfOneObjectStrictlyIncrease) {
    QByteArray a, b, c;
    ASSERT_TRUE(crypto.Crypt("same", a, "key", false, 8, true, ""));
    ASSERT_TRUE(crypto.Crypt("same", b, "key", false, 8, true, ""));
    EXPECT_NE(a.left(4), b.left(4));
    // Offset 36 is 4 bytes of text plus 32 of check words. The clock has not moved, so the second
    // stamp is the first plus one.
    EXPECT_EQ(int32_t(WordAt(b, 36)), int32_t(WordAt(a, 36)) + 1);
    clock.now = clock.now.addSecs(-3600); // clock set back
    ASSERT_TRUE(crypto.Crypt("same", c, "key", false, 8, true, ""));
    // The clock is now an hour behind, yet the stamp goes on from the last one used: T, T + 1, T +
    // 2. A repeated stamp under the same key would repeat the keystream.
    EXPECT_EQ(int32_t(WordAt(c, 36)), int32_t(WordAt(a, 36)) + 2);
}

TEST_F(CryptoTest, TimeStampKeepsTheLowBitsOfA64BitCount) {
    clock.now = QDateTime(QDate(2110, 1, 1), QTime(0, 0), Qt::UTC);
    CCrypto fresh(clock, keys);
    QByteArray out;
    ASSERT_TRUE(fresh.Crypt("x", out, "k", false, 0, true, ""));
    const qint64 local = clock.now.toSecsSinceEpoch() + clock.now.offsetFromUtc();
    // Makes sure the date really needs more than 32 bits: 4417977600 seconds, of which the stamp
    // keeps 4417977600 - 4294967296 = 123010304.
    ASSERT_GT(local, qint64(1) << 32);
    EXPECT_EQ(WordAt(out, 1), uint32_t(local));
}

TEST_F(CryptoTest, AddShaIsBroughtIntoOneToEight) {
    const struct {
        int given;
        // Zero means no check words. Other values wrap in steps of eight into 1 to 8: 9 gives 1,
        // 16 gives 8 and -1 gives 7. INT32_MIN is included because subtracting 1 from it in 32
        // bits would overflow.
        int words;
    } cases[] = {{0, 0}, {1, 1}, {8, 8}, {9, 1}, {16, 8}, {17, 1}, {-1, 7}, {INT32_MIN, 8}};
    for (const auto& c : cases) {
        QByteArray out;
        ASSERT_TRUE(crypto.Crypt("abcdef", out, "k", false, c.given, false, ""));
        EXPECT_EQ(out.size(), 6 + 4 * c.words) << c.given;
    }
}

TEST_F(CryptoTest, BadCipherTextsFailAndLeaveTheTargetAlone) {
    QByteArray cipher;
    ASSERT_TRUE(crypto.Crypt("Nachricht", cipher, "right", false, 8, true, ""));
    QByteArray wrongCheck = cipher;
    // The text has 9 bytes, so the eighth word starts at 9 + 28 = 37 and this flips one bit in its
    // third byte. A comparison that stopped before the last word would miss it.
    wrongCheck[9 + 4 * 7 + 2] = char(wrongCheck[9 + 4 * 7 + 2] ^ 1); // last check word
    const struct {
        const char* what;
        QByteArray src;
        QString key;
    } cases[] = {
        {"wrong key", cipher, "wrong"},
        {"one changed check word", wrongCheck, "right"},
        {"only a trailer", cipher.right(36), "right"},
        {"shorter than a trailer", cipher.right(20), "right"},
        {"empty", QByteArray(), "right"},
    };
    for (const auto& c : cases) {
        // The target starts with known content, which shows that a failed call does not write to
        // it, not even to empty it.
        QByteArray tgt = "untouched";
        EXPECT_FALSE(crypto.Crypt(c.src, tgt, c.key, true, 8, true, "")) << c.what;
        EXPECT_EQ(tgt, "untouched") << c.what;
    }
}

TEST_F(CryptoTest, ATrailerThatDoesNotMatchTheCallsParametersFails) {
    QByteArray cipher, tgt;
    // Four check words and a stamp make 7 + 16 + 4 = 27 bytes, fewer than the 36-byte trailer that
    // the second call expects.
    ASSERT_TRUE(crypto.Crypt("payload", cipher, "key", false, 4, true, ""));
    EXPECT_FALSE(crypto.Crypt(cipher, tgt, "key", true, 8, true, ""));
}

TEST_F(CryptoTest, EmptyInputWithoutTrailerGivesEmptyOutput) {
    // The old content has to go: success with empty input still replaces the target. With a
    // trailer expected, the same empty input is a failure when decrypting.
    QByteArray out = "x";
    EXPECT_TRUE(crypto.Crypt({}, out, "k", false, 0, false, ""));
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(CryptoTest, CommandCipherUsesThePeersKey) {
    QByteArray cipher, plain;
    EXPECT_EQ(crypto.Encrypt("MSG|1|hi|anna", "10.0.0.5", "anna", cipher),
              ICommandCipher::Result::NoKey);
    // The key is stored for "Anna" and then found for "anna" and "ANNA", so the nick's case does
    // not matter.
    keys.AddKey("10.0.0.5", "Anna", "sessionkey");
    ASSERT_EQ(crypto.Encrypt("MSG|1|hi|anna", "10.0.0.5", "anna", cipher),
              ICommandCipher::Result::Done);
    EXPECT_EQ(cipher.size(), 13 + 36);
    EXPECT_EQ(crypto.Decrypt(cipher, "10.0.0.5", "ANNA", plain), ICommandCipher::Result::Done);
    EXPECT_EQ(plain, "MSG|1|hi|anna");
    // Adding a key for the same peer replaces the old one. A text made under the old key is then
    // rejected, which is a different result from having no key.
    keys.AddKey("10.0.0.5", "anna", "newkey");
    EXPECT_EQ(crypto.Decrypt(cipher, "10.0.0.5", "anna", plain), ICommandCipher::Result::Rejected);
    EXPECT_EQ(crypto.Decrypt("short", "10.0.0.5", "anna", plain), ICommandCipher::Result::Rejected);
}

TEST_F(CryptoTest, EncodedCommandTextsCarryTheCipherOutput) {
    keys.AddKey("10.0.0.5", "anna", "sessionkey");
    // The literal is split because a hex escape takes in all hex digits that follow; without the
    // gap, the e would become part of the escape.
    const QString line = QString::fromLatin1("MSG|1|Gr\xfc\xdf"
                                             "e|anna");
    const QString coded = CEncoding(&crypto).CodeCommandLine(line, "10.0.0.5", "anna");
    ASSERT_TRUE(coded.startsWith("CRYPTED_"));
    QByteArray plain;
    // Skips the eight characters of "CRYPTED_" and turns the rest back into bytes, one per
    // character, before decrypting.
    ASSERT_EQ(crypto.Decrypt(ansi::ToBytes(coded.mid(8)), "10.0.0.5", "anna", plain),
              ICommandCipher::Result::Done);
    EXPECT_EQ(ansi::FromBytes(plain), line);
}

// Transferred files: the image streams through CryptedFileReader at the
// sender and CryptedFileWriter at the receiver, one piece at a time.
class CryptedFileTest : public CryptoTest {
protected:
    QString Path(const char* name) const { return dir.filePath(name); }
    void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        // The marker tells a file that is absent from one that is empty, which some tests expect.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every name in the folder, temporary files included.
    QStringList Names() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The whole image of a file, read in pieces of `piece` bytes.
    static QByteArray Image(CryptedFileReader& reader, qint64 piece) {
        QByteArray image;
        // The loop asks for at least one byte more than the image holds: 48 bytes in pieces of 5
        // take ten reads, which ask for 50. A reader that returned anything past its end would
        // make the image too long.
        for (qint64 n = 0; n < reader.Size() + 1; n += piece)
            reader.Read(piece, image);
        return image;
    }
    // Writes an image in pieces and saves it, maxBytes deciphered per call.
    CryptedFileWriter::State Store(CCrypto& with, const QString& path, const QByteArray& image,
                                   qint64 piece = 1000, qint64 maxBytes = 4096) {
        CryptedFileWriter writer(path, image.size());
        // The last piece is cut to what is left, so the writer gets exactly the length it was
        // given at construction. An empty image causes no Write at all.
        for (qsizetype at = 0; at < image.size(); at += piece)
            EXPECT_TRUE(writer.Write(image.constData() + at, std::min(piece, image.size() - at)));
        auto state = CryptedFileWriter::State::Deciphering;
        // The limit on calls keeps a Save that never finishes from hanging the test; the caller
        // then gets Deciphering and its comparison fails.
        for (int calls = 0; calls < 100000 && state == CryptedFileWriter::State::Deciphering;
             ++calls)
            state = writer.Save(with, "10.0.0.5", "anna", maxBytes);
        return state;
    }
    QTemporaryDir dir;
};

// What goes on the wire stays as it was: the image read in pieces equals the
// whole-file cipher output (Crypt with 8 check words, a time stamp and the
// byte 1, under the same time stamp) for every size and every piece size,
// chunk boundaries included, and the reference implementation's bytes.
TEST_F(CryptedFileTest, TheStreamedImageIsTheWholeFileCipherOutput) {
    keys.AddKey("10.0.0.5", "Anna", "sessionkey");
    for (const qsizetype size : {1, 63, 64, 65, 65535, 65536, 65537, 3 * 1024 * 1024 + 5}) {
        const QByteArray content = RandomBytes(size);
        Write(Path("send.bin"), content);
        QByteArray whole;
        // The key is passed directly here, while the reader has to find the same one in the key
        // store, under a nick with different case.
        ASSERT_TRUE(CCrypto(clock, keys)
                        .Crypt(content, whole, "sessionkey", false, 8, true, QString(QChar(1))));
        for (const qint64 piece : {1, 7, 64, 1000, 65536, 1 << 20}) {
            if (piece < 64 && size > 65537)
                continue;               // byte by byte takes too long for the big file
            CCrypto fresh(clock, keys); // the same first time stamp
            CryptedFileReader reader(fresh, Path("send.bin"), "10.0.0.5", "anna");
            ASSERT_TRUE(reader.Encrypted());
            ASSERT_EQ(reader.Size(), size + 37);
            EXPECT_EQ(Sha256(Image(reader, piece)), Sha256(whole)) << size << " by " << piece;
        }
    }
    QByteArray counting(200, Qt::Uninitialized);
    for (int i = 0; i < 200; ++i)
        counting[i] = char(i);
    Write(Path("send.bin"), counting);
    CCrypto fresh(clock, keys);
    CryptedFileReader reader(fresh, Path("send.bin"), "10.0.0.5", "anna");
    // The image has 200 + 37 = 237 bytes, so reads of 77 end inside cipher blocks and the last one
    // that returns data is only 6 bytes long.
    EXPECT_EQ(Image(reader, 77).toHex(), QByteArray(kCountingFileImage));
}

TEST_F(CryptedFileTest, EveryImageTakesATimeStampOfTheOneCipher) {
    keys.AddKey("10.0.0.5", "anna", "sessionkey");
    Write(Path("send.bin"), "same bytes");
    QByteArray between;
    CryptedFileReader first(crypto, Path("send.bin"), "10.0.0.5", "anna");
    // This call sits between the two constructors to show when a stamp is taken: at construction.
    // Both images are read later, yet the stamps are T, T + 1 and T + 2 in order of creation.
    ASSERT_TRUE(crypto.Crypt("text", between, "k", false, 8, true, ""));
    CryptedFileReader second(crypto, Path("send.bin"), "10.0.0.5", "anna");
    const QByteArray a = Image(first, 1000), b = Image(second, 1000);
    EXPECT_NE(a.left(10), b.left(10));
    EXPECT_EQ(int32_t(WordAt(between, 4 + 32)), int32_t(WordAt(a, 10 + 32)) + 1);
    EXPECT_EQ(int32_t(WordAt(b, 10 + 32)), int32_t(WordAt(a, 10 + 32)) + 2);
}

TEST_F(CryptedFileTest, ImagesWithoutKeyAndOfAnEmptyFileArePlain) {
    Write(Path("send.bin"), "plain bytes");
    Write(Path("empty"), "");
    CryptedFileReader plain(crypto, Path("send.bin"), "10.0.0.5", "anna");
    EXPECT_FALSE(plain.Encrypted());
    const QByteArray image = Image(plain, 5);
    // A plain image is as long as an encrypted one: 37 zero bytes take the trailer's place.
    EXPECT_EQ(image, QByteArray("plain bytes") + QByteArray(37, '\0'));
    keys.AddKey("10.0.0.5", "anna", "sessionkey");
    // An empty file stays plain even though the peer has a key by now.
    CryptedFileReader empty(crypto, Path("empty"), "10.0.0.5", "anna");
    EXPECT_FALSE(empty.Encrypted());
    EXPECT_EQ(Image(empty, 5), QByteArray(37, '\0'));

    // The key exists by now, but the image was made without one. It is still saved unchanged, so
    // the image's own trailer decides about deciphering and not the key store.
    EXPECT_EQ(Store(crypto, Path("recv.bin"), image), CryptedFileWriter::State::Saved);
    EXPECT_EQ(Read(Path("recv.bin")), "plain bytes");
    EXPECT_EQ(Store(crypto, Path("recv"), QByteArray(37, '\0')), CryptedFileWriter::State::Saved);
    EXPECT_EQ(Read(Path("recv")), "");
}

// Received in pieces, deciphered a bounded piece per call: the file replaces
// a longer one whole and keeps its permissions; no temporary file is left.
TEST_F(CryptedFileTest, AReceivedImageIsSavedWholeUnderItsName) {
    keys.AddKey("10.0.0.5", "anna", "sessionkey");
    for (const qsizetype size : {1, 65535, 65536, 65537, 300000}) {
        const QByteArray content = RandomBytes(size);
        Write(Path("send.bin"), content);
        // The old file is longer than every new one, so a save that wrote over it without cutting
        // it off would leave a tail and change the digest.
        Write(Path("recv.bin"), QByteArray(400000, 'z'));
        QFile::setPermissions(Path("recv.bin"), QFile::ReadOwner | QFile::WriteOwner);
        // The permissions are read back because the platform may not apply exactly what was asked
        // for.
        const auto permissions = QFile::permissions(Path("recv.bin"));
        CryptedFileReader reader(crypto, Path("send.bin"), "10.0.0.5", "anna");
        const QByteArray image = Image(reader, 65536);
        // Pieces of 4099 bytes are not a multiple of 64, so they end inside cipher blocks. At most
        // 65600 bytes are deciphered per call, so the largest file needs several calls to Save.
        EXPECT_EQ(Store(crypto, Path("recv.bin"), image, 4099, 65536 + 64),
                  CryptedFileWriter::State::Saved);
        EXPECT_EQ(Sha256(Read(Path("recv.bin"))), Sha256(content)) << size;
        EXPECT_EQ(QFile::permissions(Path("recv.bin")), permissions);
        EXPECT_EQ(Names(), (QStringList{"recv.bin", "send.bin"}));
    }
}

// Nothing stands under the name before the key check has passed and the
// file is whole; a file there keeps its bytes, and no temporary file stays.
TEST_F(CryptedFileTest, ImagesThatCannotBeSavedLeaveNothing) {
    keys.AddKey("10.0.0.5", "anna", "sessionkey");
    Write(Path("send.bin"), "secret");
    CryptedFileReader reader(crypto, Path("send.bin"), "10.0.0.5", "anna");
    const QByteArray image = Image(reader, 1000);
    QByteArray corrupt = image;
    // The content has 6 bytes, so index 6 is the first byte of the first check word.
    corrupt[6] = char(corrupt[6] ^ 0x40);

    CKeys otherKeys;
    otherKeys.AddKey("10.0.0.5", "anna", "otherkey");
    CCrypto other(clock, otherKeys);
    CKeys noKeys;
    CCrypto keyless(clock, noKeys);
    // Each row brings its own cipher by reference, as the failure may lie in the key store and not
    // in the image. The lengths sit at the limit: 36 bytes are one short of a trailer, 37 are a
    // trailer with no content.
    const struct {
        const char* what;
        CCrypto& crypto;
        QByteArray image;
        const char* error;
    } cases[] = {
        {"no key", keyless, image, "no key for an encrypted file"},
        {"other key", other, image, "the key does not fit"},
        {"changed check word", crypto, corrupt, "the key does not fit"},
        {"shorter than a trailer", crypto, QByteArray(36, '\0'),
         "an image shorter than its trailer"},
        {"an encrypted trailer alone", crypto, image.right(37),
         "an encrypted image no longer than its trailer"},
        {"empty", crypto, QByteArray(), "an image shorter than its trailer"},
    };
    for (const auto& c : cases) {
        Write(Path("recv.bin"), "kept");
        CryptedFileWriter writer(Path("recv.bin"), c.image.size());
        writer.Write(c.image.constData(), c.image.size());
        // The limit is larger than each of these images, so one call has to give the final state.
        EXPECT_EQ(writer.Save(c.crypto, "10.0.0.5", "anna", 1 << 20),
                  CryptedFileWriter::State::Failed)
            << c.what;
        EXPECT_EQ(writer.Error(), c.error) << c.what;
        EXPECT_EQ(Read(Path("recv.bin")), "kept") << c.what;
        // The writer still exists here, so the temporary file has to be removed when saving fails
        // and not only by the destructor.
        EXPECT_EQ(Names(), (QStringList{"recv.bin", "send.bin"})) << c.what;
    }
}

TEST_F(CryptedFileTest, AnImageNotWholeOrLetGoLeavesNothing) {
    Write(Path("recv.bin"), "kept");
    {
        CryptedFileWriter writer(Path("recv.bin"), 100);
        EXPECT_TRUE(writer.Write(QByteArray(60, 'x').constData(), 60));
        // The second name is the temporary file; the data is on disk before Save is called, but
        // not under the final name.
        EXPECT_EQ(Names().size(), 2);
        // 60 + 41 = 101 bytes is one more than announced. The writer fails for good and removes
        // its temporary file at once, as the next checks show.
        EXPECT_FALSE(writer.Write(QByteArray(41, 'x').constData(), 41)) << "beyond the length";
        EXPECT_EQ(writer.GetState(), CryptedFileWriter::State::Failed);
        EXPECT_EQ(Names(), QStringList{"recv.bin"});
    }
    {
        CryptedFileWriter writer(Path("recv.bin"), 100);
        EXPECT_TRUE(writer.Write(QByteArray(60, 'x').constData(), 60));
        // Only 60 of the 100 bytes have arrived, so Save fails instead of storing a part.
        EXPECT_EQ(writer.Save(crypto, "10.0.0.5", "anna", 100), CryptedFileWriter::State::Failed);
        EXPECT_EQ(writer.Error(), "the image is not complete");
    }
    {
        // Neither Save nor an error happens in this block, so the clean-up rests on the
        // destructor.
        CryptedFileWriter writer(Path("recv.bin"), 100);
        EXPECT_TRUE(writer.Write(QByteArray(60, 'x').constData(), 60));
    }
    EXPECT_EQ(Names(), QStringList{"recv.bin"});
    EXPECT_EQ(Read(Path("recv.bin")), "kept");
}

TEST_F(CryptedFileTest, FileSystemFailures) {
    // The reader opens its file in the constructor, so a missing file raises its error there and
    // not at the first Read.
    EXPECT_EQ(VbErrorOf([&] { CryptedFileReader(crypto, Path("missing"), "10.0.0.5", "anna"); }),
              53);
    // A file that got shorter while it is sent.
    Write(Path("send.bin"), QByteArray(5000, 'a'));
    CryptedFileReader reader(crypto, Path("send.bin"), "10.0.0.5", "anna");
    QByteArray image;
    reader.Read(1000, image);
    // The file shrinks through a second handle while the reader is in use. 1000 bytes were read
    // and 4000 more are wanted, but only 1000 are left; the reader raises an error and does not
    // fill the gap.
    QFile(Path("send.bin")).resize(2000);
    EXPECT_EQ(VbErrorOf([&] { reader.Read(4000, image); }), 62);

    // Unlike the reader, the writer raises no error from its constructor. It starts in the Failed
    // state and keeps the system's message in its error text.
    CryptedFileWriter nowhere(Path("no/such/folder/f"), 40);
    EXPECT_EQ(nowhere.GetState(), CryptedFileWriter::State::Failed);
    EXPECT_EQ(nowhere.Error(), "no temporary file: No such file or directory");
}
