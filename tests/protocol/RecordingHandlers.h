/*
 * Supplies two test doubles for command handling: a recorder that stands behind six handler
 * interfaces at once, and a toy cipher whose output can be undone. Each handler override turns its
 * arguments into text and hands them to Add, which appends to calls and senders together, so an
 * index means the same call in both lists. The during hook runs last, still inside the handler
 * call, and finds the current entry in both lists. Call compares and prints entries, while the
 * sender helpers serve checks of the second list. FakeCipher is independent of the recorder and
 * works from its keys table alone.
 */
#pragma once

#include "protocol/CommandHandlers.h"
#include "protocol/ICommandCipher.h"
#include "tests/support/QStringPrinter.h"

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
    // Compares the name and then the arguments one by one in order. Arguments are text by then, so
    // a bool true and the string "true" count as equal.
    bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    // Arguments are joined without quotes, so {"a, b"} and {"a", "b"} print alike although they
    // are not equal.
    return os << c.name.toStdString() << "(" << c.args.join(", ").toStdString() << ")";
}

// The key store's and the server lines' handlers get no sender.
inline bool HandlerTakesSender(const QString& name) {
    // These names have to match the overrides that use the Add without a sender; another handler
    // of that kind needs its name here too.
    return name != "DeleteKey" && name != "SetLocalRemoteIP" && name != "SetServerParameter";
}

inline bool SameSender(const CommandSender& a, const CommandSender& b) {
    // Only these three fields decide; the nick is compared with its case.
    return a.FromServer == b.FromServer && a.RemoteIP == b.RemoteIP && a.ChatNick == b.ChatNick;
}

class RecordingHandlers : public IPeerCommandHandlers,
                          public IConferenceHandlers,
                          public IConnectionSetupHandlers,
                          public IClientListHandler,
                          public IKeyStoreHandler,
                          public IServerAnswerHandlers {
public:
    // Each this converts to a different base class. The pointers refer to this object, so it has
    // to outlive whatever dispatches through them.
    CommandHandlers All() { return {this, this, this, this, this, this}; }

    // Nothing here empties the list. A test that clears it between steps has to clear senders as
    // well, or the indexes no longer match.
    QList<Call> calls;
    // The sender each call of calls came with; an empty one for the calls
    // whose handler takes none.
    QList<CommandSender> senders;
    // Runs inside every recorded call, after it is written down.
    std::function<void()> during;

    void ReceiveCode(const CommandSender& from, const QString& a, const QString& b,
                     const QString& c) override {
        Add(from, "ReceiveCode", {a, b, c});
    }
    void ReceiveCodeData(const CommandSender& from, const QString& a, const QString& b,
                         const QString& c, const QString& d) override {
        Add(from, "ReceiveCodeData", {a, b, c, d});
    }
    void AnswerFunctionTest(const CommandSender& from, const QString& a,
                            const QString& b) override {
        Add(from, "AnswerFunctionTest", {a, b});
    }
    void SendStateMessage(const CommandSender& from, const QString& a, const QString& b) override {
        Add(from, "SendStateMessage", {a, b});
    }
    void ReceiveChatMessage(const CommandSender& from, const QString& a, const QString& b,
                            const QString& c, const QString& d) override {
        Add(from, "ReceiveChatMessage", {a, b, c, d});
    }
    void ReceiveMessageOk(const CommandSender& from, const QString& a, const QString& b,
                          const QString& c, const QString& d) override {
        Add(from, "ReceiveMessageOk", {a, b, c, d});
    }
    void ReceiveRemoteTyping(const CommandSender& from, const QString& a, bool b,
                             const QString& c) override {
        // The flag is recorded as a word: b = true gives the arguments {a, "true", c}.
        Add(from, "ReceiveRemoteTyping", {a, Bool(b), c});
    }
    void SetChatProperties(const CommandSender& from, const QString& a, const QString& b,
                           const QString& c, const QString& d, const QString& e, const QString& f,
                           const QString& g) override {
        Add(from, "SetChatProperties", {a, b, c, d, e, f, g});
    }
    void AcceptChatInvitation(const CommandSender& from, const QString& a, const QString& b,
                              const QString& c, const QString& d) override {
        Add(from, "AcceptChatInvitation", {a, b, c, d});
    }
    void AddChatClient(const CommandSender& from, const QString& a, const QString& b,
                       const QString& c) override {
        Add(from, "AddChatClient", {a, b, c});
    }
    void RemoveChatClient(const CommandSender& from, const QString& a, const QString& b) override {
        Add(from, "RemoveChatClient", {a, b});
    }
    void GotSecureBasics(const CommandSender& from, const QString& a, int32_t b, int32_t c,
                         int32_t d, const QString& e) override {
        // Numbers are recorded in decimal: 1, -1 and 0 become "1", "-1" and "0" between the two
        // texts.
        Add(from, "GotSecureBasics", {a, Num(b), Num(c), Num(d), e});
    }
    void GotKey(const CommandSender& from, const QString& a, const QString& b, const QString& c,
                const QString& d) override {
        Add(from, "GotKey", {a, b, c, d});
    }
    void EstablishSecureIM(const CommandSender& from, const QString& a, int32_t b,
                           const QString& c) override {
        Add(from, "EstablishSecureIM", {a, Num(b), c});
    }
    void Ignored(const CommandSender& from, const QString& a, const QString& b) override {
        Add(from, "Ignored", {a, b});
    }
    void AuthorizationRequest(const CommandSender& from, const QString& a,
                              const QString& b) override {
        Add(from, "AuthorizationRequest", {a, b});
    }
    void GotAuthorizationResponse(const CommandSender& from, const QString& a, bool b,
                                  const QString& c) override {
        Add(from, "GotAuthorizationResponse", {a, Bool(b), c});
    }
    void ReceiveStateMessage(const CommandSender& from, const QString& a, const QString& b,
                             int32_t c, const QString& d) override {
        Add(from, "ReceiveStateMessage", {a, b, Num(c), d});
    }
    void SetClient(const CommandSender& from, const QString& a, const QString& b, int32_t c,
                   const QString& d, bool e) override {
        Add(from, "SetClient", {a, b, Num(c), d, Bool(e)});
    }
    bool DeleteKey(const QString& a, const QString& b, bool c) override {
        Add("DeleteKey", {a, b, Bool(c)});
        // The answer is true whatever key was named, so a caller never sees a failed deletion from
        // this fake.
        return true;
    }
    void SetLocalRemoteIP(const QString& a) override { Add("SetLocalRemoteIP", {a}); }
    void SetServerParameter(const QString& a, const QString& b) override {
        Add("SetServerParameter", {a, b});
    }

private:
    static QString Num(int32_t v) { return QString::number(v); }
    static QString Bool(bool v) { return v ? "true" : "false"; }
    // The default-constructed sender keeps senders as long as calls even for handlers that get
    // none.
    void Add(const char* name, QStringList args) { Add(CommandSender(), name, std::move(args)); }
    // Both lists are complete before the hook runs. If the hook causes another handler call, that
    // call is recorded after this one, and the hook runs again inside it.
    void Add(const CommandSender& from, const char* name, QStringList args) {
        calls.append({name, std::move(args)});
        senders.append(from);
        // Calling an empty std::function throws, so a test that sets no hook has to be let through
        // here.
        if (during)
            during();
    }
};

// A stand-in for the session cipher, keyed per address and nick: the output
// is CR LF (so that a split before decryption would show), the plain bytes
// reversed, then the key as its check. A wrong key fails the check.
class FakeCipher : public ICommandCipher {
public:
    // The lookup is exact: unlike a key store that ignores case, "Anna" and "anna" are two entries
    // here.
    QHash<QString, QByteArray> keys; // "ip\nick" -> key

    Result Encrypt(const QByteArray& plain, const QString& ip, const QString& nick,
                   QByteArray& out) override {
        const auto key = keys.find(ip + '\\' + nick);
        // Without a key the call ends before out is assigned, so the caller's buffer keeps its
        // content.
        if (key == keys.end())
            return Result::NoKey;
        // Plain "AB" under key "K" becomes CR LF, "BA", "K": five bytes.
        out = "\r\n" + Reversed(plain) + *key;
        return Result::Done;
    }
    Result Decrypt(const QByteArray& cipher, const QString& ip, const QString& nick,
                   QByteArray& out) override {
        const auto key = keys.find(ip + '\\' + nick);
        if (key == keys.end())
            return Result::NoKey;
        // The size test keeps the prefix and the key from sharing bytes: with a key of LF and "A",
        // the three bytes CR LF "A" pass both other tests but are shorter than 2 + 2. It also
        // keeps the length below from going negative.
        if (!cipher.startsWith("\r\n") || !cipher.endsWith(*key) || cipher.size() < 2 + key->size())
            return Result::Rejected;
        // For CR LF "BAK" under key "K" this takes 5 - 2 - 1 = 2 bytes from offset 2, "BA", and
        // turns them back into "AB".
        out = Reversed(cipher.mid(2, cipher.size() - 2 - key->size()));
        return Result::Done;
    }

private:
    // Takes its argument by value, so reversing in place leaves the caller's bytes as they were.
    static QByteArray Reversed(QByteArray b) {
        std::reverse(b.begin(), b.end());
        return b;
    }
};
