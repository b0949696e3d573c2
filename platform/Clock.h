#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// Time as the program sees it: a steady clock for time-outs (milliseconds)
// and the wall clock for stamps. Tests replace it.
class Clock {
public:
    Clock() { steady_.start(); }
    virtual ~Clock() = default;
    virtual qint64 SteadyMs() const { return steady_.elapsed(); }
    virtual QDateTime Now() const { return QDateTime::currentDateTime(); }

private:
    QElapsedTimer steady_;
};
