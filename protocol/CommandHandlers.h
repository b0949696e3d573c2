#pragma once

#include <cstdint>
#include <QString>

// Who sent a command text. Only the community server's answers may set the
// own address, the server parameters and the error state; a peer message is
// told apart by this flag, never by an empty address.
struct CommandSender {
    static CommandSender Server() { return {true, {}, {}}; }
    static CommandSender Peer(QString remoteIP, QString chatNick) {
        return {false, std::move(remoteIP), std::move(chatNick)};
    }

    bool FromServer = false;
    QString RemoteIP; // the address the peer message came from
    QString ChatNick; // the nick the peer message came under

    // A peer message under a name a peer may use: not the server's, not
    // nameless, not the own nick (ownNick), never "Local" or "System".
    bool NamesAPeer(const QString& ownNick) const {
        if (FromServer || ChatNick.isEmpty())
            return false;
        for (const QString& reserved : {ownNick, QStringLiteral("Local"), QStringLiteral("System")})
            if (!reserved.isEmpty() && ChatNick.compare(reserved, Qt::CaseInsensitive) == 0)
                return false;
        return true;
    }
};

// The receivers of the dispatched command lines, one interface per owner.
// Arguments come in handler order (the last wire parameter first); a missing
// parameter arrives as "", an empty one as the two characters "\0". The
// peer, conference, connection set-up and client-list handlers also get the
// packet's sender first: what a line may change depends on who sent it.

// Peer commands handled by the connection module.
class IPeerCommandHandlers {
public:
    virtual ~IPeerCommandHandlers() = default;
    virtual void ReceiveCode(const CommandSender& from, const QString& Sender, const QString& Code,
                             const QString& WindowKey) = 0;
    virtual void ReceiveCodeData(const CommandSender& from, const QString& Code,
                                 const QString& Title, const QString& Sender,
                                 const QString& Uid) = 0;
    virtual void AnswerFunctionTest(const CommandSender& from, const QString& Statement,
                                    const QString& RemoteIP) = 0;
    virtual void SendStateMessage(const CommandSender& from, const QString& NickName,
                                  const QString& RemoteIP) = 0;
    virtual void ReceiveChatMessage(const CommandSender& from, const QString& Sender,
                                    const QString& Text, const QString& SenderIP,
                                    const QString& ChatId) = 0;
    virtual void ReceiveMessageOk(const CommandSender& from, const QString& OkAnswerNick,
                                  const QString& ChatId, const QString& MessageSender,
                                  const QString& MessageSenderIP) = 0;
    virtual void ReceiveRemoteTyping(const CommandSender& from, const QString& TypingClient,
                                     bool TypingState, const QString& ChatId) = 0;
};

// Conference commands handled by the chat module.
class IConferenceHandlers {
public:
    virtual ~IConferenceHandlers() = default;
    virtual void SetChatProperties(const CommandSender& from, const QString& SecLanIP,
                                   const QString& SecRemoteIP, const QString& SecNick,
                                   const QString& PrimLanIP, const QString& PrimRemoteIP,
                                   const QString& PrimNick, const QString& ChatId) = 0;
    virtual void AcceptChatInvitation(const CommandSender& from, const QString& PrimLanIP,
                                      const QString& PrimRemoteIP, const QString& PrimNick,
                                      const QString& ChatId) = 0;
    virtual void AddChatClient(const CommandSender& from, const QString& Nick,
                               const QString& RemoteIP, const QString& ChatId) = 0;
    virtual void RemoveChatClient(const CommandSender& from, const QString& Nick,
                                  const QString& ChatId) = 0;
};

// Key agreement, authorization and state messages, handled by the
// connection builder. m_RemoteIP is the sender's address.
class IConnectionSetupHandlers {
public:
    virtual ~IConnectionSetupHandlers() = default;
    virtual void GotSecureBasics(const CommandSender& from, const QString& m_RemoteIP,
                                 int32_t alpha, int32_t g, int32_t p,
                                 const QString& m_ChatNick) = 0;
    virtual void GotKey(const CommandSender& from, const QString& m_RemoteIP, const QString& Key,
                        const QString& m_ChatNick, const QString& ChatId) = 0;
    virtual void EstablishSecureIM(const CommandSender& from, const QString& m_RemoteIP,
                                   int32_t beta, const QString& m_ChatNick) = 0;
    virtual void Ignored(const CommandSender& from, const QString& m_RemoteIP,
                         const QString& m_ChatNick) = 0;
    virtual void AuthorizationRequest(const CommandSender& from, const QString& m_RemoteIP,
                                      const QString& m_ChatNick) = 0;
    virtual void GotAuthorizationResponse(const CommandSender& from, const QString& m_RemoteIP,
                                          bool Accepted, const QString& m_ChatNick) = 0;
    virtual void ReceiveStateMessage(const CommandSender& from, const QString& NickName,
                                     const QString& RemoteIP, int32_t iOnlineState,
                                     const QString& StateMessage) = 0;
};

// Presence reports ("USER"), handled by the buddy model.
class IClientListHandler {
public:
    virtual ~IClientListHandler() = default;
    virtual void SetClient(const CommandSender& from, const QString& NickName,
                           const QString& RemoteIP, int32_t iOnlineState, const QString& LAN_IP,
                           bool ForceChange) = 0;
};

// A peer dropped its session key ("DELETE_KEY"), handled by the key store.
class IKeyStoreHandler {
public:
    virtual ~IKeyStoreHandler() = default;
    virtual bool DeleteKey(const QString& strIP, const QString& ChatNick, bool OnlyDelete) = 0;
};

// Lines that count only in the community server's answers: "OK" sets the own
// public address, "PARAM" a server parameter (session id, refresh minutes).
class IServerAnswerHandlers {
public:
    virtual ~IServerAnswerHandlers() = default;
    virtual void SetLocalRemoteIP(const QString& RemoteIP) = 0;
    virtual void SetServerParameter(const QString& Value, const QString& Name) = 0;
};

// Where the dispatcher sends each keyword; a missing receiver ignores its
// keywords.
struct CommandHandlers {
    IPeerCommandHandlers* Peer = nullptr;
    IConferenceHandlers* Conference = nullptr;
    IConnectionSetupHandlers* ConnectionSetup = nullptr;
    IClientListHandler* ClientList = nullptr;
    IKeyStoreHandler* KeyStore = nullptr;
    IServerAnswerHandlers* Server = nullptr;
};
