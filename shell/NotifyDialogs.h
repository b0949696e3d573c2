#pragma once

#include "protocol/INotifyDialog.h"
#include "shell/NotifyDialog.h"

// The buddy model's notices: each one a new pop-up window, whose click opens
// a chat with its member.
class NotifyDialogs : public INotifyDialog {
public:
    explicit NotifyDialogs(NotifyDialog::OpenChat openChat) : openChat_(std::move(openChat)) {}

    void Create(const QString& Caption, const QString& Text, const QString& User, int32_t Width,
                int32_t Height, int32_t Effect, int32_t TimeOut) override {
        (new NotifyDialog(openChat_))->Create(Caption, Text, User, Width, Height, Effect, TimeOut);
    }

private:
    NotifyDialog::OpenChat openChat_;
};
