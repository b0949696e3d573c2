/*
 * Collects socket notifications through a message window of its own and offers waits that keep the
 * event loop turning meanwhile. A notification arrives as a window message, event() unpacks it
 * into a Note, and the queries search those notes. Each wait builds its own clock and pump, so it
 * measures real time whatever clock the tested code runs on.
 */
#include "tests/support/SocketNotes.h"

#include "platform/Clock.h"
#include "platform/Pump.h"

#include <QCoreApplication>

namespace {

// Counts the events of the program's thread that stand for work, for as long
// as it exists: all but timer ticks and the object-tree notes every timer of
// a wait makes.
class EventCounter : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    uint64_t count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Timer:
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::ChildRemoved:
            break;
        default:
            ++count;
        }
        // Only counts; returning false lets the event go on to its receiver.
        return false;
    }
};

} // namespace

SocketNotes::SocketNotes()
    : hwnd(MessageWindow::Create(this)), message(MessageWindow::RegisterMessage("Test.Notes")) {}

SocketNotes::~SocketNotes() {
    MessageWindow::Destroy(hwnd);
}

bool SocketNotes::event(QEvent* e) {
    if (e->type() != WindowMessageEvent::EventType())
        return QObject::event(e);
    const auto* m = static_cast<WindowMessageEvent*>(e);
    // The socket comes in wParam, the event and error packed together in lParam. Other window
    // messages are taken as handled too, but leave no note.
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
    // Searches from the newest note back. The pointer leads into notes and is good only until the
    // next note is added.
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

bool WaitForQuiet(int quietMs, int maxMs) {
    const EventCounter events;
    Clock clock;
    Pump pump(clock);
    uint64_t seen = events.count;
    qint64 quietSince = clock.SteadyMs();
    return pump.WaitUntil(
        [&] {
            const qint64 now = clock.SteadyMs();
            // Each turn that saw new events starts the quiet span afresh: with quietMs 50 and a
            // last event noticed at 30 ms, the wait ends at 80 ms at the earliest.
            if (events.count != seen) {
                seen = events.count;
                quietSince = now;
            }
            return now - quietSince >= quietMs;
        },
        maxMs, 1);
}

void Settle(int ms) {
    Clock clock;
    Pump pump(clock);
    pump.Sleep(ms);
}
