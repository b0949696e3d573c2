/*
 * Checks that Qt events on a hooked widget reach a clsHookEvents handler as Windows messages, and
 * that the handler's answer takes effect on the widget. Sink records each message and then runs an
 * optional answer, which edits the arguments by reference. The Adapter tests share a top-level
 * window with its sink and hook, while the mouse and paint tests build their own. Timing matters
 * for moves: those that follow each other closely count as one drag, so the fixture waits before a
 * test starts its own.
 */
#include "hooklib/clsHook.h"
#include "hooklib/HookEventFilter.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

struct Message {
    WM_CONST msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Records every message and lets a test answer it.
class Sink : public clsHookEvents {
public:
    std::vector<Message> seen;
    std::function<void(WM_CONST&, WPARAM&, LPARAM&, LRESULT&)> answer;
    // The message is recorded before the answer runs, so seen holds what arrived even when the
    // answer changes the number to WM_NULL.
    void Before(WM_CONST& m, WPARAM& w, LPARAM& l, LRESULT& r) override {
        seen.push_back({m, w, l});
        if (answer)
            answer(m, w, l, r);
    }
    std::vector<WM_CONST> Messages() const {
        std::vector<WM_CONST> out;
        for (const auto& s : seen)
            out.push_back(s.msg);
        return out;
    }
};

class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // QWidget's own handler would ignore the press and so offer it to the parent; this one leaves
    // it accepted.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(100, 100, 300, 200);
        // Hooking comes first, because AddMessage fails on an object that has no hook.
        hook.CreateHook(&window);
        for (WM_CONST m :
             {WM_MOVING, WM_SIZING, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO, WM_ACTIVATE, WM_MOUSEWHEEL})
            hook.AddMessage(m);
    }
    void ShowWindow() {
        window.show();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Let the placement at showing end its drag.
        QTest::qWait(HookEventFilter::kSizeMoveGapMs + 50);
        // Showing the window can raise messages itself, and the tests count from here.
        sink.seen.clear();
    }

    // Members are destroyed in reverse order, so the hook goes while its sink and window still
    // exist.
    QWidget window;
    Sink sink;
    clsHook hook{&sink};
};

TEST_F(Adapter, MoveRaisesEnterThenMovingAndAppliesTheSnappedRectangle) {
    ShowWindow();
    sink.answer = [](WM_CONST& m, WPARAM&, LPARAM& l, LRESULT& r) {
        if (m != WM_MOVING)
            return;
        RECT& rect = RectAt(l);
        // The width is taken before left changes; otherwise the snap would alter the size as well.
        const int32_t width = rect.right - rect.left;
        rect.left = 0; // snap to the screen's left edge
        rect.right = width;
        r = 1;
    };
    window.move(8, 150);
    ASSERT_GE(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].msg, WM_ENTERSIZEMOVE);
    EXPECT_EQ(sink.seen[1].msg, WM_MOVING);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 150));

    sink.seen.clear();
    window.move(4, 160); // within the same drag: no second WM_ENTERSIZEMOVE
    // Exactly one message is expected although the answer moves the window back to 0, so applying
    // the correction must not be reported as another move.
    EXPECT_EQ(sink.Messages(), std::vector<WM_CONST>{WM_MOVING});
}

TEST_F(Adapter, ResizeRaisesSizingWithTheDraggedEdge) {
    ShowWindow();
    std::vector<WPARAM> edges;
    sink.answer = [&](WM_CONST& m, WPARAM& w, LPARAM& l, LRESULT& r) {
        if (m != WM_SIZING)
            return;
        edges.push_back(w);
        RECT& rect = RectAt(l);
        // The rectangle is that of the frame: a width above 350 is cut at the right edge, while
        // the left edge stays.
        rect.right = std::min(rect.right, rect.left + 350); // a limit of the handler's
        r = 1;
    };
    const QRect frame = window.frameGeometry();
    window.resize(window.width() + 100, window.height());
    // Read after the first resize, so it already holds the limited width.
    const QRect client = window.geometry();
    // Left and top both move while the height grows by 10, which makes this a drag of the top left
    // corner and not a plain move.
    window.setGeometry(client.x() - 10, client.y() - 10, client.width(), client.height() + 10);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0], WPARAM(WMSZ_RIGHT));
    EXPECT_EQ(edges[1], WPARAM(WMSZ_TOPLEFT));
    EXPECT_EQ(window.frameGeometry().width(), 350);
    EXPECT_EQ(window.frameGeometry().left(), frame.left() - 10);
}

TEST_F(Adapter, MinimumTrackSizeOfTheHandlerBecomesTheWindowsMinimum) {
    // Set before the window is shown, because the minimum is checked right after that.
    sink.answer = [](WM_CONST& m, WPARAM&, LPARAM& l, LRESULT& r) {
        if (m != WM_GETMINMAXINFO)
            return;
        MinMaxInfoAt(l).ptMinTrackSize = {180, 200};
        r = 1;
    };
    ShowWindow();
    // The handler's minimum includes the frame, but Qt's minimum size does not. A frame that adds
    // 10 x 30 would turn 180 x 200 into 170 x 170.
    const QSize frameExtra = window.frameGeometry().size() - window.size();
    EXPECT_EQ(window.minimumSize(), QSize(180, 200) - frameExtra);
}

TEST_F(Adapter, ActivationBecomesWmActivate) {
    ShowWindow();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    std::vector<WPARAM> states;
    for (const auto& s : sink.seen)
        if (s.msg == WM_ACTIVATE)
            states.push_back(s.wParam);
    // The window system may activate the window on its own as well, so only the last two states
    // are compared.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], WPARAM(WA_ACTIVE));
    EXPECT_EQ(states.back(), WPARAM(WA_INACTIVE));
}

TEST_F(Adapter, WheelOnTheTopLevelWindowCarriesDeltaInHighWord) {
    ShowWindow();
    QWheelEvent wheel(QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &wheel);
    ASSERT_EQ(sink.Messages(), std::vector<WM_CONST>{WM_MOUSEWHEEL});
    // The high word is read as a signed number, so turning the wheel the other way keeps its minus
    // sign. The low word holds the key flags.
    EXPECT_EQ(HighWord(sink.seen[0].wParam), -120);
    EXPECT_EQ(sink.seen[0].wParam & 0xFFFF, MK_CONTROL);
}

TEST(AdapterMouse, ButtonMessagesCarryClientPositionAndCanBeSwallowed) {
    QWidget top;
    top.resize(200, 100);
    // Owned by top, which deletes it.
    auto* bar = new PressCounter(&top);
    bar->setGeometry(10, 10, 100, 20);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    Sink sink;
    clsHook hook(&sink);
    hook.CreateHook(bar);
    for (WM_CONST m :
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK})
        hook.AddMessage(m);

    QTest::mousePress(bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 7));
    ASSERT_EQ(sink.Messages(), (std::vector<WM_CONST>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(sink.seen[0].wParam, WPARAM(MK_LBUTTON | MK_SHIFT));
    // The position is relative to the hooked bar; relative to top the same point would be (15,
    // 17).
    EXPECT_EQ(LowWord(sink.seen[0].lParam), 5);
    EXPECT_EQ(HighWord(sink.seen[0].lParam), 7);
    EXPECT_EQ(bar->presses, 1) << "the widget's own handling runs";

    // Setting the number to WM_NULL in Before withholds the mouse event from the widget.
    sink.answer = [](WM_CONST& m, WPARAM&, LPARAM&, LRESULT&) { m = WM_NULL; };
    QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(sink.seen.back().msg, WM_RBUTTONDOWN);
    EXPECT_EQ(bar->presses, 1) << "a swallowed message never reaches the widget";

    hook.DestroyHook();
    // The swallowing answer is still set, so the count of 2 shows that the hook no longer takes
    // part.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(bar->presses, 2);
}

TEST(AdapterMouse, KeyStateIsThatOfTheMessageBeingHandled) {
    QWidget top;
    auto* bar = new QWidget(&top);
    bar->resize(50, 20);
    Sink sink;
    clsHook hook(&sink);
    hook.CreateHook(bar);
    hook.AddMessage(WM_LBUTTONDOWN);
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    // The state is read inside the handler, since it describes the message only while that is
    // being handled.
    sink.answer = [&](WM_CONST&, WPARAM&, LPARAM&, LRESULT&) {
        modifiers = HookEventFilter::MessageModifiers();
        buttons = HookEventFilter::MessageButtons();
    };
    // Alt has no bit in the message: the key state tells it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), bar->mapToGlobal(QPointF(3, 3)),
                      Qt::LeftButton, Qt::LeftButton | Qt::MiddleButton,
                      Qt::AltModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(bar, &press);
    ASSERT_EQ(sink.Messages(), std::vector<WM_CONST>{WM_LBUTTONDOWN});
    EXPECT_EQ(modifiers, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(buttons, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_EQ(HookEventFilter::MessageModifiers(), QGuiApplication::keyboardModifiers())
        << "outside a message, the application's state";
}

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(AdapterPaint, PaintingSendsWmPaintFirst) {
    PaintCounter window;
    window.resize(60, 40);
    Sink sink;
    clsHook hook(&sink);
    hook.CreateHook(&window);
    hook.AddMessage(WM_PAINT);
    sink.answer = [](WM_CONST& m, WPARAM&, LPARAM&, LRESULT& r) {
        m = WM_NULL; // a handler cannot keep the window from painting
        r = 1;
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing has already painted the window, so both counters start again.
    sink.seen.clear();
    window.paints = 0;
    // repaint() paints at once, without waiting for the event loop, so the results can be checked
    // on the next line.
    window.repaint();
    EXPECT_EQ(sink.Messages(), std::vector<WM_CONST>{WM_PAINT});
    EXPECT_EQ(window.paints, 1);
}

} // namespace
