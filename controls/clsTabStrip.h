#pragma once

#include "controls/TwipsPerPixel.h"
#include "hooklib/clsHook.h"

#include <cstdint>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QTabBar>

class QWidget;

// The tab strip's events, raised synchronously from its parent window's
// messages.
class clsTabStripEvents {
public:
    // The selection changed; mIndex is the 0-based index of the new tab.
    virtual void TabClick(int32_t mIndex) { Q_UNUSED(mIndex) }
    // The parent is about to paint; Index is the tab TabClick reported last.
    virtual void Paint(int32_t Index) { Q_UNUSED(Index) }
    // The parent's other hooked message, WM_CTLCOLORSTATIC. A handler that
    // leaves lngReturnValue non-zero, or uMsg WM_NULL, keeps it from the
    // parent's own procedure.
    virtual void ForwardMsg(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam,
                            LRESULT& lngReturnValue) {
        Q_UNUSED(uMsg)
        Q_UNUSED(wParam)
        Q_UNUSED(lParam)
        Q_UNUSED(lngReturnValue)
    }

protected:
    ~clsTabStripEvents() = default;
};

// Creates a tab control in a parent window and reports its tab changes by
// hooking the parent: the tab control tells its parent of a new selection
// with WM_NOTIFY (TCN_SELCHANGE), as every tab control does, and the strip
// takes every such notification arriving at the parent as its own. The hook
// and the tab control live until the object ends. Without a tab control
// (Create not called, or its parent gone) calls do nothing and reads give 0.
class clsTabStrip : private clsHookEvents {
public:
    static constexpr int32_t TCN_SELCHANGE = -551;
    static constexpr quintptr kChildId = 1;

    explicit clsTabStrip(TwipsPerPixel twips = {}, clsTabStripEvents* events = nullptr);
    ~clsTabStrip() override;

    clsTabStrip(const clsTabStrip&) = delete;
    clsTabStrip& operator=(const clsTabStrip&) = delete;

    void SetEvents(clsTabStripEvents* events) { events_ = events; }

    // A tab control at (X, Y) with Width x Height pixels in the parent, which
    // is hooked for WM_PAINT, WM_NOTIFY and WM_CTLCOLORSTATIC.
    void Create(QWidget* lngParent, int32_t X, int32_t Y, int32_t Width, int32_t Height);
    // Inserts a tab at Index (-1: after the last) and answers the index it
    // took. hIcon names a picture of an image list; the strip has none, so no
    // picture shows.
    int32_t AddTab(const QString& Text, int32_t Index = -1, int32_t hIcon = 0);
    int32_t Tabs() const;

    // The captions take the font's name and its size rounded to whole
    // points; bold and italic are not used.
    void SetFont(const QFont& font);
    QFont Font() const { return font_; }

    // Twips; -1 keeps a value.
    void Move(int32_t lngLeft, int32_t lngTop, int32_t lngWidth, int32_t lngHeight);
    // Twips, in the parent's client area.
    int32_t Height() const;
    int32_t Width() const;
    float Left() const;
    int32_t Top() const;
    void SetTop(int32_t lngTop);
    void SetWidth(int32_t lngWidth);
    void SetHeight(int32_t lngHeight);

    QTabBar* hwnd() const { return tabs_; }

private:
    void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) override;
    // The tab control's notice of a new selection, sent to its parent.
    void NotifySelectionChange();

    TwipsPerPixel twips_;
    clsTabStripEvents* events_;
    QFont font_;
    QPointer<QTabBar> tabs_;
    QPointer<QWidget> parent_;
    int32_t lastIndex_ = 0;
    // A tab being inserted makes no selection change of the user's.
    bool inserting_ = false;
    clsHook cSubClassing;
};
