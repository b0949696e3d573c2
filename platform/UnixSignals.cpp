/*
 * Carries signals from the asynchronous handler to the event loop through a process-wide pipe:
 * OnSignal writes a byte, the notifier wakes Drain, and Drain calls the handler in normal context.
 */
#include "platform/UnixSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

// May interrupt any code, so it makes just the async-signal-safe write and restores errno for the
// interrupted call.
void OnSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
    errno = saved;
}

} // namespace

UnixSignals::UnixSignals(std::initializer_list<int> sigs, std::function<void(int)> handler)
    : handler_(std::move(handler)), signals_(sigs) {
    // Non-blocking on both ends: a full pipe cannot hang OnSignal, and Drain's read loop ends once
    // the pipe is empty.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("signals: no pipe");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignals::Drain);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : signals_)
        ::sigaction(sig, &sa, nullptr);
}

UnixSignals::~UnixSignals() {
    for (int sig : signals_)
        ::signal(sig, SIG_DFL);
}

void UnixSignals::Drain() {
    unsigned char buf[16];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (handler_)
                handler_(buf[i]);
}
