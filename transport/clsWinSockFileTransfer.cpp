// File-transfer transport: the handshake, the send plan and the heartbeat's
// file steps.
//
// PLACEHOLDER: minimal definitions so the connection object builds and runs
// without file transfers; the file-transfer implementation replaces this
// file.
#include "transport/clsWinSock.h"

#include "transport/clsWinSockHTTP.h"

bool clsWinSock::clsWinSock_SendFile(const QString&, const QString&, const QString&,
                                     const QString&) {
    return false;
}

bool clsWinSock::clsWinSock_Filetransfer_Abort(const QString&, const QString&) {
    return true;
}

void clsWinSock::AddFileTransferSend() {}

void clsWinSock::RemoveFileTransferSend() {}

void clsWinSock::PlanFileSendRate(int32_t) {}

int32_t clsWinSock::RequestReverseConnect(const QString&, int32_t) {
    return 0;
}

bool clsWinSock::ConnectBackForFileTransfer(const QString&, const QString&, const QString&) {
    return false;
}

QString clsWinSock::SlotFileName(int32_t) const {
    return {};
}

void clsWinSock::OnFiletransferWillStarting(clsWinSockHTTP&, int32_t, const QString&) {}

void clsWinSock::OnFiletransferPleaseConnectMe(clsWinSockHTTP&, int32_t, const QString&) {}

void clsWinSock::OnFiletransferReconnectFaild(clsWinSockHTTP&, int32_t) {}

void clsWinSock::OnFiletransferRequiredConnection(clsWinSockHTTP&, int32_t, const QString&) {}

void clsWinSock::OnFiletransferStart(clsWinSockHTTP&, int32_t) {}

void clsWinSock::OnFiletransferOK(clsWinSockHTTP&, int32_t, const QString&) {}

void clsWinSock::OnFiletransferAbort(clsWinSockHTTP&, int32_t, const QString&) {}

void clsWinSock::KeepFileData(int32_t, const QString&) {}

void clsWinSock::HeartBeatFileStep(int32_t) {}
