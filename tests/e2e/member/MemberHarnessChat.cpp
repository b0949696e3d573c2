// The member harness's chat commands and events: opening a chat from the
// member pop-up, typing and sending in a window, inviting, leaving, and the
// history viewer with its export. Every access to the chat windows goes
// through ChatProbe.
#include "chat/dlgMessageHistory.h"
#include "platform/RichTextBox.h"
#include "shell/App.h"
#include "shell/dlgMain.h"
#include "tests/e2e/member/MemberHarness.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// How often the hosts and members of the chats are compared with the last
// report (ms). A hand-over is a few lines on the wire; 50 ms shows its steps
// in order without costing the member anything.
constexpr int kHostsPollMs = 50;

QJsonObject HostsOf(const ChatState& state) {
    return {{"chatid", state.chatId},
            {"primary", state.primary},
            {"secondary", state.secondary},
            {"members", QJsonArray::fromStringList(state.members)},
            {"connected", state.connected}};
}

} // namespace

void MemberHarness::AttachChat() {
    ChatProbe::Sinks sinks;
    sinks.windowAdded = [this](const ChatState& state) {
        events_.Emit("window", HostsOf(state));
        ReportHosts();
    };
    sinks.lineShown = [this](const ChatLine& line) {
        events_.Emit("line", {{"chatid", line.chatId},
                              {"user", line.user},
                              {"text", line.text},
                              {"time", line.sendTime},
                              {"system", line.system},
                              {"start", line.start},
                              {"end", line.end},
                              {"shown", line.shown},
                              {"ranges", line.ranges}});
        ReportHosts();
    };
    sinks.messageOk = [this](const QString& chatId, const QString& nick, bool value) {
        events_.Emit("msgok", {{"chatid", chatId}, {"nick", nick}, {"value", value}});
    };
    sinks.statusText = [this](const QString& chatId, const QString& text) {
        events_.Emit("typing", {{"chatid", chatId}, {"text", text}});
    };
    chat_ = std::make_unique<ChatProbe>(*app_, std::move(sinks));
    chat_->Attach();
    connect(&hostsPoll_, &QTimer::timeout, this, [this] { ReportHosts(); });
    hostsPoll_.start(kHostsPollMs);
}

void MemberHarness::ReportHosts() {
    if (!chat_ || ended_)
        return;
    for (const ChatState& state : chat_->Chats()) {
        const QJsonObject hosts = HostsOf(state);
        QJsonObject& last = hosts_[state.chatId];
        if (last == hosts)
            continue;
        last = hosts;
        events_.Emit("hosts", hosts);
    }
}

QString MemberHarness::TextAfter(const Call& call, int words) {
    QString rest = call.text;
    for (int i = 0; i < words; ++i) {
        rest = rest.trimmed();
        const qsizetype blank = rest.indexOf(u' ');
        rest = blank < 0 ? QString() : rest.mid(blank + 1);
    }
    return rest;
}

// The member pop-up's "Private Nachricht senden": a chat attempt, as the
// double click's; the window and its lines come as events.
MemberHarness::Outcome MemberHarness::Chat(const Call& call) {
    return ClickInPopup(call, app_->dlgMain->Menu_UserPopup_SendMessage) ? Outcome::Done
                                                                         : Outcome::Failed;
}

MemberHarness::Outcome MemberHarness::Say(const Call& call) {
    const QString refused = chat_->Send(call.args[0], TextAfter(call, 1));
    return refused.isEmpty() ? Outcome::Done : Fail(call, refused);
}

MemberHarness::Outcome MemberHarness::Type(const Call& call) {
    const QString refused = chat_->Type(call.args[0], TextAfter(call, 1));
    return refused.isEmpty() ? Outcome::Done : Fail(call, refused);
}

MemberHarness::Outcome MemberHarness::Invite(const Call& call) {
    const QString refused = chat_->Invite(call.args[0], call.args[1]);
    return refused.isEmpty() ? Outcome::Done : Fail(call, refused);
}

MemberHarness::Outcome MemberHarness::Leave(const Call& call) {
    const QString refused = chat_->Leave(call.args[0]);
    return refused.isEmpty() ? Outcome::Done : Fail(call, refused);
}

MemberHarness::Outcome MemberHarness::Chats(const Call&) {
    QJsonArray chats;
    for (const ChatState& state : chat_->Chats()) {
        QJsonObject chat = HostsOf(state);
        chat["input"] = state.input;
        chat["locked"] = state.inputLocked;
        chat["visible"] = state.visible;
        chats.append(chat);
    }
    events_.Emit("chats", {{"chats", chats}});
    return Outcome::Done;
}

dlgMessageHistory* MemberHarness::HistoryWindow(const QString& nick) const {
    const QString caption = nick + QStringLiteral(" - Chatverlauf");
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* history = qobject_cast<dlgMessageHistory*>(window))
            if (history->isVisible() &&
                history->windowTitle().compare(caption, Qt::CaseInsensitive) == 0)
                return history;
    return nullptr;
}

// The member pop-up's "Chatverlauf": the viewer, reported as shown.
MemberHarness::Outcome MemberHarness::History(const Call& call) {
    if (!ClickInPopup(call, app_->dlgMain->Menu_UserPopup_MessageHistory))
        return Outcome::Failed;
    const dlgMessageHistory* window = HistoryWindow(call.args[0]);
    if (!window)
        return Fail(call, "no history window for " + call.args[0]);
    events_.Emit("history", {{"nick", call.args[0]},
                             {"caption", window->windowTitle()},
                             {"status", window->PanelText()},
                             {"text", window->rtbHistory->Text()}});
    return Outcome::Done;
}

// The open viewer's "Speichern": the save dialog is answered with PATH, a
// question whether to overwrite with yes.
MemberHarness::Outcome MemberHarness::Export(const Call& call) {
    dlgMessageHistory* window = HistoryWindow(call.args[0]);
    if (!window)
        return Fail(call, "no history window is open for " + call.args[0]);
    const QString path = TextAfter(call, 1);
    const QFileInfo before(path);
    const QDateTime written = before.exists() ? before.lastModified() : QDateTime();
    ReportingUi& ui = *services_.ui;
    ui.textAnswers = {path};
    window->tlbHistory_ButtonClick(QStringLiteral("SaveHistory"));
    ui.textAnswers.clear();
    const QFileInfo after(path);
    return after.exists() && after.lastModified() != written ? Outcome::Done : Outcome::Failed;
}
