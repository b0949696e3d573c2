#pragma once

#include "platform/Clock.h"

#include <optional>

// The real steady clock plus an offset a test moves; it counts its reads.
// Stopped, only the offset moves it.
class OffsetClock : public Clock {
public:
    qint64 SteadyMs() const override {
        ++reads;
        return (stoppedAt ? *stoppedAt : Clock::SteadyMs()) + offset;
    }
    void Stop() { stoppedAt = Clock::SteadyMs(); }
    // Runs on from where it stood.
    void Go() {
        offset += *stoppedAt - Clock::SteadyMs();
        stoppedAt.reset();
    }
    qint64 offset = 0;
    std::optional<qint64> stoppedAt;
    mutable int64_t reads = 0;
};
