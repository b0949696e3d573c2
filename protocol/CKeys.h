#pragma once

#include "protocol/CommandHandlers.h"

#include <QHash>
#include <QString>

// What the key store needs to tell a peer that its key was dropped: the own
// nick and a way to send a command line. The transport provides it.
class CKeysSender {
public:
    virtual ~CKeysSender() = default;
    virtual QString LocalNick() const = 0;
    // Sends the line unencrypted with "Message for QVLM" to the peer at that
    // address and nick, on a new connection when none exists; the result is
    // not looked at.
    virtual void SendMessageForQvlm(const QString& strIP, const QString& ChatNick,
                                    const QString& commandLine) = 0;
};

// The session keys agreed with peers, one per address and nick, in memory only.
class CKeys : public IKeyStoreHandler {
public:
    // Replaces a key stored under the same name. Always true: the store takes
    // any text.
    bool AddKey(const QString& strIP, const QString& ChatNick, const QString& strKey);
    // True when a key was removed. With OnlyDelete false, and a key removed,
    // the peer is told with "DELETE_KEY" and the own nick.
    bool DeleteKey(const QString& strIP, const QString& ChatNick, bool OnlyDelete) override;
    // "" when none is stored.
    QString FindKey(const QString& strIP, const QString& ChatNick) const;
    void EraseKeys();

    // The sink for DeleteKey's notice; without one, nothing is sent.
    void SetSender(CKeysSender* sender) { sender_ = sender; }

    // "k" + address + "\" + nick, lower-cased.
    static QString SessionKeyName(const QString& strIP, const QString& ChatNick);

private:
    QHash<QString, QString> keys_;
    CKeysSender* sender_ = nullptr;
};
