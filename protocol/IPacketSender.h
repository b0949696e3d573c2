#pragma once

#include <cstdint>
#include <QSet>
#include <QString>

// The buddy model's road to the peers: the connection object's send calls,
// and which members it could reach without opening a connection.
class IPacketSender {
public:
    // As clsWinSock::clsWinSock_SendDatas: true when sent or queued. May let
    // events run.
    virtual bool clsWinSock_SendDatas(const QString& strMessage, const QString& strRemoteIP,
                                      const QString& strUser, const QString& strSocketCommand,
                                      const QString& strForwardTo, const QString& strForwardToUser,
                                      bool bolCreateNewConnection, bool bolBroadcast,
                                      const QString& strSocketCommandRouting,
                                      int32_t lngClassID) = 0;
    // As clsWinSock::clsWinSock_SendFile: starts a file offer.
    virtual bool clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                                     const QString& strUser, const QString& strSocketCommand) = 0;
    // Lower-cased nicks that have a connection or a route: a send without a
    // new connection can only reach these (a superset is fine).
    virtual QSet<QString> ReachableUsers() const = 0;

protected:
    ~IPacketSender() = default;
};
