#pragma once

#include "protocol/CommandHandlers.h"
#include "protocol/IWorkingDialog.h"

#include <QString>

// The connection builder (cCreateConnection) as the rest of the program
// calls it: connection attempts with their progress windows, and the
// handlers of the key agreement, authorization and state-message lines. Its
// own issue builds it; until then the program holds none (every caller
// checks) and tests use the recording fake of tests/support.
class IConnectionBuilder : public IConnectionSetupHandlers, public IWorkingDialog {
public:
    // One attempt to reach the member for ConnectionType ("CHAT",
    // "STATEMSG_REQUEST"); a new chat id is written back into ChatId.
    virtual void ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                               const QString& LAN_IP, QString& ChatId, bool HideWorkingDialog,
                               const QString& ConnectionType, bool ShowErrors) = 0;
    virtual void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) = 0;
    virtual void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                                const QString& strSourceIP) = 0;
    virtual void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) = 0;
    // One step of the attempt to that nick (the progress window's 100 ms).
    virtual void ConnectingTimer(const QString& ChatNick) = 0;
    virtual void QuitConnecting(const QString& ChatNick, bool RemoveWorking) = 0;
    virtual bool ExistChatWindow(const QString& WindowKey) const = 0;
};
