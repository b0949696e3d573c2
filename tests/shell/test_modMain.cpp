/*
 * Drives the program's start, settings checks and shutdown through an App built on test fakes,
 * with a private home folder for the settings file. The settings tests write raw values, run the
 * start steps and compare the working values with what remains on disk. The window tests call
 * Main, inspect the form, tray and wiring, then end the program by ShutDown, the tray menu,
 * EndProgram or a signal. Order matters: a value must be stored before the settings are
 * initialised, and an end asked for inside a pump wait takes effect after that wait returns.
 */
#include "chat/modChat.h"
#include "codeboard/DlgCodeboard.h"
#include "platform/FormRegistry.h"
#include "platform/Ini.h"
#include "platform/VbError.h"
#include "protocol/clsClient.h"
#include "shell/App.h"
#include "shell/clsSystemTray.h"
#include "shell/dlgMain.h"
#include "tests/support/TestApp.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTreeWidget>

namespace {

const char* const kProxyBox = "Die Proxyeinstellungen weisen Fehler auf, sie werden ignoriert!";

// Members are constructed in declaration order and destroyed in reverse. The fakes must therefore
// precede app, whose initialiser takes them, and ui is bound last to the scripted UI that records
// the message boxes.
class MainTest : public ::testing::Test {
protected:
    // Writes straight to the ini file, bypassing modSettings, so a test can plant values the
    // program itself might not write. ASSERT_TRUE needs a void function, and a failure there
    // leaves only this helper, not the calling test.
    void Store(const char* section, const char* key, const QString& value) {
        QDir().mkpath(QFileInfo(home.SettingsFile()).path());
        ASSERT_TRUE(ini::Write(home.SettingsFile(), section, key, value));
    }
    QString Stored(const char* section, const char* key) {
        return ini::Read(home.SettingsFile(), section, key, "<none>");
    }
    // Runs only the settings part of a start, with no window or tray. It can be repeated on the
    // same app, which lets the table tests below store a new value and read it in again.
    void StartSettings() {
        app.modSettings.InitSettings({});
        app.modMain.ReadStartSettings();
    }

    PrivateHome home;
    TestFakes fakes;
    App app{fakes.Take()};
    ScriptedUi& ui = *fakes.ui;
};

TEST_F(MainTest, TheDefaultsGiveTheStartValues) {
    StartSettings();
    const modWinsock& w = app.modWinsock;
    EXPECT_EQ(w.MaxConn, 1000);
    EXPECT_EQ(w.PeerPort, 1500);
    EXPECT_EQ(w.UploadBandwidth, 15000); // 128 KBit/s * 117.1875
    EXPECT_FALSE(w.ProxyEnabled);
    EXPECT_EQ(w.ProxyPort, 8080);
    EXPECT_EQ(w.ProxyServer, "127.0.0.1");
    EXPECT_EQ(w.LogThreshold, 2);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// The stored number is multiplied by 117.1875 before the limit is checked. 25.6 gives exactly 3000
// and is kept, while 20 gives 2343.75 and becomes 7000. Text that is no number and negative values
// also end at 7000, and a huge value saturates at INT32_MAX instead of overflowing. The correction
// applies to the running value only, so the file keeps the user's text.
TEST_F(MainTest, UploadBudgetBelow3000Becomes7000AndTheSettingStays) {
    struct Case {
        const char* stored;
        int budget;
    };
    for (const Case& c : {Case{"25.6", 3000}, Case{"20", 7000}, Case{"kaputt", 7000},
                          Case{"1e300", INT32_MAX}, Case{"-5", 7000}}) {
        Store("Connection", "BandWidthUL", c.stored);
        StartSettings();
        EXPECT_EQ(app.modWinsock.UploadBandwidth, c.budget) << c.stored;
        EXPECT_EQ(Stored("Connection", "BandWidthUL"), c.stored);
    }
}

// The two limits treat the file differently. A value below the minimum is raised and written back,
// so 500 leaves "1000" on disk. A value above the maximum is cut only in memory, so 999999 runs
// with 10000 slots but stays stored as it was.
TEST_F(MainTest, TheConnectionTableHasAtLeast1000AndAtMost10000Slots) {
    struct Case {
        const char* stored;
        int maxConn;
        const char* after;
    };
    for (const Case& c : {Case{"500", 1000, "1000"}, Case{"abc", 1000, "1000"},
                          Case{"1500", 1500, "1500"}, Case{"999999", 10000, "999999"}}) {
        Store("Connection", "Max", c.stored);
        StartSettings();
        EXPECT_EQ(app.modWinsock.MaxConn, c.maxConn) << c.stored;
        EXPECT_EQ(Stored("Connection", "Max"), c.after) << c.stored;
    }
}

TEST_F(MainTest, TheProxyCheck) {
    struct Case {
        const char* enabled;
        const char* server;
        const char* port;
        // Whether the error box is expected. The two fields after it describe the running state,
        // which may differ from the stored settings.
        bool box;
        bool enabledAfter;
        int portAfter;
    };
    // Port 0 is what raises the box and switches the proxy off. 70000 does not count as an error:
    // 70000 - 65536 = 4464, which is a usable port. The empty server raises no box because the
    // default address takes its place.
    const Case cases[] = {
        {"0", "proxy", "0", true, false, 0},  // port 0 even when off
        {"1", "", "3128", false, true, 3128}, // empty server reads as the default
        {"1", "proxy", "0", true, false, 0},
        {"1", "proxy", "70000", false, true, 4464}, // the low 16 bits
        {"True", "proxy", "3128", false, true, 3128},
        {"ja", "proxy", "3128", false, false, 3128}, // not a truth value: off
    };
    for (const Case& c : cases) {
        Store("Proxy", "Enabled", c.enabled);
        Store("Proxy", "Server", c.server);
        Store("Proxy", "Port", c.port);
        // The same scripted UI serves the whole table, so boxes left from the previous row would
        // spoil the count.
        ui.boxes.clear();
        StartSettings();
        ASSERT_EQ(ui.boxes.size(), c.box ? 1 : 0) << c.enabled << c.server << c.port;
        if (c.box) {
            EXPECT_EQ(ui.boxes[0].prompt, kProxyBox);
            EXPECT_EQ(ui.boxes[0].title, "Einstellungsfehler");
            EXPECT_EQ(ui.boxes[0].style, UiService::Critical | UiService::SystemModal);
        }
        EXPECT_EQ(app.modWinsock.ProxyEnabled, c.enabledAfter) << c.enabled << c.port;
        EXPECT_EQ(app.modWinsock.ProxyPort, c.portAfter);
        EXPECT_EQ(Stored("Proxy", "Enabled"), c.enabled); // the box changes nothing stored
    }
}

// Needs no fixture, since CorrectPlacement is static and gets the screen size as arguments, so the
// results do not depend on the real display.
TEST(MainPlacement, ClampsAndCorrections) {
    using P = modMain::Placement;
    const float sw = 19200, sh = 14400; // 1280 x 960 pixels at 15 twips
    struct Case {
        P in;
        P out;
    };
    // Fields run left, top, width, height, in twips. Too small a size is raised to 2701 by 5001. A
    // position too far out moves the window flush with the right or bottom edge, even when it left
    // the screen on the left or top: left -2000 becomes 19200 - 2900 = 16300, and top -10 becomes
    // 14400 - 5200 = 9200. Half a width beyond the left edge (-1450) is still kept. At the bottom,
    // 650 twips must remain on screen; with 649 the window is moved.
    const Case cases[] = {
        {{3000, 2400, 2900, 5200}, {3000, 2400, 2900, 5200}},
        {{3000, 2400, 2000, 4000}, {3000, 2400, 2701, 5001}},
        {{sw + 2900, 0, 2900, 5200}, {sw + 2900, 0, 2900, 5200}}, // one width beyond: kept
        {{sw + 2901, 0, 2900, 5200}, {sw - 2900, 0, 2900, 5200}},
        {{-2000, 0, 2900, 5200}, {sw - 2900, 0, 2900, 5200}},
        {{-1450, 0, 2900, 5200}, {-1450, 0, 2900, 5200}},
        {{0, -10, 2900, 5200}, {0, sh - 5200, 2900, 5200}},
        {{0, sh - 650, 2900, 5200}, {0, sh - 650, 2900, 5200}},
        {{0, sh - 649, 2900, 5200}, {0, sh - 5200, 2900, 5200}},
    };
    for (const Case& c : cases) {
        const P p = modMain::CorrectPlacement(c.in, sw, sh);
        EXPECT_EQ(p.left, c.out.left) << c.in.left << "," << c.in.top;
        EXPECT_EQ(p.top, c.out.top) << c.in.left << "," << c.in.top;
        EXPECT_EQ(p.width, c.out.width);
        EXPECT_EQ(p.height, c.out.height);
    }
}

// Halves round to the even neighbour, so 12.5 gives 12 and 13.5 gives 14. Parameter names match
// without regard to case, an unknown name changes nothing, and a number too large for the target
// raises VbError.
TEST_F(MainTest, ServerParameters) {
    app.modMain.SetServerParameter("12.5", "REFRESH");
    EXPECT_EQ(app.modMain.RefreshMinutes, 12);
    app.modMain.SetServerParameter("13.5", "refresh");
    EXPECT_EQ(app.modMain.RefreshMinutes, 14);
    app.modMain.SetServerParameter("abc123", "SessID");
    EXPECT_EQ(app.modMain.SessionID, "abc123");
    app.modMain.SetServerParameter("99", "other");
    EXPECT_EQ(app.modMain.RefreshMinutes, 14);
    EXPECT_EQ(app.modMain.SessionID, "abc123");
    EXPECT_THROW(app.modMain.SetServerParameter("1e20", "refresh"), VbError);
}

TEST_F(MainTest, StartOpensTheMainWindowWithTheFiveTopNodes) {
    ASSERT_TRUE(app.modMain.Main());
    dlgMain& form = *app.dlgMain;
    EXPECT_EQ(form.windowTitle(), "Quorvel Dovadarav");
    EXPECT_TRUE(form.isVisible());
    // 2900 / 15 = 193.3 and 5200 / 15 = 346.7, so the width rounds down and the height rounds up.
    EXPECT_EQ(form.size(), QSize(193, 347)); // 2900 x 5200 twips, rounded
    EXPECT_EQ(form.pos(), QPoint(3000 / 15, 2400 / 15));
    ASSERT_EQ(form.tvwBuddies->topLevelItemCount(), 5);
    const QStringList texts = {"Online Members", "", "Freunde", "", "Blacklist"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.tvwBuddies->topLevelItem(i)->text(0), texts[i]);
    EXPECT_TRUE(form.Node("Online Members")->isExpanded());
    // Node looks up by key, not by caption: the key "Friends" belongs to the entry shown as
    // "Freunde".
    EXPECT_TRUE(form.Node("Friends")->isExpanded());
    EXPECT_FALSE(form.Node("Unwanted")->isExpanded());
    EXPECT_EQ(form.Node("Friends")->data(0, Qt::UserRole + 1).toString(), "List");
    EXPECT_EQ(form.SocketTimer.Interval(), 25);
    EXPECT_TRUE(form.SocketTimer.Enabled());
    ASSERT_TRUE(form.WindowHook);
    EXPECT_GE(form.WindowHook->HookIndex(), 0);
    EXPECT_EQ(app.modSound.SoundGotMsg, "1,sound\\gotmsg.wav");
    EXPECT_TRUE(app.modMain.SystemTray);
    // A form can be looked up by name or by pointer. The name is case-sensitive, and a null
    // pointer counts as not loaded.
    EXPECT_TRUE(app.modMain.IsFormLoaded("dlgMain"));
    EXPECT_TRUE(app.modMain.IsFormLoaded(&form));
    EXPECT_FALSE(app.modMain.IsFormLoaded("dlgmain"));
    EXPECT_FALSE(app.modMain.IsFormLoaded(nullptr));
    app.modMain.ShutDown();
}

TEST_F(MainTest, AlwaysOnTopKeepsTheWindowOnTop) {
    Store("WindowMode", "AlwaysOnTop", "1");
    ASSERT_TRUE(app.modMain.Main());
    EXPECT_TRUE(app.dlgMain->windowFlags() & Qt::WindowStaysOnTopHint);
    app.modMain.ShutDown();
}

// 0.4 is not zero, so testing the unrounded number would put the window on top.
TEST_F(MainTest, AlwaysOnTopIsReadAsAWholeNumber) {
    Store("WindowMode", "AlwaysOnTop", "0.4"); // rounds to 0
    ASSERT_TRUE(app.modMain.Main());
    EXPECT_FALSE(app.dlgMain->windowFlags() & Qt::WindowStaysOnTopHint);
    app.modMain.ShutDown();
}

TEST_F(MainTest, StartMinimisedShowsOnlyTheTrayOrAMinimisedWindow) {
    Store("Startup", "Minimized", "1");
    ASSERT_TRUE(app.modMain.Main());
    // Without a tray (offscreen has none) the window is the only way back.
    if (clsSystemTray::Available())
        EXPECT_FALSE(app.dlgMain->isVisible());
    else
        EXPECT_TRUE(app.dlgMain->isMinimized());
    app.modMain.ShutDown();
}

TEST_F(MainTest, ASecondStartEndsAtOnceAndBringsTheFirstToTheFront) {
    Store("Startup", "Minimized", "1");
    ASSERT_TRUE(app.modMain.Main());
    // Taken after the first start has finished its own writing, so a byte-for-byte comparison
    // later shows that the second start left the file alone.
    const QByteArray before = [&] {
        QFile f(home.SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        // The second instance has its own fakes but shares the home folder. Main returns false
        // before a window or settings object exists, and the instance is destroyed before the wait
        // below.
        TestFakes other;
        App second(other.Take());
        EXPECT_FALSE(second.modMain.Main());
        EXPECT_FALSE(second.dlgMain);
        EXPECT_FALSE(second.modSettings.Settings);
    }
    // The first instance has to process events before it can react to the second start, hence the
    // pumped wait of up to five seconds.
    EXPECT_TRUE(app.pump.WaitUntil([&] { return app.dlgMain->isVisible(); }, 5000));
    QFile f(home.SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    app.modMain.ShutDown();
}

// Reading falls back to the defaults and start-up succeeds, while an explicit write throws
// VbError. Ending through the tray menu must still unload the window, and the blocking file must
// stay empty.
TEST_F(MainTest, ASettingsFolderThatCannotBeMadeStillStartsAndEnds) {
    // A file stands where the program's configuration folder would go.
    const QString blocked = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quorvel";
    ASSERT_TRUE(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(app.modMain.Main());
    EXPECT_EQ(app.modWinsock.MaxConn, 1000);
    EXPECT_EQ(app.modSettings.ReadSetting("Proxy", "Server"), "127.0.0.1");
    EXPECT_THROW(app.modSettings.WriteSetting("User", "Name", "bob"), VbError);
    EXPECT_THROW(app.modSettings.WriteEncryptedSetting("User", "Password", "x"), VbError);
    app.dlgMain->Menu_TrayMenu_End->trigger();
    EXPECT_TRUE(app.dlgMain->Unloaded());
    EXPECT_TRUE(QFileInfo(blocked).isFile());
    EXPECT_EQ(QFileInfo(blocked).size(), 0);
}

TEST_F(MainTest, AUserCloseOnlyHides) {
    ASSERT_TRUE(app.modMain.Main());
    bool cancel = false;
    // Simulates a close from the window's own control menu. Cancel starts false, so true can only
    // come from the handler, which hides or minimises the window and leaves settings and tray
    // alive.
    app.dlgMain->QueryUnload(dlgMain::FormControlMenu, cancel);
    EXPECT_TRUE(cancel);
    if (clsSystemTray::Available())
        EXPECT_FALSE(app.dlgMain->isVisible());
    else
        EXPECT_TRUE(app.dlgMain->isMinimized());
    EXPECT_FALSE(app.dlgMain->Unloaded());
    EXPECT_TRUE(app.modSettings.Settings);
    EXPECT_TRUE(app.modMain.SystemTray);
    app.modMain.ShutDown();
}

TEST_F(MainTest, StartUpMakesAndWiresTheLongLivedObjects) {
    ASSERT_TRUE(app.modMain.Main());
    ASSERT_TRUE(app.WinSock);
    EXPECT_EQ(app.modConnection.WinSock, app.WinSock);
    ASSERT_TRUE(app.ConnectionBuilder);
    EXPECT_EQ(app.modConnection.ConnectionBuilder, app.ConnectionBuilder);
    ASSERT_TRUE(app.modChat);
    ASSERT_TRUE(app.ClientManagement);
    ASSERT_TRUE(app.Codeboard);
    EXPECT_FALSE(app.Codeboard->isVisible());
    EXPECT_TRUE(app.modMain.IsFormLoaded("DlgCodeboard"));
    const CommandHandlers& h = app.modConnection.Parser.Handlers();
    EXPECT_EQ(h.Peer, &app.modConnection);
    EXPECT_EQ(h.ConnectionSetup, app.ConnectionBuilder);
    EXPECT_EQ(h.ClientList, app.ClientManagement.get());
    EXPECT_EQ(h.KeyStore, &app.modCrypt.Keys);
    // Peer packets never set the server's values.
    EXPECT_FALSE(h.Server);
    const modConnectionContext& c = app.modConnection.Context;
    EXPECT_EQ(c.ClientManagement, app.ClientManagement.get());
    EXPECT_EQ(c.ChatWindows, app.modChat.get());
    EXPECT_EQ(c.Codeboard, app.Codeboard.get());
    EXPECT_EQ(c.SystemTray, app.modMain.SystemTray.get());
    EXPECT_EQ(app.modClient.Context.Toolbar, app.dlgMain.get());
    EXPECT_EQ(app.modClient.Context.ConnectionBuilder, app.ConnectionBuilder);
    EXPECT_TRUE(app.modClient.HistoryFolder.endsWith("/MessageHistory/"));
    EXPECT_EQ(app.modChat->MaxHistoryLines, 256);
    EXPECT_EQ(app.modMain.SystemTray->IconKey(), "Online");
    EXPECT_EQ(app.modMain.SystemTray->ToolTip(), "Quorvel Dovadarav");
    EXPECT_EQ(app.modWinsock.ServerHost, "localhost");
    // The automatic log-in is off by default: nobody logs in.
    EXPECT_TRUE(app.modClient.LocalNick.isEmpty());
    EXPECT_TRUE(ui.boxes.isEmpty());
    app.modMain.ShutDown();
}

// The failed log-in does not stop the start: Main still returns true, with one box shown, nobody
// logged in and no listening socket.
TEST_F(MainTest, AutomaticLoginWithoutANameShowsItsBox) {
    Store("User", "LogIn", "1");
    ASSERT_TRUE(app.modMain.Main());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Kein Benutzername zum Einloggen angegeben.");
    EXPECT_EQ(ui.boxes[0].title, "Fehler");
    EXPECT_EQ(ui.boxes[0].style, UiService::Critical);
    EXPECT_FALSE(app.modConnection.LoggedIn);
    EXPECT_FALSE(app.WinSock->Listening());
    app.modMain.ShutDown();
}

TEST_F(MainTest, BeendenSavesThePlacementAndEndsOnce) {
    int ended = 0;
    app.modMain.OnEnded = [&] { ++ended; };
    ASSERT_TRUE(app.modMain.Main());
    // The placement is saved in twips at 15 per pixel: 100, 50, 200 and 400 pixels are stored as
    // 1500, 750, 3000 and 6000.
    app.dlgMain->move(100, 50);
    app.dlgMain->resize(200, 400);
    app.dlgMain->Menu_TrayMenu_End->trigger();
    EXPECT_TRUE(app.dlgMain->Ending());
    EXPECT_TRUE(app.dlgMain->Unloaded());
    EXPECT_FALSE(app.dlgMain->isVisible());
    EXPECT_FALSE(app.dlgMain->SocketTimer.Enabled());
    EXPECT_FALSE(app.dlgMain->WindowHook);
    EXPECT_FALSE(app.modMain.SystemTray);
    EXPECT_FALSE(app.modSettings.Settings);
    // The form object still exists here and can be queried; unloading only takes it out of the set
    // of loaded forms.
    EXPECT_FALSE(app.modMain.IsFormLoaded("dlgMain"));
    // The long-lived objects are released and nothing points to them.
    EXPECT_FALSE(app.WinSock);
    EXPECT_FALSE(app.modConnection.WinSock);
    EXPECT_FALSE(app.ConnectionBuilder);
    EXPECT_FALSE(app.modConnection.ConnectionBuilder);
    EXPECT_FALSE(app.modChat);
    EXPECT_FALSE(app.ClientManagement);
    EXPECT_FALSE(app.dlgMain->AbsenceCheck);
    const CommandHandlers& h = app.modConnection.Parser.Handlers();
    EXPECT_FALSE(h.Peer || h.ConnectionSetup || h.ClientList || h.KeyStore);
    const modConnectionContext& c = app.modConnection.Context;
    EXPECT_FALSE(c.ClientManagement || c.ChatWindows || c.SystemTray);
    EXPECT_FALSE(app.modClient.Context.ClientManagement || app.modClient.Context.SystemTray ||
                 app.modClient.Context.ChatWindows || app.modClient.Context.ConnectionBuilder);
    EXPECT_EQ(Stored("WindowMode", "State"), "0");
    EXPECT_EQ(Stored("Position", "Left"), "1500");
    EXPECT_EQ(Stored("Position", "Top"), "750");
    EXPECT_EQ(Stored("Position", "Width"), "3000");
    EXPECT_EQ(Stored("Position", "Height"), "6000");
    // A later close request runs nothing more.
    app.dlgMain->close();
    app.modMain.EndProgram();
    EXPECT_EQ(ended, 2); // the unload step, then the late end request
}

TEST_F(MainTest, TheEndOfTheSessionSavesAndClosesEverything) {
    int ended = 0;
    app.modMain.OnEnded = [&] { ++ended; };
    ASSERT_TRUE(app.modMain.Main());
    auto* other = new QWidget;
    // Closing deletes this parentless widget, so the pointer must not be used once EndProgram has
    // run.
    other->setAttribute(Qt::WA_DeleteOnClose);
    FormRegistry::Instance().Add(other, "dlgChat", &app);
    other->show();
    app.dlgMain->showMaximized();
    app.modMain.EndProgram();
    EXPECT_TRUE(app.dlgMain->Unloaded());
    // Ending is set by the tray menu's end command, not by EndProgram, although both unload the
    // window.
    EXPECT_FALSE(app.dlgMain->Ending());
    // The saved state is 0 for a normal window, 1 for a minimised one and 2 for a maximised one,
    // as the neighbouring tests show.
    EXPECT_EQ(Stored("WindowMode", "State"), "2");
    EXPECT_FALSE(app.modMain.IsFormLoaded("dlgChat"));
    EXPECT_FALSE(app.modMain.SystemTray);
    EXPECT_EQ(ended, 1);
}

TEST_F(MainTest, ASignalTakesTheSecondPath) {
    int ended = 0;
    app.modMain.OnEnded = [&] { ++ended; };
    ASSERT_TRUE(app.modMain.Main());
    app.dlgMain->showMinimized();
    ::raise(SIGHUP);
    // Not inside a wait: the end would be deferred until the wait returned.
    QElapsedTimer waited;
    waited.start();
    // The signal's end request is carried out while events are processed, so the loop pumps until
    // OnEnded has run or five seconds have passed.
    while (ended == 0 && waited.elapsed() < 5000)
        app.pump.DoEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Stored("WindowMode", "State"), "1");
    // Ending while minimised leaves the start position of 3000 twips in the file.
    EXPECT_EQ(Stored("Position", "Left"), "3000");
}

TEST_F(MainTest, AnEndDuringAWaitIsDeferredUntilTheWaitReturns) {
    ASSERT_TRUE(app.modMain.Main());
    // Starts as true so that the check below fails if the predicate never runs. The predicate asks
    // for the end and returns true at once, so the window must still be loaded inside the wait and
    // unloaded when WaitUntil has returned.
    bool unloadedInside = true;
    app.pump.WaitUntil(
        [&] {
            app.modMain.EndProgram();
            unloadedInside = app.dlgMain->Unloaded();
            return true;
        },
        1000);
    EXPECT_FALSE(unloadedInside);
    EXPECT_TRUE(app.dlgMain->Unloaded());
}

} // namespace
