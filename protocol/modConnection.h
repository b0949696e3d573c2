#pragma once

#include "protocol/CCrypto.h"
#include "protocol/CEncoding.h"
#include "protocol/CommandHandlers.h"
#include "protocol/CParser.h"
#include "protocol/IContactGate.h"
#include "protocol/IOnlineStateSender.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <QObject>
#include <QSet>
#include <QString>

class CKeys;
class Clock;
class clsClient;
class clsLoginData;
class clsWinSock;
class IChatWindow;
class IChatWindows;
class ICodeboard;
class IConnectionBuilder;
class IEventSound;
class ISettings;
class IServerParameters;
class ISystemTray;
class modClient;
class ServerAnswer;
class UiService;

// What the connection module reaches besides its own objects. Start-up
// fills it in as the objects come to exist; a piece that is missing skips
// the steps that need it.
struct modConnectionContext {
    UiService* ui = nullptr;
    ISettings* Settings = nullptr;
    modClient* Local = nullptr;
    clsClient* ClientManagement = nullptr;
    IServerParameters* Server = nullptr;
    ISystemTray* SystemTray = nullptr;
    IChatWindows* ChatWindows = nullptr;
    ICodeboard* Codeboard = nullptr;
    IEventSound* Sound = nullptr;
};

// The connection module: the program's long-lived protocol objects, the
// session at the community server (log-in, refresh, state change, log-out)
// and the handlers of the peers' chat, Codeboard, state-message and
// function-test lines.
//
// The server session runs one exchange at a time. A state change or a
// log-out asked for while one runs is sent when it has returned; a refresh
// is then skipped. An answer is applied only whole (see ServerAnswer), and
// one that comes back after a log-out or a new log-in is dropped.
//
// The program's one cipher object lives here: its last time stamp keeps the
// stamps of every command text and file strictly increasing, so no two
// encryptions under one session key share a keystream.
class modConnection : public IPeerCommandHandlers, public IOnlineStateSender, public IContactGate {
public:
    static constexpr const char* Version = "0.9.0";

    modConnection(const Clock& clock, CKeys& keys);
    ~modConnection() override;

    modConnection(const modConnection&) = delete;
    modConnection& operator=(const modConnection&) = delete;

    modConnectionContext Context;

    // True from a successful Login until Logout (or a log-in answer with an
    // error line).
    bool LoggedIn = false;
    // The sender address of the peer message being parsed.
    QString LastRemoteIP;
    // The transport reported a firewall or NAT router in front of this side.
    bool FirewallDetected = false;

    std::shared_ptr<clsWinSock> WinSock;
    CCrypto Crypto;
    CEncoding Encoding{&Crypto};
    CParser Parser{&Crypto};
    IConnectionBuilder* ConnectionBuilder = nullptr;

    // [Server] Host: the community server's name or address, optionally
    // ":port"; "localhost" when none is set (the default is not written).
    static QString ReadServerHost(ISettings& settings);

    // ---- The community-server session ----
    // Logs in; every failure shows one box and answers false (an empty nick
    // answers false at once, silently).
    bool Login(const QString& nick, const QString& password);
    // Asks the server for the member list with the own state; a failed
    // exchange is silent.
    void RefreshLogin();
    // Tells the server the own new state and takes its member list.
    void SendOnlineState(int32_t state) override;
    // Tells the connected members and (when logged in) the server.
    void Logout();
    // The error box of a server answer: text, or the answer's error line.
    void ShowServerError(const QString& title, const QString& text);
    // Runs RefreshLogin once the current event (the pump timer's tick) has
    // returned; asking again before then changes nothing.
    void QueueRefresh();

    // ---- Peer commands ----
    void ReceiveCode(const CommandSender& from, const QString& Sender, const QString& Code,
                     const QString& WindowKey) override;
    void ReceiveCodeData(const CommandSender& from, const QString& Code, const QString& Title,
                         const QString& Sender, const QString& Uid) override;
    void AnswerFunctionTest(const CommandSender& from, const QString& Statement,
                            const QString& RemoteIP) override;
    void SendStateMessage(const CommandSender& from, const QString& NickName,
                          const QString& RemoteIP) override;
    void ReceiveChatMessage(const CommandSender& from, const QString& Sender, const QString& Text,
                            const QString& SenderIP, const QString& ChatId) override;
    void ReceiveMessageOk(const CommandSender& from, const QString& OkAnswerNick,
                          const QString& ChatId, const QString& MessageSender,
                          const QString& MessageSenderIP) override;
    void ReceiveRemoteTyping(const CommandSender& from, const QString& TypingClient,
                             bool TypingState, const QString& ChatId) override;
    // The transport lost the connection to a peer: it leaves the chats and
    // its session key is forgotten.
    void ClientDisconnected(const QString& RemoteIP, const QString& ChatNick);
    static bool IsCommandAvailable(const QString& Statement);

    // Whether lines from the nick are refused: an unwanted member, or with
    // [ClientRelationship] BlockUnknown "1" one without relationship that was
    // not authorized in this run.
    bool IsBlocked(const QString& nick) override;
    // An authorization granted to the nick in this run (the connection
    // builder's): BlockUnknown no longer blocks it.
    void RememberAuthorization(const QString& nick) override { authorized_.insert(nick.toLower()); }

private:
    // One exchange of the session, and what is waiting for the running one.
    enum class Update { Refresh, StateChange };
    bool RunExchange(clsLoginData& data);
    void RunPending();
    bool LoginOnce(const QString& nick, const QString& password);
    void UpdateLogin(Update kind, int32_t state);
    void UpdateOnce(Update kind, int32_t state);
    void SendLogoutRequest(const QString& sessionID);
    void ShowExchangeFailure(int32_t number, const QString& description);
    void ShowLoginFailure(const ServerAnswer& answer);
    void Apply(const ServerAnswer& answer, uint64_t session, const QString& ownNick);
    void SetTrayIcon(const QString& tooltip, const QString& imageKey);
    QString SessionID() const;

    // Peer lines.
    QString LocalNick() const;
    bool IsLocalNick(const QString& nick) const;
    bool AcceptedPeer(const CommandSender& from);
    std::shared_ptr<IChatWindow> FindChat(const QString& ChatId) const;
    static bool IsMemberOrHost(const IChatWindow& window, const QString& nick);
    std::shared_ptr<IChatWindow> OpenPeerChat(const QString& ChatId, const QString& Sender,
                                              const QString& RemoteIP);
    bool ShowMinimised();
    void ShowCodeboard();
    void SendLine(const QString& line, const CommandSender& to, bool createNewConnection);

    CKeys& keys_;
    bool exchangeBusy_ = false;
    std::optional<int32_t> pendingState_;
    std::optional<QString> pendingLogout_;
    // A log-in or log-out starts a new session: answers of an older one are
    // dropped.
    uint64_t session_ = 0;
    // The error line of the answer last read, for ShowServerError.
    QString serverError_;
    bool refreshQueued_ = false;
    QObject queueTarget_;
    QSet<QString> authorized_;
};
