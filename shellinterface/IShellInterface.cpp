#include "shellinterface/IShellInterface.h"

#include "platform/EventGuard.h"
#include "shellinterface/ShellInterfaceAdaptor.h"

#include <QDBusConnectionInterface>

namespace {
// Cookies are handed out in order and never reused, as a table of running
// objects does; 0 stays "not registered".
int32_t NextCookie() {
    static int32_t last = 0;
    return ++last;
}
} // namespace

IShellInterface::IShellInterface(IShellInterfaceEvents* sink, QDBusConnection bus)
    : sink_(sink), bus_(std::move(bus)) {
    new ShellInterfaceAdaptor(this);
    if (Register())
        cookie_ = NextCookie();
}

IShellInterface::~IShellInterface() {
    Terminate();
}

bool IShellInterface::Register() {
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    // Another object of this process on the same connection holds the name:
    // asking again would "succeed", and its release would take the name from
    // that object.
    if (bus_.interface()->serviceOwner(BusName).value() == bus_.baseService())
        return false;
    const auto reply =
        bus_.interface()->registerService(BusName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (bus_.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return true;
    bus_.interface()->unregisterService(BusName);
    return false;
}

int32_t IShellInterface::CountOnlineMembers() {
    int32_t lCount = 0;
    if (sink_)
        GuardEvent("IShellInterface.eCountOnlineMembers",
                   [&] { sink_->eCountOnlineMembers(lCount); });
    return lCount;
}

void IShellInterface::GetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                                      bool& bOpenChat) {
    if (sink_)
        GuardEvent("IShellInterface.eGetOnlineMember",
                   [&] { sink_->eGetOnlineMember(lIndex, sNickName, lOnlineState, bOpenChat); });
}

int32_t IShellInterface::SendFileToUser(QString& sNickName, QString& sFileName) {
    int32_t lRet = 0;
    if (sink_)
        GuardEvent("IShellInterface.eSendFileToUser",
                   [&] { sink_->eSendFileToUser(sNickName, sFileName, lRet); });
    return lRet;
}

void IShellInterface::Terminate() {
    if (cookie_ == 0)
        return;
    cookie_ = 0;
    bus_.unregisterObject(ObjectPath);
    if (bus_.interface())
        bus_.interface()->unregisterService(BusName);
}
