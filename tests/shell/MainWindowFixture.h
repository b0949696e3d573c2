#pragma once

// One program instance with its long-lived objects and its main window, made
// as start-up makes them but without the single-instance lock and the
// automatic log-in, with a clock the test moves, scripted boxes and input,
// and a recording connection builder.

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

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTreeWidget>

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() : app(MakeServices()) {
        app.modSettings.InitSettings({});
        app.modMain.ReadStartSettings();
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

    ~MainWindowFixture() override {
        // The dialogs the window opened close with the program.
        for (const QPointer<QWidget>& form : FormRegistry::Instance().Forms(&app))
            if (form && form != app.dlgMain.get())
                form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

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

    PrivateHome home;
    OffsetClock* clock = nullptr;
    ScriptedUi* ui = nullptr;
    ScriptedIdleProbe* idle = nullptr;
    CallLog log;
    RecordingConnectionBuilder builder{log};
    App app;
};
