#pragma once

#include "platform/VbTimer.h"
#include "tests/support/RecordingClientSinks.h"

#include <QPointer>
#include <vector>

// Moves a test's time over timers: each enabled timer ticks once per
// interval, counted from its last (re)start, in the order of their due
// times; a timer a tick starts anew counts from that moment. The steady
// clock, when given, shows the time of each tick.
class TimerStepper {
public:
    explicit TimerStepper(ManualClock* clock = nullptr) : clock_(clock) {}

    void Add(VbTimer& timer) { entries_.push_back({&timer, -1, 0}); }
    // At most maxTicks ticks, so that a timer that never stops cannot hang.
    void Advance(qint64 ms, int maxTicks = 100000);
    qint64 Now() const { return now_; }

private:
    struct Entry {
        QPointer<VbTimer> timer;
        // The start the due time was counted from; -1 while off.
        int starts;
        qint64 due;
    };
    void Reschedule();
    void SetNow(qint64 now);

    ManualClock* clock_;
    std::vector<Entry> entries_;
    qint64 now_ = 0;
};
