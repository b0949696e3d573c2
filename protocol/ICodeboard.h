#pragma once

#include <QString>

// The Codeboard window (one per program) as received code reaches it.
class ICodeboard {
public:
    virtual bool Loaded() const = 0;
    // Made visible minimised (only on the task bar), or shown normally.
    virtual void ShowFromPeer(bool minimised) = 0;
    // Adds or updates the code entry with that id; FromLocal false tells the
    // user that code arrived.
    virtual void GotCode(const QString& Sender, const QString& UID, const QString& Code,
                         const QString& Title, bool FromLocal) = 0;

protected:
    ~ICodeboard() = default;
};

// A chat window as the Codeboard sends a snippet through it.
class ICodeSender {
public:
    virtual void SendCode(const QString& Receiver, const QString& UID, const QString& Code,
                          const QString& Title) = 0;

protected:
    ~ICodeSender() = default;
};

// The Codeboard's chat window per member: a snippet for a nick goes out
// through the window registered for it.
class ICodeboardWindows {
public:
    // Registers the window for the nick; null removes the registration.
    virtual void ChangeUserStatus(const QString& NickName, ICodeSender* window) = 0;
    // The window goes away: every registration of it is dropped.
    virtual void ForgetWindow(const ICodeSender* window) = 0;

protected:
    ~ICodeboardWindows() = default;
};
