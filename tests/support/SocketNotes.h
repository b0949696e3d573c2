#pragma once

#include "platform/MessageWindow.h"
#include "platform/winsock.h"

#include <functional>
#include <QObject>
#include <vector>

// A message window that records every socket notification posted to it.
class SocketNotes : public QObject {
public:
    struct Note {
        int32_t socket;
        int32_t event;
        int32_t error;
    };

    SocketNotes();
    ~SocketNotes() override;

    int Count(SOCKET s, int32_t event) const;
    // The events posted for s, in order.
    std::vector<int32_t> Events(SOCKET s) const;
    const Note* Last(SOCKET s, int32_t event) const;

    const int32_t hwnd;
    const int32_t message;
    std::vector<Note> notes;

protected:
    bool event(QEvent* e) override;
};

// Lets events run until pred() holds or maxMs have passed.
bool WaitFor(const std::function<bool()>& pred, int maxMs = 5000);
// Lets events run until nothing is pending: no socket, posted or other event
// but a timer tick for quietMs, at most maxMs; false when it did not come to
// rest. Timer ticks do not count, since heartbeats may tick all the time; a
// notification the socket window queues is drained on the next turn of the
// loop (10 ms at most), and whatever that starts (a read, a reply, a close)
// shows as events within quietMs.
bool WaitForQuiet(int quietMs = 50, int maxMs = 5000);
// Lets events run for ms milliseconds: for a wait whose point is that
// nothing happens within that time.
void Settle(int ms);
