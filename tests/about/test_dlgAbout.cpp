/*
 * Checks the about box: its texts, the layout in twips and pixels, the credits tab, closing, and
 * the single box opened from the main window. The box tests share the fixture's credits player and
 * manual clock. They call the start timer's Tick by hand; it returns only when the play has ended,
 * so whatever must happen during the play is done from pump.OnSleep between two frames. A closed
 * box lives on until its deferred deletion is delivered, which the tests do explicitly before they
 * look for a null pointer.
 */
#include "platform/VbTimer.h"
#include "shell/dlgAbout.h"
#include "tests/about/CreditsFixture.h"
#include "tests/shell/MainWindowFixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

namespace {

class AboutBoxTest : public CreditsFixture {
protected:
    // Overwrites box without closing the one before, so a test that opens twice closes the first
    // itself. At 15 twips a pixel the 330 pixel stage is 4950 twips wide.
    dlgAbout* Open(bool themeActive = true) {
        box = new dlgAbout(credits, TwipsPerPixel{15, 15}, themeActive);
        box->show();
        return box;
    }
    void ChooseTab(int index) { box->tbsInfo->hwnd()->setCurrentIndex(index); }
    bool InfoControlsVisible() const {
        return box->picLogo->isVisible() && box->picIcon->isVisible() &&
               box->picVersionInfo->isVisible();
    }
    // No event loop runs in these tests, so a pending deleteLater takes effect only when its event
    // is sent like this.
    static void DeleteClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // This body runs before the base class's members are destroyed, so the box goes while the
    // credits player, pump and clock it depends on still exist.
    ~AboutBoxTest() override {
        if (box)
            box->close();
        DeleteClosed();
    }

    QPointer<dlgAbout> box;
};

TEST_F(AboutBoxTest, ShowsItsTextsAndTheCreditsList) {
    Open();
    EXPECT_EQ(box->windowTitle(), "Info");
    ASSERT_EQ(box->tbsInfo->Tabs(), 2);
    EXPECT_EQ(box->tbsInfo->hwnd()->tabText(0), "Info");
    EXPECT_EQ(box->tbsInfo->hwnd()->tabText(1), "Credits");
    EXPECT_EQ(box->Cmd_Control[0]->text(), "S&chließen");
    EXPECT_TRUE(box->Cmd_Control[0]->isDefault());
    EXPECT_TRUE(QRegularExpression("^Quorvel Dovadarav \\d+\\.\\d+\\.\\d+$")
                    .match(dlgAbout::VersionText())
                    .hasMatch())
        << dlgAbout::VersionText().toStdString();
    EXPECT_TRUE(dlgAbout::VersionText().startsWith(dlgAbout::ShortVersionText() + "."));

    // A heading, nine roles with their names, a heading, three names, the
    // closing entry with the version.
    const QStringList& list = credits.CreditEntries;
    // 1 empty element + 1 heading + 9 roles + 1 heading + 3 names + 1 closing entry = 16.
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list[0], "");
    for (int i : {1, 11})
        EXPECT_TRUE(list[i].startsWith("\\u")) << i;
    for (int i = 2; i <= 10; ++i) {
        const QStringList lines = list[i].split("\r\n");
        EXPECT_GE(lines.size(), 2) << i;
        EXPECT_TRUE(lines[0].endsWith(':')) << i;
    }
    for (int i = 12; i <= 14; ++i)
        EXPECT_FALSE(list[i].contains("\r\n") || list[i].startsWith('\\')) << i;
    EXPECT_TRUE(list[15].startsWith(dlgAbout::ShortVersionText() + "\r\n"));
    // The two-character sequence backslash and n must not survive; AddCredit turns it into a
    // carriage return and line feed.
    EXPECT_FALSE(list.join("").contains("\\n"));
}

// Traced for 15 twips without borders: the strip at 120,120 is 4950 + 240 = 5190 wide and 3000 +
// 525 = 3525 high, the button area starts at 120 + 3525 + 180 = 3825, and the form comes to 5430
// by 4440.
TEST(AboutBoxLayout, TheStripFitsTheStageAndTheButtonEndsAtTheRightEdge) {
    struct Case {
        int twips, borderX, borderY;
    };
    // The two bordered cases describe the same border, 6 by 30 pixels, at 15 and at 12 twips a
    // pixel.
    for (const Case c : {Case{15, 0, 0}, Case{15, 90, 450}, Case{12, 72, 360}}) {
        const QPoint strip(8 * c.twips, 8 * c.twips);
        const dlgAbout::Layout l = dlgAbout::ComputeLayout(strip, c.borderX, c.borderY, c.twips);
        EXPECT_EQ(l.credits, QRect(strip.x() + 120, strip.y() + 405, 330 * c.twips, 200 * c.twips));
        EXPECT_EQ(l.logoWidth, 330 * c.twips);
        EXPECT_EQ(l.tabStrip, QRect(strip, QSize(330 * c.twips + 240, 200 * c.twips + 525)));
        // QRect::bottom() is the last row inside the rectangle, hence the 1 added before the gap
        // of 12 pixels.
        EXPECT_EQ(l.areaTop, l.tabStrip.bottom() + 1 + 12 * c.twips);
        EXPECT_EQ(l.height, l.areaTop + 615 + c.borderY);
        EXPECT_EQ(l.width, 2 * strip.x() + l.tabStrip.width() + c.borderX);
        // The close button (6960 + 1575 in the strip) ends 120 twips from the edge.
        EXPECT_EQ(l.width - c.borderX - (l.areaLeft + 6960 + 1575), 120);
    }
}

TEST_F(AboutBoxTest, TheFormTakesTheLayoutInPixels) {
    Open();
    // The first layout case divided by 15: 5190 / 15 = 346 and 3525 / 15 = 235; the form's 5430 by
    // 4440 twips become 362 by 296 pixels below.
    EXPECT_EQ(box->tbsInfo->hwnd()->geometry(), QRect(8, 8, 346, 235));
    EXPECT_EQ(box->picCredits->geometry(), QRect(16, 35, 330, 200));
    EXPECT_EQ(box->picLogo->width(), 330);
    EXPECT_EQ(box->size(), QSize(362, 296));
    EXPECT_EQ(box->Pic_ButtonArea->geometry().bottom() + 1, box->height());
    // The button's geometry is relative to the button area, so it is moved by the area's position
    // before it is compared with the form's width. The 120 twips left over are 8 pixels.
    const QRect button = box->Cmd_Control[0]->geometry().translated(box->Pic_ButtonArea->pos());
    EXPECT_EQ(box->width() - (button.right() + 1), 8);
    EXPECT_FALSE(box->picCredits->isVisible());
    EXPECT_TRUE(InfoControlsVisible());
}

// The flag chooses between two frames: false gives the picture box its own border, true draws the
// outline into the logo's pixels. Each half also checks that the other frame is absent.
TEST_F(AboutBoxTest, TheLogoIsOutlinedUnderTheDesktopsStyleAndFramedWithoutIt) {
    Open(false);
    EXPECT_TRUE(box->picLogo->HasBorder());
    EXPECT_NE(box->picLogo->Surface().pixelColor(0, 0), dlgAbout::kLogoOutline);
    box->close();
    Open(true);
    EXPECT_FALSE(box->picLogo->HasBorder());
    const QImage& logo = box->picLogo->Surface();
    for (QPoint corner :
         {QPoint(0, 0), QPoint(logo.width() - 6, 0), QPoint(0, box->picLogo->ScaleHeight() - 1)})
        EXPECT_EQ(logo.pixelColor(corner), dlgAbout::kLogoOutline)
            << corner.x() << "," << corner.y();
    // The icon keeps only its own pixels.
    EXPECT_FALSE(box->picIcon->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(box->picIcon->mask().contains(QPoint(16, 16)));
}

TEST_F(AboutBoxTest, CreditsStartHalfASecondAfterTheTabAndStopOnInfo) {
    Open();
    ChooseTab(1);
    EXPECT_FALSE(InfoControlsVisible());
    EXPECT_TRUE(box->picCredits->isVisible());
    EXPECT_TRUE(box->tmrStartCredits->Enabled());
    EXPECT_EQ(box->tmrStartCredits->Interval(), 500);
    // Switching to Info while the first entry fades out.
    bool stopped = false;
    double stoppedAt = 0;
    pump.OnSleep = [&] {
        // An entry of up to 50 characters rests at most 2.2 s and then fades for 1 s, so 2.4 s
        // falls into its fade.
        if (!stopped && credits.CreditsRunning && Elapsed() > 2.4) {
            ChooseTab(0);
            stopped = true;
            stoppedAt = Elapsed();
        }
    };
    // The box starts the play itself, not through Play(), so the origin for Elapsed() has to be
    // set here.
    start = clock.now;
    box->tmrStartCredits->Tick();
    EXPECT_FALSE(box->tmrStartCredits->Enabled());
    EXPECT_TRUE(stopped);
    // The clock has not moved since the tab changed, so no further frame was waited for.
    EXPECT_DOUBLE_EQ(Elapsed(), stoppedAt);
    EXPECT_FALSE(credits.CreditsRunning);
    EXPECT_FALSE(box->picCredits->isVisible());
    EXPECT_TRUE(InfoControlsVisible());
}

TEST_F(AboutBoxTest, TheButtonUnloadsTheBox) {
    Open();
    // Choosing the credits tab arms the start timer, which gives the close something to disarm.
    ChooseTab(1);
    box->Cmd_Control[0]->click();
    EXPECT_FALSE(box->isVisible());
    // The box can still be read here because its deletion is only pending; its tab strip is
    // already gone.
    EXPECT_FALSE(box->tbsInfo);
    EXPECT_FALSE(box->tmrStartCredits->Enabled());
    DeleteClosed();
    EXPECT_TRUE(box.isNull());
}

TEST_F(AboutBoxTest, ClosingWhileTheCreditsPlayEndsThemBeforeTheBoxGoes) {
    Open();
    ChooseTab(1);
    bool closedWhilePlaying = false, aliveAfterClose = false;
    pump.OnSleep = [&] {
        // Closes once only, after 50 steps of 10 ms, when the play is well under way.
        if (closedWhilePlaying || Elapsed() < 0.5)
            return;
        box->close();
        closedWhilePlaying = true;
        // The box stays until the play has returned from its frame.
        DeleteClosed();
        // Recorded here and checked after Tick, since by then the box may be deleted at the next
        // delivery.
        aliveAfterClose = !box.isNull();
    };
    start = clock.now;
    box->tmrStartCredits->Tick();
    EXPECT_TRUE(closedWhilePlaying);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_FALSE(credits.CreditsRunning);
    DeleteClosed();
    EXPECT_TRUE(box.isNull());
}

class AboutFromMainWindow : public MainWindowFixture {};

// A second click must return the same box while it is open. After closing, AboutBox() turns null
// only once the deferred deletion has been delivered, and the next click then makes a new box.
TEST_F(AboutFromMainWindow, InfoShowsOneAboutBox) {
    EXPECT_EQ(Form().AboutBox(), nullptr);
    Form().tlbMain_ButtonClick("Info");
    QPointer<dlgAbout> first = Form().AboutBox();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    // A window of its own that stands for the main window (out of the taskbar).
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->parentWidget(), &Form());
    EXPECT_TRUE(FormRegistry::Instance().IsLoaded("dlgAbout", &app));
    Form().tlbMain_ButtonClick("Info");
    EXPECT_EQ(Form().AboutBox(), first.data());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form().AboutBox(), nullptr);
    Form().tlbMain_ButtonClick("Info");
    EXPECT_NE(Form().AboutBox(), nullptr);
}

} // namespace
