#pragma once

#include <QString>

// Who may reach the own member: the blocking rule that chat, Codeboard,
// state-message and handshake lines share (the blacklist, and
// [ClientRelationship] BlockUnknown for members without relationship), and
// the authorizations granted in this run, which BlockUnknown lets pass.
class IContactGate {
public:
    virtual bool IsBlocked(const QString& nick) = 0;
    virtual void RememberAuthorization(const QString& nick) = 0;

protected:
    ~IContactGate() = default;
};
