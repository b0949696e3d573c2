#pragma once

#include <cstdint>
#include <optional>
#include <QtGlobal>

// The main window's last refresh time (dlgMain.LastRefreshTime) on the
// steady clock, and the pump timer's refresh check: minutes are counted as
// minute boundaries of the steady clock crossed, so setting the wall clock
// neither hurries nor stalls the refresh.
class RefreshSchedule {
public:
    // The pump timer's check. With no refresh period the time is forgotten;
    // otherwise the first check starts the count, and the answer is true
    // (the count starting again) once refreshMinutes minutes have passed.
    bool Due(qint64 steadyMs, int32_t refreshMinutes);
    // A refresh or an automatic state change happened now.
    void Touch(qint64 steadyMs) { last_ = steadyMs; }
    bool Running() const { return last_.has_value(); }

private:
    std::optional<qint64> last_;
};
