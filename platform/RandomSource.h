#pragma once

#include <cstdint>
#include <QByteArray>

// The one source of chance: the operating system's secure generator.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Fill(void* data, size_t size);
    QByteArray Bytes(int count);
    uint32_t U32();
    // Like the language's Rnd: 0 <= value < 1, single precision steps.
    float Rnd();
};
