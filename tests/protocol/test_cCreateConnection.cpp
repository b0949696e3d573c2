/*
 * Runs whole connection attempts on a hand-driven clock and checks the window, its debug lines and
 * the event that ends an attempt. The fixture gives one clock to both the builder and the timer
 * stepper; a test starts an attempt, registers that window's step timer and advances time until
 * the builder gives up. What the builder reports lands as joined text lines in the recording sink.
 * No event loop runs here, so the tests flush Qt's deferred deletes themselves.
 */
#include "protocol/cCreateConnection.h"
#include "protocol/dlgConnectingState.h"
#include "tests/support/TimerStepper.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>

namespace {

class RecordingBuilderEvents : public cCreateConnectionEvents {
public:
    void CancelConnecting(const QString& ip, const QString& nick, const QString& chatId,
                          const QString& type, const QString& error) override {
        // An empty argument leaves two bars side by side, or a bar at the end of the line, so the
        // comparisons also catch a missing chat id or error text.
        lines << QStringList{"CancelConnecting", ip, nick, chatId, type, error}.join(u'|');
    }
    void GotStateMessage(const QString&, const QString&, int32_t, const QString&) override {
        // The name alone is enough: an unexpected call adds a line and breaks the comparison of
        // the whole list.
        lines << "GotStateMessage";
    }
    void GotConnection(const QString&, const QString&, const QString&, const QString&,
                       const QString&) override {
        lines << "GotConnection";
    }
    QStringList lines;
};

class BuilderTest : public ::testing::Test {
protected:
    // Only the id "known" counts as having a chat window.
    BuilderTest() : builder({clock, 15, 15, [](const QString& id) { return id == "known"; }}) {
        builder.SetEvents(&events);
    }

    QStringList DebugLines(const QString& key) const {
        QStringList lines;
        const dlgConnectingState* w = builder.WorkingDialog(key);
        // Without a dialog for the key the loop never starts and the list stays empty.
        for (int i = 0; w && i < w->lstDebug->count(); ++i)
            lines << w->lstDebug->item(i)->text();
        return lines;
    }

    // The declaration order matters: the clock must exist before the stepper and the builder take
    // it, and the builder is destroyed before the sink it points to.
    ManualClock clock;
    TimerStepper timers{&clock};
    RecordingBuilderEvents events;
    cCreateConnection builder;
};

TEST_F(BuilderTest, AttemptShowsItsWindowAndFailsAfterThirtySeconds) {
    QString chatId;
    builder.ConnectClient("Bob", "10.0.0.2", "", chatId, false, "CHAT", true);
    dlgConnectingState* window = builder.WorkingDialog("bob");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Verbindungssuche");
    EXPECT_EQ(window->Message(), "Suche Verbindungsmöglichkeit zu\r\n''Bob''...");
    EXPECT_EQ(DebugLines("bob"), (QStringList{"Start Connecting", "Trying to Connect"}));
    EXPECT_EQ(window->ChatNick, "Bob");
    EXPECT_EQ(window->RemoteIP, "10.0.0.2");

    // One attempt per nick, whatever its case.
    builder.ConnectClient("BOB", "10.0.0.9", "", chatId, false, "CHAT", true);
    EXPECT_EQ(builder.WorkingDialog("bob"), window);

    // The timer can be registered only now, because ConnectClient creates the window that owns it.
    // 29900 ms pass quietly and the last 100 ms complete the 30 seconds.
    timers.Add(window->tmrConnectingTimer);
    timers.Advance(29900);
    EXPECT_TRUE(events.lines.isEmpty());
    timers.Advance(100);
    EXPECT_EQ(events.lines,
              (QStringList{"CancelConnecting|10.0.0.2|Bob||CHAT|Es konnte keine Verbindung zu "
                           "''Bob'' hergestellt werden."}));
    EXPECT_FALSE(builder.Attempting("Bob"));
    EXPECT_EQ(builder.WorkingDialog("bob"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BuilderTest, HiddenQuietAttemptAndCancel) {
    QString chatId = "known";
    builder.ConnectClient("al", "10.0.0.3", "", chatId, true, "CHAT", false);
    dlgConnectingState* window = builder.WorkingDialog("al");
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DebugLines("al"), (QStringList{"Trying to Connect"}));

    // A cancel from the window ends the attempt without any event, even once the deferred deletes
    // have run.
    window->cmdCancel_Click();
    EXPECT_FALSE(builder.Attempting("al"));
    EXPECT_EQ(builder.WorkingDialog("al"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(events.lines.isEmpty());

    // The nick may be tried again; a quiet failure carries no text.
    builder.ConnectClient("al", "10.0.0.3", "", chatId, true, "STATEMSG_REQUEST", false);
    timers.Add(builder.WorkingDialog("al")->tmrConnectingTimer);
    timers.Advance(30000);
    EXPECT_EQ(events.lines, (QStringList{"CancelConnecting|10.0.0.3|al|known|STATEMSG_REQUEST|"}));
    EXPECT_TRUE(builder.ExistChatWindow("known"));
    EXPECT_FALSE(builder.ExistChatWindow("other"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
