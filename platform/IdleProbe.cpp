/*
 * Answers whether the user has done anything since the last poll by joining two sources. An
 * application-wide event filter latches presses of watched keys and buttons in seen_, and the poll
 * also asks for the buttons and modifiers held at that moment. Each poll clears the latch, so one
 * probe serves one poller.
 */
#include "platform/IdleProbe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool WatchedKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

constexpr Qt::MouseButtons kWatchedButtons = Qt::LeftButton | Qt::RightButton;

} // namespace

QtIdleProbe::QtIdleProbe() {
    // The filter needs an existing application object; a probe built before it sees no events.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QtIdleProbe::~QtIdleProbe() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

QPoint QtIdleProbe::CursorPos() {
    return QCursor::pos();
}

bool QtIdleProbe::WatchedInputSincePoll() {
    // A button held across several polls sends just one press event, so the held state is read as
    // well.
    const bool held =
        (QGuiApplication::mouseButtons() & kWatchedButtons) ||
        (QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    const bool seen = seen_;
    // The latch is copied, then cleared: a short click between two polls is reported once, and the
    // next poll answers false unless something is held.
    seen_ = false;
    return seen || held;
}

bool QtIdleProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && WatchedKey(static_cast<QKeyEvent*>(event)->key()))
        seen_ = true;
    else if (event->type() == QEvent::MouseButtonPress &&
             (static_cast<QMouseEvent*>(event)->button() & kWatchedButtons))
        seen_ = true;
    // The event is passed on unfiltered, so watching does not change what the widgets receive.
    return QObject::eventFilter(watched, event);
}
