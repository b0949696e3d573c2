#include "transport/clsWinSock.h"

#include "protocol/clsLoginData.h"
#include "shell/App.h"
#include "transport/clsSocket.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"

bool SendQueue::Push(const QString& packet) {
    if (packets_.size() >= kMaxPackets || characters_ + packet.size() > kMaxCharacters)
        return false;
    characters_ += packet.size();
    packets_.push_back(packet);
    return true;
}

QString SendQueue::Pop() {
    if (packets_.empty())
        return {};
    QString packet = std::move(packets_.front());
    packets_.pop_front();
    characters_ -= packet.size();
    return packet;
}

clsWinSock::clsWinSock(App& app)
    : app_(app), mod_(app.modWinsock), log_(app.clock), slots_(size_t(app.modWinsock.MaxConn) + 1),
      cSocketWindow(*this) {}

clsWinSock::~clsWinSock() = default;

int32_t clsWinSock::NoSlot() const {
    return mod_.MaxConn + 1;
}

bool clsWinSock::clsWinSock_SendDatas(const QString&, const QString&, const QString&,
                                      const QString&, QString, QString, bool, bool, QString,
                                      int32_t) {
    return false;
}

int32_t clsWinSock::SendPacket(QString&, int32_t, const QString&, bool) {
    return -1;
}

bool clsWinSock::clsWinSock_SendDataToAllConnected(const QString&, const QString&, bool) {
    return true;
}

bool clsWinSock::clsWinSock_CloseConnection(const QString&, const QString&) {
    return false;
}

void clsWinSock::clsWinsock_StartListener() {}

bool clsWinSock::clsWinSock_Login(clsLoginData&) {
    return false;
}

void clsWinSock::clsWinSock_UnloadAllWinSocket() {}

void clsWinSock::HeartBeat() {}

void clsWinSock::WriteSocketLog(QString text, int32_t slot, int32_t level) {
    log_.WriteSocketLog(text, slot, level);
}

void clsWinSock::WriteNamedLog(QString text, const QString& name) {
    log_.WriteNamedLog(text, name);
}

int32_t clsWinSock::FindSlotByUser(const QString&, const QString&, bool) {
    return NoSlot();
}

int32_t clsWinSock::FindSlotByIP(const QString&, int32_t, bool) {
    return NoSlot();
}

int32_t clsWinSock::AcceptRequest(int32_t) {
    return 0;
}

void clsWinSock::AddToWindow(const std::shared_ptr<clsSocket>&, int32_t) {}

void clsWinSock::CloseSocket(int32_t) {}

void clsWinSock::ConnectionHasLost(int32_t) {}

bool clsWinSock::CreateNewListener() {
    return false;
}

void clsWinSock::DelFromWindow(int32_t) {}

void clsWinSock::FiletransferProgress(int32_t, int32_t, bool) {}

void clsWinSock::IncomingData(const QString&, QString&, int32_t) {}

void clsWinSock::SetDestination(int32_t, QString&) {}

void clsWinSock::SocketLog(const QString& strDebugMessage, int32_t SocketClass,
                           int32_t lngLogLevel) {
    WriteSocketLog(strDebugMessage, SocketClass, lngLogLevel);
}

void clsWinSock::SocketQuery(int32_t& lngSocket, int32_t&, int32_t&) {
    lngSocket = 0;
}
