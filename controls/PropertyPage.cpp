/*
 * Carries values between a page's inputs and the first selected progress bar, with derived pages
 * supplying the actual transfer in SelectionChanged and ApplyChanges. The helpers build inputs
 * whose user edits set the changed flag; selecting controls or applying clears it.
 */
#include "controls/PropertyPage.h"

#include "controls/ProgressBar.h"
#include "shell/common/modCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Heights of the inputs, twips.
constexpr int32_t kLabelHeight = 255;
constexpr int32_t kInputHeight = 315;
// The desktop's colour of a tab page's face (system colour 4).
constexpr uint32_t kTabFace = 0x80000004;

} // namespace

PropertyPage::PropertyPage(const QString& caption, TwipsPerPixel twips, QWidget* parent)
    : QWidget(parent), twips_(twips) {
    setWindowTitle(caption);
    setFixedSize(kWidthTwips / twips.X, kHeightTwips / twips.Y);
}

void PropertyPage::SetSelectedControls(const QList<ProgressBar*>& controls) {
    selected_.clear();
    // The list holds guarded pointers, which turn null when a control is deleted while the page is
    // still open.
    for (ProgressBar* control : controls)
        selected_ << control;
    if (!selected_.isEmpty() && selected_.front())
        SelectionChanged(*selected_.front());
    // Cleared after the inputs are filled, so that a change flagged during SelectionChanged does
    // not count as an edit.
    changed_ = false;
}

void PropertyPage::Apply() {
    // With the first control gone nothing is written and the page stays marked as changed.
    if (selected_.isEmpty() || !selected_.front())
        return;
    ApplyChanges(*selected_.front());
    changed_ = false;
}

void PropertyPage::Place(QWidget* input, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Position and size are converted separately for each axis; at 15 twips per pixel a height of
    // 315 becomes 21 pixels. The factors must not be 0.
    input->setGeometry(x / twips_.X, y / twips_.Y, width / twips_.X, height / twips_.Y);
}

QLabel* PropertyPage::AddLabel(const QString& text, int32_t x, int32_t y) {
    auto* label = new QLabel(text, this);
    Place(label, x, y, 1275, kLabelHeight);
    return label;
}

QLineEdit* PropertyPage::AddNumberBox(int32_t x, int32_t y, int32_t width) {
    auto* box = new QLineEdit(this);
    // The pattern lets an empty box and any number of digits pass, so WholeNumber still has to
    // check the result. A minus sign cannot be typed.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
    Place(box, x, y, width, kInputHeight);
    // textEdited, like activated and clicked below, is raised by the user's input and not by
    // setting the value in code, so filling the inputs leaves the page unchanged.
    connect(box, &QLineEdit::textEdited, this, [this] { SetChanged(); });
    return box;
}

QComboBox* PropertyPage::AddList(const QStringList& items, int32_t x, int32_t y, int32_t width) {
    auto* list = new QComboBox(this);
    list->addItems(items);
    Place(list, x, y, width, kInputHeight);
    connect(list, &QComboBox::activated, this, [this] { SetChanged(); });
    return list;
}

QCheckBox* PropertyPage::AddCheckBox(const QString& text, int32_t x, int32_t y, int32_t width) {
    auto* box = new QCheckBox(text, this);
    Place(box, x, y, width, kLabelHeight);
    connect(box, &QCheckBox::clicked, this, [this] { SetChanged(); });
    return box;
}

void PropertyPage::TakeTabBackground(QWidget* checkBox) {
    if (!modCommon::ThemeActive())
        return;
    const QColor face = modCommon::ColorOfRef(modCommon::TranslateColor(kTabFace));
    for (QWidget* widget : {static_cast<QWidget*>(this), checkBox}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, face);
        widget->setPalette(palette);
        // A child widget does not paint its Window colour by itself; without this the new palette
        // colour would not show.
        widget->setAutoFillBackground(true);
    }
}

std::optional<int32_t> PropertyPage::WholeNumber(const QLineEdit* box) {
    bool ok = false;
    // 2147483647 is the largest number accepted; 2147483648 makes toInt fail and yields no value.
    const int32_t value = box->text().toInt(&ok, 10);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}
