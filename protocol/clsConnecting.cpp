/*
 * Decides whether a connection attempt has run out of time.
 */
#include "protocol/clsConnecting.h"

#include "platform/Clock.h"

namespace {

qint64 WholeSeconds(qint64 ms) {
    // Rounds down below zero too: -1 gives -1, not 0.
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

} // namespace

void clsConnecting::StartTimeOut(double TimeOut) {
    TimeOutSeconds = TimeOut;
    StartTime = clock_.SteadyMs();
}

bool clsConnecting::IsTimeOut(double TimeOut) const {
    const double limit = TimeOut == -1 ? TimeOutSeconds : TimeOut;
    // Started at 1900 ms, a limit of 1 is reached at 2000 ms.
    return double(WholeSeconds(clock_.SteadyMs()) - WholeSeconds(StartTime)) >= limit;
}
