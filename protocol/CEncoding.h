#pragma once

#include <QString>
#include <QStringList>

class ICommandCipher;

// Writes command lines: a keyword, then "|" and each escaped parameter.
class CEncoding {
public:
    explicit CEncoding(ICommandCipher* cipher = nullptr) : cipher_(cipher) {}
    void SetCipher(ICommandCipher* cipher) { cipher_ = cipher; }

    // Statement followed by the parameters in wire order; an empty parameter
    // travels as "\0" (escaped "\\0"), so the receiver never sees an empty text.
    static QString GetCommandLine(const QString& Statement, const QStringList& Parameters);

    // "CRYPTED_" + the cipher output for the peer, one character per byte;
    // CommandLine unchanged when no session key is stored for the peer.
    QString CodeCommandLine(const QString& CommandLine, const QString& strRemoteIP,
                            const QString& strChatNick) const;

    // One value of a request query: its ANSI bytes with every byte outside
    // A-Z a-z 0-9 "-._~" as "%XX", so a blank is "%20" and "&", "=", "%" and
    // "+" cannot change the query.
    static QString URLEncode(const QString& text);
    static QString DecodeNickName(const QString& text);

private:
    static QString EscapeParameter(QString text);

    ICommandCipher* cipher_;
};
