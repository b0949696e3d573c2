#pragma once

#include "controls/TwipsPerPixel.h"

#include <cstdint>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
class StatusWindow;

// Creates and drives a status window in a parent window: simple mode with
// one text, or panels of given widths. The status window lives until the
// object ends. Without a status window (Create not called, or its parent
// gone) every call does nothing and the reads give 0.
class clsStatusBar {
public:
    explicit clsStatusBar(TwipsPerPixel twips = {});
    ~clsStatusBar();

    clsStatusBar(const clsStatusBar&) = delete;
    clsStatusBar& operator=(const clsStatusBar&) = delete;

    // The status window, null before Create.
    StatusWindow* hwnd() const { return window_; }
    // A new status window in the parent, in panel mode with one panel.
    void Create(QWidget* lngParentHandle);
    // Fits the status window along the bottom edge of that window, as wide as it.
    void Resize(QWidget* hWndParent);
    // Twips.
    int32_t Height() const;

    // The text of simple mode.
    void SetText(const QString& strText);
    // The text last given to SetText or SetPanelText.
    QString Text() const { return text_; }

    // 1 simple mode (any value but 0), 0 panel mode.
    void SetStyle(int32_t eStyle);
    int32_t Style() const;

    // Width in pixels of panel Panel (1-based); below 0 or above 255 the
    // panel reaches the right edge. Setting a panel below the last one only
    // drops the panels after it (its width stays).
    void SetPanelWidth(int32_t Panel, int32_t Width);
    void SetPanelText(int32_t Panel, const QString& Text);
    // Pixels.
    void SetMinHeight(int32_t Height);
    int32_t PanelCount() const;

private:
    void SetPartText(int32_t part, const QString& text);

    TwipsPerPixel twips_;
    QPointer<StatusWindow> window_;
    QString text_;
    // The right edge of each panel set so far and the right edge the next
    // panel starts from, pixels.
    QList<int32_t> edges_;
    int32_t runningEdge_ = 0;
};
