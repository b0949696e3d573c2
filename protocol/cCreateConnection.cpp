#include "protocol/cCreateConnection.h"

#include "platform/Clock.h"
#include "protocol/dlgConnectingState.h"

cCreateConnection::cCreateConnection(cCreateConnectionContext context) : ctx_(std::move(context)) {}

cCreateConnection::~cCreateConnection() {
    for (auto& [key, window] : workingDialogs_)
        delete window.data();
}

QString cCreateConnection::FailureText(const QString& nick) {
    return "Es konnte keine Verbindung zu ''" + nick + "'' hergestellt werden.";
}

void cCreateConnection::ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                                      const QString&, QString& ChatId, bool HideWorkingDialog,
                                      const QString& ConnectionType, bool ShowErrors) {
    const QString key = ChatNick.toLower();
    if (ChatNick.isEmpty() || attempts_.count(key))
        return;
    attempts_[key] = {ChatNick,       RemoteIP,   ChatId,
                      ConnectionType, ShowErrors, ctx_.clock.SteadyMs()};
    EraseWorkingDialog(key);
    auto* window = new dlgConnectingState(*this, ctx_.TwipsPerPixelX, ctx_.TwipsPerPixelY, owner_);
    window->Key = key;
    workingDialogs_[key] = window;
    if (!HideWorkingDialog) {
        window->show();
        window->AddDebugMsg("Start Connecting");
    }
    window->setWindowTitle("Verbindungssuche");
    window->SetMessage("Suche Verbindungsmöglichkeit zu\r\n''" + ChatNick + "''...");
    window->RemoteIP = RemoteIP;
    window->ChatNick = ChatNick;
    window->tmrConnectingTimer.SetEnabled(true);
    window->AddDebugMsg("Trying to Connect");
}

void cCreateConnection::RequestAccept(const QString&, const QString&) {}

void cCreateConnection::RequestRefused(const QString&, const QString&, const QString&) {}

void cCreateConnection::ConnectionEstablished(const QString&, const QString&) {}

void cCreateConnection::ConnectingTimer(const QString& ChatNick) {
    const auto it = attempts_.find(ChatNick.toLower());
    if (it == attempts_.end()) {
        if (dlgConnectingState* window = WorkingDialog(ChatNick.toLower()))
            window->tmrConnectingTimer.SetEnabled(false);
        return;
    }
    if (ctx_.clock.SteadyMs() - it->second.StartedMs < kAttemptMs)
        return;
    const Attempt attempt = it->second;
    if (dlgConnectingState* window = WorkingDialog(ChatNick.toLower()))
        window->tmrConnectingTimer.SetEnabled(false);
    QuitConnecting(attempt.DstName, true);
    if (events_)
        events_->CancelConnecting(attempt.DstRemoteIP, attempt.DstName, attempt.ChatId,
                                  attempt.ConnectionType,
                                  attempt.ShowErrors ? FailureText(attempt.DstName) : QString());
}

bool cCreateConnection::EraseWorkingDialog(const QString& Key) {
    const auto it = workingDialogs_.find(Key.toLower());
    if (it == workingDialogs_.end())
        return true;
    const QPointer<dlgConnectingState> window = it->second;
    workingDialogs_.erase(it);
    if (window) {
        window->close();
        // A window that is erased from its own button is still on the stack.
        window->deleteLater();
    }
    return true;
}

void cCreateConnection::QuitConnecting(const QString& ChatNick, bool RemoveWorking) {
    attempts_.erase(ChatNick.toLower());
    if (RemoveWorking)
        EraseWorkingDialog(ChatNick.toLower());
}

bool cCreateConnection::ExistChatWindow(const QString& WindowKey) const {
    return ctx_.ChatWindowExists && ctx_.ChatWindowExists(WindowKey);
}

dlgConnectingState* cCreateConnection::WorkingDialog(const QString& key) const {
    const auto it = workingDialogs_.find(key.toLower());
    return it == workingDialogs_.end() ? nullptr : it->second.data();
}
