// The community-server session of the connection module.

#include "protocol/modConnection.h"

#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "protocol/clsClient.h"
#include "protocol/clsLogin.h"
#include "protocol/clsLoginData.h"
#include "protocol/IChatWindows.h"
#include "protocol/IServerParameters.h"
#include "protocol/ISystemTray.h"
#include "protocol/modClient.h"
#include "protocol/ServerAnswer.h"
#include "shell/common/ISettings.h"
#include "transport/clsWinSock.h"

#include <QScopeGuard>
#include <QTimer>

namespace {

constexpr int32_t kProgramError = clsLogin::kProgramError;
constexpr int kErrorBox = UiService::Critical | UiService::SystemModal;
const QString Product = QStringLiteral("Quorvel Dovadarav");
const QString LoginTitle = QStringLiteral("Anmeldefehler");
const QString NoAnswer = QStringLiteral("Can't recive the response message.");

// The state images have a small form for systems of build 2195 or lower.
QString IconKey(const QString& key, int32_t build) {
    return build > 2195 ? key : key + "16";
}

} // namespace

modConnection::modConnection(const Clock& clock, CKeys& keys) : Crypto(clock, keys), keys_(keys) {}

modConnection::~modConnection() = default;

QString modConnection::ReadServerHost(ISettings& settings) {
    const QString host = settings.ReadSetting(QStringLiteral("Server"), QStringLiteral("Host"));
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

QString modConnection::SessionID() const {
    return Context.Server ? Context.Server->CurrentSessionID() : QString();
}

// Callers test exchangeBusy_ first, because nothing here refuses a second exchange. Events can run
// while clsWinSock_Login waits, so callers that use the answer compare session_ again afterwards.
// The local copy keeps the socket object alive even if WinSock is replaced meanwhile.
bool modConnection::RunExchange(clsLoginData& data) {
    const std::shared_ptr<clsWinSock> ws = WinSock;
    if (!ws) {
        data.SetError(kProgramError, NoAnswer);
        return false;
    }
    // Cleared also when the exchange raises, so that the session never stays
    // blocked.
    exchangeBusy_ = true;
    const auto done = qScopeGuard([this] { exchangeBusy_ = false; });
    const bool answered = ws->clsWinSock_Login(data);
    // The own LAN address is the local end of the last server connection.
    if (Context.Local && !data.LanIP.isEmpty())
        Context.Local->LocalLanIP = data.LanIP;
    return answered;
}

// What was asked for while an exchange ran: the log-out request first, then
// the last state change (only while still logged in).
void modConnection::RunPending() {
    // Inside a running exchange nothing is sent; the method that started that exchange calls
    // RunPending again once it has returned.
    if (exchangeBusy_)
        return;
    // The slot is emptied before sending, because SendLogoutRequest calls RunPending again and
    // would otherwise send the same id once more. That inner call may also take the pending state,
    // and the line below then finds none.
    if (const std::optional<QString> id = std::exchange(pendingLogout_, std::nullopt))
        SendLogoutRequest(*id);
    // Taken out even when not logged in: a state asked for during a log-in that fails is discarded
    // here instead of reaching a later session.
    const std::optional<int32_t> state = std::exchange(pendingState_, std::nullopt);
    if (state && LoggedIn)
        SendOnlineState(*state);
}

bool modConnection::Login(const QString& nick, const QString& password) {
    if (nick.isEmpty())
        return false;
    const bool done = LoginOnce(nick, password);
    RunPending();
    return done;
}

bool modConnection::LoginOnce(const QString& nick, const QString& password) {
    const int32_t build = Context.SystemTray ? Context.SystemTray->OSBuild() : 0;
    clsLoginData data;
    data.LoginAction = 0;
    data.UserName = nick;
    data.Password = password;
    data.Version = Version;
    data.OnlineState = 1;
    if (exchangeBusy_) {
        ShowExchangeFailure(kProgramError,
                            QStringLiteral("Eine andere Anfrage an den Server läuft noch."));
        return false;
    }
    // Logout raises session_, so a changed number after the exchange means that a log-out came
    // while waiting. With 4 noted and 5 found, the attempt ends without a box.
    const uint64_t session = session_;
    const bool answered = RunExchange(data);
    if (session != session_)
        return false; // logged out meanwhile: the answer is dropped
    if (!answered || data.Response.isEmpty() || data.ErrorOccoured()) {
        ShowExchangeFailure(data.ErrorNumber(), data.ErrorDescription());
        return false;
    }
    const ServerAnswer answer = ServerAnswer::Read(data.Response, true);
    // Kept before the status is judged, because ShowServerError, reached through ShowLoginFailure,
    // builds its text from it.
    serverError_ = answer.ErrorDescription;
    if (answer.status != ServerAnswer::Status::Complete) {
        ShowLoginFailure(answer);
        return false;
    }
    // Logged in before the steps that let events run (taking the members,
    // announcing the own state), so that a log-out meanwhile also tells the
    // server; then this log-in ends there.
    const uint64_t current = ++session_;
    LoggedIn = true;
    // The nick is handed over because SetLocalUser follows only later, so LocalNick() cannot be
    // relied on here to filter out the own entry.
    Apply(answer, current, nick);
    // Example: this log-in set session_ to 5 and a log-out inside Apply made it 6, so the listener
    // is not started.
    if (current != session_)
        return false;
    if (const std::shared_ptr<clsWinSock> ws = WinSock)
        ws->clsWinsock_StartListener();
    if (Context.ClientManagement)
        Context.ClientManagement->SetLocalUser(nick, QString(), 1);
    // Checked a second time, since SetLocalUser can let events run as well; without it the online
    // icon would replace the one Logout has just set.
    if (current != session_)
        return false;
    SetTrayIcon(Product, IconKey(QStringLiteral("RemoteUser"), build));
    return true;
}

void modConnection::ShowExchangeFailure(int32_t number, const QString& description) {
    if (!Context.ui)
        return;
    Context.ui->MsgBox("Beim Login ist folgender Fehler aufgetreten:\r\n\r\nErrorNumber: " +
                           QString::number(number) + "\r\nErrorDescription: " + description,
                       kErrorBox, LoginTitle);
}

// Only the status ServerError ends an existing session; after the other failures LoggedIn keeps
// its value, so a failed second log-in does not cut off a running one. ShowServerError prefers the
// error line kept in serverError_ over the text given here.
void modConnection::ShowLoginFailure(const ServerAnswer& answer) {
    using Status = ServerAnswer::Status;
    switch (answer.status) {
    case Status::ServerError:
        LoggedIn = false;
        [[fallthrough]];
    case Status::Incomplete:
        ShowServerError(LoginTitle,
                        QStringLiteral("Das Anmeldescript hat einen Fehler zurückgegeben."));
        return;
    case Status::NotOk:
        if (Context.ui)
            Context.ui->MsgBox("Folgender Fehler wurde vom Server gemeldet:\r\n\r\n" +
                                   answer.StatusLine,
                               UiService::Critical, QStringLiteral("Fehler"));
        return;
    case Status::Unknown:
        if (Context.ui)
            Context.ui->MsgBox(
                QStringLiteral("Ein unbekannter Fehler bei Einloggen ist aufgetreten."), kErrorBox,
                LoginTitle);
        return;
    case Status::Cut:
        ShowExchangeFailure(kProgramError, NoAnswer);
        return;
    case Status::Complete:
        return;
    }
}

// The answer's lines in the order OK, PARAM, USER. Taking a member can let
// events run (its state is relayed): a log-out meanwhile ends the walk.
void modConnection::Apply(const ServerAnswer& answer, uint64_t session, const QString& ownNick) {
    if (Context.Local)
        Context.Local->LocalRemoteIP = answer.OwnIP;
    for (const ServerAnswer::Param& p : answer.Params)
        if (Context.Server)
            Context.Server->SetServerParameter(p.Value, p.Name);
    if (!Context.ClientManagement)
        return;
    for (const ServerAnswer::User& u : answer.Users) {
        // Asked before every member, as the SetClient call of the previous one may have let a
        // log-out run.
        if (session != session_)
            return;
        if (u.NickName.compare(ownNick, Qt::CaseInsensitive) == 0)
            continue;
        Context.ClientManagement->SetClient(CommandSender::Server(), u.NickName, u.RemoteIP,
                                            u.OnlineState, u.LAN_IP, true);
    }
}

void modConnection::RefreshLogin() {
    UpdateLogin(Update::Refresh, Context.Local ? Context.Local->LocalOnlineState : 1);
}

void modConnection::SendOnlineState(int32_t state) {
    if (exchangeBusy_) {
        // Only the last state is kept: asking for 2 and then 3 during one exchange sends just 3.
        // LoggedIn is not tested yet, since the running exchange may be the log-in itself.
        pendingState_ = state;
        return;
    }
    UpdateLogin(Update::StateChange, state);
}

void modConnection::UpdateLogin(Update kind, int32_t state) {
    // A refresh while an exchange runs is skipped: the next tick asks again.
    if (exchangeBusy_ || !LoggedIn)
        return;
    UpdateOnce(kind, state);
    RunPending();
}

void modConnection::UpdateOnce(Update kind, int32_t state) {
    clsLoginData data;
    data.LoginAction = 1;
    data.SessionID = SessionID();
    data.OnlineState = state;
    data.Version = Version;
    const uint64_t session = session_;
    if (!RunExchange(data) || data.ErrorOccoured())
        return;
    // session_ catches a log-out during the exchange, the id comparison a server session that
    // changed under the same log-in. serverError_ then keeps the line of the answer read before.
    if (session != session_ || !LoggedIn || data.SessionID != SessionID())
        return;
    const ServerAnswer answer = ServerAnswer::Read(data.Response, false);
    serverError_ = answer.ErrorDescription;
    using Status = ServerAnswer::Status;
    // No whole answer arrived: as silent as a server that cannot be reached.
    if (answer.status == Status::NotOk || answer.status == Status::Unknown ||
        answer.status == Status::Cut)
        return;
    if (answer.status != Status::Complete) {
        ShowServerError(kind == Update::Refresh
                            ? QStringLiteral("Refreshfehler")
                            : QStringLiteral("Fehler beim Ändern des Onlinestatus"),
                        QStringLiteral("Ein unbekannter Fehler ist aufgetreten."));
        return;
    }
    const QString answeredID = answer.SessionID();
    if (!answeredID.isEmpty() && answeredID != data.SessionID)
        return; // the answer belongs to another session
    clsClient* clients = Context.ClientManagement;
    // The two DoLoggedInCheck calls bracket the member walk, true before and false after. After a
    // log-out the closing call is left out, because the list may have been taken only in part.
    if (clients)
        clients->DoLoggedInCheck(true);
    Apply(answer, session, LocalNick());
    if (clients && session == session_)
        clients->DoLoggedInCheck(false);
}

void modConnection::Logout() {
    // Raised first, so that a log-in or update still waiting for its answer drops it, even if the
    // calls below let events run.
    ++session_;
    pendingState_.reset();
    // Cleared at once, so a second Logout during the calls below stops before the request. The
    // steps up to that check run without a log-in too.
    const bool wasLoggedIn = std::exchange(LoggedIn, false);
    const int32_t build = Context.SystemTray ? Context.SystemTray->OSBuild() : 0;
    if (Context.Server)
        Context.Server->StopRefresh();
    if (clsClient* clients = Context.ClientManagement) {
        clients->SetLocalUser(QString(), QString(), 0);
        if (Context.Local) {
            const modClient& own = *Context.Local;
            clients->BroadcastConnectedClients(CEncoding::GetCommandLine(
                "USER", {QString::number(own.LocalOnlineState), own.LocalRemoteIP, own.LocalNick}));
        }
    }
    if (Context.ChatWindows)
        for (const std::shared_ptr<IChatWindow>& window : Context.ChatWindows->All())
            window->SetConnected(false);
    if (!wasLoggedIn)
        return;
    // The id is copied now, because the server object may hold another one by the time RunPending
    // sends the waiting request.
    const QString id = SessionID();
    if (exchangeBusy_)
        pendingLogout_ = id;
    else
        SendLogoutRequest(id);
    SetTrayIcon(Product + " (offline)", IconKey(QStringLiteral("Offline"), build));
    if (const std::shared_ptr<clsWinSock> ws = WinSock)
        ws->clsWinSock_UnloadAllWinSocket();
}

void modConnection::SendLogoutRequest(const QString& sessionID) {
    clsLoginData data;
    data.LoginAction = 2;
    data.SessionID = sessionID;
    data.Version = Version;
    // The result is ignored: this side is already logged out, so a failed request changes nothing
    // here and shows no box.
    RunExchange(data);
    RunPending();
}

void modConnection::ShowServerError(const QString& title, const QString& text) {
    if (!Context.ui)
        return;
    QString message = text;
    if (!serverError_.isEmpty()) {
        // The code stands in the second field and the message in the third. "x|2|Gesperrt" shows
        // "Gesperrt", and "x|5|Veraltet|y|1.0" shows "Veraltet" followed by the expected version
        // 1.0. Code 5 with fewer than five fields falls back to text; lines with under three
        // fields and other codes are shown whole.
        const QStringList parts = serverError_.split(u'|');
        const QString head = QStringLiteral("Gemeldeter Fehler vom Server: \r\n\r\n");
        static const QStringList plainCodes{"1", "-1", "2", "3", "4"};
        if (parts.size() < 3)
            message = head + serverError_;
        else if (plainCodes.contains(parts[1]))
            message = head + parts[2];
        else if (parts[1] == u"5")
            message =
                parts.size() > 4 ? head + parts[2] + "\r\nErwartete Version: " + parts[4] : text;
        else
            message = head + serverError_;
    }
    Context.ui->MsgBox(message, kErrorBox, title);
}

void modConnection::QueueRefresh() {
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    // queueTarget_ is the timer's context object: once it is destroyed with this module, Qt no
    // longer runs the callback, so the captured this cannot dangle.
    QTimer::singleShot(0, &queueTarget_, [this] {
        // Cleared before the refresh, so that a request made while it runs queues another, and an
        // exception cannot leave the flag set.
        refreshQueued_ = false;
        GuardEvent("modConnection::RefreshLogin", [this] { RefreshLogin(); });
    });
}

void modConnection::SetTrayIcon(const QString& tooltip, const QString& imageKey) {
    if (Context.SystemTray)
        Context.SystemTray->SetTrayIconData(tooltip, imageKey);
}
