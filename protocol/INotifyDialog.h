#pragma once

#include <cstdint>
#include <QString>

// The pop-up notification window (the shell's notification form).
class INotifyDialog {
public:
    // Effect 2 slides the window in; TimeOut in milliseconds. User is shown
    // in front of Text.
    virtual void Create(const QString& Caption, const QString& Text, const QString& User,
                        int32_t Width, int32_t Height, int32_t Effect, int32_t TimeOut) = 0;

protected:
    ~INotifyDialog() = default;
};
