#pragma once

#include "protocol/IConnectionBuilder.h"

#include <QSet>
#include <QStringList>

// A connection builder that records every call, one line each: the name and
// the arguments joined by "|".
class RecordingConnectionBuilder : public IConnectionBuilder {
public:
    void ConnectClient(const QString& ChatNick, const QString& RemoteIP, const QString& LAN_IP,
                       QString& ChatId, bool HideWorkingDialog, const QString& ConnectionType,
                       bool ShowErrors) override;
    void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) override;
    void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                        const QString& strSourceIP) override;
    void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) override;
    void ConnectingTimer(const QString& ChatNick) override;
    bool EraseWorkingDialog(const QString& Key) override;
    void QuitConnecting(const QString& ChatNick, bool RemoveWorking) override;
    bool ExistChatWindow(const QString& WindowKey) const override;

    QStringList calls;
    // Chat ids ExistChatWindow answers true for.
    QSet<QString> chatWindows;
    // The chat id ConnectClient writes back.
    QString newChatId = QStringLiteral("newchatid@me");
};
