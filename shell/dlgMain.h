#pragma once

#include "hooklib/clsHook.h"
#include "platform/VbTimer.h"
#include "shell/modSettings.h"

#include <memory>
#include <QIcon>
#include <QMainWindow>

class App;
class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// The main window. Creating it runs its Load step; a close by the user only
// hides it; any other close runs the unload step, once.
class dlgMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Quorvel Dovadarav";

    // Reasons of a close request, as QueryUnload receives them.
    enum UnloadMode { FormControlMenu = 0, FormCode = 1, AppWindows = 2, AppTaskManager = 3 };

    explicit dlgMain(App& app);
    ~dlgMain() override;

    // The picture of the "Online" state.
    static QIcon OnlineIcon();

    QTreeWidget* tvwBuddies = nullptr;
    VbTimer SocketTimer;
    // Hooks the window's moving, sizing and minimum-size messages.
    std::unique_ptr<clsHook> WindowHook;
    QMenu* Menu_TrayMenu = nullptr;
    QAction* Menu_TrayMenu_End = nullptr;

    // The tray menu's "&Beenden".
    void Menu_TrayMenu_End_Click();
    void QueryUnload(int unloadMode, bool& cancel);

    bool Ending() const { return ending_; }
    bool Unloaded() const { return unloaded_; }
    // The window's state (0 normal, 1 minimised, 2 maximised) and placement
    // in twips.
    MainWindowPlacement Placement() const;
    // The buddy tree's top node with that key, or null.
    QTreeWidgetItem* Node(const QString& key) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void BuildBuddyTree();

    App& app_;
    bool ending_ = false;
    bool unloading_ = false;
    bool unloaded_ = false;
};
