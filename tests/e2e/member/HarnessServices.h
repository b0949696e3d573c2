#pragma once

#include "platform/IdleProbe.h"
#include "platform/Services.h"
#include "platform/SoundService.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/ScriptedUi.h"

#include <deque>
#include <map>

class EventStream;

// The UI service of a member: every box and every question is an event, and
// is answered at once from the script (ScriptedUi's rules, or an answer kept
// for the box's title), so nothing ever waits for a person.
class ReportingUi : public ScriptedUi {
public:
    explicit ReportingUi(EventStream& events) : events_(events) {}

    // Answers for the next boxes of a title, in order.
    std::map<QString, std::deque<int>> answersFor;

    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    QString PasswordBox(const QString& prompt, const QString& title) override;
    QString OpenFileName(const QString& title, const QString& filter,
                         const QString& initialPath) override;
    QString SaveFileName(const QString& title, const QString& filter,
                         const QString& initialPath) override;

private:
    void Asked(const char* kind, const QString& prompt, const QString& title);

    EventStream& events_;
};

// Sounds are events; none is played.
class ReportingSound : public SoundService {
public:
    explicit ReportingSound(EventStream& events) : events_(events) {}
    bool Play(const QString& file) override;
    void Beep() override;

private:
    EventStream& events_;
};

// The desktop's handler for documents: an opened file is an event; nothing
// is started.
class ReportingDesktop : public DesktopService {
public:
    explicit ReportingDesktop(EventStream& events) : events_(events) {}
    bool OpenDocument(const QString& path) override;

private:
    EventStream& events_;
};

// The member's user is always at the keyboard: the automatic away never
// starts, however far the clock is moved.
class PresentUser : public IdleProbe {
public:
    QPoint CursorPos() override { return {}; }
    bool WatchedInputSincePoll() override { return true; }
};

// The services of one member: its own steady clock that commands move, the
// real pump and random source, and the reporting UI, sound and desktop.
struct HarnessServices {
    explicit HarnessServices(EventStream& events);
    Services Take() { return std::move(services); }

    Services services;
    OffsetClock* clock;
    ReportingUi* ui;
};
