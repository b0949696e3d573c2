#include "shell/modMain.h"

#include "platform/FormRegistry.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"
#include "platform/UserPaths.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "platform/VbTimer.h"
#include "shell/App.h"
#include "shell/dlgMain.h"

#include <cmath>
#include <csignal>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// A start value as a whole number: rounded half to even, kept inside the
// 32-bit range (a text that does not parse reads as 0).
int32_t WholeNumber(double value) {
    if (std::isnan(value))
        return 0;
    return vb::CLng(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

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

modMain::~modMain() = default;

void modMain::ReadTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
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
    app_.modSettings.InitSettings({});
    ReadStartSettings();
    ShowMainWindow(ReadPlacement());
    CreateTray();
    return true;
}

void modMain::ReadStartSettings() {
    auto number = [this](const char* section, const char* key) {
        return vb::Val(app_.modSettings.ReadSetting(section, key));
    };
    modWinsock& w = app_.modWinsock;
    w.MaxConn = WholeNumber(number("Connection", "Max"));
    w.PeerPort = 1500;
    w.UploadBandwidth = WholeNumber(number("Connection", "BandWidthUL") * 117.1875);
    w.ProxyEnabled = Truth(app_.modSettings.ReadSetting("Proxy", "Enabled"));
    w.ProxyPort = uint16_t(uint32_t(WholeNumber(number("Proxy", "Port"))) & 0xFFFF);
    w.ProxyServer = app_.modSettings.ReadSetting("Proxy", "Server");
    w.LogThreshold = 2;

    if ((w.ProxyServer.isEmpty() && w.ProxyEnabled) || w.ProxyPort == 0) {
        app_.ui.MsgBox("Die Proxyeinstellungen weisen Fehler auf, sie werden ignoriert!",
                       UiService::Critical | UiService::SystemModal, "Einstellungsfehler");
        w.ProxyEnabled = false;
    }
    // The budget is corrected for this run only; the stored KBit/s stay.
    if (w.UploadBandwidth < 3000)
        w.UploadBandwidth = 7000;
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
    dlgMain& form = *app_.dlgMain;
    form.resize(qRound(p.width / TwipsPerPixelX), qRound(p.height / TwipsPerPixelY));
    form.move(qRound(p.left / TwipsPerPixelX), qRound(p.top / TwipsPerPixelY));
    if (WholeNumber(vb::Val(app_.modSettings.ReadSetting("Startup", "Minimized"))) == 0)
        form.show();
}

void modMain::CreateTray() {
    SystemTray = std::make_unique<QSystemTrayIcon>(dlgMain::OnlineIcon());
    SystemTray->setToolTip(dlgMain::Caption);
    SystemTray->setContextMenu(app_.dlgMain->Menu_TrayMenu);
    QObject::connect(SystemTray.get(), &QSystemTrayIcon::activated, app_.dlgMain.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick)
                             BringToFront();
                     });
    // Without a notification area the icon is simply not shown.
    SystemTray->show();
}

void modMain::BringToFront() {
    dlgMain* form = app_.dlgMain.get();
    if (!form || form->Unloaded())
        return;
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

void modMain::ShutDown() {
    if (app_.dlgMain)
        app_.dlgMain->hide();
    if (SystemTray)
        SystemTray->hide();
    // A window that accepts the close is unloaded at once, even when its
    // deletion is still pending.
    for (const QPointer<QWidget>& form : FormRegistry::Instance().Forms(&app_))
        if (form && form->close())
            FormRegistry::Instance().Remove(form);
}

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

void modMain::FlashForm(QWidget* window, VbTimer& timer, bool enable) {
    if (!enable) {
        timer.SetEnabled(false);
        return;
    }
    // Twice the caret blink time: one whole on-and-off cycle.
    const int cycle = QApplication::cursorFlashTime();
    timer.SetInterval(cycle > 0 ? cycle : 1000);
    QApplication::alert(window);
    timer.SetEnabled(true);
}

bool modMain::IsFormLoaded(const QString& name) const {
    return FormRegistry::Instance().IsLoaded(name, &app_);
}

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
