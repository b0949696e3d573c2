/*
 * Checks a status bar wrapper against the StatusWindow it creates: widths given per panel become
 * right edges, text and style are passed on, and heights are read in twips. The wrapper counts
 * panels from 1, the window counts its parts from 0. Create has to come first; without a window,
 * or once the parent has deleted it, calls do nothing and readings are null or zero. The text
 * given last is the exception, as it can be read without a window.
 */
#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QWidget>

#include <vector>

namespace {

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(400, 300);
        bar.Create(&parent);
        ASSERT_NE(bar.hwnd(), nullptr);
    }
    // Declared before the bar and so destroyed after it, which lets the bar end its window while
    // the parent still exists.
    QWidget parent;
    // The two scales differ, so a height worked out with the horizontal 12 would be noticed.
    clsStatusBar bar{TwipsPerPixel{12, 20}};
};

TEST(StatusBarPanels, WidthsBecomeRightEdges) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> widths; // (panel, width) in order
        QList<int32_t> edges;
    };
    // Each edge is the sum of the widths so far: 100, 100 + 50 = 150, 150 + 30 = 180. A width
    // outside 0 to 255 gives -1 instead of an edge. Panel 0 changes nothing, which leaves the
    // single panel of a new bar.
    const Case cases[] = {
        {"running edges", {{1, 100}, {2, 50}, {3, 30}}, {100, 150, 180}},
        {"last to the right edge", {{1, 100}, {2, 50}, {3, 30}, {4, -1}}, {100, 150, 180, -1}},
        // The -1 panel leaves the running edge where it was.
        {"after a right-edge panel", {{1, 100}, {2, 50}, {3, -1}, {4, 20}}, {100, 150, -1, 170}},
        {"above 255 reaches the edge", {{1, 300}}, {-1}},
        {"below 0 reaches the edge", {{1, 100}, {2, -7}}, {100, -1}},
        {"255 and 0 are widths", {{1, 255}, {2, 0}}, {255, 255}},
        {"an earlier panel drops the later ones",
         {{1, 100}, {2, 50}, {3, 30}, {2, 70}},
         {100, 150}},
        {"a gap of panels is filled with 0", {{3, 40}}, {0, 0, 40}},
        {"panel 0 is none", {{0, 10}}, {-1}},
        {"beyond the window's 256 parts", {{1, 10}, {257, 10}}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edges build up from one call to the next, so every case needs a new bar.
        QWidget parent;
        parent.resize(400, 300);
        clsStatusBar bar;
        bar.Create(&parent);
        for (const auto& [panel, width] : c.widths)
            bar.SetPanelWidth(panel, width);
        EXPECT_EQ(bar.hwnd()->RightEdges(), c.edges);
        EXPECT_EQ(bar.PanelCount(), c.edges.size());
    }
}

TEST_F(StatusBar, PanelToTheRightEdgeEndsAtTheWindowsEdge) {
    bar.Resize(&parent);
    bar.SetPanelWidth(1, 100);
    bar.SetPanelWidth(2, -1);
    EXPECT_EQ(bar.hwnd()->PartRect(0).left(), 0);
    // QRect::right() is the last pixel inside, so a width of 100 ends at 99 and a window 400 wide
    // at 399.
    EXPECT_EQ(bar.hwnd()->PartRect(0).right(), 99);
    EXPECT_EQ(bar.hwnd()->PartRect(1).left(), 100);
    EXPECT_EQ(bar.hwnd()->PartRect(1).right(), 399);
}

TEST_F(StatusBar, TextReadsWhatWasGivenLast) {
    EXPECT_EQ(bar.PanelCount(), 1) << "a new status bar has one panel";
    bar.SetPanelText(1, "keine Nachrichten");
    EXPECT_EQ(bar.hwnd()->Text(0), "keine Nachrichten");
    EXPECT_EQ(bar.Text(), "keine Nachrichten");
    bar.SetText("Bob gibt eine Nachricht ein.");
    // The simple part has a text of its own, apart from the panels.
    EXPECT_EQ(bar.hwnd()->Text(StatusWindow::kSimplePart), "Bob gibt eine Nachricht ein.");
    EXPECT_EQ(bar.hwnd()->Text(0), "keine Nachrichten") << "the panel keeps its text";
    bar.SetPanelText(3, "<b>12</b> Nachrichten");
    EXPECT_EQ(bar.Text(), "<b>12</b> Nachrichten") << "remembered though there is no panel 3";
    EXPECT_EQ(bar.hwnd()->Text(2), "");
    bar.SetStyle(1);
    // Grabbing renders the window, so painting in simple mode is run as well.
    EXPECT_FALSE(bar.hwnd()->grab().isNull());
}

TEST_F(StatusBar, StyleReadsTheModeOfTheWindow) {
    EXPECT_EQ(bar.Style(), 0);
    // The window knows two modes only, so a written 2 reads back as 1. The zeros between make each
    // following write a real change of mode.
    for (const auto& [written, read] : {std::pair{1, 1}, {0, 0}, {2, 1}, {0, 0}}) {
        bar.SetStyle(written);
        EXPECT_EQ(bar.Style(), read) << written;
        EXPECT_EQ(bar.hwnd()->IsSimple(), read == 1);
    }
}

TEST_F(StatusBar, ResizePutsItAlongTheBottomAndHeightIsInTwips) {
    bar.Resize(&parent);
    // The window chooses its own height, so the test reads it and derives the position: the top
    // lies at 300 less that height.
    const int height = bar.hwnd()->height();
    EXPECT_GT(height, 0);
    EXPECT_EQ(bar.hwnd()->geometry(), QRect(0, 300 - height, 400, height));
    EXPECT_EQ(bar.Height(), height * 20);

    bar.SetMinHeight(height + 30);
    // The window may end up taller than asked, so only the lower bound is checked.
    EXPECT_GE(bar.hwnd()->height(), height + 30);
    bar.Resize(&parent);
    EXPECT_EQ(bar.hwnd()->geometry().bottom(), 299);
    EXPECT_EQ(bar.Height(), bar.hwnd()->height() * 20);
}

TEST(StatusBarWithoutWindow, DoesNothingAndReadsZero) {
    clsStatusBar bar;
    bar.SetStyle(1);
    bar.SetPanelWidth(1, 100);
    bar.SetText("x");
    EXPECT_EQ(bar.hwnd(), nullptr);
    // The style set above had no window to go to and is not remembered, unlike the text.
    EXPECT_EQ(bar.Style(), 0);
    EXPECT_EQ(bar.PanelCount(), 0);
    EXPECT_EQ(bar.Height(), 0);
    EXPECT_EQ(bar.Text(), "x");

    // On the heap so that it can be deleted while the bar lives on; hwnd() must then read null
    // instead of pointing at the deleted window.
    auto* parent = new QWidget;
    bar.Create(parent);
    delete parent; // takes the status window with it
    EXPECT_EQ(bar.hwnd(), nullptr);
    bar.SetPanelText(1, "y");
    EXPECT_EQ(bar.PanelCount(), 0);
}

TEST(StatusBarLifetime, TheWindowEndsWithTheObject) {
    QWidget parent;
    auto bar = std::make_unique<clsStatusBar>();
    bar->Create(&parent);
    // A QPointer turns null when its object is destroyed. The parent is still alive at the check,
    // so only the status bar can have ended the window.
    QPointer<StatusWindow> window = bar->hwnd();
    bar.reset();
    EXPECT_TRUE(window.isNull());
}

} // namespace
