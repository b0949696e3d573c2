/*
 * Passes messages, files and transfer aborts on to the connection object and tells which nicks can
 * be reached without opening a new connection. The object is known through a weak pointer, so this
 * sender does not keep it alive between calls. Once it is gone, the sends and the abort return
 * false and the set of reachable nicks is empty, so callers need no check of their own.
 */
#include "protocol/WinSockSender.h"

#include "transport/clsWinSock.h"

bool WinSockSender::clsWinSock_SendDatas(const QString& strMessage, const QString& strRemoteIP,
                                         const QString& strUser, const QString& strSocketCommand,
                                         const QString& strForwardTo,
                                         const QString& strForwardToUser,
                                         bool bolCreateNewConnection, bool bolBroadcast,
                                         const QString& strSocketCommandRouting,
                                         int32_t lngClassID) {
    const std::shared_ptr<clsWinSock> ws = winSock_.lock();
    return ws && ws->clsWinSock_SendDatas(strMessage, strRemoteIP, strUser, strSocketCommand,
                                          strForwardTo, strForwardToUser, bolCreateNewConnection,
                                          bolBroadcast, strSocketCommandRouting, lngClassID);
}

bool WinSockSender::clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                                        const QString& strUser, const QString& strSocketCommand) {
    const std::shared_ptr<clsWinSock> ws = winSock_.lock();
    return ws && ws->clsWinSock_SendFile(strFilename, strRemoteIP, strUser, strSocketCommand);
}

bool WinSockSender::clsWinSock_Filetransfer_Abort(const QString& strRemoteIP,
                                                  const QString& strUser) {
    const std::shared_ptr<clsWinSock> ws = winSock_.lock();
    return ws && ws->clsWinSock_Filetransfer_Abort(strRemoteIP, strUser);
}

// A send without a new connection goes over a slot whose user is the nick,
// or to a gateway that the route table names for it.
QSet<QString> WinSockSender::ReachableUsers() const {
    QSet<QString> users;
    const std::shared_ptr<clsWinSock> ws = winSock_.lock();
    if (!ws)
        return users;
    // Slots count from 0 to NoSlot() - 1. File-transfer slots and slots without a nick are left
    // out.
    for (int32_t i = 0; i < ws->NoSlot(); ++i) {
        const ConnectionSlot& slot = ws->Slot(i);
        if (!slot.IsFileTransfer && !slot.UserName.isEmpty())
            users.insert(slot.UserName.toLower());
    }
    // Lower-casing both sources lets the set merge them: "Anna" on a slot and "anna" in a route
    // give one entry. Look nicks up here in lower case.
    for (const RouteEntry& route : ws->Routes())
        users.insert(route.User.toLower());
    return users;
}
