#pragma once

#include "tests/e2e/member/ChatProbe.h"
#include "tests/e2e/member/EventStream.h"
#include "tests/e2e/member/HarnessServices.h"
#include "tests/e2e/member/MemberObserver.h"
#include "tests/e2e/member/MemberOptions.h"

#include <deque>
#include <memory>
#include <optional>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

class App;
class dlgFileTransfer;
class dlgMessageHistory;
class QAction;
class QTreeWidgetItem;

// One member of the peer network driven from outside: the program's App,
// started as the program starts, given commands on standard input one a
// line and reporting what it sees as events (EventStream). Each command does
// what the user's action does: it triggers the toolbar button or menu item
// the user would click, and answers the boxes that opens. Commands run one
// at a time, in the order read; each ends with a "done" event. The commands
// are the table kCommands; tests/e2e/README.md describes them.
class MemberHarness : public QObject {
public:
    MemberHarness(MemberOptions options, EventStream& events);
    ~MemberHarness() override;

    // The program's start-up; false (with an "error" event) when the member
    // cannot run.
    bool Start();

private:
    enum class Outcome { Done, Failed, Pending };
    // One command line: its name, its words after the name, and the text
    // after the name as it stands.
    struct Call {
        QString name;
        QStringList args;
        QString text;
    };
    struct Command {
        const char* name;
        const char* usage;
        int minArgs;
        int maxArgs; // -1: any number
        Outcome (MemberHarness::*run)(const Call&);
    };
    static const Command kCommands[];
    // The longest command line taken, in bytes.
    static constexpr int kMaxLine = 1 << 16;
    static constexpr double kDefaultWaitSeconds = 10;
    static constexpr double kMaxWaitSeconds = 120;
    static constexpr double kMaxAdvanceSeconds = 86400;

    Outcome Login(const Call& call);
    Outcome Logout(const Call& call);
    Outcome State(const Call& call);
    Outcome Friend(const Call& call);
    Outcome Unwanted(const Call& call);
    Outcome NoRelation(const Call& call);
    Outcome Refresh(const Call& call);
    Outcome Advance(const Call& call);
    Outcome Members(const Call& call);
    Outcome Connect(const Call& call);
    Outcome Answer(const Call& call);
    Outcome Key(const Call& call);
    Outcome Remember(const Call& call);
    Outcome Wait(const Call& call);
    Outcome Quit(const Call& call);

    // File transfers (MemberHarnessFiles.cpp).
    Outcome SendFile(const Call& call);
    Outcome AcceptFile(const Call& call);
    Outcome RefuseFile(const Call& call);
    Outcome AbortFile(const Call& call);
    Outcome OpenFile(const Call& call);
    // The user's offer of a file to a member, dropped on their private
    // chat's input box; "" when the offer was made, else why not.
    QString OfferFile(const QString& nick, const QString& path);
    // That member's file-transfer window while it is loaded.
    dlgFileTransfer* TransferWindow(const QString& nick) const;
    // Clicks a button of that member's transfer window when it is enabled.
    Outcome ClickTransfer(const Call& call, int index, bool running);
    // Reports each transfer window's progress and end.
    void WatchFileTransfers();
    // ---- chat commands and events (MemberHarnessChat.cpp) ----
    Outcome Chat(const Call& call);
    Outcome Say(const Call& call);
    Outcome Type(const Call& call);
    Outcome Invite(const Call& call);
    Outcome Leave(const Call& call);
    Outcome Chats(const Call& call);
    Outcome History(const Call& call);
    Outcome Export(const Call& call);
    // Watches the chat windows; called once start-up is done.
    void AttachChat();
    // Reports the hosts and members of every chat that changed since the
    // last report.
    void ReportHosts();
    // The text after the first WORDS words of the command line.
    static QString TextAfter(const Call& call, int words);
    dlgMessageHistory* HistoryWindow(const QString& nick) const;

    // The pop-up menu's item for that member's node: the right click that
    // opens the menu, then the item when the menu offers it.
    bool ClickInPopup(const Call& call, QAction* item);
    Outcome ChooseFromPopup(const Call& call, QAction* item, int32_t relationship);
    // Triggers a toolbar button when it is enabled.
    bool Click(const Call& call, const char* button);
    Outcome Fail(const Call& call, const QString& text);

    void ReadInput();
    void ScheduleNext();
    void RunNext();
    void Run(const QString& line);
    void Finish(const QString& command, Outcome outcome);
    void CheckWait();
    void WaitTimedOut();
    void CheckSession();
    void Ended();
    QJsonObject NodeOf(const QString& text) const;
    QTreeWidgetItem* FindNode(const QString& nick) const;

    MemberOptions options_;
    EventStream& events_;
    HarnessServices services_;
    std::unique_ptr<App> app_;
    std::unique_ptr<MemberObserver> observer_;
    std::unique_ptr<QSocketNotifier> input_;
    QByteArray partial_;
    std::deque<QString> lines_;
    // Reading the rest of a line longer than kMaxLine.
    bool overlong_ = false;
    bool busy_ = false;
    bool scheduled_ = false;
    bool ended_ = false;
    bool reportedLoggedIn_ = false;
    struct PendingWait {
        QString name;
        EventStream::Fields fields;
    };
    std::optional<PendingWait> wait_;
    QTimer waitTimer_;

    std::unique_ptr<ChatProbe> chat_;
    // The hosts and members last reported per chat id (a "hosts" event).
    std::map<QString, QJsonObject> hosts_;
    QTimer hostsPoll_;
};
