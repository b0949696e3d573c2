#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

// The events of the shell-interface object. Every argument is by reference:
// what a handler leaves in it goes back to the outside caller. Without a
// handler the arguments keep the values the object passed in.
class IShellInterfaceEvents {
public:
    virtual ~IShellInterfaceEvents() = default;
    virtual void eCountOnlineMembers(int32_t& lCount) = 0;
    virtual void eGetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                                  bool& bOpenChat) = 0;
    virtual void eSendFileToUser(QString& sNickName, QString& sFileName, int32_t& lRet) = 0;
};

// The object through which a shell extension outside the program reaches the
// running messenger. It does no work of its own: each call raises an event
// and returns what the handler left. Creating it claims the bus name and
// publishes the object on the given bus (the session bus by default); where
// there is no bus or the name is held by another instance it stays
// unpublished and says nothing. It lives on the user-interface thread, where
// the bus delivers the calls.
class IShellInterface : public QObject {
    Q_OBJECT
public:
    // The component's identity.
    static constexpr const char* ProgID = "ShellInterfaceDLL.IShellInterface";
    static constexpr const char* LibId = "{7907DBE1-0375-4C12-B5F2-389D16B1C4E5}";
    static constexpr const char* ClsId = "{C474B75E-0113-4331-9023-50B6610241ED}";
    static constexpr const char* IId = "{3DEB0D9E-F040-40D7-BF90-0AD38B4EB310}";
    static constexpr const char* EventsIId = "{945199DF-8251-4A32-858C-E3D7AF9878C5}";
    // On the bus: the ProgID is the bus name and the interface name.
    static constexpr const char* BusName = ProgID;
    static constexpr const char* InterfaceName = ProgID;
    static constexpr const char* ObjectPath = "/ShellInterfaceDLL/IShellInterface";

    explicit IShellInterface(IShellInterfaceEvents* sink = nullptr,
                             QDBusConnection bus = QDBusConnection::sessionBus());
    ~IShellInterface() override;

    IShellInterface(const IShellInterface&) = delete;
    IShellInterface& operator=(const IShellInterface&) = delete;

    void SetEventSink(IShellInterfaceEvents* sink) { sink_ = sink; }

    // 0 without a handler; the host answers -1 while it is offline.
    int32_t CountOnlineMembers();
    void GetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                         bool& bOpenChat);
    int32_t SendFileToUser(QString& sNickName, QString& sFileName);
    // Withdraws the object and its bus name; outside callers get an unknown
    // object from then on. A second call does nothing.
    void Terminate();

    // The registration cookie: non-zero while the object is published.
    int32_t Cookie() const { return cookie_; }

private:
    bool Register();

    IShellInterfaceEvents* sink_;
    QDBusConnection bus_;
    int32_t cookie_ = 0;
};
