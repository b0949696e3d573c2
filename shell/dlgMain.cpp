/*
 * Builds the main window of the chat client and turns its toolbar, menus, tray icon, timer and
 * window messages into calls on the shared App object. The constructor creates menus, toolbar and
 * controls first, then Form_Load attaches the services that rely on them. Tray items for login,
 * logout and options go through the toolbar's click handler, so both follow the buttons' enabled
 * state. A 25 ms timer drives the connection, the automatic away state and the periodic refresh. A
 * close from the window system only hides or minimises the window, while a close from code runs
 * Form_Unload, which releases the services in a fixed order.
 */
#include "shell/dlgMain.h"

#include "codeboard/DlgCodeboard.h"
#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "platform/EventGuard.h"
#include "platform/FormRegistry.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "shell/App.h"
#include "shell/clsAbsenceCheck.h"
#include "shell/clsSystemTray.h"
#include "shell/dlgAbout.h"
#include "shell/dlgLogin.h"
#include "shell/dlgStateMessage.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

const QStringList dlgMain::BuddyIconKeys = {"LocalUser",
                                            "StateAway2",
                                            "StateBreak2",
                                            "StateBusy2",
                                            "Unwanted2",
                                            "Friend2",
                                            "StateInformation2",
                                            "StateLongAway2",
                                            "OfflineUser2",
                                            "RemoteUser2",
                                            "StateAway16",
                                            "StateBreak16",
                                            "StateBusy16",
                                            "StateInformation16",
                                            "StateLongAway16",
                                            "RemoteUser16",
                                            "StateWantChat16",
                                            "OfflineUser",
                                            "Friend",
                                            "Unwanted",
                                            "StateWantChat",
                                            "StateLongAway",
                                            "StateInformation",
                                            "StateBusy",
                                            "StateBreak",
                                            "StateAway",
                                            "RemoteUser",
                                            "UnknownState",
                                            "Online",
                                            "Online16",
                                            "Offline",
                                            "Offline16"};

const QStringList dlgMain::ToolbarImageKeys = {"Logout",   "Login", "Refresh",
                                               "Settings", "Info",  "Codeboard"};

namespace {

// key becomes the action's object name and is what ToolbarButton and tlbMain_ButtonClick compare;
// image names a picture in imlToolbar.
struct ToolbarEntry {
    const char* key;
    const char* tooltip;
    const char* image;
};
// The order here is the order on the toolbar. "RemoteUser" is not among ToolbarImageKeys: it comes
// from the buddy icons that SetToolbarImages copies into imlToolbar.
const ToolbarEntry kToolbar[] = {{"Login", "Einloggen", "Login"},
                                 {"Logout", "Ausloggen", "Logout"},
                                 {"State", "Status wechseln", "RemoteUser"},
                                 {"Refresh", "Benutzerliste aktualisieren", "Refresh"},
                                 {"Codeboard", "Codeboard anzeigen", "Codeboard"},
                                 {"Settings", "Einstellungen", "Settings"},
                                 {"Info", "Info", "Info"}};

// Runs parallel to StateOfMenuItem, so both must be reordered together: entry 1, "Pause", sets
// state 4, and entry 3, "Lange abwesend", sets state 3.
const char* const kStateMenu[7] = {"Online",      "Pause",      "Abwesend",   "Lange abwesend",
                                   "Beschäftigt", "Chatlustig", "Information"};

// The image key a toolbar button shows.
constexpr const char* kImageProperty = "imageKey";

QFont Tahoma() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

dlgMain::dlgMain(App& app)
    : Buddies({[&app](const QString& nick) {
                   // ClientManagement can be null, as after the unload step has released it; -99
                   // then stands for no known state.
                   return app.ClientManagement ? app.ClientManagement->GetClientOnlineState(nick)
                                               : -99;
               },
               [&app] { return app.modClient.LocalNick; }}),
      app_(app) {
    setWindowTitle(Caption);
    setObjectName("dlgMain");
    // Loaded before Form_Load, which takes the window icon from this list and copies its pictures
    // into the toolbar's list.
    imlBuddyIcons = ImageList::FromManifest(ImageList::InstallManifest(), "dlgMain.imlBuddyIcons",
                                            BuddyIconKeys, 16);
    CreateMenus();
    CreateToolbar();
    CreateControls();
    FormRegistry::Instance().Add(this, "dlgMain", &app_);
    // Comes last because it uses the toolbar buttons, the panel and the tree without checking that
    // they exist.
    Form_Load();
}

dlgMain::~dlgMain() {
    // Form_Unload removes the window as well; this call covers a window destroyed without having
    // gone through that step.
    FormRegistry::Instance().Remove(this);
    // The chat windows belong to their collection: they outlive the frame
    // as free windows.
    for (QMdiSubWindow* frame : MDIClient->subWindowList())
        if (QWidget* chat = frame->widget())
            modDocumentView::ToDesktop(*chat);
}

// The state menu of the toolbar and the submenu of the tray menu get separate actions, but item i
// of either one ends in Menu_StateChange_State_Click(i).
void dlgMain::CreateMenus() {
    Menu_StateChange = new QMenu(this);
    Menu_TrayMenu = new QMenu(this);
    Menu_TrayMenu_Login = Menu_TrayMenu->addAction("Anme&lden...");
    Menu_TrayMenu_Logout = Menu_TrayMenu->addAction("&Abmelden");
    Menu_TrayMenu->addSeparator();
    QMenu* trayStates = Menu_TrayMenu->addMenu("Online&status");
    // The action that stands for the submenu in its parent: disabling it in PrepareTrayMenu closes
    // off all seven states at once.
    Menu_TrayMenu_StateChange = trayStates->menuAction();
    Menu_TrayMenu_Options = Menu_TrayMenu->addAction("Einstellungen...");
    Menu_TrayMenu->addSeparator();
    Menu_TrayMenu_Open = Menu_TrayMenu->addAction("Ö&ffnen");
    Menu_TrayMenu_End = Menu_TrayMenu->addAction("&Beenden");
    Menu_TrayMenu->setDefaultAction(Menu_TrayMenu_Open);
    for (int i = 0; i < 7; ++i) {
        const QString caption = QString::fromUtf8(kStateMenu[i]);
        Menu_StateChange_State[i] = Menu_StateChange->addAction(caption);
        Menu_TrayMenu_StateChange_State[i] = trayStates->addAction(caption);
        for (QAction* item : {Menu_StateChange_State[i], Menu_TrayMenu_StateChange_State[i]})
            connect(item, &QAction::triggered, this, [this, i] {
                GuardEvent("Menu_StateChange_State", [&] { Menu_StateChange_State_Click(i); });
            });
    }
    const std::pair<QAction*, void (dlgMain::*)()> tray[] = {
        {Menu_TrayMenu_Login, &dlgMain::Menu_TrayMenu_Login_Click},
        {Menu_TrayMenu_Logout, &dlgMain::Menu_TrayMenu_Logout_Click},
        {Menu_TrayMenu_Options, &dlgMain::Menu_TrayMenu_Options_Click},
        {Menu_TrayMenu_Open, &dlgMain::Menu_TrayMenu_Open_Click},
        {Menu_TrayMenu_End, &dlgMain::Menu_TrayMenu_End_Click}};
    // The init capture copies the member pointer into the lambda, because the structured binding
    // ends with its loop pass while the connection lives on.
    for (const auto& [item, handler] : tray)
        connect(item, &QAction::triggered, this, [this, click = handler] {
            GuardEvent("Menu_TrayMenu", [&] { (this->*click)(); });
        });

    Menu_UserPopup = new QMenu(this);
    Menu_UserPopup_SendMessage = Menu_UserPopup->addAction("Nachricht senden");
    Menu_UserPopup_StateMessage = Menu_UserPopup->addAction("Statusnachricht lesen");
    Menu_UserPopup_MessageHistory = Menu_UserPopup->addAction("Chatverlauf");
    Menu_UserPopup->addSeparator();
    Menu_UserPopup_AddToFriendlist = Menu_UserPopup->addAction("Zu Freundliste hinzufügen");
    Menu_UserPopup_AddToBlacklist = Menu_UserPopup->addAction("Zu Blacklist hinzufügen");
    Menu_UserPopup_SetNoList = Menu_UserPopup->addAction("Aus Liste entfernen");
    Menu_UserPopup->setDefaultAction(Menu_UserPopup_SendMessage);
    // One connection serves the whole menu; the handler tells the items apart by the action it
    // receives.
    connect(Menu_UserPopup, &QMenu::triggered, this, [this](QAction* item) {
        GuardEvent("Menu_UserPopup", [&] { Menu_UserPopup_Click(item); });
    });
}

// Creates the buttons without icons. SetToolbarImages adds these later, finding each button by the
// object name set here.
void dlgMain::CreateToolbar() {
    tlbMain = addToolBar(QStringLiteral("tlbMain"));
    tlbMain->setObjectName("tlbMain");
    tlbMain->setMovable(false);
    tlbMain->setIconSize(QSize(16, 16));
    for (const ToolbarEntry& b : kToolbar) {
        QAction* button = tlbMain->addAction(QString::fromUtf8(b.tooltip));
        button->setObjectName(b.key);
        button->setToolTip(QString::fromUtf8(b.tooltip));
        // Captured by value below, so that the click handler owns its key after the loop variable
        // is gone.
        const QString key = b.key;
        connect(button, &QAction::triggered, this,
                [this, key] { GuardEvent("tlbMain", [&] { tlbMain_ButtonClick(key); }); });
    }
}

// No layout manager is used: the MDI area, the panel and the tree get their geometry from
// Form_Resize alone.
void dlgMain::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    MDIClient = new QMdiArea(client);
    MDIClient->setObjectName("MDIClient");
    app_.modDocumentView.Context.MainWindow = this;
    picDock = new QWidget(client);
    picDock->setObjectName("picDock");
    picDock->setFont(Tahoma());
    tvwBuddies = CreateBuddyTreeWidget();
    // Installed after the child widgets are made, since Form_Resize uses picDock, tvwBuddies and
    // MDIClient without a null check.
    client->installEventFilter(this);
}

// Watches the central widget rather than the frame, so the panel also follows when only the client
// area changes. The event is passed on to the base class and not consumed.
bool dlgMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        GuardEvent("dlgMain.Form_Resize", [this] { Form_Resize(); });
    return QMainWindow::eventFilter(watched, event);
}

void dlgMain::Form_Load() {
    if (ending_)
        return;
    staMain = std::make_unique<clsStatusBar>(
        TwipsPerPixel{app_.modMain.TwipsPerPixelX, app_.modMain.TwipsPerPixelY});
    staMain->Create(picDock);
    staMain->SetStyle(1);
    // Read as a whole number: "0.4" rounds to 0.
    if (vb::WholeNumber(app_.modSettings.ReadSetting("WindowMode", "AlwaysOnTop")) != 0)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The view is attached before the build, so that the model has this window to report its
    // groups to.
    Buddies.SetView(this);
    BuildBuddyTree();
    AbsenceCheck = std::make_unique<clsAbsenceCheck>(app_.modSettings, app_.clock, app_.idle);
    SocketTimer.OnTick([this] { SocketTimer_Timer(); });
    SocketTimer.SetInterval(25);
    SocketTimer.SetEnabled(true);
    // Must precede SetToolbarButtons, which reads the image key stored on the "State" button and
    // may fetch a picture from imlToolbar.
    SetToolbarImages();
    SetToolbarButtons();
    app_.modSound.LoadSoundSettings();
    // IShellInterfaceEvents is a private base, so the conversion has to happen here inside the
    // class; make_unique could not do it. The same holds for clsHookEvents below.
    ShellInterface = std::make_unique<IShellInterface>(static_cast<IShellInterfaceEvents*>(this));
    setWindowIcon(imlBuddyIcons.Icon("Online"));
    WindowHook = std::make_unique<clsHook>(static_cast<clsHookEvents*>(this));
    // Only the four messages added after this are asked for; they are the ones WindowHook_Before
    // handles.
    WindowHook->CreateHook(this);
    for (WM_CONST message : {WM_MOVING, WM_SIZING, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO})
        WindowHook->AddMessage(message);
    app_.LoadCodeboard();
}

// Pure arithmetic on twips, without access to a widget. With 15 twips per pixel the MDI panel is
// 220 * 15 = 3300 wide. treeHeight goes below zero when the status bar is taller than the panel;
// the caller clamps it.
dlgMain::DockLayout dlgMain::ComputeDockLayout(bool mdi, int outerWidth, int innerWidth,
                                               int dockInnerHeight, int statusHeight,
                                               int twipsPerPixelX) {
    DockLayout l;
    if (mdi) {
        l.dockWidth = 220 * twipsPerPixelX;
    } else {
        // The panel covers the whole client area: the outer width less the
        // frame, and 4 pixels more.
        const int border = outerWidth - innerWidth;
        // Outer width less border is the inner width. For 816 pixels outside and 800 inside at 15
        // twips: 12240 - 240 + 60 = 12060 twips, or 804 pixels.
        l.dockWidth = outerWidth - border + 4 * twipsPerPixelX;
    }
    l.treeWidth = l.dockWidth;
    l.treeHeight = dockInnerHeight - statusHeight;
    return l;
}

// Converts pixels to twips for ComputeDockLayout and back for the widgets. The settings are read
// on each resize, so a changed MDI value takes effect with the next one.
void dlgMain::Form_Resize() {
    const int tx = app_.modMain.TwipsPerPixelX;
    const int ty = app_.modMain.TwipsPerPixelY;
    bool mdi = false;
    try {
        mdi = vb::CBool(app_.modSettings.ReadSetting("WindowMode", "MDI"));
    } catch (const VbError&) {
        // A value that is no truth value leaves the panel over the whole area.
    }
    const QWidget* client = centralWidget();
    // The status bar is missing before Form_Load has made it and again after Form_Unload has
    // released it, and a resize can arrive at both times.
    const int statusHeight = staMain ? staMain->Height() : 0;
    const DockLayout l = ComputeDockLayout(mdi, frameGeometry().width() * tx, width() * tx,
                                           client->height() * ty, statusHeight, tx);
    // Divides without remainder, because both branches of ComputeDockLayout return a multiple of
    // tx.
    const int dockWidth = l.dockWidth / tx;
    picDock->setGeometry(0, 0, dockWidth, client->height());
    tvwBuddies->setGeometry(0, 0, l.treeWidth / tx, qMax(0, l.treeHeight / ty));
    if (staMain)
        staMain->Resize(picDock);
    MDIClient->setVisible(mdi);
    // Without MDI the panel is wider than the client area, for instance 800 - 804 = -4, so the
    // width is held at 0.
    MDIClient->setGeometry(dockWidth, 0, qMax(0, client->width() - dockWidth), client->height());
}

// Returns null for a key that is not in kToolbar. The callers here dereference the result
// unchecked and so must pass keys from that table.
QAction* dlgMain::ToolbarButton(const QString& key) const {
    for (QAction* button : tlbMain->actions())
        if (button->objectName() == key)
            return button;
    return nullptr;
}

void dlgMain::SetToolbarImages() {
    imlToolbar = ImageList::FromManifest(ImageList::InstallManifest(), "dlgMain.imlToolbar",
                                         ToolbarImageKeys, 16);
    // The "State" button shows buddy icons, so their pictures have to be in the toolbar's list
    // under the same keys.
    for (const QString& key : imlBuddyIcons.Keys())
        imlToolbar.Add(key, imlBuddyIcons.Picture(key));
    for (const ToolbarEntry& b : kToolbar) {
        QAction* button = ToolbarButton(b.key);
        button->setIcon(imlToolbar.Icon(b.image));
        button->setProperty(kImageProperty, QString::fromLatin1(b.image));
    }
}

// The key is kept as a property beside the icon, because a QIcon cannot tell which picture it was
// made from; SetToolbarButtons compares it.
void dlgMain::SetStateButtonImage(const QString& ImageKey) {
    QAction* button = ToolbarButton("State");
    button->setIcon(imlToolbar.Icon(ImageKey));
    button->setProperty(kImageProperty, ImageKey);
}

// Takes a non-empty LocalNick as logged in, so it has to be called again after each change of the
// nick. While logged out, the "State" button falls back to "RemoteUser", and the icon is replaced
// only if it differs.
void dlgMain::SetToolbarButtons() {
    const bool loggedIn = !app_.modClient.LocalNick.isEmpty();
    ToolbarButton("Login")->setEnabled(!loggedIn);
    for (const char* key : {"Logout", "State", "Refresh"})
        ToolbarButton(key)->setEnabled(loggedIn);
    if (!loggedIn && ToolbarButton("State")->property(kImageProperty).toString() != "RemoteUser")
        SetStateButtonImage("RemoteUser");
    ToolbarButton("Settings")->setEnabled(true);
}

void dlgMain::tlbMain_ButtonClick(const QString& key) {
    if (key == u"Login") {
        // The options item stays disabled for as long as Show runs, and the buttons are then set
        // from whatever nick the login has left.
        Menu_TrayMenu_Options->setEnabled(false);
        dlgLogin(app_).Show();
        Menu_TrayMenu_Options->setEnabled(true);
        SetToolbarButtons();
    } else if (key == u"Logout") {
        app_.modConnection.Logout();
        BuildBuddyTree();
        if (app_.ClientManagement)
            app_.ClientManagement->ClearClientList();
        app_.SyncTransportIdentity();
        SetToolbarButtons();
        app_.modCrypt.Keys.EraseKeys();
    } else if (key == u"State") {
        const QRect button = tlbMain->actionGeometry(ToolbarButton("State"));
        // popup returns at once; the choice arrives later through the triggered signal of the
        // item.
        Menu_StateChange->popup(tlbMain->mapToGlobal(button.bottomLeft()));
    } else if (key == u"Refresh") {
        app_.modConnection.RefreshLogin();
    } else if (key == u"Codeboard") {
        if (app_.Codeboard)
            app_.Codeboard->show();
    } else if (key == u"Info") {
        ShowAboutBox();
    } else if (key == u"MDI") {
        app_.modDocumentView.SwitchDocumentView();
    }
    // "Settings" opens the options dialog, which comes with its own issue.
}

dlgAbout* dlgMain::AboutBox() const {
    return about_;
}

void dlgMain::ShowAboutBox() {
    // The QPointer turns null when the box is destroyed, so a later click builds a new one, while
    // a box still open is just brought to the front.
    if (!about_) {
        about_ = new dlgAbout(app_.modCredits,
                              {app_.modMain.TwipsPerPixelX, app_.modMain.TwipsPerPixelY},
                              modCommon::ThemeActive(), this);
        FormRegistry::Instance().Add(about_, "dlgAbout", &app_);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

// The range check guards the array access. Index 2 gives state 2 and index 4 gives state 5.
void dlgMain::Menu_StateChange_State_Click(int Index) {
    if (Index >= 0 && Index < 7)
        SetOwnState(StateOfMenuItem[Index], true);
}

// Prepares the message that belongs to the new state, then either changes the state directly or
// leaves that to the dialog. AskMessage is false for automatic changes, which must not open a
// dialog for an absent user.
void dlgMain::SetOwnState(int32_t NewState, bool AskMessage) {
    QString description = "Hinterlassen Sie eine Nachricht für die Benutzer, die Sie in diesem "
                          "Status anchatten möchten.";
    modClient& own = app_.modClient;
    const bool differs = NewState != own.LocalOnlineState;
    bool ask = true;
    // Loads the stored text only on a real change of state. Choosing the current state again keeps
    // the present message, which the dialog then offers for editing.
    auto messageOf = [&](const char* key) {
        if (differs)
            own.LocalStateMessage = app_.modSettings.ReadSetting("Messages", key);
    };
    switch (NewState) {
    case -1:
    case 0:
    case 1:
    case 6:
        // These states carry no message, so an old one is removed and no dialog opens.
        own.LocalStateMessage.clear();
        ask = false;
        break;
    case 2:
        messageOf("Away");
        break;
    case 3:
        messageOf("LongAway");
        break;
    case 4:
        messageOf("Break");
        break;
    case 5:
        messageOf("Busy");
        break;
    case 7:
        if (differs)
            own.LocalStateMessage.clear();
        description = "Geben Sie eine Information für die anderen Benutzer ein.";
        break;
    // An unlisted state keeps the present message and is passed on without a dialog.
    default:
        ask = false;
        break;
    }
    // The settings hold line breaks as the literal word vbcrlf: "Bin wegvbcrlfBis gleich" becomes
    // two lines. The match is case-sensitive.
    own.LocalStateMessage.replace(QLatin1String("vbcrlf"), QLatin1String("\r\n"));
    if (!(AskMessage && ask)) {
        own.ChangeOnlineState(NewState);
        return;
    }
    // On this path the state is not changed here: that happens when the dialog calls back, with
    // the state and text it hands over.
    auto* dialog = new dlgStateMessage(app_.modMain.TwipsPerPixelX, app_.modMain.TwipsPerPixelY,
                                       [this](int32_t state, const QString& message) {
                                           app_.modClient.ChangeOnlineState(state);
                                           app_.modClient.LocalStateMessage = message;
                                       });
    FormRegistry::Instance().Add(dialog, "dlgStateMessage", &app_);
    dialog->setWindowTitle("Nachricht eingeben");
    dialog->SetDescription(description);
    dialog->SetStateMessage(own.LocalStateMessage);
    dialog->SetInputMessage(true);
    dialog->SetNewState(NewState);
    dialog->show();
}

// Called just before the menu pops up, so the items match the connection at that moment and need
// no updating in between.
void dlgMain::PrepareTrayMenu() {
    const bool loggedIn = app_.modConnection.LoggedIn;
    Menu_TrayMenu_Login->setEnabled(!loggedIn);
    Menu_TrayMenu_Logout->setEnabled(loggedIn);
    Menu_TrayMenu_StateChange->setEnabled(loggedIn);
}

void dlgMain::picTray_MouseMove(int32_t message) {
    if (message == clsSystemTray::LeftDoubleClick) {
        Menu_TrayMenu_Open_Click();
    } else if (message == clsSystemTray::RightButtonDown) {
        PrepareTrayMenu();
        Menu_TrayMenu->popup(QCursor::pos());
    }
}

// Tests the button because tlbMain_ButtonClick itself does not check whether an action is allowed.
// The logout and options handlers do the same.
void dlgMain::Menu_TrayMenu_Login_Click() {
    if (ToolbarButton("Login")->isEnabled())
        tlbMain_ButtonClick("Login");
}

void dlgMain::Menu_TrayMenu_Logout_Click() {
    if (ToolbarButton("Logout")->isEnabled())
        tlbMain_ButtonClick("Logout");
}

void dlgMain::Menu_TrayMenu_Options_Click() {
    if (ToolbarButton("Settings")->isEnabled())
        tlbMain_ButtonClick("Settings");
}

void dlgMain::Menu_TrayMenu_Open_Click() {
    // After the unload step the services behind the window are gone, so it must not come back to
    // the screen.
    if (unloaded_)
        return;
    // Brought to the front; an always-on-top window stays so.
    if (isMinimized())
        showNormal();
    // Needed besides showNormal, because a close by the user may have hidden the window.
    show();
    raise();
    activateWindow();
}

void dlgMain::SocketTimer_Timer() {
    // The local copy keeps the connection object alive through HeartBeat, even if something called
    // from there releases the one in App.
    const std::shared_ptr<clsWinSock> connection = app_.WinSock;
    if (!connection)
        return;
    connection->HeartBeat();
    if (AbsenceCheck && AbsenceCheck->Enabled) {
        // Looks at the user's activity on every tenth tick, about every 250 ms. The early return
        // also skips the refresh test below, which is therefore reached on each tick only while
        // the absence check is off.
        if (++AbsenceCheck->CntTimerEvent < 10)
            return;
        AbsenceCheck->CntTimerEvent = 0;
        AutoAway();
    }
    if (LastRefreshTime.Due(app_.clock.SteadyMs(), app_.modMain.RefreshMinutes))
        app_.modConnection.QueueRefresh();
}

// Moves the own state to 2 (away) or 3 (long away) while the user is idle and back on the first
// input. MemOnlineState holds the state to return to, with -99 for none. From state 1 the path is
// 1, 2, 3 and back to 1.
void dlgMain::AutoAway() {
    clsAbsenceCheck& check = *AbsenceCheck;
    const int32_t own = app_.modClient.LocalOnlineState;
    if (check.CheckUserInput()) {
        // Only an away state that was set automatically is taken back. If the state is by now
        // another one, say 5, input does not change it.
        if (!check.AutoAwayActive || (own != 2 && own != 3))
            return;
        // Read before the field is reset, since the reset value -99 must not be posted as a state.
        const int32_t back = check.MemOnlineState;
        check.MemOnlineState = -99;
        check.AutoAwayActive = false;
        LastRefreshTime.Touch(app_.clock.SteadyMs());
        PostOwnState(back);
        return;
    }
    int32_t target = 0;
    // Long away is tested first, so a user idle long enough goes straight to 3. State 2 moves on
    // to 3 only if it was set automatically; an away state chosen by hand stays.
    if (check.IsLongAwayTime() && (own == 1 || own == 6 || (own == 2 && check.AutoAwayActive)))
        target = 3;
    else if (check.IsAwayTime() && (own == 1 || own == 6))
        target = 2;
    if (target == 0)
        return;
    // Stored on the first step only. On the second step own is already 2, and storing that would
    // bring the user back to away instead of the original state.
    if (check.MemOnlineState == -99)
        check.MemOnlineState = own;
    check.AutoAwayActive = true;
    LastRefreshTime.Touch(app_.clock.SteadyMs());
    PostOwnState(target);
}

// With this window as context object, Qt drops the queued call if the window is destroyed first.
void dlgMain::PostOwnState(int32_t state) {
    // The state change waits for the server: it runs after the tick has
    // returned, so the heartbeat goes on meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, state] { GuardEvent("dlgMain.SetOwnState", [&] { SetOwnState(state, false); }); },
        Qt::QueuedConnection);
}

// Handles the hooked messages before the window does. lngReturnValue is set to 1 where the message
// was dealt with and is left as it came otherwise.
void dlgMain::WindowHook_Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam,
                                LRESULT& lngReturnValue) {
    ::modFormDocking& docking = app_.modFormDocking;
    switch (uMsg) {
    case WM_GETMINMAXINFO:
        // For this message Windows passes a pointer to a MINMAXINFO in lParam and reads the limits
        // back from it, so they are written in place.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {kMinTrackWidth, kMinTrackHeight};
        lngReturnValue = 1;
        break;
    case WM_ENTERSIZEMOVE:
        docking.EnterSizeMove(this);
        lngReturnValue = 1;
        break;
    case WM_MOVING:
    case WM_SIZING: {
        // Both messages carry the proposed window rectangle in lParam, which SizeMove receives
        // directly. wParam names the dragged edge when sizing.
        const int32_t mode = uMsg == WM_MOVING ? modFormDocking::Moving : modFormDocking::Sizing;
        // A maximised window's message goes on to the window unchanged.
        if (docking.SizeMove(this, mode, *reinterpret_cast<RECT*>(lParam), int32_t(wParam)))
            lngReturnValue = 1;
        break;
    }
    default:
        break;
    }
}

MainWindowPlacement dlgMain::Placement() const {
    const int tx = app_.modMain.TwipsPerPixelX;
    const int ty = app_.modMain.TwipsPerPixelY;
    MainWindowPlacement p;
    // Minimised is tested first, because a Qt window can be flagged minimised and maximised at
    // once.
    p.state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    // pos() includes the window frame, whereas width() and height() below leave it out. At 15
    // twips per pixel, x = 100 becomes 1500.
    p.left = float(pos().x() * tx);
    p.top = float(pos().y() * ty);
    p.width = float(width() * tx);
    p.height = float(height() * ty);
    return p;
}

// A call of close() in the program is not spontaneous and arrives as FormCode, which leads to the
// unload. cancel starts as false, so the event is accepted unless QueryUnload objects.
void dlgMain::closeEvent(QCloseEvent* event) {
    // A close that comes from the window system is the user's.
    const int mode = event->spontaneous() ? FormControlMenu : FormCode;
    bool cancel = false;
    GuardEvent("dlgMain.QueryUnload", [&] { QueryUnload(mode, cancel); });
    if (cancel)
        event->ignore();
    else
        event->accept();
}

void dlgMain::QueryUnload(int unloadMode, bool& cancel) {
    if (unloadMode == FormControlMenu) {
        cancel = true;
        // Without a tray the window must stay reachable: it is minimised.
        if (clsSystemTray::Available())
            hide();
        else
            showMinimized();
        return;
    }
    // Set before Form_Unload starts, so a further close request during or after the unload is
    // accepted without running the steps twice.
    if (unloading_)
        return;
    unloading_ = true;
    Form_Unload();
}

// Takes down what Form_Load and App have set up. The timer stops first so that no tick meets
// half-released objects, and the logout comes while the connection object still exists.
void dlgMain::Form_Unload() {
    SocketTimer.SetEnabled(false);
    if (!app_.modClient.LocalNick.isEmpty())
        app_.modConnection.Logout();
    if (app_.WinSock)
        app_.WinSock->clsWinSock_UnloadAllWinSocket();
    app_.ReleaseConnectionBuilder();
    AbsenceCheck.reset();
    app_.ReleaseConnectionObject();
    app_.ReleaseParserAndChatWindows();
    app_.ReleaseClientManagement();
    if (WindowHook)
        WindowHook->DestroyHook();
    WindowHook.reset();
    // From here on Form_Resize finds a null pointer and lays out the panel without a status bar.
    staMain.reset();
    if (ShellInterface)
        ShellInterface->Terminate();
    ShellInterface.reset();
    try {
        // Placement is read while the window still exists. A VbError from saving is only logged,
        // so that the remaining steps still run.
        app_.modSettings.CloseSettings(Placement());
    } catch (const VbError& e) {
        qWarning().noquote() << "The window position could not be saved:" << e.Description;
    }
    // ending_ means that Menu_TrayMenu_End_Click has already called ShutDown; calling it here too
    // would start it a second time.
    if (!ending_)
        app_.modMain.ShutDown();
    app_.ReleaseSystemTray();
    FormRegistry::Instance().Remove(this);
    unloaded_ = true;
    app_.modMain.Ended();
}

// Ends the program, where a close by the user would only hide the window. The timer is stopped
// before DoEvents, so events already waiting are handled without new ticks coming in.
void dlgMain::Menu_TrayMenu_End_Click() {
    SocketTimer.SetEnabled(false);
    app_.pump.DoEvents();
    // Must be set before ShutDown, because Form_Unload reads it to decide whether to call ShutDown
    // itself.
    ending_ = true;
    app_.modMain.ShutDown();
}
