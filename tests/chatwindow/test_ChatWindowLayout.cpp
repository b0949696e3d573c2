// The chat window's geometry in twips: the layout steps, the splitter drag
// and the stored window values.

#include "chat/ChatWindowLayout.h"

#include <gtest/gtest.h>

namespace {

using Frame = ChatWindowLayout::Frame;
using Controls = ChatWindowLayout::Controls;

// 7500 x 5000 twips inside, a toolbar of 360 and a status bar of 300, 15
// twips per pixel both ways.
Frame Default(int32_t sh = 5000, int32_t clients = 1, int32_t split = 65) {
    Frame f;
    f.W = 7500;
    f.SH = sh;
    f.H = 360;
    f.SB = 300;
    f.SplitPercent = split;
    f.CountClients = clients;
    return f;
}

struct LayoutCase {
    const char* name;
    Frame frame;
    int32_t splitterTop;
    QRect text;
    bool clientsVisible;
    QRect clients;
    QRect format;
    QRect send;
    QRect sendButton;
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesEveryControl) {
    const LayoutCase& c = GetParam();
    Controls placed;
    ChatWindowLayout::Arrange(c.frame, placed);
    EXPECT_EQ(placed.Splitter, QRect(0, c.splitterTop, c.frame.W, 45));
    EXPECT_EQ(placed.Text, c.text);
    EXPECT_EQ(placed.ClientsVisible, c.clientsVisible);
    if (c.clientsVisible) {
        EXPECT_EQ(placed.Clients, c.clients);
        EXPECT_EQ(placed.ClientsColumnWidth, c.clients.width() - 300);
    }
    EXPECT_EQ(placed.Format, c.format);
    EXPECT_EQ(placed.Send, c.send);
    EXPECT_EQ(placed.SendButton, c.sendButton);
}

// Splitter: 360 + (5000 - 360 - 45) / 100 x 65 = 3346.75, whole 3347; the
// upper limit is 5000 - 300 - 825 = 3875, the lower 360 + 450 = 810.
INSTANTIATE_TEST_SUITE_P(
    ChatWindow, Layout,
    testing::Values(LayoutCase{"Defaults",
                               Default(),
                               3347,
                               QRect(0, 360, 7500, 2987),
                               false,
                               {},
                               QRect(0, 3392, 7500, 330),
                               QRect(0, 3737, 6465, 963),
                               QRect(6525, 4031, 915, 375)},
                    // The member list at the right edge, as high as the chat text.
                    LayoutCase{"Conference", Default(5000, 3), 3347, QRect(0, 360, 5415, 2987),
                               true, QRect(5445, 360, 2055, 2987), QRect(0, 3392, 7500, 330),
                               QRect(0, 3737, 6465, 963), QRect(6525, 4031, 915, 375)},
                    LayoutCase{"NoMember",
                               Default(5000, 0),
                               3347,
                               QRect(0, 360, 7500, 2987),
                               false,
                               {},
                               QRect(0, 3392, 7500, 330),
                               QRect(0, 3737, 6465, 963),
                               QRect(6525, 4031, 915, 375)},
                    // Upper limit first: 1500 - 1125 = 375, below the lower limit 810.
                    LayoutCase{"SmallWindowUpperLimitFirst",
                               Default(1500),
                               375,
                               QRect(0, 360, 7500, 15),
                               false,
                               {},
                               QRect(0, 420, 7500, 330),
                               QRect(0, 765, 6465, 435),
                               QRect(6525, 795, 915, 375)},
                    // Too small for the chat text: its height step fails and it keeps
                    // the designed 1515; the input box keeps its height too.
                    LayoutCase{"TooSmall",
                               Default(1000),
                               -125,
                               QRect(0, 360, 7500, 1515),
                               false,
                               {},
                               QRect(0, 1920, 7500, 330),
                               QRect(0, 2265, 6465, 975),
                               QRect(6525, 2565, 915, 375)},
                    // A split of 1 still leaves 30 px of chat text.
                    LayoutCase{"LowerLimit",
                               Default(5000, 1, 1),
                               810,
                               QRect(0, 360, 7500, 450),
                               false,
                               {},
                               QRect(0, 855, 7500, 330),
                               QRect(0, 1200, 6465, 3500),
                               QRect(6525, 2762, 915, 375)}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    const char* name;
    int32_t cursorY; // screen pixels; the window's outer top edge is at 100
    int32_t top;     // the splitter's top afterwards, twips
    int32_t percent;
};

class SplitterDrag : public testing::TestWithParam<DragCase> {};

// P = (cursorY - 100) x 15 - 360; limits 1185 and 3875; the splitter was at
// 3347.
TEST_P(SplitterDrag, MovesWithinLimits) {
    const DragCase& c = GetParam();
    const Frame f = Default();
    const int32_t top = ChatWindowLayout::DragTop(f, 3347, c.cursorY, 100);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(f, top, 65), c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    ChatWindow, SplitterDrag,
    testing::Values(DragCase{"Inside", 250, 1890, 33},              // (1890 - 360) x 100 / 4640
                    DragCase{"AtLowerLimit", 203, 1185, 18},        // P = 1185
                    DragCase{"FarAboveLowerLimit", 170, 3347, 64},  // P = 690 < 735: stays
                    DragCase{"JustAboveLowerLimit", 176, 3347, 64}, // P = 780, 735..1185: stays
                    DragCase{"BelowStatusBar", 400, 3875, 76},      // beyond U: U
                    DragCase{"FarAbove", -50, 3347, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitterDragPercent, StaysWithinOneToNinetyNine) {
    const Frame f = Default();
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(f, 360, 65), 1);
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(f, 5000, 65), 99);
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(f, 90000, 65), 99);
    // No room between toolbar and status bar: the old value, brought in range.
    Frame empty = f;
    empty.SH = empty.H;
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(empty, 400, 65), 65);
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(empty, 400, 150), 99);
    // Half the room.
    EXPECT_EQ(ChatWindowLayout::SplitPercentOf(f, 360 + 2320, 65), 50);
}

TEST(ChatWinSettings, NonNumbersAndOutOfRangeGiveTheDefault) {
    struct Case {
        const char* stored;
        int32_t expected;
    };
    for (const Case& c : {Case{"80", 80}, Case{" 80 ", 80}, Case{"", 65}, Case{"abc", 65},
                          Case{"7.5", 65}, Case{"0", 65}, Case{"100", 65}, Case{"-3", 65},
                          Case{"99999999999", 65}, Case{"1", 1}, Case{"99", 99}})
        EXPECT_EQ(ChatWindowLayout::SettingValue(c.stored, 65, 1, 99), c.expected) << c.stored;
}

} // namespace
