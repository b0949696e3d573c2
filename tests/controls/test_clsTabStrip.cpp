/*
 * Checks a tab strip wrapper through the tab control it creates and through messages sent to the
 * parent. The strip hooks the parent's messages: a selection change becomes TabClick, painting
 * becomes Paint, and colour messages go to ForwardMsg, whose answer is returned to the sender.
 * Recorder stands at the receiving end and logs the calls in order. Create needs a parent; without
 * a tab control, calls do nothing and readings are zero.
 */
#include "controls/clsTabStrip.h"
#include "hooklib/HookEventFilter.h"
#include "hooklib/WindowProc.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <vector>

namespace {

class Recorder : public clsTabStripEvents {
public:
    std::vector<int32_t> clicks;
    std::vector<int32_t> paints;
    std::vector<WM_CONST> forwarded;
    // Handed back through the reference parameter of ForwardMsg, so a test can choose the result
    // the sender of a message gets.
    LRESULT forwardAnswer = 0;

    void TabClick(int32_t mIndex) override { clicks.push_back(mIndex); }
    void Paint(int32_t Index) override { paints.push_back(Index); }
    void ForwardMsg(WM_CONST& uMsg, WPARAM&, LPARAM&, LRESULT& lngReturnValue) override {
        forwarded.push_back(uMsg);
        lngReturnValue = forwardAnswer;
    }
};

class TabStrip : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(400, 300);
        strip.Create(&parent, 8, 8, 365, 240);
        ASSERT_NE(strip.hwnd(), nullptr);
        EXPECT_EQ(strip.AddTab("Info"), 0);
        // Position -1 appends, so this tab gets index 1.
        EXPECT_EQ(strip.AddTab("Credits", -1, 0), 1);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // A notification arriving at the parent from some control.
    LRESULT Notify(int32_t code, HWND from) {
        // A local header is enough, because SendMessage returns the answer and is done with the
        // message by then.
        NMHDR header;
        header.hwndFrom = from;
        header.idFrom = 7;
        header.code = code;
        return WindowProc::SendMessage(HookEventFilter::HandleOf(&parent), WM_NOTIFY, 7,
                                       reinterpret_cast<LPARAM>(&header));
    }

    // The strip is declared last and destroyed first, while the parent it hooks and the events it
    // reports to still exist.
    QWidget parent;
    Recorder events;
    clsTabStrip strip{TwipsPerPixel{10, 15}, &events};
};

TEST_F(TabStrip, TabsAppendInOrderWithoutAClick) {
    EXPECT_EQ(strip.Tabs(), 2);
    EXPECT_EQ(strip.hwnd()->tabText(0), "Info");
    EXPECT_EQ(strip.hwnd()->tabText(1), "Credits");
    // Inserting at 0 pushes "Info" on to index 1.
    EXPECT_EQ(strip.AddTab("Erste", 0), 0);
    EXPECT_EQ(strip.hwnd()->tabText(1), "Info");
    // Qt makes the first tab of an empty bar current by itself, and that change must not reach the
    // sink as a click.
    EXPECT_TRUE(events.clicks.empty()) << "inserting is no selection of the user's";
}

TEST_F(TabStrip, SelectingATabRaisesTabClickThenPaintReportsIt) {
    const QRect second = strip.hwnd()->tabRect(1);
    QTest::mouseClick(strip.hwnd(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(events.clicks, std::vector<int32_t>{1});
    // Drops the paints from showing the window and from the click, so that what follows comes from
    // the repaint.
    events.paints.clear();
    parent.repaint();
    ASSERT_FALSE(events.paints.empty());
    EXPECT_EQ(events.paints.back(), 1);
}

TEST_F(TabStrip, TakesEverySelectionChangeAtTheParentAndAnswersIt) {
    strip.hwnd()->setCurrentIndex(1);
    // Selecting from code may be reported too, so the list is emptied before the notification
    // under test.
    events.clicks.clear();
    // Another control's notification: the strip reports its own selection.
    EXPECT_EQ(Notify(clsTabStrip::TCN_SELCHANGE, 42), 1);
    // 42 is not taken from the strip and the header names no tab, so index 1 can only be the
    // strip's own current one.
    EXPECT_EQ(events.clicks, std::vector<int32_t>{1});
    EXPECT_EQ(Notify(-552, 42), 0) << "other notifications go on to the parent";
    EXPECT_EQ(events.clicks.size(), 1u);
}

TEST_F(TabStrip, ColourMessagesAreForwardedAndTheAnswerHeld) {
    const HWND self = HookEventFilter::HandleOf(&parent);
    EXPECT_EQ(WindowProc::SendMessage(self, WM_CTLCOLORSTATIC, 1, 2), 0);
    events.forwardAnswer = 77; // a brush of the handler's
    EXPECT_EQ(WindowProc::SendMessage(self, WM_CTLCOLORSTATIC, 1, 2), 77);
    // The message answered with 0 was forwarded just like the one answered with 77.
    EXPECT_EQ(events.forwarded, (std::vector<WM_CONST>{WM_CTLCOLORSTATIC, WM_CTLCOLORSTATIC}));
}

TEST_F(TabStrip, MoveAndPlaceInTwips) {
    const QRect start = strip.hwnd()->geometry();
    // -1 leaves a coordinate as it is, so four of them move nothing.
    strip.Move(-1, -1, -1, -1);
    EXPECT_EQ(strip.hwnd()->geometry(), start);

    // Twips per pixel 10 across, 15 down; halves round to even.
    strip.Move(25, 30, 3000, -1);
    // 25 / 10 = 2.5 rounds to 2, 30 / 15 = 2 and 3000 / 10 = 300; the height is kept.
    EXPECT_EQ(strip.hwnd()->geometry(), QRect(2, 2, 300, start.height()));
    strip.Move(35, -1, -1, 1500);
    // 35 / 10 = 3.5 rounds to 4, the even neighbour, and 1500 / 15 = 100.
    EXPECT_EQ(strip.hwnd()->geometry(), QRect(4, 2, 300, 100));
    // Read back from whole pixels, so the 35 twips given return as 4 * 10 = 40.
    EXPECT_FLOAT_EQ(strip.Left(), 40.0f);
    EXPECT_EQ(strip.Top(), 30);
    EXPECT_EQ(strip.Width(), 3000);
    EXPECT_EQ(strip.Height(), 1500);

    strip.SetTop(450);
    strip.SetWidth(1000);
    strip.SetHeight(750);
    EXPECT_EQ(strip.hwnd()->geometry(), QRect(4, 30, 100, 50));
}

TEST_F(TabStrip, FontTakesNameAndWholeSizeOnly) {
    QFont font("Tahoma");
    font.setPointSizeF(8.25);
    font.setBold(true);
    font.setItalic(true);
    strip.SetFont(font);
    const QFont made = strip.hwnd()->font();
    EXPECT_EQ(made.family(), "Tahoma");
    // The size 8.25 is cut to 8 points. Adding 36, half of 72, rounds the division to the nearest
    // pixel: at 96 dpi (768 + 36) / 72 gives 11.
    EXPECT_EQ(made.pixelSize(), (8 * strip.hwnd()->logicalDpiY() + 36) / 72);
    EXPECT_FALSE(made.bold());
    EXPECT_FALSE(made.italic());
    // The font handed in stays bold, italic and 8.25 points here, though the tab control shows a
    // reduced one.
    EXPECT_EQ(strip.Font(), font) << "the object given is kept";
}

TEST(TabStripLifetime, EndingRemovesTheHookAndTheTabControl) {
    QWidget parent;
    Recorder events;
    auto strip = std::make_unique<clsTabStrip>(TwipsPerPixel{}, &events);
    strip->Create(&parent, 0, 0, 100, 30);
    QPointer<QTabBar> tabs = strip->hwnd();
    strip.reset();
    EXPECT_TRUE(tabs.isNull());
    NMHDR header;
    header.code = clsTabStrip::TCN_SELCHANGE;
    // The parent outlives the strip and still gets messages. An answer of 0 and no click show that
    // the hook is gone; one left behind would call into a destroyed object.
    EXPECT_EQ(WindowProc::SendMessage(HookEventFilter::HandleOf(&parent), WM_NOTIFY, 0,
                                      reinterpret_cast<LPARAM>(&header)),
              0);
    EXPECT_TRUE(events.clicks.empty());
}

TEST(TabStripWithoutWindow, DoesNothingAndReadsZero) {
    clsTabStrip strip;
    // -1 tells the caller that no tab was added.
    EXPECT_EQ(strip.AddTab("x"), -1);
    strip.Move(100, 100, 100, 100);
    EXPECT_EQ(strip.Tabs(), 0);
    EXPECT_EQ(strip.Width(), 0);
    EXPECT_EQ(strip.hwnd(), nullptr);
    // With a null parent no tab control is made, and the strip stays as it was.
    strip.Create(nullptr, 0, 0, 10, 10);
    EXPECT_EQ(strip.hwnd(), nullptr);
}

} // namespace
