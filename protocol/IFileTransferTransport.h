#pragma once

#include <QString>

// What a file-transfer window asks of the connection object: the answer to
// an offer ("Filetransfer OK" with the destination) and the abort.
class IFileTransferTransport {
public:
    // As clsWinSock::clsWinSock_SendFile. May let events run.
    virtual bool clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                                     const QString& strUser, const QString& strSocketCommand) = 0;
    // As clsWinSock::clsWinSock_Filetransfer_Abort. May let events run.
    virtual bool clsWinSock_Filetransfer_Abort(const QString& strRemoteIP,
                                               const QString& strUser) = 0;

protected:
    ~IFileTransferTransport() = default;
};
