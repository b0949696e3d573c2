/*
 * Turns received command text into handler calls. Parse opens an encrypted text and splits it into
 * lines; ParseLine has LineReader cut a line into tokens, keeps the first non-numeric one as the
 * keyword and stacks the rest; ExecuteCommand looks the keyword up in Commands, whose entry pops
 * the parameters, converts them and calls the receiver. Since the stack hands back the last
 * parameter first, the pops of an entry are its wire format read backwards. error_ and badLines_
 * carry the outcome of the lines back to Parse and its caller.
 */
#include "protocol/CParser.h"

#include "platform/ansi.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "protocol/CStringStack.h"
#include "protocol/ICommandCipher.h"

#include <QStringList>

namespace {

const QString CryptedPrefix = QStringLiteral("CRYPTED_");

// Token kinds of a line.
enum class Kind { Empty, Text, Numeric };

struct Token {
    Kind kind;
    QString text;
};

// Decimal digits with an optional sign and fraction.
bool IsNumeric(const QString& text) {
    // A sign or a point alone is no number, while "5." and ".5" are. A second point fails, so a
    // dotted address counts as text.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The read position in one line; per call, so that a handler may parse
// another text meanwhile.
class LineReader {
public:
    // Keeps a reference, so the line must outlive the reader.
    explicit LineReader(const QString& line) : line_(line) {}

    Token NextToken() {
        QString text;
        bool escaped = false;
        for (;;) {
            const QChar c = NextChar();
            const bool separator = c == u'|' || c == u'\r' || c.isNull();
            // An escape turns the separator into text: "a\|b" is the single token "a|b".
            if (separator && !escaped)
                break;
            if (separator) {
                // An escape before a CR, a raw NUL or the line's end also
                // reads as a bar.
                text += u'|';
                escaped = false;
            } else if (c == u'\\' && !escaped) {
                escaped = true;
            } else if (escaped && c == u'n') {
                text += u'\r';
                escaped = false;
            } else if (escaped && c == u'0') {
                text += QChar(0);
                escaped = false;
            } else {
                // A doubled backslash ends up here as one backslash; before any other ordinary
                // character the escape is simply dropped.
                text += c;
                escaped = false;
            }
        }
        // Two separators in a row look the same as the end of the line, which is why an empty
        // parameter needs a text of its own on the wire.
        if (text.isEmpty())
            return {Kind::Empty, text};
        return {IsNumeric(text) ? Kind::Numeric : Kind::Text, text};
    }

private:
    // NUL past the end of the line, as often as asked.
    QChar NextChar() { return pos_ < line_.size() ? line_[pos_++] : QChar(0); }

    const QString& line_;
    qsizetype pos_ = 0;
};

// Pops run from the end of the line, so in a short line it is the first wire parameters that are
// missing: "MSG|hi|bob" gives sender bob, text hi and an empty chatId.
QString Pop(CStringStack& stack) {
    return stack.Pop(QString());
}

// Handler arguments come off the stack last wire parameter first. Every
// argument is taken and converted before the handler is called, so a failing
// conversion calls nothing.
using Run = void (*)(const CommandHandlers& h, CStringStack& s, const CommandSender& from);

// The keyword must be written in upper case, since the received one is upper-cased before the
// comparison. With serverOnly set, a peer's line is dropped.
struct Command {
    const char16_t* keyword;
    bool serverOnly;
    Run run;
};

// Lets a keyword that calls for no action have an entry like the others; its parameters are
// discarded with the stack.
void Nothing(const CommandHandlers&, CStringStack&, const CommandSender&) {}

const Command Commands[] = {
    {u"ALIVE", false, Nothing},
    {u"AVAILABLE", false, Nothing},
    {u"CODE", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         // The declarators of one declaration are initialized left to right, so the pops run in
         // this order; written as arguments of the call, their order would not be fixed.
         const QString sender = Pop(s), code = Pop(s), windowKey = Pop(s);
         if (h.Peer)
             h.Peer->ReceiveCode(from, sender, code, windowKey);
     }},
    {u"CODEDATA", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString code = Pop(s), title = Pop(s), sender = Pop(s), uid = Pop(s);
         if (h.Peer)
             h.Peer->ReceiveCodeData(from, code, title, sender, uid);
     }},
    {u"CONNECT", false, Nothing},
    {u"DISCONNECT", false, Nothing},
    {u"FUNCTIONTEST", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString statement = Pop(s), remoteIP = Pop(s);
         if (h.Peer)
             h.Peer->AnswerFunctionTest(from, statement, remoteIP);
     }},
    {u"STATE_MESSAGE_REQUEST", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s), remoteIP = Pop(s);
         if (h.Peer)
             h.Peer->SendStateMessage(from, nick, remoteIP);
     }},
    {u"MSG", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString sender = Pop(s), text = Pop(s), chatId = Pop(s);
         if (h.Peer)
             h.Peer->ReceiveChatMessage(from, sender, text, from.RemoteIP, chatId);
     }},
    {u"MSGOK", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString okNick = Pop(s), chatId = Pop(s), msgSender = Pop(s), msgSenderIP = Pop(s);
         if (h.Peer)
             h.Peer->ReceiveMessageOk(from, okNick, chatId, msgSender, msgSenderIP);
     }},
    {u"REMOTE_TYPING", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString client = Pop(s);
         // Any number but 0 reads as typing.
         const bool typing = vb::CInt(Pop(s)) != 0;
         const QString chatId = Pop(s);
         if (h.Peer)
             h.Peer->ReceiveRemoteTyping(from, client, typing, chatId);
     }},
    {u"OK", true,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender&) {
         const QString ownIP = Pop(s);
         if (h.Server)
             h.Server->SetLocalRemoteIP(ownIP);
     }},
    {u"USER", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s), remoteIP = Pop(s);
         // The default applies only when the stack has run out: "USER|addr|bob" gives nick bob,
         // remoteIP addr, state 1 and an empty lanIP. A state that is present but does not convert
         // still drops the line.
         const int32_t state = vb::CLng(s.Pop(QStringLiteral("1")));
         const QString lanIP = Pop(s);
         if (h.ClientList)
             h.ClientList->SetClient(from, nick, remoteIP, state, lanIP, true);
     }},
    {u"PARAM", true,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender&) {
         const QString value = Pop(s), name = Pop(s);
         if (h.Server)
             h.Server->SetServerParameter(value, name);
     }},
    {u"CRYPT_SEND_BASICS", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         // The wire order is nick, p, g, alpha: "CRYPT_SEND_BASICS|ann|23|5|8" gives p 23, g 5 and
         // alpha 8.
         const int32_t alpha = vb::CLng(Pop(s));
         const int32_t g = vb::CLng(Pop(s));
         const int32_t p = vb::CLng(Pop(s));
         const QString nick = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->GotSecureBasics(from, from.RemoteIP, alpha, g, p, nick);
     }},
    {u"CRYPT_SEND_PW", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString key = Pop(s), nick = Pop(s), chatId = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->GotKey(from, from.RemoteIP, key, nick, chatId);
     }},
    {u"CRYPT_SEND_BETA", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const int32_t beta = vb::CLng(Pop(s));
         const QString nick = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->EstablishSecureIM(from, from.RemoteIP, beta, nick);
     }},
    {u"DELETE_KEY", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s);
         // A peer drops only its own key: the line names the sender's nick.
         // Another member behind the same address keeps its key.
         const bool ownKey =
             from.ChatNick.isEmpty() || nick.compare(from.ChatNick, Qt::CaseInsensitive) == 0;
         if (h.KeyStore && ownKey)
             h.KeyStore->DeleteKey(from.RemoteIP, nick, true);
     }},
    {u"IGNORE", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->Ignored(from, from.RemoteIP, nick);
     }},
    {u"AUTHORIZATION_REQUEST", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->AuthorizationRequest(from, from.RemoteIP, nick);
     }},
    {u"AUTHORIZATION_RESPONSE", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const bool accepted = vb::CBool(Pop(s));
         const QString nick = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->GotAuthorizationResponse(from, from.RemoteIP, accepted, nick);
     }},
    {u"STATEMSG", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s), remoteIP = Pop(s);
         // Unlike in USER there is no default: a missing state goes to CLng as an empty text.
         const int32_t state = vb::CLng(Pop(s));
         const QString message = Pop(s);
         if (h.ConnectionSetup)
             h.ConnectionSetup->ReceiveStateMessage(from, nick, remoteIP, state, message);
     }},
    {u"CHAT_PROPERTIES", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         // The wire order is chatId, primNick, primRemote, primLan, secNick, secRemote, secLan;
         // changing the order of these pops would assign the values to the wrong names.
         const QString secLan = Pop(s), secRemote = Pop(s), secNick = Pop(s);
         const QString primLan = Pop(s), primRemote = Pop(s), primNick = Pop(s);
         const QString chatId = Pop(s);
         if (h.Conference)
             h.Conference->SetChatProperties(from, secLan, secRemote, secNick, primLan, primRemote,
                                             primNick, chatId);
     }},
    {u"CHAT_INVITATION", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString primLan = Pop(s), primRemote = Pop(s), primNick = Pop(s);
         const QString chatId = Pop(s);
         if (h.Conference)
             h.Conference->AcceptChatInvitation(from, primLan, primRemote, primNick, chatId);
     }},
    {u"CHAT_ADDCLIENT", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s), remoteIP = Pop(s), chatId = Pop(s);
         if (h.Conference)
             h.Conference->AddChatClient(from, nick, remoteIP, chatId);
     }},
    {u"CHAT_REMOVECLIENT", false,
     [](const CommandHandlers& h, CStringStack& s, const CommandSender& from) {
         const QString nick = Pop(s), chatId = Pop(s);
         if (h.Conference)
             h.Conference->RemoveChatClient(from, nick, chatId);
     }},
};

} // namespace

// Skipping two characters drops only the first CR LF, so "H\r\n\r\nOK" becomes "\r\nOK". Parse
// then meets an empty first line, which has no keyword and does nothing.
void CParser::CropHeader(QString& Data) {
    const qsizetype at = Data.indexOf(QStringLiteral("\r\n\r\n"));
    if (at >= 0)
        Data = Data.mid(at + 2);
}

bool CParser::Parse(const QString& CommandLine, const CommandSender& sender) {
    badLines_ = 0;
    if (CommandLine.isEmpty())
        return false;
    QString text = CommandLine;
    // Decrypt is given the address and the nick, so a text that comes without either, such as a
    // server answer, is read as it stands even with the prefix.
    if (cipher_ && text.startsWith(CryptedPrefix) && !sender.RemoteIP.isEmpty() &&
        !sender.ChatNick.isEmpty()) {
        QByteArray plain;
        switch (cipher_->Decrypt(ansi::ToBytes(text.mid(CryptedPrefix.size())), sender.RemoteIP,
                                 sender.ChatNick, plain)) {
        // The text goes on unchanged; the keyword of its first line then begins with CRYPTED_ and
        // matches no entry.
        case ICommandCipher::Result::NoKey:
            break;
        // Leaves before the text is split, so no handler is called for any part of it.
        case ICommandCipher::Result::Rejected:
            return false;
        case ICommandCipher::Result::Done:
            text = ansi::FromBytes(plain);
            break;
        }
    }
    // The lines are this call's own: a handler may parse another text before
    // the loop goes on, and an "ERR" line in it stops this one too.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        // Cleared before each line, so an error left by an earlier call does not end the loop.
        error_ = false;
        try {
            ParseLine(line, sender);
        } catch (const VbError&) {
            ++badLines_;
        }
        if (error_)
            break;
    }
    return !error_;
}

// Text tokens after the keyword and numeric tokens anywhere are pushed in
// wire order; the first empty token ends the line, even with characters left.
void CParser::ParseLine(const QString& line, const CommandSender& sender) {
    LineReader reader(line);
    // Each line gets a fresh stack, so parameters an entry leaves unpopped do not reach the next
    // line.
    CStringStack stack;
    QString keyword;
    for (;;) {
        Token token = reader.NextToken();
        if (token.kind == Kind::Empty)
            break;
        // A number ahead of the keyword is stacked like one after it: "5|MSG|hi|bob" leads to the
        // same call as "MSG|5|hi|bob".
        if (token.kind == Kind::Text && keyword.isEmpty())
            keyword = std::move(token.text);
        else
            stack.Push(token.text);
    }
    // An empty line or one of numbers alone has no effect and does not count as bad.
    if (!keyword.isEmpty())
        ExecuteCommand(keyword, stack, sender);
}

void CParser::ExecuteCommand(const QString& keyword, CStringStack& stack,
                             const CommandSender& sender) {
    const QString upper = keyword.toUpper();
    // Handled ahead of the table because it changes the parser's own state, which the entries
    // cannot reach. From a peer it is ignored.
    if (upper == u"ERR") {
        if (sender.FromServer)
            SetError(stack);
        return;
    }
    for (const Command& command : Commands) {
        if (upper != command.keyword)
            continue;
        // A server-only keyword from a peer ends the search without a call. Nothing is raised, so
        // BadLines does not count it, and the same goes for an unknown keyword.
        if (!command.serverOnly || sender.FromServer)
            command.run(handlers_, stack, sender);
        return;
    }
}

void CParser::SetError(CStringStack& stack) {
    QStringList parameters;
    // Pops give the last parameter first and prepend restores the wire order: "ERR|12|denied"
    // yields "12|denied".
    while (stack.Count() > 0)
        parameters.prepend(stack.Pop(QString()));
    error_ = true;
    errorDescription_ = parameters.join(u'|');
}
