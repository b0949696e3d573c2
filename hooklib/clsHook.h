#pragma once

#include "hooklib/WM_CONST.h"

#include <cstdint>

class QWidget;

// The events of a hook object. Handlers may change every argument; the
// raiser sees the changes. lngReturnValue arrives as 0: a handler of Before
// that leaves it non-zero, or sets uMsg to WM_NULL, keeps the window's own
// procedure from seeing the message and answers it with lngReturnValue.
class clsHookEvents {
public:
    virtual ~clsHookEvents() = default;
    virtual void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) {
        Q_UNUSED(uMsg)
        Q_UNUSED(wParam)
        Q_UNUSED(lParam)
        Q_UNUSED(lngReturnValue)
    }
    virtual void After(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) {
        Q_UNUSED(uMsg)
        Q_UNUSED(wParam)
        Q_UNUSED(lParam)
        Q_UNUSED(lngReturnValue)
    }
};

// Subclasses one window for a list of messages and raises Before and After
// around the window procedure it replaced. Several objects may hook the same
// window; they see a message in the order they were hooked. The hook ends
// with DestroyHook or with the object.
class clsHook {
public:
    explicit clsHook(clsHookEvents* sink = nullptr) : sink_(sink) {}
    ~clsHook();

    clsHook(const clsHook&) = delete;
    clsHook& operator=(const clsHook&) = delete;

    void SetEventSink(clsHookEvents* sink) { sink_ = sink; }

    LRESULT RaiseBefore(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam);
    LRESULT RaiseAfter(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam);

    // Drops a hook this object holds, then hooks the window.
    void CreateHook(HWND lWnd);
    // The same for a widget: its Qt events become the hooked messages
    // (see HookEventFilter).
    void CreateHook(QWidget* window);
    void DestroyHook();

    // On an object without a hook these fail with error 9 and change nothing.
    void AddMessage(WM_CONST lMessage);
    void RemoveMessage(WM_CONST lMessage);
    void CatchAll(bool value);
    bool CatchAll() const { return catchAll_; }

    // -1 while the object holds no hook.
    int32_t HookIndex() const { return hookIndex_; }

private:
    clsHookEvents* sink_;
    int32_t hookIndex_ = -1;
    bool catchAll_ = false;
};
