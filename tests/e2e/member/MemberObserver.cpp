/*
 * Turns what happens inside the running program into events on the shared EventStream. Attach
 * hooks in at four places: the client model's event sink, the connection builder's attempt
 * watcher, an application-wide event filter and the reset signal of the buddy tree. Detach
 * releases all four and must run while the App still exists. The model's callbacks pass through to
 * the main window first, because Report looks up the member's group in the tree the window has
 * just updated.
 */
#include "tests/e2e/member/MemberObserver.h"

#include "chat/dlgChat.h"
#include "protocol/cCreateConnection.h"
#include "protocol/clsConnecting.h"
#include "shell/App.h"
#include "shell/dlgMain.h"
#include "shell/dlgStateMessage.h"
#include "shell/NotifyDialog.h"
#include "tests/e2e/member/EventStream.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTreeWidget>

// The model and the connection builder would otherwise keep calling into a destroyed object.
MemberObserver::~MemberObserver() {
    Detach();
}

void MemberObserver::Attach() {
    if (app_.ClientManagement)
        app_.ClientManagement->SetEvents(this);
    if (app_.ConnectionBuilderObject)
        app_.ConnectionBuilderObject->AttemptWatcher =
            [this](const clsConnecting& record, bool ended) { ReportAttempt(record, ended); };
    // Installed on the application, the filter sees the events of every object in the main thread,
    // so windows need not be known beforehand.
    qApp->installEventFilter(this);
    // The log-out builds the tree anew, without an event of the model.
    if (app_.dlgMain)
        cleared_ = connect(app_.dlgMain->tvwBuddies->model(), &QAbstractItemModel::modelReset, this,
                           [this] { events_.Emit("cleared"); });
    attached_ = true;
}

void MemberObserver::Detach() {
    // Without this guard a Detach with no Attach before it would replace a sink and a watcher this
    // object never set. It also makes a second call, as from the destructor, do nothing.
    if (!attached_)
        return;
    attached_ = false;
    qApp->removeEventFilter(this);
    disconnect(cleared_);
    if (app_.ConnectionBuilderObject)
        app_.ConnectionBuilderObject->AttemptWatcher = nullptr;
    // With no main window this sets the sink to null.
    if (app_.ClientManagement)
        app_.ClientManagement->SetEvents(app_.dlgMain.get());
}

QString MemberObserver::GroupOf(const QString& nick) const {
    if (!app_.dlgMain)
        return {};
    // A negative group means the tree holds no node for this nick.
    const int group = app_.dlgMain->Buddies.Find(BuddyTree::NodeKey(nick)).group;
    return group < 0 ? QString() : BuddyTree::GroupKey(group);
}

bool MemberObserver::IsOwn(const QString& nick) const {
    const QString& own = app_.modClient.LocalNick;
    // Case does not count: "Anna" is the own nick when "anna" is logged in. While no local nick is
    // set, nobody is own, not even an empty nick.
    return !own.isEmpty() && nick.compare(own, Qt::CaseInsensitive) == 0;
}

void MemberObserver::Report(const char* name, const QString& nick, const QString& address,
                            int32_t state, int32_t relationship) {
    QJsonObject fields{{"nick", nick},
                       {"address", address},
                       {"state", state},
                       {"relationship", relationship},
                       {"own", IsOwn(nick)}};
    const QString group = GroupOf(nick);
    // No group is written as JSON null rather than as an empty string.
    fields.insert("group", group.isEmpty() ? QJsonValue() : QJsonValue(group));
    events_.Emit(name, fields);
}

void MemberObserver::NewClient(const QString& NickName, const QString& RemoteIP,
                               int32_t OnlineState, int32_t Relationship) {
    // The window adds the node first; reported earlier, a new member would have no group yet.
    if (app_.dlgMain)
        app_.dlgMain->NewClient(NickName, RemoteIP, OnlineState, Relationship);
    Report("added", NickName, RemoteIP, OnlineState, Relationship);
}

void MemberObserver::DataChange(const QString& NickName, const QString& RemoteIP,
                                int32_t OnlineState, int32_t Relationship) {
    // The change may move the node to another group, so the event names the one it ends up in.
    if (app_.dlgMain)
        app_.dlgMain->DataChange(NickName, RemoteIP, OnlineState, Relationship);
    Report("changed", NickName, RemoteIP, OnlineState, Relationship);
}

void MemberObserver::RemoveClient(const QString& NickName, int32_t Relationship) {
    if (app_.dlgMain)
        app_.dlgMain->RemoveClient(NickName, Relationship);
    // This event brings neither address nor state, so the report has an empty address and the
    // fixed state -99.
    Report("removed", NickName, QString(), -99, Relationship);
}

void MemberObserver::ClientConnectionError(const QString& NickName) {
    if (app_.dlgMain)
        app_.dlgMain->ClientConnectionError(NickName);
    events_.Emit("connectionerror", {{"nick", NickName}});
}

void MemberObserver::ReportAttempt(const clsConnecting& record, bool ended) {
    // Indexed by the numeric value of KeyAgreement: the names must stay in the order of its
    // values, and a value added there needs an entry here.
    static const char* const kSteps[] = {"none", "basics", "beta", "ignored", "authorization"};
    if (ended) {
        events_.Emit("attemptended", {{"nick", record.DstName}, {"type", record.ConnectionType}});
        return;
    }
    events_.Emit("attempt", {{"nick", record.DstName},
                             {"type", record.ConnectionType},
                             {"state", record.ConnectingState},
                             {"step", kSteps[int(record.KeyAgreement)]},
                             {"connected", record.IsConnected},
                             {"address", record.DstRemoteIP},
                             {"router", record.RouterName},
                             {"chatid", record.ChatId}});
}

bool MemberObserver::eventFilter(QObject* watched, QEvent* event) {
    // Child widgets get Show events too, so only top-level windows pass. The isWidgetType test
    // must come before the cast, which checks nothing itself.
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        WindowShown(watched);
    // The base class filters nothing out, so the window still gets its Show event, after the
    // report has been made.
    return QObject::eventFilter(watched, event);
}

void MemberObserver::WindowShown(QObject* window) {
    if (auto* notice = qobject_cast<NotifyDialog*>(window)) {
        // The label may hold rich text; "<b>Hi</b>" is reported as "Hi".
        const QString text = QTextDocumentFragment::fromHtml(notice->lblText->text()).toPlainText();
        events_.Emit("notice", {{"user", notice->User()}, {"text", text}});
    } else if (auto* chat = qobject_cast<dlgChat*>(window)) {
        events_.Emit("chat", {{"chatid", chat->ChatId()},
                              {"nick", chat->LastChatNick()},
                              {"members", chat->CountClients()},
                              {"connected", chat->Connected()},
                              {"host", chat->PrimaryHostName()}});
    } else if (auto* dialog = qobject_cast<dlgStateMessage*>(window)) {
        // Set before the event goes out, so that a reaction to the event already finds the dialog.
        StateDialog = dialog;
        events_.Emit("dialog", {{"form", "dlgStateMessage"},
                                {"title", dialog->windowTitle()},
                                {"text", dialog->lblDescription->text()},
                                {"message", dialog->rtbStateMessage->toPlainText()},
                                {"input", dialog->InputMessage()}});
    }
}
