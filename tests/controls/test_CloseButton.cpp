/*
 * Drives CloseButton with synthetic mouse events and checks the picture it shows and the clicks it
 * reports. Each table row starts from a new button, plays its steps in order and then compares the
 * end state. Further tests check that the size is fixed in twips and that the hover picture is
 * what gets painted.
 */
#include "controls/CloseButton.h"
#include "tests/controls/MouseInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Counts the clicks the button reports through its event interface.
class Clicks : public CloseButtonEvents {
public:
    int count = 0;
    void Click() override { ++count; }
};

TEST(CloseButton, PicturesAndClicksFollowThePointer) {
    using B = CloseButton;
    using Step = std::function<void(QWidget*)>;
    const QPoint in(8, 8);
    const QPoint out(30, 8);
    const Step moveIn = [&](QWidget* w) { Move(w, in); };
    const Step moveOut = [&](QWidget* w) { Move(w, out); };
    const Step dragOut = [&](QWidget* w) { Move(w, out, Qt::LeftButton); };
    const Step press = [&](QWidget* w) { Press(w, in); };
    const Step releaseIn = [&](QWidget* w) { Release(w, in); };
    const Step releaseOut = [&](QWidget* w) { Release(w, out); };
    // The button covers pixels 0 to 15, so (16, 16) is one past the last and still counts as
    // inside.
    const Step releaseOnEdge = [&](QWidget* w) { Release(w, QPoint(16, 16)); };
    const Step rightPress = [&](QWidget* w) { Press(w, in, Qt::RightButton); };
    const Step leave = [](QWidget* w) { Leave(w); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        B::Picture shown;
        int clicks;
    };
    // While the left button is held the picture stays Pressed wherever the pointer goes; the place
    // of the release decides whether there is a click.
    const Case cases[] = {
        {"pointer over it", {moveIn}, B::Hover, 0},
        {"pointer gone again", {moveIn, moveOut}, B::Normal, 0},
        {"pointer left the window", {moveIn, leave}, B::Normal, 0},
        {"held down", {moveIn, press}, B::Pressed, 0},
        {"held down and dragged out", {moveIn, press, dragOut}, B::Pressed, 0},
        {"held, left the window", {moveIn, press, leave}, B::Pressed, 0},
        {"released inside", {moveIn, press, releaseIn}, B::Hover, 1},
        {"released on the edge", {moveIn, press, releaseOnEdge}, B::Hover, 1},
        {"dragged out and released", {moveIn, press, dragOut, releaseOut}, B::Normal, 0},
        {"other buttons do nothing", {moveIn, rightPress}, B::Hover, 0},
        {"two clicks", {moveIn, press, releaseIn, press, releaseIn}, B::Hover, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        Clicks clicks;
        // The window is the parent and deletes the button with itself.
        auto* button = new CloseButton(TwipsPerPixel{}, &window);
        button->SetEvents(&clicks);
        EXPECT_EQ(button->Shown(), B::Normal);
        for (const Step& step : c.steps)
            step(button);
        EXPECT_EQ(button->Shown(), c.shown);
        EXPECT_EQ(clicks.count, c.clicks);
    }
}

TEST(CloseButton, KeepsItsSizeInTwips) {
    CloseButton button;
    EXPECT_EQ(button.size(), QSize(16, 16));
    button.resize(40, 10);
    EXPECT_EQ(button.size(), QSize(16, 16));
    // A side is 240 twips: 240 / 20 = 12 pixels wide, 240 / 12 = 20 high.
    CloseButton coarse(TwipsPerPixel{20, 12});
    EXPECT_EQ(coarse.size(), QSize(12, 20));
}

TEST(CloseButton, ShowsTheInstalledPictures) {
    const QImage normal = CloseButton::Resource(CloseButton::Normal);
    ASSERT_EQ(normal.size(), QSize(16, 16));
    const QImage hover = CloseButton::Resource(CloseButton::Hover);
    ASSERT_EQ(hover.size(), QSize(16, 16));
    ASSERT_NE(normal, hover);
    EXPECT_EQ(CloseButton::Resource(CloseButton::Pressed).size(), QSize(16, 16));

    QWidget window;
    auto* button = new CloseButton(TwipsPerPixel{}, &window);
    // The move switches the button to the hover picture before it is grabbed.
    Move(button, QPoint(8, 8));
    // Both images are brought to ARGB32 so that their pixel values compare directly.
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(8, 8), hover.convertToFormat(QImage::Format_ARGB32).pixel(8, 8));
    EXPECT_EQ(shown.pixel(3, 8), hover.convertToFormat(QImage::Format_ARGB32).pixel(3, 8));
}

} // namespace
