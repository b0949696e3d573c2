/*
 * Checks how a window's rectangle snaps to the work area and to other windows while it is moved or
 * sized. Most tests call Dock directly with a candidate list and a proposed rectangle, which Dock
 * rewrites in place. The grab offset, the distance from the window's top left corner to the
 * cursor, carries over between the steps of a move, so one test feeds a whole series of steps to a
 * single object. The last test goes through SizeMove with real widgets, where the candidates come
 * from the windows registered for an owner.
 */
#include "platform/FormRegistry.h"
#include "shell/common/modFormDocking.h"

#include <gtest/gtest.h>
#include <ostream>
#include <QWidget>

// GoogleTest finds this by argument-dependent lookup when a comparison of rectangles fails, which
// is why it stands outside the unnamed namespace.
inline void PrintTo(const DockRect& r, std::ostream* os) {
    *os << "{" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << "}";
}

namespace {

const DockRect WorkArea{0, 0, 1000, 800};

// A 200 x 100 window at (x, y).
DockRect At(int32_t x, int32_t y) {
    return {x, y, x + 200, y + 100};
}

struct MoveCase {
    const char* what;
    // Candidates that follow the work area. Their order matters, because the earlier one wins at
    // equal distance.
    std::vector<DockRect> forms;
    DockRect proposed;
    DockRect snapped;
};

TEST(FormDocking, Moving) {
    // An edge is pulled from less than 12 px away. For "right and bottom edges" the proposal ends
    // at 995 and 790, so it shifts by 5 and 10. A form pulls sideways only when the window is also
    // near it vertically: at a gap of 12 px the 11 px horizontal pull is lost too. In the last
    // case the left edge at 300 is 4 px from the form's right edge and 10 px from its left edge,
    // yet goes to 290, because a candidate offers its first matching rule and not its nearest.
    const MoveCase cases[] = {
        {"5 px right of the work area's left edge", {}, At(5, 300), At(0, 300)},
        {"11 px snaps", {}, At(11, 300), At(0, 300)},
        {"12 px does not", {}, At(12, 300), At(12, 300)},
        {"outside the work area too", {}, At(-7, 300), At(0, 300)},
        {"right and bottom edges", {}, At(795, 690), At(800, 700)},
        {"both axes at once", {}, At(3, 4), At(0, 0)},
        {"the work area pulls nothing onto its far side", {}, At(1005, 300), At(1005, 300)},
        {"docks at a form's right edge", {{300, 0, 500, 200}}, At(511, 150), At(500, 150)},
        {"and at its left edge", {{300, 0, 500, 200}}, At(89, 150), At(100, 150)},
        {"aligns left edges", {{300, 0, 500, 200}}, At(295, 150), At(300, 150)},
        {"vertical gap of 11 px", {{300, 0, 500, 200}}, At(511, 211), At(500, 200)},
        {"vertical gap of 12 px", {{300, 0, 500, 200}}, At(511, 212), At(511, 212)},
        {"equal distance: the work area wins", {{-195, 300, 10, 400}}, At(5, 300), At(0, 300)},
        {"equal distance: the earlier form wins",
         {{100, 300, 300, 400}, {310, 500, 400, 600}},
         At(305, 405),
         At(300, 400)},
        {"a later candidate needs a smaller distance",
         {{100, 300, 309, 400}, {303, 500, 400, 600}},
         At(305, 405),
         At(303, 400)},
        {"the first rule of a candidate that applies is taken",
         {{290, 300, 296, 400}},
         At(300, 300),
         At(290, 300)},
    };
    for (const MoveCase& c : cases) {
        // A new object for each case keeps the snapped state of one case out of the next.
        modFormDocking docking;
        std::vector<DockRect> candidates{WorkArea};
        candidates.insert(candidates.end(), c.forms.begin(), c.forms.end());
        DockRect rect = c.proposed;
        int32_t offX = 0;
        int32_t offY = 0;
        // The cursor sits 10 px inside the corner while both offsets start at 0, so the 10
        // expected below shows that Dock took the offset from the cursor.
        const QPoint cursor(c.proposed.Left + 10, c.proposed.Top + 10);
        docking.Dock(candidates, cursor, modFormDocking::Moving, rect, 0, offX, offY);
        EXPECT_EQ(rect, c.snapped) << c.what;
        EXPECT_EQ(offX, 10) << c.what;
    }
}

// A snapped window stays on the edge while the cursor's position at the grab
// offset lies within 12 px of it, and then follows the cursor again.
TEST(FormDocking, MovingLeavesTheEdgeWhereTheCursorIs) {
    modFormDocking docking;
    docking.EnterSizeMove(At(40, 300), QPoint(50, 310));
    EXPECT_EQ(docking.GrabOffsetX, 10);
    EXPECT_EQ(docking.GrabOffsetY, 10);
    struct Step {
        int32_t cursorX;
        int32_t proposedLeft; // as the system proposes it after the last answer
        int32_t left;
        bool snapped;
    };
    // With a grab offset of 10 the cursor puts the left edge at 5, 10, 11, 12 and 15. While the
    // window is snapped this value decides, not the proposal: in the fourth step the proposed 1
    // would still snap, but 22 - 10 = 12 is out of reach.
    const Step steps[] = {
        {15, 5, 0, true},   // taken from the cursor anew, snaps
        {20, 5, 0, true},   // the cursor says 10
        {21, 1, 0, true},   // says 11
        {22, 1, 12, false}, // says 12: off the edge, under the cursor again
        {25, 15, 15, false},
    };
    for (const Step& s : steps) {
        DockRect rect = At(s.proposedLeft, 300);
        // Passing the object's own offsets lets each step build on the one before.
        docking.Dock({WorkArea}, QPoint(s.cursorX, 350), modFormDocking::Moving, rect, 0,
                     docking.GrabOffsetX, docking.GrabOffsetY);
        EXPECT_EQ(rect.Left, s.left) << "cursor " << s.cursorX;
        EXPECT_EQ(rect.Right - rect.Left, 200);
        EXPECT_EQ(docking.SnappedX, s.snapped) << "cursor " << s.cursorX;
    }
}

TEST(FormDocking, Sizing) {
    struct Case {
        const char* what;
        // The side being dragged: 1 left, 2 right, 3 top, 4 top left, 8 bottom right.
        int32_t edge;
        DockRect proposed;
        DockRect snapped;
    };
    const std::vector<DockRect> candidates{WorkArea, {300, 0, 500, 200}};
    // Sizing moves the pulled edge and leaves the opposite one, so the size changes. Dragging one
    // side can also pull an edge of the other axis: with the left side dragged, a bottom at 795
    // still goes to 800. In the last case the top at 213 is 13 px below the form, so the right
    // edge at 291 is not drawn to 300.
    const Case cases[] = {
        {"bottom-right corner", 8, {600, 500, 990, 789}, {600, 500, 1000, 800}},
        {"12 px does not", 8, {600, 500, 988, 788}, {600, 500, 988, 788}},
        {"top-left corner", 4, {6, 7, 300, 500}, {0, 0, 300, 500}},
        {"the left side also pulls the bottom", 1, {5, 300, 200, 795}, {0, 300, 200, 800}},
        {"the top side also pulls the right", 3, {600, 9, 995, 500}, {600, 0, 1000, 500}},
        {"right edge onto a form's left edge", 2, {100, 50, 291, 150}, {100, 50, 300, 150}},
        {"top edge onto a form's bottom", 5, {320, 205, 480, 400}, {320, 200, 480, 400}},
        {"no overlap, no pull", 2, {100, 213, 291, 400}, {100, 213, 291, 400}},
    };
    for (const Case& c : cases) {
        modFormDocking docking;
        // A value other than 0 makes it visible if sizing were to overwrite the state that belongs
        // to a move.
        docking.GrabOffsetX = 7;
        DockRect rect = c.proposed;
        int32_t scratchX = 0;
        int32_t scratchY = 0;
        docking.Dock(candidates, QPoint(1, 1), modFormDocking::Sizing, rect, c.edge, scratchX,
                     scratchY);
        EXPECT_EQ(rect, c.snapped) << c.what;
        EXPECT_EQ(scratchX, 0);
        EXPECT_EQ(docking.GrabOffsetX, 7);
        EXPECT_FALSE(docking.SnappedX);
    }
}

TEST(FormDocking, OtherModesChangeNothing) {
    modFormDocking docking;
    for (int32_t mode : {0, 3, -1}) {
        // This position is 5 px from two edges of the work area, so a mode that did snap would
        // show.
        DockRect rect = At(5, 5);
        int32_t offX = 3;
        int32_t offY = 4;
        docking.Dock({WorkArea}, QPoint(1, 1), mode, rect, 8, offX, offY);
        EXPECT_EQ(rect, At(5, 5));
        EXPECT_EQ(offX, 3);
        EXPECT_EQ(offY, 4);
    }
}

// The message's RECT as the hook handlers pass it.
struct MessageRect {
    int32_t left, top, right, bottom;
};

// Only the owner's visible windows other than the moving one attract, and
// a maximised window is not snapped.
TEST(FormDocking, TargetsAreTheOwnersOtherVisibleWindows) {
    // Owners are told apart by address, so the equal values of these two do not matter.
    const int owner = 0;
    const int otherOwner = 0;
    QWidget moving;
    QWidget visible;
    QWidget hidden;
    QWidget foreign;
    FormRegistry::Instance().Add(&moving, "moving", &owner);
    FormRegistry::Instance().Add(&visible, "visible", &owner);
    FormRegistry::Instance().Add(&hidden, "hidden", &owner);
    FormRegistry::Instance().Add(&foreign, "foreign", &otherOwner);
    const QRect area(400, 200, 100, 100);
    for (QWidget* w : {&moving, &visible, &hidden, &foreign})
        w->setGeometry(area);
    moving.show();
    foreign.show();
    modFormDocking docking(&owner);

    // 7 px left of the moving, the hidden and the foreign window's left edge,
    // beside them: no pull.
    MessageRect rect{193, 250, 393, 350};
    EXPECT_TRUE(docking.SizeMove(&moving, modFormDocking::Moving, rect, 0));
    EXPECT_EQ(rect.right, 393);

    visible.show();
    // The expected edge is that of the outer frame, which can differ from the geometry set above
    // when the platform draws a border.
    const int32_t left = visible.frameGeometry().left();
    rect = {left - 207, 250, left - 7, 350};
    EXPECT_TRUE(docking.SizeMove(&moving, modFormDocking::Moving, rect, 0));
    EXPECT_EQ(rect.right, left);
    EXPECT_EQ(rect.left, left - 200);

    moving.showMaximized();
    rect = {left - 207, 250, left - 7, 350};
    EXPECT_FALSE(docking.SizeMove(&moving, modFormDocking::Moving, rect, 0));
    EXPECT_EQ(rect.right, left - 7);
    // The registry is shared through Instance(), so the entries are taken out before these local
    // widgets are destroyed.
    for (QWidget* w : {&moving, &visible, &hidden, &foreign})
        FormRegistry::Instance().Remove(w);
}

} // namespace
