/*
 * Builds the general property page of a progress bar and moves values between its inputs and the
 * control. SelectionChanged fills the inputs from the control, and ApplyChanges writes them back.
 * Both rely on a list's index being the property value itself, with the custom mouse pointer as
 * the one exception, translated in each direction. An input without a usable value leaves its
 * property as it is.
 */
#include "controls/ppPrgBarGeneral.h"

#include "controls/ProgressBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Twips: the columns of labels and inputs, the first row and the rows' pitch.
constexpr int32_t kLabelX = 360;
constexpr int32_t kInputX = 1680;
constexpr int32_t kInputWidth = 2535;
constexpr int32_t kCheckX = 4680;
constexpr int32_t kCheckWidth = 1260;
constexpr int32_t kRowPitch = 360;

// Rows count from 1 at the top: Row(3) is 1080 twips, which is 72 pixels at 15 twips per pixel.
constexpr int32_t Row(int n) {
    return kRowPitch * n;
}

// The list index of "99 - vbCustom".
constexpr int kCustomIndex = 16;

// The pointer values 0 to 15 are their own index, and the custom pointer sits right after them at
// 16. Any other value, 16 itself included, gives -1, so the list shows no item.
int PointerIndex(int32_t pointer) {
    if (pointer == ProgressBar::kCustomPointer)
        return kCustomIndex;
    return pointer >= 0 && pointer < kCustomIndex ? pointer : -1;
}

// Runs write with the list's index unless the list shows no item.
template <typename Write> void FromList(const QComboBox* list, Write write) {
    // An index of -1 means no item is chosen. Skipping the write keeps a pointer value the list
    // cannot show from being overwritten when the page is applied.
    if (list->currentIndex() >= 0)
        write(list->currentIndex());
}

} // namespace

ppPrgBarGeneral::ppPrgBarGeneral(TwipsPerPixel twips, QWidget* parent)
    : PropertyPage(QStringLiteral("Allgemein"), twips, parent) {
    AddLabel(QStringLiteral("Min:"), kLabelX, Row(1));
    txtMin = AddNumberBox(kInputX, Row(1), kInputWidth);
    chkEnabled = AddCheckBox(QStringLiteral("Enabled"), kCheckX, Row(1), kCheckWidth);
    AddLabel(QStringLiteral("Max:"), kLabelX, Row(2));
    txtMax = AddNumberBox(kInputX, Row(2), kInputWidth);
    AddLabel(QStringLiteral("MousePointer:"), kLabelX, Row(3));
    // The position of an entry is what gets written to the control, not the number in its caption.
    // Entries must therefore stay in this order, and a new one before the last also moves
    // kCustomIndex.
    cboMousePointer =
        AddList({"0 - vbDefault", "1 - vbArrow", "2 - vbCross", "3 - vbIBeam", "4 - vbIcon",
                 "5 - vbSize", "6 - vbSizeNESW", "7 - vbSizeNS", "8 - vbSizeNWSE", "9 - vbSizeEW",
                 "10 - vbUpArrow", "11 - vbHourglass", "12 - vbNoDrop", "13 - vbArrowHourglass",
                 "14 - vbArrowQuestion", "15 - vbSizeAll", "99 - vbCustom"},
                kInputX, Row(3), kInputWidth);
    AddLabel(QStringLiteral("BorderStyle:"), kLabelX, Row(4));
    cboBorderStyle = AddList({"0 - ccNone", "1 - ccFixedSingle"}, kInputX, Row(4), kInputWidth);
    AddLabel(QStringLiteral("Appearance:"), kLabelX, Row(5));
    cboAppearance = AddList({"0 - ccFlat", "1 - cc3d"}, kInputX, Row(5), kInputWidth);
    AddLabel(QStringLiteral("OLEDropMode:"), kLabelX, Row(6));
    cboOLEDropMode =
        AddList({"0 - ccOLEDropNone", "1 - ccOLEDropManual"}, kInputX, Row(6), kInputWidth);
    AddLabel(QStringLiteral("Orientation:"), kLabelX, Row(7));
    cboOrientation = AddList({"0 - ccOrientationHorizontal", "1 - ccOrientationVertical"}, kInputX,
                             Row(7), kInputWidth);
    AddLabel(QStringLiteral("Scrolling:"), kLabelX, Row(8));
    cboScrolling =
        AddList({"0 - ccScrollingStandard", "1 - ccScrollingSmooth"}, kInputX, Row(8), kInputWidth);
    TakeTabBackground(chkEnabled);
}

void ppPrgBarGeneral::SelectionChanged(const ProgressBar& control) {
    cboAppearance->setCurrentIndex(control.Appearance());
    cboBorderStyle->setCurrentIndex(control.BorderStyle());
    cboOLEDropMode->setCurrentIndex(control.OLEDropMode());
    cboScrolling->setCurrentIndex(control.Scrolling());
    cboMousePointer->setCurrentIndex(PointerIndex(control.MousePointer()));
    cboOrientation->setCurrentIndex(control.Orientation());
    chkEnabled->setChecked(control.Enabled());
    txtMax->setText(QString::number(control.Max()));
    txtMin->setText(QString::number(control.Min()));
}

// Max goes first, so that a new range above the old one is not refused.
void ppPrgBarGeneral::ApplyChanges(ProgressBar& control) {
    // Text that gives no whole number leaves the property alone. Going from 0-100 to 200-300, Max
    // becomes 300 first; otherwise Min 200 would meet the old Max of 100.
    if (const auto max = WholeNumber(txtMax))
        control.SetMax(*max);
    if (const auto min = WholeNumber(txtMin))
        control.SetMin(*min);
    FromList(cboAppearance, [&](int i) { control.SetAppearance(i); });
    FromList(cboBorderStyle, [&](int i) { control.SetBorderStyle(i); });
    FromList(cboOLEDropMode, [&](int i) { control.SetOLEDropMode(i); });
    FromList(cboScrolling, [&](int i) { control.SetScrolling(i); });
    // The reverse of PointerIndex: index 16 becomes the custom pointer's value, and the other
    // indexes pass unchanged.
    FromList(cboMousePointer, [&](int i) {
        control.SetMousePointer(i == kCustomIndex ? ProgressBar::kCustomPointer : i);
    });
    FromList(cboOrientation, [&](int i) { control.SetOrientation(i); });
    control.SetEnabled(chkEnabled->isChecked());
}
