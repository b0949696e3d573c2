/*
 * Drives the two property pages of the progress bar as a user would: select controls, edit a box
 * or a list, apply, and read the result back from the controls. The fixture gives the general page
 * two bars and the Windows XP page one, all loaded from an empty property bag. Selecting fills a
 * page and clears its changed mark, an edit sets the mark, and Apply writes to the first selected
 * control. The control itself may refuse a value, and then keeps the one it had.
 */
#include "controls/ppPrgBarGeneral.h"
#include "controls/ppPrgBarWinXP.h"
#include "controls/ProgressBar.h"
#include "controls/PropertyBag.h"
#include "shell/common/modCommon.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Twips at 15 per pixel.
QRect Twips(int x, int y, int w, int h) {
    // Whole-number division, so 2535 by 315 twips becomes 169 by 21 pixels.
    return QRect(x / 15, y / 15, w / 15, h / 15);
}

// Matches on the top edge only, so the first label found in a row wins. With none there the result
// is an empty string, which fails the comparison with the expected caption.
QString LabelAt(const QWidget& page, int yTwips) {
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->y() == yTwips / 15)
            return label->text();
    return {};
}

// Edits a text box as the user does.
void Type(QLineEdit* box, const QString& text) {
    // With the old text selected the first key replaces it; otherwise "10" would be added to the
    // number already loaded. The keys arrive as key events and so pass the validator, which
    // setText would bypass.
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Picks a list entry as the user does.
void Pick(QComboBox* list, int index) {
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The bars are declared before the pages and are therefore destroyed after them, so no page
// outlives a control it was given.
class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        bar.ReadProperties(PropertyBag{});
        other.ReadProperties(PropertyBag{});
        // The order matters: bar comes first and is the one Apply writes to, while other is there
        // to show that it stays untouched.
        general.SetSelectedControls({&bar, &other});
        xp.SetSelectedControls({&bar});
    }
    ProgressBar bar;
    ProgressBar other;
    ppPrgBarGeneral general;
    ppPrgBarWinXP xp;
};

TEST_F(Pages, LaidOutInTwips) {
    EXPECT_EQ(general.windowTitle(), "Allgemein");
    EXPECT_EQ(xp.windowTitle(), "Windows XP");
    EXPECT_EQ(general.size(), QSize(404, 229));
    EXPECT_EQ(xp.size(), QSize(404, 229));
    EXPECT_EQ(general.txtMin->geometry(), Twips(1680, 360, 2535, 315));
    EXPECT_EQ(general.txtMax->geometry(), Twips(1680, 720, 2535, 315));
    // Only the corner is compared; the size of the check box is left open.
    EXPECT_EQ(general.chkEnabled->geometry().topLeft(), Twips(4680, 360, 0, 0).topLeft());
    EXPECT_EQ(general.chkEnabled->text(), "Enabled");
    const QComboBox* lists[] = {general.cboMousePointer, general.cboBorderStyle,
                                general.cboAppearance,   general.cboOLEDropMode,
                                general.cboOrientation,  general.cboScrolling};
    const char* labels[] = {"MousePointer:", "BorderStyle:", "Appearance:",
                            "OLEDropMode:",  "Orientation:", "Scrolling:"};
    for (int row = 0; row < 6; ++row) {
        // Rows 1 and 2 belong to Min and Max, so the lists begin at the third: row 0 lies at 1080
        // twips, 72 pixels, and row 5 at 2880 twips, 192 pixels.
        const int y = 360 * (row + 3);
        EXPECT_EQ(lists[row]->geometry(), Twips(1680, y, 2535, 315)) << labels[row];
        EXPECT_EQ(LabelAt(general, y), labels[row]);
    }
    EXPECT_EQ(LabelAt(general, 360), "Min:");
    EXPECT_EQ(LabelAt(general, 720), "Max:");
    // Index and value part at the end of this list: entry 15 stands for 15, but entry 16 stands
    // for 99.
    EXPECT_EQ(general.cboMousePointer->count(), 17);
    EXPECT_EQ(general.cboMousePointer->itemText(15), "15 - vbSizeAll");
    EXPECT_EQ(general.cboMousePointer->itemText(16), "99 - vbCustom");
    EXPECT_EQ(general.cboScrolling->itemText(1), "1 - ccScrollingSmooth");

    // These are pixels, while LabelAt takes twips: 360 / 15 = 24 and 1200 / 15 = 80 put the labels
    // level with the speed box and the list.
    EXPECT_EQ(xp.txtMarqueeSpeed->geometry().topLeft(), QPoint(112, 24));
    EXPECT_EQ(xp.chkMarqueeRunning->y(), 48);
    EXPECT_EQ(xp.chkMarqueeRunning->text(), "Marquee running");
    EXPECT_EQ(xp.cboUseThemes->y(), 80);
    EXPECT_EQ(LabelAt(xp, 360), "Marquee Speed:");
    EXPECT_EQ(LabelAt(xp, 1200), "Visual Styles:");
    EXPECT_EQ(xp.cboUseThemes->itemText(0), "Disabled");
    EXPECT_EQ(xp.cboUseThemes->itemText(1), "Enabled");

    const int32_t face = modCommon::TranslateColor(0x80000004);
    for (const QWidget* w :
         {static_cast<const QWidget*>(&general), static_cast<const QWidget*>(general.chkEnabled)}) {
        // A child widget paints the Window colour of its palette only with this switched on, so
        // the colour alone would prove nothing.
        EXPECT_TRUE(w->autoFillBackground());
        const QColor c = w->palette().color(QPalette::Window);
        // Red sits in the lowest byte, green in the next and blue above it, so the parts are
        // packed that way before comparing.
        EXPECT_EQ(c.red() | c.green() << 8 | c.blue() << 16, face);
    }
    EXPECT_FALSE(general.txtMin->validator() == nullptr) << "digits only";
    int pos = 0;
    QString typed = "-1";
    // Invalid, not Intermediate, is required: a line edit refuses a key that leads to Invalid text
    // but lets Intermediate text stand.
    EXPECT_EQ(general.txtMin->validator()->validate(typed, pos), QValidator::Invalid);
}

TEST_F(Pages, ShowTheFirstSelectedControl) {
    ProgressBar shown;
    shown.ReadProperties(PropertyBag{{"Min", 5},
                                     {"Max", 900},
                                     {"MousePointer", 99},
                                     {"BorderStyle", 1},
                                     {"Appearance", 0},
                                     {"OLEDropMode", 1},
                                     {"Orientation", 1},
                                     {"Scrolling", 1},
                                     {"Enabled", false},
                                     {"UseVisualStyles", false},
                                     {"MarqueeRunning", false},
                                     {"MarqueeSpeed", 75}});
    // The default bar stands second, so reading 5 and 900 shows that the page was filled from the
    // first.
    general.SetSelectedControls({&shown, &bar});
    EXPECT_EQ(general.txtMin->text(), "5");
    EXPECT_EQ(general.txtMax->text(), "900");
    EXPECT_EQ(general.cboMousePointer->currentText(), "99 - vbCustom");
    EXPECT_EQ(general.cboBorderStyle->currentIndex(), 1);
    EXPECT_EQ(general.cboAppearance->currentIndex(), 0);
    EXPECT_EQ(general.cboOLEDropMode->currentIndex(), 1);
    EXPECT_EQ(general.cboOrientation->currentIndex(), 1);
    EXPECT_EQ(general.cboScrolling->currentIndex(), 1);
    EXPECT_FALSE(general.chkEnabled->isChecked());
    // Filling the fields from a control must not count as an edit.
    EXPECT_FALSE(general.Changed());

    xp.SetSelectedControls({&shown});
    EXPECT_EQ(xp.cboUseThemes->currentIndex(), 0);
    EXPECT_FALSE(xp.chkMarqueeRunning->isChecked());
    EXPECT_EQ(xp.txtMarqueeSpeed->text(), "75");

    // Nothing was edited, so applying must leave the control with the values it was loaded with.
    general.Apply();
    EXPECT_EQ(shown.MousePointer(), 99) << "index 16 is written as 99";
    EXPECT_EQ(shown.Min(), 5);
    EXPECT_EQ(shown.Max(), 900);
    EXPECT_EQ(shown.Orientation(), 1);
    EXPECT_FALSE(shown.Enabled());
}

TEST_F(Pages, ApplyWritesThroughTheControlsChecksToTheFirstOnly) {
    // Max 5 is accepted against the loaded Min of 0, and Min 10 is then refused against Max 5. In
    // the opposite order Min 10 would be tested against the old Max of 100.
    Type(general.txtMin, "10");
    Type(general.txtMax, "5");
    Pick(general.cboMousePointer, 11);
    Pick(general.cboScrolling, 1);
    Pick(general.cboBorderStyle, 1);
    general.Apply();
    EXPECT_EQ(bar.Max(), 5) << "Max goes first";
    EXPECT_EQ(bar.Min(), 0) << "then Min 10 is not below it";
    EXPECT_EQ(bar.MousePointer(), 11);
    EXPECT_EQ(bar.Scrolling(), 1);
    EXPECT_EQ(bar.BorderStyle(), 1);
    // Looks at the window as well, since the property alone would not show that the border was put
    // on.
    EXPECT_TRUE(bar.hwnd()->WindowStyle().border);
    EXPECT_EQ(other.Max(), 100) << "only the first selected control";
    EXPECT_EQ(other.Scrolling(), 0);
    EXPECT_FALSE(general.Changed());

    // An emptied box leaves its property; the rest is written.
    general.txtMax->clear();
    Type(general.txtMin, "2");
    general.chkEnabled->click();
    general.Apply();
    EXPECT_EQ(bar.Max(), 5);
    EXPECT_EQ(bar.Min(), 2);
    EXPECT_FALSE(bar.Enabled());
    // The largest signed 32-bit number is 2147483647, so this text has no value that could be
    // written.
    Type(general.txtMax, "99999999999");
    general.Apply();
    EXPECT_EQ(bar.Max(), 5) << "beyond a 32-bit number";

    // The refused speed shares one Apply with two good edits, which must still be written.
    Type(xp.txtMarqueeSpeed, "0");
    xp.chkMarqueeRunning->click();
    Pick(xp.cboUseThemes, 0);
    xp.Apply();
    EXPECT_EQ(bar.MarqueeSpeed(), 50) << "a speed of 0 is dropped by the control";
    EXPECT_FALSE(bar.MarqueeRunning());
    EXPECT_FALSE(bar.UseVisualStyles());
    Type(xp.txtMarqueeSpeed, "120");
    xp.Apply();
    EXPECT_EQ(bar.MarqueeSpeed(), 120);
}

TEST_F(Pages, EveryEditMarksThePageChanged) {
    struct Case {
        const char* name;
        // A reference, so that the edit and the check act on the fixture's own page.
        PropertyPage& page;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"txtMin", general, [this] { Type(general.txtMin, "3"); }},
        {"txtMax", general, [this] { Type(general.txtMax, "3"); }},
        {"a list", general, [this] { Pick(general.cboOrientation, 1); }},
        {"chkEnabled", general, [this] { general.chkEnabled->click(); }},
        {"txtMarqueeSpeed", xp, [this] { Type(xp.txtMarqueeSpeed, "9"); }},
        {"chkMarqueeRunning", xp, [this] { xp.chkMarqueeRunning->click(); }},
        {"cboUseThemes", xp, [this] { Pick(xp.cboUseThemes, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting again clears the mark left by the case before, so each edit has to set it
        // anew.
        c.page.SetSelectedControls({&bar});
        ASSERT_FALSE(c.page.Changed());
        c.edit();
        EXPECT_TRUE(c.page.Changed());
    }
}

TEST(PagesWithoutSelection, DoNothing) {
    // Apply has no control to write to here, first because nothing was ever selected and then
    // because the selection is empty.
    ppPrgBarGeneral general;
    general.Apply();
    general.SetSelectedControls({});
    general.Apply();
    EXPECT_FALSE(general.Changed());
}

} // namespace
