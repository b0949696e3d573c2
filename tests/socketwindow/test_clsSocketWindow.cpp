/*
 * Posts socket notifications to a real clsSocketWindow and compares what its sink receives, and
 * when. A notification passes the message filter first; connects, closes and errors then go
 * straight to SocketQuery, while error-free data events and accepts wait in a queue that a timer
 * drains. Deliver() hands over posted messages without a timer tick, so a test can tell the two
 * roads apart; WaitFor and Settle let the timer run. The sink answers by setting the socket to 0
 * for handled, or leaving a handle to have it raised again.
 */
#include "platform/MessageWindow.h"
#include "platform/winsock.h"
#include "socketwindow/clsSocketWindow.h"
#include "tests/support/SocketNotes.h"

#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <stdexcept>
#include <vector>

namespace {

struct Raised {
    int32_t socket, event, error;
    bool operator==(const Raised&) const = default;
};

// Records every SocketQuery; `answer` may leave the socket set or act.
class Sink : public clsSocketWindowEvents {
public:
    // The call is recorded before `answer` runs, so a handler that looks at raised.size() counts
    // its own call, and a call that throws is still on record.
    void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) override {
        raised.push_back({lngSocket, lngEventID, lngError});
        const int32_t s = lngSocket;
        // Handled unless `answer` says otherwise by writing a handle into its second parameter.
        lngSocket = 0;
        if (answer)
            answer(s, lngSocket);
        lngEventID = -1; // ignored by the window
    }
    std::vector<Raised> raised;
    std::function<void(int32_t socket, int32_t& left)> answer;
};

class SocketWindow : public ::testing::Test {
protected:
    void SetUp() override {
        hwnd = window.CreateWindowAndHook();
        ASSERT_NE(hwnd, 0);
        window.AddMSGFilter(msg);
    }

    void Post(int32_t socket, int32_t event, int32_t error = 0) {
        // The reply packs the event into the low word and the error into the high word of the last
        // argument. A failed post ends this helper, not the calling test.
        ASSERT_TRUE(MessageWindow::Post(hwnd, msg, socket, WSAMAKESELECTREPLY(event, error)));
    }

    // Delivers the posted messages without letting the timer tick.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    // Declared before the window, which refers to it, and so destroyed after it.
    Sink sink;
    clsSocketWindow window{sink};
    int32_t hwnd = 0;
    const int32_t msg = MessageWindow::RegisterMessage("Socket.Test");
};

TEST_F(SocketWindow, DataNotificationsWaitForTheTickAndKeepTheirOrder) {
    Post(7, FD_READ);
    Post(8, FD_ACCEPT);
    Post(7, FD_WRITE);
    Post(7, FD_OOB);
    Deliver();
    EXPECT_TRUE(sink.raised.empty());
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 4; }, 1000));
    EXPECT_EQ(sink.raised,
              (std::vector<Raised>{
                  {7, FD_READ, 0}, {8, FD_ACCEPT, 0}, {7, FD_WRITE, 0}, {7, FD_OOB, 0}}));
}

// An idle window never wakes the loop: the drain timer runs only while
// something waits, and a notification that finds the queue empty goes out on
// the next turn of the loop instead of a whole tick later.
TEST_F(SocketWindow, TheDrainTimerRunsOnlyWhileNotificationsWait) {
    // Runs the loop without waiting, so work due at once gets done while a full tick has no time
    // to pass.
    const auto turns = [](int n) {
        for (int i = 0; i < n; ++i)
            QCoreApplication::processEvents();
    };
    EXPECT_FALSE(window.DrainScheduled());
    Post(7, FD_READ);
    Deliver();
    EXPECT_TRUE(window.DrainScheduled());
    turns(3);
    EXPECT_EQ(sink.raised, (std::vector<Raised>{{7, FD_READ, 0}}));
    EXPECT_FALSE(window.DrainScheduled());

    // A head asked for again keeps the timer for the retry, and only so long.
    sink.answer = [&](int32_t s, int32_t& left) {
        // The second call is the first one for socket 8. Leaving it there ends the pass, so 9 has
        // to wait behind it; the retry is call 3 and goes through.
        if (sink.raised.size() == 2)
            left = s;
    };
    Post(8, FD_WRITE);
    Post(9, FD_READ);
    Deliver();
    turns(3);
    EXPECT_EQ(sink.raised.size(), 2u);
    EXPECT_TRUE(window.DrainScheduled());
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 4; }, 1000));
    EXPECT_EQ(sink.raised,
              (std::vector<Raised>{
                  {7, FD_READ, 0}, {8, FD_WRITE, 0}, {8, FD_WRITE, 0}, {9, FD_READ, 0}}));
    EXPECT_FALSE(window.DrainScheduled());
    // Several further ticks must bring nothing more once the queue is empty.
    Settle(30);
    EXPECT_EQ(sink.raised.size(), 4u);
}

TEST_F(SocketWindow, ConnectCloseAndErrorsAreRaisedAtOnce) {
    // An error-free read is queued although it was posted first. The same event with an error, as
    // for socket 5, takes the direct road.
    Post(3, FD_READ);
    Post(3, FD_CLOSE);
    Post(4, FD_CONNECT, WSAECONNREFUSED);
    Post(5, FD_READ, WSAECONNRESET);
    Post(6, FD_CONNECT);
    Deliver();
    EXPECT_EQ(sink.raised, (std::vector<Raised>{{3, FD_CLOSE, 0},
                                                {4, FD_CONNECT, WSAECONNREFUSED},
                                                {5, FD_READ, WSAECONNRESET},
                                                {6, FD_CONNECT, 0}}));
    // The read queued before the close comes after it.
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 5; }, 1000));
    EXPECT_EQ(sink.raised.back(), (Raised{3, FD_READ, 0}));
}

TEST_F(SocketWindow, AQueuedNotificationLeftUnhandledStaysAtTheHead) {
    // Two refusals and one success make three calls for socket 1; socket 2 follows as the fourth,
    // since the head blocks what is behind it.
    int refusals = 2;
    sink.answer = [&](int32_t s, int32_t& left) {
        if (s == 1 && refusals > 0) {
            --refusals;
            left = s;
        }
    };
    Post(1, FD_READ);
    Post(2, FD_READ);
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 4; }, 1000));
    EXPECT_EQ(
        sink.raised,
        (std::vector<Raised>{{1, FD_READ, 0}, {1, FD_READ, 0}, {1, FD_READ, 0}, {2, FD_READ, 0}}));
}

TEST_F(SocketWindow, AnImmediateNotificationLeftUnhandledIsQueuedOnce) {
    sink.answer = [&](int32_t s, int32_t& left) {
        // On the first call 9 + 100 = 109 is left, and 109 comes back from the queue with the same
        // event. The second call leaves 0, which ends the matter.
        if (sink.raised.size() == 1)
            left = s + 100; // the handle left behind is the one queued
    };
    Post(9, FD_CLOSE);
    Deliver();
    ASSERT_EQ(sink.raised.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 2; }, 1000));
    EXPECT_EQ(sink.raised[1], (Raised{109, FD_CLOSE, 0}));
    Settle(40);
    EXPECT_EQ(sink.raised.size(), 2u);
}

TEST_F(SocketWindow, OnlyFilteredMessagesCount) {
    MessageWindow::Post(hwnd, msg + 1, 1, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    MessageWindow::Post(hwnd, 0, 1, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    window.AddMSGFilter(msg); // twice is once
    // Removing a number that was not entered changes nothing. The single removal of msg further
    // down is enough although it was added twice.
    window.DelMSGFilter(msg + 5);
    Deliver();
    EXPECT_TRUE(sink.raised.empty());
    window.DelMSGFilter(msg);
    Post(1, FD_CLOSE);
    Deliver();
    EXPECT_TRUE(sink.raised.empty());
}

TEST_F(SocketWindow, NotificationsArrivingDuringADrainAreServedInTheSamePass) {
    std::vector<size_t> depthOfClose;
    bool pumping = false;
    sink.answer = [&](int32_t s, int32_t&) {
        if (s == 1) {
            // The handler waits: meanwhile a close is raised from inside it and
            // a read is appended to the queue being drained.
            pumping = true;
            // FD_CLOSE takes the direct road and is raised inside this handler, two calls deep.
            // The read for socket 3 can only join the queue, whose drain is still busy with socket
            // 1.
            Post(2, FD_CLOSE);
            Post(3, FD_READ);
            WaitFor([&] { return sink.raised.size() >= 2; }, 1000);
            Settle(30); // ticks during the drain return at once
            pumping = false;
        } else if (s == 2) {
            depthOfClose.push_back(pumping);
        }
    };
    Post(1, FD_READ);
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 3; }, 2000));
    EXPECT_EQ(sink.raised,
              (std::vector<Raised>{{1, FD_READ, 0}, {2, FD_CLOSE, 0}, {3, FD_READ, 0}}));
    // The 1 is `pumping` being true: the close arrived while the handler of socket 1 was still
    // waiting.
    EXPECT_EQ(depthOfClose, std::vector<size_t>{1});
}

TEST_F(SocketWindow, AFailingHandlerEndsTheDrainAndTheHeadComesAgain) {
    bool thrown = false;
    sink.answer = [&](int32_t s, int32_t&) {
        if (s == 1 && !thrown) {
            // Set before the throw, so that the second call for socket 1 succeeds and 2 gets its
            // turn.
            thrown = true;
            throw std::runtime_error("handler failed");
        }
    };
    Post(1, FD_READ);
    Post(2, FD_READ);
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 3; }, 1000));
    EXPECT_EQ(sink.raised,
              (std::vector<Raised>{{1, FD_READ, 0}, {1, FD_READ, 0}, {2, FD_READ, 0}}));
}

TEST_F(SocketWindow, ASecondWindowIsRefusedAndTheFirstKeepsWorking) {
    // The refusal is a 0 in place of a handle; the window hooked in SetUp stays the one that
    // receives.
    EXPECT_EQ(window.CreateWindowAndHook(), 0);
    Post(1, FD_CLOSE);
    Deliver();
    EXPECT_EQ(sink.raised.size(), 1u);
}

TEST_F(SocketWindow, TearDownDropsTheQueueAndTheFilter) {
    Post(1, FD_READ);
    Deliver();
    EXPECT_EQ(window.DestroyAndUnhook(), 0);
    // A repeated tear-down does no harm and gives the same result.
    EXPECT_EQ(window.DestroyAndUnhook(), 0);
    EXPECT_FALSE(MessageWindow::IsWindow(hwnd));
    EXPECT_FALSE(MessageWindow::Post(hwnd, msg, 1, FD_CLOSE));
    Settle(40);
    EXPECT_TRUE(sink.raised.empty());

    const int32_t again = window.CreateWindowAndHook();
    // The new window gets a higher handle, so a message meant for the old one cannot reach it.
    EXPECT_GT(again, hwnd);
    MessageWindow::Post(again, msg, 1, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    Deliver();
    EXPECT_TRUE(sink.raised.empty()); // the filter must be filled again
    window.AddMSGFilter(msg);
    MessageWindow::Post(again, msg, 1, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    Deliver();
    EXPECT_EQ(sink.raised.size(), 1u);
}

TEST_F(SocketWindow, AHandlerMayTearTheWindowDown) {
    // First the queued road: the window goes while its own drain is running, and the entry for
    // socket 2 must vanish with the queue.
    sink.answer = [&](int32_t s, int32_t&) {
        if (s == 1)
            window.DestroyAndUnhook();
    };
    Post(1, FD_READ);
    Post(2, FD_READ);
    ASSERT_TRUE(WaitFor([&] { return sink.raised.size() == 1; }, 1000));
    EXPECT_FALSE(MessageWindow::Post(hwnd, msg, 3, WSAMAKESELECTREPLY(FD_CLOSE, 0)));
    Settle(40);
    EXPECT_EQ(sink.raised.size(), 1u);

    // Now the direct road. The message for socket 5 is already posted when 4 tears the window
    // down, so one call is added to the earlier one: 2 in all.
    sink.answer = [&](int32_t, int32_t&) { window.DestroyAndUnhook(); };
    hwnd = window.CreateWindowAndHook();
    window.AddMSGFilter(msg);
    Post(4, FD_CLOSE);
    Post(5, FD_CLOSE);
    Deliver();
    Settle(20);
    EXPECT_EQ(sink.raised.size(), 2u);
}

TEST(SocketWindowLife, ReleasingAHookedWindowStopsItsTimer) {
    Sink sink;
    int32_t hwnd = 0;
    const int32_t msg = MessageWindow::RegisterMessage("Socket.Test");
    {
        // The inner scope ends the window's life with a read still queued and without
        // DestroyAndUnhook. The sink lies outside it, so a late tick would be seen as a call.
        clsSocketWindow window(sink);
        hwnd = window.CreateWindowAndHook();
        window.AddMSGFilter(msg);
        MessageWindow::Post(hwnd, msg, 1, WSAMAKESELECTREPLY(FD_READ, 0));
        QCoreApplication::sendPostedEvents();
    }
    Settle(40);
    EXPECT_TRUE(sink.raised.empty());
    EXPECT_FALSE(MessageWindow::IsWindow(hwnd));
}

} // namespace
