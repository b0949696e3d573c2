#pragma once

#include <cstdint>
#include <QEvent>
#include <QObject>
#include <QString>

// Hidden message windows: a window handle is a 32-bit number standing for a
// receiver object; a message posted to it arrives later, in posting order, as
// a WindowMessageEvent. Handles are increasing numbers, never 0 and never
// reused in the process, so a stale handle finds nothing.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(int32_t uMsg, int32_t wParam, int32_t lParam)
        : QEvent(EventType()), uMsg(uMsg), wParam(wParam), lParam(lParam) {}

    static QEvent::Type EventType();

    const int32_t uMsg;
    const int32_t wParam;
    const int32_t lParam;
};

namespace MessageWindow {

// Makes a window handle for receiver; the receiver stays owned by the caller.
int32_t Create(QObject* receiver);
// Forgets the handle; messages still on their way are dropped.
void Destroy(int32_t hwnd);
bool IsWindow(int32_t hwnd);
// Queues a message for the window; false when the handle names no window.
bool Post(int32_t hwnd, int32_t uMsg, int32_t wParam, int32_t lParam);
// One number per name (letter case ignored) for the process, from 0xC000 up.
int32_t RegisterMessage(const QString& name);

} // namespace MessageWindow
