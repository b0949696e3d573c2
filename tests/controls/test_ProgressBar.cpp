/*
 * Tests ProgressBar, a control that keeps the properties and holds a ProgressWindow, reached
 * through hwnd(), that does the drawing and takes the mouse. Property writes are checked and then
 * passed to that window, or replace it when its style changes. Mouse input to the window comes out
 * as ProgressBarEvents with positions in twips, which Recorder keeps as text. A bar that has not
 * read its properties is in design mode, where it raises no events and runs no marquee, so
 * ReadProperties has to come first.
 */
#include "controls/ProgressBar.h"
#include "controls/PropertyBag.h"
#include "shell/common/modCommon.h"
#include "tests/controls/MouseInput.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <functional>

namespace {

// Every event as one line: name, then its arguments.
class Recorder : public ProgressBarEvents {
public:
    QStringList seen;

    void Click() override { seen << "Click"; }
    void DblClick() override { seen << "DblClick"; }
    void ClickEx(int32_t b, int32_t s, float x, float y) override { Add("ClickEx", b, s, x, y); }
    void DblClickEx(int32_t b, int32_t s, float x, float y) override {
        Add("DblClickEx", b, s, x, y);
    }
    void MouseDown(int32_t b, int32_t s, float x, float y) override {
        Add("MouseDown", b, s, x, y);
    }
    void MouseUp(int32_t b, int32_t s, float x, float y) override { Add("MouseUp", b, s, x, y); }
    void MouseMove(int32_t b, int32_t s, float x, float y) override {
        Add("MouseMove", b, s, x, y);
    }
    void MouseLeave() override { seen << "MouseLeave"; }
    void MouseEnter() override { seen << "MouseEnter"; }
    void MouseWheel(int32_t b, int32_t s, float x, float y, int32_t delta) override {
        Add("MouseWheel", b, s, x, y);
        seen.back() += QString(" %1").arg(delta);
    }

private:
    // Whole floats print without decimals, so button 1, shift 1, 150 and 60 give "MouseDown 1 1
    // 150 60".
    void Add(const char* name, int32_t b, int32_t s, float x, float y) {
        seen << QString("%1 %2 %3 %4 %5").arg(name).arg(b).arg(s).arg(x).arg(y);
    }
};

// A form whose own handling of the wheel can be seen.
class Form : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

class Bar : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(300, 200);
        // The two factors differ so that a mix-up of the axes shows: (10, 5) must become 150 and
        // 60. The form is the parent and deletes the bar.
        bar = new ProgressBar(TwipsPerPixel{15, 12}, &form);
        bar->setGeometry(20, 30, 200, 20);
        // Puts the bar in run mode; without it no event would reach the recorder.
        bar->ReadProperties(PropertyBag{});
        bar->SetEvents(&events);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QWidget* Window() const { return bar->hwnd(); }
    // As the window system delivers it: Qt passes it up to the parents
    // while none takes it.
    void Wheel(QWidget* to, QPoint at, int delta) {
        // No pixel delta, only the angle, where 120 is one notch of a usual wheel.
        QWheelEvent wheel(at, to->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(to, &wheel); // sendEvent would make it not spontaneous
    }

    Form form;
    ProgressBar* bar = nullptr;
    Recorder events;
};

TEST_F(Bar, WritesAreCheckedAgainstTheRange) {
    using Write = std::function<void(ProgressBar&)>;
    struct Case {
        const char* name;
        Write write;
        int32_t min, max, value;
    };
    // Each row starts at 0 to 100 with value 50. A value outside the range is refused, not moved
    // to the edge, while a new limit takes the value along: SetMin(60) lifts 50 to 60. A limit
    // that would leave the range empty is refused, so SetMin(100) changes nothing. While a marquee
    // runs the value is locked; once it is stopped the value can become 10.
    const Case cases[] = {
        {"value above the range", [](ProgressBar& b) { b.SetValue(150); }, 0, 100, 50},
        {"value below the range", [](ProgressBar& b) { b.SetValue(-1); }, 0, 100, 50},
        {"value on the edges", [](ProgressBar& b) { b.SetValue(100); }, 0, 100, 100},
        {"min not below max", [](ProgressBar& b) { b.SetMin(100); }, 0, 100, 50},
        {"min raises the value", [](ProgressBar& b) { b.SetMin(60); }, 60, 100, 60},
        {"min below the value", [](ProgressBar& b) { b.SetMin(-20); }, -20, 100, 50},
        {"max lowers the value", [](ProgressBar& b) { b.SetMax(40); }, 0, 40, 40},
        {"max not above min", [](ProgressBar& b) { b.SetMax(0); }, 0, 100, 50},
        {"value while a marquee runs",
         [](ProgressBar& b) {
             b.SetMarquee(true);
             b.SetValue(10);
         },
         0, 100, 50},
        {"value with a stopped marquee",
         [](ProgressBar& b) {
             b.SetMarquee(true);
             b.SetMarqueeRunning(false);
             b.SetValue(10);
         },
         0, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressBar b;
        b.ReadProperties(PropertyBag{});
        c.write(b);
        EXPECT_EQ(b.Min(), c.min);
        EXPECT_EQ(b.Max(), c.max);
        EXPECT_EQ(b.Value(), c.value);
        if (!b.Marquee()) {
            EXPECT_EQ(b.hwnd()->Minimum(), c.min);
            EXPECT_EQ(b.hwnd()->Pos(), c.value);
        }
    }
    // Speeds of 0 and below are refused and the default of 50 stays.
    bar->SetMarqueeSpeed(0);
    bar->SetMarqueeSpeed(-3);
    EXPECT_EQ(bar->MarqueeSpeed(), 50);
    bar->SetMarqueeSpeed(20);
    EXPECT_EQ(bar->MarqueeSpeed(), 20);
}

TEST_F(Bar, StylePropertiesMakeANewWindow) {
    using Write = std::function<void(ProgressBar&)>;
    struct Case {
        const char* name;
        Write write;
        bool newWindow;
    };
    const Case cases[] = {
        {"Orientation", [](ProgressBar& b) { b.SetOrientation(1); }, true},
        {"Scrolling", [](ProgressBar& b) { b.SetScrolling(1); }, true},
        {"Marquee", [](ProgressBar& b) { b.SetMarquee(true); }, true},
        {"Appearance", [](ProgressBar& b) { b.SetAppearance(0); }, true},
        {"BorderStyle", [](ProgressBar& b) { b.SetBorderStyle(1); }, true},
        {"Min", [](ProgressBar& b) { b.SetMin(10); }, false},
        {"Max", [](ProgressBar& b) { b.SetMax(90); }, false},
        {"Value", [](ProgressBar& b) { b.SetValue(70); }, false},
        {"BackColor", [](ProgressBar& b) { b.SetBackColor(0xFF); }, false},
        {"BarColor", [](ProgressBar& b) { b.SetBarColor(0xFF); }, false},
        {"MarqueeSpeed", [](ProgressBar& b) { b.SetMarqueeSpeed(5); }, false},
        {"MarqueeRunning", [](ProgressBar& b) { b.SetMarqueeRunning(false); }, false},
        {"Enabled", [](ProgressBar& b) { b.SetEnabled(false); }, false},
        {"UseVisualStyles", [](ProgressBar& b) { b.SetUseVisualStyles(false); }, false},
        {"MousePointer", [](ProgressBar& b) { b.SetMousePointer(2); }, false},
        {"OLEDropMode", [](ProgressBar& b) { b.SetOLEDropMode(1); }, false},
    };
    // One bar goes through all the rows, so each write meets the state left by the rows before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null when its object is deleted, so it tells a replaced window from a
        // kept one even if the address were reused.
        QPointer<ProgressWindow> before = bar->hwnd();
        c.write(*bar);
        EXPECT_EQ(before.isNull(), c.newWindow);
        ASSERT_NE(bar->hwnd(), nullptr);
        EXPECT_EQ(bar->hwnd()->geometry(), bar->rect());
    }
}

TEST_F(Bar, WindowFollowsTheProperties) {
    bar->SetBorderStyle(1);
    bar->SetOrientation(1);
    bar->SetScrolling(1);
    ProgressWindow::Style style = bar->hwnd()->WindowStyle();
    EXPECT_TRUE(style.border);
    EXPECT_TRUE(style.vertical);
    EXPECT_TRUE(style.smooth);
    EXPECT_FALSE(style.marquee);

    bar->SetBackColor(ProgressBar::kButtonFace);
    // Colours keep red in the lowest byte, so 0x0000FF is QColor(255, 0, 0).
    bar->SetBarColor(0x0000FF);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(bar->hwnd()->BkColor(), face);
    EXPECT_EQ(bar->hwnd()->BarColor(), QColor(255, 0, 0));
    // The maximum goes first: 250 is above the default 100 and would be refused.
    bar->SetMax(500);
    bar->SetValue(250);
    EXPECT_EQ(bar->hwnd()->Maximum(), 500);
    EXPECT_EQ(bar->hwnd()->Pos(), 250);

    bar->SetEnabled(false);
    EXPECT_FALSE(bar->hwnd()->isEnabled());
    bar->SetOLEDropMode(1);
    EXPECT_TRUE(bar->acceptDrops());
    bar->SetMousePointer(2);
    EXPECT_EQ(bar->cursor().shape(), Qt::CrossCursor);
    // Pointer 0 removes the bar's own cursor, so Qt falls back to the parent's.
    bar->SetMousePointer(0);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_SetCursor)) << "the form's pointer";
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    bar->SetMouseIcon(icon);
    bar->SetMousePointer(ProgressBar::kCustomPointer);
    EXPECT_EQ(bar->cursor().shape(), Qt::BitmapCursor);

    bar->SetUseVisualStyles(false);
    EXPECT_EQ(bar->hwnd()->style()->name().toLower(), "fusion");
    bar->SetUseVisualStyles(true);
    EXPECT_EQ(bar->hwnd()->style(), QApplication::style());
}

TEST_F(Bar, MarqueeRunsOnlyInRunModeAndStopsToTheMinimum) {
    bar->SetMarqueeSpeed(5);
    bar->SetMarquee(true);
    ASSERT_TRUE(bar->hwnd()->WindowStyle().marquee);
    EXPECT_TRUE(bar->hwnd()->MarqueeRunning());
    EXPECT_EQ(bar->hwnd()->MarqueeInterval(), 5);
    EXPECT_FALSE(bar->hwnd()->BarColor()) << "a marquee takes no colours";
    const int32_t start = bar->hwnd()->MarqueeOffset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->hwnd()->MarqueeOffset() != start; }, 2000));

    QPointer<ProgressWindow> window = bar->hwnd();
    // Stopping keeps the window and puts its position at the minimum of 0, not at the value of 50
    // it began with.
    bar->SetMarqueeRunning(false);
    EXPECT_EQ(bar->hwnd(), window.data()) << "the same window";
    EXPECT_FALSE(bar->hwnd()->MarqueeRunning());
    EXPECT_EQ(bar->hwnd()->Pos(), 0);
    bar->SetMarqueeRunning(true);
    EXPECT_TRUE(bar->hwnd()->MarqueeRunning());

    // Design mode: the marquee window is made without the marquee.
    ProgressBar designed;
    // No ReadProperties, so the bar is in design mode and its window gets neither the marquee
    // style nor the movement.
    designed.SetMarquee(true);
    EXPECT_FALSE(designed.UserMode());
    EXPECT_FALSE(designed.hwnd()->WindowStyle().marquee);
    EXPECT_FALSE(designed.hwnd()->MarqueeRunning());
}

TEST_F(Bar, PersistedPropertiesWithTheirDefaults) {
    ProgressBar fresh;
    PropertyBag atDefaults;
    fresh.ReadProperties(atDefaults);
    fresh.WriteProperties(atDefaults);
    EXPECT_EQ(atDefaults.Keys(), (QStringList{"Appearance", "BorderStyle", "Enabled",
                                              "UseVisualStyles", "OLEDropMode", "MouseIcon"}))
        << "only the ones stored whatever their value";
    EXPECT_EQ(fresh.Max(), 100);
    EXPECT_EQ(fresh.Value(), 50);
    EXPECT_EQ(fresh.BackColor(), ProgressBar::kButtonFace);
    EXPECT_EQ(fresh.BarColor(), ProgressBar::kHighlight);
    EXPECT_EQ(fresh.MarqueeSpeed(), 50);
    EXPECT_TRUE(fresh.MarqueeRunning());
    EXPECT_EQ(fresh.MousePointer(), 1);

    // The file-transfer window's bar.
    const PropertyBag stored{{"Value", 0},      {"Appearance", 1},         {"BorderStyle", 0},
                             {"Enabled", true}, {"UseVisualStyles", true}, {"OLEDropMode", 0}};
    ProgressBar transfer;
    transfer.ReadProperties(stored);
    EXPECT_EQ(transfer.Value(), 0);
    // Value 0 differs from the default 50 and is written again, and MouseIcon is added though it
    // was not among the stored keys.
    PropertyBag written;
    transfer.WriteProperties(written);
    EXPECT_EQ(written.Keys(), (QStringList{"Value", "Appearance", "BorderStyle", "Enabled",
                                           "UseVisualStyles", "OLEDropMode", "MouseIcon"}));

    // Stored values are taken as they are.
    ProgressBar odd;
    // The setters would refuse a minimum above the maximum and a speed of 0; reading does not
    // check. Drawing must therefore cope with a range that has no length.
    odd.ReadProperties(PropertyBag{{"Min", 100}, {"Max", 50}, {"MarqueeSpeed", 0}});
    EXPECT_EQ(odd.Min(), 100);
    EXPECT_EQ(odd.Max(), 50);
    EXPECT_EQ(odd.MarqueeSpeed(), 0);
    EXPECT_FALSE(odd.grab().isNull()) << "an empty range draws";
}

TEST_F(Bar, ButtonsRaiseDownUpAndClick) {
    // The press sets a flag that the first release uses up: it raises MouseUp, then Click and
    // ClickEx. The second release finds no flag and raises MouseUp alone. Position (10, 5) is 10 *
    // 15 = 150 and 5 * 12 = 60 twips.
    Press(Window(), QPoint(10, 5), Qt::LeftButton, Qt::ShiftModifier);
    Release(Window(), QPoint(10, 5));
    Release(Window(), QPoint(10, 5));
    EXPECT_EQ(events.seen, (QStringList{"MouseDown 1 1 150 60", "MouseUp 1 0 150 60", "Click",
                                        "ClickEx 1 0 150 60", "MouseUp 1 0 150 60"}))
        << "the pressed flag is cleared on release";
}

TEST_F(Bar, ButtonNumbersAndModifiers) {
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        const char* down;
    };
    // Buttons are single bits from 1 to 16. Modifiers add up from Shift 1, Control 2 and Alt 4, so
    // Shift with Alt is 5.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, "MouseDown 1 0 0 0"},
        {Qt::RightButton, Qt::ControlModifier, "MouseDown 2 2 0 0"},
        {Qt::MiddleButton, Qt::AltModifier, "MouseDown 4 4 0 0"},
        {Qt::XButton1, Qt::ShiftModifier | Qt::AltModifier, "MouseDown 8 5 0 0"},
        {Qt::XButton2, Qt::NoModifier, "MouseDown 16 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        events.seen.clear();
        Press(Window(), QPoint(0, 0), c.button, c.modifiers);
        Release(Window(), QPoint(0, 0), c.button);
        ASSERT_EQ(events.seen.size(), 4);
        EXPECT_EQ(events.seen[0], c.down);
        EXPECT_EQ(events.seen[2], "Click");
    }
}

TEST_F(Bar, DoubleClickAndReleaseOutside) {
    const QPoint at(4, 2);
    Press(Window(), at);
    Release(Window(), at);
    // Qt sends this event in place of a second press. It raises no MouseDown and does not arm the
    // click, so the release after it gives only MouseUp.
    SendMouse(Window(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Release(Window(), at);
    EXPECT_EQ(events.seen,
              (QStringList{"MouseDown 1 0 60 24", "MouseUp 1 0 60 24", "Click", "ClickEx 1 0 60 24",
                           "DblClick", "DblClickEx 1 0 60 24", "MouseUp 1 0 60 24"}));

    events.seen.clear();
    Press(Window(), at);
    // x = 250 is beyond the 200 pixels of the bar: MouseUp still comes, with 250 * 15 = 3750, but
    // no Click.
    Release(Window(), QPoint(250, 2)); // Qt gives the release to the window pressed
    EXPECT_EQ(events.seen, (QStringList{"MouseDown 1 0 60 24", "MouseUp 1 0 3750 24"}));
}

TEST_F(Bar, MovesEnterAndLeave) {
    Enter(Window(), QPoint(1, 1));
    Move(Window(), QPoint(2, 3), Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    // The pointer has not left since the first Enter, so this one is ignored.
    Enter(Window(), QPoint(2, 3));
    Leave(Window());
    Enter(Window(), QPoint(5, 5));
    EXPECT_EQ(events.seen,
              (QStringList{"MouseEnter", "MouseMove 3 2 30 36", "MouseLeave", "MouseEnter"}))
        << "one MouseEnter per stay";
}

TEST_F(Bar, WheelOverTheBarIsTheBarsAlone) {
    Wheel(Window(), QPoint(10, 10), 120);
    // Sent to the form at (70, 35), which lies over the bar. The bar takes it and reports its own
    // position, 50 * 15 = 750 and 5 * 12 = 60, with -240 / 120 = -2.
    Wheel(&form, bar->geometry().topLeft() + QPoint(50, 5), -240);
    // Half a notch is cut to 0, yet the event is still raised.
    Wheel(Window(), QPoint(10, 10), 60);
    EXPECT_EQ(events.seen, (QStringList{"MouseWheel 0 0 150 120 1", "MouseWheel 0 0 750 60 -2",
                                        "MouseWheel 0 0 150 120 0"}));
    EXPECT_EQ(form.wheels, 0) << "the form's own procedure never saw them";

    events.seen.clear();
    // (5, 150) lies left of and below the bar, which covers x 20 to 219 and y 30 to 49.
    Wheel(&form, QPoint(5, 150), 120);
    EXPECT_TRUE(events.seen.isEmpty());
    EXPECT_EQ(form.wheels, 1) << "elsewhere the wheel passes on";
}

TEST(BarInDesignMode, RaisesNoEvents) {
    QWidget form;
    Recorder events;
    // Set up like the fixture's bar but without ReadProperties, so it stays in design mode.
    auto* bar = new ProgressBar(TwipsPerPixel{}, &form);
    bar->SetEvents(&events);
    bar->resize(100, 20);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Press(bar->hwnd(), QPoint(3, 3));
    Release(bar->hwnd(), QPoint(3, 3));
    Enter(bar->hwnd(), QPoint(3, 3));
    EXPECT_TRUE(events.seen.isEmpty());
}

// Which colour a pixel is closest to, of the bar's and the groove's.
bool IsBar(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    // Comparing channels instead of exact colours leaves room for the shading of the style. A grey
    // pixel is neither bar nor groove.
    return c.red() > 2 * c.blue() && c.red() > 100;
}
bool IsGroove(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.blue() > 2 * c.red() && c.blue() > 100;
}

TEST(BarDrawing, FillsFromTheStartInTheBarColour) {
    struct Case {
        const char* name;
        int32_t orientation;
        int32_t scrolling;
        QSize size;
        QPoint filled, empty;
    };
    // The value is the default 50 of 100, so half of the 200 pixels is filled: x = 50 lies in the
    // filled left half, x = 150 does not. Upright the fill grows upwards, so y = 150 is filled and
    // y = 50 empty.
    const Case cases[] = {
        {"horizontal", 0, 1, QSize(200, 20), QPoint(50, 10), QPoint(150, 10)},
        {"vertical fills from the bottom", 1, 1, QSize(20, 200), QPoint(10, 150), QPoint(10, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressBar bar;
        // Visual styles are off so the drawing does not depend on the style of the machine. The
        // bar is red and the groove blue, the two colours the pixel checks tell apart.
        bar.ReadProperties(PropertyBag{{"Orientation", c.orientation},
                                       {"Scrolling", c.scrolling},
                                       {"UseVisualStyles", false},
                                       {"BarColor", 0x0000FFu},
                                       {"BackColor", 0xFF0000u}});
        bar.resize(c.size);
        const QImage image = bar.hwnd()->grab().toImage();
        EXPECT_TRUE(IsBar(image, c.filled.x(), c.filled.y()));
        EXPECT_TRUE(IsGroove(image, c.empty.x(), c.empty.y()));
    }
}

TEST(BarDrawing, StandardScrollingDrawsBlocks) {
    for (int32_t scrolling : {0, 1}) {
        SCOPED_TRACE(scrolling);
        ProgressBar bar;
        // At value 100 the bar is full, so a pixel without the bar colour is a gap between blocks.
        bar.ReadProperties(PropertyBag{{"Scrolling", scrolling},
                                       {"Value", 100},
                                       {"UseVisualStyles", false},
                                       {"BarColor", 0x0000FFu},
                                       {"BackColor", 0xFF0000u}});
        bar.resize(200, 24);
        const QImage image = bar.hwnd()->grab().toImage();
        int gaps = 0;
        // Runs along the middle row and leaves out 10 pixels at each end, where a frame would
        // count as a gap.
        for (int x = 10; x < 190; ++x)
            gaps += IsBar(image, x, 12) ? 0 : 1;
        EXPECT_EQ(gaps > 0, scrolling == 0) << gaps;
    }
}

} // namespace
