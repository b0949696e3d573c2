/*
 * Ties one event sink to one entry of modHook's tables, known by hookIndex_. modHook calls
 * RaiseBefore and RaiseAfter during a dispatch, and without a sink both answer 0.
 */
#include "hooklib/clsHook.h"

#include "hooklib/HookEventFilter.h"
#include "hooklib/modHook.h"

clsHook::~clsHook() {
    DestroyHook();
}

LRESULT clsHook::RaiseBefore(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam) {
    LRESULT value = 0;
    if (sink_)
        sink_->Before(uMsg, wParam, lParam, value);
    return value;
}

LRESULT clsHook::RaiseAfter(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam) {
    LRESULT value = 0;
    if (sink_)
        sink_->After(uMsg, wParam, lParam, value);
    return value;
}

void clsHook::CreateHook(HWND lWnd) {
    DestroyHook();
    hookIndex_ = modHook::AddHook(lWnd, this, catchAll_);
}

void clsHook::CreateHook(QWidget* window) {
    CreateHook(HookEventFilter::Attach(window));
}

void clsHook::DestroyHook() {
    if (hookIndex_ == -1)
        return;
    modHook::RemoveHook(hookIndex_);
    // Makes a second call, such as the destructor's, do nothing.
    hookIndex_ = -1;
}

void clsHook::AddMessage(WM_CONST lMessage) {
    modHook::AddHookMessage(hookIndex_, lMessage);
}

void clsHook::RemoveMessage(WM_CONST lMessage) {
    modHook::RemoveHookMessage(hookIndex_, lMessage);
}

void clsHook::CatchAll(bool value) {
    // Goes first because it throws without a hook, which leaves catchAll_ as it was.
    modHook::SetCatchAll(hookIndex_, value);
    catchAll_ = value;
}
