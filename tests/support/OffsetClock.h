#pragma once

#include "platform/Clock.h"

// The real steady clock plus an offset a test moves; it counts its reads.
class OffsetClock : public Clock {
public:
    qint64 SteadyMs() const override {
        ++reads;
        return Clock::SteadyMs() + offset;
    }
    qint64 offset = 0;
    mutable int64_t reads = 0;
};
