#pragma once

#include <QByteArray>
#include <QString>

// The cipher of command texts exchanged with one peer: the session key stored
// for the peer's address and nick, 8 check words, a time stamp, no added text.
class ICommandCipher {
public:
    enum class Result {
        NoKey,    // no session key is stored for this peer
        Rejected, // the key check failed or the text is too short
        Done,
    };

    virtual ~ICommandCipher() = default;
    virtual Result Encrypt(const QByteArray& plain, const QString& strRemoteIP,
                           const QString& strChatNick, QByteArray& out) = 0;
    virtual Result Decrypt(const QByteArray& cipher, const QString& strRemoteIP,
                           const QString& strChatNick, QByteArray& out) = 0;
};
