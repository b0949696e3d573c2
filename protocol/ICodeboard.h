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
