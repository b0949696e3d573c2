#pragma once

#include "controls/PropertyPage.h"

// "Windows XP": visual styles and the marquee of a progress bar. Marquee
// itself is not on the page: only the designer's property list sets it.
class ppPrgBarWinXP : public PropertyPage {
public:
    explicit ppPrgBarWinXP(TwipsPerPixel twips = {}, QWidget* parent = nullptr);

    QLineEdit* txtMarqueeSpeed;
    QCheckBox* chkMarqueeRunning;
    QComboBox* cboUseThemes; // "Disabled", "Enabled"

protected:
    void SelectionChanged(const ProgressBar& control) override;
    void ApplyChanges(ProgressBar& control) override;
};
