#pragma once

#include "hooklib/WM_CONST.h"

#include <cstdint>

class clsHook;

// The hook tables of one thread: which windows are subclassed and which hook
// objects see which of their messages. Used by clsHook only.
namespace modHook {

// Answers the index of the new hook entry for the window; subclasses the
// window at its first hook.
int32_t AddHook(HWND hWnd, clsHook* owner, bool catchAll);
void RemoveHook(int32_t index);
void AddHookMessage(int32_t index, WM_CONST message);
void RemoveHookMessage(int32_t index, WM_CONST message);
void SetCatchAll(int32_t index, bool value);

// The procedure installed in every hooked window.
LRESULT HookWndProc(HWND hWnd, WM_CONST uMsg, WPARAM wParam, LPARAM lParam);

// Sizes of the tables, for tests of their growth; 0 before the first hook.
int32_t HookTableSize();
int32_t WindowTableSize();
int32_t MessageListSize(int32_t index);

} // namespace modHook
