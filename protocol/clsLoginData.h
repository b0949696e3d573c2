#pragma once

#include <cstdint>
#include <QString>

// One request to the community server and what came back: filled by the
// server session, completed and sent by the login socket, read back after.
class clsLoginData {
public:
    // 0 login, 1 refresh or change of the own state, 2 logout.
    int32_t LoginAction = 0;
    QString UserName;
    QString Password;
    QString SessionID;
    int32_t OnlineState = 0;
    QString Version;
    QString LanIP;    // the own LAN address, set by the sender before it sends
    QString Response; // the answer as received

    bool ErrorOccoured() const { return errorOccoured_; }
    int32_t ErrorNumber() const { return errorNumber_; }
    const QString& ErrorDescription() const { return errorDescription_; }
    // A later error replaces an earlier one; the record never becomes clean.
    void SetError(int32_t SetErrorNumber, const QString& SetErrorDescription);

    // Whether the fields make a complete request of the kind.
    bool IsDataOK() const;

    // The request text. Host is the community server setting ([Server] Host:
    // a name or address, optionally ":port"), sent as it stands in the
    // "Host: " line. Through a proxy the request line carries the absolute
    // URI. Every query value is percent-encoded.
    QString GetHTTPHeader(const QString& Host, bool ViaProxy) const;

private:
    QString Target() const;

    bool errorOccoured_ = false;
    int32_t errorNumber_ = 0;
    QString errorDescription_;
};
