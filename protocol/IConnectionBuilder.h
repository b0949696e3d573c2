#pragma once

#include <cstdint>
#include <QString>

// The connection builder as the main window, the buddy tree, the pop-up
// notification and the progress windows call it. One attempt per nick; the
// outcome comes back as the events below.
class IConnectionBuilder {
public:
    // Starts an attempt to reach ChatNick for ConnectionType ("CHAT",
    // "STATEMSG_REQUEST", ...). ChatId receives the attempt's chat id.
    virtual void ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                               const QString& LAN_IP, QString& ChatId, bool HideWorkingDialog,
                               const QString& ConnectionType, bool ShowErrors) = 0;
    virtual void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) = 0;
    virtual void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                                const QString& strSourceIP) = 0;
    virtual void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) = 0;
    // One step of the nick's attempt, from its progress window's 100 ms timer.
    virtual void ConnectingTimer(const QString& ChatNick) = 0;
    // Closes and forgets the progress window kept under that key (the
    // lower-cased nick, or "in" and the nick for an incoming key exchange).
    virtual bool EraseWorkingDialog(const QString& Key) = 0;
    // Forgets the nick's attempt; RemoveWorking also closes its window.
    virtual void QuitConnecting(const QString& ChatNick, bool RemoveWorking) = 0;
    virtual bool ExistChatWindow(const QString& WindowKey) const = 0;

protected:
    ~IConnectionBuilder() = default;
};

// The connection builder's events, raised synchronously to the one sink that
// holds it (the main window).
class cCreateConnectionEvents {
public:
    // ErrorMessage is the text to show; empty for a quiet cancel.
    virtual void CancelConnecting(const QString& RemoteIP, const QString& ChatNick,
                                  const QString& ChatId, const QString& ConnectionType,
                                  const QString& ErrorMessage) = 0;
    virtual void GotStateMessage(const QString& NickName, const QString& RemoteIP,
                                 int32_t iOnlineState, const QString& StateMessage) = 0;
    virtual void GotConnection(const QString& RemoteIP, const QString& ChatNick, const QString& Key,
                               const QString& ChatId, const QString& ConnectionType) = 0;

protected:
    ~cCreateConnectionEvents() = default;
};
