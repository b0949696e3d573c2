/*
 * Tests the small window shown during a connection attempt: its layout in twips, its two heights,
 * its three timers and its cancel path. The fixture puts a recording builder behind the window and
 * registers the window's timers with a stepper, so advancing time fires them in a controlled way.
 * What the window asks of the builder is read back from the shared call log.
 */
#include "protocol/dlgConnectingState.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/support/TimerStepper.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

class ConnectingStateTest : public ::testing::Test {
protected:
    ConnectingStateTest() : window(new dlgConnectingState(builder, 15, 15)) {
        for (VbTimer* t :
             {&window->Tmr_Animation, &window->tmrConnectingTimer, &window->Tmr_TimeOut})
            timers.Add(*t);
    }
    // The body runs before the members are destroyed, so the window goes while the builder it was
    // given still exists.
    ~ConnectingStateTest() override { delete window; }

    CallLog log;
    RecordingConnectionBuilder builder{log};
    dlgConnectingState* window;
    TimerStepper timers;
};

TEST(ConnectingStateLayout, TwipsOfBothHeights) {
    struct Case {
        int frameX, frameY, extra, tpp;
        dlgConnectingState::Layout want;
    } cases[] = {
        // 4365 + 8 pixels; 2 x 120 + 480.
        {0, 0, 0, 15, {4485, 720, 4145, 470, 3020, 4185}},
        {0, 0, 4380, 15, {4485, 5100, 4145, 470, 3020, 4185}},
        {90, 435, 0, 15, {4575, 1155, 4235, 470, 3110, 4275}},
        {0, 0, 0, 12, {4461, 720, 4121, 470, 2996, 4161}},
    };
    for (const Case& c : cases) {
        const auto l = dlgConnectingState::ComputeLayout(c.frameX, c.frameY, c.extra, c.tpp);
        EXPECT_EQ(l.width, c.want.width);
        EXPECT_EQ(l.height, c.want.height);
        EXPECT_EQ(l.extenderLeft, c.want.extenderLeft);
        EXPECT_EQ(l.extenderTop, c.want.extenderTop);
        EXPECT_EQ(l.cancelLeft, c.want.cancelLeft);
        EXPECT_EQ(l.debugWidth, c.want.debugWidth);
    }
}

TEST_F(ConnectingStateTest, ExtendingTwiceComesBackToTheFirstHeight) {
    window->show();
    const int collapsed = window->height();
    EXPECT_EQ(collapsed, 48);        // 720 twips
    EXPECT_EQ(window->width(), 299); // 4485 twips
    const struct {
        const char* caption;
        int height;
    } steps[] = {{"p", 340}, {"q", 48}, {"p", 340}, {"q", 48}};
    // At 15 twips per pixel the extended height is 5100 / 15 = 340 pixels. Repeating the pair
    // shows that the window doesn't grow a little with each round.
    for (const auto& s : steps) {
        window->cmdExtender_Click();
        EXPECT_EQ(window->ExtenderCaption(), s.caption);
        EXPECT_EQ(window->height(), s.height);
    }
    // Extended, the cancel button lies inside the window.
    window->cmdExtender_Click();
    EXPECT_LE(window->cmdCancel->geometry().bottom(), window->height());
    EXPECT_GT(window->cmdCancel->geometry().top(), 48);
}

TEST_F(ConnectingStateTest, AnimationRunsFromDefaultThroughSevenFrames) {
    EXPECT_EQ(window->AnimationFrame(), "ConnectDefault");
    QStringList frames;
    // The default picture takes the place of the first frame, so Connect01 turns up only after
    // Connect07, when the sequence wraps.
    for (int i = 0; i < 8; ++i) {
        timers.Advance(150);
        frames << window->AnimationFrame();
    }
    EXPECT_EQ(frames, (QStringList{"Connect02", "Connect03", "Connect04", "Connect05", "Connect06",
                                   "Connect07", "Connect01", "Connect02"}));
    // One millisecond short of the next 150 ms step, the frame must not have changed.
    timers.Advance(149);
    EXPECT_EQ(window->AnimationFrame(), "Connect02");
}

TEST_F(ConnectingStateTest, StepTimerDrivesTheBuilderOnlyWithANick) {
    window->tmrConnectingTimer.SetEnabled(true);
    // The timer is running, but without a nick the builder isn't called. Setting the nick is
    // enough to start the calls; the timer needs no restart.
    timers.Advance(300);
    EXPECT_TRUE(log.lines.isEmpty());
    window->ChatNick = "Bob";
    timers.Advance(250);
    EXPECT_EQ(log.lines,
              (QStringList{"Builder.ConnectingTimer|Bob", "Builder.ConnectingTimer|Bob"}));
    window->tmrConnectingTimer.SetEnabled(false);
    timers.Advance(1000);
    EXPECT_EQ(log.lines.size(), 2);
}

TEST_F(ConnectingStateTest, CancelOnlyAfterSixtySecondsThenEndsTheAttemptByItsKey) {
    window->ChatNick = "Bob";
    window->Key = "inbob";
    // The button is released at exactly 60000 ms, and the timer that did it switches itself off.
    timers.Advance(59999);
    EXPECT_FALSE(window->cmdCancel->isEnabled());
    timers.Advance(1);
    EXPECT_TRUE(window->cmdCancel->isEnabled());
    EXPECT_FALSE(window->Tmr_TimeOut.Enabled());
    // Collapsed all along, extending shows the enabled button.
    window->cmdExtender_Click();
    EXPECT_TRUE(window->cmdCancel->isEnabled());

    window->show();
    window->cmdCancel_Click();
    // The dialog is erased by its key and the attempt ended by its nick. The two differ here, so
    // mixing them up would show, and the erase must come first.
    EXPECT_EQ(log.lines,
              (QStringList{"Builder.EraseWorkingDialog|inbob", "Builder.QuitConnecting|Bob|0"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Tmr_Animation.Enabled());
}

TEST_F(ConnectingStateTest, StoresWhatTheBuilderGivesIt) {
    // Six different values, so that two swapped fields can't compare equal.
    const KeyExchangeRecord record{6000011, 6000000, 17, 42, 4711, 99};
    window->SetKeyExchangeValues(record);
    EXPECT_EQ(window->KeyExchangeValues(), record);
    window->SetMessage("Suche Verbindungsmöglichkeit zu\r\n''<b>Bob</b>''...");
    // With Qt's default format the label could take the tags in a nick for markup; plain text
    // shows them as typed.
    EXPECT_EQ(window->Lbl_Message->textFormat(), Qt::PlainText);
    window->AddDebugMsg("Start Connecting");
    window->AddDebugMsg("Trying to Connect");
    ASSERT_EQ(window->lstDebug->count(), 2);
    EXPECT_EQ(window->lstDebug->item(1)->text(), "Trying to Connect");
    EXPECT_EQ(window->windowTitle(), "Verbindungssuche");
}

} // namespace
