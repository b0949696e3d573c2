/*
 * Builds the property page for visual styles and the marquee's speed and running state, fills it
 * from a progress bar in SelectionChanged and writes it back in ApplyChanges.
 */
#include "controls/ppPrgBarWinXP.h"

#include "controls/ProgressBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Twips.
constexpr int32_t kLabelX = 360;
constexpr int32_t kInputX = 1680;
constexpr int32_t kInputWidth = 2535;

} // namespace

ppPrgBarWinXP::ppPrgBarWinXP(TwipsPerPixel twips, QWidget* parent)
    : PropertyPage(QStringLiteral("Windows XP"), twips, parent) {
    AddLabel(QStringLiteral("Marquee Speed:"), kLabelX, 360);
    txtMarqueeSpeed = AddNumberBox(kInputX, 360, kInputWidth);
    chkMarqueeRunning = AddCheckBox(QStringLiteral("Marquee running"), kInputX, 720, kInputWidth);
    AddLabel(QStringLiteral("Visual Styles:"), kLabelX, 1200);
    cboUseThemes = AddList({"Disabled", "Enabled"}, kInputX, 1200, kInputWidth);
    TakeTabBackground(chkMarqueeRunning);
}

void ppPrgBarWinXP::SelectionChanged(const ProgressBar& control) {
    cboUseThemes->setCurrentIndex(control.UseVisualStyles() ? 1 : 0);
    chkMarqueeRunning->setChecked(control.MarqueeRunning());
    txtMarqueeSpeed->setText(QString::number(control.MarqueeSpeed()));
}

void ppPrgBarWinXP::ApplyChanges(ProgressBar& control) {
    // Only index 1, "Enabled", turns visual styles on; a list with no item chosen counts as
    // disabled.
    control.SetUseVisualStyles(cboUseThemes->currentIndex() == 1);
    control.SetMarqueeRunning(chkMarqueeRunning->isChecked());
    // Unlike the two settings above, which are written each time, the speed is written only if the
    // box holds a whole number.
    if (const auto speed = WholeNumber(txtMarqueeSpeed))
        control.SetMarqueeSpeed(*speed);
}
