/*
 * Runs a repeating timer whose ticks reach the callback through GuardEvent; it runs while it is
 * enabled and its interval is above 0.
 */
#include "platform/VbTimer.h"

#include "platform/EventGuard.h"

VbTimer::VbTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VbTimer::Tick);
}

void VbTimer::SetInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    Update();
}

void VbTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

// Setting even an unchanged value restarts the countdown from the full interval.
void VbTimer::Update() {
    if (enabled_ && interval_ > 0) {
        timer_.start(interval_);
        ++starts_;
    } else {
        timer_.stop();
    }
}

void VbTimer::Tick() {
    if (tick_)
        GuardEvent("timer", tick_);
}
