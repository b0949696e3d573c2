/*
 * Measures how long the user has been inactive and compares that with two limits from the
 * settings. CheckUserInput has to be polled: it alone moves the time of the last input forward,
 * and both away tests count from there.
 */
#include "shell/clsAbsenceCheck.h"

#include "platform/Clock.h"
#include "platform/IdleProbe.h"
#include "platform/vb.h"
#include "shell/common/ISettings.h"

clsAbsenceCheck::clsAbsenceCheck(ISettings& settings, const Clock& clock, IdleProbe& probe)
    : settings_(settings), clock_(clock), probe_(probe), lastInputMs_(clock.SteadyMs()) {
    LoadSettings();
}

void clsAbsenceCheck::LoadSettings() {
    auto number = [this](const char* key) {
        return vb::WholeNumber(settings_.ReadSetting("AwaySys", key));
    };
    // Minutes as seconds, kept inside 32 bits: a huge stored value is simply
    // never reached.
    auto seconds = [&](const char* key) { return vb::WholeNumber(double(number(key)) * 60); };
    AwaySeconds = seconds("Away");
    LongAwaySeconds = seconds("LongAway");
    Enabled = number("Active") != 0;
}

qint64 clsAbsenceCheck::IdleSeconds() const {
    // Both times are cut to seconds before subtracting: input at 1999 ms and a clock at 2000 ms
    // already give 1.
    return clock_.SteadyMs() / 1000 - lastInputMs_ / 1000;
}

bool clsAbsenceCheck::IsAwayTime() const {
    return IdleSeconds() >= AwaySeconds;
}

bool clsAbsenceCheck::IsLongAwayTime() const {
    return IdleSeconds() >= LongAwaySeconds;
}

bool clsAbsenceCheck::CheckUserInput() {
    const QPoint pos = probe_.CursorPos();
    // The first poll compares with (0, 0), so a pointer anywhere else counts as moved.
    const bool moved = pos != lastCursorPos_;
    lastCursorPos_ = pos;
    // Every poll clears what the probe saw, moved or not.
    const bool keys = probe_.WatchedInputSincePoll();
    if (!moved && !keys)
        return false;
    lastInputMs_ = clock_.SteadyMs();
    return true;
}
