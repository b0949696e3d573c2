#pragma once

#include "controls/TwipsPerPixel.h"

#include <cstdint>
#include <optional>
#include <QList>
#include <QPointer>
#include <QWidget>

class ProgressBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// A property page of the form designer for progress bars. It edits the
// first of the selected controls, however many are selected: selecting
// reads that control's properties into the inputs and marks the page
// unchanged; Apply writes the inputs back through the control's own checks.
// Every edit marks the page changed (the designer's Apply button follows
// Changed). The page is laid out in twips.
class PropertyPage : public QWidget {
public:
    static constexpr int32_t kWidthTwips = 6060;
    static constexpr int32_t kHeightTwips = 3435;

    void SetSelectedControls(const QList<ProgressBar*>& controls);
    void Apply();
    bool Changed() const { return changed_; }

protected:
    PropertyPage(const QString& caption, TwipsPerPixel twips, QWidget* parent);

    virtual void SelectionChanged(const ProgressBar& control) = 0;
    virtual void ApplyChanges(ProgressBar& control) = 0;
    void SetChanged() { changed_ = true; }

    // The inputs, placed in twips; each edit of theirs marks the page changed.
    QLabel* AddLabel(const QString& text, int32_t x, int32_t y);
    // Accepts digits only.
    QLineEdit* AddNumberBox(int32_t x, int32_t y, int32_t width);
    QComboBox* AddList(const QStringList& items, int32_t x, int32_t y, int32_t width);
    QCheckBox* AddCheckBox(const QString& text, int32_t x, int32_t y, int32_t width);
    // The page's and one check box's background follow the tab page of the
    // desktop's style.
    void TakeTabBackground(QWidget* checkBox);

    // The whole number a box holds; none for an empty box or one beyond a
    // 32-bit number (its property is then left as it is).
    static std::optional<int32_t> WholeNumber(const QLineEdit* box);

private:
    void Place(QWidget* input, int32_t x, int32_t y, int32_t width, int32_t height);

    TwipsPerPixel twips_;
    QList<QPointer<ProgressBar>> selected_;
    bool changed_ = false;
};
