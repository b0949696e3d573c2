#pragma once

#include "protocol/IChatWindows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

// The chat window as far as this version has it: its id, hosts and members,
// and the lines it was given, shown as plain text. Sending (the chat
// session, acknowledgements, typing notices, conference set-up) comes with
// the chat; until then the sends do nothing.
class dlgChat : public QWidget, public IChatWindow {
    Q_OBJECT
public:
    dlgChat();
    ~dlgChat() override;

    QString ChatId() const override { return chatId_; }
    void SetChatId(const QString& chatId) override { chatId_ = chatId; }
    bool Connected() const override { return connected_; }
    void SetConnected(bool connected) override { connected_ = connected; }
    bool Visible() const { return isVisible(); }
    void ShowFromPeer(bool minimised) override;
    bool UserActivated() const override { return activated_; }
    // Shown normally (not modal).
    virtual void ShowWindow();
    // Flashes the caption with the window's flash timer.
    virtual void Flash();

    QString PrimaryHostName() const override { return primaryHost_; }
    QString SecondaryHostName() const override { return secondaryHost_; }
    void SetPrimaryHost(const QString& NickName, const QString&, const QString&) override {
        primaryHost_ = NickName;
    }
    void SetSecondaryHost(const QString& NickName, const QString&, const QString&) override {
        secondaryHost_ = NickName;
    }
    int32_t CountClients() const override { return int32_t(members_.size()); }
    QString LastChatNick() const override;
    int32_t GetConferenceClientIndex(const QString& ChatNick) const override;
    void AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) override;

    void AddChatMessage(const QString& UserName, const QString& Text, const QString& SendTime,
                        bool SystemMessage) override;
    void SendChatMessage(const QString&, const QString&, bool) override {}
    void SendMessageOk(const QString&, const QString&, const QString&, bool) override {}
    void SetMessageOk(const QString&, bool, bool) override {}
    void GotRemoteTyping(const QString&, bool) override {}
    void SendRemoteTyping(const QString&, bool) override {}
    void AnnounceClientState(const QString&, const QString&, bool, bool) override {}
    void ErrorSendingMessage(bool) override {}
    virtual void SendChatProperties(const QString&) {}
    virtual void SendChatClients(const QString&, const QString&) {}
    // The members' state icons follow the buddy model.
    virtual void UpdateClientStates() {}

    QPlainTextEdit* rtbChat = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    struct Member {
        QString nick;
        QString remoteIP;
    };
    void UpdateCaption();

    QString chatId_;
    bool connected_ = false;
    bool activated_ = false;
    QString primaryHost_;
    QString secondaryHost_;
    QList<Member> members_;
};
