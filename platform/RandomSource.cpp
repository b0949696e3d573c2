/*
 * Draws random bytes from the kernel's getrandom call; Bytes, U32 and Rnd get theirs through Fill,
 * so overriding that one virtual method changes them too.
 */
#include "platform/RandomSource.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

void RandomSource::Fill(void* data, size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("getrandom failed");
        }
        // getrandom may deliver fewer bytes than asked for; the loop then fetches the rest.
        p += n;
        size -= size_t(n);
    }
}

QByteArray RandomSource::Bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    Fill(out.data(), size_t(count));
    return out;
}

uint32_t RandomSource::U32() {
    uint32_t v = 0;
    Fill(&v, sizeof v);
    return v;
}

float RandomSource::Rnd() {
    // 24 bits: every value is exact in single precision and below 1.
    return float(U32() >> 8) / float(1u << 24);
}
