/*
 * Tells a polling timer when the next refresh is due.
 */
#include "protocol/RefreshSchedule.h"

namespace {
constexpr qint64 kMinuteMs = 60000;
}

bool RefreshSchedule::Due(qint64 steadyMs, int32_t refreshMinutes) {
    if (refreshMinutes <= 0) {
        last_.reset();
        return false;
    }
    if (!last_)
        last_ = steadyMs;
    // From 59000 to 60000 ms one boundary is crossed, enough for a period of 1.
    if (steadyMs / kMinuteMs - *last_ / kMinuteMs < refreshMinutes)
        return false;
    last_ = steadyMs;
    return true;
}
