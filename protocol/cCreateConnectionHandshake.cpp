// The connection builder's handshake: the key agreement of a chat, the
// blocking and own-state rules of the answering side, authorization, and
// the state messages.
//
// Every line counts only from the peer it names (never the own nick,
// "Local" or "System"), and only in the step that awaits it: a repeated,
// late or unasked line changes nothing. The numbers are checked before any
// state is made. The agreed numbers are small, as the wire gives them.

#include "protocol/cCreateConnection.h"

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/UiService.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "protocol/CCrypto.h"
#include "protocol/CEncoding.h"
#include "protocol/CKeys.h"
#include "protocol/clsClient.h"
#include "protocol/clsConnecting.h"
#include "protocol/dlgConnectingState.h"
#include "protocol/IContactGate.h"
#include "protocol/modClient.h"
#include "shell/common/ISettings.h"
#include "transport/SocketCommands.h"

#include <cmath>

namespace {

using Handshake = clsConnecting::Handshake;

const QString kChat = QStringLiteral("CHAT");
const QString kAuthorization = QStringLiteral("Autorisierung");
// The check words and the time stamp of an encrypted session key.
constexpr int32_t kKeyCheckWords = 8;

bool SameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString ExchangeMessage(const QString& nick) {
    return "Schlüssel zum sicheren Datenaustausch zu\r\n''" + nick + "'' wird generiert...";
}

void ShowExchange(dlgConnectingState& window, const QString& nick) {
    window.SetMessage(ExchangeMessage(nick));
    window.setWindowTitle(QStringLiteral("Schlüsselaustausch"));
}

bool IsPrime(int32_t n) {
    if (n < 2 || n % 2 == 0)
        return n == 2;
    for (int32_t d = 3; d <= n / d; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

// The agreement's values are whole numbers below 2^24, exact in a float.
int32_t Whole(float value) {
    return int32_t(std::lround(value));
}

// A setting taken as a truth value; one that is none is false.
bool Truth(const QString& value) {
    try {
        return vb::CBool(value);
    } catch (const VbError&) {
        return false;
    }
}

} // namespace

bool cCreateConnection::ValidBasics(int32_t p, int32_t g, int32_t alpha) {
    return p >= kMinPrime && p <= kMaxPrime && IsPrime(p) && g >= kMinBase && g <= kMaxBase &&
           alpha >= 0 && alpha < p;
}

bool cCreateConnection::PeerLine(const CommandSender& from, const QString& lineNick) const {
    return from.NamesAPeer(OwnNick()) && SameNick(from.ChatNick, lineNick);
}

// An asked-for answer counts once, within its time.
bool cCreateConnection::WasAsked(std::map<QString, qint64>& asked, const QString& nick,
                                 double seconds) {
    const auto it = asked.find(nick.toLower());
    if (it == asked.end())
        return false;
    const bool inTime = Context.clock.SteadyMs() - it->second <= qint64(seconds * 1000);
    asked.erase(it);
    return inTime;
}

cCreateConnection::Record cCreateConnection::ExchangeOf(const CommandSender& from,
                                                        const QString& m_ChatNick) {
    if (!PeerLine(from, m_ChatNick))
        return nullptr;
    const Record record = Find(m_ChatNick);
    if (!record || record->ConnectionType != kChat || !record->IsConnected ||
        !WorkingDialog(m_ChatNick) || !OnAttemptPath(*record, from.RemoteIP))
        return nullptr;
    return record;
}

// ---- Connecting side ----

void cCreateConnection::EstablishIMBasics(const QString& m_RemoteIP, const QString& m_ChatNick) {
    const Record record = Find(m_ChatNick);
    dlgConnectingState* window = WorkingDialog(m_ChatNick);
    if (!record || !window)
        return;
    ShowExchange(*window, m_ChatNick);
    window->AddDebugMsg("Creating Diffie Hellmann values for KeyExchange ..." + m_ChatNick + " [" +
                        m_RemoteIP + "]");
    KeyExchangeRecord values;
    values.p = Whole(keyExchange_.Create_p());
    values.g = Whole(keyExchange_.Create_g());
    values.Secret = Whole(keyExchange_.Create_g());
    values.OwnValue =
        Whole(keyExchange_.Create_alpha(float(values.g), float(values.Secret), float(values.p)));
    // Kept before the send: the answer may arrive while it is being sent.
    window->SetKeyExchangeValues(values);
    SetStep(*record, Handshake::BasicsSent);
    // The answering side may tell its state message first.
    stateMessageAsked_[m_ChatNick.toLower()] = Context.clock.SteadyMs();
    SendSetup(
        CEncoding::GetCommandLine(QStringLiteral("CRYPT_SEND_BASICS"),
                                  {OwnNick(), QString::number(values.p), QString::number(values.g),
                                   QString::number(values.OwnValue)}),
        m_RemoteIP, m_ChatNick, wire::kMessage);
    if (Running(record))
        Line(*record, QStringLiteral("Done, KeyExchange"));
}

void cCreateConnection::EstablishSecureIM(const CommandSender& from, const QString& m_RemoteIP,
                                          int32_t beta, const QString& m_ChatNick) {
    const Record record = ExchangeOf(from, m_ChatNick);
    if (!record || record->KeyAgreement != Handshake::BasicsSent)
        return;
    const KeyExchangeRecord values = WorkingDialog(m_ChatNick)->KeyExchangeValues();
    if (beta < 0 || beta >= values.p)
        return;
    SetStep(*record, Handshake::BetaTaken);
    const int32_t k =
        Whole(keyExchange_.Create_k(float(beta), float(values.Secret), float(values.p)));
    Line(*record, QStringLiteral("Creating Key for further coding ..."));
    const QString key = keyExchange_.CreateKey(kSessionKeyLength);
    Context.Keys.AddKey(m_RemoteIP, m_ChatNick, key);
    QByteArray sealed;
    Context.Crypto.Crypt(ansi::ToBytes(key), sealed, QString::number(k), false, kKeyCheckWords,
                         true, QString());
    const QString chatId = record->ChatId;
    SendSetup(CEncoding::GetCommandLine(QStringLiteral("CRYPT_SEND_PW"),
                                        {chatId, OwnNick(), ansi::FromBytes(sealed)}),
              m_RemoteIP, m_ChatNick, wire::kMessage);
    if (!Running(record))
        return;
    Line(*record, QStringLiteral("Connection ready"));
    EraseWorkingDialog(m_ChatNick);
    if (events_)
        events_->GotConnection(m_RemoteIP, m_ChatNick, key, chatId, kChat);
    // The main window's handler ends the attempt; without one it ends here.
    if (Running(record))
        QuitConnecting(m_ChatNick, false);
}

// ---- Answering side ----

void cCreateConnection::GotSecureBasics(const CommandSender& from, const QString& m_RemoteIP,
                                        int32_t alpha, int32_t g, int32_t p,
                                        const QString& m_ChatNick) {
    // A second key agreement while one with the nick is open would break
    // the running one: the repeat is ignored.
    if (!PeerLine(from, m_ChatNick) || !ValidBasics(p, g, alpha) ||
        WorkingDialog(InKey(m_ChatNick)) || KeepsOwnAttempt(m_ChatNick))
        return;
    if (Context.Contacts.IsBlocked(m_ChatNick)) {
        ignoredAt_[m_ChatNick.toLower()] = Context.clock.SteadyMs();
        SendSetup(CEncoding::GetCommandLine(QStringLiteral("IGNORE"), {OwnNick()}), m_RemoteIP,
                  m_ChatNick, wire::kMessage);
        return;
    }
    const int32_t state = Context.Local.LocalOnlineState;
    if (state == 0)
        return;
    if (state != -1 && state != 1 && state != 6)
        SendSetup(Context.Local.StateMessageLine(), m_RemoteIP, m_ChatNick, wire::kMessage);
    AnswerBasics(m_RemoteIP, alpha, g, p, m_ChatNick);
}

void cCreateConnection::AnswerBasics(const QString& m_RemoteIP, int32_t alpha, int32_t g, int32_t p,
                                     const QString& m_ChatNick) {
    // Both sides opened a chat at once and the peer keeps its attempt: this
    // side's own ends silently, and the peer's chat is the one.
    if (const Record own = Find(m_ChatNick); own && own->ConnectionType == kChat) {
        QuitConnecting(m_ChatNick, true);
        Context.Local.RemoveHiddenChatWindow(m_ChatNick);
    }
    KeyExchangeRecord values;
    values.p = p;
    values.g = g;
    values.Secret = Whole(keyExchange_.Create_g());
    values.OwnValue = Whole(keyExchange_.Create_alpha(float(g), float(values.Secret), float(p)));
    values.PeerValue = alpha;
    values.k = Whole(keyExchange_.Create_k(float(alpha), float(values.Secret), float(p)));
    OpenIncoming(m_RemoteIP, m_ChatNick, values);
    SendSetup(CEncoding::GetCommandLine(QStringLiteral("CRYPT_SEND_BETA"),
                                        {OwnNick(), QString::number(values.OwnValue)}),
              m_RemoteIP, m_ChatNick, wire::kMessage);
}

// The numbers wait in a hidden window under "in" + nick, at most
// kKeyExchangeSeconds.
void cCreateConnection::OpenIncoming(const QString& m_RemoteIP, const QString& m_ChatNick,
                                     const KeyExchangeRecord& values) {
    const QString key = InKey(m_ChatNick);
    EraseWorkingDialog(key);
    auto* window =
        new dlgConnectingState(*this, Context.TwipsPerPixelX, Context.TwipsPerPixelY, owner_);
    window->Key = key;
    workingDialogs_[key] = window;
    ShowExchange(*window, m_ChatNick);
    window->RemoteIP = m_RemoteIP;
    window->ChatNick = m_ChatNick;
    window->SetKeyExchangeValues(values);
    incoming_[key] = {Context.clock.SteadyMs()};
    tmrIncomingTimeOut.SetEnabled(true);
}

void cCreateConnection::IncomingTimeOut() {
    const qint64 now = Context.clock.SteadyMs();
    QStringList ended;
    for (const auto& [key, exchange] : incoming_)
        if (now - exchange.startedMs >= qint64(kKeyExchangeSeconds * 1000))
            ended << key;
    for (const QString& key : ended)
        EraseWorkingDialog(key);
    if (incoming_.empty())
        tmrIncomingTimeOut.SetEnabled(false);
}

// 16 letters, "@" and the creator's nick: a new chat of the sender, or one
// this side has open.
bool cCreateConnection::ChatIdOf(const QString& ChatId, const QString& sender) const {
    if (ChatId.size() <= kIdLength + 1 || ChatId[kIdLength] != u'@')
        return false;
    for (int i = 0; i < kIdLength; ++i)
        if (ChatId[i] < u'a' || ChatId[i] > u'y')
            return false;
    return SameNick(ChatId.mid(kIdLength + 1), sender) || ExistChatWindow(ChatId);
}

void cCreateConnection::GotKey(const CommandSender& from, const QString& m_RemoteIP,
                               const QString& Key, const QString& m_ChatNick,
                               const QString& ChatId) {
    const QString key = InKey(m_ChatNick);
    dlgConnectingState* window = WorkingDialog(key);
    if (!PeerLine(from, m_ChatNick) || !window || window->RemoteIP != m_RemoteIP ||
        !ChatIdOf(ChatId, m_ChatNick))
        return;
    const int32_t k = window->KeyExchangeValues().k;
    EraseWorkingDialog(key);
    QByteArray plain;
    if (Key.size() != kKeyLineLength ||
        !Context.Crypto.Crypt(ansi::ToBytes(Key), plain, QString::number(k), true, kKeyCheckWords,
                              true, QString()) ||
        plain.size() != kSessionKeyLength) {
        RefusePlainKey(m_RemoteIP, m_ChatNick);
        return;
    }
    const QString sessionKey = ansi::FromBytes(plain);
    Context.Keys.AddKey(m_RemoteIP, m_ChatNick, sessionKey);
    if (events_)
        events_->GotConnection(m_RemoteIP, m_ChatNick, sessionKey, ChatId, kChat);
}

// A key that does not open is not stored, and the peer drops the one it
// made: both sides then speak plain. Nothing is shown.
void cCreateConnection::RefusePlainKey(const QString& m_RemoteIP, const QString& m_ChatNick) {
    Context.Keys.DeleteKey(m_RemoteIP, m_ChatNick, true);
    SendSetup(CEncoding::GetCommandLine(QStringLiteral("DELETE_KEY"), {OwnNick()}), m_RemoteIP,
              m_ChatNick, wire::kMessage);
}

// ---- Authorization ----

void cCreateConnection::Ignored(const CommandSender& from, const QString& m_RemoteIP,
                                const QString& m_ChatNick) {
    const Record record = ExchangeOf(from, m_ChatNick);
    if (!record || record->KeyAgreement != Handshake::BasicsSent)
        return;
    SetStep(*record, Handshake::Ignored);
    AskAuthorization(record, m_RemoteIP);
}

// The question waits for the user, not for the attempt's deadline.
void cCreateConnection::AskAuthorization(const Record& record, const QString& m_RemoteIP) {
    const QString nick = record->DstName;
    WorkingDialog(nick)->SetMessage(QStringLiteral("Autorisierung erforderlich."));
    SetTimer(*record, false);
    const int answer =
        Context.ui.MsgBox("Sie sind nicht autorisiert eine Verbindung zu ''" + nick +
                              "'' herzustellen.\r\nMöchten Sie eine Autorisierung anfordern?",
                          UiService::YesNo | UiService::Question, kAuthorization);
    if (!Running(record))
        return;
    if (answer != UiService::Yes) {
        EraseWorkingDialog(nick);
        QuitConnecting(nick, false);
        return;
    }
    SetStep(*record, Handshake::AuthorizationAsked);
    record->StartTimeOut(kAuthorizationSeconds);
    SetTimer(*record, true);
    SendSetup(CEncoding::GetCommandLine(QStringLiteral("AUTHORIZATION_REQUEST"), {OwnNick()}),
              m_RemoteIP, nick, wire::kMessage);
    if (dlgConnectingState* window = Running(record) ? WorkingDialog(nick) : nullptr)
        window->SetMessage(QStringLiteral("Warte auf Autorisierung..."));
}

// A request counts only from a member this side answered with IGNORE, and
// one question per member is open at a time.
void cCreateConnection::AuthorizationRequest(const CommandSender& from, const QString& m_RemoteIP,
                                             const QString& m_ChatNick) {
    const QString nick = m_ChatNick.toLower();
    if (!PeerLine(from, m_ChatNick) || questionOpen_.contains(nick) ||
        !WasAsked(ignoredAt_, m_ChatNick, kAuthorizationSeconds))
        return;
    if (!Truth(Context.Settings.ReadSetting(QStringLiteral("ClientRelationship"),
                                            QStringLiteral("AllowAuth")))) {
        AnswerAuthorization(m_RemoteIP, m_ChatNick, false);
        return;
    }
    questionOpen_.insert(nick);
    const int answer = Context.ui.MsgBox(
        "''" + m_ChatNick + "'' will mit Ihnen Verbindung aufnehmen.\r\nMöchten Sie ''" +
            m_ChatNick + "'' autorisieren?",
        UiService::YesNo | UiService::Question, kAuthorization);
    questionOpen_.remove(nick);
    AnswerAuthorization(m_RemoteIP, m_ChatNick, answer == UiService::Yes);
}

// A grant takes the member off the blacklist (relationship 0) and lets it
// pass BlockUnknown for the rest of the run, so that its renewed attempt
// gets through in both settings.
void cCreateConnection::AnswerAuthorization(const QString& m_RemoteIP, const QString& m_ChatNick,
                                            bool granted) {
    if (granted) {
        if (Context.ClientManagement)
            Context.ClientManagement->SetClientRelationship(m_ChatNick, 0);
        Context.Contacts.RememberAuthorization(m_ChatNick);
    }
    SendSetup(
        CEncoding::GetCommandLine(QStringLiteral("AUTHORIZATION_RESPONSE"),
                                  {OwnNick(), granted ? QStringLiteral("1") : QStringLiteral("0")}),
        m_RemoteIP, m_ChatNick, wire::kMessage);
}

void cCreateConnection::GotAuthorizationResponse(const CommandSender& from,
                                                 const QString& m_RemoteIP, bool Accepted,
                                                 const QString& m_ChatNick) {
    const Record record = ExchangeOf(from, m_ChatNick);
    if (!record || record->KeyAgreement != Handshake::AuthorizationAsked)
        return;
    EraseWorkingDialog(m_ChatNick);
    QuitConnecting(m_ChatNick, false);
    if (Accepted) {
        QueueConnectClient(m_ChatNick, m_RemoteIP, QString(), QString(), false, kChat, true);
        return;
    }
    Context.ui.MsgBox("Sie wurden nicht von ''" + m_ChatNick + "'' autorisiert.",
                      UiService::Exclamation, kAuthorization);
}

// ---- State messages ----

void cCreateConnection::ReceiveStateMessage(const CommandSender& from, const QString& NickName,
                                            const QString& RemoteIP, int32_t iOnlineState,
                                            const QString& StateMessage) {
    if (!PeerLine(from, NickName) || Context.Contacts.IsBlocked(NickName) ||
        !WasAsked(stateMessageAsked_, NickName, kKeyExchangeSeconds))
        return;
    if (Context.ClientManagement)
        Context.ClientManagement->SetClient(from, NickName, QString(), iOnlineState, QString(),
                                            true);
    if (events_)
        events_->GotStateMessage(NickName, RemoteIP, iOnlineState, StateMessage);
}
