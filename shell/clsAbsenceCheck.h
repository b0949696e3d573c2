#pragma once

#include <cstdint>
#include <QPoint>

class Clock;
class IdleProbe;
class ISettings;

// The settings of the automatic away state and the idle test. Idle times are
// counted on the steady clock in whole seconds crossed.
class clsAbsenceCheck {
public:
    clsAbsenceCheck(ISettings& settings, const Clock& clock, IdleProbe& probe);

    // [AwaySys] Active, Away and LongAway (minutes); read once, at creation.
    void LoadSettings();

    bool Enabled = false;
    int32_t AwaySeconds = 0;
    int32_t LongAwaySeconds = 0;
    // The own state before the automatic away; -99 for none.
    int32_t MemOnlineState = -99;
    // The pump timer's tick counter.
    int32_t CntTimerEvent = 0;
    // The current own state was set automatically.
    bool AutoAwayActive = false;

    bool IsAwayTime() const;
    bool IsLongAwayTime() const;
    // True when the pointer moved or a watched key or button went down since
    // the last check; the time of the last input is then now.
    bool CheckUserInput();

    QPoint LastCursorPos() const { return lastCursorPos_; }

private:
    qint64 IdleSeconds() const;

    ISettings& settings_;
    const Clock& clock_;
    IdleProbe& probe_;
    // Steady ms of the last input seen; before the first one, of the
    // checker's creation (no input yet does not mean idle since ever).
    qint64 lastInputMs_;
    QPoint lastCursorPos_{0, 0};
};
