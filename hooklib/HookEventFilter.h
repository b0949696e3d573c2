#pragma once

#include "hooklib/WM_CONST.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>

class QMouseEvent;
class QWidget;

// Makes a widget a window that the hook library can subclass. Its Qt events
// become the window messages the program hooks:
//   WM_ENTERSIZEMOVE before the first move or resize after a quiet spell,
//   WM_MOVING and WM_SIZING (lParam: the frame RECT; a handler's change to it
//   is applied to the window), WM_GETMINMAXINFO on showing and resizing (the
//   track sizes a handler sets become the window's limits), WM_ACTIVATE, and
//   the mouse messages (buttons, double clicks, move, wheel, hover on enter,
//   leave), and WM_PAINT before the widget paints.
// Qt reports moves and sizes after they happened, so WM_MOVING and WM_SIZING
// correct the window rather than the proposal. A mouse or activation message
// that a hook keeps from the widget's own procedure is kept from the widget.
class HookEventFilter : public QObject {
    Q_OBJECT
public:
    // The widget's handle; the widget becomes a known window the first time.
    static HWND Attach(QWidget* widget);
    static HWND HandleOf(const QWidget* widget) { return reinterpret_cast<HWND>(widget); }

    // The key state of the message being handled, as the keyboard state
    // reads while a window handles an input message: the buttons and
    // modifier keys of the Qt event it was made from; outside such a
    // message, the application's last known state.
    static Qt::MouseButtons MessageButtons();
    static Qt::KeyboardModifiers MessageModifiers();

    // Moves and resizes closer together than this belong to one drag, ms.
    static constexpr qint64 kSizeMoveGapMs = 400;

    ~HookEventFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HookEventFilter(QWidget* widget);

    // Sends a message to the window's current procedure; true when the
    // widget's own procedure saw it.
    bool Send(WM_CONST uMsg, WPARAM wParam, LPARAM lParam);
    void EnterSizeMove();
    void MinMaxInfo();
    void Moved();
    void Resized();
    bool Mouse(QEvent* event);

    QWidget* widget_;
    HWND handle_;
    bool passedOn_ = false;
    bool applying_ = false; // our own correction of a move or size
    QRect lastFrame_;
    QElapsedTimer steady_;
    qint64 lastSizeMoveMs_ = -kSizeMoveGapMs - 1;
};
