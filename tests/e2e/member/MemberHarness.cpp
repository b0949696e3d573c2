/*
 * Drives one running program from command lines on standard input and reports the results on the
 * event stream. ReadInput splits the bytes into lines_, ScheduleNext posts RunNext to the event
 * loop, and RunNext hands one line to Run, which looks it up in kCommands. busy_ stays set from
 * Run to Finish, so commands do not overlap. A command that returns Pending, as Wait does, is
 * finished by CheckWait or WaitTimedOut instead of Run. Start must have succeeded first, because
 * the commands use app_ and its windows; Ended stops the processing and leaves the event loop.
 */
#include "tests/e2e/member/MemberHarness.h"

#include "platform/ansi.h"
#include "platform/Ini.h"
#include "platform/UserPaths.h"
#include "shell/App.h"
#include "shell/BuddyTree.h"
#include "shell/dlgMain.h"
#include "shell/dlgStateMessage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <sys/ioctl.h>
#include <unistd.h>

// The two numbers are the least and the most blank-separated words after the name, with -1 for no
// upper limit. An argument that may hold blanks needs -1: "answer File transfer yes" counts as
// three words. Names must be in lower case, because Run lowers the typed word before it compares.
const MemberHarness::Command MemberHarness::kCommands[] = {
    {"login", "login", 0, 0, &MemberHarness::Login},
    {"logout", "logout", 0, 0, &MemberHarness::Logout},
    {"state", "state N [MESSAGE]", 1, -1, &MemberHarness::State},
    {"friend", "friend NICK", 1, 1, &MemberHarness::Friend},
    {"unwanted", "unwanted NICK", 1, 1, &MemberHarness::Unwanted},
    {"norelation", "norelation NICK", 1, 1, &MemberHarness::NoRelation},
    {"refresh", "refresh", 0, 0, &MemberHarness::Refresh},
    {"advance", "advance SECONDS", 1, 1, &MemberHarness::Advance},
    {"members", "members", 0, 0, &MemberHarness::Members},
    {"connect", "connect NICK", 1, 1, &MemberHarness::Connect},
    {"answer", "answer TITLE yes|no", 2, -1, &MemberHarness::Answer},
    {"key", "key NICK", 1, 1, &MemberHarness::Key},
    {"remember", "remember", 0, 0, &MemberHarness::Remember},
    {"wait", "wait EVENT [SECONDS] [FIELD=VALUE ...]", 1, -1, &MemberHarness::Wait},
    {"quit", "quit", 0, 0, &MemberHarness::Quit},
    // File transfers.
    {"sendfile", "sendfile NICK PATH", 2, -1, &MemberHarness::SendFile},
    {"acceptfile", "acceptfile NICK [FOLDER]", 1, -1, &MemberHarness::AcceptFile},
    {"refusefile", "refusefile NICK", 1, 1, &MemberHarness::RefuseFile},
    {"abortfile", "abortfile NICK", 1, 1, &MemberHarness::AbortFile},
    {"openfile", "openfile NICK", 1, 1, &MemberHarness::OpenFile},
    // Chats (MemberHarnessChat.cpp); CHAT is a chat id or a member's nick.
    {"chat", "chat NICK", 1, 1, &MemberHarness::Chat},
    {"say", "say CHAT TEXT", 2, -1, &MemberHarness::Say},
    {"type", "type CHAT [TEXT]", 1, -1, &MemberHarness::Type},
    {"invite", "invite CHAT NICK", 2, 2, &MemberHarness::Invite},
    {"leave", "leave CHAT", 1, 1, &MemberHarness::Leave},
    {"chats", "chats", 0, 0, &MemberHarness::Chats},
    {"history", "history NICK", 1, 1, &MemberHarness::History},
    {"export", "export NICK PATH", 2, -1, &MemberHarness::Export},
};

MemberHarness::MemberHarness(MemberOptions options, EventStream& events)
    : options_(std::move(options)), events_(events), services_(events) {
    // Each event written may settle the wait in progress. The events that CheckWait writes itself
    // come back here too and find wait_ already empty.
    events_.OnEvent = [this] { CheckWait(); };
    waitTimer_.setSingleShot(true);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { WaitTimedOut(); });
}

MemberHarness::~MemberHarness() {
    // The stream is only referenced and may live longer than this object, so the callback that
    // holds this is removed first.
    events_.OnEvent = nullptr;
    // Both work on app_, which as a member is destroyed only after this body, so they go while it
    // still exists.
    chat_.reset();
    observer_.reset();
}

bool MemberHarness::Start() {
    // The server is the program's own setting, read at start-up.
    if (!options_.server.isEmpty()) {
        const QString settings = UserPaths::UserFolder() + "settings.ini";
        QDir().mkpath(UserPaths::UserFolder());
        if (!ini::Write(settings, "Server", "Host", options_.server)) {
            events_.Emit("error", {{"text", "cannot write " + settings}});
            return false;
        }
    }
    app_ = std::make_unique<App>(services_.Take());
    // Set before Main, which may already log in and must then use this address.
    if (!options_.address.isEmpty()) {
        app_->modWinsock.Sockets.ListenAddress = options_.address;
        app_->modWinsock.Sockets.BindAddress = options_.address;
    }
    // Set before Main, so that an end during the start-up is noticed as well. observer_ and chat_
    // do not exist yet at that time, which is why Ended has to test them.
    app_->modMain.OnEnded = [this] { Ended(); };
    if (!app_->modMain.Main()) {
        events_.Emit("error", {{"text", "another instance runs with this home"}});
        return false;
    }
    observer_ = std::make_unique<MemberObserver>(*app_, events_);
    observer_->Attach();
    WatchFileTransfers();
    AttachChat();
    // Listening starts after the observers are attached, so no command runs before its effects can
    // be reported.
    input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(input_.get(), &QSocketNotifier::activated, this, [this] { ReadInput(); });
    events_.Emit("ready", {{"nick", options_.nick},
                           {"address", options_.address},
                           {"server", app_->modWinsock.ServerHost},
                           {"pid", qint64(::getpid())}});
    // The automatic log-in of the start-up may have run.
    CheckSession();
    return true;
}

// ---- Input ----

void MemberHarness::ReadInput() {
    // At least one byte is asked for even when none is waiting: at the end of the input the count
    // is 0, and only a read that returns 0 shows that end. A failed read is treated the same way.
    int available = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &available) != 0 || available < 1)
        available = 1;
    QByteArray chunk(qMin(available, kMaxLine), Qt::Uninitialized);
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), size_t(chunk.size()));
    if (n <= 0) {
        // The end of the input is a quit once the commands read have run.
        input_->setEnabled(false);
        lines_.push_back(QStringLiteral("quit"));
        ScheduleNext();
        return;
    }
    partial_ += chunk.left(n);
    // The bytes are cut at the line end before they are decoded, so a UTF-8 character split
    // between two reads is whole again when its line is converted.
    for (qsizetype end; (end = partial_.indexOf('\n')) >= 0;) {
        // With overlong_ set, what ends here is only the tail of a dropped line; it is dropped
        // too, and the next line counts again.
        if (!overlong_)
            lines_.push_back(QString::fromUtf8(partial_.left(end)).trimmed());
        overlong_ = false;
        partial_.remove(0, end + 1);
    }
    // The rest of an overlong line is dropped up to its end.
    if (partial_.size() > kMaxLine) {
        // Reported once for each overlong line, as its further chunks find the flag set.
        if (!overlong_)
            events_.Emit("error", {{"text", "command line longer than 64 KiB dropped"}});
        overlong_ = true;
        partial_.clear();
    }
    ScheduleNext();
}

// Several calls before the event loop runs lead to one RunNext. The zero timer also keeps the next
// command off the caller's stack, which matters because Finish can be reached from inside an Emit.
void MemberHarness::ScheduleNext() {
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before RunNext, which would otherwise be unable to schedule the line after this
        // one.
        scheduled_ = false;
        RunNext();
    });
}

// Runs only outside every command: a command that waits (for the server, for
// an event) lets the event loop run, and the next line waits meanwhile.
void MemberHarness::RunNext() {
    // Returning without a new schedule loses nothing: Finish schedules again after a busy command,
    // and ReadInput does so when new lines arrive.
    if (busy_ || ended_ || lines_.empty())
        return;
    // Nor inside one of the program's own waits (a send lets events run):
    // the user acts once the program has done with what it was doing, so
    // that a command never meets a half-finished step.
    if (app_->pump.Depth() > 0) {
        // Goes back through ScheduleNext and not straight to Run, so that all conditions are
        // tested afresh.
        app_->pump.RunWhenIdle([this] { ScheduleNext(); });
        return;
    }
    const QString line = lines_.front();
    lines_.pop_front();
    // Empty lines and lines that start with # are skipped without a "done" event.
    if (!line.isEmpty() && !line.startsWith(u'#'))
        Run(line);
    ScheduleNext();
}

// Splits the line into its name, the rest as typed and the words of the rest. "say 7 two  words"
// gives the name "say", the text "7 two  words" with both inner blanks, and the args 7, two and
// words. Commands that take free text must use call.text, because args lose the spacing.
void MemberHarness::Run(const QString& line) {
    Call call;
    const qsizetype blank = line.indexOf(u' ');
    call.name = (blank < 0 ? line : line.left(blank)).toLower();
    call.text = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    call.args = call.text.split(u' ', Qt::SkipEmptyParts);
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command& c) { return call.name == c.name; });
    // Set before the checks, so that an unknown command or a wrong count also passes through
    // Finish and gets its "done" event with ok false.
    busy_ = true;
    if (command == std::end(kCommands)) {
        Finish(call.name, Fail(call, "unknown command"));
        return;
    }
    const int count = int(call.args.size());
    if (count < command->minArgs || (command->maxArgs >= 0 && count > command->maxArgs)) {
        Finish(call.name, Fail(call, QString("usage: ") + command->usage));
        return;
    }
    const Outcome outcome = (this->*command->run)(call);
    // Pending only means that Run must not call Finish. A wait met by an event already kept has
    // been finished inside Wait by the time it returns.
    if (outcome != Outcome::Pending)
        Finish(call.name, outcome);
}

// Ends a command and lets the next one start. A change of the session is reported before "done",
// so whoever reads "done" has already seen "loggedin" or "loggedout". Once the program has ended,
// no "done" is written and no further line is scheduled.
void MemberHarness::Finish(const QString& command, Outcome outcome) {
    busy_ = false;
    if (ended_)
        return;
    CheckSession();
    events_.Emit("done", {{"command", command}, {"ok", outcome == Outcome::Done}});
    ScheduleNext();
}

// Writes the reason only; the "done" event with ok false still comes from Finish. Returning Failed
// lets a command report and leave in one statement.
MemberHarness::Outcome MemberHarness::Fail(const Call& call, const QString& text) {
    events_.Emit("error", {{"command", call.name}, {"text", text}});
    return Outcome::Failed;
}

void MemberHarness::CheckSession() {
    if (!app_)
        return;
    const bool loggedIn = app_->modConnection.LoggedIn;
    if (loggedIn == reportedLoggedIn_)
        return;
    // Stored before the event goes out, because Emit can lead through CheckWait and Finish back
    // into this method, which would then report the same change a second time.
    reportedLoggedIn_ = loggedIn;
    const modClient& own = app_->modClient;
    if (loggedIn)
        events_.Emit("loggedin", {{"nick", own.LocalNick},
                                  {"address", own.LocalRemoteIP},
                                  {"lan", own.LocalLanIP},
                                  {"state", own.LocalOnlineState}});
    else
        events_.Emit("loggedout");
}

void MemberHarness::Ended() {
    // Runs before ended_ is set, so a log-out that belongs to the end is still reported, and
    // reported before "ended".
    CheckSession();
    ended_ = true;
    if (observer_)
        observer_->Detach();
    if (chat_)
        chat_->Detach();
    events_.Emit("ended");
    // exit, not quit: no window that refuses its close keeps the harness.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// ---- Commands ----

bool MemberHarness::Click(const Call& call, const char* button) {
    // A missing or disabled button is a failure, since a user could not click it either. Callers
    // read the program's state right after the trigger, which calls directly connected handlers
    // before it returns.
    QAction* action = app_->dlgMain ? app_->dlgMain->ToolbarButton(button) : nullptr;
    if (!action || !action->isEnabled()) {
        Fail(call, QString("the toolbar button %1 is not enabled").arg(button));
        return false;
    }
    action->trigger();
    return true;
}

MemberHarness::Outcome MemberHarness::Login(const Call& call) {
    if (options_.nick.isEmpty())
        return Fail(call, "no account: start with --nick");
    ReportingUi& ui = *services_.ui;
    // The log-in asks for the nick, then for the password.
    ui.textAnswers = {options_.nick, options_.password};
    const bool clicked = Click(call, "Login");
    // An answer left over, such as the password when the log-in stopped after the nick, must not
    // be given to a later question.
    ui.textAnswers.clear();
    return clicked && app_->modConnection.LoggedIn ? Outcome::Done : Outcome::Failed;
}

MemberHarness::Outcome MemberHarness::Logout(const Call& call) {
    if (!Click(call, "Logout"))
        return Outcome::Failed;
    return app_->modConnection.LoggedIn ? Outcome::Failed : Outcome::Done;
}

MemberHarness::Outcome MemberHarness::Refresh(const Call& call) {
    return Click(call, "Refresh") ? Outcome::Done : Outcome::Failed;
}

MemberHarness::Outcome MemberHarness::State(const Call& call) {
    bool number = false;
    const int32_t state = call.args[0].toInt(&number);
    // The position in StateOfMenuItem is also the index of the menu item: a state found as the
    // third entry triggers Menu_StateChange_State[2].
    const auto* item =
        std::find(std::begin(dlgMain::StateOfMenuItem), std::end(dlgMain::StateOfMenuItem), state);
    // The number flag has to be tested as well, because a word that is no number converts to 0,
    // which could itself be a listed state.
    if (!number || item == std::end(dlgMain::StateOfMenuItem))
        return Fail(call, "the state menu has no state " + call.args[0]);
    // The toolbar's state button opens the menu; the user picks the item.
    dlgMain& form = *app_->dlgMain;
    if (!Click(call, "State"))
        return Outcome::Failed;
    form.Menu_StateChange->hide();
    // Cleared so that a dialog from an earlier change is not taken for one that this item opens.
    observer_->StateDialog.clear();
    form.Menu_StateChange_State[item - std::begin(dlgMain::StateOfMenuItem)]->trigger();
    // States with a message open the dialog for it: the message is entered
    // (the offered one stays without one) and confirmed.
    if (dlgStateMessage* dialog = observer_->StateDialog) {
        // Cut from the text and not joined from args, to keep the blanks inside the message:
        // "state 3 back  soon" leaves "back  soon".
        const QString message = call.text.mid(call.args[0].size()).trimmed();
        if (!message.isEmpty())
            dialog->rtbStateMessage->setPlainText(message);
        dialog->Cmd_Control[0]->click();
    }
    return app_->modClient.LocalOnlineState == state ? Outcome::Done : Outcome::Failed;
}

MemberHarness::Outcome MemberHarness::Friend(const Call& call) {
    return ChooseFromPopup(call, app_->dlgMain->Menu_UserPopup_AddToFriendlist, 1);
}

MemberHarness::Outcome MemberHarness::Unwanted(const Call& call) {
    return ChooseFromPopup(call, app_->dlgMain->Menu_UserPopup_AddToBlacklist, 2);
}

MemberHarness::Outcome MemberHarness::NoRelation(const Call& call) {
    return ChooseFromPopup(call, app_->dlgMain->Menu_UserPopup_SetNoList, 0);
}

// Returns the first child of a top-level item whose whole text equals the nick, ignoring case. The
// own node's text is the nick plus BuddyTree::OwnSuffix, so it is matched only with that suffix.
QTreeWidgetItem* MemberHarness::FindNode(const QString& nick) const {
    const QTreeWidget& tree = *app_->dlgMain->tvwBuddies;
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree.topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0).compare(nick, Qt::CaseInsensitive) == 0)
                return group->child(i);
    }
    return nullptr;
}

bool MemberHarness::ClickInPopup(const Call& call, QAction* item) {
    dlgMain& form = *app_->dlgMain;
    QTreeWidgetItem* node = FindNode(call.args[0]);
    if (!node) {
        Fail(call, "the tree has no node " + call.args[0]);
        return false;
    }
    form.tvwBuddies->setCurrentItem(node);
    form.tvwBuddies_MouseUp(2, -1, -1);
    // Read after the mouse-up and kept, so that the pop-up can be hidden before the item is
    // triggered or refused; it does not stay open in either case.
    const bool offered = item->isVisible() && item->isEnabled();
    form.Menu_UserPopup->hide();
    if (!offered) {
        Fail(call, "the pop-up menu does not offer \"" + item->text() + "\"");
        return false;
    }
    item->trigger();
    return true;
}

// Success is judged by the relationship read back afterwards, not by the click: 1 for friend, 2
// for unwanted, 0 for norelation. Without a ClientManagement the command fails.
MemberHarness::Outcome MemberHarness::ChooseFromPopup(const Call& call, QAction* item,
                                                      int32_t relationship) {
    if (!ClickInPopup(call, item))
        return Outcome::Failed;
    const bool done = app_->ClientManagement && app_->ClientManagement->GetClientRelationship(
                                                    call.args[0], false) == relationship;
    return done ? Outcome::Done : Outcome::Failed;
}

MemberHarness::Outcome MemberHarness::Advance(const Call& call) {
    bool number = false;
    const double seconds = call.args[0].toDouble(&number);
    if (!number || seconds <= 0 || seconds > kMaxAdvanceSeconds)
        return Fail(call,
                    QString("SECONDS must be above 0 and at most %1").arg(kMaxAdvanceSeconds));
    // The offset is in milliseconds and adds up over commands: 1.5 adds 1500. No real time passes,
    // so the command returns at once.
    services_.clock->offset += qint64(seconds * 1000);
    return Outcome::Done;
}

// Describes one tree node by its text. The own node takes its state from modClient, the others
// from the client list, and -99 stands in when there is no list. With an empty LocalNick no node
// counts as the own one.
QJsonObject MemberHarness::NodeOf(const QString& text) const {
    const modClient& own = app_->modClient;
    const bool isOwn = !own.LocalNick.isEmpty() && text == own.LocalNick + BuddyTree::OwnSuffix;
    const QString nick = isOwn ? own.LocalNick : text;
    const clsClient* clients = app_->ClientManagement.get();
    const int32_t state = isOwn     ? own.LocalOnlineState
                          : clients ? clients->GetClientOnlineState(nick)
                                    : -99;
    const int32_t relationship =
        isOwn || !clients ? 0 : app_->ClientManagement->GetClientRelationship(nick, false);
    return {{"nick", nick},
            {"text", text},
            {"own", isOwn},
            {"state", state},
            {"relationship", relationship},
            {"address", clients ? clients->GetClientRemoteIP(nick) : QString()}};
}

MemberHarness::Outcome MemberHarness::Members(const Call&) {
    const QTreeWidget& tree = *app_->dlgMain->tvwBuddies;
    QJsonArray groups;
    int count = 0;
    // The tree's top level holds the groups with a spacer between two.
    for (int g = 0; g < BuddyTree::GroupCount; ++g) {
        // The spacers put group 0 at index 0, group 1 at 2 and group 2 at 4. An index beyond the
        // tree gives null, and that group is still listed, with an empty caption and no nodes.
        const QTreeWidgetItem* group = tree.topLevelItem(2 * g);
        QJsonArray nodes;
        for (int i = 0; group && i < group->childCount(); ++i)
            nodes.append(NodeOf(group->child(i)->text(0)));
        count += int(nodes.size());
        groups.append(QJsonObject{{"group", BuddyTree::GroupKey(g)},
                                  {"caption", group ? group->text(0) : QString()},
                                  {"nodes", nodes}});
    }
    events_.Emit("members", {{"count", count}, {"groups", groups}});
    return Outcome::Done;
}

// The double click on the member's node: a chat attempt. It lets the
// member work on while it runs (seconds when the member cannot be reached
// directly); its progress comes as "attempt" events.
MemberHarness::Outcome MemberHarness::Connect(const Call& call) {
    QTreeWidgetItem* node = FindNode(call.args[0]);
    if (!node)
        return Fail(call, "the tree has no node " + call.args[0]);
    app_->dlgMain->tvwBuddies->setCurrentItem(node);
    app_->dlgMain->tvwBuddies_DblClick();
    // Done says that the double click was handled, not that a chat came about.
    return Outcome::Done;
}

// The user's answer to the next box of that title.
MemberHarness::Outcome MemberHarness::Answer(const Call& call) {
    const QString word = call.args.last().toLower();
    if (word != u"yes" && word != u"no")
        return Fail(call, "the answer is yes or no");
    // The title is all but the last word, so it may hold blanks: "answer File transfer yes" gives
    // "File transfer". It must equal the box's title exactly, case included, as it is the key that
    // ReportingUi::MsgBox looks up.
    const QString title = call.text.left(call.text.size() - call.args.last().size()).trimmed();
    services_.ui->answersFor[title].push_back(word == u"yes" ? UiService::Yes : UiService::No);
    return Outcome::Done;
}

// The session key stored for the member, at one of the addresses the list
// gives it: its length and SHA-256 digest (hex), never the key itself.
MemberHarness::Outcome MemberHarness::Key(const Call& call) {
    const QString& nick = call.args[0];
    const QStringList addresses =
        app_->ClientManagement ? app_->ClientManagement->AddressesListedFor(nick) : QStringList();
    // This stands when no address has a key: the command still succeeds, and length 0 tells the
    // reader that none was found.
    QJsonObject fields{{"nick", nick}, {"address", ""}, {"length", 0}, {"sha256", ""}};
    for (const QString& address : addresses) {
        const QString key = app_->modCrypt.Keys.FindKey(address, nick);
        if (key.isEmpty())
            continue;
        const QByteArray digest =
            QCryptographicHash::hash(ansi::ToBytes(key), QCryptographicHash::Sha256);
        fields = {{"nick", nick},
                  {"address", address},
                  {"length", int(key.size())},
                  {"sha256", QString::fromLatin1(digest.toHex())}};
        // The first address with a key wins, in the order of the list.
        break;
    }
    events_.Emit("key", fields);
    return Outcome::Done;
}

// The account kept in the settings for the automatic log-in of the next
// start, as the program keeps it (the password encrypted with the settings
// key of this home), so that the program itself can start with this home
// and log in without a prompt.
MemberHarness::Outcome MemberHarness::Remember(const Call& call) {
    if (options_.nick.isEmpty())
        return Fail(call, "no account: start with --nick");
    modSettings& settings = app_->modSettings;
    settings.WriteSetting("User", "Name", options_.nick);
    settings.WriteEncryptedSetting("User", "Password", options_.password);
    settings.WriteSetting("User", "LogIn", "1");
    // The writes return nothing that is tested here; reading the password back shows that it was
    // stored and can be decrypted again.
    const bool kept = settings.ReadEncryptedSetting("User", "Password") == options_.password;
    return kept ? Outcome::Done : Fail(call, "the settings did not keep the account");
}

// Arguments with an equals sign are conditions, and a bare number may only come first: "wait
// loggedin 5 state=1" waits up to 5 seconds for a loggedin event whose state is 1. Kept events
// count as well, including the harness's own, so "wait done" can be met by the "done" of an
// earlier command.
MemberHarness::Outcome MemberHarness::Wait(const Call& call) {
    PendingWait wait{call.args[0], {}};
    double seconds = kDefaultWaitSeconds;
    for (int i = 1; i < call.args.size(); ++i) {
        const QString& arg = call.args[i];
        const qsizetype equals = arg.indexOf(u'=');
        if (equals > 0) {
            // Cut at the first equals sign, so the value may contain more of them, but no blanks,
            // since the line was split there.
            wait.fields[arg.left(equals)] = arg.mid(equals + 1);
            continue;
        }
        bool number = false;
        seconds = arg.toDouble(&number);
        if (i != 1 || !number || seconds <= 0 || seconds > kMaxWaitSeconds)
            return Fail(
                call,
                QString("SECONDS must come first, above 0 and at most %1").arg(kMaxWaitSeconds));
    }
    wait_ = wait;
    // Started before CheckWait, which stops it again when a kept event already matches.
    // kMaxWaitSeconds must stay small enough for the milliseconds to fit an int.
    waitTimer_.start(int(seconds * 1000));
    CheckWait();
    return Outcome::Pending;
}

void MemberHarness::CheckWait() {
    if (!wait_)
        return;
    const std::optional<QJsonObject> found = events_.Take(wait_->name, wait_->fields);
    if (!found)
        return;
    const QString name = wait_->name;
    // Emptied before the Emit, which calls this method again through OnEvent; with wait_ still
    // set, that inner call could take a second event for the same wait. The name is copied first
    // because it is needed afterwards.
    wait_.reset();
    waitTimer_.stop();
    events_.Emit("waited", {{"for", name}, {"found", (*found)["seq"]}});
    Finish("wait", Outcome::Done);
}

void MemberHarness::WaitTimedOut() {
    if (!wait_)
        return;
    const QString name = wait_->name;
    // Emptied first here too, or the "timeout" event could itself satisfy a wait for that name.
    wait_.reset();
    events_.Emit("timeout", {{"for", name}});
    Finish("wait", Outcome::Failed);
}

MemberHarness::Outcome MemberHarness::Quit(const Call&) {
    // The tray menu's "Beenden": the program's own end, with the log-out.
    app_->dlgMain->Menu_TrayMenu_End->trigger();
    // If the trigger has already run Ended, Finish sees ended_ and writes no "done" for this
    // command; the "ended" event is then the sign that it worked.
    return Outcome::Done;
}
