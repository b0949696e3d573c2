/*
 * Turns a keyword and its parameters into one escaped command line and encrypts a finished line
 * for a peer. Escaping belongs to GetCommandLine and happens before encryption, which works on the
 * line's ANSI bytes. The URL and nickname helpers stand apart from both.
 */
#include "protocol/CEncoding.h"

#include "platform/ansi.h"
#include "protocol/ICommandCipher.h"

namespace {

const QString CryptedPrefix = QStringLiteral("CRYPTED_");

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

QString CEncoding::GetCommandLine(const QString& Statement, const QStringList& Parameters) {
    QString line = Statement;
    // Values are escaped before they are joined, so a bare | is a separator: SAY with a|b and an
    // empty value gives SAY|a\|b|\\0.
    for (const QString& value : Parameters)
        line += u'|' + EscapeParameter(value.isEmpty() ? QStringLiteral("\\0") : value);
    return line;
}

QString CEncoding::CodeCommandLine(const QString& CommandLine, const QString& strRemoteIP,
                                   const QString& strChatNick) const {
    if (!cipher_)
        return CommandLine;
    QByteArray out;
    const auto result = cipher_->Encrypt(ansi::ToBytes(CommandLine), strRemoteIP, strChatNick, out);
    if (result == ICommandCipher::Result::NoKey)
        return CommandLine;
    // With a key stored, a failed encryption sends the bare prefix, which the
    // peer ignores, and never the text in the clear.
    return CryptedPrefix +
           (result == ICommandCipher::Result::Done ? ansi::FromBytes(out) : QString());
}

QString CEncoding::URLEncode(const QString& text) {
    static const char Hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : ansi::ToBytes(text)) {
        if (IsUnreserved(c)) {
            out += QLatin1Char(c);
            continue;
        }
        // char may be signed, and without the cast a byte above 127 would give a negative index
        // into Hex. The byte of & is 0x26 and gives %26.
        const auto b = static_cast<unsigned char>(c);
        out += u'%';
        out += QLatin1Char(Hex[b >> 4]);
        out += QLatin1Char(Hex[b & 15]);
    }
    return out;
}

QString CEncoding::DecodeNickName(const QString& text) {
    return QString(text).replace(QStringLiteral("%20"), QStringLiteral(" "));
}

// The order matters: backslashes first, so that the escapes written after
// them are not doubled.
QString CEncoding::EscapeParameter(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\r', QStringLiteral("\\n"));
    text.replace(u'|', QStringLiteral("\\|"));
    // A real NUL travels as \0 with one backslash, the mark for an empty parameter with two, so
    // the two stay distinct.
    text.replace(QChar(0), QStringLiteral("\\0"));
    return text;
}
