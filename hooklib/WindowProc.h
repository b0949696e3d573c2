#pragma once

#include "hooklib/WM_CONST.h"

#include <functional>

// The window procedures of the windows the hook library can subclass: each
// known window has one current procedure, which a subclasser may replace and
// later put back. Windows are known per thread, like the windows themselves.
using WNDPROC = std::function<LRESULT(HWND, WM_CONST, WPARAM, LPARAM)>;

namespace WindowProc {

// A window comes into being with its own procedure; a second registration of
// the same handle replaces the entry.
void RegisterWindow(HWND hWnd, WNDPROC ownProc);
void UnregisterWindow(HWND hWnd);
bool IsWindow(HWND hWnd);

// Installs a new procedure and answers the one it replaced; an empty
// procedure (nothing changed) for an unknown window or an empty argument.
WNDPROC SetWindowProc(HWND hWnd, WNDPROC newProc);

// Calls a procedure taken from SetWindowProc; 0 for an empty one.
LRESULT CallWindowProc(const WNDPROC& proc, HWND hWnd, WM_CONST uMsg, WPARAM wParam, LPARAM lParam);

// Hands a message to the window's current procedure; 0 for an unknown window.
LRESULT SendMessage(HWND hWnd, WM_CONST uMsg, WPARAM wParam, LPARAM lParam);

} // namespace WindowProc
