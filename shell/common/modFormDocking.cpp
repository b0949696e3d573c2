#include "shell/common/modFormDocking.h"

#include "platform/FormRegistry.h"

#include <cstdlib>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

using D = int32_t;
constexpr D Snap = modFormDocking::SnapDistance;

DockRect FromQt(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A form's rectangle on the screen: a window's frame, or where a form that
// is a child (in the main window's MDI client) lies.
DockRect ScreenRect(const QWidget& form) {
    if (form.isWindow())
        return FromQt(form.frameGeometry());
    return FromQt(QRect(form.mapToGlobal(QPoint(0, 0)), form.size()));
}

// An edge near its target that is closer than the best so far.
bool Closer(D edge, D target, D best) {
    return target - Snap <= edge && edge <= target + Snap && std::abs(edge - target) < best;
}

bool VerticalOverlap(const DockRect& cur, const DockRect& c) {
    return cur.Top - Snap < c.Bottom && c.Top < cur.Bottom + Snap;
}

bool HorizontalOverlap(const DockRect& cur, const DockRect& c) {
    return cur.Left - Snap < c.Right && c.Left < cur.Right + Snap;
}

// One axis of the moving mode, for one candidate: the first rule that holds
// puts the low edge (Left or Top) or the high edge (Right or Bottom) onto a
// target edge; the window keeps its extent. Rules: low to low, low to high,
// high to low, high to high; the work area has only the first and the last.
struct AxisMove {
    D curLow, curHigh, targetLow, targetHigh, extent;
};

bool SnapAxis(const AxisMove& a, bool workArea, D& best, D& low, D& high) {
    struct Rule {
        D edge;
        D target;
        bool movesLow; // the rule sets the low edge to the target
        bool workAreaToo;
    };
    const Rule rules[] = {
        {a.curLow, a.targetLow, true, true},
        {a.curLow, a.targetHigh, true, false},
        {a.curHigh, a.targetLow, false, false},
        {a.curHigh, a.targetHigh, false, true},
    };
    for (const Rule& r : rules) {
        if ((workArea && !r.workAreaToo) || !Closer(r.edge, r.target, best))
            continue;
        best = std::abs(r.edge - r.target);
        low = r.movesLow ? r.target : r.target - a.extent;
        high = r.movesLow ? r.target + a.extent : r.target;
        return true;
    }
    return false;
}

// One axis of the moving mode's first step: after a snap the window goes
// back under the cursor at the offset, else the offset is taken anew.
void FollowCursor(bool snapped, D cursor, D& low, D& high, D& offset) {
    if (!snapped) {
        offset = cursor - low;
        return;
    }
    const D shift = cursor - low - offset;
    low += shift;
    high += shift;
}

// The sizing mode's pull on one dragged edge: to the nearer-first target.
void SnapEdge(D edge, D targetLow, D targetHigh, bool overlap, D& best, D& result) {
    if (!overlap)
        return;
    if (Closer(edge, targetLow, best)) {
        result = targetLow;
        best = std::abs(edge - targetLow);
    } else if (Closer(edge, targetHigh, best)) {
        result = targetHigh;
        best = std::abs(edge - targetHigh);
    }
}

} // namespace

bool modFormDocking::IsMaximized(const QWidget* window) {
    return window && window->isMaximized();
}

std::vector<DockRect> modFormDocking::Candidates(const QWidget* except) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    std::vector<DockRect> candidates{screen ? FromQt(screen->availableGeometry()) : DockRect{}};
    // A form inside the moving window (a chat window in the main window's
    // MDI client) moves with it and never attracts.
    for (const QPointer<QWidget>& form : FormRegistry::Instance().Forms(formOwner_))
        if (form && form != except && form->isVisible() && !(except && except->isAncestorOf(form)))
            candidates.push_back(ScreenRect(*form));
    return candidates;
}

void modFormDocking::DockForm(const QWidget* hWnd, int32_t Mode, DockRect& Rect, int32_t Edge,
                              int32_t& CursorOffsetX, int32_t& CursorOffsetY) {
    const QPoint cursor = QCursor::pos();
    Dock(Candidates(hWnd), cursor, Mode, Rect, Edge, CursorOffsetX, CursorOffsetY);
}

void modFormDocking::Dock(const std::vector<DockRect>& Candidates, QPoint Cursor, int32_t Mode,
                          DockRect& Rect, int32_t Edge, int32_t& CursorOffsetX,
                          int32_t& CursorOffsetY) {
    if (Mode == Moving)
        DockMoving(Candidates, Cursor, Rect, CursorOffsetX, CursorOffsetY);
    else if (Mode == Sizing)
        DockSizing(Candidates, Rect, Edge);
}

// After a snap the system proposes positions relative to the snapped
// rectangle: the window is first put back under the cursor at the grab
// offset, so that it leaves the edge once the cursor's position is 12 px
// or more away from it.
void modFormDocking::DockMoving(const std::vector<DockRect>& Candidates, QPoint Cursor,
                                DockRect& Rect, int32_t& CursorOffsetX, int32_t& CursorOffsetY) {
    FollowCursor(SnappedX, Cursor.x(), Rect.Left, Rect.Right, CursorOffsetX);
    FollowCursor(SnappedY, Cursor.y(), Rect.Top, Rect.Bottom, CursorOffsetY);
    const DockRect cur = Rect;
    D bestX = Snap;
    D bestY = Snap;
    bool snapX = false;
    bool snapY = false;
    for (size_t i = 0; i < Candidates.size(); ++i) {
        const DockRect& c = Candidates[i];
        if (VerticalOverlap(cur, c))
            snapX |= SnapAxis({cur.Left, cur.Right, c.Left, c.Right, cur.Right - cur.Left}, i == 0,
                              bestX, Rect.Left, Rect.Right);
        if (HorizontalOverlap(cur, c))
            snapY |= SnapAxis({cur.Top, cur.Bottom, c.Top, c.Bottom, cur.Bottom - cur.Top}, i == 0,
                              bestY, Rect.Top, Rect.Bottom);
    }
    SnappedX = snapX;
    SnappedY = snapY;
}

void modFormDocking::DockSizing(const std::vector<DockRect>& Candidates, DockRect& Rect,
                                int32_t Edge) {
    const bool left = Edge == 1 || Edge == 4 || Edge == 7;
    const bool top = Edge == 3 || Edge == 4 || Edge == 5;
    const DockRect cur = Rect;
    const D x = left ? cur.Left : cur.Right;
    const D y = top ? cur.Top : cur.Bottom;
    D newX = x;
    D newY = y;
    D bestX = Snap;
    D bestY = Snap;
    for (const DockRect& c : Candidates) {
        SnapEdge(x, c.Left, c.Right, VerticalOverlap(cur, c), bestX, newX);
        SnapEdge(y, c.Top, c.Bottom, HorizontalOverlap(cur, c), bestY, newY);
    }
    (left ? Rect.Left : Rect.Right) = newX;
    (top ? Rect.Top : Rect.Bottom) = newY;
}

void modFormDocking::EnterSizeMove(const DockRect& window, QPoint Cursor) {
    GrabOffsetX = Cursor.x() - window.Left;
    GrabOffsetY = Cursor.y() - window.Top;
}

void modFormDocking::EnterSizeMove(const QWidget* window) {
    if (window)
        EnterSizeMove(FromQt(window->frameGeometry()), QCursor::pos());
}
