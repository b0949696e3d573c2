#pragma once

#include "protocol/IServerParameters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <QString>

class App;
class clsSystemTray;
class QObject;
class QWidget;
class SingleInstance;
class UnixSignals;
class VbTimer;

// The program's entry and exit: start-up, the end on both paths and the
// module's globals.
class modMain : public IServerParameters {
public:
    explicit modMain(App& app);
    ~modMain();

    int32_t TwipsPerPixelX = 15;
    int32_t TwipsPerPixelY = 15;
    std::unique_ptr<clsSystemTray> SystemTray;
    // Minutes between two server refreshes, 0 = none.
    int32_t RefreshMinutes = 0;
    QString SessionID;
    QString CallbackIP;
    QString CallbackUser;
    QString RoutingClientIP;
    QString RoutingClientUser;

    // Called once the program has ended (the main window is unloaded and
    // every window closed); main() quits its event loop here.
    std::function<void()> OnEnded;

    // Start-up. False when this start ends at once (another instance runs).
    bool Main();
    // Hides the main window, removes the tray icon, closes every window.
    void ShutDown();
    // The end of the program that did not come from the tray menu (the end
    // of the desktop session, a termination signal): the main window is
    // closed by the program, which runs its unload step. Deferred while a
    // wait or a dialog is running.
    void EndProgram();
    // Called by the main window's unload step when it is done.
    void Ended();

    static void FlashForm(QWidget* window, VbTimer& timer, bool enable);
    // True when an open window of this instance has exactly that name (or
    // the name of the object's class).
    bool IsFormLoaded(const QString& name) const;
    bool IsFormLoaded(const QObject* form) const;
    // The server's PARAM line: "refresh" (any case) sets RefreshMinutes,
    // "sessid" sets SessionID; other keys are ignored.
    void SetServerParameter(const QString& value, const QString& key) override;
    QString CurrentSessionID() const override { return SessionID; }
    void StopRefresh() override { RefreshMinutes = 0; }

    // Main window placement in twips.
    struct Placement {
        float left = 0, top = 0, width = 0, height = 0;
    };
    // The size clamps and the position corrections against the primary
    // screen's size in twips.
    static Placement CorrectPlacement(Placement p, float screenWidth, float screenHeight);

    // Start-up's reading of the start settings into the transport's globals,
    // with the proxy check and the corrections of the upload budget and the
    // table size.
    void ReadStartSettings();

private:
    void ReadTwips();
    Placement ReadPlacement();
    void ShowMainWindow(const Placement& p);
    void CreateLongLivedObjects();
    void AutoLogin();
    void BringToFront();

    App& app_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<UnixSignals> signals_;
};
