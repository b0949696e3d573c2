/*
 * Keeps two process-wide tables: one from numeric handles to receiver objects, one from message
 * names to numbers. A handle from Create lets Post find the receiver and queue an event for it,
 * until Destroy takes the entry out along with the events still queued. The table doesn't own
 * receivers: it holds QPointers, so one deleted without Destroy reads as null and IsWindow and
 * Post answer false.
 */
#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace {

struct Registry {
    int32_t nextHandle = 1;
    QHash<int32_t, QPointer<QObject>> windows;
    QHash<QString, int32_t> messages;
};

Registry& Windows() {
    static Registry registry;
    return registry;
}

} // namespace

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace MessageWindow {

int32_t Create(QObject* receiver) {
    Registry& r = Windows();
    const int32_t hwnd = r.nextHandle++;
    r.windows.insert(hwnd, receiver);
    return hwnd;
}

void Destroy(int32_t hwnd) {
    QPointer<QObject> receiver = Windows().windows.take(hwnd);
    if (receiver)
        QCoreApplication::removePostedEvents(receiver, WindowMessageEvent::EventType());
}

bool IsWindow(int32_t hwnd) {
    return !Windows().windows.value(hwnd).isNull();
}

bool Post(int32_t hwnd, int32_t uMsg, int32_t wParam, int32_t lParam) {
    QObject* receiver = Windows().windows.value(hwnd);
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new WindowMessageEvent(uMsg, wParam, lParam));
    return true;
}

int32_t RegisterMessage(const QString& name) {
    Registry& r = Windows();
    const QString key = name.toLower();
    auto it = r.messages.find(key);
    // The count is read before the insertion: the first name gets 0xC000, the second 0xC001.
    if (it == r.messages.end())
        it = r.messages.insert(key, 0xC000 + int32_t(r.messages.size()));
    return it.value();
}

} // namespace MessageWindow
