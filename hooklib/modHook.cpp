/*
 * Shares one replaced window procedure among all hooks of a window. AddHook fills a hook entry
 * and, for a window's first hook, installs HookWndProc and keeps the procedure it replaced;
 * RemoveHook puts that back with the last hook. HookWndProc raises Before in table order, calls
 * the kept procedure, then raises After in reverse. The tables are per thread, so an index is good
 * only on the thread that got it.
 */
#include "hooklib/modHook.h"

#include "hooklib/clsHook.h"
#include "hooklib/WindowProc.h"
#include "platform/VbError.h"

#include <utility>
#include <vector>

namespace modHook {
namespace {

constexpr int32_t kFirstSize = 11; // entries 0 to 10
constexpr int32_t kGrowBy = 10;

struct WindowEntry {
    HWND hWnd = 0; // 0: free
    WNDPROC PrevProc;
};

struct HookEntry {
    HWND hWnd = 0; // 0: free
    clsHook* Owner = nullptr;
    std::vector<int32_t> MessageList; // 0: free slot
    bool CatchAll = false;
    // Tells a reused entry from the one a running dispatch raised.
    uint64_t Serial = 0;
};

struct Tables {
    bool made = false;
    std::vector<WindowEntry> windows;
    std::vector<HookEntry> hooks;
    uint64_t nextSerial = 1;
};

Tables& T() {
    thread_local Tables tables;
    return tables;
}

HookEntry& Entry(int32_t index) {
    auto& hooks = T().hooks;
    if (index < 0 || index >= int32_t(hooks.size()))
        throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("Hestel"));
    return hooks[size_t(index)];
}

// Does not claim the slot; the caller does so by setting hWnd. With all 11 entries taken it grows
// the table to 21 and returns 11, which invalidates references held into it.
template <typename Entries> size_t FirstFree(Entries& entries) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hWnd == 0)
            return i;
    const size_t first = entries.size();
    entries.resize(first + kGrowBy);
    return first;
}

WindowEntry* FindWindow(HWND hWnd) {
    for (auto& w : T().windows)
        if (w.hWnd == hWnd)
            return &w;
    return nullptr;
}

bool Listens(const HookEntry& e, WM_CONST message) {
    if (e.CatchAll)
        return true;
    for (int32_t m : e.MessageList)
        if (m != 0 && m == message)
            return true;
    return false;
}

} // namespace

int32_t AddHook(HWND hWnd, clsHook* owner, bool catchAll) {
    Tables& t = T();
    if (!t.made) {
        t.windows.resize(kFirstSize);
        t.hooks.resize(kFirstSize);
        t.made = true;
    }
    const size_t index = FirstFree(t.hooks);
    HookEntry& e = t.hooks[index];
    e.hWnd = hWnd;
    e.Owner = owner;
    e.MessageList.assign(kFirstSize, 0);
    e.CatchAll = catchAll;
    e.Serial = t.nextSerial++;

    // The window already runs HookWndProc. Replacing it again would save HookWndProc as its own
    // previous procedure, and a dispatch would never end.
    if (FindWindow(hWnd))
        return int32_t(index);
    const size_t w = FirstFree(t.windows);
    WNDPROC prev = WindowProc::SetWindowProc(
        hWnd, [](HWND h, WM_CONST m, WPARAM wp, LPARAM lp) { return HookWndProc(h, m, wp, lp); });
    // Empty when WindowProc does not know the window; the slot then stays free.
    if (prev) {
        t.windows[w].PrevProc = std::move(prev);
        t.windows[w].hWnd = hWnd;
    }
    return int32_t(index);
}

void RemoveHook(int32_t index) {
    HookEntry& e = Entry(index);
    bool shared = false;
    for (size_t i = 0; i < T().hooks.size(); ++i)
        if (int32_t(i) != index && T().hooks[i].hWnd == e.hWnd)
            shared = true;
    if (!shared) {
        if (WindowEntry* w = FindWindow(e.hWnd)) {
            WindowProc::SetWindowProc(w->hWnd, std::move(w->PrevProc));
            *w = WindowEntry{};
        }
    }
    e.Owner = nullptr;
    e.hWnd = 0;
    e.MessageList.clear();
    // Serials start at 1, so 0 matches no dispatch still running.
    e.Serial = 0;
}

void AddHookMessage(int32_t index, WM_CONST message) {
    auto& list = Entry(index).MessageList;
    size_t slot = 0;
    for (; slot < list.size(); ++slot) {
        if (list[slot] == message)
            return;
        if (list[slot] == 0)
            break;
    }
    // With 11 messages listed, the twelfth goes into slot 11 of a list now 21 long.
    if (slot == list.size())
        list.resize(list.size() + kGrowBy, 0);
    list[slot] = message;
}

void RemoveHookMessage(int32_t index, WM_CONST message) {
    for (int32_t& m : Entry(index).MessageList)
        if (m == message) {
            // The slot is emptied in place, and Listens skips it.
            m = 0;
            return;
        }
}

void SetCatchAll(int32_t index, bool value) {
    Entry(index).CatchAll = value;
}

LRESULT HookWndProc(HWND hWnd, WM_CONST uMsg, WPARAM wParam, LPARAM lParam) {
    struct Raised {
        size_t index;
        uint64_t serial;
    };
    std::vector<Raised> raised;
    LRESULT before = 0;

    // Handlers may add hooks (the table grows) or remove them: entries are
    // read by index each time, up to the size seen on entry.
    const size_t size = T().hooks.size();
    for (size_t i = 0; i < size; ++i) {
        const HookEntry& e = T().hooks[i];
        if (e.hWnd != hWnd || e.Owner == nullptr || !Listens(e, uMsg))
            continue;
        // Noted before the call, since the handler may grow the table and leave e dangling; e must
        // not be used after it.
        raised.push_back({i, e.Serial});
        // The arguments go by reference, so later hooks are matched against a changed uMsg. Once
        // it is WM_NULL, only catch-all hooks still match.
        before = e.Owner->RaiseBefore(uMsg, wParam, lParam);
    }

    // Looked up only now, because a Before handler may have moved the table or removed the
    // window's last hook.
    const WindowEntry* w = FindWindow(hWnd);
    if (!w)
        return 0;
    LRESULT result = before;
    if (uMsg != WM_NULL && before == 0) {
        const WNDPROC prev = w->PrevProc; // the entry may move while it runs
        result = WindowProc::CallWindowProc(prev, hWnd, uMsg, wParam, lParam);
    }

    bool afterRaised = false;
    LRESULT after = 0;
    for (auto r = raised.rbegin(); r != raised.rend(); ++r) {
        if (r->index >= T().hooks.size())
            continue;
        const HookEntry& e = T().hooks[r->index];
        // An object unhooked since its Before sees no After.
        if (e.Serial != r->serial || e.Owner == nullptr)
            continue;
        after = e.Owner->RaiseAfter(uMsg, wParam, lParam);
        afterRaised = true;
    }
    // A zero from After keeps the earlier result: if the procedure answered 5, After's 0 leaves 5
    // and After's 7 gives 7.
    if (afterRaised && uMsg != WM_NULL && after != 0)
        result = after;
    return result;
}

int32_t HookTableSize() {
    return int32_t(T().hooks.size());
}
int32_t WindowTableSize() {
    return int32_t(T().windows.size());
}
int32_t MessageListSize(int32_t index) {
    return int32_t(Entry(index).MessageList.size());
}

} // namespace modHook
