/*
 * Checks the order in which hooks on a window see a message, what result the sender gets, and how
 * the hook tables are kept. FakeWindow registers a window procedure that logs what reaches it, and
 * Recorder logs its Before and After calls to the same list, so one log shows the whole path of a
 * message. Hooks have an index in a table: Before runs in rising order, then the window's own
 * procedure, then After in falling order. The parameterised cases cover these rules, and the later
 * tests cover unhooking, table growth, errors and nested messages.
 */
#include "hooklib/clsHook.h"
#include "hooklib/modHook.h"
#include "hooklib/WindowProc.h"
#include "platform/VbError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// The number logged is the one the callee receives, so a change made by an earlier hook shows up:
// hook 0 seeing 534 in Before gives "B0:534".
std::string Entry(const std::string& who, WM_CONST msg) {
    return who + ":" + std::to_string(msg);
}

// What a handler does: a new message number (WM_CONST(-1) leaves it) and the
// value it leaves in lngReturnValue.
struct Script {
    WM_CONST setMsg = WM_CONST(-1);
    LRESULT ret = 0;
};

struct HookSpec {
    std::vector<WM_CONST> messages;
    // Such a hook sees messages that are not in its list, WM_NULL included.
    bool catchAll = false;
    Script before = {};
    Script after = {};
};

class Recorder : public clsHookEvents {
public:
    Recorder(std::string name, Log& log, HookSpec spec)
        : name_(std::move(name)), log_(log), spec_(std::move(spec)) {}
    void Before(WM_CONST& uMsg, WPARAM&, LPARAM&, LRESULT& ret) override {
        Run("B" + name_, spec_.before, uMsg, ret);
    }
    void After(WM_CONST& uMsg, WPARAM&, LPARAM&, LRESULT& ret) override {
        Run("A" + name_, spec_.after, uMsg, ret);
    }

private:
    void Run(const std::string& who, const Script& s, WM_CONST& uMsg, LRESULT& ret) {
        log_.push_back(Entry(who, uMsg));
        // A value left by one handler is not passed on to the next; each starts from 0.
        EXPECT_EQ(ret, 0) << "lngReturnValue arrives as 0";
        if (s.setMsg != WM_CONST(-1))
            uMsg = s.setMsg;
        // Written even when it is 0, so a later handler with no answer of its own cancels an
        // earlier one.
        ret = s.ret;
    }
    std::string name_;
    Log& log_;
    HookSpec spec_;
};

// Differs from the values the scripts return, so a result of 99 means that the window's own answer
// stood.
constexpr LRESULT kOwnResult = 99;

// A window whose own procedure records what reaches it.
class FakeWindow {
public:
    // The procedure keeps a reference to the log, so the log must outlive the window. Two windows
    // alive at once need different handles.
    explicit FakeWindow(Log& log, HWND handle = 0x1000) : handle_(handle) {
        WindowProc::RegisterWindow(handle_, [&log](HWND, WM_CONST m, WPARAM, LPARAM) {
            log.push_back(Entry("own", m));
            return kOwnResult;
        });
    }
    ~FakeWindow() { WindowProc::UnregisterWindow(handle_); }
    HWND handle() const { return handle_; }
    LRESULT Send(WM_CONST m) const { return WindowProc::SendMessage(handle_, m, 0, 0); }

private:
    HWND handle_;
};

struct Hooked {
    // Kept on the heap because the hook holds its address, which must not change when a Hooked is
    // moved into a vector. Declared first so that it outlives the hook on destruction.
    std::unique_ptr<Recorder> sink;
    std::unique_ptr<clsHook> hook;
};

Hooked MakeHook(const std::string& name, Log& log, const FakeWindow& w, const HookSpec& spec) {
    Hooked h{std::make_unique<Recorder>(name, log, spec), nullptr};
    h.hook = std::make_unique<clsHook>(h.sink.get());
    // Both calls below need a hook entry and fail without one.
    h.hook->CreateHook(w.handle());
    h.hook->CatchAll(spec.catchAll);
    for (WM_CONST m : spec.messages)
        h.hook->AddMessage(m);
    return h;
}

struct DispatchCase {
    // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<HookSpec> hooks; // in hooking order: hook 0, 1, ...
    WM_CONST sent;
    Log expected;
    LRESULT result;
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, OrderAndResult) {
    const DispatchCase& c = GetParam();
    Log log;
    FakeWindow window(log);
    // Declared after the window, so the hooks are released while it is still registered.
    std::vector<Hooked> hooks;
    for (size_t i = 0; i < c.hooks.size(); ++i)
        hooks.push_back(MakeHook(std::to_string(i), log, window, c.hooks[i]));
    EXPECT_EQ(window.Send(c.sent), c.result);
    EXPECT_EQ(log, c.expected);
}

// Leaves the message and returns 0; it fills the Before place in cases that are about After.
const Script kKeep{};
Script Ret(LRESULT v) {
    return {WM_CONST(-1), v};
}
Script SetMsg(WM_CONST m, LRESULT v = 0) {
    return {m, v};
}

// A value other than 0 from the last Before call skips the window's own procedure, while After
// still runs. In the case with Ret(7), hook 1 returns 0 after it, so the window is asked and 99
// comes back. After runs backwards, so hook 0 has the last word there: the 9 from hook 1 is lost.
// A message set to WM_NULL never reaches the window, keeps the value from Before (1234, not the 8
// from After), and is shown to later hooks only if they catch everything. After goes to the hooks
// whose Before ran, even if the number has changed since.
INSTANTIATE_TEST_SUITE_P(
    Rules, Dispatch,
    ::testing::Values(DispatchCase{"ListedMessageRunsOwnProcedureBetween",
                                   {{{WM_MOVING}}},
                                   WM_MOVING,
                                   {"B0:534", "own:534", "A0:534"},
                                   kOwnResult},
                      DispatchCase{"UnlistedMessageGoesStraightThrough",
                                   {{{WM_MOVING}}},
                                   WM_SIZING,
                                   {"own:532"},
                                   kOwnResult},
                      DispatchCase{"LowerIndexSeesBeforeFirstAndAfterLast",
                                   {{{WM_SIZING}}, {{WM_SIZING}}},
                                   WM_SIZING,
                                   {"B0:532", "B1:532", "own:532", "A1:532", "A0:532"},
                                   kOwnResult},
                      DispatchCase{"LastRaisedBeforeValueCountsEvenZero",
                                   {{{WM_SIZING}, false, Ret(7)}, {{WM_SIZING}}},
                                   WM_SIZING,
                                   {"B0:532", "B1:532", "own:532", "A1:532", "A0:532"},
                                   kOwnResult},
                      DispatchCase{"NonZeroBeforeValueAnswersWithoutOwnProcedure",
                                   {{{WM_GETMINMAXINFO}, false, Ret(5)}},
                                   WM_GETMINMAXINFO,
                                   {"B0:36", "A0:36"},
                                   5},
                      DispatchCase{"NonZeroAfterValueReplacesResult",
                                   {{{WM_GETMINMAXINFO}, false, Ret(5), Ret(8)}},
                                   WM_GETMINMAXINFO,
                                   {"B0:36", "A0:36"},
                                   8},
                      DispatchCase{"AfterValueOfFirstHookInTableOrderCounts",
                                   {{{WM_MOVING}}, {{WM_MOVING}, false, kKeep, Ret(9)}},
                                   WM_MOVING,
                                   {"B0:534", "B1:534", "own:534", "A1:534", "A0:534"},
                                   kOwnResult},
                      DispatchCase{"MessageSetToZeroIsSwallowedWithBrush",
                                   {{{WM_CTLCOLORSTATIC}, false, SetMsg(WM_NULL, 1234), Ret(8)},
                                    {{WM_CTLCOLORSTATIC}}},
                                   WM_CTLCOLORSTATIC,
                                   {"B0:312", "A0:0"},
                                   1234},
                      DispatchCase{
                          "CatchAllHookStillSeesSwallowedMessage",
                          {{{WM_CTLCOLORSTATIC}, false, SetMsg(WM_NULL, 1234)}, {{}, true}},
                          WM_CTLCOLORSTATIC,
                          {"B0:312", "B1:0", "A1:0", "A0:0"},
                          0},
                      DispatchCase{"ChangedMessageReachesLaterHookAndOwnProcedure",
                                   {{{WM_SIZING}, false, SetMsg(WM_MOVING)}, {{WM_MOVING}}},
                                   WM_SIZING,
                                   {"B0:532", "B1:534", "own:534", "A1:534", "A0:534"},
                                   kOwnResult},
                      DispatchCase{"CatchAllSeesNullWhichNeverReachesOwnProcedure",
                                   {{{}, true, Ret(3)}},
                                   WM_NULL,
                                   {"B0:0", "A0:0"},
                                   3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(clsHook, UnhookingOneOfTwoKeepsTheOtherThenRestoresTheWindow) {
    Log log;
    FakeWindow window(log);
    Hooked a = MakeHook("0", log, window, {{WM_MOVING}});
    Hooked b = MakeHook("1", log, window, {{WM_MOVING}});
    // The other hook keeps its index 1 and goes on working; entries are not moved up.
    a.hook->DestroyHook();
    window.Send(WM_MOVING);
    EXPECT_EQ(log, (Log{"B1:534", "own:534", "A1:534"}));
    log.clear();
    b.hook.reset(); // releasing the object unhooks it
    window.Send(WM_MOVING);
    EXPECT_EQ(log, (Log{"own:534"}));
    EXPECT_EQ(a.hook->HookIndex(), -1);
    a.hook->DestroyHook(); // nothing to do
}

TEST(clsHook, CreateHookTwiceLeavesOneEntry) {
    Log log;
    FakeWindow first(log, 0x1000), second(log, 0x2000);
    Recorder sink("0", log, {});
    clsHook hook(&sink);
    hook.CreateHook(first.handle());
    // Hooking again releases the first window and ends up with entry 0, not a second one.
    hook.CreateHook(second.handle());
    EXPECT_EQ(hook.HookIndex(), 0);
    hook.AddMessage(WM_MOVING);
    first.Send(WM_MOVING);
    second.Send(WM_MOVING);
    // The first "own:534" is the first window answering without any hook.
    EXPECT_EQ(log, (Log{"own:534", "B0:534", "own:534", "A0:534"}));
    clsHook other;
    other.CreateHook(first.handle());
    EXPECT_EQ(other.HookIndex(), 1) << "the lowest free entry";
}

TEST(clsHook, TablesGrowByTenAtTheTwelfth) {
    Log log;
    FakeWindow window(log);
    std::vector<std::unique_ptr<clsHook>> hooks;
    // Eleven hooks fill entries 0 to 10; the twelfth finds none free and makes the table grow from
    // 11 to 21.
    for (int i = 0; i < 11; ++i) {
        hooks.push_back(std::make_unique<clsHook>());
        hooks.back()->CreateHook(window.handle());
    }
    EXPECT_EQ(modHook::HookTableSize(), 11);
    hooks.push_back(std::make_unique<clsHook>());
    hooks.back()->CreateHook(window.handle());
    EXPECT_EQ(modHook::HookTableSize(), 21);
    // The window table is counted by window, so twelve hooks on one handle do not make it grow.
    EXPECT_EQ(modHook::WindowTableSize(), 11) << "one window, subclassed once";

    clsHook& h = *hooks.front();
    // The message list of a hook follows the same steps: 11 numbers fit, and the twelfth takes it
    // to 21.
    for (int m = 1; m <= 11; ++m)
        h.AddMessage(WM_CONST(1000 + m));
    EXPECT_EQ(modHook::MessageListSize(h.HookIndex()), 11);
    h.AddMessage(WM_CONST(1012));
    EXPECT_EQ(modHook::MessageListSize(h.HookIndex()), 21);
}

TEST(clsHook, MessageListScanStopsAtFirstFreeSlot) {
    Log log;
    FakeWindow window(log);
    Hooked h = MakeHook("0", log, window, {{WM_MOVING, WM_SIZING}});
    h.hook->AddMessage(WM_SIZING);  // already listed, no free slot before it
    h.hook->RemoveMessage(WM_USER); // not listed: nothing changes
    // Leaves slot 0 free and WM_SIZING in slot 1.
    h.hook->RemoveMessage(WM_MOVING);
    h.hook->AddMessage(WM_SIZING); // stored again in the freed slot 0
    // WM_SIZING was in slots 0 and 1 by now, and only one copy goes. The hook therefore still sees
    // it, while WM_MOVING goes straight to the window.
    h.hook->RemoveMessage(WM_SIZING);
    window.Send(WM_SIZING);
    window.Send(WM_MOVING);
    EXPECT_EQ(log, (Log{"B0:532", "own:532", "A0:532", "own:534"}));
}

TEST(clsHook, ObjectWithoutHookFailsWithSubscriptError) {
    clsHook hook;
    // Returns the number of the VbError that the call throws, or 0 if it throws nothing. The 0 is
    // a long because both returns must have the same type as Number.
    auto number = [](auto&& call) {
        try {
            call();
        } catch (const VbError& e) {
            return e.Number;
        }
        return 0L;
    };
    EXPECT_EQ(number([&] { hook.AddMessage(WM_MOVING); }), 9);
    EXPECT_EQ(number([&] { hook.RemoveMessage(WM_MOVING); }), 9);
    EXPECT_EQ(number([&] { hook.CatchAll(true); }), 9);
    // Reading the flag, unlike setting it, does not fail without a hook.
    EXPECT_FALSE(hook.CatchAll());
}

TEST(clsHook, FailedSubclassingStillMakesAnEntry) {
    clsHook hook;
    hook.CreateHook(0x4242); // no such window
    // The entry is made although the handle has no window behind it, so the messages can still be
    // listed without an error.
    EXPECT_EQ(hook.HookIndex(), 0);
    hook.AddMessage(WM_MOVING);
    // With no window registered there is nobody to answer, and the sender gets 0.
    EXPECT_EQ(WindowProc::SendMessage(0x4242, WM_MOVING, 0, 0), 0);
    hook.DestroyHook();
    EXPECT_FALSE(WindowProc::IsWindow(0x4242));
}

// A handler that answers by sending a further message runs a nested dispatch
// and may unhook a later object, which then sees neither event.
TEST(clsHook, NestedDispatchAndUnhookDuringDispatch) {
    Log log;
    FakeWindow window(log);
    Hooked later = MakeHook("1", log, window, {{WM_MOVING, WM_SIZING}});
    struct Sender : clsHookEvents {
        Log* log;
        HWND hwnd;
        clsHook* victim;
        void Before(WM_CONST& m, WPARAM&, LPARAM&, LRESULT&) override {
            log->push_back(Entry("Bs", m));
            if (m == WM_SIZING) {
                // Runs a complete dispatch before this handler returns. The sender lists only
                // WM_SIZING, so it is not called again for the inner message.
                WindowProc::SendMessage(hwnd, WM_MOVING, 0, 0);
                // Unhooks an object that is still due to see the outer WM_SIZING.
                victim->DestroyHook();
            }
        }
    } sender;
    clsHook first(&sender);
    sender.log = &log;
    sender.hwnd = window.handle();
    sender.victim = later.hook.get();
    // "later" holds entry 0; free it and take it back so that the sender
    // comes first in table order.
    later.hook->DestroyHook();
    // Takes entry 0, which was just freed, so the hook named "1" gets entry 1 below and comes
    // after it.
    first.CreateHook(window.handle());
    first.AddMessage(WM_SIZING);
    later.hook->CreateHook(window.handle());
    later.hook->AddMessage(WM_MOVING);
    later.hook->AddMessage(WM_SIZING);
    window.Send(WM_SIZING);
    // The inner WM_MOVING passes through the later hook in full. The outer WM_SIZING then goes to
    // the window without "B1:532" or "A1:532", because that hook is gone. The sender logs nothing
    // in After, as it overrides only Before.
    EXPECT_EQ(log, (Log{"Bs:532", "B1:534", "own:534", "A1:534", "own:532"}));
}

} // namespace
