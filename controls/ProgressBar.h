#pragma once

#include "controls/ProgressWindow.h"
#include "controls/TwipsPerPixel.h"
#include "hooklib/clsHook.h"

#include <cstdint>
#include <QImage>
#include <QPointer>
#include <QWidget>

class PropertyBag;

// The progress bar's mouse events, raised synchronously while the bar's
// window handles the message. Button: 1 left, 2 right, 4 middle, 8 and 16
// the extra buttons (in MouseMove and MouseWheel the sum of those held);
// Shift: 1 Shift, 2 Ctrl, 4 Alt held; X and Y in twips from the bar's
// top-left corner. A handler must not delete the bar (deleteLater it).
class ProgressBarEvents {
public:
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void ClickEx(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void DblClickEx(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void MouseDown(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void MouseUp(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void MouseMove(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void MouseLeave() {}
    virtual void MouseEnter() {}
    virtual void MouseWheel(int32_t /*Button*/, int32_t /*Shift*/, float /*X*/, float /*Y*/,
                            int32_t /*Delta*/) {}

protected:
    ~ProgressBarEvents() = default;
};

// The progress bar control: one progress window behind persisted
// properties. Every property write updates the progress window, and the
// properties that fix its style make a new one. The mouse reaches the
// events through two hooks of the window-hook library: one on the progress
// window, one (for the wheel) on the top-level window the bar sits in.
//
// A new control is in design mode: no hooks, no events, no marquee. A form
// hands it its stored properties with ReadProperties (an empty bag for
// every default), which brings it into run mode.
class ProgressBar : public QWidget, private clsHookEvents {
public:
    static constexpr const char* ProgID = "Kestrune.ProgressBar";
    // OLE colours of the desktop: button face, highlight.
    static constexpr uint32_t kButtonFace = 0x8000000F;
    static constexpr uint32_t kHighlight = 0x8000000D;
    static constexpr int32_t kCustomPointer = 99;

    explicit ProgressBar(TwipsPerPixel twips = {}, QWidget* parent = nullptr);
    ~ProgressBar() override;

    void SetEvents(ProgressBarEvents* events) { events_ = events; }

    // The progress window; null while there is none.
    ProgressWindow* hwnd() const { return window_; }
    QWidget* Container() const { return parentWidget(); }
    // Run mode: the host's ambient user mode as ReadProperties gave it.
    bool UserMode() const { return userMode_; }

    // 0 horizontal, 1 vertical.
    int32_t Orientation() const { return orientation_; }
    void SetOrientation(int32_t value);
    // 0 standard (blocks), 1 smooth.
    int32_t Scrolling() const { return scrolling_; }
    void SetScrolling(int32_t value);
    // Ignored unless below Max; a Value below it is raised to it.
    int32_t Min() const { return min_; }
    void SetMin(int32_t value);
    // Ignored unless above Min; a Value above it is lowered to it.
    int32_t Max() const { return max_; }
    void SetMax(int32_t value);
    // Ignored outside Min to Max, and while a marquee runs.
    int32_t Value() const { return value_; }
    void SetValue(int32_t value);
    bool Marquee() const { return marquee_; }
    void SetMarquee(bool value);
    // OLE colours.
    uint32_t BackColor() const { return backColor_; }
    void SetBackColor(uint32_t value);
    uint32_t BarColor() const { return barColor_; }
    void SetBarColor(uint32_t value);
    // Milliseconds between marquee steps; ignored unless above 0.
    int32_t MarqueeSpeed() const { return marqueeSpeed_; }
    void SetMarqueeSpeed(int32_t value);
    bool MarqueeRunning() const { return marqueeRunning_; }
    void SetMarqueeRunning(bool value);
    // 0 flat, 1 3D; stored, and changes nothing visible.
    int32_t Appearance() const { return appearance_; }
    void SetAppearance(int32_t value);
    // 0 none, 1 fixed single.
    int32_t BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int32_t value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool UseVisualStyles() const { return useVisualStyles_; }
    void SetUseVisualStyles(bool value);
    // The framework's pointer numbers 0 to 15, 99 for MouseIcon.
    int32_t MousePointer() const { return mousePointer_; }
    void SetMousePointer(int32_t value);
    // 0 none, 1 manual.
    int32_t OLEDropMode() const { return oleDropMode_; }
    void SetOLEDropMode(int32_t value);
    QImage MouseIcon() const { return mouseIcon_; }
    void SetMouseIcon(const QImage& value);

    // The stored values, taken as they are (without the checks of writing);
    // then a new progress window in the host's mode.
    void ReadProperties(const PropertyBag& bag, bool userMode = true);
    void WriteProperties(PropertyBag& bag) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Passes the wheel messages of the top-level window to the bar.
    class TopLevelHook : public clsHookEvents {
    public:
        explicit TopLevelHook(clsHook& bar) : bar_(bar) {}
        void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT&) override {
            bar_.RaiseBefore(uMsg, wParam, lParam);
        }

    private:
        clsHook& bar_;
    };

    // Stores a property's new value and updates the window (a new one for
    // the properties that fix its style).
    template <typename T> void Store(T& property, T value, bool newWindow) {
        property = std::move(value);
        UpdateControl(newWindow);
    }
    void UpdateControl(bool newWindow);
    void CreateWindow();
    void ApplyPointer();
    void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) override;
    void Mouse(WM_CONST& uMsg, WPARAM wParam, LPARAM lParam);

    // Calls visit with each persisted property, in the order of reading
    // and writing.
    template <typename Visit> static void ForEachProperty(Visit&& visit);

    TwipsPerPixel twips_;
    ProgressBarEvents* events_ = nullptr;
    QPointer<ProgressWindow> window_;
    bool userMode_ = false;
    bool hover_ = false;   // the pointer rests over the bar
    bool pressed_ = false; // a button went down on the bar and is not released

    int32_t orientation_ = 0;
    int32_t scrolling_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t value_ = 50;
    bool marquee_ = false;
    uint32_t backColor_ = kButtonFace;
    uint32_t barColor_ = kHighlight;
    int32_t marqueeSpeed_ = 50;
    bool marqueeRunning_ = true;
    int32_t appearance_ = 1;
    int32_t borderStyle_ = 0;
    bool enabled_ = true;
    bool useVisualStyles_ = true;
    int32_t mousePointer_ = 1;
    int32_t oleDropMode_ = 0;
    QImage mouseIcon_;

    clsHook controlHook_;
    clsHook topLevelHook_;
    TopLevelHook topLevelSink_;
    QPointer<QWidget> topWindow_;
};
