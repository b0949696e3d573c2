#pragma once

#include "platform/VbTimer.h"
#include "protocol/ClientRecord.h"
#include "protocol/ICodeboard.h"

#include <cstdint>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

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

// The services one chat session uses. A missing one skips its step (no
// send, no box, no attempt); the tests leave out what they do not look at.
struct ChatSessionContext {
    // The own member: LocalNick, LocalRemoteIP, LocalLanIP, LocalOnlineState.
    const modClient* Local = nullptr;
    IPacketSender* Sender = nullptr;
    // Encrypts "MSG" and "CODEDATA" with the member's session key.
    const CEncoding* Encoding = nullptr;
    clsClient* Clients = nullptr;
    IConnectionBuilder* ConnectionBuilder = nullptr;
    // The history writer and AddChatClient ("/addtestclient").
    modChat* Chat = nullptr;
    UiService* Ui = nullptr;
    const Clock* clock = nullptr;
    RandomSource* Random = nullptr;
    // Holds the session as the road of code snippets to each member.
    ICodeboardWindows* Codeboard = nullptr;
};

// One chat: its id, its two hosts and its members, the delivery of the own
// text with its acknowledgements and the 30 s time-out, the relay on the
// primary host, typing notices and the conference commands. No widget: the
// window that owns it is reached only through IChatSessionView.
//
// Members sit at 1..n in joining order; a removal moves the last member into
// the freed index. Nicks compare without regard to case; the own nick is
// never a member. Sends may let events run, so no loop here holds a
// reference into the member list across a send.
class ChatSession : public QObject, public ICodeSender {
    Q_OBJECT
public:
    // The time-out's limit in whole seconds of the clock, and its check.
    static constexpr qint64 kSendTimeOutSeconds = 30;
    static constexpr int kSendTimeOutCheckMs = 500;

    ChatSession(ChatSessionContext context, IChatSessionView& view);
    ~ChatSession() override;

    // --- state (ChatSession.cpp) ---

    bool Connected() const { return connected_; }
    // On: the controls follow, the file transfer only in a private chat. Off:
    // a waiting own text is reported as not sent, the time-out stops, the
    // controls lock and the typing notice clears.
    void SetConnected(bool connected);
    int32_t CountClients() const { return int32_t(clients_.size()) - 1; }
    // 1-based; index 0 is the unused slot.
    const ClientRecord& Client(int index) const { return clients_.at(size_t(index)); }
    QString LastChatNick() const { return lastChatNick_; }
    QString ChatId() const { return chatId_; }
    // Only stores it: the collection re-keys the window.
    void SetChatId(const QString& chatId) { chatId_ = chatId; }
    int32_t GetConferenceClientIndex(const QString& ChatNick) const;
    void SetKey(const QString& ChatNick, const QString& Key);
    QString GetKey(const QString& ChatNick) const;
    void SetToolbarButtons();

    // --- delivery (ChatSession.cpp) ---

    // The acknowledgement of the own text from that member; a nick that is
    // not a member marks every member. SetMessage shows the waiting text once
    // the last awaited acknowledgement is in.
    void SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage);
    // True when no acknowledgement is awaited; then the time-out stops.
    bool AllMessagesOk();
    // The own text (MessageOk true: input commands, acknowledgement marks,
    // time-out) or a relay on the primary host (MessageOk false).
    void SendChatMessage(const QString& SenderClient, const QString& Text, bool MessageOk);
    void SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                       const QString& MessageSenderIP, bool SendToPrimaryHost);
    void ErrorSendingMessage(bool ResetMsgOk);
    void SendRemoteTyping(const QString& TypingClient, bool TypingState);
    void GotRemoteTyping(const QString& NickName, bool TypingState);
    // The input box's Change event.
    void InputChanged(const QString& text);
    // The window's unload sets " " before it empties the box, so that the
    // final Change sends the notice that typing stopped.
    void SetLastInputText(const QString& text) { lastInputText_ = text; }
    // ICodeSender: "CODEDATA" straight to that member.
    void SendCode(const QString& Receiver, const QString& UID, const QString& Code,
                  const QString& Title) override;
    // Every shown line into every member's history file.
    void WriteHistoryForClients(const QString& Text, const QString& Name, const QString& Time);
    // The name a shown line has in the history: "System", "Local" for the
    // own lines, else the writer's nick.
    QString HistoryName(const QString& UserName, bool SystemMessage) const;

    // The own text's time-out (500 ms, whole seconds on the clock).
    VbTimer tmrSendTimeOut;

    // --- conference (ChatSessionConference.cpp) ---

    QString PrimaryHostName() const { return primaryHost_.NickName; }
    QString SecondaryHostName() const { return secondaryHost_.NickName; }
    const ClientRecord& PrimaryHost() const { return primaryHost_; }
    const ClientRecord& SecondaryHost() const { return secondaryHost_; }
    void SetPrimaryHost(const QString& NickName, const QString& RemoteIP, const QString& LAN_IP);
    void SetSecondaryHost(const QString& NickName, const QString& RemoteIP, const QString& LAN_IP);
    bool IsPrimaryHost() const;
    bool IsSecondaryHost() const;
    void AddConferenceClient(const QString& ChatNick, const QString& RemoteIP);
    void RemoveConferenceClient(const QString& ChatNick);
    void SendChatProperties(const QString& strUser);
    void SendChatClients(const QString& strUser, const QString& strRemoteIP);
    // An empty user or address becomes the own one, written back.
    void AnnounceClientState(QString& strUser, QString& strRemoteIP, bool IsConnected,
                             bool SendSecondaryHost);
    // 1: the own side, the secondary host, takes over; 2: the primary host's
    // secondary host left.
    void SetNewHost(int HostType);
    // The online members that may be invited, in the buddy model's order.
    QStringList BuildInviteMenu() const;
    void Invite(const QString& nick);

signals:
    void MessageOkSet(const QString& nick, bool value);

private:
    QString OwnNick() const;
    bool IsOwnNick(const QString& nick) const;
    bool IsPrimaryHostNick(const QString& nick) const;
    // Whether the member's acknowledgement holds up the own text.
    bool Awaits(const ClientRecord& member) const;
    bool Send(const QString& line, const QString& remoteIP, const QString& nick);
    bool SendEncrypted(const QString& line, const QString& remoteIP, const QString& nick);
    void Box(const QString& prompt, int style, const QString& title);
    bool RunInputCommand(const QString& text);
    void ShowSentMessage();
    void SendToReceivers(const QString& SenderClient, const QString& Text);
    bool HasReceiver(const QString& SenderClient) const;
    void TimeOutTick();
    void SettleAcknowledgementsAfterRemoval(bool primaryHostAwaited);
    void UpdateCaption();
    void SetHost(ClientRecord& host, const QString& NickName, const QString& RemoteIP,
                 const QString& LAN_IP, bool reachIt, const QString& connectionType);

    ChatSessionContext ctx_;
    IChatSessionView& view_;
    QString chatId_;
    bool connected_ = false;
    ClientRecord primaryHost_;
    ClientRecord secondaryHost_;
    // Slot 0 is never a member.
    std::vector<ClientRecord> clients_{1};
    QString lastChatNick_;
    QString lastInputText_;
    // Steady clock, ms.
    qint64 lastSendTime_ = 0;
};
