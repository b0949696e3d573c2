#pragma once

#include <functional>
#include <QObject>
#include <QTimer>

// The Timer control: Interval in milliseconds, 0 means off (a QTimer with
// interval 0 would fire continuously), Enabled, and a tick callback. An
// exception from the tick is caught and logged: it never reaches the loop.
class VbTimer : public QObject {
    Q_OBJECT
public:
    explicit VbTimer(QObject* parent = nullptr);

    void SetInterval(int ms);
    int Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void OnTick(std::function<void()> tick) { tick_ = std::move(tick); }

    // Runs the tick as the running timer does (a test moves its own clock).
    void Tick();
    // Counts the (re)starts of the timer: each one begins a new interval.
    int Starts() const { return starts_; }

private:
    void Update();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
    int starts_ = 0;
    std::function<void()> tick_;
};
