/*
 * Brings the program up step by step and takes it down again through the event pump. Main goes
 * from the screen scale and the single-instance check to the settings, the long-lived objects, the
 * main window, the tray and the automatic login, so later steps can use what earlier ones set up.
 * On the way out EndProgram closes the main window, and Ended then hands over to OnEnded. Stored
 * values are corrected here before they reach the transport or the window.
 */
#include "shell/modMain.h"

#include "chat/modChat.h"
#include "platform/FormRegistry.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"
#include "platform/UserPaths.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "platform/VbTimer.h"
#include "shell/App.h"
#include "shell/clsSystemTray.h"
#include "shell/common/FormFlash.h"
#include "shell/dlgMain.h"

#include <cmath>
#include <csignal>
#include <QApplication>
#include <QScreen>

namespace {

// A truth value that does not parse counts as false.
bool Truth(const QString& text) {
    try {
        return vb::CBool(text);
    } catch (const VbError&) {
        return false;
    }
}

} // namespace

modMain::modMain(App& app) : app_(app) {}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
modMain::~modMain() = default;

void modMain::ReadTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // An inch has 1440 twips, so 96 dpi gives 15 and 144 dpi gives 10. The lower bound of 1 keeps
    // the divisions in ShowMainWindow away from zero. Without a screen the header's 15 stays.
    TwipsPerPixelX = qMax(1, qRound(1440.0 / screen->logicalDotsPerInchX()));
    TwipsPerPixelY = qMax(1, qRound(1440.0 / screen->logicalDotsPerInchY()));
}

bool modMain::Main() {
    ReadTwips();
    instance_ = std::make_unique<SingleInstance>(UserPaths::RuntimeFolder());
    if (!instance_->Acquire()) {
        instance_->AskFirstToFront();
        return false;
    }
    instance_->OnFront([this] { BringToFront(); });
    signals_ = std::make_unique<UnixSignals>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP},
                                             [this](int) { EndProgram(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [this] { EndProgram(); });

    app_.modCrypt.InitBase64(modCrypt::StandardBase64Alphabet);
    // Must come before the first ReadSetting, which without a store would answer with defaults
    // only.
    app_.modSettings.InitSettings({});
    ReadStartSettings();
    CreateLongLivedObjects();
    ShowMainWindow(ReadPlacement());
    app_.CreateSystemTray();
    AutoLogin();
    return true;
}

void modMain::CreateLongLivedObjects() {
    app_.CreateConnectionObject();
    app_.CreateConnectionBuilder();
    app_.CreateParser();
    app_.CreateChatWindows();
    app_.CreateClientManagement();
    // The Codeboard window, which the main window's Load makes, takes its
    // history file from the client folders.
    app_.modClient.InitClientFolders();
    app_.modChat->InitSmilies();
    app_.modChat->InitChatColors();
}

void modMain::AutoLogin() {
    if (!Truth(app_.modSettings.ReadSetting("User", "LogIn")))
        return;
    const QString name = app_.modSettings.ReadSetting("User", "Name");
    const QString password = app_.modSettings.ReadEncryptedSetting("User", "Password");
    if (name.isEmpty()) {
        app_.ui.MsgBox("Kein Benutzername zum Einloggen angegeben.", UiService::Critical, "Fehler");
        return;
    }
    // A password that could not be decrypted arrives as empty text and is still tried. When Login
    // returns false, the listener is not started and the toolbar is left as it is.
    if (!app_.modConnection.Login(name, password))
        return;
    if (app_.WinSock)
        app_.WinSock->clsWinsock_StartListener();
    if (app_.dlgMain)
        app_.dlgMain->SetToolbarButtons();
}

void modMain::ReadStartSettings() {
    auto number = [this](const char* section, const char* key) {
        return vb::Val(app_.modSettings.ReadSetting(section, key));
    };
    modWinsock& w = app_.modWinsock;
    w.MaxConn = vb::WholeNumber(number("Connection", "Max"));
    w.PeerPort = 1500;
    // The default of 128 becomes 15000; a stored 25 becomes about 2930, falls below the 3000 limit
    // further down and runs as 7000.
    w.UploadBandwidth = vb::WholeNumber(number("Connection", "BandWidthUL") * 117.1875);
    w.ProxyEnabled = Truth(app_.modSettings.ReadSetting("Proxy", "Enabled"));
    // Only the low 16 bits are kept: 70000 becomes 4464, and 65536 becomes 0, which the check
    // below reports whether or not the proxy is enabled.
    w.ProxyPort = uint16_t(uint32_t(vb::WholeNumber(number("Proxy", "Port"))) & 0xFFFF);
    w.ProxyServer = app_.modSettings.ReadSetting("Proxy", "Server");
    w.LogThreshold = 2;
    w.ServerHost = modConnection::ReadServerHost(app_.modSettings);

    if ((w.ProxyServer.isEmpty() && w.ProxyEnabled) || w.ProxyPort == 0) {
        app_.ui.MsgBox("Die Proxyeinstellungen weisen Fehler auf, sie werden ignoriert!",
                       UiService::Critical | UiService::SystemModal, "Einstellungsfehler");
        w.ProxyEnabled = false;
    }
    // The budget is corrected for this run only; the stored KBit/s stay.
    if (w.UploadBandwidth < 3000)
        w.UploadBandwidth = 7000;
    // The raised minimum is stored as well, and a failed write is only logged so that start-up
    // goes on. The upper limit stays in memory: a stored 20000 runs as 10000 and is not rewritten.
    if (w.MaxConn < 1000) {
        w.MaxConn = 1000;
        try {
            app_.modSettings.WriteSetting("Connection", "Max", "1000");
        } catch (const VbError& e) {
            qWarning().noquote() << "start-up:" << e.Description;
        }
    }
    w.MaxConn = qMin(w.MaxConn, 10000);
}

modMain::Placement modMain::ReadPlacement() {
    auto number = [this](const char* key) {
        return float(vb::Val(app_.modSettings.ReadSetting("Position", key)));
    };
    Placement p;
    p.left = number("Left");
    p.top = number("Top");
    p.height = number("Height");
    p.width = number("Width");
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    return CorrectPlacement(p, float(size.width() * TwipsPerPixelX),
                            float(size.height() * TwipsPerPixelY));
}

// The size is corrected first because the position rules use it. Take a screen of 28800 x 16200
// twips and a window 2900 wide and 5200 high: a top of 16000 gives 16000 + 650 > 16200 and moves
// to 11000, and a left of -1500 lies beyond -1450 and moves to 25900.
modMain::Placement modMain::CorrectPlacement(Placement p, float screenWidth, float screenHeight) {
    if (p.width < 2700)
        p.width = 2701;
    if (p.height < 5000)
        p.height = 5001;
    if (p.left - p.width > screenWidth)
        p.left = screenWidth - p.width;
    if (p.top + p.height / 8 > screenHeight)
        p.top = screenHeight - p.height;
    if (p.left < -(p.width / 2))
        p.left = screenWidth - p.width;
    if (p.top < 0)
        p.top = screenHeight - p.height;
    return p;
}

void modMain::ShowMainWindow(const Placement& p) {
    // Creating the window runs its Load step.
    app_.dlgMain = std::make_unique<dlgMain>(app_);
    app_.ConnectMainWindow();
    dlgMain& form = *app_.dlgMain;
    form.resize(qRound(p.width / TwipsPerPixelX), qRound(p.height / TwipsPerPixelY));
    form.move(qRound(p.left / TwipsPerPixelX), qRound(p.top / TwipsPerPixelY));
    if (vb::WholeNumber(app_.modSettings.ReadSetting("Startup", "Minimized")) == 0)
        form.show();
    else if (!clsSystemTray::Available())
        // Without a tray only a window can show that the program runs.
        form.showMinimized();
}

void modMain::BringToFront() {
    if (app_.dlgMain)
        app_.dlgMain->Menu_TrayMenu_Open_Click();
}

// The pointers are tested on each turn because closing one window may destroy another. A window
// that refuses the close stays registered.
void modMain::ShutDown() {
    if (app_.dlgMain)
        app_.dlgMain->hide();
    if (SystemTray)
        SystemTray->DeleteSystray();
    // A window that accepts the close is unloaded at once, even when its
    // deletion is still pending.
    for (const QPointer<QWidget>& form : FormRegistry::Instance().Forms(&app_))
        if (form && form->close())
            FormRegistry::Instance().Remove(form);
}

// A window that was never made or is already unloaded will run no unload step, so Ended is called
// directly in that case.
void modMain::EndProgram() {
    app_.pump.RunWhenIdle([this] {
        if (app_.dlgMain && !app_.dlgMain->Unloaded())
            app_.dlgMain->close();
        else
            Ended();
    });
}

void modMain::Ended() {
    app_.pump.RunWhenIdle([this] {
        if (OnEnded)
            OnEnded();
    });
}

// The leading :: picks the free function; without it the method would call itself.
void modMain::FlashForm(QWidget* window, VbTimer& timer, bool enable) {
    ::FlashForm(window, timer, enable);
}

bool modMain::IsFormLoaded(const QString& name) const {
    return FormRegistry::Instance().IsLoaded(name, &app_);
}

// The match is by class name, so another open window of the same class also gives true.
bool modMain::IsFormLoaded(const QObject* form) const {
    return form && IsFormLoaded(QString::fromLatin1(form->metaObject()->className()));
}

void modMain::SetServerParameter(const QString& value, const QString& key) {
    const QString k = key.toLower();
    if (k == u"refresh")
        RefreshMinutes = vb::CLng(vb::Val(value));
    else if (k == u"sessid")
        SessionID = value;
}
