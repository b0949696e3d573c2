#pragma once

#include "platform/Services.h"
#include "protocol/modClient.h"
#include "protocol/modConnection.h"
#include "protocol/modCrypt.h"
#include "shell/common/modFormDocking.h"
#include "shell/modCredits.h"
#include "shell/modDocumentView.h"
#include "shell/modMain.h"
#include "shell/modSettings.h"
#include "shell/modSound.h"
#include "transport/modWinsock.h"

#include <memory>

class cCreateConnection;
class clsClient;
class clsWinSock;
class dlgMain;
class IConnectionBuilder;
class DlgCodeboard;
class modChat;
class NotifyDialogs;
class WinSockSender;

// One program instance: it owns every module and long-lived object, created
// in start-up order and released in unload order. main() makes one; a test
// may make several. Each object's creation fills in the contexts of the
// objects that reach it, and its release empties them again, so nothing
// points to a released object.
class App {
public:
    explicit App(Services services);
    ~App();

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Services services;
    Clock& clock;
    Pump& pump;
    RandomSource& random;
    UiService& ui;
    SoundService& sound;
    IdleProbe& idle;

    ::modMain modMain;
    ::modCrypt modCrypt{clock, random};
    ::modConnection modConnection{clock, modCrypt.Keys};
    ::modSettings modSettings;
    ::modWinsock modWinsock;
    ::modSound modSound;
    ::modClient modClient;
    // Snapping for the main window and the chat windows: the program's other
    // visible windows attract, and the grab offsets of a drag are shared.
    ::modFormDocking modFormDocking{this};
    ::modDocumentView modDocumentView;
    ::modCredits modCredits{clock, pump};

    // The long-lived objects, in the order start-up makes them.
    std::shared_ptr<clsWinSock> WinSock;
    // The connection builder every caller reaches, and the object start-up
    // made for it (a test may put its own builder there instead).
    IConnectionBuilder* ConnectionBuilder = nullptr;
    std::unique_ptr<cCreateConnection> ConnectionBuilderObject;
    std::unique_ptr<::modChat> modChat;
    std::unique_ptr<WinSockSender> PeerSender;
    std::unique_ptr<NotifyDialogs> Notices;
    std::unique_ptr<clsClient> ClientManagement;
    std::unique_ptr<::dlgMain> dlgMain;
    std::unique_ptr<DlgCodeboard> Codeboard;

    // Start-up's steps 15 to 19: the connection object, the connection
    // builder, the parser's handlers, the chat windows, the buddy model.
    void CreateConnectionObject();
    void CreateConnectionBuilder();
    void CreateParser();
    void CreateChatWindows();
    void CreateClientManagement();
    // The main window becomes the sink of the long-lived objects' events.
    void ConnectMainWindow();
    // The tray icon's object, once the main window's pictures exist.
    void CreateSystemTray();
    // The Codeboard window, loaded hidden by the main window's Load.
    void LoadCodeboard();

    // The transport still keeps its own copy of the own nick and addresses
    // (modWinsock); it follows modClient's, which the buddy model's events
    // about the own member announce.
    void SyncTransportIdentity();

    // The unload step's releases.
    void ReleaseConnectionBuilder();
    void ReleaseConnectionObject();
    void ReleaseParserAndChatWindows();
    void ReleaseClientManagement();
    void ReleaseSystemTray();
    // The main window, before the objects whose events it receives.
    void ReleaseMainWindow();
};
