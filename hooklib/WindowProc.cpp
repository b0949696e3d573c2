/*
 * Keeps the current procedure of each known window in a map and hands messages to it. The map
 * belongs to the calling thread, so a handle registered on one thread is unknown on another.
 */
#include "hooklib/WindowProc.h"

#include <unordered_map>

namespace WindowProc {
namespace {

std::unordered_map<HWND, WNDPROC>& Procs() {
    thread_local std::unordered_map<HWND, WNDPROC> procs;
    return procs;
}

} // namespace

void RegisterWindow(HWND hWnd, WNDPROC ownProc) {
    // SetWindowProc refuses empty procedures too, so SendMessage can call what it finds without a
    // test; calling an empty std::function would throw.
    if (hWnd != 0 && ownProc)
        Procs()[hWnd] = std::move(ownProc);
}

void UnregisterWindow(HWND hWnd) {
    Procs().erase(hWnd);
}

bool IsWindow(HWND hWnd) {
    return Procs().count(hWnd) != 0;
}

WNDPROC SetWindowProc(HWND hWnd, WNDPROC newProc) {
    auto it = Procs().find(hWnd);
    if (it == Procs().end() || !newProc)
        return {};
    return std::exchange(it->second, std::move(newProc));
}

LRESULT CallWindowProc(const WNDPROC& proc, HWND hWnd, WM_CONST uMsg, WPARAM wParam,
                       LPARAM lParam) {
    return proc ? proc(hWnd, uMsg, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hWnd, WM_CONST uMsg, WPARAM wParam, LPARAM lParam) {
    auto it = Procs().find(hWnd);
    if (it == Procs().end())
        return 0;
    // A copy: the procedure may replace itself while it runs.
    const WNDPROC proc = it->second;
    return proc(hWnd, uMsg, wParam, lParam);
}

} // namespace WindowProc
