#pragma once

#include "protocol/ICommandCipher.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

class CKeys;
class Clock;

// The program's cipher: SHA-256 and a stream cipher built on the SHA-256
// message schedule, plus the wrapper for transferred files. Peers and stored
// settings rely on every byte of its output.
//
// Output of an encryption of L bytes with c check words, time stamp flag t and
// added text x: the L bytes XORed with the keystream, c words of the key's
// SHA-256 digest (little-endian), the time stamp (signed 32-bit little-endian)
// when t, then the ANSI bytes of x unencrypted.
class CCrypto : public ICommandCipher {
public:
    // Length of the trailer of a transferred file: 8 check words, the time
    // stamp and the byte 1 (37 zero bytes for a file sent without a key).
    static constexpr int FileTrailerLength = 37;

    CCrypto(const Clock& clock, CKeys& keys);

    // cmd true decrypts, false encrypts. A non-zero AddSHA is brought into 1 to
    // 8 as ((AddSHA - 1) & 7) + 1. False, with tgt untouched, when a cipher
    // text is not longer than its trailer or its check words differ from the
    // key's. The key's bytes are its ANSI bytes.
    bool Crypt(const QByteArray& src, QByteArray& tgt, const QString& pwd, bool cmd, int32_t AddSHA,
               bool AddTime, const QString& AddText);

    std::array<uint32_t, 8> Hash(const QByteArray& src) const;

    // The command texts' cipher: the peer's session key, 8 check words, a
    // time stamp, no added text.
    Result Encrypt(const QByteArray& plain, const QString& strRemoteIP, const QString& strChatNick,
                   QByteArray& out) override;
    Result Decrypt(const QByteArray& cipher, const QString& strRemoteIP, const QString& strChatNick,
                   QByteArray& out) override;

    // The keystream of one encryption, for data that comes in pieces: the
    // pieces in order get what one call over their whole would give.
    class Keystream {
    public:
        // XORs the next size bytes of the keystream into data.
        void Apply(char* data, qsizetype size);

    private:
        friend class CCrypto;
        uint32_t key_[16] = {};
        // The last keystream block begun; its last left_ bytes are unused.
        unsigned char block_[64] = {};
        qsizetype left_ = 0;
    };

    // A transferred file's image: the file's bytes XORed with the keystream
    // of the peer's session key, then the 37-byte trailer (8 check words,
    // the time stamp, the byte 1); the same bytes as Crypt over the whole
    // file with AddSHA 8, a time stamp and the added text of code 1. Without
    // a key the image is the plain bytes and 37 zero bytes.
    //
    // Sender: for a new image to the peer, its keystream and its trailer;
    // takes the next time stamp, one per image. False when no key is stored
    // (the image goes plain).
    bool BeginFileImage(const QString& RemoteIP, const QString& ChatNick, Keystream& stream,
                        QByteArray& trailer);
    enum class FileKey { Fits, NoKey, WrongKey };
    // Receiver: the keystream that deciphers an encrypted image from the
    // peer with this trailer; WrongKey when its check words are not those of
    // the key stored for the peer.
    FileKey ResumeFileImage(const QString& RemoteIP, const QString& ChatNick,
                            const QByteArray& trailer, Keystream& stream) const;

    // The two modes of the compression routine on raw memory. Auto uses the
    // processor's SHA extensions where it has them.
    enum class Engine { Auto, Portable, ShaExtensions };
    static bool HasShaExtensions();

    // Hash mode: the SHA-256 digest of data. With acc, after each block W[48]
    // to W[63] of its message schedule are XORed into acc[0] to acc[15].
    static void HashMode(const void* data, size_t size, uint32_t digest[8], uint32_t* acc,
                         Engine engine = Engine::Auto);

    // Keystream mode: for each 64-byte block of data, W[0] to W[15] are the
    // key block's words, and W[48] to W[63] are XORed into the block (as
    // little-endian words) and into the key block. size must be a non-zero
    // multiple of 64, else nothing changes and the answer is false.
    static bool KeystreamMode(uint32_t key[16], void* data, size_t size,
                              Engine engine = Engine::Auto);

private:
    int32_t NextTimeStamp();
    Result CommandCrypt(const QByteArray& src, const QString& strRemoteIP,
                        const QString& strChatNick, bool cmd, QByteArray& out);

    const Clock& clock_;
    CKeys& keys_;
    // Last time stamp issued: stamps of one object strictly increase.
    int32_t lastTimeStamp_ = 0;
};
