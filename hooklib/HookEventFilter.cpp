/*
 * Turns a widget's Qt events into window messages and sends them through WindowProc, where hooks
 * can see, change or stop them. Attach gives the widget one filter, whose registered procedure
 * only sets passedOn_; Send reports that flag, and eventFilter uses it to decide whether a
 * translated mouse or activation event still reaches the widget. Moves and resizes instead carry a
 * RECT, and a handler's changes to it are applied to the window afterwards, while applying_ mutes
 * the events this causes. lastFrame_ is the frame that the next move or resize is compared with.
 */
#include "hooklib/HookEventFilter.h"

#include "hooklib/WindowProc.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

namespace {

// QRect::right() is the last pixel inside, RECT's right one past it, so the far edges come from
// left + width: a QRect at 10, 100 wide, has right() 109 and gives 110.
RECT ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Infers the dragged edge from the sides that moved. Top is tested before bottom and left before
// right, so a frame that moved on all sides gives WMSZ_TOPLEFT; if none moved, the answer is
// WMSZ_RIGHT. Going from 0..99 to -10..99 across gives WMSZ_LEFT.
int32_t SizingEdge(const QRect& before, const QRect& now) {
    const bool left = now.left() != before.left();
    const bool top = now.top() != before.top();
    const bool bottom = now.bottom() != before.bottom();
    if (top)
        return left ? WMSZ_TOPLEFT : (now.right() != before.right() ? WMSZ_TOPRIGHT : WMSZ_TOP);
    if (bottom)
        return left ? WMSZ_BOTTOMLEFT
                    : (now.right() != before.right() ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM);
    return left ? WMSZ_LEFT : WMSZ_RIGHT;
}

// Left button with Shift gives 0x1 | 0x4 = 0x5. All flags lie below 0x10000, so a caller can add a
// wheel step or X button number in the high word.
WPARAM KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM v = 0;
    if (buttons & Qt::LeftButton)
        v |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        v |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        v |= MK_MBUTTON;
    if (buttons & Qt::XButton1)
        v |= MK_XBUTTON1;
    if (buttons & Qt::XButton2)
        v |= MK_XBUTTON2;
    if (mods & Qt::ShiftModifier)
        v |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        v |= MK_CONTROL;
    return v;
}

// The message of a button event: {down, up, double click} by button.
WM_CONST ButtonMessage(QEvent::Type type, Qt::MouseButton button) {
    const int column = type == QEvent::MouseButtonPress     ? 0
                       : type == QEvent::MouseButtonRelease ? 1
                                                            : 2;
    static constexpr WM_CONST left[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    static constexpr WM_CONST right[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
    static constexpr WM_CONST middle[] = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
    static constexpr WM_CONST extra[] = {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK};
    switch (button) {
    case Qt::LeftButton:
        return left[column];
    case Qt::RightButton:
        return right[column];
    case Qt::MiddleButton:
        return middle[column];
    case Qt::XButton1:
    case Qt::XButton2:
        return extra[column];
    default:
        // Mouse takes this as no message to send and leaves the event to the widget.
        return WM_NULL;
    }
}

// The input event whose message is being handled, innermost first.
thread_local const QInputEvent* tCurrentInput = nullptr;

// Makes an input event the current one while its message is sent.
class CurrentInput {
public:
    // A Leave event is no QInputEvent, so the cast gives null and the key state falls back to the
    // application's. The outer event is kept because a handler may cause another event before this
    // one is done.
    explicit CurrentInput(const QEvent* event)
        : outer_(std::exchange(tCurrentInput, dynamic_cast<const QInputEvent*>(event))) {}
    ~CurrentInput() { tCurrentInput = outer_; }
    CurrentInput(const CurrentInput&) = delete;
    CurrentInput& operator=(const CurrentInput&) = delete;

private:
    const QInputEvent* outer_;
};

} // namespace

Qt::MouseButtons HookEventFilter::MessageButtons() {
    if (const auto* pointer = dynamic_cast<const QSinglePointEvent*>(tCurrentInput))
        return pointer->buttons();
    return QGuiApplication::mouseButtons();
}

Qt::KeyboardModifiers HookEventFilter::MessageModifiers() {
    return tCurrentInput ? tCurrentInput->modifiers() : QGuiApplication::keyboardModifiers();
}

HWND HookEventFilter::Attach(QWidget* widget) {
    if (!widget)
        return 0;
    // A second filter would send each message twice. Only direct children count, as a child widget
    // may have a filter of its own.
    if (!widget->findChild<HookEventFilter*>(QString(), Qt::FindDirectChildrenOnly))
        new HookEventFilter(widget);
    return HandleOf(widget);
}

HookEventFilter::HookEventFilter(QWidget* widget)
    : QObject(widget), widget_(widget), handle_(HandleOf(widget)),
      lastFrame_(widget->frameGeometry()) {
    steady_.start();
    // The widget's own procedure: the Qt event goes on to the widget.
    WindowProc::RegisterWindow(handle_, [this](HWND, WM_CONST, WPARAM, LPARAM) -> LRESULT {
        passedOn_ = true;
        return 0;
    });
    // Without tracking, a child widget gets mouse moves only while a button is held.
    if (!widget->isWindow())
        widget->setMouseTracking(true);
    // Comes after the registration: with no procedure to set passedOn_, a mouse event would be
    // withheld from the widget.
    widget->installEventFilter(this);
}

HookEventFilter::~HookEventFilter() {
    WindowProc::UnregisterWindow(handle_);
}

// A handler may cause a nested Send. The outer flag is set aside and put back on return, so the
// inner result does not pass for the outer one.
bool HookEventFilter::Send(WM_CONST uMsg, WPARAM wParam, LPARAM lParam) {
    const bool outer = std::exchange(passedOn_, false);
    WindowProc::SendMessage(handle_, uMsg, wParam, lParam);
    return std::exchange(passedOn_, outer);
}

// The gap counts from the latest call, not from the start of the drag: calls at 0, 300 and 600 ms
// send one message, and one at 1100 ms sends another. The field starts at -401 so that the first
// call passes the test.
void HookEventFilter::EnterSizeMove() {
    const qint64 now = steady_.elapsed();
    if (now - lastSizeMoveMs_ > kSizeMoveGapMs)
        Send(WM_ENTERSIZEMOVE, 0, 0);
    lastSizeMoveMs_ = now;
}

void HookEventFilter::MinMaxInfo() {
    // Track sizes count the whole window, Qt's limits the client area. With a frame adding 16 by
    // 39, a minimum of 200 by 100 goes out as 216 by 139, and a handler's 316 by 239 comes back as
    // 300 by 200.
    const QSize extra = widget_->frameGeometry().size() - widget_->size();
    const QRect avail = widget_->screen() ? widget_->screen()->availableGeometry() : QRect();
    MINMAXINFO info;
    info.ptMaxSize = {avail.width(), avail.height()};
    info.ptMaxPosition = {avail.left(), avail.top()};
    const QSize minSize = widget_->minimumSize() + extra;
    const QSize maxSize = widget_->maximumSize().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    info.ptMinTrackSize = {minSize.width(), minSize.height()};
    info.ptMaxTrackSize = {maxSize.width(), maxSize.height()};
    const MINMAXINFO filled = info;
    Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Only a size that the handler changed is written back; otherwise the widget's own limits stay
    // untouched.
    if (!(info.ptMinTrackSize == filled.ptMinTrackSize))
        widget_->setMinimumSize(std::max(0, info.ptMinTrackSize.x - extra.width()),
                                std::max(0, info.ptMinTrackSize.y - extra.height()));
    if (!(info.ptMaxTrackSize == filled.ptMaxTrackSize))
        widget_->setMaximumSize(std::max(0, info.ptMaxTrackSize.x - extra.width()),
                                std::max(0, info.ptMaxTrackSize.y - extra.height()));
}

// The early return leaves lastFrame_ alone, so that Resized can still tell which edges moved.
void HookEventFilter::Moved() {
    const QRect frame = widget_->frameGeometry();
    // A move that changes the size belongs to a resize, whose event follows.
    if (frame.size() != lastFrame_.size())
        return;
    EnterSizeMove();
    RECT rect = ToRect(frame);
    Send(WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
    if (!(rect == ToRect(frame))) {
        // move() takes the frame's position, so no margins are needed here, unlike in Resized.
        applying_ = true;
        widget_->move(rect.left, rect.top);
        applying_ = false;
    }
    lastFrame_ = widget_->frameGeometry();
}

void HookEventFilter::Resized() {
    const QRect frame = widget_->frameGeometry();
    EnterSizeMove();
    MinMaxInfo();
    RECT rect = ToRect(frame);
    Send(WM_SIZING, SizingEdge(lastFrame_, frame), reinterpret_cast<LPARAM>(&rect));
    if (!(rect == ToRect(frame))) {
        // The frame's margins around the client area stay as they are.
        const QRect client = widget_->geometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        // A QRect made from corners includes both, hence the - 1: 10 to 110 becomes 10 to 109, 100
        // wide. The margins then come off because setGeometry takes the client area.
        const QRect wanted(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
        applying_ = true;
        widget_->setGeometry(wanted.marginsRemoved(margins));
        applying_ = false;
    }
    lastFrame_ = widget_->frameGeometry();
}

bool HookEventFilter::Mouse(QEvent* event) {
    const CurrentInput current(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const WM_CONST msg = ButtonMessage(e->type(), e->button());
        if (msg == WM_NULL)
            return true;
        WPARAM w = KeyState(e->buttons(), e->modifiers());
        // buttons() no longer holds a button just released, so the high word names it: pressing
        // XButton1 alone gives 0x10020, releasing it 0x10000.
        if (e->button() == Qt::XButton1 || e->button() == Qt::XButton2)
            w |= WPARAM(e->button() == Qt::XButton1 ? XBUTTON1 : XBUTTON2) << 16;
        const QPoint p = e->position().toPoint();
        return Send(msg, w, MakeLParam(p.x(), p.y()));
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        return Send(WM_MOUSEMOVE, KeyState(e->buttons(), e->modifiers()), MakeLParam(p.x(), p.y()));
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // The step is cut to 16 bits: -120 becomes 0xFF88, which HighWord reads back as -120.
        const WPARAM w =
            KeyState(e->buttons(), e->modifiers()) | (WPARAM(uint16_t(e->angleDelta().y())) << 16);
        // Wheel messages carry screen coordinates, unlike the button and move messages.
        const QPoint p = e->globalPosition().toPoint();
        return Send(WM_MOUSEWHEEL, w, MakeLParam(p.x(), p.y()));
    }
    case QEvent::Enter: {
        const QPoint p = static_cast<QEnterEvent*>(event)->position().toPoint();
        return Send(WM_MOUSEHOVER,
                    KeyState(QApplication::mouseButtons(), QApplication::keyboardModifiers()),
                    MakeLParam(p.x(), p.y()));
    }
    case QEvent::Leave:
        return Send(WM_MOUSELEAVE, 0, 0);
    default:
        return true;
    }
}

bool HookEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (widget_->isWindow())
            MinMaxInfo();
        lastFrame_ = widget_->frameGeometry();
        return false;
    // Placement before showing is no drag.
    case QEvent::Move:
        if (widget_->isWindow() && widget_->isVisible() && !applying_)
            Moved();
        return false;
    case QEvent::Resize:
        if (widget_->isWindow() && widget_->isVisible() && !applying_)
            Resized();
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        const WPARAM state = event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE;
        const WPARAM minimised = widget_->isMinimized() ? WPARAM(1) << 16 : 0;
        return !Send(WM_ACTIVATE, state | minimised, 0);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
        return !Mouse(event);
    // A widget always paints: one that skipped its own painting would be
    // asked again and again.
    case QEvent::Paint:
        Send(WM_PAINT, 0, 0);
        return false;
    default:
        return false;
    }
}
