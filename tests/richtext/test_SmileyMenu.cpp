// The smiley picker: its cell geometry and size, and the grid as a pop-up
// window offscreen: hover, choosing, closing, and its place on the screen.

#include "chat/modChat.h"
#include "chat/SmileyMenu.h"
#include "platform/UserPaths.h"
#include "platform/VbError.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The geometry functions need picture sizes alone, so these tests load no image.
QList<QSize> Squares(int count, int side = 15) {
    return QList<QSize>(count, QSize(side, side));
}

// A cell is its picture plus 10 pixels, so 15 gives 25. Cells start 3 pixels from the edge and
// have 1 pixel between them, which makes a step of 26. At width 153 the sixth cell would run from
// 133 to 158, so five fit. The last cell is the third of the sixth row: x = 3 + 2 * 26 = 55, y = 3
// + 5 * 26 = 133.
TEST(SmileyMenuGeometry, TwentyEightSmileysOnTheChatWindowsControl) {
    // 2295 twips at 15 twips per pixel.
    const QList<QRect> cells = SmileyMenu::CellRects(Squares(28), 153);
    ASSERT_EQ(cells.size(), 28);
    EXPECT_EQ(cells[0], QRect(3, 3, 25, 25));
    EXPECT_EQ(cells[1], QRect(29, 3, 25, 25));
    EXPECT_EQ(cells[4], QRect(107, 3, 25, 25));
    EXPECT_EQ(cells[5], QRect(3, 29, 25, 25)); // five to a row
    EXPECT_EQ(cells[27], QRect(55, 133, 25, 25));
    // The last full row gives the width; the width keeps the columns.
    const QSize size = SmileyMenu::MeasureMenu(Squares(28), 153);
    // Width 3 + 5 * 26 + 3 = 136 and height 3 + 6 * 26 + 3 = 162.
    EXPECT_EQ(size, QSize(136, 162));
    EXPECT_EQ(SmileyMenu::CellRects(Squares(28), size.width()), cells);
}

// The 20 pixel picture makes its own cell 30 high and moves the next row to 3 + 30 + 1 = 34. Its
// neighbours in the row keep their height of 25.
TEST(SmileyMenuGeometry, RowsAreAsHighAsTheirHighestPicture) {
    const QList<QSize> pictures{{15, 15}, {15, 20}, {15, 15}, {15, 15}};
    const QList<QRect> cells = SmileyMenu::CellRects(pictures, 100);
    EXPECT_EQ(cells[1], QRect(29, 3, 25, 30));
    EXPECT_EQ(cells[2], QRect(55, 3, 25, 25));
    EXPECT_EQ(cells[3], QRect(3, 34, 25, 25));
    EXPECT_EQ(SmileyMenu::MeasureMenu(pictures, 100), QSize(84, 63));
}

// An empty menu measures nothing at all, not the bare margins of 6 by 6.
TEST(SmileyMenuGeometry, OneRowAndNone) {
    EXPECT_EQ(SmileyMenu::MeasureMenu(Squares(2), 500), QSize(58, 32));
    EXPECT_EQ(SmileyMenu::MeasureMenu({}, 153), QSize(0, 0));
    EXPECT_TRUE(SmileyMenu::CellRects({}, 153).isEmpty());
}

// Keeps each call in order, so a test can tell one choice from none or from two.
struct Chosen : SmileyMenuEvents {
    QList<int16_t> indexes;
    void SelectSmiley(int16_t Index) override { indexes << Index; }
};

class Picker : public testing::Test {
protected:
    Picker() {
        chat.InitSmilies(UserPaths::InstallDataFolder());
        form.resize(400, 300);
        form.move(100, 100);
        toolbar.setGeometry(0, 200, 400, 24);
        form.show();
        // The size before opening, 153 by 165 pixels. The width decides how many columns the cells
        // get when the menu opens.
        menu.resize(2295 / 15, 2475 / 15);
        // Adding in the order of chat.Smilies makes cell k show Smilies[k - 1]; the choosing test
        // depends on this.
        for (const SmileyInfo& s : chat.Smilies)
            menu.AddSmiley(s.FileName);
        menu.SetEvents(&chosen);
    }

    // The picker under a button 60 px from the toolbar's left, as the chat
    // window opens it.
    void Open() { menu.ShowSmileyMenu(60 * 15, 24 * 15, &toolbar); }
    // Cells count from 1, as HoverIndex and SelectSmiley do. The result is the same before and
    // after opening, because the widths 153 and 136 both give five columns.
    QPoint CellCentre(int k) const {
        return SmileyMenu::CellRects(QList<QSize>(28, QSize(15, 15)), menu.width())[k - 1].center();
    }

    modChat chat{modChatContext{}};
    // The form stands before its two children so that they are destroyed first and leave it. In
    // the reverse order the form would delete child widgets that are members and not on the heap.
    QWidget form;
    QWidget toolbar{&form};
    SmileyMenu menu{SmileyMenuContext{}, &form};
    Chosen chosen;
};

TEST_F(Picker, OpensUnderTheButtonSizedToItsCells) {
    EXPECT_EQ(menu.Count(), 28);
    EXPECT_FALSE(menu.isVisible());
    Open();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.size(), QSize(136, 162));
    const QPoint corner = toolbar.mapToGlobal(QPoint(0, 0));
    // The 60 * 15 and 24 * 15 twips of Open are 60 and 24 pixels again. The picker sits one pixel
    // further left, and its two vertical offsets cancel, so it starts at the toolbar's lower edge.
    EXPECT_EQ(menu.pos(), corner + QPoint(60 - 1, 24 - 2 + 2));
}

TEST_F(Picker, HighlightsTheCellUnderThePointerGapIncluded) {
    Open();
    QTest::mouseMove(&menu, CellCentre(7));
    EXPECT_EQ(menu.HoverIndex(), 7);
    EXPECT_EQ(menu.cursor().shape(), Qt::PointingHandCursor);
    // Cell 1 spans x 3..27; 28 is the gap, which still counts; 29 is cell 2.
    QTest::mouseMove(&menu, QPoint(28, 10));
    EXPECT_EQ(menu.HoverIndex(), 1);
    QTest::mouseMove(&menu, QPoint(29, 10));
    EXPECT_EQ(menu.HoverIndex(), 2);
    // The margin belongs to no cell: the index returns to 0 and the hand to an arrow.
    QTest::mouseMove(&menu, QPoint(1, 1));
    EXPECT_EQ(menu.HoverIndex(), 0);
    EXPECT_EQ(menu.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Picker, PressOnACellChoosesIt) {
    Open();
    QTest::mouseMove(&menu, CellCentre(3));
    QTest::mousePress(&menu, Qt::LeftButton, {}, CellCentre(3));
    EXPECT_FALSE(menu.isVisible());
    // The list must hold exactly one entry: the choice is reported once, and its index starts at
    // 1.
    EXPECT_EQ(chosen.indexes, QList<int16_t>{3});
    EXPECT_EQ(chat.Smilies[chosen.indexes[0] - 1].Code, ";-)");
}

TEST_F(Picker, PressOnTheMarginKeepsItUpAndOutsideClosesIt) {
    Open();
    QTest::mousePress(&menu, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(menu.isVisible());
    // The position lies 20 pixels beyond the right edge. A press there closes the menu with the
    // right button too, and reports no choice.
    QTest::mousePress(&menu, Qt::RightButton, {}, QPoint(menu.width() + 20, 5));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(chosen.indexes.isEmpty());
    Open();
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(Picker, StaysOnTheScreenNearItsEdges) {
    const QRect screen = toolbar.screen()->geometry();
    // The button now lies beyond the right edge. The toolbar's lower edge is about 6 pixels above
    // the screen's, so the menu, 162 high, must move both left and up.
    form.move(screen.right() - 50, screen.bottom() - 230);
    Open();
    EXPECT_EQ(menu.x(), screen.x() + screen.width() - menu.width());
    // The bottom test takes the place before the two pixels' offset.
    EXPECT_EQ(menu.y(), screen.y() + screen.height() - menu.height() + 2);
}

TEST_F(Picker, ClearingAndBadFiles) {
    menu.ClearSmilies();
    EXPECT_EQ(menu.Count(), 0);
    // Clearing a menu that is already empty is allowed and raises nothing.
    menu.ClearSmilies();
    EXPECT_EQ(menu.Count(), 0);
    QTemporaryDir dir;
    try {
        menu.AddSmiley(dir.filePath("fehlt.gif"));
        // Reached only when no error was raised. A missing file and a file that is no picture must
        // give different numbers, 53 here and 481 below.
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, 53);
    }
    QFile text(dir.filePath("text.gif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("kein Bild");
    // Closed before it is used, so that the bytes are on disk when AddSmiley reads the file.
    text.close();
    try {
        menu.AddSmiley(text.fileName());
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, 481);
    }
    // A failed AddSmiley leaves no empty cell behind.
    EXPECT_EQ(menu.Count(), 0);
}

} // namespace
