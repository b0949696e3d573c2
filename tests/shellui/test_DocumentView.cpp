#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "tests/shell/MainWindowFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Two chat windows in the collection: one shown, one still hidden (as a
// window opened by a peer's first line is).
class DocumentView : public MainWindowFixture {
protected:
    DocumentView() {
        shown = Chat("c1");
        hidden = Chat("c2");
        shown->setGeometry(200, 150, 320, 240);
        shown->ShowWindow();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<dlgChat> Chat(const QString& id) {
        app.modChat->CreateHidden(id);
        return app.modChat->Window(id);
    }
    void Switch() {
        Form().tlbMain_ButtonClick("MDI");
        // The frames given up go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static bool InMdiClient(const QWidget& window, const QMdiArea* client) {
        const auto* frame = qobject_cast<const QMdiSubWindow*>(window.parentWidget());
        return frame && frame->mdiArea() == client;
    }

    std::shared_ptr<dlgChat> shown, hidden;
};

TEST_F(DocumentView, SwitchMovesEveryChatWindowIntoTheMdiClientAndBack) {
    const Qt::WindowFlags freeFlags = shown->windowFlags();
    EXPECT_FALSE(app.modDocumentView.MdiMode);

    Switch();
    EXPECT_TRUE(app.modDocumentView.MdiMode);
    for (const auto& window : {shown, hidden}) {
        EXPECT_TRUE(InMdiClient(*window, Form().MDIClient)) << window->ChatId().toStdString();
        EXPECT_FALSE(window->isWindow());
    }
    EXPECT_EQ(Form().MDIClient->subWindowList().size(), 2);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(hidden->parentWidget()->isHidden());
    // A window shown later shows in its frame.
    hidden->ShowWindow();
    EXPECT_FALSE(hidden->parentWidget()->isHidden());
    hidden->hide();

    Switch();
    EXPECT_FALSE(app.modDocumentView.MdiMode);
    for (const auto& window : {shown, hidden}) {
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_EQ(window->windowFlags(), freeFlags);
    }
    EXPECT_TRUE(Form().MDIClient->subWindowList().isEmpty());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(hidden->isHidden());

    // And in again: the same windows, no frame left over from the first time.
    Switch();
    EXPECT_EQ(Form().MDIClient->subWindowList().size(), 2);
    Switch();
    EXPECT_TRUE(shown->isWindow());
}

TEST_F(DocumentView, ClosingAnMdiFrameLeavesTheWindowToItsCollection) {
    Switch();
    const QPointer<QWidget> chat = shown.get();
    QWidget* frame = shown->parentWidget();
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(chat);
    EXPECT_TRUE(shown->isHidden());
    EXPECT_TRUE(InMdiClient(*shown, Form().MDIClient));
    // A peer's next line shows it again, in its frame.
    shown->ShowWindow();
    EXPECT_FALSE(shown->parentWidget()->isHidden());
}

TEST_F(DocumentView, WithoutAnMdiClientOnlyTheModeChanges) {
    app.modDocumentView.Context.MainWindow = nullptr;
    Switch();
    EXPECT_TRUE(app.modDocumentView.MdiMode);
    EXPECT_TRUE(shown->isWindow());
    EXPECT_TRUE(hidden->isWindow());
    // Back "onto the desktop" leaves free windows as they are.
    Switch();
    EXPECT_FALSE(app.modDocumentView.MdiMode);
    EXPECT_TRUE(shown->isVisible());
}

TEST_F(DocumentView, AWindowReleasedInsideTheMdiClientTakesItsFrameAlong) {
    Switch();
    app.modChat->RemoveChatWindow("c2");
    hidden.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form().MDIClient->subWindowList().size(), 1);
    // The whole collection goes with the unload step's release.
    app.ReleaseParserAndChatWindows();
    shown.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form().MDIClient->subWindowList().isEmpty());
}

TEST_F(DocumentView, ChatWindowsOutliveTheMainWindowAsFreeWindows) {
    Switch();
    app.ReleaseMainWindow();
    for (const auto& window : {shown, hidden}) {
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), nullptr);
    }
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(hidden->isHidden());
    // The collection still holds them and releases them once.
    EXPECT_EQ(app.modChat->Count(), 2);
}

} // namespace
