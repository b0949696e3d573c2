#include "socketwindow/clsSocketWindow.h"

#include "platform/EventGuard.h"
#include "platform/MessageWindow.h"

namespace {
constexpr int32_t kFdConnect = 16;
constexpr int32_t kFdClose = 32;
// A drain that left entries queued tries again after this many ms.
constexpr int kDrainRetryMs = 10;
} // namespace

// The window object: receives the posted messages and hands them to its
// owner. It may be let go from inside its own message (a handler that tears
// the window down); it then deletes itself once that message is done.
class clsSocketWindow::Window : public QObject {
public:
    explicit Window(clsSocketWindow* owner) : owner_(owner) {}

    void Release() {
        owner_ = nullptr;
        if (depth_ == 0)
            delete this;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WindowMessageEvent*>(e);
        ++depth_;
        if (owner_)
            owner_->WndMsg(m->uMsg, m->wParam, m->lParam);
        --depth_;
        if (!owner_ && depth_ == 0)
            deleteLater();
        return true;
    }

private:
    clsSocketWindow* owner_;
    int depth_ = 0;
};

clsSocketWindow::clsSocketWindow(clsSocketWindowEvents& events) : events_(events) {
    drainTimer_.setSingleShot(true);
    drainTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&drainTimer_, &QTimer::timeout, [this] { TimerProc(); });
}

clsSocketWindow::~clsSocketWindow() {
    *alive_ = false;
    TearDown();
}

int32_t clsSocketWindow::CreateWindowAndHook() {
    if (hWnd_ != 0)
        return 0;
    window_ = new Window(this);
    hWnd_ = MessageWindow::Create(window_);
    return hWnd_;
}

int32_t clsSocketWindow::DestroyAndUnhook() {
    TearDown();
    return 0;
}

void clsSocketWindow::AddMSGFilter(int32_t uMsg) {
    filter_.insert(uMsg);
}

void clsSocketWindow::DelMSGFilter(int32_t uMsg) {
    filter_.erase(uMsg);
}

void clsSocketWindow::TearDown() {
    if (hWnd_ == 0)
        return;
    drainTimer_.stop();
    MessageWindow::Destroy(hWnd_);
    window_->Release();
    window_ = nullptr;
    filter_.clear();
    queue_.clear();
    hWnd_ = 0;
    ++generation_;
}

int32_t clsSocketWindow::Raise(int32_t wParam, int32_t lParam) {
    int32_t socket = wParam;
    int32_t event = lParam & 0xFFFF;
    int32_t error = (lParam >> 16) & 0xFFFF;
    events_.SocketQuery(socket, event, error);
    return socket;
}

bool clsSocketWindow::WndMsg(int32_t uMsg, int32_t wParam, int32_t lParam) {
    if (!filter_.count(uMsg))
        return false;
    const int32_t event = lParam & 0xFFFF;
    const int32_t error = (lParam >> 16) & 0xFFFF;
    if (event != kFdConnect && event != kFdClose && error == 0) {
        queue_.push_back({uMsg, wParam, lParam});
        ScheduleDrain();
        return true;
    }
    const auto alive = alive_;
    const uint64_t generation = generation_;
    int32_t left = 0;
    GuardEvent("socket window", [&] { left = Raise(wParam, lParam); });
    if (left != 0 && *alive && generation == generation_) {
        queue_.push_back({uMsg, left, lParam});
        ScheduleDrain();
    }
    return true;
}

void clsSocketWindow::ScheduleDrain() {
    if (!drainBusy_ && !drainTimer_.isActive())
        drainTimer_.start(0);
}

void clsSocketWindow::TimerProc() {
    if (drainBusy_)
        return;
    drainBusy_ = true;
    const auto alive = alive_;
    const uint64_t generation = generation_;
    // A handler may pump: notifications arriving meanwhile are appended and
    // served in this same pass, since the queue is looked at anew each turn.
    GuardEvent("socket window", [&] {
        while (!queue_.empty()) {
            const SocketNotification head = queue_.front();
            const int32_t left = Raise(head.wParam, head.lParam);
            if (!*alive || generation != generation_ || left != 0)
                return;
            queue_.pop_front();
        }
    });
    if (!*alive)
        return;
    drainBusy_ = false;
    if (!queue_.empty())
        drainTimer_.start(kDrainRetryMs);
}
