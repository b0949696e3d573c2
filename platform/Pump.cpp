#include "platform/Pump.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// Counts one wait for as long as it lasts, also when an error leaves it:
// a depth that stayed raised would defer a program end for ever.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

} // namespace

void Pump::Nested(const std::function<void()>& fn) {
    {
        const DepthGuard counted(depth_);
        fn();
    }
    RunDeferred();
}

void Pump::DoEvents() {
    Nested([] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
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
    bool done = false;
    Nested([&] {
        done = pred();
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
    });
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
