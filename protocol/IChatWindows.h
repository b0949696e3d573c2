#pragma once

#include <cstdint>
#include <memory>
#include <QList>
#include <QString>

// One chat window (the chat module's form) as the connection module's
// handlers drive it. Nicks are compared without regard to case.
class IChatWindow {
public:
    virtual ~IChatWindow() = default;

    virtual QString ChatId() const = 0;
    // Only the collection re-keys a window it holds (IChatWindows::ReKey).
    virtual void SetChatId(const QString& ChatId) = 0;
    // True while the window has a live connection (input unlocked).
    virtual bool Connected() const = 0;
    virtual void SetConnected(bool connected) = 0;
    // A window a peer caused: made visible minimised (it shows only on the
    // task bar), or shown normally.
    virtual void ShowFromPeer(bool minimised) = 0;
    // The user has had the window active since it opened. Until then the
    // window counts against the bound of windows peers may open
    // (IChatWindows::PeerMayOpenWindow).
    virtual bool UserActivated() const = 0;

    // The nicks of the primary and stand-by host; "" until set.
    virtual QString PrimaryHostName() const = 0;
    virtual QString SecondaryHostName() const = 0;
    // The hosts of the chat with their public and LAN addresses.
    virtual void SetPrimaryHost(const QString& NickName, const QString& RemoteIP,
                                const QString& LAN_IP) = 0;
    virtual void SetSecondaryHost(const QString& NickName, const QString& RemoteIP,
                                  const QString& LAN_IP) = 0;
    // Number of members; 1 for a private chat.
    virtual int32_t CountClients() const = 0;
    // The single member of a private chat; "" in a conference.
    virtual QString LastChatNick() const = 0;
    // 1-based index of the member, 0 when absent.
    virtual int32_t GetConferenceClientIndex(const QString& ChatNick) const = 0;
    // Adds the member, or updates its address when present.
    virtual void AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) = 0;

    // Shows and logs one line; SendTime "" for now.
    virtual void AddChatMessage(const QString& UserName, const QString& Text,
                                const QString& SendTime, bool SystemMessage) = 0;
    // Sends MSG to the primary host or, on the primary host, to every other
    // member.
    virtual void SendChatMessage(const QString& SenderClient, const QString& Text,
                                 bool MessageOk) = 0;
    // Sends MSGOK to the primary host (SendToPrimaryHost) or to the message's
    // sender; nothing when that target is OkAnswerNick itself.
    virtual void SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                               const QString& MessageSenderIP, bool SendToPrimaryHost) = 0;
    // An acknowledgement of the own pending message.
    virtual void SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage) = 0;
    virtual void GotRemoteTyping(const QString& NickName, bool TypingState) = 0;
    virtual void SendRemoteTyping(const QString& TypingClient, bool TypingState) = 0;
    // CHAT_ADDCLIENT (connected) or CHAT_REMOVECLIENT for that member.
    virtual void AnnounceClientState(const QString& strUser, const QString& strRemoteIP,
                                     bool IsConnected, bool SendSecondaryHost) = 0;
    // An own message still waiting for acknowledgements is reported as not
    // sent.
    virtual void ErrorSendingMessage(bool ResetMsgOk) = 0;
};

// The open chat windows keyed by chat id (modChat.ChatWindows) and the chat
// module's procedures the connection module calls. Windows are held by
// shared pointers: a handler that lets events run keeps its window alive.
class IChatWindows {
public:
    // A peer's line opens a new window only while fewer windows than this
    // are unseen: a hostile peer cannot open windows without end.
    static constexpr int kMaxHiddenPeerWindows = 50;

    // The window registered under the chat id; null when there is none.
    virtual std::shared_ptr<IChatWindow> Find(const QString& ChatId) const = 0;
    // A new chat window, loaded hidden and not connected, registered under
    // the chat id.
    virtual std::shared_ptr<IChatWindow> CreateHidden(const QString& ChatId) = 0;
    // Moves a window of the collection to another chat id: removed under its
    // own, given the new one, added under the new one.
    virtual void ReKey(const std::shared_ptr<IChatWindow>& window, const QString& ChatId) = 0;
    // Every open window, in the collection's order.
    virtual QList<std::shared_ptr<IChatWindow>> All() const = 0;
    // modChat.RemoveChatClient: the member leaves the window under ChatId and
    // the host roles are handed over.
    virtual void RemoveChatClient(const QString& Nick, const QString& ChatId) = 0;
    // The open windows the user has not activated since they opened: hidden
    // ones, minimised ones and ones shown without being looked at, whoever
    // opened them.
    virtual int UnseenWindows() const = 0;
    // The one bound of both ways a peer opens a window: a chat line ("MSG")
    // and a chat's properties ("CHAT_PROPERTIES") naming a new chat id.
    bool PeerMayOpenWindow() const { return UnseenWindows() < kMaxHiddenPeerWindows; }

protected:
    ~IChatWindows() = default;
};
