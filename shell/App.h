#pragma once

#include "platform/Services.h"
#include "protocol/modConnection.h"
#include "protocol/modCrypt.h"
#include "shell/modMain.h"
#include "shell/modSettings.h"
#include "shell/modSound.h"
#include "transport/modWinsock.h"

#include <memory>

class clsWinSock;
class dlgMain;

// One program instance: it owns every module and long-lived object, created
// in start-up order and released in unload order. main() makes one; a test
// may make several.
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

    ::modMain modMain;
    ::modCrypt modCrypt{clock, random};
    ::modConnection modConnection{clock, modCrypt.Keys};
    ::modSettings modSettings;
    ::modWinsock modWinsock;
    ::modSound modSound;
    // The connection object, made by start-up after the transport globals.
    std::shared_ptr<clsWinSock> WinSock;
    std::unique_ptr<::dlgMain> dlgMain;
};
