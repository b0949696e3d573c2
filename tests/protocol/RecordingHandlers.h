#pragma once

#include "protocol/CommandHandlers.h"
#include "protocol/ICommandCipher.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <QHash>
#include <QList>
#include <QStringList>

// Every handler of the dispatcher in one fake: each call is written down as
// its name and its arguments in call order.
struct Call {
    QString name;
    QStringList args;
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.name.toStdString() << "(" << c.args.join(", ").toStdString() << ")";
}

class RecordingHandlers : public IPeerCommandHandlers,
                          public IConferenceHandlers,
                          public IConnectionSetupHandlers,
                          public IClientListHandler,
                          public IKeyStoreHandler,
                          public IServerAnswerHandlers {
public:
    CommandHandlers All() { return {this, this, this, this, this, this}; }

    QList<Call> calls;
    // Runs inside every recorded call, after it is written down.
    std::function<void()> during;

    void ReceiveCode(const QString& a, const QString& b, const QString& c) override {
        Add("ReceiveCode", {a, b, c});
    }
    void ReceiveCodeData(const QString& a, const QString& b, const QString& c,
                         const QString& d) override {
        Add("ReceiveCodeData", {a, b, c, d});
    }
    void AnswerFunctionTest(const QString& a, const QString& b) override {
        Add("AnswerFunctionTest", {a, b});
    }
    void SendStateMessage(const QString& a, const QString& b) override {
        Add("SendStateMessage", {a, b});
    }
    void ReceiveChatMessage(const QString& a, const QString& b, const QString& c,
                            const QString& d) override {
        Add("ReceiveChatMessage", {a, b, c, d});
    }
    void ReceiveMessageOk(const QString& a, const QString& b, const QString& c,
                          const QString& d) override {
        Add("ReceiveMessageOk", {a, b, c, d});
    }
    void ReceiveRemoteTyping(const QString& a, bool b, const QString& c) override {
        Add("ReceiveRemoteTyping", {a, Bool(b), c});
    }
    void SetChatProperties(const QString& a, const QString& b, const QString& c, const QString& d,
                           const QString& e, const QString& f, const QString& g) override {
        Add("SetChatProperties", {a, b, c, d, e, f, g});
    }
    void AcceptChatInvitation(const QString& a, const QString& b, const QString& c,
                              const QString& d) override {
        Add("AcceptChatInvitation", {a, b, c, d});
    }
    void AddChatClient(const QString& a, const QString& b, const QString& c) override {
        Add("AddChatClient", {a, b, c});
    }
    void RemoveChatClient(const QString& a, const QString& b) override {
        Add("RemoveChatClient", {a, b});
    }
    void GotSecureBasics(const QString& a, int32_t b, int32_t c, int32_t d,
                         const QString& e) override {
        Add("GotSecureBasics", {a, Num(b), Num(c), Num(d), e});
    }
    void GotKey(const QString& a, const QString& b, const QString& c, const QString& d) override {
        Add("GotKey", {a, b, c, d});
    }
    void EstablishSecureIM(const QString& a, int32_t b, const QString& c) override {
        Add("EstablishSecureIM", {a, Num(b), c});
    }
    void Ignored(const QString& a, const QString& b) override { Add("Ignored", {a, b}); }
    void AuthorizationRequest(const QString& a, const QString& b) override {
        Add("AuthorizationRequest", {a, b});
    }
    void GotAuthorizationResponse(const QString& a, bool b, const QString& c) override {
        Add("GotAuthorizationResponse", {a, Bool(b), c});
    }
    void ReceiveStateMessage(const QString& a, const QString& b, int32_t c,
                             const QString& d) override {
        Add("ReceiveStateMessage", {a, b, Num(c), d});
    }
    void SetClient(const QString& a, const QString& b, int32_t c, const QString& d,
                   bool e) override {
        Add("SetClient", {a, b, Num(c), d, Bool(e)});
    }
    bool DeleteKey(const QString& a, const QString& b, bool c) override {
        Add("DeleteKey", {a, b, Bool(c)});
        return true;
    }
    void SetLocalRemoteIP(const QString& a) override { Add("SetLocalRemoteIP", {a}); }
    void SetServerParameter(const QString& a, const QString& b) override {
        Add("SetServerParameter", {a, b});
    }

private:
    static QString Num(int32_t v) { return QString::number(v); }
    static QString Bool(bool v) { return v ? "true" : "false"; }
    void Add(const char* name, QStringList args) {
        calls.append({name, std::move(args)});
        if (during)
            during();
    }
};

// A stand-in for the session cipher, keyed per address and nick: the output
// is CR LF (so that a split before decryption would show), the plain bytes
// reversed, then the key as its check. A wrong key fails the check.
class FakeCipher : public ICommandCipher {
public:
    QHash<QString, QByteArray> keys; // "ip\nick" -> key

    Result Encrypt(const QByteArray& plain, const QString& ip, const QString& nick,
                   QByteArray& out) override {
        const auto key = keys.find(ip + '\\' + nick);
        if (key == keys.end())
            return Result::NoKey;
        out = "\r\n" + Reversed(plain) + *key;
        return Result::Done;
    }
    Result Decrypt(const QByteArray& cipher, const QString& ip, const QString& nick,
                   QByteArray& out) override {
        const auto key = keys.find(ip + '\\' + nick);
        if (key == keys.end())
            return Result::NoKey;
        if (!cipher.startsWith("\r\n") || !cipher.endsWith(*key) || cipher.size() < 2 + key->size())
            return Result::Rejected;
        out = Reversed(cipher.mid(2, cipher.size() - 2 - key->size()));
        return Result::Done;
    }

private:
    static QByteArray Reversed(QByteArray b) {
        std::reverse(b.begin(), b.end());
        return b;
    }
};
