#pragma once

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "platform/UserPaths.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/modClient.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

// A wall clock that stands where the test puts it.
class StandingClock : public ManualClock {
public:
    QDateTime Now() const override { return now_; }
    QDateTime now_{QDate(2026, 12, 24), QTime(18, 7, 30)};
};

// One chat window of the own member "Me" with a buddy model, settings in
// memory, scripted boxes and a history folder of its own.
class ChatWindowTest : public ::testing::Test {
protected:
    ChatWindowTest() {
        local.LocalNick = "Me";
        local.LocalRemoteIP = "198.51.100.1";
        local.HistoryFolder = home.path() + "/history/";
        local.Context.Settings = &settings;
        local.Context.ClientManagement = &client;
        settings.values["MessageWindow\\SaveHistory"] = "1";
        settings.fileTransferPath = home.path() + "/incoming/";
        chat.InitSmilies(UserPaths::InstallDataFolder());
        chat.InitChatColors();
    }

    modChatContext Context() {
        modChatContext c;
        c.Ui = &ui;
        c.Client = &local;
        c.Settings = &settings;
        c.clock = &clock;
        c.Clients = &client;
        c.Chat = &chat;
        c.Sender = &sender;
        c.Encoding = &encoding;
        return c;
    }
    // The window, made on first use with the settings as they stand.
    dlgChat& Window() {
        if (!window_) {
            window_ = std::make_shared<dlgChat>(Context());
            window_->resize(500, 333);
        }
        return *window_;
    }
    std::shared_ptr<dlgChat>& Held() { return window_; }
    // A connected chat that this side hosts, with these members, listed
    // online in the buddy model.
    dlgChat& Chat(const QStringList& members) {
        dlgChat& w = Window();
        for (const QString& nick : members) {
            client.SetClient(CommandSender::Server(), nick, "198.51.100.9", 1, {}, true);
            w.AddConferenceClient(nick, "198.51.100.9");
        }
        w.SetPrimaryHost(local.LocalNick, local.LocalRemoteIP, QString());
        w.SetConnected(true);
        // The tests begin after the members' arrival lines.
        w.rtbText->clear();
        QDir(local.HistoryFolder).removeRecursively();
        log.lines.clear();
        return w;
    }
    // The line as an incoming message shows it.
    void Remote(const QString& nick, const QString& text) {
        Window().AddChatMessage(nick, text, QString(), false);
    }
    void SetActive(bool active) {
        WM_CONST msg = WM_ACTIVATE;
        WPARAM w = active ? WA_ACTIVE : WA_INACTIVE;
        LPARAM l = 0;
        LRESULT r = 0;
        Window().WindowHook_Before(msg, w, l, r);
    }
    // The command lines sent, each as "line@address/nick".
    QStringList Sent() const {
        QStringList sent;
        for (const QString& l : log.Starting("Send|")) {
            const QStringList parts = l.split(u'|');
            // Send|<line ...>|ip|user|command|forwardTo|forwardToUser|create|broadcast
            const QStringList line = parts.mid(1, parts.size() - 8);
            sent << line.join(u'|') + u'@' + parts[parts.size() - 7] + u'/' +
                        parts[parts.size() - 6];
        }
        return sent;
    }

    QTemporaryDir home;
    CallLog log;
    StandingClock clock;
    Clock realClock;
    Pump pump{realClock};
    RandomSource random;
    ScriptedUi ui;
    MemorySettings settings;
    RecordingPacketSender sender{log};
    CEncoding encoding;
    RecordingWindowFactory windows{log};
    modClient local;
    clsClient client{clsClientContext{local, settings, sender, pump, clock, random, ui, windows}};
    modChat chat{modChatContext{&ui, &local, nullptr, &settings, &clock}};

private:
    std::shared_ptr<dlgChat> window_;
};
