#pragma once

#include "protocol/clsClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

class App;
class clsConnecting;
class dlgStateMessage;
class EventStream;

// Stands between the buddy model and the main window: each of the model's
// events reaches the window first and is then reported with the node's
// place in the tree. It also reports the windows the program opens by itself
// (the notices, the state-message dialog).
class MemberObserver : public QObject, public clsClientEvents {
public:
    MemberObserver(App& app, EventStream& events) : app_(app), events_(events) {}
    ~MemberObserver() override;

    // Takes the main window's place as the model's sink and watches the
    // windows shown; Detach gives the place back.
    void Attach();
    void Detach();

    // The state-message dialog shown last, while it is open.
    QPointer<dlgStateMessage> StateDialog;

    // The tree's group key of a member's node; "" when it has none.
    QString GroupOf(const QString& nick) const;
    bool IsOwn(const QString& nick) const;

    void DataChange(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                    int32_t Relationship) override;
    void NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                   int32_t Relationship) override;
    void RemoveClient(const QString& NickName, int32_t Relationship) override;
    void ClientConnectionError(const QString& NickName) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Report(const char* name, const QString& nick, const QString& address, int32_t state,
                int32_t relationship);
    void WindowShown(QObject* window);
    void ReportAttempt(const clsConnecting& record, bool ended);

    App& app_;
    EventStream& events_;
    bool attached_ = false;
    QMetaObject::Connection cleared_;
};
