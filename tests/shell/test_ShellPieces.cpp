// The small pieces of the shell on their own: the idle check, the tray
// object, the image lists of the install data, the state-message dialog's
// layout and the stacking of the pop-up notices.

#include "platform/ImageList.h"
#include "shell/clsAbsenceCheck.h"
#include "shell/clsSystemTray.h"
#include "shell/dlgStateMessage.h"
#include "shell/NotifyDialog.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedIdleProbe.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

TEST(AbsenceCheck, SettingsAsWholeMinutes) {
    // The texts are read as whole minutes and stored as seconds: "5" gives 300, "2.5" counts as 2
    // and gives 120, and "x" gives 0. 99999999 minutes would be 5999999940 seconds, more than 32
    // bits hold, so the value stops at INT32_MAX. For the switch, "-1" means on and text that is
    // no number means off.
    const struct {
        const char* active;
        const char* away;
        const char* longAway;
        bool enabled;
        int awaySeconds, longAwaySeconds;
    } cases[] = {
        {"1", "5", "15", true, 300, 900},
        {"0", "5", "15", false, 300, 900},
        {"kaputt", "2.5", "x", false, 120, 0},
        {"-1", "99999999", "1", true, INT32_MAX, 60},
    };
    OffsetClock clock;
    ScriptedIdleProbe probe;
    for (const auto& c : cases) {
        MemorySettings settings;
        settings.values = {{"AwaySys\\Active", c.active},
                           {"AwaySys\\Away", c.away},
                           {"AwaySys\\LongAway", c.longAway}};
        // The settings are read while the object is built, so every case needs a new checker.
        const clsAbsenceCheck check(settings, clock, probe);
        EXPECT_EQ(check.Enabled, c.enabled) << c.active;
        EXPECT_EQ(check.AwaySeconds, c.awaySeconds) << c.away;
        EXPECT_EQ(check.LongAwaySeconds, c.longAwaySeconds) << c.longAway;
        EXPECT_EQ(check.MemOnlineState, -99);
        EXPECT_FALSE(check.AutoAwayActive);
    }
}

TEST(AbsenceCheck, InputAndIdleTime) {
    MemorySettings settings;
    settings.values = {{"AwaySys\\Away", "5"}, {"AwaySys\\LongAway", "15"}};
    OffsetClock clock;
    ScriptedIdleProbe probe;
    clsAbsenceCheck check(settings, clock, probe);
    // Idle counts from the checker's creation, not from the year dot.
    EXPECT_FALSE(check.IsAwayTime());
    // The stored pointer starts at (0, 0): a pointer elsewhere is input.
    probe.cursor = {3, 4};
    EXPECT_TRUE(check.CheckUserInput());
    // The first call has stored the pointer's new place, so the same place is no longer input.
    EXPECT_FALSE(check.CheckUserInput());
    EXPECT_EQ(check.LastCursorPos(), QPoint(3, 4));
    probe.keys = true;
    EXPECT_TRUE(check.CheckUserInput());
    // The limits are 300 and 900 seconds. The idle time goes to 298, then 301, then 901, just
    // short of or past each limit.
    clock.offset += 298 * 1000;
    EXPECT_FALSE(check.IsAwayTime());
    clock.offset += 3 * 1000;
    EXPECT_TRUE(check.IsAwayTime());
    EXPECT_FALSE(check.IsLongAwayTime());
    clock.offset += 600 * 1000;
    EXPECT_TRUE(check.IsLongAwayTime());
    probe.cursor = {0, 0};
    EXPECT_TRUE(check.CheckUserInput());
    // Input starts the idle time afresh, so both limits are far away again at once.
    EXPECT_FALSE(check.IsAwayTime());
}

TEST(SystemTray, OnlyBetweenInitAndDelete) {
    ImageList icons;
    icons.Add("Online", ImageList::Placeholder("Online", 16));
    clsSystemTray tray(icons);
    // Before InitSystray there is no icon, and the text set here must not turn up later:
    // InitSystray starts with the program's name.
    tray.SetTrayIconData("vorher", "Online");
    EXPECT_FALSE(tray.IconAdded());
    EXPECT_TRUE(tray.ToolTip().isEmpty());
    tray.DeleteSystray();
    tray.InitSystray("Online");
    EXPECT_TRUE(tray.IconAdded());
    EXPECT_EQ(tray.ToolTip(), "Quorvel Dovadarav");
    EXPECT_EQ(tray.IconKey(), "Online");
    // The tooltip is cut to 63 characters. The icon key is kept even though this list has no
    // picture under it.
    tray.SetTrayIconData(QString(70, u'x'), "RemoteUser");
    EXPECT_EQ(tray.ToolTip().size(), 63);
    EXPECT_EQ(tray.IconKey(), "RemoteUser");
    tray.DeleteSystray();
    // A second delete without an icon must do nothing, just as the one before InitSystray.
    tray.DeleteSystray();
    EXPECT_FALSE(tray.IconAdded());
    EXPECT_GT(tray.OSBuild(), 2195);
    // The click of a StatusNotifier tray opens the window as the double
    // click does.
    QList<int32_t> messages;
    // The callback gets Windows mouse message numbers: 515 is a left double click, 516 the right
    // button going down. The middle click sends nothing.
    tray.OnCallback = [&](int32_t m) { messages << m; };
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                        QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
        tray.Activated(reason);
    EXPECT_EQ(messages, (QList<int32_t>{515, 515, 516}));
}

TEST(ImageLists, PicturesByKeyFromTheManifestElsePlaceholders) {
    QTemporaryDir dir;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("Red.png")));
    QFile manifest(dir.filePath("images.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // A line holds the list, the key, the file and the size. "Second" belongs to another list,
    // "Broken" names a file that isn't there and "Outside" leaves the manifest's folder, so these
    // three get placeholders.
    manifest.write("# comment\n"
                   "form.list First Red.png 16x16\n"
                   "other.list Second Red.png 16x16\n"
                   "form.list Broken missing.png 16x16\n"
                   "form.list Outside ../Red.png 16x16\n");
    manifest.close();
    const ImageList list = ImageList::FromManifest(dir.filePath("images.txt"), "form.list",
                                                   {"Second", "First", "Broken", "Outside"}, 16);
    // The order is that of the keys asked for, not that of the manifest, where "First" comes
    // first.
    EXPECT_EQ(list.Keys(), (QStringList{"Second", "First", "Broken", "Outside"}));
    EXPECT_EQ(list.Picture("First").toImage().pixelColor(8, 8), QColor(Qt::red));
    for (const char* key : {"Second", "Broken", "Outside"}) {
        EXPECT_FALSE(list.Picture(key).isNull()) << key;
        EXPECT_NE(list.Picture(key).toImage().pixelColor(8, 8), QColor(Qt::red)) << key;
    }
    // A key that was not asked for has no placeholder either; its picture is null.
    EXPECT_TRUE(list.Picture("Nothing").isNull());
    // The install data has every key the main window names.
    const ImageList installed = ImageList::FromManifest(
        ImageList::InstallManifest(), "dlgConnectingState.Iml_Animation", {"Connect07"}, 32);
    EXPECT_EQ(installed.Picture("Connect07").size(), QSize(32, 32));
}

TEST(StateMessageDialog, LayoutInTwips) {
    // The borders are added to width and height: 5175 + 90 = 5265 and 3090 + 435 = 3525. A part of
    // the height is fixed in pixels: with 12 instead of 15 twips per pixel, height and areaTop
    // both shrink by 36, which is 12 pixels of 3 twips.
    const struct {
        int borderX, borderY, tpp;
        dlgStateMessage::Layout want;
    } cases[] = {
        {0, 0, 15, {5175, 3090, -3480, 2475}},
        {90, 435, 15, {5265, 3525, -3480, 2475}},
        {0, 0, 12, {5175, 3054, -3480, 2439}},
    };
    for (const auto& c : cases) {
        const auto l = dlgStateMessage::ComputeLayout(c.borderX, c.borderY, c.tpp);
        EXPECT_EQ(l.width, c.want.width);
        EXPECT_EQ(l.height, c.want.height);
        EXPECT_EQ(l.areaLeft, c.want.areaLeft);
        EXPECT_EQ(l.areaTop, c.want.areaTop);
    }
    dlgStateMessage d(15, 15, {});
    // 5175 / 15 = 345 and 3090 / 15 = 206 pixels.
    EXPECT_EQ(d.size(), QSize(345, 206));
    EXPECT_EQ(d.lblDescription->text(), "Description");
    // Outside text is never read as markup.
    EXPECT_EQ(d.lblDescription->textFormat(), Qt::PlainText);
}

TEST(Notices, StackUpwardsAndStartAgainAtTheBottom) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList opened;
    auto open = [&] {
        // Nothing here deletes the notices; they delete themselves after closing.
        auto* n = new NotifyDialog([&](const QString& user) { opened << user; });
        n->Create("Quorvel Dovadarav", " hat sich angemeldet.", "bob", 175, 65, 2, 6000);
        return n;
    };
    NotifyDialog* first = open();
    EXPECT_EQ(first->geometry().bottomRight(), area.bottomRight());
    // QRect's bottom is the last row inside the area, so the top edge of a notice 65 high lies at
    // bottom + 1 - 65.
    EXPECT_EQ(NotifyDialog::NotifyTop(), area.bottom() + 1 - 65);
    NotifyDialog* second = open();
    EXPECT_EQ(second->geometry().bottom(), first->geometry().top() - 1);
    NotifyDialog* third = open();
    EXPECT_EQ(third->geometry().bottom(), second->geometry().top() - 1);
    EXPECT_EQ(NotifyDialog::NotifyCount(), 3);
    EXPECT_TRUE(first->lblText->text().contains("<b>bob</b> hat sich angemeldet."));

    // The exit button just closes the notice; a click on the text also reports the user, so "bob"
    // is opened once.
    first->LblExit->click();
    second->TextClicked();
    // Closed notices are deleted through deferred events. No event loop runs here, so the test has
    // to deliver them itself before it counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(opened, QStringList{"bob"});
    EXPECT_EQ(NotifyDialog::NotifyCount(), 1);
    // A new one goes above the highest open one, leaving the gap.
    NotifyDialog* fourth = open();
    EXPECT_EQ(fourth->geometry().bottom(), third->geometry().top() - 1);
    third->close();
    fourth->TimeoutTimer.Tick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NotifyDialog::NotifyCount(), 0);
    // When the last notice goes, the stacking position falls back to 0, which makes the next one
    // start at the bottom of the screen.
    EXPECT_EQ(NotifyDialog::NotifyTop(), 0);
    NotifyDialog* fifth = open();
    EXPECT_EQ(fifth->geometry().bottomRight(), area.bottomRight());
    fifth->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
