#pragma once

#include "platform/VbTimer.h"
#include "protocol/CKeyExchange.h"
#include "protocol/clsConnecting.h"
#include "protocol/IConnectionBuilder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <vector>

class CCrypto;
class CKeys;
class Clock;
class clsClient;
class dlgConnectingState;
class IChatWindow;
class IChatWindows;
class IContactGate;
class IPacketSender;
class ISettings;
class modClient;
class Pump;
class QWidget;
class RandomSource;
class UiService;
struct KeyExchangeRecord;

// What the connection builder uses. The services and modules exist from the
// start; the last three are made later in start-up (and released earlier),
// and a step that needs a missing one is skipped.
struct cCreateConnectionContext {
    const Clock& clock;
    Pump& pump;
    UiService& ui;
    RandomSource& random;
    ISettings& Settings;
    // The own nick, addresses, online state and state message.
    modClient& Local;
    // The blocking rule and the authorizations of the run.
    IContactGate& Contacts;
    CKeys& Keys;
    // The program's one cipher.
    CCrypto& Crypto;
    // The call-back and relay offers that the main window's handlers of the
    // connection object's events write (modMain's globals).
    QString& CallbackIP;
    QString& CallbackUser;
    QString& RoutingClientIP;
    QString& RoutingClientUser;
    // modConnection.FirewallDetected.
    const bool& FirewallDetected;
    int TwipsPerPixelX = 15;
    int TwipsPerPixelY = 15;
    clsClient* ClientManagement = nullptr;
    IPacketSender* Sender = nullptr;
    IChatWindows* ChatWindows = nullptr;
};

// The connection builder: it reaches another member before a chat, a
// conference-host change or a state-message request (the direct request,
// the call-back and relay through other members, the route into the
// target's LAN), and agrees the session key of a chat (the key agreement,
// authorization and state messages of the handshake). One per program.
//
// Each attempt has a record (clsConnecting) and a progress window under the
// lower-cased nick; the window's 100 ms timer drives the attempt's
// deadlines. An incoming key agreement keeps its numbers in a hidden window
// under "in" + the nick.
//
// Sends, waits and boxes let events run: every routine that made one looks
// again whether its attempt still runs (the same record) and otherwise ends
// silently, so that an attempt fails once, with at most one box.
class cCreateConnection : public IConnectionBuilder {
public:
    // Deadlines, in seconds: the attempt, the hand-over through a member
    // behind the target's public address, the route into the target's LAN,
    // the key agreement (on both sides), the wait for an authorization.
    static constexpr double kAttemptSeconds = 30;
    static constexpr double kNewConnectionSeconds = 3;
    static constexpr double kLanRouteSeconds = 5;
    static constexpr double kKeyExchangeSeconds = 30;
    static constexpr double kAuthorizationSeconds = 120;
    // The wait for a call-back: rounds of 100 ms.
    static constexpr int kCallbackRounds = 51;
    static constexpr int16_t kIdLength = 16;
    static constexpr int16_t kSessionKeyLength = 64;
    // An encrypted session key: the key, 8 check words and a time stamp.
    static constexpr int kKeyLineLength = 100;
    // The range of the numbers of a key agreement.
    static constexpr int32_t kMinPrime = 6000011, kMaxPrime = 9000011;
    static constexpr int32_t kMinBase = 6000000, kMaxBase = 9000000;

    explicit cCreateConnection(cCreateConnectionContext context);
    ~cCreateConnection() override;

    cCreateConnection(const cCreateConnection&) = delete;
    cCreateConnection& operator=(const cCreateConnection&) = delete;

    cCreateConnectionContext Context;

    void SetEvents(cCreateConnectionEvents* sink) { events_ = sink; }
    // The window progress windows are shown with (the main window).
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // ---- Attempts and their states ----
    void ConnectClient(const QString& ChatNick, const QString& RemoteIP, const QString& LAN_IP,
                       QString& ChatId, bool HideWorkingDialog, const QString& ConnectionType,
                       bool ShowErrors) override;
    void QueueConnectClient(const QString& ChatNick, const QString& RemoteIP, const QString& LAN_IP,
                            const QString& ChatId, bool HideWorkingDialog,
                            const QString& ConnectionType, bool ShowErrors) override;
    void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) override;
    void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                        const QString& strSourceIP) override;
    void ConnectionEstablished(const QString& strRemoteIP, const QString& strUser) override;
    void ConnectingTimer(const QString& ChatNick) override;
    void QuitConnecting(const QString& ChatNick, bool RemoveWorking) override;
    bool ExistChatWindow(const QString& WindowKey) const override;
    bool ExistChatWindowByName(const QString& ChatNick) const;
    bool KeepsOwnAttempt(const QString& ChatNick) const override;
    // "" when no attempt runs for the nick.
    QString GetChatId(const QString& ChatNick) const;
    // IdLength letters "a" to "y", "@" and the own nick, lower-cased.
    QString CreateChatId(int32_t IdLength);

    // ---- The handshake (cCreateConnectionHandshake.cpp) ----
    void EstablishIMBasics(const QString& m_RemoteIP, const QString& m_ChatNick);
    void GotSecureBasics(const CommandSender& from, const QString& m_RemoteIP, int32_t alpha,
                         int32_t g, int32_t p, const QString& m_ChatNick) override;
    void EstablishSecureIM(const CommandSender& from, const QString& m_RemoteIP, int32_t beta,
                           const QString& m_ChatNick) override;
    void GotKey(const CommandSender& from, const QString& m_RemoteIP, const QString& Key,
                const QString& m_ChatNick, const QString& ChatId) override;
    void Ignored(const CommandSender& from, const QString& m_RemoteIP,
                 const QString& m_ChatNick) override;
    void AuthorizationRequest(const CommandSender& from, const QString& m_RemoteIP,
                              const QString& m_ChatNick) override;
    void GotAuthorizationResponse(const CommandSender& from, const QString& m_RemoteIP,
                                  bool Accepted, const QString& m_ChatNick) override;
    void ReceiveStateMessage(const CommandSender& from, const QString& NickName,
                             const QString& RemoteIP, int32_t iOnlineState,
                             const QString& StateMessage) override;
    // Unloads the window kept under that key (a nick, or "in" + a nick).
    bool EraseWorkingDialog(const QString& m_ChatNick) override;

    // The deadlines of the incoming key agreements (100 ms, running while
    // one is open).
    VbTimer tmrIncomingTimeOut;

    // A view of the attempts beside their progress windows: told when an
    // attempt is made, when its state or the step of its key agreement
    // changes, and when it ends.
    std::function<void(const clsConnecting& record, bool ended)> AttemptWatcher;

    // ---- For the views and tests ----
    std::shared_ptr<const clsConnecting> Attempt(const QString& ChatNick) const;
    bool Attempting(const QString& ChatNick) const { return Attempt(ChatNick) != nullptr; }
    // The progress window kept under that key, or null.
    dlgConnectingState* WorkingDialog(const QString& key) const;
    std::vector<dlgConnectingState*> WorkingDialogs() const;
    static QString FailureText(const QString& nick);
    // p a prime and g and alpha as a key agreement's first line may carry.
    static bool ValidBasics(int32_t p, int32_t g, int32_t alpha);

private:
    using Record = std::shared_ptr<clsConnecting>;
    struct QueuedAttempt {
        QString ChatNick, RemoteIP, LAN_IP, ChatId;
        bool HideWorkingDialog;
        QString ConnectionType;
        bool ShowErrors;
    };
    // The numbers and time of an incoming key agreement, by "in" + nick.
    struct Incoming {
        qint64 startedMs;
    };

    // Attempts (cCreateConnection.cpp).
    Record Find(const QString& ChatNick) const;
    // Whether the record is still the attempt kept for its nick.
    bool Running(const Record& record) const;
    QString OwnNick() const;
    std::shared_ptr<IChatWindow> ReusablePrivateChat(const QString& ChatNick, bool& connected);
    QString TriedAddress(const QString& ChatNick, const QString& RemoteIP,
                         const QString& LAN_IP) const;
    void SetChatId(clsConnecting& record, QString& ChatId,
                   const std::shared_ptr<IChatWindow>& reused);
    dlgConnectingState* OpenWorkingDialog(const clsConnecting& record, bool hidden);
    void PrepareChatWindow(const clsConnecting& record);
    void Line(const clsConnecting& record, const QString& text);
    void Watch(const clsConnecting& record, bool ended) const;
    void SetState(clsConnecting& record, const QString& state);
    void SetStep(clsConnecting& record, clsConnecting::Handshake step);
    void CallBack(const Record& record);
    bool WaitForCallBack(const Record& record);
    void RequestAfterCallBack(const Record& record, bool calledBack);
    // clsWinSock_SendDatas with a new connection allowed.
    bool SendSetup(const QString& message, const QString& address, const QString& user,
                   const QString& command, const QString& forwardTo = {},
                   const QString& forwardToUser = {}, const QString& routing = {});
    // A call-back, acceptance or refusal for the attempt counts only from an
    // address it has tried, its relay, or one the member list gives the nick.
    bool OnAttemptPath(const clsConnecting& record, const QString& address) const;
    bool ListedFor(const QString& nick, const QString& address) const;
    void SetTimer(const clsConnecting& record, bool enabled);
    void Connected(const Record& record, const QString& RemoteIP, const QString& NickName);
    void GotConnectionOfOtherType(const Record& record);
    void StartChatSession(const Record& record, const QString& RemoteIP, const QString& NickName);
    // Ends the attempt with CancelConnecting; with box, the failure text goes
    // into a box titled so instead.
    void Fail(const Record& record, const QString& box = {});
    void TryNewConnection(const Record& record, const QString& address, const QString& user,
                          const QString& lan);
    void TryLanRoute(const Record& record, const QString& address, const QString& user,
                     const QString& lan);
    void RunQueued();

    // The handshake (cCreateConnectionHandshake.cpp).
    bool PeerLine(const CommandSender& from, const QString& lineNick) const;
    // The attempt of a chat to the nick whose key agreement this side
    // began, when the line came on its path.
    Record ExchangeOf(const CommandSender& from, const QString& m_ChatNick);
    void AnswerBasics(const QString& m_RemoteIP, int32_t alpha, int32_t g, int32_t p,
                      const QString& m_ChatNick);
    void OpenIncoming(const QString& m_RemoteIP, const QString& m_ChatNick,
                      const KeyExchangeRecord& values);
    void IncomingTimeOut();
    bool ChatIdOf(const QString& ChatId, const QString& sender) const;
    void AskAuthorization(const Record& record, const QString& m_RemoteIP);
    void RefusePlainKey(const QString& m_RemoteIP, const QString& m_ChatNick);
    void AnswerAuthorization(const QString& m_RemoteIP, const QString& m_ChatNick, bool granted);
    bool WasAsked(std::map<QString, qint64>& asked, const QString& nick, double seconds);
    static QString InKey(const QString& nick) { return "in" + nick.toLower(); }

    cCreateConnectionEvents* events_ = nullptr;
    QWidget* owner_ = nullptr;
    CKeyExchange keyExchange_;
    uint64_t attemptsMade_ = 0;
    // By the lower-cased nick.
    std::map<QString, Record> attempts_;
    // By the lower-cased nick, or "in" + the lower-cased nick.
    std::map<QString, QPointer<dlgConnectingState>> workingDialogs_;
    std::map<QString, Incoming> incoming_;
    // Steady ms of this side's IGNORE to the nick, of its own key agreement
    // or state-message request to the nick: what makes an authorization
    // request or a state message from that nick asked for.
    std::map<QString, qint64> ignoredAt_;
    std::map<QString, qint64> stateMessageAsked_;
    // Nicks whose authorization question is open on this side.
    QSet<QString> questionOpen_;
    std::deque<QueuedAttempt> queued_;
    bool queueRunning_ = false;
    bool queueScheduled_ = false;
    QObject queueTarget_;
};
