#pragma once

#include <QString>

// Start-up's globals of the server session (modMain.SessionID and
// modMain.RefreshMinutes) as the connection module reads and sets them.
class IServerParameters {
public:
    virtual QString CurrentSessionID() const = 0;
    // The server's PARAM line: "refresh" sets the refresh period in minutes,
    // "sessid" the session id; other keys are ignored.
    virtual void SetServerParameter(const QString& value, const QString& key) = 0;
    // Refresh period 0: the pump timer refreshes no more.
    virtual void StopRefresh() = 0;

protected:
    ~IServerParameters() = default;
};
