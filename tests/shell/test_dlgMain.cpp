/*
 * Drives the main window through its handlers, with fakes for the user's answers, clock, idle
 * probe and connection calls, and reads the outcome from widgets, model, settings and call log. A
 * typical test logs in, adds members to the model and then triggers a menu item, toolbar button or
 * tree event. The model's changes show up in the tree and toolbar, while chats and requests to
 * other members appear as lines in the log. Handlers are called directly rather than through
 * native events, so steps that rely on posted work run it explicitly before they check.
 */
#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "shell/clsAbsenceCheck.h"
#include "shell/clsSystemTray.h"
#include "shell/dlgLogin.h"
#include "shell/dlgStateMessage.h"
#include "tests/shell/MainWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

namespace {

// Gives a separator as "-", so that one comparison covers the texts, their order and the dividing
// lines.
QStringList Texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Looks for visible dialogs alone, so one that was closed no longer counts even if its object
// still exists. Qt promises no order for top-level widgets, so take the front one only where the
// count is known or the choice doesn't matter.
QList<dlgStateMessage*> StateDialogs() {
    QList<dlgStateMessage*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<dlgStateMessage*>(w); d && d->isVisible())
            found << d;
    return found;
}

using MainWindow = MainWindowFixture;

TEST_F(MainWindow, MenusAndToolbarWithTheirTexts) {
    EXPECT_EQ(Texts(Form().Menu_TrayMenu),
              (QStringList{"Anme&lden...", "&Abmelden", "-", "Online&status", "Einstellungen...",
                           "-", "Ö&ffnen", "&Beenden"}));
    EXPECT_EQ(Form().Menu_TrayMenu->defaultAction(), Form().Menu_TrayMenu_Open);
    // The state submenu of the tray must offer the same seven states in the same order as the menu
    // of the toolbar.
    const QStringList states{"Online",      "Pause",      "Abwesend",   "Lange abwesend",
                             "Beschäftigt", "Chatlustig", "Information"};
    EXPECT_EQ(Texts(Form().Menu_StateChange), states);
    EXPECT_EQ(Texts(Form().Menu_TrayMenu_StateChange->menu()), states);
    EXPECT_EQ(Texts(Form().Menu_UserPopup),
              (QStringList{"Nachricht senden", "Statusnachricht lesen", "Chatverlauf", "-",
                           "Zu Freundliste hinzufügen", "Zu Blacklist hinzufügen",
                           "Aus Liste entfernen"}));
    EXPECT_EQ(Form().Menu_UserPopup->defaultAction(), Form().Menu_UserPopup_SendMessage);
    QStringList buttons;
    for (const QAction* b : Form().tlbMain->actions())
        buttons << b->objectName() + "=" + b->toolTip();
    EXPECT_EQ(buttons,
              (QStringList{"Login=Einloggen", "Logout=Ausloggen", "State=Status wechseln",
                           "Refresh=Benutzerliste aktualisieren", "Codeboard=Codeboard anzeigen",
                           "Settings=Einstellungen", "Info=Info"}));
    EXPECT_EQ(Form().imlBuddyIcons.Keys(), dlgMain::BuddyIconKeys);
    EXPECT_EQ(Form().imlBuddyIcons.Count(), 32);
    // The toolbar's own pictures, then every state picture.
    EXPECT_EQ(Form().imlToolbar.Count(), 6 + 32);
    EXPECT_EQ(Form().windowTitle(), "Quorvel Dovadarav");
}

TEST_F(MainWindow, StateMenuItemsSelectTheirStates) {
    LogInAs("me");
    // The menu's order is not that of the state numbers: the second item, "Pause", is state 4, and
    // "Abwesend" after it is state 2.
    const int32_t want[7] = {1, 4, 2, 3, 5, 6, 7};
    for (int i = 0; i < 7; ++i) {
        Form().Menu_StateChange_State[i]->trigger();
        // States 1 and 6 take effect without a dialog, so the loop finds nothing to do. The others
        // wait for button 0, which confirms.
        for (dlgStateMessage* d : StateDialogs()) {
            EXPECT_EQ(d->NewState(), want[i]) << i;
            d->Cmd_Control_Click(0);
        }
        EXPECT_EQ(app.modClient.LocalOnlineState, want[i]) << i;
    }
}

TEST_F(MainWindow, ToolbarFollowsTheLogin) {
    auto enabled = [&] {
        QString s;
        for (const char* key : {"Login", "Logout", "State", "Refresh", "Settings"})
            s += Form().ToolbarButton(key)->isEnabled() ? "1" : "0";
        return s;
    };
    // Logged out, just logging in and the settings are on offer: the first and last of the five
    // digits.
    EXPECT_EQ(enabled(), "10001");
    LogInAs("me");
    Form().SetToolbarButtons();
    EXPECT_EQ(enabled(), "01111");
    app.modClient.ChangeOnlineState(2);
    EXPECT_EQ(Form().ToolbarButton("State")->property("imageKey").toString(), "StateAway");
    Form().tlbMain_ButtonClick("Logout");
    EXPECT_EQ(enabled(), "10001");
    EXPECT_EQ(Form().ToolbarButton("State")->property("imageKey").toString(), "RemoteUser");
    EXPECT_EQ(GroupTexts(0), "");
    // After the logout the caption also loses its numbers, not only the group its members.
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "Online Members");
}

TEST_F(MainWindow, TrayMenuByLoginStateAndItsCallback) {
    auto flags = [&] {
        // The items' enabled state is worked out when the menu is prepared, so this must run
        // before they are read. Each bool prints as 1 or 0.
        Form().PrepareTrayMenu();
        return QString("%1%2%3")
            .arg(Form().Menu_TrayMenu_Login->isEnabled())
            .arg(Form().Menu_TrayMenu_Logout->isEnabled())
            .arg(Form().Menu_TrayMenu_StateChange->isEnabled());
    };
    EXPECT_EQ(flags(), "100");
    app.modConnection.LoggedIn = true;
    EXPECT_EQ(flags(), "011");
    app.modConnection.LoggedIn = false;

    // "Anme&lden..." goes through the toolbar's button, only while enabled.
    LogInAs("me");
    Form().SetToolbarButtons();
    // The toolbar's login button is disabled while logged in, so the tray item must not bring up
    // the prompt for the nick.
    Form().Menu_TrayMenu_Login->trigger();
    EXPECT_TRUE(ui->prompts.isEmpty());

    Form().hide();
    // 514 is the left button going up, which alone must not open the window.
    Form().picTray_MouseMove(514);
    EXPECT_FALSE(Form().isVisible());
    Form().picTray_MouseMove(clsSystemTray::LeftDoubleClick);
    EXPECT_TRUE(Form().isVisible());
    Form().picTray_MouseMove(clsSystemTray::RightButtonDown);
    EXPECT_TRUE(Form().Menu_TrayMenu->isVisible());
    // An open popup would stay on the screen and could take the input of what follows.
    Form().Menu_TrayMenu->hide();
}

TEST_F(MainWindow, LoginFromTheToolbarAsksNickAndPassword) {
    // A reserved nick is refused before anything is sent.
    ui->textAnswers = {"System"};
    Form().tlbMain_ButtonClick("Login");
    EXPECT_EQ(ui->prompts, QStringList{"Benutzername:"});
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].prompt, "Der Benutzername enthält ungültige Zeichen.");
    EXPECT_TRUE(Form().Menu_TrayMenu_Options->isEnabled());
    // Cancelling the password box logs nobody in.
    ui->prompts.clear();
    // An empty answer stands for a cancelled box. The count of message boxes below stays at 1, the
    // one from the refused nick, since cancelling reports no error.
    ui->textAnswers = {"alice", ""};
    Form().tlbMain_ButtonClick("Login");
    EXPECT_EQ(ui->prompts, (QStringList{"Benutzername:", "Passwort:"}));
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_TRUE(Form().ToolbarButton("Login")->isEnabled());
}

TEST(LoginNick, ReservedAndEmptyAreRefused) {
    // The whole nick is compared without regard to case. A name that merely begins like a reserved
    // one, such as "Locale", or is a part of it, such as "Sys", is allowed.
    for (const char* nick : {"", "System", "LOCAL", "local"})
        EXPECT_FALSE(dlgLogin::IsValidNickname(nick)) << nick;
    for (const char* nick : {"Al", "Sys", "Locale", "bob"})
        EXPECT_TRUE(dlgLogin::IsValidNickname(nick)) << nick;
}

} // namespace

namespace {

using MainWindow = MainWindowFixture;

TEST(MainLayout, LeftPanelInTwips) {
    // Sizes are in twips, and tpp is the number of twips in a pixel. Without MDI the panel is the
    // inner width plus 4 pixels: 4380 + 4 * 15 = 4440, or 4428 at 12 twips. With MDI it is 220 *
    // 15 = 3300. The tree's height is what the status bar leaves, 6000 - 300 = 5700, and may turn
    // negative: 250 - 300 = -50.
    struct Case {
        bool mdi;
        int outer, inner, dockHeight, status, tpp;
        dlgMain::DockLayout want;
    } cases[] = {
        // The panel covers the inner width and 4 pixels more.
        {false, 4500, 4380, 6000, 300, 15, {4440, 4440, 5700}},
        {false, 3000, 3000, 5000, 0, 15, {3060, 3060, 5000}},
        {false, 4500, 4380, 6000, 300, 12, {4428, 4428, 5700}},
        // MDI: 220 pixels whatever the window's width.
        {true, 9000, 8880, 6000, 300, 15, {3300, 3300, 5700}},
        {true, 2000, 1900, 250, 300, 15, {3300, 3300, -50}},
    };
    for (const Case& c : cases) {
        const auto l =
            dlgMain::ComputeDockLayout(c.mdi, c.outer, c.inner, c.dockHeight, c.status, c.tpp);
        EXPECT_EQ(l.dockWidth, c.want.dockWidth);
        EXPECT_EQ(l.treeWidth, c.want.treeWidth);
        EXPECT_EQ(l.treeHeight, c.want.treeHeight);
    }
}

TEST_F(MainWindow, PanelCoversTheWindowOrTakes220PixelsInMdiMode) {
    Form().resize(400, 500);
    // Lets the resize be handled before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().picDock->width(), Form().centralWidget()->width() + 4);
    EXPECT_EQ(Form().tvwBuddies->height() + Form().staMain->hwnd()->height(),
              Form().centralWidget()->height());
    // The mode is written before the next resize because that is when the panel is laid out anew.
    app.modSettings.WriteSetting("WindowMode", "MDI", "1");
    Form().resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().picDock->width(), 220);
    EXPECT_TRUE(Form().MDIClient->isVisible());
    EXPECT_EQ(Form().MDIClient->x(), 220);
}

TEST_F(MainWindow, TreeShowsTheModelsMembersWithIconsAndCaptions) {
    // The three groups stand in rows 0, 2 and 4 with spacer rows between them. topLevelItem counts
    // rows while GroupTexts counts groups, so friends are row 2 but group 1.
    EXPECT_EQ(Tree().topLevelItemCount(), 5);
    EXPECT_EQ(Tree().topLevelItem(2)->text(0), "Freunde");
    EXPECT_TRUE(Tree().topLevelItem(1)->text(0).isEmpty());
    EXPECT_TRUE(Tree().topLevelItem(0)->isExpanded());
    EXPECT_FALSE(Tree().topLevelItem(4)->isExpanded());
    LogInAs("me");
    Member("bob", 1);
    Member("Alice", 2);
    Member("carl", 1);
    app.modSettings.WriteSetting("ClientRelationship", "Friends", "zed");
    Clients().LoadClientsLists();
    // Members are sorted without regard to case, so "Alice" comes before "bob", and the own nick
    // carries its suffix.
    EXPECT_EQ(GroupTexts(0), "Alice,bob,carl,me (angemeldet)");
    EXPECT_EQ(GroupTexts(1), "zed");
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "Online Members (4/4)");
    // The numbers are members online out of all in the group: zed is known from the settings alone
    // and is offline.
    EXPECT_EQ(Tree().topLevelItem(2)->text(0), "Freunde (0/1)");
    EXPECT_EQ(MemberItem("zed")->foreground(0).color(), QColor(163, 178, 203));
    // A node keeps "name" plus the nick under the first user role and the address under the next,
    // apart from the caption, which may carry a suffix.
    EXPECT_EQ(MemberItem("bob")->data(0, Qt::UserRole).toString(), "namebob");
    EXPECT_EQ(MemberItem("bob")->data(0, Qt::UserRole + 1).toString(), "192.0.2.7");

    // A member going offline leaves the list; a friend stays, offline.
    Select("carl");
    Member("Alice", 0);
    EXPECT_EQ(GroupTexts(0), "bob,carl,me (angemeldet)");
    // The tree changed around carl when Alice went; the selection must come through that.
    EXPECT_EQ(Tree().currentItem(), MemberItem("carl"));
    Member("zed", 1);
    Select("zed");
    Member("zed", 0);
    EXPECT_EQ(Tree().currentItem(), MemberItem("zed"));
    // A member that changes its group is no longer selected.
    Select("bob");
    // Relationship 2 is the unwanted list. bob moves to another group, which drops the selection.
    Clients().SetClientRelationship("bob", 2);
    EXPECT_EQ(GroupTexts(2), "bob");
    EXPECT_EQ(Tree().currentItem(), nullptr);
}

// One row of the popup table. The digits stand for three items each, 1 for enabled or visible.
// "away" gives 111 because its state has a message to read, "on" gives 101, and an offline friend
// gives 001, with just the history left.
struct PopupCase {
    const char* name;
    const char* select;
    // Enabled: send, state message, history; shown: friend, blacklist, none.
    const char* enabled;
    // An entry is hidden where it would change nothing: a friend gives 011, as it can't be added
    // to the friends again, and an unwanted member gives 101.
    const char* shown;
};

// Runs the body below once for each row of the table, each time with a new main window.
class MainWindowPopup : public MainWindowFixture,
                        public ::testing::WithParamInterface<PopupCase> {};

TEST_P(MainWindowPopup, ItemsByStateAndRelationship) {
    LogInAs("me");
    Member("on", 1);
    Member("away", 2);
    Member("chatty", 6);
    app.modSettings.WriteSetting("ClientRelationship", "Friends", "friend");
    app.modSettings.WriteSetting("ClientRelationship", "Unwanted", "foe");
    Clients().LoadClientsLists();
    Select(GetParam().select);
    // A group is no member, so its row is selected by position. Its caption reads (0/1) because of
    // the one friend who is offline.
    if (QString(GetParam().select) == "Freunde (0/1)")
        Tree().setCurrentItem(Tree().topLevelItem(2));
    Form().tvwBuddies_MouseUp(2, 5, 5);
    const dlgMain& f = Form();
    QString enabled, shown;
    for (const QAction* a : {f.Menu_UserPopup_SendMessage, f.Menu_UserPopup_StateMessage,
                             f.Menu_UserPopup_MessageHistory})
        enabled += a->isEnabled() ? "1" : "0";
    for (const QAction* a : {f.Menu_UserPopup_AddToFriendlist, f.Menu_UserPopup_AddToBlacklist,
                             f.Menu_UserPopup_SetNoList})
        shown += a->isVisible() ? "1" : "0";
    EXPECT_EQ(enabled, GetParam().enabled);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_TRUE(f.Menu_UserPopup->isVisible());
    // The menu was really opened by the handler and has to be closed before the window goes.
    f.Menu_UserPopup->hide();
}

// Members without a relationship can be added to either list and have none to be removed from,
// hence 110. The own node and a group offer nothing at all.
const PopupCase kPopups[] = {
    {"Online", "on", "101", "110"},           {"WantsToChat", "chatty", "101", "110"},
    {"Away", "away", "111", "110"},           {"OfflineFriend", "friend", "001", "011"},
    {"OfflineUnwanted", "foe", "001", "101"}, {"OwnNode", "me (angemeldet)", "000", "000"},
    {"Group", "Freunde (0/1)", "000", "000"},
};

// The row's name becomes part of the test's name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, MainWindowPopup, ::testing::ValuesIn(kPopups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ContextKeyOpensTheMenuAtTheTree) {
    // 93 is the key code of the context-menu key. No mouse position comes with it, so the menu
    // opens at the tree's upper left corner.
    Form().tvwBuddies_KeyUp(93);
    EXPECT_TRUE(Form().Menu_UserPopup->isVisible());
    EXPECT_EQ(Form().Menu_UserPopup->pos(), Tree().mapToGlobal(QPoint(0, 0)));
    Form().Menu_UserPopup->hide();
}

TEST_F(MainWindow, PopupItemsActOnTheSelectedMember) {
    LogInAs("me");
    Member("bob", 2);
    Select("bob");
    Form().Menu_UserPopup_Click(Form().Menu_UserPopup_AddToFriendlist);
    EXPECT_EQ(GroupTexts(1), "bob");
    EXPECT_EQ(app.modSettings.ReadSetting("ClientRelationship", "Friends"), "bob");
    // Changing the group has cleared the selection, so bob must be selected again before every
    // further item.
    Select("bob");
    Form().Menu_UserPopup_Click(Form().Menu_UserPopup_AddToBlacklist);
    EXPECT_EQ(GroupTexts(2), "bob");
    Select("bob");
    Form().Menu_UserPopup_Click(Form().Menu_UserPopup_SetNoList);
    // Taken off both lists, bob is shown among the online members again because he is still
    // online.
    EXPECT_EQ(GroupTexts(0), "bob,me (angemeldet)");
    Select("bob");
    Form().Menu_UserPopup_Click(Form().Menu_UserPopup_SendMessage);
    Form().Menu_UserPopup_Click(Form().Menu_UserPopup_StateMessage);
    // Both items start the same kind of connection attempt with bob's two addresses; the word near
    // the end tells what the connection is for.
    EXPECT_EQ(log.lines,
              (QStringList{"Builder.ConnectClient|bob|192.0.2.7|10.0.0.7||0|CHAT|1",
                           "Builder.ConnectClient|bob|192.0.2.7|10.0.0.7||0|STATEMSG_REQUEST|1"}));
}

TEST_F(MainWindow, DoubleClickOpensAChatOnlyWithAReachableMember) {
    LogInAs("me");
    Member("on", 1);
    // Several nicks are stored in one setting, separated by commas.
    app.modSettings.WriteSetting("ClientRelationship", "Friends", "off,unknown");
    Clients().LoadClientsLists();
    Member("unknown", -1);
    // One node for every reason to refuse: a group, an empty spacer row, the own node, an offline
    // friend and a friend in state -1.
    const QList<QTreeWidgetItem*> nodes = {Tree().topLevelItem(0), Tree().topLevelItem(1),
                                           MemberItem("me (angemeldet)"), MemberItem("off"),
                                           MemberItem("unknown")};
    for (QTreeWidgetItem* node : nodes) {
        // A node that wasn't found would make the empty log below meaningless, so the test stops
        // here.
        ASSERT_TRUE(node);
        Tree().setCurrentItem(node);
        Form().tvwBuddies_DblClick();
    }
    EXPECT_TRUE(log.lines.isEmpty());
    Select("on");
    Form().tvwBuddies_DblClick();
    EXPECT_EQ(log.lines, QStringList{"Builder.ConnectClient|on|192.0.2.7|10.0.0.7||0|CHAT|1"});
}

TEST_F(MainWindow, DraggingAMemberOntoAGroup) {
    LogInAs("Bob");
    Member("Bobby", 1);
    Member("carl", 1);
    // Taken once the members are in the tree. The positions hold until the drop onto the friends
    // group, which rebuilds the rows.
    const QPoint friends = Tree().visualItemRect(Tree().topLevelItem(2)).center();
    const QPoint online = Tree().visualItemRect(Tree().topLevelItem(0)).center();
    const QColor text = Tree().palette().color(QPalette::Text);

    // The own node and a nick that begins with the own nick are not dragged.
    for (const char* nick : {"Bob (angemeldet)", "Bobby"}) {
        Select(nick);
        Form().tvwBuddies_OLEStartDrag();
        EXPECT_TRUE(Form().CurrentDragClient.isEmpty()) << nick;
    }
    Tree().setCurrentItem(Tree().topLevelItem(2));
    Form().tvwBuddies_OLEStartDrag();
    EXPECT_TRUE(Form().CurrentDragClient.isEmpty());

    Select("carl");
    Form().tvwBuddies_OLEStartDrag();
    EXPECT_EQ(Form().CurrentDragClient, "carl");
    // The group under the pointer turns red, and moving on to another one must give it its normal
    // colour back.
    Form().tvwBuddies_OLEDragOver(friends.x(), friends.y());
    EXPECT_EQ(Tree().topLevelItem(2)->foreground(0).color(), QColor(250, 0, 0));
    EXPECT_EQ(Tree().topLevelItem(0)->foreground(0).color(), text);
    Form().tvwBuddies_OLEDragOver(online.x(), online.y());
    EXPECT_EQ(Tree().topLevelItem(2)->foreground(0).color(), text);
    // A drop onto a member is no drop onto its group.
    const QPoint bobby = Tree().visualItemRect(MemberItem("Bobby")).center();
    Form().tvwBuddies_OLEDragDrop(bobby.x(), bobby.y());
    EXPECT_EQ(GroupTexts(1), "");
    // The failed drop onto Bobby has not ended the drag, so carl can still be dropped on the
    // group.
    Form().tvwBuddies_OLEDragDrop(friends.x(), friends.y());
    EXPECT_EQ(GroupTexts(1), "carl");
    // Ends the drag after the drop: it forgets the dragged nick and takes the marking off the
    // groups.
    Form().tvwBuddies_OLECompleteDrag();
    EXPECT_TRUE(Form().CurrentDragClient.isEmpty());
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(Tree().topLevelItem(2 * g)->foreground(0).color(), text);

    // While logged out nothing can be dragged.
    Form().tlbMain_ButtonClick("Logout");
    Form().tvwBuddies_OLEStartDrag();
    EXPECT_TRUE(Form().CurrentDragClient.isEmpty());
}

// One row: the own state and message before, the state chosen, whether a dialog must open, and the
// message and description expected then.
struct OwnStateCase {
    const char* name;
    int32_t before;
    const char* beforeMessage;
    int32_t state;
    bool dialog;
    const char* message; // the own message afterwards (or in the dialog)
    const char* description;
};

class MainWindowOwnState : public MainWindowFixture,
                           public ::testing::WithParamInterface<OwnStateCase> {};

TEST_P(MainWindowOwnState, MessageAndDialog) {
    const OwnStateCase& c = GetParam();
    // The word "vbcrlf" in a stored message stands for a line break, so this one shows as "Kaffee
    // ", a new line and "gleich".
    app.modSettings.WriteSetting("Messages", "Break", "Kaffee vbcrlfgleich");
    LogInAs("me");
    // Set directly in the model, so that the starting state neither opens a dialog nor changes the
    // message.
    app.modClient.LocalOnlineState = c.before;
    app.modClient.LocalStateMessage = c.beforeMessage;
    Form().SetOwnState(c.state, true);
    const QList<dlgStateMessage*> dialogs = StateDialogs();
    ASSERT_EQ(dialogs.size(), c.dialog ? 1 : 0);
    // Without a dialog the state takes effect at once, together with its message.
    if (!c.dialog) {
        EXPECT_EQ(app.modClient.LocalOnlineState, c.state);
        EXPECT_EQ(app.modClient.LocalStateMessage, c.message);
        return;
    }
    dlgStateMessage& d = *dialogs.front();
    EXPECT_EQ(d.windowTitle(), "Nachricht eingeben");
    EXPECT_EQ(d.lblDescription->text(), c.description);
    EXPECT_EQ(d.rtbStateMessage->toPlainText(), c.message);
    // While the dialog is open the old state still holds; confirming sets state and message
    // together.
    EXPECT_EQ(app.modClient.LocalOnlineState, c.before);
    d.rtbStateMessage->setPlainText("bin weg");
    d.Cmd_Control_Click(0);
    EXPECT_EQ(app.modClient.LocalOnlineState, c.state);
    EXPECT_EQ(app.modClient.LocalStateMessage, "bin weg");
}

const char* const kLeave =
    "Hinterlassen Sie eine Nachricht für die Benutzer, die Sie in diesem Status anchatten "
    "möchten.";
// States 1 and 6 carry no message and clear the old one. A new state with a dialog offers the text
// from the settings, but choosing the current state again keeps what the user wrote, "schon weg".
// State 7 starts empty.
const OwnStateCase kOwnStates[] = {
    {"OnlineClearsTheMessage", 2, "alt", 1, false, "", ""},
    {"WantsToChatClearsIt", 1, "alt", 6, false, "", ""},
    {"AwayOffersItsMessage", 1, "", 2, true, "Ich bin gleich wieder da", kLeave},
    {"BreakWithLineBreak", 1, "", 4, true, "Kaffee \ngleich", kLeave},
    {"SameStateKeepsTheMessage", 2, "schon weg", 2, true, "schon weg", kLeave},
    {"InformationStartsEmpty", 1, "alt", 7, true, "",
     "Geben Sie eine Information für die anderen Benutzer ein."},
};

// Name and row belong together here too: a failure shows the row's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Table, MainWindowOwnState, ::testing::ValuesIn(kOwnStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, CancelledStateDialogChangesNothing) {
    LogInAs("me");
    Form().SetOwnState(5, true);
    ASSERT_EQ(StateDialogs().size(), 1);
    // Button 1 cancels: the dialog goes and the own state stays at 1.
    StateDialogs().front()->Cmd_Control_Click(1);
    EXPECT_TRUE(StateDialogs().isEmpty());
    EXPECT_EQ(app.modClient.LocalOnlineState, 1);
    // Asked without a dialog (the idle check), the message comes from the
    // settings at once.
    Form().SetOwnState(5, false);
    EXPECT_EQ(app.modClient.LocalOnlineState, 5);
    EXPECT_EQ(app.modClient.LocalStateMessage,
              "Jetzt bitte nicht stören, ich bin gerade am debuggen");
}

} // namespace

namespace {

using MainWindow = MainWindowFixture;

// One step of an idle scenario. The seconds add up from step to step until there is input, which
// starts the idle time again.
struct AwayStep {
    int seconds; // the clock moves on by this much before the check
    bool input;
    int32_t state; // the own state after the check
};
// A start state and the steps that follow it on one and the same window, so what an earlier step
// left behind is part of the test.
struct AwayCase {
    const char* name;
    int32_t start;
    std::vector<AwayStep> steps;
};

// Runs each scenario with a clock and an idle probe that the test moves, so no real waiting is
// needed.
class MainWindowAutoAway : public MainWindowFixture,
                           public ::testing::WithParamInterface<AwayCase> {};

TEST_P(MainWindowAutoAway, StatesFollowIdleTimeAndInput) {
    LogInAs("me");
    app.modClient.LocalOnlineState = GetParam().start;
    int n = 0;
    for (const AwayStep& step : GetParam().steps) {
        // The offset is in milliseconds and adds to what earlier steps have moved.
        clock->offset += step.seconds * 1000;
        idle->keys = step.input;
        // One check every tenth tick of the pump timer; its state change
        // runs after the tick.
        for (int i = 0; i < 10; ++i)
            Form().SocketTimer_Timer();
        // The check posts its state change instead of making it inside the tick, so the state is
        // still the old one until the posted work has run.
        RunPosted();
        EXPECT_EQ(app.modClient.LocalOnlineState, step.state) << "step " << n++;
    }
    // Automatic changes must not ask for a message; nobody is there to answer.
    EXPECT_TRUE(StateDialogs().isEmpty());
}

// With limits of 300 and 900 seconds the first row reads: 295 is still online, 305 away, 905 long
// away, input brings back state 1, and another 300 leads to away again. The return goes to the
// state left, so 6 comes back as 6. Break, busy, information and an away chosen by the user are
// never touched, either by idle time or by input.
const AwayCase kAway[] = {
    {"OnlineAwayLongAwayBack",
     1,
     {{295, false, 1}, {10, false, 2}, {600, false, 3}, {1, true, 1}, {300, false, 2}}},
    {"WantsToChatReturnsToWantsToChat", 6, {{300, false, 2}, {1, true, 6}}},
    {"LongIdleGoesStraightToLongAway", 1, {{900, false, 3}, {1, true, 1}}},
    {"BreakIsLeftAlone", 4, {{900, false, 4}, {1, true, 4}}},
    {"BusyIsLeftAlone", 5, {{900, false, 5}, {1, true, 5}}},
    {"InformationIsLeftAlone", 7, {{900, false, 7}, {1, true, 7}}},
    {"AwayChosenByTheUserIsLeftAlone", 2, {{900, false, 2}, {1, true, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Table, MainWindowAutoAway, ::testing::ValuesIn(kAway),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, WithoutAutomaticAwayNothingChanges) {
    LogInAs("me");
    Form().AbsenceCheck->Enabled = false;
    clock->offset += 3600 * 1000;
    // Twenty ticks would be enough for two checks.
    for (int i = 0; i < 20; ++i)
        Form().SocketTimer_Timer();
    RunPosted();
    EXPECT_EQ(app.modClient.LocalOnlineState, 1);
    // A disabled check doesn't even count its ticks.
    EXPECT_EQ(Form().AbsenceCheck->CntTimerEvent, 0);
}

TEST_F(MainWindow, PeerMessagesAreParsedWithTheirSender) {
    LogInAs("me");
    // The line holds the inner address, the state, the outer address and the nick, so peer is now
    // in state 2. The other two arguments name the sender, whose address is remembered.
    Form().IncomingData("USER|10.0.0.9|2|198.51.100.9|peer", "198.51.100.9", "peer");
    EXPECT_EQ(app.modConnection.LastRemoteIP, "198.51.100.9");
    EXPECT_EQ(Clients().GetClientOnlineState("peer"), 2);
    EXPECT_EQ(GroupTexts(0), "me (angemeldet),peer");
    // A line about a third member may not take it offline.
    Form().IncomingData("USER|10.0.0.9|0|198.51.100.9|peer", "198.51.100.10", "other");
    // The line came from "other" and not from peer, so the 0 in it is ignored and the 2 stays.
    EXPECT_EQ(Clients().GetClientOnlineState("peer"), 2);
}

TEST_F(MainWindow, TransportEventsReachTheirReceivers) {
    Form().FirewallOrNATRouterDetected();
    EXPECT_TRUE(app.modConnection.FirewallDetected);
    EXPECT_EQ(Form().staMain->Text(), "Firewall/Router gefunden!");
    Form().BroadcastForwardingOK("198.51.100.2", "relay");
    Form().ConnectionStillAliveIsEstablish("198.51.100.3", "caller");
    Form().RequestAccept("bob", "198.51.100.4");
    Form().RequestRefused("bob", "other", "198.51.100.5");
    EXPECT_EQ(app.modMain.RoutingClientIP, "198.51.100.2");
    EXPECT_EQ(app.modMain.RoutingClientUser, "relay");
    EXPECT_EQ(app.modMain.CallbackIP, "198.51.100.3");
    EXPECT_EQ(app.modMain.CallbackUser, "caller");
    // Relay news just fills the routing fields. The other three events are passed on to the
    // connection builder and so appear in the log in the order of the calls.
    EXPECT_EQ(log.lines, (QStringList{"Builder.ConnectionEstablished|198.51.100.3|caller",
                                      "Builder.RequestAccept|bob|198.51.100.4",
                                      "Builder.RequestRefused|bob|other|198.51.100.5"}));
    // A file event for a member without a transfer window tells the user.
    Form().FiletransferProgress("198.51.100.4", "bob", 10, false);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].prompt, "Fehler bei Dateitransfer mit ''bob''.");
}

TEST_F(MainWindow, AFailedAttemptShowsItsTextUnlessQuiet) {
    // The last argument is the text for the user; an empty one means the attempt fails without a
    // box.
    Form().CancelConnecting("198.51.100.4", "bob", "", "CHAT", "");
    EXPECT_TRUE(ui->boxes.isEmpty());
    Form().CancelConnecting("198.51.100.4", "bob", "", "CHAT", "keine Verbindung");
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Verbindungsfehler");
    EXPECT_EQ(ui->boxes[0].style, UiService::Exclamation);
}

TEST_F(MainWindow, StateMessagesOneReadOnlyDialogPerMember) {
    const struct {
        int32_t state;
        const char* description;
    } cases[] = {
        {2, "''Bob'' ist zur Zeit nicht anwesend und antwortet möglicherweise nicht."},
        {3, "''Bob'' ist für längere Zeit abwesend und antwortet möglicherweise nicht."},
        {4, "''Bob'' macht Pause und antwortet möglicherweise nicht."},
        {5, "''Bob'' ist beschäftigt und antwortet möglicherweise nicht."},
        {7, "''Bob'' hat eine Information eingegeben."},
    };
    for (const auto& c : cases) {
        Form().GotStateMessage("Bob", "198.51.100.4", c.state, "<b>bin weg</b>");
        // The count stays at 1 through all five rounds because Bob's dialog is used again with new
        // texts.
        ASSERT_EQ(StateDialogs().size(), 1) << c.state;
        dlgStateMessage& d = *StateDialogs().front();
        EXPECT_EQ(d.windowTitle(), "Bob - Nachricht");
        EXPECT_EQ(d.lblDescription->text(), c.description);
        // The tags come back as typed, so a member's message is shown as plain text and can't
        // format the dialog.
        EXPECT_EQ(d.rtbStateMessage->toPlainText(), "<b>bin weg</b>");
        EXPECT_TRUE(d.rtbStateMessage->isReadOnly());
        EXPECT_EQ(d.Cmd_Control[0]->text(), "S&chließen");
        EXPECT_FALSE(d.Cmd_Control[1]->isVisible());
    }
    // The same member's next message replaces the text, cut at 4 KiB.
    Form().GotStateMessage("BOB", "198.51.100.4", 1, QString(10000, u'x'));
    // "BOB" and "Bob" are the same member, so no second dialog opens, while the next nick does get
    // its own.
    ASSERT_EQ(StateDialogs().size(), 1);
    EXPECT_EQ(StateDialogs().front()->rtbStateMessage->toPlainText().size(), 4096);
    Form().GotStateMessage("al", "198.51.100.5", 1, "hi");
    EXPECT_EQ(StateDialogs().size(), 2);
    StateDialogs().front()->Cmd_Control_Click(0);
    // Button 0 confirms in the own-state dialog but only closes here; it must leave the own state
    // as it was.
    EXPECT_EQ(app.modClient.LocalOnlineState, 0);
}

// A chat window whose host the test sets, recording the hub's calls.
class HostedChat : public dlgChat {
public:
    // Keeps a reference to the log, which therefore has to outlive every window made with it.
    HostedChat(CallLog& log, const modChatContext& context) : dlgChat(context), log_(log) {}
    // Tells who hosts the chat. An empty name makes the window join another member's chat, while
    // the own nick makes it the host.
    QString PrimaryHostName() const override { return host; }
    void SendChatProperties(const QString& nick) override { log_.Add({"Properties", nick}); }
    void SendChatClients(const QString& nick, const QString& ip) override {
        log_.Add({"Clients", nick, ip});
    }
    void AnnounceClientState(const QString& nick, const QString& ip, bool connected,
                             bool secondary) override {
        log_.Add({"Announce", nick, ip, Flag(connected), Flag(secondary)});
    }
    void Flash() override { log_.Add({"Flash"}); }
    QString host;

private:
    CallLog& log_;
};

TEST_F(MainWindow, AnAttemptsConnectionOpensOrJoinsItsChat) {
    LogInAs("me");
    app.modSettings.WriteSetting("ClientRelationship", "Friends", "bob");
    Clients().LoadClientsLists();
    QString nextHost;
    // The maker captures nextHost by reference, so a window gets the value it has when the window
    // is made. Set it before the connection comes in.
    app.modChat->SetWindowMaker([&] {
        modChatContext context;
        context.Chat = app.modChat.get();
        context.Settings = &app.modSettings;
        auto w = std::make_shared<HostedChat>(log, context);
        w->host = nextHost;
        return w;
    });
    // Joining another member's chat: the offline member is listed online,
    // the new window is kept under its chat id, minimised and flashing.
    Form().GotConnection("198.51.100.4", "bob", "", "abc@bob", "CHAT");
    // bob was known only as an offline friend; his connection is proof enough that he is online.
    EXPECT_EQ(Clients().GetClientOnlineState("bob"), 1);
    const std::shared_ptr<dlgChat> joined = app.modChat->Window("abc@bob");
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->Connected());
    EXPECT_TRUE(joined->isMinimized());
    EXPECT_EQ(joined->LastChatNick(), "bob");
    // Someone else hosts, so nothing about the chat is sent to bob. The window just flashes and
    // his connection attempt is closed.
    EXPECT_EQ(log.lines, (QStringList{"Flash", "Builder.QuitConnecting|bob|0"}));

    // Hosting: the newcomer learns the chat, a hidden window is shown.
    log.lines.clear();
    // Differs from the login "me" in case alone and must still count as hosting.
    nextHost = "Me";
    Form().GotConnection("198.51.100.5", "al", "", "xyz@me", "CHAT");
    // The newcomer gets the chat's properties and its members before being announced to them.
    EXPECT_EQ(log.lines,
              (QStringList{"Properties|al", "Clients|al|198.51.100.5",
                           "Announce|al|198.51.100.5|1|0", "Builder.QuitConnecting|al|0"}));
    EXPECT_TRUE(app.modChat->Window("xyz@me")->isVisible());

    // A state-message connection asks and closes its progress window.
    log.lines.clear();
    Form().GotConnection("198.51.100.4", "bob", "", "s@me", "STATEMSG_REQUEST");
    EXPECT_EQ(log.lines,
              (QStringList{"Builder.EraseWorkingDialog|bob", "Builder.QuitConnecting|bob|0"}));
    // The state-message connection opened no window, so the two chats from before remain.
    EXPECT_EQ(app.modChat->Count(), 2);
}

// The calls of an outside shell extension reach the handlers through the
// object that Load made.
TEST_F(MainWindow, ShellInterfaceCountsOnlineMembers) {
    ASSERT_NE(Form().ShellInterface, nullptr);
    IShellInterface& shell = *Form().ShellInterface;
    // -1 means not logged in, which sets it apart from 0 members online.
    EXPECT_EQ(shell.CountOnlineMembers(), -1);
    LogInAs("me");
    Member("a", 1);
    Member("b", -1);
    Member("c", 3);
    // a and c count. b in state -1 doesn't, and neither does the own nick.
    EXPECT_EQ(shell.CountOnlineMembers(), 2);
    // The index starts at 1 and skips members that aren't online, so 2 is c and not b. The other
    // arguments are filled by the call, and the index comes back unchanged.
    int32_t index = 2, state = 0;
    QString nick;
    bool openChat = false;
    shell.GetOnlineMember(index, nick, state, openChat);
    EXPECT_EQ(nick, "c");
    EXPECT_EQ(state, 3);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(openChat);
    QString file = "/tmp/a.txt";
    EXPECT_EQ(shell.SendFileToUser(nick, file), 0);
}

} // namespace
