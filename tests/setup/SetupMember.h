#pragma once

// One member as the program makes it, in this process: its App with the
// connection object on its own loopback address, the real connection
// builder, the parser and the buddy model, and the main window as the sink
// of their events. It is logged in as far as the set-up needs (its nick,
// addresses and state) and lists the members a test gives it. Its random
// source is seeded by the test.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "protocol/CKeys.h"
#include "protocol/clsClient.h"
#include "shell/App.h"
#include "shell/dlgMain.h"
#include "tests/setup/BuilderFixture.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/ScriptedIdleProbe.h"
#include "tests/support/TestApp.h"
#include "transport/clsWinSock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

class SetupMember {
public:
    // listen: the address the member listens on, when not its own (the
    // others then cannot reach it directly).
    SetupMember(const QString& nick, const QString& address, uint16_t port,
                const QString& listen = {})
        : app(MakeServices()) {
        app.modSettings.InitSettings(home.filePath("settings.ini"));
        app.modMain.ReadStartSettings();
        app.modWinsock.Sockets.ListenAddress = listen.isEmpty() ? address : listen;
        app.modWinsock.Sockets.BindAddress = address;
        app.modWinsock.PeerPort = port;
        app.modWinsock.LogThreshold = 2;
        app.CreateConnectionObject();
        app.CreateConnectionBuilder();
        app.CreateParser();
        app.CreateChatWindows();
        app.CreateClientManagement();
        app.dlgMain = std::make_unique<dlgMain>(app);
        app.ConnectMainWindow();
        modClient& own = app.modClient;
        own.LocalNick = nick;
        own.LocalRemoteIP = address;
        own.LocalLanIP = address;
        own.LocalOnlineState = 1;
        app.SyncTransportIdentity();
        app.WinSock->clsWinsock_StartListener();
    }

    ~SetupMember() {
        app.WinSock->clsWinSock_UnloadAllWinSocket();
        app.dlgMain->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Lists(const SetupMember& other) {
        const modClient& them = other.app.modClient;
        app.ClientManagement->SetClient(them.LocalNick, them.LocalRemoteIP, 1, them.LocalLanIP,
                                        true);
    }
    // The key stored for the other member, as its address and nick name it.
    QString KeyOf(const SetupMember& other) const {
        const modClient& them = other.app.modClient;
        return app.modCrypt.Keys.FindKey(them.LocalRemoteIP, them.LocalNick);
    }
    void Connect(const SetupMember& other) {
        const modClient& them = other.app.modClient;
        QString chatId;
        app.ConnectionBuilder->ConnectClient(them.LocalNick, them.LocalRemoteIP, them.LocalLanIP,
                                             chatId, false, "CHAT", true);
    }
    // Closes every chat window and forgets the keys: the next attempt starts
    // afresh.
    void Reset() {
        for (const std::shared_ptr<dlgChat>& window : app.modChat->Windows()) {
            const QString id = window->ChatId();
            app.modChat->RemoveChatWindow(id);
            window->close();
        }
        app.modCrypt.Keys.EraseKeys();
    }

    QTemporaryDir home;
    SeededRandom* random = nullptr;
    OffsetClock* clock = nullptr;
    ScriptedUi* ui = nullptr;
    App app;

private:
    Services MakeServices() {
        Services s;
        auto c = std::make_unique<OffsetClock>();
        clock = c.get();
        s.clock = std::move(c);
        s.pump = std::make_unique<Pump>(*s.clock);
        auto r = std::make_unique<SeededRandom>();
        random = r.get();
        s.random = std::move(r);
        auto u = std::make_unique<ScriptedUi>();
        ui = u.get();
        s.ui = std::move(u);
        s.sound = std::make_unique<RecordingSound>();
        s.idle = std::make_unique<ScriptedIdleProbe>();
        return s;
    }
};
