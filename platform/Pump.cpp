#include "platform/Pump.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void Pump::DoEvents() {
    ++depth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    --depth_;
    RunDeferred();
}

void Pump::SleepStep(int ms) {
    if (ms <= 0)
        return;
    // Sleep inside an event loop rather than blind, so sockets and timers
    // are served while the wait lasts.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Pump::WaitUntil(const std::function<bool()>& pred, int maxMs, int stepMs) {
    const qint64 start = clock_.SteadyMs();
    ++depth_;
    bool done = pred();
    while (!done && !abort_) {
        if (maxMs >= 0 && clock_.SteadyMs() - start >= maxMs)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        done = pred();
        if (done)
            break;
        SleepStep(stepMs);
        done = pred();
    }
    --depth_;
    RunDeferred();
    return done;
}

void Pump::Sleep(int ms) {
    WaitUntil([] { return false; }, ms, ms < 10 ? ms : 10);
}

void Pump::RunWhenIdle(std::function<void()> fn) {
    if (depth_ > 0) {
        deferred_.push_back(std::move(fn));
        return;
    }
    fn();
}

void Pump::RunDeferred() {
    if (depth_ > 0)
        return;
    while (!deferred_.empty()) {
        auto fn = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        fn();
    }
}
