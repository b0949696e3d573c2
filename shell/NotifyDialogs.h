#pragma once

#include "platform/FormRegistry.h"
#include "protocol/INotifyDialog.h"
#include "shell/NotifyDialog.h"

// The buddy model's notices: each one a new pop-up window, whose click opens
// a chat with its member. The windows are the program instance's (owner), so
// that its end closes them.
class NotifyDialogs final : public INotifyDialog {
public:
    NotifyDialogs(NotifyDialog::OpenChat openChat, const void* owner)
        : openChat_(std::move(openChat)), owner_(owner) {}

    void Create(const QString& Caption, const QString& Text, const QString& User, int32_t Width,
                int32_t Height, int32_t Effect, int32_t TimeOut) override {
        auto* notice = new NotifyDialog(openChat_);
        FormRegistry::Instance().Add(notice, "NotifyDialog", owner_);
        notice->Create(Caption, Text, User, Width, Height, Effect, TimeOut);
    }

private:
    NotifyDialog::OpenChat openChat_;
    const void* owner_;
};
