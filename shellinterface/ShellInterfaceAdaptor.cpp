/*
 * Passes calls that arrive on the bus to the IShellInterface object given at construction.
 * Arguments are copied to their out-parameters first, because the object reads and writes them in
 * place; Terminate alone is queued instead of called.
 */
#include "shellinterface/ShellInterfaceAdaptor.h"

#include "shellinterface/IShellInterface.h"

// The object must not be null. It is also the QObject parent, which is how Qt finds the adaptor
// when the object is exported.
ShellInterfaceAdaptor::ShellInterfaceAdaptor(IShellInterface* object)
    : QDBusAbstractAdaptor(object), object_(*object) {}

int ShellInterfaceAdaptor::CountOnlineMembers() {
    return object_.CountOnlineMembers();
}

void ShellInterfaceAdaptor::GetOnlineMember(int lIndex, const QString& sNickName, int lOnlineState,
                                            bool bOpenChat, int& lIndexOut, QString& sNickNameOut,
                                            int& lOnlineStateOut, bool& bOpenChatOut) {
    lIndexOut = lIndex;
    sNickNameOut = sNickName;
    lOnlineStateOut = lOnlineState;
    bOpenChatOut = bOpenChat;
    object_.GetOnlineMember(lIndexOut, sNickNameOut, lOnlineStateOut, bOpenChatOut);
}

int ShellInterfaceAdaptor::SendFileToUser(const QString& sNickName, const QString& sFileName,
                                          QString& sNickNameOut, QString& sFileNameOut) {
    sNickNameOut = sNickName;
    sFileNameOut = sFileName;
    return object_.SendFileToUser(sNickNameOut, sFileNameOut);
}

// The reply goes out first: the object leaves the bus once this call is done.
void ShellInterfaceAdaptor::Terminate() {
    // With object_ as receiver, Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(&object_, &IShellInterface::Terminate, Qt::QueuedConnection);
}
