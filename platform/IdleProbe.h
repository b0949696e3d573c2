#pragma once

#include <QObject>
#include <QPoint>

// What the idle check polls: the pointer's position on the screen, and
// whether one of the watched keys and mouse buttons (the left and right
// buttons, Backspace, Enter, Shift, Ctrl, Escape, Page Up and Down, End,
// Home and the four arrows) is held down now or went down since the last
// poll. Letters, digits, the space bar, the middle button and the wheel are
// not watched.
class IdleProbe {
public:
    virtual ~IdleProbe() = default;
    virtual QPoint CursorPos() = 0;
    virtual bool WatchedInputSincePoll() = 0;
};

// The real one: the pointer as the window system reports it (on X11 the
// pointer anywhere on the screen), and the program's own key and button
// events.
class QtIdleProbe : public QObject, public IdleProbe {
public:
    QtIdleProbe();
    ~QtIdleProbe() override;
    QPoint CursorPos() override;
    bool WatchedInputSincePoll() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool seen_ = false;
};
