#pragma once

#include <cstdint>
#include <QString>

class Clock;

// The record of one running connection attempt, kept by the connection
// builder under the lower-cased nick of its target.
class clsConnecting {
public:
    // The values of ConnectingState.
    static inline const QString StartConnecting = QStringLiteral("START_CONNECTING");
    static inline const QString ForwardBroadcastToNew = QStringLiteral("FORWARD_BROADCAST_TO_NEW");
    static inline const QString CreateRouteToLan = QStringLiteral("CREATE_ROUTE_TO_LAN");
    static inline const QString Connected = QStringLiteral("CONNECTED");

    // Number: tells this attempt from a later one for the same nick, so that
    // a routine that let events run sees whether its attempt still runs.
    clsConnecting(const Clock& clock, uint64_t Number) : Number(Number), clock_(clock) {}

    bool ShowErrors = false;
    QString ConnectionType;
    QString ChatId;
    QString DstName;
    // The address tried: the target's public one, or its LAN address when it
    // shares the own public address.
    QString DstRemoteIP;
    QString DstLAN_IP;
    // The member that relays for this attempt: the one that refused the
    // request at the tried address, or the one that offered to relay it.
    QString RouterName;
    QString RouterRemoteIP;
    bool IsConnected = false;
    bool IsPrimaryHost = false;
    QString ConnectingState;
    // How far the key agreement of a connected chat got: each of the peer's
    // answers counts only in the step that awaits it.
    enum class Handshake { None, BasicsSent, BetaTaken, Ignored, AuthorizationAsked };
    Handshake KeyAgreement = Handshake::None;
    const uint64_t Number;

    // Steady-clock milliseconds of the last StartTimeOut.
    qint64 StartTime = 0;
    double TimeOutSeconds = 0;
    void StartTimeOut(double TimeOut);
    // Whole seconds since StartTimeOut, counted as second boundaries of the
    // clock, reached TimeOut; -1 takes the one given to StartTimeOut.
    bool IsTimeOut(double TimeOut) const;

private:
    const Clock& clock_;
};
