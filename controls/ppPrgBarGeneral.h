#pragma once

#include "controls/PropertyPage.h"

// "Allgemein": range, appearance and pointer of a progress bar. Each list's
// index is the property's value, except "99 - vbCustom" at index 16.
class ppPrgBarGeneral : public PropertyPage {
public:
    explicit ppPrgBarGeneral(TwipsPerPixel twips = {}, QWidget* parent = nullptr);

    QLineEdit* txtMin;
    QCheckBox* chkEnabled;
    QLineEdit* txtMax;
    QComboBox* cboMousePointer;
    QComboBox* cboBorderStyle;
    QComboBox* cboAppearance;
    QComboBox* cboOLEDropMode;
    QComboBox* cboOrientation;
    QComboBox* cboScrolling;

protected:
    void SelectionChanged(const ProgressBar& control) override;
    void ApplyChanges(ProgressBar& control) override;
};
