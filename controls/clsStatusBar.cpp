#include "controls/clsStatusBar.h"

#include "controls/StatusWindow.h"

clsStatusBar::clsStatusBar(TwipsPerPixel twips) : twips_(twips) {}

clsStatusBar::~clsStatusBar() {
    delete window_;
}

void clsStatusBar::Create(QWidget* lngParentHandle) {
    delete window_;
    if (!lngParentHandle)
        return;
    window_ = new StatusWindow(lngParentHandle);
    window_->show();
}

void clsStatusBar::Resize(QWidget* hWndParent) {
    if (!window_ || !hWndParent)
        return;
    const int height = window_->height();
    window_->setGeometry(0, hWndParent->height() - height, hWndParent->width(), height);
}

int32_t clsStatusBar::Height() const {
    return window_ ? window_->height() * twips_.Y : 0;
}

void clsStatusBar::SetPartText(int32_t part, const QString& text) {
    if (window_)
        window_->SetText(part, text);
    text_ = text;
}

void clsStatusBar::SetText(const QString& strText) {
    SetPartText(StatusWindow::kSimplePart, strText);
}

void clsStatusBar::SetPanelText(int32_t Panel, const QString& Text) {
    SetPartText(Panel - 1, Text);
}

void clsStatusBar::SetStyle(int32_t eStyle) {
    if (window_)
        window_->SetSimple(eStyle != 0);
}

int32_t clsStatusBar::Style() const {
    return window_ && window_->IsSimple() ? 1 : 0;
}

void clsStatusBar::SetPanelWidth(int32_t Panel, int32_t Width) {
    // Beyond the status window's limit of parts nothing is set, and the list
    // does not grow.
    if (!window_ || Panel < 1 || Panel > StatusWindow::kMaxParts)
        return;
    if (Width < 0 || Width > 255)
        Width = -1;
    if (Panel >= window_->Parts()) {
        edges_.resize(Panel);
        // A panel to the right edge leaves the running edge where it was, so
        // that it does not shift the edges of the panels after it.
        if (Width == -1) {
            edges_[Panel - 1] = -1;
        } else {
            runningEdge_ += Width;
            edges_[Panel - 1] = runningEdge_;
        }
    }
    window_->SetParts(Panel, edges_);
}

void clsStatusBar::SetMinHeight(int32_t Height) {
    if (window_)
        window_->SetMinHeight(Height);
}

int32_t clsStatusBar::PanelCount() const {
    return window_ ? window_->Parts() : 0;
}
