#pragma once

#include <cstdint>
#include <QPoint>
#include <vector>

class QWidget;

// A window rectangle in screen pixels as the window messages carry it:
// left, top, right, bottom (right and bottom one past the last pixel).
struct DockRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const DockRect&, const DockRect&) = default;
};

// Magnetic windows: while a window of the program is moved or sized, each
// of its edges that comes closer than 12 px to an edge of the primary work
// area, or of another visible window of the program, is pulled onto it. The
// snapping windows' hook handlers call it at WM_ENTERSIZEMOVE, WM_MOVING and
// WM_SIZING. One module per program instance; its state is shared by all
// of the instance's windows.
class modFormDocking {
public:
    static constexpr int32_t SnapDistance = 12;
    enum Mode : int32_t { Moving = 1, Sizing = 2 };

    // Cursor minus the moving window's left and top edge, px: taken at
    // WM_ENTERSIZEMOVE and kept up to date by the moving mode.
    int32_t GrabOffsetX = 0;
    int32_t GrabOffsetY = 0;
    // The last moving-mode call snapped a vertical (horizontal) edge.
    bool SnappedX = false;
    bool SnappedY = false;

    // Windows of the form registry under formOwner are the targets.
    explicit modFormDocking(const void* formOwner = nullptr) : formOwner_(formOwner) {}

    // Snaps Rect of hWnd against the work area and the owner's other
    // visible windows at the cursor's position. Moving keeps the size and
    // reads and writes the cursor offsets; sizing moves only the dragged
    // edges (Edge: the WMSZ_ code of WM_SIZING) and leaves the offsets.
    // Any other mode changes nothing.
    void DockForm(const QWidget* hWnd, int32_t Mode, DockRect& Rect, int32_t Edge,
                  int32_t& CursorOffsetX, int32_t& CursorOffsetY);
    // The arithmetic of DockForm: Candidates[0] is the work area, which
    // pulls edges only onto its own edges from inside.
    void Dock(const std::vector<DockRect>& Candidates, QPoint Cursor, int32_t Mode, DockRect& Rect,
              int32_t Edge, int32_t& CursorOffsetX, int32_t& CursorOffsetY);

    // The snapping window's hook handler, WM_ENTERSIZEMOVE: the grab
    // offsets from the window and the cursor.
    void EnterSizeMove(const QWidget* window);
    void EnterSizeMove(const DockRect& window, QPoint Cursor);
    // WM_MOVING (Moving) and WM_SIZING (Sizing, Edge from wParam) with the
    // message's RECT: false for a maximised window, whose message goes on
    // unchanged; else the RECT is snapped and the handler answers 1.
    template <class Rect>
    bool SizeMove(const QWidget* window, int32_t Mode, Rect& rect, int32_t Edge) {
        if (IsMaximized(window))
            return false;
        DockRect r{rect.left, rect.top, rect.right, rect.bottom};
        int32_t scratchX = 0;
        int32_t scratchY = 0;
        const bool moving = Mode == Moving;
        DockForm(window, Mode, r, Edge, moving ? GrabOffsetX : scratchX,
                 moving ? GrabOffsetY : scratchY);
        rect.left = r.Left;
        rect.top = r.Top;
        rect.right = r.Right;
        rect.bottom = r.Bottom;
        return true;
    }

private:
    static bool IsMaximized(const QWidget* window);
    void DockMoving(const std::vector<DockRect>& Candidates, QPoint Cursor, DockRect& Rect,
                    int32_t& CursorOffsetX, int32_t& CursorOffsetY);
    static void DockSizing(const std::vector<DockRect>& Candidates, DockRect& Rect, int32_t Edge);
    std::vector<DockRect> Candidates(const QWidget* except) const;

    const void* formOwner_;
};
