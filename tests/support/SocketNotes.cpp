#include "tests/support/SocketNotes.h"

#include "platform/Clock.h"
#include "platform/Pump.h"

SocketNotes::SocketNotes()
    : hwnd(MessageWindow::Create(this)), message(MessageWindow::RegisterMessage("Test.Notes")) {}

SocketNotes::~SocketNotes() {
    MessageWindow::Destroy(hwnd);
}

bool SocketNotes::event(QEvent* e) {
    if (e->type() != WindowMessageEvent::EventType())
        return QObject::event(e);
    const auto* m = static_cast<WindowMessageEvent*>(e);
    if (m->uMsg == message)
        notes.push_back({m->wParam, WSAGETSELECTEVENT(m->lParam), WSAGETSELECTERROR(m->lParam)});
    return true;
}

int SocketNotes::Count(SOCKET s, int32_t event) const {
    int n = 0;
    for (const Note& note : notes)
        n += note.socket == s && note.event == event;
    return n;
}

std::vector<int32_t> SocketNotes::Events(SOCKET s) const {
    std::vector<int32_t> events;
    for (const Note& note : notes)
        if (note.socket == s)
            events.push_back(note.event);
    return events;
}

const SocketNotes::Note* SocketNotes::Last(SOCKET s, int32_t event) const {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (it->socket == s && it->event == event)
            return &*it;
    return nullptr;
}

bool WaitFor(const std::function<bool()>& pred, int maxMs) {
    Clock clock;
    Pump pump(clock);
    return pump.WaitUntil(pred, maxMs, 1);
}

void Settle(int ms) {
    Clock clock;
    Pump pump(clock);
    pump.Sleep(ms);
}
