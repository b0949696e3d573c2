#pragma once

#include "protocol/IFileTransferTransport.h"
#include "protocol/IPacketSender.h"

#include <memory>

class clsWinSock;

// The buddy model's and the file-transfer windows' send road over the
// program's connection object. Each call holds the object for its duration,
// as sends let events run.
class WinSockSender final : public IPacketSender, public IFileTransferTransport {
public:
    explicit WinSockSender(std::weak_ptr<clsWinSock> winSock) : winSock_(std::move(winSock)) {}

    bool clsWinSock_SendDatas(const QString& strMessage, const QString& strRemoteIP,
                              const QString& strUser, const QString& strSocketCommand,
                              const QString& strForwardTo, const QString& strForwardToUser,
                              bool bolCreateNewConnection, bool bolBroadcast,
                              const QString& strSocketCommandRouting, int32_t lngClassID) override;
    bool clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                             const QString& strUser, const QString& strSocketCommand) override;
    bool clsWinSock_Filetransfer_Abort(const QString& strRemoteIP, const QString& strUser) override;
    QSet<QString> ReachableUsers() const override;

private:
    std::weak_ptr<clsWinSock> winSock_;
};
