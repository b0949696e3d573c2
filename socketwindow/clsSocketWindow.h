#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <QObject>
#include <QTimer>
#include <set>

// Receiver of the socket window's notifications. A handler that has dealt
// with a notification sets lngSocket to 0; one that leaves it non-zero asks
// for it again (a queued one then stays at the head of the queue and stops
// the drain). Changes to lngEventID and lngError are ignored.
class clsSocketWindowEvents {
public:
    virtual void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) = 0;

protected:
    ~clsSocketWindowEvents() = default;
};

// The hidden window that socket notifications are addressed to. Connect,
// close and error notifications are raised at once; read, write, out-of-band
// and accept notifications wait in a queue that is drained in arrival order.
// Only messages whose number is in the filter count as socket notifications.
//
// The drain timer runs only while notifications wait: one that finds the
// queue empty is handed out on the next turn of the event loop; one that the
// drain could not hand out (the head was asked for again, or a handler
// failed) is tried again 10 ms later. An idle window never wakes the loop.
class clsSocketWindow {
public:
    explicit clsSocketWindow(clsSocketWindowEvents& events);
    ~clsSocketWindow();

    clsSocketWindow(const clsSocketWindow&) = delete;
    clsSocketWindow& operator=(const clsSocketWindow&) = delete;

    // The handle of the new hidden window; 0 when one is held already.
    int32_t CreateWindowAndHook();
    // Always 0; tears down what a window holds, dropping queued notifications.
    int32_t DestroyAndUnhook();
    void AddMSGFilter(int32_t uMsg);
    void DelMSGFilter(int32_t uMsg);
    // Whether a drain is due (notifications wait for the timer).
    bool DrainScheduled() const { return drainTimer_.isActive(); }

private:
    class Window;
    struct SocketNotification {
        int32_t uMsg;
        int32_t wParam;
        int32_t lParam;
    };

    // Handles one message of the window; false hands it on unhandled.
    bool WndMsg(int32_t uMsg, int32_t wParam, int32_t lParam);
    void TimerProc();
    // Starts the drain timer for the next turn of the loop, unless a drain
    // runs (it serves what is queued meanwhile) or one is due already.
    void ScheduleDrain();
    void TearDown();
    // Raises SocketQuery; answers the handle the handler left behind.
    int32_t Raise(int32_t wParam, int32_t lParam);

    clsSocketWindowEvents& events_;
    Window* window_ = nullptr;
    int32_t hWnd_ = 0;
    // Single-shot: armed by ScheduleDrain and by a drain that left entries.
    QTimer drainTimer_;
    std::set<int32_t> filter_;
    std::deque<SocketNotification> queue_;
    bool drainBusy_ = false;
    // Counts tear-downs, so a drain notices one made inside a handler.
    uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
