#pragma once

// TEMPORARY stand-in for the chat session, so that the chat window builds
// and its tests run before the session itself is merged. It keeps the
// members and hosts, records what the window asks it to send, and sends
// nothing. The real ChatSession replaces this file pair whole.

#include "protocol/ClientRecord.h"

#include <cstdint>
#include <functional>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CEncoding;
class Clock;
class clsClient;
class IChatSessionView;
class IConnectionBuilder;
class IPacketSender;
class modChat;
class modClient;
class RandomSource;
class UiService;

struct ChatSessionContext {
    const modClient* Local = nullptr;
    IPacketSender* Sender = nullptr;
    const CEncoding* Encoding = nullptr;
    clsClient* Clients = nullptr;
    IConnectionBuilder* Connections = nullptr;
    modChat* Chat = nullptr;
    UiService* Ui = nullptr;
    const Clock* clock = nullptr;
    RandomSource* Random = nullptr;
};

class ChatSession : public QObject {
    Q_OBJECT
public:
    ChatSession(ChatSessionContext context, IChatSessionView& view);

    bool Connected() const { return connected_; }
    void SetConnected(bool connected);
    int32_t CountClients() const { return int32_t(clients_.size()) - 1; }
    QString LastChatNick() const;
    QString ChatId() const { return chatId_; }
    void SetChatId(const QString& chatId) { chatId_ = chatId; }
    QString PrimaryHostName() const { return primaryHost_; }
    void SetPrimaryHost(const QString& nick, const QString&, const QString&) {
        primaryHost_ = nick;
    }
    QString SecondaryHostName() const { return secondaryHost_; }
    void SetSecondaryHost(const QString& nick, const QString&, const QString&) {
        secondaryHost_ = nick;
    }
    // 1-based; slot 0 is empty.
    const ClientRecord& Client(int32_t index) const { return clients_.at(index); }
    int32_t GetConferenceClientIndex(const QString& nick) const;
    void AddConferenceClient(const QString& nick, const QString& remoteIP);
    void RemoveConferenceClient(const QString& nick);
    void SetToolbarButtons();

    void SendChatMessage(const QString& sender, const QString& text, bool messageOk);
    bool AllMessagesOk() const { return true; }
    void SetMessageOk(const QString&, bool, bool) {}
    void SendMessageOk(const QString&, const QString&, const QString&, bool) {}
    void SendChatProperties(const QString&) {}
    void SendChatClients(const QString&, const QString&) {}
    void AnnounceClientState(QString& user, QString& remoteIP, bool isConnected,
                             bool sendSecondaryHost);
    void SendRemoteTyping(const QString&, bool) {}
    void ErrorSendingMessage(bool) {}
    void GotRemoteTyping(const QString& nick, bool state);
    void WriteHistoryForClients(const QString& text, const QString& name, const QString& time);
    void InputChanged(const QString& text);
    void SetLastInputText(const QString& text) { lastInputText_ = text; }
    QStringList BuildInviteMenu() const { return {}; }
    void Invite(const QString&) {}

    // What the stand-in was asked to send, for the window's tests.
    struct Sent {
        QString what, a, b;
    };
    QList<Sent> Log;

signals:
    void MessageOkSet(const QString& nick, bool value);

private:
    ChatSessionContext ctx_;
    IChatSessionView& view_;
    bool connected_ = false;
    QString chatId_;
    QString primaryHost_;
    QString secondaryHost_;
    QString lastInputText_;
    QList<ClientRecord> clients_{ClientRecord{}};
};
