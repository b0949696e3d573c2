#pragma once

#include "protocol/IConnectionBuilder.h"

#include <functional>
#include <map>
#include <QPointer>
#include <QString>

class Clock;
class dlgConnectingState;
class QWidget;

// What the connection builder uses.
struct cCreateConnectionContext {
    const Clock& clock;
    int TwipsPerPixelX = 15;
    int TwipsPerPixelY = 15;
    // Whether the chat-window collection holds a window under that chat id.
    std::function<bool(const QString& chatId)> ChatWindowExists;
};

// The connection builder as far as this version has it: each attempt gets
// its progress window, whose timer drives it, and ends after 30 s with the
// failure text. Reaching the member (the direct request, call-back, relay and
// LAN route) and the key agreement that would end an attempt earlier come
// with the connection set-up; until then answers of peers change nothing.
class cCreateConnection : public IConnectionBuilder {
public:
    static constexpr qint64 kAttemptMs = 30000;

    explicit cCreateConnection(cCreateConnectionContext context);
    ~cCreateConnection();

    cCreateConnection(const cCreateConnection&) = delete;
    cCreateConnection& operator=(const cCreateConnection&) = delete;

    void SetEvents(cCreateConnectionEvents* sink) { events_ = sink; }
    // The window progress windows are shown with (the main window).
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ConnectClient(const QString& ChatNick, const QString& RemoteIP, const QString& LAN_IP,
                       QString& ChatId, bool HideWorkingDialog, const QString& ConnectionType,
                       bool ShowErrors) override;
    void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) override;
    void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                        const QString& strSourceIP) override;
    void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) override;
    void ConnectingTimer(const QString& ChatNick) override;
    bool EraseWorkingDialog(const QString& Key) override;
    void QuitConnecting(const QString& ChatNick, bool RemoveWorking) override;
    bool ExistChatWindow(const QString& WindowKey) const override;

    // Key agreement, authorization and state-message lines answer an attempt
    // of this side; none is ever made here, so every such line is unasked
    // and ignored.
    void GotSecureBasics(const CommandSender&, const QString&, int32_t, int32_t, int32_t,
                         const QString&) override {}
    void GotKey(const CommandSender&, const QString&, const QString&, const QString&,
                const QString&) override {}
    void EstablishSecureIM(const CommandSender&, const QString&, int32_t,
                           const QString&) override {}
    void Ignored(const CommandSender&, const QString&, const QString&) override {}
    void AuthorizationRequest(const CommandSender&, const QString&, const QString&) override {}
    void GotAuthorizationResponse(const CommandSender&, const QString&, bool,
                                  const QString&) override {}
    void ReceiveStateMessage(const CommandSender&, const QString&, const QString&, int32_t,
                             const QString&) override {}

    // The progress window kept under that key, or null.
    dlgConnectingState* WorkingDialog(const QString& key) const;
    bool Attempting(const QString& ChatNick) const {
        return attempts_.count(ChatNick.toLower()) != 0;
    }
    static QString FailureText(const QString& nick);

private:
    struct Attempt {
        QString DstName;
        QString DstRemoteIP;
        QString ChatId;
        QString ConnectionType;
        bool ShowErrors = false;
        qint64 StartedMs = 0;
    };

    cCreateConnectionContext ctx_;
    cCreateConnectionEvents* events_ = nullptr;
    QWidget* owner_ = nullptr;
    // By the lower-cased nick.
    std::map<QString, Attempt> attempts_;
    std::map<QString, QPointer<dlgConnectingState>> workingDialogs_;
};
