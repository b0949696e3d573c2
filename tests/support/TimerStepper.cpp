/*
 * Jumps simulated time from one due tick to the next instead of waiting. With a 100 ms timer,
 * Advance(250) ticks at 100 and 200 and leaves the time at 250.
 */
#include "tests/support/TimerStepper.h"

void TimerStepper::Reschedule() {
    for (Entry& e : entries_) {
        const bool running = e.timer && e.timer->Enabled() && e.timer->Interval() > 0;
        if (!running) {
            e.starts = -1;
            continue;
        }
        // A changed start count means a restart, so the due time is counted from now.
        if (e.starts != e.timer->Starts()) {
            e.starts = e.timer->Starts();
            e.due = now_ + e.timer->Interval();
        }
    }
}

void TimerStepper::SetNow(qint64 now) {
    if (clock_)
        clock_->now += now - now_;
    now_ = now;
}

void TimerStepper::Advance(qint64 ms, int maxTicks) {
    const qint64 end = now_ + ms;
    for (int tick = 0; tick < maxTicks; ++tick) {
        Reschedule();
        Entry* next = nullptr;
        for (Entry& e : entries_)
            if (e.starts >= 0 && e.due <= end && (!next || e.due < next->due))
                next = &e;
        if (!next)
            break;
        SetNow(next->due);
        // Moved on before the tick, since the tick may add entries and make next invalid.
        next->due += next->timer->Interval();
        const QPointer<VbTimer> timer = next->timer;
        timer->Tick();
    }
    SetNow(end);
}
