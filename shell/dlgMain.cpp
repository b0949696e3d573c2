#include "shell/dlgMain.h"

#include "platform/EventGuard.h"
#include "platform/FormRegistry.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "shell/App.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTreeWidget>

namespace {

constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;

} // namespace

dlgMain::dlgMain(App& app) : app_(app) {
    setWindowTitle(Caption);
    setObjectName("dlgMain");
    Menu_TrayMenu = new QMenu(this);
    Menu_TrayMenu_End = Menu_TrayMenu->addAction("&Beenden");
    connect(Menu_TrayMenu_End, &QAction::triggered, this,
            [this] { GuardEvent("Menu_TrayMenu_End", [this] { Menu_TrayMenu_End_Click(); }); });
    tvwBuddies = new QTreeWidget(this);
    tvwBuddies->setHeaderHidden(true);
    tvwBuddies->setRootIsDecorated(true);
    setCentralWidget(tvwBuddies);
    FormRegistry::Instance().Add(this, "dlgMain", &app_);
    Form_Load();
}

dlgMain::~dlgMain() {
    FormRegistry::Instance().Remove(this);
}

QIcon dlgMain::OnlineIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 170, 60));
    painter.setPen(QPen(QColor(20, 90, 30), 2));
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    return QIcon(pixmap);
}

void dlgMain::Form_Load() {
    if (ending_)
        return;
    // Read as a whole number: "0.4" rounds to 0.
    if (vb::RoundHalfEven(vb::Val(app_.modSettings.ReadSetting("WindowMode", "AlwaysOnTop"))) != 0)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    BuildBuddyTree();
    SocketTimer.SetInterval(25);
    SocketTimer.SetEnabled(true);
    app_.modSound.LoadSoundSettings();
    setWindowIcon(OnlineIcon());
    WindowHook = std::make_unique<clsHook>();
    WindowHook->CreateHook(this);
    for (WM_CONST message : {WM_MOVING, WM_SIZING, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO})
        WindowHook->AddMessage(message);
}

void dlgMain::BuildBuddyTree() {
    struct TopNode {
        const char* key;
        const char* text;
    };
    // Empty nodes are spacers between the groups.
    static const TopNode kNodes[] = {{"Online Members", "Online Members"},
                                     {nullptr, ""},
                                     {"Friends", "Freunde"},
                                     {nullptr, ""},
                                     {"Unwanted", "Blacklist"}};
    for (const TopNode& n : kNodes) {
        auto* item = new QTreeWidgetItem(tvwBuddies, QStringList{QString::fromUtf8(n.text)});
        if (!n.key)
            continue;
        item->setData(0, KeyRole, QString::fromUtf8(n.key));
        item->setData(0, TagRole, QStringLiteral("List"));
    }
    Node("Online Members")->setExpanded(true);
    Node("Friends")->setExpanded(true);
    Node("Unwanted")->setExpanded(false);
}

QTreeWidgetItem* dlgMain::Node(const QString& key) const {
    for (int i = 0; i < tvwBuddies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvwBuddies->topLevelItem(i);
        if (item->data(0, KeyRole).toString() == key)
            return item;
    }
    return nullptr;
}

MainWindowPlacement dlgMain::Placement() const {
    const int tx = app_.modMain.TwipsPerPixelX;
    const int ty = app_.modMain.TwipsPerPixelY;
    MainWindowPlacement p;
    p.state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    p.left = float(pos().x() * tx);
    p.top = float(pos().y() * ty);
    p.width = float(width() * tx);
    p.height = float(height() * ty);
    return p;
}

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
        hide();
        return;
    }
    if (unloading_)
        return;
    unloading_ = true;
    Form_Unload();
}

void dlgMain::Form_Unload() {
    SocketTimer.SetEnabled(false);
    if (WindowHook)
        WindowHook->DestroyHook();
    WindowHook.reset();
    try {
        app_.modSettings.CloseSettings(Placement());
    } catch (const VbError& e) {
        qWarning().noquote() << "The window position could not be saved:" << e.Description;
    }
    if (!ending_)
        app_.modMain.ShutDown();
    app_.modMain.SystemTray.reset();
    FormRegistry::Instance().Remove(this);
    unloaded_ = true;
    app_.modMain.Ended();
}

void dlgMain::Menu_TrayMenu_End_Click() {
    SocketTimer.SetEnabled(false);
    app_.pump.DoEvents();
    ending_ = true;
    app_.modMain.ShutDown();
}
