#pragma once

// One program instance with its long-lived objects and its main window, made
// as start-up makes them but without the single-instance lock and the
// automatic log-in: a clock the test moves (on top of the real one), scripted
// boxes and input, and a recording connection builder. Several members live
// in one process, each with its own settings file, address and peer port.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "platform/FormRegistry.h"
#include "protocol/clsClient.h"
#include "shell/App.h"
#include "shell/dlgMain.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/support/ScriptedIdleProbe.h"
#include "tests/support/TestApp.h"

#include <QCoreApplication>
#include <QTreeWidget>

class ShellMember {
public:
    // settingsFile: "" for the default one of the private home. address and
    // port: the member's own (listener and outgoing connections); "" keeps
    // the defaults.
    explicit ShellMember(const QString& settingsFile = {}, const QString& address = {},
                         uint16_t port = 0)
        : app(MakeServices()) {
        app.modSettings.InitSettings(settingsFile);
        app.modMain.ReadStartSettings();
        if (!address.isEmpty()) {
            app.modWinsock.Sockets.ListenAddress = address;
            app.modWinsock.Sockets.BindAddress = address;
            app.modWinsock.PeerPort = port;
        }
        app.CreateConnectionObject();
        app.CreateConnectionBuilder();
        app.CreateParser();
        app.CreateChatWindows();
        app.CreateClientManagement();
        app.modClient.InitClientFolders();
        app.ConnectionBuilder = &builder;
        app.dlgMain = std::make_unique<dlgMain>(app);
        app.ConnectMainWindow();
        app.CreateSystemTray();
        Form().resize(300, 500);
        Form().show();
    }

    ~ShellMember() {
        // The dialogs the window opened close with the program.
        for (const QPointer<QWidget>& form : FormRegistry::Instance().Forms(&app))
            if (form && form != app.dlgMain.get())
                form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    dlgMain& Form() { return *app.dlgMain; }
    clsClient& Clients() { return *app.ClientManagement; }
    QTreeWidget& Tree() { return *Form().tvwBuddies; }

    // The own member as a log-in leaves it.
    void LogInAs(const QString& nick) { Clients().SetLocalUser(nick, "192.0.2.1", 1); }
    // A member the server reports.
    void Member(const QString& nick, int32_t state, const QString& ip = "192.0.2.7") {
        Clients().SetClient(nick, ip, state, "10.0.0.7", true);
    }
    // Work posted for after the current event (the pump timer's state
    // changes) runs.
    static void RunPosted() { QCoreApplication::sendPostedEvents(); }

    // The texts of a group's member nodes, joined by ",".
    QString GroupTexts(int group) {
        QStringList texts;
        const QTreeWidgetItem* g = Tree().topLevelItem(2 * group);
        for (int i = 0; i < g->childCount(); ++i)
            texts << g->child(i)->text(0);
        return texts.join(u',');
    }
    QTreeWidgetItem* MemberItem(const QString& text) {
        const auto found = Tree().findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    void Select(const QString& text) { Tree().setCurrentItem(MemberItem(text)); }

    OffsetClock* clock = nullptr;
    ScriptedUi* ui = nullptr;
    ScriptedIdleProbe* idle = nullptr;
    CallLog log;
    RecordingConnectionBuilder builder{log};
    App app;

private:
    Services MakeServices() {
        Services s;
        auto c = std::make_unique<OffsetClock>();
        clock = c.get();
        s.clock = std::move(c);
        s.pump = std::make_unique<Pump>(*s.clock);
        s.random = std::make_unique<RandomSource>();
        auto u = std::make_unique<ScriptedUi>();
        ui = u.get();
        s.ui = std::move(u);
        s.sound = std::make_unique<RecordingSound>();
        auto i = std::make_unique<ScriptedIdleProbe>();
        idle = i.get();
        s.idle = std::move(i);
        return s;
    }
};
