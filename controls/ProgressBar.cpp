/*
 * Wraps a ProgressWindow child in a control that keeps the properties itself and reports mouse
 * events in twips. UpdateControl brings the child into line with the stored fields and replaces it
 * when asked to, since some settings enter only through the style at creation. In user mode one
 * hook watches the child for mouse messages and another watches the top-level window for the
 * wheel. Hooked messages reach Before, which passes them to Mouse under GuardEvent, and Mouse
 * raises the events.
 */
#include "controls/ProgressBar.h"

#include "controls/ProgressWindow.h"
#include "controls/PropertyBag.h"
#include "hooklib/HookEventFilter.h"
#include "platform/EventGuard.h"
#include "platform/vb.h"
#include "shell/common/modCommon.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

namespace {

// The mouse messages the progress window is hooked for, in this order.
constexpr WM_CONST kMouseMessages[] = {
    WM_LBUTTONDOWN,   WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,   WM_RBUTTONUP,
    WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,   WM_MBUTTONUP,     WM_MBUTTONDBLCLK, WM_XBUTTONDOWN,
    WM_XBUTTONUP,     WM_XBUTTONDBLCLK, WM_MOUSEMOVE,     WM_MOUSEHOVER,    WM_MOUSELEAVE,
};

// The values are single bits that add up: left and middle held together give 5.
int32_t ButtonSet(Qt::MouseButtons buttons) {
    int32_t set = 0;
    if (buttons & Qt::LeftButton)
        set |= 1;
    if (buttons & Qt::RightButton)
        set |= 2;
    if (buttons & Qt::MiddleButton)
        set |= 4;
    if (buttons & Qt::XButton1)
        set |= 8;
    if (buttons & Qt::XButton2)
        set |= 16;
    return set;
}

// Also a bit set: Shift with Alt gives 5.
int32_t ShiftSet(Qt::KeyboardModifiers modifiers) {
    int32_t set = 0;
    if (modifiers & Qt::ShiftModifier)
        set |= 1;
    if (modifiers & Qt::ControlModifier)
        set |= 2;
    if (modifiers & Qt::AltModifier)
        set |= 4;
    return set;
}

// The button a button message names.
int32_t MessageButton(WM_CONST uMsg, WPARAM wParam) {
    switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return 4;
    // The X buttons share their messages, and the high word of wParam tells them apart. Moves and
    // the wheel land here too, but Mouse uses the answer only for presses, releases and double
    // clicks.
    default:
        switch (HighWord(wParam)) {
        case XBUTTON1:
            return 8;
        case XBUTTON2:
            return 16;
        default:
            return 0;
        }
    }
}

// The framework's pointer numbers; kCustomPointer and unknown ones are not listed.
bool PointerShape(int32_t pointer, Qt::CursorShape& shape) {
    static constexpr Qt::CursorShape kShapes[] = {
        Qt::ArrowCursor,     // 0 default (not used: the surface takes its parent's)
        Qt::ArrowCursor,     // 1 arrow
        Qt::CrossCursor,     // 2 cross
        Qt::IBeamCursor,     // 3 I-beam
        Qt::ArrowCursor,     // 4 icon: no such pointer here
        Qt::SizeAllCursor,   // 5 size
        Qt::SizeBDiagCursor, // 6 size NE-SW
        Qt::SizeVerCursor,   // 7 size N-S
        Qt::SizeFDiagCursor, // 8 size NW-SE
        Qt::SizeHorCursor,   // 9 size W-E
        Qt::UpArrowCursor,   // 10 up arrow
        Qt::WaitCursor,      // 11 hourglass
        Qt::ForbiddenCursor, // 12 no drop
        Qt::BusyCursor,      // 13 arrow and hourglass
        Qt::WhatsThisCursor, // 14 arrow and question mark
        Qt::SizeAllCursor,   // 15 size all
    };
    // On false, shape is left unset, so callers may read it only after true. Pointer 0 is refused
    // on purpose: ApplyPointer then falls back to the parent's cursor.
    if (pointer < 1 || pointer >= int32_t(std::size(kShapes)))
        return false;
    shape = kShapes[pointer];
    return true;
}

} // namespace

// The single list of persisted fields. Reading and writing both walk it, which keeps their keys
// and defaults the same; a new persisted property needs just one entry here.
template <typename Visit> void ProgressBar::ForEachProperty(Visit&& visit) {
    using B = ProgressBar;
    visit(PersistedProperty<B, int32_t>{"Orientation", &B::orientation_, 0});
    visit(PersistedProperty<B, int32_t>{"Scrolling", &B::scrolling_, 0});
    visit(PersistedProperty<B, int32_t>{"Min", &B::min_, 0});
    visit(PersistedProperty<B, int32_t>{"Max", &B::max_, 100});
    visit(PersistedProperty<B, int32_t>{"Value", &B::value_, 50});
    visit(PersistedProperty<B, bool>{"Marquee", &B::marquee_, false});
    visit(PersistedProperty<B, uint32_t>{"BackColor", &B::backColor_, kButtonFace});
    visit(PersistedProperty<B, uint32_t>{"BarColor", &B::barColor_, kHighlight});
    visit(PersistedProperty<B, int32_t>{"MarqueeSpeed", &B::marqueeSpeed_, 50});
    visit(PersistedProperty<B, bool>{"MarqueeRunning", &B::marqueeRunning_, true});
    visit(PersistedProperty<B, int32_t>{"Appearance", &B::appearance_, 1, true});
    visit(PersistedProperty<B, int32_t>{"BorderStyle", &B::borderStyle_, 0, true});
    visit(PersistedProperty<B, bool>{"Enabled", &B::enabled_, true, true});
    visit(PersistedProperty<B, bool>{"UseVisualStyles", &B::useVisualStyles_, true, true});
    visit(PersistedProperty<B, int32_t>{"MousePointer", &B::mousePointer_, 1});
    visit(PersistedProperty<B, int32_t>{"OLEDropMode", &B::oleDropMode_, 0, true});
    visit(PersistedProperty<B, QImage>{"MouseIcon", &B::mouseIcon_, QImage(), true});
}

ProgressBar::ProgressBar(TwipsPerPixel twips, QWidget* parent)
    : QWidget(parent), twips_(twips), controlHook_(this), topLevelSink_(controlHook_) {
    topLevelHook_.SetEventSink(&topLevelSink_);
    // No window exists yet, so this creates the first one even though false is passed.
    UpdateControl(false);
}

ProgressBar::~ProgressBar() {
    // The hooks are taken down before window_ is deleted, so no message from the dying window
    // reaches a half-destroyed control.
    topLevelHook_.DestroyHook();
    controlHook_.DestroyHook();
    delete window_;
}

void ProgressBar::ReadProperties(const PropertyBag& bag, bool userMode) {
    ForEachProperty([&](const auto& property) { property.Read(bag, *this); });
    // Must be set before UpdateControl, because CreateWindow reads it to choose the marquee style
    // and to decide on hooking. The window is rebuilt for the same reason.
    userMode_ = userMode;
    UpdateControl(true);
}

void ProgressBar::WriteProperties(PropertyBag& bag) const {
    ForEachProperty([&](const auto& property) { property.Write(bag, *this); });
}

// Border, direction, smoothness and marquee go in through the constructor's style, so a change to
// one of them reaches the screen only with a new window.
void ProgressBar::CreateWindow() {
    ProgressWindow::Style style;
    style.border = borderStyle_ == 1;
    style.vertical = orientation_ == 1;
    style.smooth = scrolling_ != 0;
    style.marquee = marquee_ && marqueeRunning_ && userMode_;
    window_ = new ProgressWindow(this, style);
    window_->setGeometry(rect());
    window_->show();
    // Outside user mode the child stays unhooked and its mouse messages raise no events.
    if (!userMode_)
        return;
    controlHook_.CreateHook(window_.data());
    for (WM_CONST message : kMouseMessages)
        controlHook_.AddMessage(message);
}

// Passing true discards the present child first; with false it is kept and only its settings are
// renewed.
void ProgressBar::UpdateControl(bool newWindow) {
    if (newWindow && window_) {
        controlHook_.DestroyHook();
        // The hook had to let go of the window first. Deleting it clears the guarded pointer, so
        // the test below creates the replacement.
        delete window_;
    }
    if (!window_)
        CreateWindow();
    window_->SetVisualStyles(useVisualStyles_);
    // A marquee takes neither colours nor range from here. When it is stopped, or outside user
    // mode, the bar rests at the minimum.
    if (marquee_) {
        if (userMode_ && marqueeRunning_)
            window_->SetMarquee(true, marqueeSpeed_);
        else
            window_->SetPos(min_);
    } else {
        window_->SetBkColor(modCommon::TranslateColor(backColor_));
        window_->SetBarColor(modCommon::TranslateColor(barColor_));
        // The range goes in before the position, which is counted within it.
        window_->SetRange(min_, max_);
        window_->SetPos(value_);
    }
    window_->setEnabled(enabled_);
    ApplyPointer();
    setAcceptDrops(oleDropMode_ == 1);
}

// A custom pointer without an image is not in PointerShape's table, so it ends in unsetCursor and
// the parent's cursor shows.
void ProgressBar::ApplyPointer() {
    Qt::CursorShape shape;
    if (mousePointer_ == kCustomPointer && !mouseIcon_.isNull())
        setCursor(QCursor(QPixmap::fromImage(mouseIcon_)));
    else if (PointerShape(mousePointer_, shape))
        setCursor(shape);
    else
        unsetCursor();
}

void ProgressBar::SetOrientation(int32_t value) {
    Store(orientation_, value, true);
}

void ProgressBar::SetScrolling(int32_t value) {
    Store(scrolling_, value, true);
}

// Keeps Min below Max by ignoring a value that would break this, and lifts Value if needed: with 0
// to 100 and Value 50, SetMin(60) makes Value 60, while SetMin(100) does nothing.
void ProgressBar::SetMin(int32_t value) {
    if (value >= max_)
        return;
    min_ = value;
    value_ = std::max(value_, min_);
    UpdateControl(false);
}

// The counterpart of SetMin: with Min 0 and Value 50, SetMax(30) lowers Value to 30. The order of
// calls matters when a range moves: from 0 to 100 up to 200 to 300, Max must be set first, since
// SetMin(200) is ignored while Max is 100.
void ProgressBar::SetMax(int32_t value) {
    if (value <= min_)
        return;
    max_ = value;
    value_ = std::min(value_, max_);
    UpdateControl(false);
}

void ProgressBar::SetValue(int32_t value) {
    // A value outside the range is ignored, not clamped: 150 in 0 to 100 leaves the old one. The
    // same holds for any value while a marquee runs.
    if (value >= min_ && value <= max_ && !(marquee_ && marqueeRunning_))
        Store(value_, value, false);
}

void ProgressBar::SetMarquee(bool value) {
    Store(marquee_, value, true);
}

void ProgressBar::SetBackColor(uint32_t value) {
    Store(backColor_, value, false);
}

void ProgressBar::SetBarColor(uint32_t value) {
    Store(barColor_, value, false);
}

void ProgressBar::SetMarqueeSpeed(int32_t value) {
    // Zero and negative speeds are ignored and the previous speed stays.
    if (value > 0)
        Store(marqueeSpeed_, value, false);
}

void ProgressBar::SetMarqueeRunning(bool value) {
    Store(marqueeRunning_, value, false);
}

void ProgressBar::SetAppearance(int32_t value) {
    Store(appearance_, value, true);
}

void ProgressBar::SetBorderStyle(int32_t value) {
    Store(borderStyle_, value, true);
}

void ProgressBar::SetEnabled(bool value) {
    Store(enabled_, value, false);
}

void ProgressBar::SetUseVisualStyles(bool value) {
    Store(useVisualStyles_, value, false);
}

void ProgressBar::SetMousePointer(int32_t value) {
    Store(mousePointer_, value, false);
}

void ProgressBar::SetOLEDropMode(int32_t value) {
    Store(oleDropMode_, value, false);
}

void ProgressBar::SetMouseIcon(const QImage& value) {
    Store(mouseIcon_, value, false);
}

void ProgressBar::resizeEvent(QResizeEvent*) {
    // The child has no layout, so its size must follow the control's here.
    if (window_)
        window_->setGeometry(rect());
}

// The wheel goes to the window Qt gives it, which passes it up to the
// top-level window when it has no use for it: there the bar hears of it.
void ProgressBar::showEvent(QShowEvent*) {
    // Hooking waits for the first show, when the control sits in its final window and window()
    // finds the real top level. topWindow_ being set keeps later shows from hooking again.
    if (!userMode_ || topWindow_)
        return;
    topWindow_ = window();
    topLevelHook_.CreateHook(topWindow_.data());
    topLevelHook_.AddMessage(WM_MOUSEWHEEL);
}

// uMsg is handed on by reference so that Mouse can replace the message.
void ProgressBar::Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT&) {
    GuardEvent("ProgressBar", [&] { Mouse(uMsg, wParam, lParam); });
}

void ProgressBar::Mouse(WM_CONST& uMsg, WPARAM wParam, LPARAM lParam) {
    // An empty receiver stands in when no events object is set, which spares a null test at every
    // call below.
    static struct : ProgressBarEvents {
    } none;
    ProgressBarEvents& on = events_ ? *events_ : none;
    if (!window_)
        return;
    const int32_t held = ButtonSet(HookEventFilter::MessageButtons());
    const int32_t shift = ShiftSet(HookEventFilter::MessageModifiers());
    // Mouse messages carry the position in the window's pixels, the wheel
    // on the screen.
    const QPoint carried(LowWord(lParam), HighWord(lParam));
    const QPoint screen = uMsg == WM_MOUSEWHEEL ? carried : window_->mapToGlobal(carried);
    // Both kinds of position pass through screen coordinates, so from here on client is relative
    // to the bar whatever the message was.
    const QPoint client = window_->mapFromGlobal(screen);
    // At 15 twips per pixel, 10 pixels are reported as 150.
    const float X = float(client.x() * twips_.X);
    const float Y = float(client.y() * twips_.Y);
    const int32_t button = MessageButton(uMsg, wParam);
    switch (uMsg) {
    case WM_MOUSEMOVE:
        on.MouseMove(held, shift, X, Y);
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        // One flag serves all buttons: with two held down, the first release clears it and only
        // that one can count as a click.
        pressed_ = true;
        on.MouseDown(button, shift, X, Y);
        return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
        // Qt hands the release to the window the button went down on, even
        // outside it; only one over the bar is a click.
        const bool click = std::exchange(pressed_, false) && window_->rect().contains(client);
        on.MouseUp(button, shift, X, Y);
        // click was settled before MouseUp ran, so nothing the handler does to the window can
        // change it, and window_ is not touched again.
        if (click) {
            on.Click();
            on.ClickEx(button, shift, X, Y);
        }
        return;
    }
    // pressed_ is not set here, so the release that ends a double click raises MouseUp without
    // another Click.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
        on.DblClick();
        on.DblClickEx(button, shift, X, Y);
        return;
    case WM_MOUSEWHEEL:
        // The hook sees the wheel for the whole top-level window; only a turn with the pointer
        // over the bar belongs here, and others go on unchanged.
        if (QApplication::widgetAt(screen) != window_)
            return;
        // Written before the handler runs, so the message is already taken out if the handler
        // throws.
        uMsg = WM_NULL;
        // A wheel notch is 120 units, so 240 is reported as 2.
        on.MouseWheel(held, shift, X, Y, vb::CLng(HighWord(wParam) / 120.0));
        return;
    case WM_MOUSEHOVER:
        // Repeated hover messages raise MouseEnter once, until a leave message resets the flag.
        if (!std::exchange(hover_, true))
            on.MouseEnter();
        return;
    case WM_MOUSELEAVE:
        hover_ = false;
        on.MouseLeave();
        return;
    default:
        return;
    }
}
