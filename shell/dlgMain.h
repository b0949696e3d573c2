#pragma once

#include "chat/IChatWindowShell.h"
#include "hooklib/clsHook.h"
#include "platform/ImageList.h"
#include "platform/VbTimer.h"
#include "protocol/clsClient.h"
#include "protocol/IConnectionBuilder.h"
#include "protocol/IMainToolbar.h"
#include "protocol/RefreshSchedule.h"
#include "shell/BuddyTree.h"
#include "shell/modSettings.h"
#include "shellinterface/IShellInterface.h"
#include "transport/clsWinSock.h"

#include <map>
#include <memory>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

class App;
class clsAbsenceCheck;
class clsStatusBar;
class dlgAbout;
class dlgStateMessage;
class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The main window: toolbar, the left panel with the buddy tree and the status
// bar, the 25 ms pump timer, the state, tray and buddy menus, and the one
// receiver of the long-lived objects' events (the connection object, the
// buddy model, the connection builder). Creating it runs its Load step; a
// close by the user only hides it; any other close runs the unload step,
// once. Places are computed in twips.
class dlgMain : public QMainWindow,
                public clsWinSockEvents,
                public clsClientEvents,
                public cCreateConnectionEvents,
                public IMainToolbar,
                public IChatWindowShell,
                private clsHookEvents,
                private IShellInterfaceEvents,
                private IBuddyTreeView {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Quorvel Dovadarav";

    // Reasons of a close request, as QueryUnload receives them.
    enum UnloadMode { FormControlMenu = 0, FormCode = 1, AppWindows = 2, AppTaskManager = 3 };

    // The keys of imlBuddyIcons and of imlToolbar's own pictures, in order.
    static const QStringList BuddyIconKeys;
    static const QStringList ToolbarImageKeys;
    // The online state of each item of the state menu.
    static constexpr int32_t StateOfMenuItem[7] = {1, 4, 2, 3, 5, 6, 7};
    // A peer's state message is shown up to this many characters.
    static constexpr int kMaxStateMessage = 4096;
    // The least size the window can be dragged to, whole-window pixels.
    static constexpr int32_t kMinTrackWidth = 180;
    static constexpr int32_t kMinTrackHeight = 200;

    explicit dlgMain(App& app);
    ~dlgMain() override;

    // ---- Controls ----
    QToolBar* tlbMain = nullptr;
    ImageList imlToolbar;
    ImageList imlBuddyIcons;
    QWidget* picDock = nullptr;
    QTreeWidget* tvwBuddies = nullptr;
    // Made by Load in picDock, released by the unload step.
    std::unique_ptr<clsStatusBar> staMain;
    QMdiArea* MDIClient = nullptr;
    VbTimer SocketTimer;
    std::unique_ptr<clsHook> WindowHook;
    // Made by Load, ended and released by the unload step.
    std::unique_ptr<IShellInterface> ShellInterface;
    std::unique_ptr<clsAbsenceCheck> AbsenceCheck;
    QMenu* Menu_StateChange = nullptr;
    QAction* Menu_StateChange_State[7] = {};
    QMenu* Menu_TrayMenu = nullptr;
    QAction* Menu_TrayMenu_Login = nullptr;
    QAction* Menu_TrayMenu_Logout = nullptr;
    QAction* Menu_TrayMenu_StateChange = nullptr;
    QAction* Menu_TrayMenu_StateChange_State[7] = {};
    QAction* Menu_TrayMenu_Options = nullptr;
    QAction* Menu_TrayMenu_Open = nullptr;
    QAction* Menu_TrayMenu_End = nullptr;
    QMenu* Menu_UserPopup = nullptr;
    QAction* Menu_UserPopup_SendMessage = nullptr;
    QAction* Menu_UserPopup_StateMessage = nullptr;
    QAction* Menu_UserPopup_MessageHistory = nullptr;
    QAction* Menu_UserPopup_AddToFriendlist = nullptr;
    QAction* Menu_UserPopup_AddToBlacklist = nullptr;
    QAction* Menu_UserPopup_SetNoList = nullptr;

    // The buddy tree's content; tvwBuddies is its view.
    BuddyTree Buddies;
    // The nick being dragged; empty while no member is dragged.
    QString CurrentDragClient;
    // dlgMain.LastRefreshTime on the steady clock.
    RefreshSchedule LastRefreshTime;

    // ---- Frame ----
    QAction* ToolbarButton(const QString& key) const;
    void SetToolbarButtons();
    void SetToolbarImages();
    void SetOwnState(int32_t NewState, bool AskMessage);
    void tlbMain_ButtonClick(const QString& key);
    void Menu_StateChange_State_Click(int Index);
    void Menu_TrayMenu_Login_Click();
    void Menu_TrayMenu_Logout_Click();
    void Menu_TrayMenu_Options_Click();
    void Menu_TrayMenu_Open_Click();
    // The tray menu's "&Beenden".
    void Menu_TrayMenu_End_Click();
    // The tray icon's callback with the mouse message (515 open, 516 menu).
    void picTray_MouseMove(int32_t message);
    // The tray menu's items enabled by the login state.
    void PrepareTrayMenu();
    void SocketTimer_Timer();
    // The window hook's Before: the least size, and snapping while the
    // window is moved or sized.
    void WindowHook_Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue);
    void QueryUnload(int unloadMode, bool& cancel);

    // The left panel's width and the tree's size, in twips. mdi: [WindowMode]
    // MDI; the window's outer and inner width; the panel's inner height; the
    // status bar's height.
    struct DockLayout {
        int dockWidth, treeWidth, treeHeight;
    };
    static DockLayout ComputeDockLayout(bool mdi, int outerWidth, int innerWidth,
                                        int dockInnerHeight, int statusHeight, int twipsPerPixelX);

    bool Ending() const { return ending_; }
    bool Unloaded() const { return unloaded_; }
    // The window's state (0 normal, 1 minimised, 2 maximised) and placement
    // in twips.
    MainWindowPlacement Placement() const;
    // The buddy tree's top node with that key, or null.
    QTreeWidgetItem* Node(const QString& key) const;
    // The open dialog showing that member's state message, or null.
    dlgStateMessage* StateMessageDialog(const QString& nick) const;
    // The about box while it is loaded, or null.
    dlgAbout* AboutBox() const;

    // ---- Buddy tree ----
    // Empties the tree and builds its groups (at load and after logout).
    void BuildBuddyTree();
    void SelectHoverList(int X, int Y, bool OnlyReset);

    // IChatWindowShell: a member dragged from a chat window's list, and a
    // snippet for the Codeboard.
    void SetCurrentDragClient(const QString& nick) override { CurrentDragClient = nick; }
    void ResetHoverList() override { SelectHoverList(0, 0, true); }
    void EditNewCode(const QString& Code, const QString& Title, const QString& Receiver) override;
    void OpenChatWithSelected();
    void tvwBuddies_DblClick();
    // button 2 is the right one; X and Y -1 place the menu at the tree.
    void tvwBuddies_MouseUp(int Button, int X, int Y);
    void tvwBuddies_KeyUp(int KeyCode);
    void tvwBuddies_OLEStartDrag();
    void tvwBuddies_OLEDragOver(int X, int Y);
    void tvwBuddies_OLEDragDrop(int X, int Y);
    void tvwBuddies_OLECompleteDrag();
    void Menu_UserPopup_Click(QAction* item);
    // The member node selected, or null.
    QTreeWidgetItem* SelectedNode() const;

    // ---- Shell interface ----
    void ShellInterface_eCountOnlineMembers(int32_t& lCount);
    void ShellInterface_eGetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                                         bool& bOpenChat);
    void ShellInterface_eSendFileToUser(QString& sNickName, QString& sFileName, int32_t& lRet);

    // ---- clsWinSockEvents ----
    void FileTransferComplete(const QString& strRemoteIP, const QString& strUser,
                              const QString& strFilename, bool bolAbbort, bool bolFaild) override;
    void FiletransferProgress(const QString& strRemoteIP, const QString& strUser, int32_t lngBytes,
                              bool Sending) override;
    void IncomingFile(const QString& strRemoteIP, const QString& strUser,
                      const QString& strFilename, int32_t lngFileLength) override;
    void IncomingData(const QString& strMessage, const QString& strRemoteIP,
                      const QString& strUser) override;
    void MaxConnectionRecommed() override {}
    void FirewallOrNATRouterDetected() override;
    void ClientDisconnected(const QString& strRemoteIP, const QString& strUser) override;
    void ClientNotConnectable(const QString&, const QString&) override {}
    void DebugMessage(const QString&) override {}
    void IsListen(bool) override {}
    void ConnectionStillAliveIsEstablish(const QString& strRemoteIP,
                                         const QString& strUser) override;
    void BroadcastForwardingOK(const QString& strRemoteIP, const QString& strUser) override;
    void RoutingFaild(const QString&, const QString&) override {}
    void GatewayConnectionHasLost(const QString&, const QString&) override {}
    void GatewaySearchByBroadcast(const QString&, const QString&) override {}
    void GatewayFoundByBroadcast(const QString&, const QString&) override {}
    void RequestAccept(const QString& strSourceUser, const QString& strSourceIP) override;
    void RequestRefused(const QString& strUserToConnect, const QString& strSourceUser,
                        const QString& strSourceIP) override;

    // ---- clsClientEvents (the buddy tree) ----
    void DataChange(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                    int32_t Relationship) override;
    void NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                   int32_t Relationship) override;
    void RemoveClient(const QString& NickName, int32_t Relationship) override;
    void ClientConnectionError(const QString&) override {}

    // ---- cCreateConnectionEvents ----
    void CancelConnecting(const QString& RemoteIP, const QString& ChatNick, const QString& ChatId,
                          const QString& ConnectionType, const QString& ErrorMessage) override;
    void GotStateMessage(const QString& NickName, const QString& RemoteIP, int32_t iOnlineState,
                         const QString& StateMessage) override;
    void GotConnection(const QString& RemoteIP, const QString& ChatNick, const QString& Key,
                       const QString& ChatId, const QString& ConnectionType) override;

    // ---- IMainToolbar ----
    void SetStateButtonImage(const QString& ImageKey) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void CreateControls();
    void CreateMenus();
    void CreateToolbar();
    void ShowAboutBox();
    // The tree widget, its mouse, key and drag events led to the handlers.
    QTreeWidget* CreateBuddyTreeWidget();
    // A state change of the pump timer, made once its tick has returned.
    void PostOwnState(int32_t state);
    void AutoAway();
    void ConnectSelected(const QString& connectionType);
    QString OwnNodeKey() const;
    // The member node under a point of the tree's viewport, or null.
    QTreeWidgetItem* NodeAt(int X, int Y) const;
    QTreeWidgetItem* GroupItem(int group) const;

    // clsHookEvents
    void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) override {
        WindowHook_Before(uMsg, wParam, lParam, lngReturnValue);
    }

    // IShellInterfaceEvents
    void eCountOnlineMembers(int32_t& lCount) override {
        ShellInterface_eCountOnlineMembers(lCount);
    }
    void eGetOnlineMember(int32_t& lIndex, QString& sNickName, int32_t& lOnlineState,
                          bool& bOpenChat) override {
        ShellInterface_eGetOnlineMember(lIndex, sNickName, lOnlineState, bOpenChat);
    }
    void eSendFileToUser(QString& sNickName, QString& sFileName, int32_t& lRet) override {
        ShellInterface_eSendFileToUser(sNickName, sFileName, lRet);
    }

    // IBuddyTreeView
    void GroupsBuilt() override;
    void Inserted(int group, int index, const BuddyNode& node) override;
    void Removed(int group, int index) override;
    void CaptionChanged(int group, const QString& caption) override;

    App& app_;
    bool ending_ = false;
    bool unloading_ = false;
    bool unloaded_ = false;
    // The read-only state-message dialogs, one per lower-cased nick.
    std::map<QString, QPointer<dlgStateMessage>> stateMessages_;
    // "Info" shows the one about box; it lives until it is closed.
    QPointer<dlgAbout> about_;
};
