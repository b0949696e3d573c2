#pragma once

#include <functional>
#include <vector>

class Clock;

// Every waiting loop of the program goes through here: it lets pending events
// run, counts how deeply waits are nested, and defers a program end that is
// asked for during a wait until the outermost wait has returned.
class Pump {
public:
    explicit Pump(Clock& clock) : clock_(clock) {}
    virtual ~Pump() = default;

    // Lets pending events run once.
    virtual void DoEvents();

    // Runs DoEvents and sleeps stepMs between tests until pred() holds, maxMs
    // have passed (maxMs < 0: no limit) or the abort flag is set. Answers
    // pred() as it stands at the end.
    bool WaitUntil(const std::function<bool()>& pred, int maxMs, int stepMs = 10);

    // Sleeps ms milliseconds while letting events run.
    void Sleep(int ms);

    // Runs fn as a wait: a modal dialog's own event loop. Work asked for
    // with RunWhenIdle inside it runs once it has returned.
    void Nested(const std::function<void()>& fn);

    int Depth() const { return depth_; }

    void SetAbort(bool abort) { abort_ = abort; }
    bool Aborted() const { return abort_; }

    // Runs fn now when no wait is running, else once the outermost wait
    // has returned. Each deferred fn runs once.
    void RunWhenIdle(std::function<void()> fn);

protected:
    virtual void SleepStep(int ms);

private:
    void RunDeferred();

    Clock& clock_;
    int depth_ = 0;
    bool abort_ = false;
    std::vector<std::function<void()>> deferred_;
};
