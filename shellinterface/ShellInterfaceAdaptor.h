#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

class IShellInterface;

// The shell-interface object's members on the bus. Arguments the object
// takes by reference come in and go back out; CountOnlineMembers is a
// read-only property, as it is on the object.
class ShellInterfaceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ShellInterfaceDLL.IShellInterface")
    Q_PROPERTY(int CountOnlineMembers READ CountOnlineMembers)
public:
    explicit ShellInterfaceAdaptor(IShellInterface* object);

    int CountOnlineMembers();

public slots:
    void GetOnlineMember(int lIndex, const QString& sNickName, int lOnlineState, bool bOpenChat,
                         int& lIndexOut, QString& sNickNameOut, int& lOnlineStateOut,
                         bool& bOpenChatOut);
    int SendFileToUser(const QString& sNickName, const QString& sFileName, QString& sNickNameOut,
                       QString& sFileNameOut);
    void Terminate();

private:
    IShellInterface& object_;
};
