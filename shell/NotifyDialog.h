#pragma once

#include "platform/VbTimer.h"

#include <cstdint>
#include <functional>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// A pop-up notice at the bottom right of the work area, one window per
// notice; several stack upwards. A click on its text opens a chat with the
// member it is about; its close button closes it at once. This version shows
// it without the fade and slide effects: it appears, stays for the time-out
// and goes.
class NotifyDialog : public QWidget {
    Q_OBJECT
public:
    // The click on the text, with the notice's member.
    using OpenChat = std::function<void(const QString& user)>;

    explicit NotifyDialog(OpenChat openChat);
    ~NotifyDialog() override;

    // Width and Height in pixels, TimeOut in milliseconds (0 or less: the
    // notice stays until it is clicked or closed).
    void Create(const QString& Caption, const QString& Text, const QString& User, int32_t Width,
                int32_t Height, int32_t Effect, int32_t TimeOut);

    const QString& User() const { return user_; }
    // The top edge of the highest open notice, 0 when none is open, and the
    // number of open notices (shared by all of them).
    static int NotifyTop();
    static int NotifyCount();

    QLabel* lblText = nullptr;
    QToolButton* LblExit = nullptr;
    VbTimer TimeoutTimer;

    void TextClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OpenChat openChat_;
    QString user_;
    bool counted_ = false;
};
