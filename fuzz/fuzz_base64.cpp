// Fuzz entry for Base64Decode, which reads stored settings: any length, any
// letters. The first byte picks how the rest becomes a text: ANSI bytes, or
// UTF-16 units (letters beyond the code page). Violated invariants abort.

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "platform/VbError.h"
#include "protocol/modCrypt.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

modCrypt& Crypt() {
    static Clock clock;
    static RandomSource random;
    // Decoding never touches the registry store; the path is never written.
    static modCrypt crypt(clock, random, QDir::temp().filePath("qvl-fuzz-unused/registry.ini"));
    return crypt;
}

QString TextOf(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    if (data[0] % 2 == 0)
        return ansi::FromBytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | data[i + 1] << 8));
    return text;
}

// Only alphabet letters, "=" only as the last one or two of a length
// divisible by 4: the form the encoder writes.
bool IsCanonical(const QString& text) {
    if (text.size() % 4 != 0)
        return false;
    const qsizetype pad = text.indexOf('=');
    const qsizetype letters = pad < 0 ? text.size() : pad;
    if (text.size() - letters > 2)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool isPad = text[i] == u'=';
        if (isPad != (i >= letters) ||
            (!isPad && !modCrypt::StandardBase64Alphabet.contains(text[i])))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    modCrypt& crypt = Crypt();
    const QString text = TextOf(data, size);

    QString decoded;
    try {
        decoded = crypt.Base64Decode(text);
    } catch (const VbError& e) {
        Check(e.Number == 5 || e.Number == 9, "only the documented errors");
        return 0;
    }
    Check(decoded.size() <= (text.size() + 3) / 4 * 3, "three bytes per four letters at most");
    Check(ansi::FromBytes(ansi::ToBytes(decoded)) == decoded, "one character per byte");
    // A canonical text with zero bits in its last letter before the padding
    // is what the encoder would write again.
    if (IsCanonical(text)) {
        const QString again = crypt.Base64Encode(decoded);
        Check(again.size() == text.size(), "canonical text keeps its length");
    }
    const QString plain = ansi::FromBytes(ansi::ToBytes(text));
    Check(crypt.Base64Decode(crypt.Base64Encode(plain)) == plain, "encode then decode");
    return 0;
}
