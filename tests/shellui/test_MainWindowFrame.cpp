#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "hooklib/HookEventFilter.h"
#include "hooklib/WindowProc.h"
#include "tests/shell/MainWindowFixture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTreeWidget>

namespace {

using MainWindowFrame = MainWindowFixture;

// A message to the main window's current procedure, as the window system
// would send it: the hook sees it first.
LRESULT Send(dlgMain& form, WM_CONST message, WPARAM wParam, void* lParam) {
    return WindowProc::SendMessage(HookEventFilter::HandleOf(&form), message, wParam,
                                   reinterpret_cast<LPARAM>(lParam));
}

QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST_F(MainWindowFrame, StatusBarSitsInTheDockPanelInSimpleModeBelowTheTree) {
    ASSERT_TRUE(Form().staMain);
    StatusWindow* bar = Form().staMain->hwnd();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), Form().picDock);
    EXPECT_EQ(Form().staMain->Style(), 1);
    EXPECT_EQ(Form().staMain->Height(), bar->height() * app.modMain.TwipsPerPixelY);

    for (const QSize size : {QSize(300, 500), QSize(420, 260)}) {
        Form().resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->geometry().bottom(), Form().picDock->height() - 1) << size.width();
        EXPECT_EQ(bar->width(), Form().picDock->width()) << size.width();
        EXPECT_EQ(Form().tvwBuddies->height() + bar->height(), Form().picDock->height());
    }

    Form().FirewallOrNATRouterDetected();
    EXPECT_EQ(Form().staMain->Text(), "Firewall/Router gefunden!");
    EXPECT_EQ(bar->Text(StatusWindow::kSimplePart), "Firewall/Router gefunden!");
}

TEST_F(MainWindowFrame, MinMaxInfoSetsOnlyTheLeastTrackingSize) {
    MINMAXINFO info;
    info.ptMaxSize = {1000, 700};
    info.ptMaxPosition = {3, 4};
    info.ptMinTrackSize = {10, 10};
    info.ptMaxTrackSize = {2000, 1500};
    EXPECT_EQ(Send(Form(), WM_GETMINMAXINFO, 0, &info), 1);
    EXPECT_EQ(info.ptMinTrackSize, (POINT{180, 200}));
    EXPECT_EQ(info.ptMaxSize, (POINT{1000, 700}));
    EXPECT_EQ(info.ptMaxPosition, (POINT{3, 4}));
    EXPECT_EQ(info.ptMaxTrackSize, (POINT{2000, 1500}));

    // The window itself cannot be made smaller.
    Form().resize(100, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().frameGeometry().size(), QSize(180, 200));
}

TEST_F(MainWindowFrame, EnterSizeMoveTakesTheCursorsGrabOffsets) {
    Form().move(WorkArea().topLeft() + QPoint(100, 80));
    QCoreApplication::processEvents();
    const QPoint corner = Form().frameGeometry().topLeft();
    QCursor::setPos(corner + QPoint(37, 9));
    EXPECT_EQ(Send(Form(), WM_ENTERSIZEMOVE, 0, nullptr), 1);
    EXPECT_EQ(app.modFormDocking.GrabOffsetX, 37);
    EXPECT_EQ(app.modFormDocking.GrabOffsetY, 9);
}

// The proposals of WM_MOVING and WM_SIZING near the work area's edges, and
// what the hook makes of them, relative to the work area's top-left corner.
TEST_F(MainWindowFrame, MovingAndSizingSnapToTheWorkAreaUnlessMaximised) {
    const QRect area = WorkArea();
    const int32_t W = area.width(), H = area.height();
    struct Case {
        const char* name;
        WM_CONST message;
        int32_t edge;
        RECT proposed;
        RECT want;
        bool maximised;
    } cases[] = {
        {"left edge 5 px inside", WM_MOVING, 0, {5, 40, 305, 540}, {0, 40, 300, 540}, false},
        {"12 px away stays", WM_MOVING, 0, {12, 40, 312, 540}, {12, 40, 312, 540}, false},
        {"11 px away snaps", WM_MOVING, 0, {11, 40, 311, 540}, {0, 40, 300, 540}, false},
        {"right and bottom edges",
         WM_MOVING,
         0,
         {W - 303, H - 495, W + 4, H + 3},
         {W - 307, H - 498, W, H},
         false},
        {"sizing the bottom-right corner",
         WM_SIZING,
         WMSZ_BOTTOMRIGHT,
         {50, 60, W - 7, H - 11},
         {50, 60, W, H},
         false},
        {"maximised: moving untouched", WM_MOVING, 0, {5, 40, 305, 540}, {5, 40, 305, 540}, true},
        {"maximised: sizing untouched",
         WM_SIZING,
         WMSZ_BOTTOMRIGHT,
         {50, 60, W - 7, H - 11},
         {50, 60, W - 7, H - 11},
         true},
    };
    const auto onScreen = [&](RECT r) {
        return RECT{r.left + area.left(), r.top + area.top(), r.right + area.left(),
                    r.bottom + area.top()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.maximised)
            Form().showMaximized();
        else
            Form().showNormal();
        QCoreApplication::processEvents();
        // Not snapped before: the window is where the cursor puts it.
        app.modFormDocking.SnappedX = app.modFormDocking.SnappedY = false;
        RECT rect = onScreen(c.proposed);
        const LRESULT answer = Send(Form(), c.message, WPARAM(c.edge), &rect);
        EXPECT_EQ(answer, c.maximised ? 0 : 1);
        EXPECT_EQ(rect, onScreen(c.want));
    }
}

// The whole road of a drag: Qt's move events become WM_MOVING, and the
// snapped rectangle is applied to the window; the cursor, held 20 px right
// of the window's left edge, takes it off the edge again.
TEST_F(MainWindowFrame, ADraggedWindowSnapsToTheEdgeAndLeavesItWithTheCursor) {
    const QRect area = WorkArea();
    app.modFormDocking.SnappedX = app.modFormDocking.SnappedY = false;
    const auto dragTo = [&](int x) {
        QCursor::setPos(area.left() + x + 20, area.top() + 70);
        Form().move(area.left() + x, area.top() + 60);
        QCoreApplication::processEvents();
        return Form().frameGeometry().left() - area.left();
    };
    EXPECT_EQ(dragTo(7), 0);
    EXPECT_EQ(dragTo(11), 0);
    EXPECT_EQ(dragTo(40), 40);
}

TEST_F(MainWindowFrame, AnotherVisibleWindowOfTheProgramAttracts) {
    const QRect area = WorkArea();
    QWidget other;
    FormRegistry::Instance().Add(&other, "dlgChat", &app);
    other.setGeometry(area.left() + 400, area.top() + 100, 200, 300);
    other.show();
    QCoreApplication::processEvents();
    const QRect o = other.frameGeometry();
    // The main window's right edge 6 px left of the other's left edge.
    RECT rect{o.left() - 306, o.top() + 20, o.left() - 6, o.top() + 220};
    EXPECT_EQ(Send(Form(), WM_MOVING, 0, &rect), 1);
    EXPECT_EQ(rect, (RECT{o.left() - 300, o.top() + 20, o.left(), o.top() + 220}));
    FormRegistry::Instance().Remove(&other);
}

// A form that is a child window (a chat window in an MDI client) attracts
// where it lies on the screen, not where it lies in its parent.
TEST_F(MainWindowFrame, AChildFormAttractsAtItsPlaceOnTheScreen) {
    const QRect area = WorkArea();
    QWidget frame;
    frame.setGeometry(area.left() + 300, area.top() + 150, 400, 300);
    auto* child = new QWidget(&frame);
    child->setGeometry(50, 40, 200, 150);
    FormRegistry::Instance().Add(child, "dlgChat", &app);
    frame.show();
    QCoreApplication::processEvents();
    const QPoint c = child->mapToGlobal(QPoint(0, 0));
    RECT rect{c.x() - 255, c.y(), c.x() - 5, c.y() + 100};
    EXPECT_EQ(Send(Form(), WM_MOVING, 0, &rect), 1);
    EXPECT_EQ(rect, (RECT{c.x() - 250, c.y(), c.x(), c.y() + 100}));
    FormRegistry::Instance().Remove(child);
}

// A form inside the moving window moves with it: it never attracts.
TEST_F(MainWindowFrame, AFormInsideTheMovingWindowDoesNotAttract) {
    const QRect area = WorkArea();
    app.modSettings.WriteSetting("WindowMode", "MDI", "1");
    Form().setGeometry(area.left() + 100, area.top() + 80, 400, 300);
    auto* inside = new QWidget(Form().MDIClient->viewport());
    inside->setGeometry(0, 0, 120, 90);
    FormRegistry::Instance().Add(inside, "dlgChat", &app);
    inside->show();
    QCoreApplication::processEvents();
    const QPoint c = inside->mapToGlobal(QPoint(0, 0));
    const QRect f = Form().frameGeometry();
    // The window's right edge 6 px right of the inner form's left edge, as
    // if the window had been dragged a little way.
    RECT rect{c.x() + 6 - f.width(), f.top() + 30, c.x() + 6, f.bottom() + 31};
    const RECT proposed = rect;
    EXPECT_EQ(Send(Form(), WM_MOVING, 0, &rect), 1);
    EXPECT_EQ(rect, proposed);
    FormRegistry::Instance().Remove(inside);
}

} // namespace
