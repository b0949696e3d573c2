/*
 * Builds Qt mouse events by hand and sends them straight to one widget, so each call returns only
 * after the widget has handled its event.
 */
#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

// Mouse input as the window system delivers it to a widget, position in the
// widget's pixels.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at,
                      Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons held = Qt::NoButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Qt counts the button going down among the held ones, so it is passed in both places.
inline void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button, button, modifiers);
}

// The button just let go is no longer among the held ones, here none.
inline void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

inline void Move(QWidget* widget, QPoint at, Qt::MouseButtons held = Qt::NoButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, held, modifiers);
}

inline void Enter(QWidget* widget, QPoint at) {
    // The point serves as both widget and scene position; only the global one is mapped.
    QEnterEvent event(at, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

inline void Leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}
