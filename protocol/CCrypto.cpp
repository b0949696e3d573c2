/*
 * Encrypts, decrypts and hashes with SHA-256 and a keystream drawn from its message schedule. A
 * key is hashed twice, first alone and then behind its own digest and the time stamp, and the
 * schedule words of both hashes are XORed into one 16-word key block that drives the keystream.
 * Whole texts go through Crypt, while file images get a Keystream object that keeps the key block
 * and unused bytes between calls. Two engines, portable code and the x86 SHA instructions, sit
 * below HashMode and KeystreamMode and must give identical bytes.
 */
#include "protocol/CCrypto.h"

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/VbError.h"
#include "protocol/CKeys.h"
#include "protocol/modCrypt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QVL_X86 1
#endif

namespace {

// FIPS 180-2: the 64 round constants and the initial hash value.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr uint32_t H0[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t LoadBE(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t LoadLE(const unsigned char* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
void StoreLE(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void StoreBE64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}

// ---- Portable engine ------------------------------------------------------

uint32_t Sigma0(uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
uint32_t Sigma1(uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// The caller sets w[0] to w[15] first. Later words build on earlier ones, so the order is fixed:
// w[16] comes from w[14], w[9], w[1] and w[0].
void Expand(uint32_t w[64]) {
    for (int t = 16; t < 64; ++t)
        w[t] = Sigma1(w[t - 2]) + w[t - 7] + Sigma0(w[t - 15]) + w[t - 16];
}

void HashBlocksPortable(uint32_t h[8], const unsigned char* blocks, size_t count, uint32_t* acc) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBE(blocks + 4 * t);
        Expand(w);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const uint32_t t1 = hh + s1 + ((e & f) ^ (~e & g)) + K[t] + w[t];
            const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const uint32_t t2 = s0 + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
        // acc is null for a plain digest. XOR instead of assignment lets one accumulator collect
        // several blocks and both key hashes, so its owner has to zero it before the first.
        if (acc)
            for (int i = 0; i < 16; ++i)
                acc[i] ^= w[48 + i];
    }
}

void KeystreamPortable(uint32_t key[16], unsigned char* data, size_t count) {
    for (; count > 0; --count, data += 64) {
        uint32_t w[64];
        std::memcpy(w, key, 64);
        Expand(w);
        for (int i = 0; i < 16; ++i) {
            StoreLE(data + 4 * i, LoadLE(data + 4 * i) ^ w[48 + i]);
            // The next block's key is this block's key XORed with its keystream, so blocks can't
            // be produced out of order, and the caller's key is left ready for a following call.
            key[i] ^= w[48 + i];
        }
    }
}

// ---- SHA extensions engine ------------------------------------------------

#ifdef QVL_X86
#define QVL_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline
#define QVL_SHA_ENTRY __attribute__((target("sha,sse4.1,ssse3")))

// Schedule words W[4i] to W[4i+3] from the four previous groups, m[i % 4]
// holding group i - 4 on entry.
template <int I> QVL_SHA_TARGET void NextGroup(__m128i (&m)[4]) {
    // Slot I % 4 still holds the group 16 words back and is overwritten with the new one. For I =
    // 4, W[16] to W[19] replace W[0] to W[3] in m[0]; after group 15 the four slots hold W[48] to
    // W[63].
    __m128i& w = m[I % 4];
    const __m128i& prev = m[(I + 3) % 4];
    // The alignr picks the words seven places back, for I = 4 W[9] to W[12], out of the two groups
    // that hold W[8] to W[15]. The msg2 step then adds the Sigma1 part, which for the upper two
    // words depends on the lower two it has just made.
    const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(w, m[(I + 1) % 4]),
                                    _mm_alignr_epi8(prev, m[(I + 2) % 4], 4));
    w = _mm_sha256msg2_epu32(t, prev);
}

template <int I> QVL_SHA_TARGET void Rounds4(__m128i (&m)[4], __m128i& abef, __m128i& cdgh) {
    if constexpr (I >= 4)
        NextGroup<I>(m);
    __m128i msg =
        _mm_add_epi32(m[I % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + 4 * I)));
    // Each instruction runs two rounds on the low two words of msg and returns the new (A,B,E,F),
    // while the old one serves as the new (C,D,G,H). The variables thus swap roles after the first
    // call and are back in their own after the second, for which the shuffle moves the upper two
    // words down.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    msg = _mm_shuffle_epi32(msg, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
}

template <int... I>
QVL_SHA_TARGET void AllRounds(std::integer_sequence<int, I...>, __m128i (&m)[4], __m128i& abef,
                              __m128i& cdgh) {
    (Rounds4<I>(m, abef, cdgh), ...);
}

template <int... I>
QVL_SHA_TARGET void ExpandOnly(std::integer_sequence<int, I...>, __m128i (&m)[4]) {
    (NextGroup<I + 4>(m), ...);
}

QVL_SHA_ENTRY void HashBlocksSha(uint32_t h[8], const unsigned char* blocks, size_t count,
                                 uint32_t* acc) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as (A,B,E,F) and (C,D,G,H).
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    __m128i cdgh =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    // Named from high to low, dcba now holds C,D,A,B and cdgh holds E,F,G,H. Shifting the pair by
    // 8 bytes gives A,B,E,F, and the blend puts C,D above G,H. abef has to be built first because
    // the next line overwrites cdgh.
    __m128i abef = _mm_alignr_epi8(dcba, cdgh, 8);
    cdgh = _mm_blend_epi16(cdgh, dcba, 0xF0);
    __m128i* accv = reinterpret_cast<__m128i*>(acc);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), swap);
        AllRounds(std::make_integer_sequence<int, 16>{}, m, abef, cdgh);
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
        if (acc)
            for (int i = 0; i < 4; ++i) // m[i] holds W[48 + 4i] to W[51 + 4i]
                _mm_storeu_si128(accv + i, _mm_xor_si128(_mm_loadu_si128(accv + i), m[i]));
    }
    // Undoes the regrouping made on entry: from low to high, feba is A,B,E,F and dchg is G,H,C,D,
    // so the blend gives A to D and the shift E to H.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

QVL_SHA_ENTRY void KeystreamSha(uint32_t key[16], unsigned char* data, size_t count) {
    __m128i* keyv = reinterpret_cast<__m128i*>(key);
    __m128i k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = _mm_loadu_si128(keyv + i);
    for (; count > 0; --count, data += 64) {
        __m128i m[4] = {k[0], k[1], k[2], k[3]};
        ExpandOnly(std::make_integer_sequence<int, 12>{}, m);
        __m128i* d = reinterpret_cast<__m128i*>(data);
        for (int i = 0; i < 4; ++i) {
            _mm_storeu_si128(d + i, _mm_xor_si128(_mm_loadu_si128(d + i), m[i]));
            k[i] = _mm_xor_si128(k[i], m[i]);
        }
    }
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(keyv + i, k[i]);
}

bool DetectShaExtensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Both bits are read before the second query, which overwrites c. SSSE3 and SSE4.1 are asked
    // for as well because the SHA engine also uses their byte shuffles, alignr and blends.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29));
}
#endif

bool UseSha(CCrypto::Engine engine) {
    if (engine == CCrypto::Engine::Portable)
        return false;
    const bool has = CCrypto::HasShaExtensions();
    // A caller that names this engine gets an exception where it can't run, not a quiet change to
    // the portable one; Auto makes that change.
    if (engine == CCrypto::Engine::ShaExtensions && !has)
        throw VbError(VbError::InvalidCall, "SHA extensions not available", "CCrypto");
    return has;
}

void HashBlocks(bool sha, uint32_t h[8], const unsigned char* blocks, size_t count, uint32_t* acc) {
#ifdef QVL_X86
    if (sha)
        return HashBlocksSha(h, blocks, count, acc);
#endif
    (void)sha;
    HashBlocksPortable(h, blocks, count, acc);
}

// The first hash of a cipher call: the key's digest into V[0] to V[7],
// its schedule words into the accumulator A.
void KeyHash(const QByteArray& P, uint32_t V[9], uint32_t A[16]) {
    CCrypto::HashMode(P.constData(), size_t(P.size()), V, A);
}

// The second hash: Q, the 36 bytes of V[0] to V[8] followed by the key,
// adds its schedule words to A, which is then the keystream's key block.
// Answers Q (the trailer is its start).
QByteArray WordBlockHash(const QByteArray& P, const uint32_t V[9], uint32_t A[16]) {
    // The nine words fill bytes 0 to 35 and the key starts at byte 36. A trailer may take only
    // bytes before that, or the key itself would travel in the clear. The digest is dropped, as
    // the call is made for what it adds to A.
    QByteArray Q(36 + P.size(), Qt::Uninitialized);
    auto* q = reinterpret_cast<unsigned char*>(Q.data());
    for (int i = 0; i < 9; ++i)
        StoreLE(q + 4 * i, V[i]);
    std::memcpy(q + 36, P.constData(), size_t(P.size()));
    uint32_t unused[8];
    CCrypto::HashMode(q, size_t(Q.size()), unused, A);
    return Q;
}

} // namespace

bool CCrypto::HasShaExtensions() {
#ifdef QVL_X86
    static const bool has = DetectShaExtensions();
    return has;
#else
    return false;
#endif
}

void CCrypto::HashMode(const void* data, size_t size, uint32_t digest[8], uint32_t* acc,
                       Engine engine) {
    const bool sha = UseSha(engine);
    const auto* p = static_cast<const unsigned char*>(data);
    std::memcpy(digest, H0, sizeof H0);
    const size_t whole = size / 64;
    HashBlocks(sha, digest, p, whole, acc);

    // Padding: 0x80, zeros, the length in bits as 64-bit big-endian.
    unsigned char tail[128] = {};
    const size_t rest = size % 64;
    if (rest > 0)
        std::memcpy(tail, p + 64 * whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the length need 9 free bytes. A rest of 55 just fits one block, 55 + 9 =
    // 64; a rest of 56 takes two, with the length in bytes 120 to 127. An empty input still hashes
    // one block.
    const size_t tailBlocks = rest < 56 ? 1 : 2;
    StoreBE64(tail + 64 * tailBlocks - 8, uint64_t(size) * 8);
    HashBlocks(sha, digest, tail, tailBlocks, acc);
}

bool CCrypto::KeystreamMode(uint32_t key[16], void* data, size_t size, Engine engine) {
    if (size == 0 || size % 64 != 0)
        return false;
    auto* p = static_cast<unsigned char*>(data);
#ifdef QVL_X86
    if (UseSha(engine)) {
        KeystreamSha(key, p, size / 64);
        return true;
    }
#else
    UseSha(engine);
#endif
    KeystreamPortable(key, p, size / 64);
    return true;
}

CCrypto::CCrypto(const Clock& clock, CKeys& keys) : clock_(clock), keys_(keys) {}

int32_t CCrypto::NextTimeStamp() {
    // Seconds from 1970-01-01 to now, both read on the local clock; the
    // count is made in 64 bits and its low 32 bits are the stamp.
    const QDateTime now = clock_.Now();
    const qint64 local = now.toSecsSinceEpoch() + now.offsetFromUtc();
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(local));
    // A second call in the same second, or after the clock was set back, gets the last stamp plus
    // one: 1000, then 1001. A repeated stamp under the same key would repeat the keystream. The
    // sum is made unsigned because signed overflow is undefined.
    if (s <= lastTimeStamp_)
        s = static_cast<int32_t>(static_cast<uint32_t>(lastTimeStamp_) + 1);
    lastTimeStamp_ = s;
    return s;
}

// Both directions share their steps, because XOR undoes itself; they differ in where the stamp
// comes from and whether the trailer is read or written. tgt is assigned at the very end, so it
// may be the same array as src.
bool CCrypto::Crypt(const QByteArray& src, QByteArray& tgt, const QString& pwd, bool cmd,
                    int32_t AddSHA, bool AddTime, const QString& AddText) {
    // AddSHA 8 gives 8 check words, 9 gives 1, and 0 gives none, in which case decryption has no
    // check of the key.
    const int c = AddSHA == 0 ? 0 : int((uint32_t(AddSHA) - 1) & 7) + 1;
    const QByteArray x = ansi::ToBytes(AddText);
    const qsizetype L = src.size();
    const qsizetype T = 4 * c + (AddTime ? 4 : 0) + x.size();
    if (cmd && T >= L)
        return false;

    const QByteArray P = ansi::ToBytes(pwd);
    uint32_t A[16] = {}; // the schedule accumulator, later the keystream's key block
    uint32_t V[9] = {};
    KeyHash(P, V, A);

    const auto* in = reinterpret_cast<const unsigned char*>(src.constData());
    // The stamp goes into slot c, right after the check words, so that the first 4 * c + 4 bytes
    // of Q are the trailer's words. For c below 8 it replaces a digest word. It has to be there
    // before the second hash, which ties the keystream to it.
    if (!cmd && AddTime)
        V[c] = uint32_t(NextTimeStamp());
    if (cmd && T > x.size()) {
        uint32_t R[9] = {};
        for (int i = 0; i < c + (AddTime ? 1 : 0); ++i)
            R[i] = LoadLE(in + L - T + 4 * i);
        // The received stamp takes its place in V, since the second hash must see the sender's
        // nine words to arrive at the same key block.
        if (AddTime)
            V[c] = R[c];
        int mismatch = 0;
        if (c > 0 && !modCrypt::CompareLongs(V, R, c - 1, mismatch))
            return false;
    }

    const QByteArray Q = WordBlockHash(P, V, A);
    const auto* q = reinterpret_cast<const unsigned char*>(Q.constData());

    const qsizetype N = cmd ? L - T : L + T;
    const qsizetype payload = cmd ? L - T : L;
    // Rounded up to whole blocks because KeystreamMode takes nothing else. Encrypting 100 bytes
    // with a 36-byte trailer gives N = 136 and a buffer of 192; decrypting the result gives N =
    // 100 and a buffer of 128.
    QByteArray out((N + 63) / 64 * 64, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (payload > 0)
        std::memcpy(o, in, size_t(payload));
    if (!out.isEmpty())
        KeystreamMode(A, o, size_t(out.size()));
    // Comes after the keystream pass, so the trailer replaces keystream bytes and stays readable:
    // the receiver needs its words before it can make the key block.
    if (!cmd && T > 0) {
        const qsizetype words = 4 * c + (AddTime ? 4 : 0);
        std::memcpy(o + L, q, size_t(words));
        std::memcpy(o + L + words, x.constData(), size_t(x.size()));
    }
    out.truncate(N);
    tgt = out;
    return true;
}

std::array<uint32_t, 8> CCrypto::Hash(const QByteArray& src) const {
    std::array<uint32_t, 8> digest;
    HashMode(src.constData(), size_t(src.size()), digest.data(), nullptr);
    return digest;
}

ICommandCipher::Result CCrypto::CommandCrypt(const QByteArray& src, const QString& strRemoteIP,
                                             const QString& strChatNick, bool cmd,
                                             QByteArray& out) {
    const QString key = keys_.FindKey(strRemoteIP, strChatNick);
    if (key.isEmpty())
        return Result::NoKey;
    return Crypt(src, out, key, cmd, 8, true, {}) ? Result::Done : Result::Rejected;
}

ICommandCipher::Result CCrypto::Encrypt(const QByteArray& plain, const QString& strRemoteIP,
                                        const QString& strChatNick, QByteArray& out) {
    return CommandCrypt(plain, strRemoteIP, strChatNick, false, out);
}

ICommandCipher::Result CCrypto::Decrypt(const QByteArray& cipher, const QString& strRemoteIP,
                                        const QString& strChatNick, QByteArray& out) {
    return CommandCrypt(cipher, strRemoteIP, strChatNick, true, out);
}

// Bytes left from the last block go first, or the pieces would drift from the single-call stream.
// For calls of 100 and then 28 bytes, 64 are ciphered in place and 36 come from a new block, which
// leaves left_ at 28; the second call takes those from offset 64 - 28 = 36.
void CCrypto::Keystream::Apply(char* data, qsizetype size) {
    auto* p = reinterpret_cast<unsigned char*>(data);
    while (size > 0) {
        if (left_ == 0 && size >= 64) {
            const qsizetype whole = size / 64 * 64;
            KeystreamMode(key_, p, size_t(whole));
            p += whole;
            size -= whole;
            continue;
        }
        if (left_ == 0) {
            // The keystream of one block is what it XORs into zero bytes.
            std::memset(block_, 0, sizeof block_);
            KeystreamMode(key_, block_, sizeof block_);
            left_ = sizeof block_;
        }
        const qsizetype n = std::min(left_, size);
        const unsigned char* k = block_ + (sizeof block_ - size_t(left_));
        for (qsizetype i = 0; i < n; ++i)
            p[i] ^= k[i];
        p += n;
        size -= n;
        left_ -= n;
    }
}

namespace {
constexpr int kFileCheckWords = 8;
constexpr char kFileTrailerText = '\x01';
} // namespace

bool CCrypto::BeginFileImage(const QString& RemoteIP, const QString& ChatNick, Keystream& stream,
                             QByteArray& trailer) {
    const QString key = keys_.FindKey(RemoteIP, ChatNick);
    if (key.isEmpty())
        return false;
    const QByteArray P = ansi::ToBytes(key);
    uint32_t V[9] = {};
    // Both hashes XOR into key_, so a stream that was used before has to go back to zeros first.
    stream = Keystream();
    KeyHash(P, V, stream.key_);
    V[kFileCheckWords] = uint32_t(NextTimeStamp());
    trailer = WordBlockHash(P, V, stream.key_).left(FileTrailerLength - 1) + kFileTrailerText;
    return true;
}

CCrypto::FileKey CCrypto::ResumeFileImage(const QString& RemoteIP, const QString& ChatNick,
                                          const QByteArray& trailer, Keystream& stream) const {
    const QString key = keys_.FindKey(RemoteIP, ChatNick);
    if (key.isEmpty())
        return FileKey::NoKey;
    if (trailer.size() != FileTrailerLength)
        return FileKey::WrongKey;
    const QByteArray P = ansi::ToBytes(key);
    uint32_t V[9] = {}, R[9];
    Keystream resumed;
    KeyHash(P, V, resumed.key_);
    for (int i = 0; i < 9; ++i)
        R[i] = LoadLE(reinterpret_cast<const unsigned char*>(trailer.constData()) + 4 * i);
    int mismatch = 0;
    if (!modCrypt::CompareLongs(V, R, kFileCheckWords - 1, mismatch))
        return FileKey::WrongKey;
    V[kFileCheckWords] = R[kFileCheckWords];
    // Called for its effect on key_, with the sender's stamp already in V. The work is done on a
    // local copy, so the caller's stream changes only when the key fits.
    WordBlockHash(P, V, resumed.key_);
    stream = resumed;
    return FileKey::Fits;
}
