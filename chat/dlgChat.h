#pragma once

#include "chat/ChatSession.h"
#include "chat/IChatSessionView.h"
#include "protocol/IChatWindows.h"

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The chat window as far as this version has it: its session (id, hosts,
// members, delivery, typing notices, conference commands) and the lines it
// was given, shown as plain text. The window's own controls (toolbars,
// input box, member list) come with the chat window.
class dlgChat : public QWidget, public IChatWindow {
    Q_OBJECT
public:
    explicit dlgChat(ChatSessionContext context = {});
    ~dlgChat() override;

    ChatSession& Session() { return session_; }
    const ChatSession& Session() const { return session_; }

    QString ChatId() const override { return session_.ChatId(); }
    void SetChatId(const QString& chatId) override { session_.SetChatId(chatId); }
    bool Connected() const override { return session_.Connected(); }
    void SetConnected(bool connected) override { session_.SetConnected(connected); }
    bool Visible() const { return isVisible(); }
    void ShowFromPeer(bool minimised) override;
    bool UserActivated() const override { return activated_; }
    // Shown normally (not modal).
    virtual void ShowWindow();
    // Flashes the caption with the window's flash timer.
    virtual void Flash();

    QString PrimaryHostName() const override { return session_.PrimaryHostName(); }
    QString SecondaryHostName() const override { return session_.SecondaryHostName(); }
    void SetPrimaryHost(const QString& NickName, const QString& RemoteIP,
                        const QString& LAN_IP) override {
        session_.SetPrimaryHost(NickName, RemoteIP, LAN_IP);
    }
    void SetSecondaryHost(const QString& NickName, const QString& RemoteIP,
                          const QString& LAN_IP) override {
        session_.SetSecondaryHost(NickName, RemoteIP, LAN_IP);
    }
    int32_t CountClients() const override { return session_.CountClients(); }
    QString LastChatNick() const override { return session_.LastChatNick(); }
    int32_t GetConferenceClientIndex(const QString& ChatNick) const override {
        return session_.GetConferenceClientIndex(ChatNick);
    }
    void AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) override {
        session_.AddConferenceClient(ChatNick, RemoteIP);
    }

    void AddChatMessage(const QString& UserName, const QString& Text, const QString& SendTime,
                        bool SystemMessage) override;
    void SendChatMessage(const QString& SenderClient, const QString& Text,
                         bool MessageOk) override {
        session_.SendChatMessage(SenderClient, Text, MessageOk);
    }
    void SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                       const QString& MessageSenderIP, bool SendToPrimaryHost) override {
        session_.SendMessageOk(OkAnswerNick, MessageSender, MessageSenderIP, SendToPrimaryHost);
    }
    void SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage) override {
        session_.SetMessageOk(ChatNick, Value, SetMessage);
    }
    void GotRemoteTyping(const QString& NickName, bool TypingState) override {
        session_.GotRemoteTyping(NickName, TypingState);
    }
    void SendRemoteTyping(const QString& TypingClient, bool TypingState) override {
        session_.SendRemoteTyping(TypingClient, TypingState);
    }
    void AnnounceClientState(const QString& strUser, const QString& strRemoteIP, bool IsConnected,
                             bool SendSecondaryHost) override {
        QString user = strUser, remoteIP = strRemoteIP;
        session_.AnnounceClientState(user, remoteIP, IsConnected, SendSecondaryHost);
    }
    void ErrorSendingMessage(bool ResetMsgOk) override { session_.ErrorSendingMessage(ResetMsgOk); }
    virtual void SendChatProperties(const QString& strUser) {
        session_.SendChatProperties(strUser);
    }
    virtual void SendChatClients(const QString& strUser, const QString& strRemoteIP) {
        session_.SendChatClients(strUser, strRemoteIP);
    }
    // The members' state icons follow the buddy model.
    virtual void UpdateClientStates() {}

    QPlainTextEdit* rtbChat = nullptr;
    // The text the next Send takes (the input box comes with the window).
    QString InputText;

protected:
    bool event(QEvent* event) override;

private:
    // The little of a view this window has: lines and the caption.
    class View : public IChatSessionView {
    public:
        explicit View(dlgChat& w) : w_(w) {}
        void AddChatMessage(const QString& UserName, QString& Text, QString&,
                            bool SystemMessage) override {
            w_.AddChatMessage(UserName, Text, QString(), SystemMessage);
        }
        QString InputText() const override { return w_.InputText; }
        void ClearInput() override { w_.InputText.clear(); }
        void SetInputLocked(bool) override {}
        void SetConnectedControls(bool) override {}
        void SetFileTransferEnabled(bool) override {}
        void SetStatusText(const QString&) override {}
        void SetCaption(const QString& caption) override { w_.setWindowTitle(caption); }
        void AddMemberItem(const QString&) override {}
        void RemoveMemberItem(const QString&) override {}
        void UpdateClientStates() override { w_.UpdateClientStates(); }
        void Relayout() override {}

    private:
        dlgChat& w_;
    };

    bool activated_ = false;
    View view_{*this};
    ChatSession session_;
};
