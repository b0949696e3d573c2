#pragma once

#include "protocol/CommandHandlers.h"
#include "protocol/IWorkingDialog.h"

#include <cstdint>
#include <QString>

// The connection builder (cCreateConnection) as the rest of the program
// calls it: connection attempts with their progress windows, and the
// handlers of the key agreement, authorization and state-message lines.
class IConnectionBuilder : public IConnectionSetupHandlers, public IWorkingDialog {
public:
    // One attempt to reach the member for ConnectionType ("CHAT",
    // "STATEMSG_REQUEST", "MULTICHAT_PRIMHOST", "MULTICHAT_SECHOST"); the
    // attempt's chat id is written back into ChatId. It may let events run
    // (for a few seconds when the member cannot be reached directly).
    virtual void ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                               const QString& LAN_IP, QString& ChatId, bool HideWorkingDialog,
                               const QString& ConnectionType, bool ShowErrors) = 0;
    // ConnectClient for an attempt that a peer's line starts (an invitation,
    // a host change, a granted authorization): it runs once the current
    // event has returned, after the attempts queued before it, one at a time.
    virtual void QueueConnectClient(const QString& ChatNick, const QString& RemoteIP,
                                    const QString& LAN_IP, const QString& ChatId,
                                    bool HideWorkingDialog, const QString& ConnectionType,
                                    bool ShowErrors) = 0;
    virtual void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) = 0;
    virtual void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                                const QString& strSourceIP) = 0;
    virtual void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) = 0;
    // One step of the attempt to that nick (the progress window's 100 ms).
    virtual void ConnectingTimer(const QString& ChatNick) = 0;
    virtual void QuitConnecting(const QString& ChatNick, bool RemoveWorking) = 0;
    virtual bool ExistChatWindow(const QString& WindowKey) const = 0;
    // Both sides open a chat to each other at once: the side whose
    // lower-cased nick sorts first keeps its attempt and ignores the other's
    // chat set-up (CHAT_PROPERTIES, CRYPT_SEND_BASICS); true on that side
    // while its chat attempt to the nick runs.
    virtual bool KeepsOwnAttempt(const QString& ChatNick) const = 0;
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
    // Key is the session key of a chat, "" for the other types.
    virtual void GotConnection(const QString& RemoteIP, const QString& ChatNick, const QString& Key,
                               const QString& ChatId, const QString& ConnectionType) = 0;

protected:
    ~cCreateConnectionEvents() = default;
};
