/*
 * Checks the credits player: first the timing, placing and marker functions on fixed figures, then
 * the entry list and whole plays. A play blocks until it ends, and each pump sleep moves the
 * manual clock by 10 ms, so its length can be compared exactly. Tests look at the stage or
 * interfere with the play through pump.OnSleep, which runs after the clock has moved.
 */
#include "tests/about/CreditsFixture.h"

#include <QPointer>

namespace {

struct SecondsCase {
    int characters;
    double seconds;
};

// The rounded figure is added to a base of 2 s: 50 characters give 0.25, rounded to 0.2, so 2.2 s;
// 150 give 0.75, rounded to 0.8, so 2.8 s.
TEST(CreditsTiming, AnEntryRestsLongerTheLongerItIs) {
    // characters / 200 rounded to one decimal, halves to the even digit.
    const SecondsCase cases[] = {{0, 2.0},   {1, 2.0},   {50, 2.2}, {100, 2.5},
                                 {150, 2.8}, {250, 3.2}, {400, 4.0}};
    for (const SecondsCase& c : cases)
        EXPECT_DOUBLE_EQ(modCredits::ShowSeconds(QString(c.characters, 'x')), c.seconds)
            << c.characters;
}

// The entry ends in a backslash and an n, which AddCredit replaces in the caller's own string with
// two other characters. The length stays 98 + 2 = 100, and 100 / 200 adds 0.5 s.
TEST_F(CreditsFixture, ALineBreakCountsTwoCharacters) {
    QString text = QString(98, 'x') + "\\n";
    credits.AddCredit(text);
    EXPECT_EQ(text.size(), 100);
    EXPECT_DOUBLE_EQ(modCredits::ShowSeconds(text), 2.5);
}

struct FrameCase {
    double elapsed;
    int slideAlpha;
    double offset; // on a stage 330 pixels wide
    int fadeAlpha;
};

TEST(CreditsTiming, HalvesMeetAfterFourTenthsAndShowFullyAfterTwoSeconds) {
    // The slide alpha grows to 255 over 2 s, the offset to half the stage over 0.4 s, and the fade
    // alpha falls from 255 to 0 within 1 s; past those times each stays at its end value. At 0.2 s
    // that is 25.5, rounded to 26, then 82.5 to 82, and 204.
    const FrameCase cases[] = {
        {0.0, 0, 0, 255},    {0.2, 26, 82, 204},                      // 82.5 rounds to the even 82
        {0.4, 51, 165, 153}, {0.5, 64, 165, 128}, {1.0, 128, 165, 0}, // 127.5 to 128
        {1.2, 153, 165, 0},  {2.0, 255, 165, 0},  {2.7, 255, 165, 0},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(modCredits::SlideAlpha(c.elapsed), c.slideAlpha) << c.elapsed;
        EXPECT_DOUBLE_EQ(modCredits::SlideOffset(330, c.elapsed), c.offset) << c.elapsed;
        EXPECT_EQ(modCredits::FadeAlpha(c.elapsed), c.fadeAlpha) << c.elapsed;
    }
    // An odd stage: the halves stop at the half-pixel middle.
    EXPECT_DOUBLE_EQ(modCredits::SlideOffset(329, 1.0), 164.5);
}

TEST(CreditsTiming, RestingPlaceCentresTheEntry) {
    EXPECT_EQ(modCredits::RestingPlace({328, 198}, {103, 34}), QPoint(112, 82)); // 112.5 to 112
    EXPECT_EQ(modCredits::RestingPlace({328, 198}, {100, 33}), QPoint(114, 82)); // 82.5 to 82
    // An entry larger than the stage gets a negative place, (100 - 140) / 2 = -20, and so
    // overhangs equally on both sides.
    EXPECT_EQ(modCredits::RestingPlace({100, 50}, {140, 70}), QPoint(-20, -10));
}

TEST(CreditsList, MarkersSetTheStyleAndAreNotShown) {
    struct Case {
        const char* entry;
        const char* text;
        bool underline, italic;
    };
    // One marker at the very start is taken off. A second one after it, an unknown letter or a
    // marker at the end stays in the text, so the underline and italic markers do not combine.
    const Case cases[] = {
        {"\\uDank an", "Dank an", true, false},     {"\\iKursiv", "Kursiv", false, true},
        {"\\u\\iBeides", "\\iBeides", true, false}, {"Name", "Name", false, false},
        {"\\xName", "\\xName", false, false},       {"Ende\\u", "Ende\\u", false, false},
    };
    for (const Case& c : cases) {
        const modCredits::Styled styled = modCredits::StyleOf(c.entry);
        EXPECT_EQ(styled.text, c.text) << c.entry;
        EXPECT_EQ(styled.underline, c.underline) << c.entry;
        EXPECT_EQ(styled.italic, c.italic) << c.entry;
    }
}

// AddCredit rewrites the string passed to it as well as storing it, so it needs a variable, not a
// literal. Clearing keeps the empty first element.
TEST_F(CreditsFixture, AddedEntriesFollowTheEmptyFirstElement) {
    QString first = "Programmierung:\\nA\\nB";
    credits.AddCredit(first);
    EXPECT_EQ(first, "Programmierung:\r\nA\r\nB");
    QString second = "Dank";
    credits.AddCredit(second);
    EXPECT_EQ(credits.CreditEntries, QStringList({"", "Programmierung:\r\nA\r\nB", "Dank"}));
    credits.ClearCredits();
    EXPECT_EQ(credits.CreditEntries, QStringList({""}));
}

TEST_F(CreditsFixture, EachEntrySlidesInForItsTimeAndFadesOutForOneSecond) {
    QString a(100, 'a'), b(150, 'b');
    credits.AddCredit(a);
    credits.AddCredit(b);
    bool runningWhilePlaying = false;
    // The flag is false again when Play returns, so it has to be collected during the sleeps.
    pump.OnSleep = [&] { runningWhilePlaying = runningWhilePlaying || credits.CreditsRunning; };
    Play();
    EXPECT_TRUE(runningWhilePlaying);
    EXPECT_FALSE(credits.CreditsRunning);
    // 100 characters rest 2.5 s and 150 rest 2.8 s, each followed by 1 s of fading: 7.3 s in all.
    EXPECT_DOUBLE_EQ(Elapsed(), 2.5 + 1.0 + 2.8 + 1.0);
}

// The empty first element is not played: as an entry it would take 2.0 + 1.0 s, but the clock must
// not move at all.
TEST_F(CreditsFixture, AnEmptyListPlaysNothing) {
    Play();
    EXPECT_EQ(clock.now, start);
    EXPECT_FALSE(credits.CreditsRunning);
}

TEST_F(CreditsFixture, ASecondStartWhileTheCreditsPlayDoesNothing) {
    QString entry = "Name";
    credits.AddCredit(entry);
    int nested = 0;
    // Starts at -1 so that the 0 expected below also proves that the nested call was made.
    qint64 nestedTime = -1;
    pump.OnSleep = [&] {
        // Only the first sleep tries the nested start; the outer play then runs on undisturbed for
        // its full 3 s.
        if (nested++ > 0)
            return;
        const qint64 before = clock.now;
        credits.PlayCredits(&stage, &text);
        nestedTime = clock.now - before;
    };
    Play();
    EXPECT_EQ(nestedTime, 0);
    EXPECT_DOUBLE_EQ(Elapsed(), 2.0 + 1.0);
}

// The stage's pixels that differ from its cleared background, by column.
std::vector<int> InkColumns(PictureBox& stage) {
    // An empty box with the same colour, size and picture serves as the reference. Each column is
    // noted once, from left to right, so front() is the leftmost changed column and back() the
    // rightmost.
    PictureBox clean;
    clean.SetBackColor(stage.BackColor());
    clean.resize(stage.size());
    clean.SetPicture(stage.Picture());
    std::vector<int> columns;
    for (int x = 0; x < stage.Surface().width(); ++x)
        for (int y = 0; y < stage.Surface().height(); ++y)
            if (stage.Surface().pixel(x, y) != clean.Surface().pixel(x, y)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST_F(CreditsFixture, TheHalvesComeFromBothSidesAndMeetAtTheRestingPlace) {
    QString entry = "Quorvel";
    credits.AddCredit(entry);
    std::vector<int> early, met;
    pump.OnSleep = [&] {
        // At 0.09 s the halves have covered 0.09 / 0.4 = 22.5% of their way, about 37 of 165
        // pixels.
        if (clock.now - start == 100) // the frame drawn at 0.09 s
            early = InkColumns(stage);
        // At 1 s the halves have met, which takes 0.4 s, and the fade, which begins after at least
        // 2 s, has not started.
        if (clock.now - start == 1000)
            met = InkColumns(stage);
    };
    Play();
    // These must stop the test, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(early.empty());
    ASSERT_FALSE(met.empty());
    const int width = stage.ScaleWidth(), surface = text.Surface().width();
    const int rest = modCredits::RestingPlace(stage.Surface().size(), text.Surface().size()).x();
    // Together, at rest, the two copies cover the entry's place only.
    EXPECT_GE(met.front(), rest);
    EXPECT_LE(met.back(), rest + surface - 1);
    // Early on, one copy is still near the left edge and one near the right.
    EXPECT_LT(early.front(), rest - width / 4);
    EXPECT_GT(early.back(), rest + surface + width / 4);
}

TEST_F(CreditsFixture, StoppingDuringTheFadeOutEndsWithinOneFrame) {
    QString first(100, 'a'), second = "Name";
    credits.AddCredit(first);
    credits.AddCredit(second);
    qint64 stoppedAt = -1;
    pump.OnSleep = [&] {
        // 100 characters rest 2.5 s, so this is 0.3 s into the fade of the first entry.
        if (stoppedAt < 0 && Elapsed() >= 2.5 + 0.3) {
            credits.StopCredits();
            stoppedAt = clock.now;
        }
    };
    Play();
    // No sleep follows the stop, so the second entry never begins.
    EXPECT_EQ(clock.now, stoppedAt);
    EXPECT_FALSE(credits.CreditsRunning);
}

TEST_F(CreditsFixture, AStageThatGoesAwayEndsThePlay) {
    QString entry = "Name";
    credits.AddCredit(entry);
    QPointer<PictureBox> gone = new PictureBox;
    gone->resize(330, 200);
    // Deletes the stage in the first sleep, so the player must notice the loss before it draws
    // again; the clock shows exactly one step.
    pump.OnSleep = [&] { delete gone.data(); };
    start = clock.now;
    credits.PlayCredits(gone, &text);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(clock.now - start, pump.stepMs);
    EXPECT_FALSE(credits.CreditsRunning);
}

} // namespace
