// The chat window's frame: its size and split from the settings and back,
// the splitter, activation and flashing, and closing.

#include "tests/chatwindow/ChatWindowFixture.h"

#include "shell/common/modFormDocking.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

using ChatFrame = ChatWindowTest;

// Each stored value is unusable in its own way: a word, a negative number and a fraction. The
// window must still open at 7500 by 5000 twips with a split of 65.
TEST_F(ChatFrame, OpensWithTheDefaultsAndSoundValuesForNonNumbers) {
    settings.values["ChatWin\\Width"] = "breit";
    settings.values["ChatWin\\Height"] = "-20";
    settings.values["ChatWin\\Split"] = "6.5";
    modChatContext c = Context();
    dlgChat w(c);
    EXPECT_EQ(w.width() * 15, 7500);
    // 5000 / 15 is 333.3, the widget gets 333 pixels, and 333 * 15 gives back 4995.
    EXPECT_EQ(w.height() * 15, 4995); // 5000 twips in whole pixels
    EXPECT_EQ(w.SplitPercent(), 65);
    EXPECT_EQ(w.windowTitle(), "Chat");
    // isVisibleTo asks whether the list would show once w is shown. isVisible is false for any
    // child of a window not yet shown and would prove nothing here.
    EXPECT_FALSE(w.lvwClients->isVisibleTo(&w));
}

TEST_F(ChatFrame, ReadsStoredSizeAndSplit) {
    settings.values["ChatWin\\Width"] = "9000";
    settings.values["ChatWin\\Height"] = "6000";
    settings.values["ChatWin\\Split"] = "40";
    modChatContext c = Context();
    dlgChat w(c);
    // The settings hold twips, the widget pixels, at 15 twips each: 9000 / 15 = 600 and 6000 / 15
    // = 400.
    EXPECT_EQ(w.width(), 600);
    EXPECT_EQ(w.height(), 400);
    EXPECT_EQ(w.SplitPercent(), 40);
    // The layout ran with them: the splitter 40 % down the room.
    const ChatWindowLayout::Frame f = w.CurrentFrame();
    // The percentage applies to the room between H and SH less 45, and H is added back to get a
    // position in the window. A room of 1000 twips at 40 % puts the splitter 400 below H.
    EXPECT_EQ(w.Places().Splitter.top(), f.H + qRound((f.SH - f.H - 45) / 100.0 * 40));
    EXPECT_EQ(w.picTextBoxSpliter->y(), w.Places().Splitter.top() / 15);
}

TEST_F(ChatFrame, ClosingSavesSizeAndSplitOnlyInTheNormalState) {
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        // Cleared in each round, so an empty value afterwards means this close stored nothing.
        settings.values.clear();
        auto w = std::make_shared<dlgChat>(Context());
        w->setWindowState(state);
        w->close();
        EXPECT_EQ(settings.values["ChatWin\\Width"], "") << state;
        EXPECT_EQ(settings.values["ChatWin\\Split"], "") << state;
    }
    // A Remember of 0 does not hold back the size and split: both are still expected in the
    // settings below.
    settings.values["ChatWin\\Remember"] = "0";
    dlgChat& w = Window();
    w.resize(640, 420);
    w.picTextBoxSpliter_MouseDown(1);
    w.picTextBoxSpliter_MouseMove(1, w.frameGeometry().top() + 200);
    w.picTextBoxSpliter_MouseUp();
    // Taken before closing and checked to differ from the starting 65, so the comparison at the
    // end can't pass on an undragged splitter.
    const int32_t split = w.SplitPercent();
    EXPECT_NE(split, 65);
    w.close();
    EXPECT_EQ(settings.values["ChatWin\\Width"], "9600");
    EXPECT_EQ(settings.values["ChatWin\\Height"], "6300");
    EXPECT_EQ(settings.values["ChatWin\\Split"], QString::number(split));
}

TEST_F(ChatFrame, SplitterDragKeepsItsLimitsAndLaysOutOnRelease) {
    dlgChat& w = Chat({"bob"});
    w.resize(500, 333);
    const ChatWindowLayout::Frame f = w.CurrentFrame();
    const int32_t before = w.Places().Splitter.top();
    const int32_t outer = w.frameGeometry().top();
    // Above the lower limit: stays.
    w.picTextBoxSpliter_MouseDown(1);
    // A position too high is ignored and the splitter keeps its old place, while one too low, as
    // in the next move, is brought back to the limit.
    w.picTextBoxSpliter_MouseMove(1, outer + 1);
    EXPECT_EQ(w.Places().Splitter.top(), before);
    // Below the status bar: 55 px above it.
    w.picTextBoxSpliter_MouseMove(1, outer + 2000);
    EXPECT_EQ(w.Places().Splitter.top(), f.SH - f.SB - 55 * 15);
    EXPECT_GE(w.SplitPercent(), 1);
    EXPECT_LE(w.SplitPercent(), 99);
    // Only the splitter moved; the release lays out the rest.
    EXPECT_EQ(w.rtbText->height(), (before - f.H) / 15);
    w.picTextBoxSpliter_MouseUp();
    // Splitter and H are twips, the height is pixels, so the text's room is divided by 15.
    EXPECT_EQ(w.rtbText->height(), (w.Places().Splitter.top() - f.H) / 15);
    // Without the left button nothing moves.
    const int32_t placed = w.Places().Splitter.top();
    w.picTextBoxSpliter_MouseMove(0, outer + 100);
    EXPECT_EQ(w.Places().Splitter.top(), placed);
}

TEST_F(ChatFrame, ConferenceShowsTheMemberListAtTheRightEdge) {
    dlgChat& w = Chat({"bob"});
    // The visibility checks use isVisible, which needs the window itself on screen.
    w.show();
    EXPECT_FALSE(w.lvwClients->isVisible());
    EXPECT_EQ(w.rtbText->width(), w.width());
    w.AddConferenceClient("al", "198.51.100.7");
    ASSERT_TRUE(w.lvwClients->isVisible());
    // QRect::right() is left + width - 1, hence the added 1 to compare with the window's width.
    EXPECT_EQ(w.lvwClients->geometry().right() + 1, w.width());
    EXPECT_EQ(w.lvwClients->height(), w.rtbText->height());
    EXPECT_EQ(w.lvwClients->topLevelItemCount(), 2);
}

TEST_F(ChatFrame, ActivationAndFlashing) {
    dlgChat& w = Chat({"bob"});
    // A line while inactive flashes until the window is active.
    SetActive(false);
    Remote("bob", "hallo");
    EXPECT_TRUE(w.tmrFlashForm.Enabled());
    // The tick is called by hand so the test needn't wait for the timer. While inactive a tick
    // leaves the timer running; the first one after activation stops it.
    w.tmrFlashForm.Tick();
    EXPECT_TRUE(w.tmrFlashForm.Enabled());
    SetActive(true);
    EXPECT_TRUE(w.WindowActive());
    w.tmrFlashForm.Tick();
    EXPECT_FALSE(w.tmrFlashForm.Enabled());
    // Resizing stops it at once.
    SetActive(false);
    Remote("bob", "noch da?");
    ASSERT_TRUE(w.tmrFlashForm.Enabled());
    w.resize(w.width() + 10, w.height());
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is run
    // directly.
    w.Relayout();
    EXPECT_FALSE(w.tmrFlashForm.Enabled());
    // Activated while minimised does not count as active.
    WM_CONST msg = WM_ACTIVATE;
    // WM_ACTIVATE carries the activation state in the low word and a nonzero high word when
    // minimised. This wParam is 0x10001, so looking at the low word alone would count the window
    // as active.
    WPARAM wp = WA_ACTIVE | (1 << 16);
    LPARAM lp = 0;
    LRESULT result = 0;
    w.WindowHook_Before(msg, wp, lp, result);
    EXPECT_FALSE(w.WindowActive());
    EXPECT_EQ(result, 0);
}

TEST_F(ChatFrame, MovingWithoutSnappingModuleAnswersAsUsual) {
    dlgChat& w = Window();
    WM_CONST msg = WM_ENTERSIZEMOVE;
    WPARAM wp = 0;
    LPARAM lp = 0;
    LRESULT result = 0;
    w.WindowHook_Before(msg, wp, lp, result);
    // The result starts at 0, so the 1 must come from the hook, even with no docking module to do
    // the work.
    EXPECT_EQ(result, 1);
}

TEST_F(ChatFrame, MovingSnapsThroughTheDockingModule) {
    // Declared before the window, which keeps a plain pointer route to it through the context, so
    // it is destroyed after the window.
    modFormDocking docking;
    modChatContext c = Context();
    c.Docking = &docking;
    dlgChat w(c);
    w.show();
    // Sizing by the left edge, 3 px right of the work area's left edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    WM_CONST msg = WM_SIZING;
    RECT rect{area.left() + 3, area.top() + 40, area.left() + 400, area.top() + 300};
    WPARAM wp = 1;
    // WM_SIZING passes the address of the proposed rectangle, and the hook changes it in place.
    LPARAM lp = reinterpret_cast<LPARAM>(&rect);
    LRESULT result = 0;
    w.WindowHook_Before(msg, wp, lp, result);
    EXPECT_EQ(result, 1);
    // Within 12 px of the work area's edge: pulled onto it.
    EXPECT_EQ(rect.left, area.left());
    // Only the dragged edge moves: the width grows from 397 to 400 pixels.
    EXPECT_EQ(rect.right, area.left() + 400);
    // Maximised: no snapping, the message goes on.
    w.showMaximized();
    RECT same{3, 5, 100, 100};
    lp = reinterpret_cast<LPARAM>(&same);
    // Still 1 from the first call; without the reset the check for 0 would fail.
    result = 0;
    w.WindowHook_Before(msg, wp, lp, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(same.left, 3);
}

TEST_F(ChatFrame, ClosingAConnectedChatLeavesAndLeavesTheCollection) {
    Chat({"bob"});
    Held()->SetChatId("abc@me");
    chat.Add(Held(), "abc@me");
    std::weak_ptr<dlgChat> weak = Held();
    dlgChat* w = Held().get();
    // Drops the fixture's reference, so that removal from the collection can end the window's
    // life. The weak pointer watches that without prolonging it.
    Held().reset();
    w->rtbSend->SetText("halb geschrieben");
    w->close();
    EXPECT_FALSE(chat.Contains("abc@me"));
    // Alive until the closing event has returned.
    ASSERT_FALSE(weak.expired());
    // The unsent text announces typing first. On closing, the removal goes out before the typing
    // state returns to 0.
    EXPECT_EQ(Sent(), (QStringList{"REMOTE_TYPING|abc@me|-1|Me@198.51.100.9/bob",
                                   "CHAT_REMOVECLIENT|abc@me|Me@198.51.100.9/bob",
                                   "REMOTE_TYPING|abc@me|0|Me@198.51.100.9/bob"}));
    EXPECT_TRUE(w->rtbSend->Text().isEmpty());
    // The window outlives close() until the event queue has run, so w must not be used from here
    // on.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ChatFrame, ClosingADisconnectedChatSendsNothing) {
    dlgChat& w = Chat({"bob"});
    w.SetConnected(false);
    w.close();
    EXPECT_TRUE(Sent().isEmpty());
}

} // namespace
