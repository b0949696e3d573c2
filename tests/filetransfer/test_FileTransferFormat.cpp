/*
 * Checks the texts and numbers of the transfer window as plain functions: values go in as
 * arguments and the result is compared at once, with no window, clock or transport. The cases sit
 * in tables whose loops print the failing input, and they lie on the borders where rounding or the
 * unit changes. Grouped decimals depend on the process-wide default locale, so those tests run
 * under a German fixture.
 */
#include "chat/FileTransferFormat.h"

#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace fmt = FileTransferFormat;

namespace {
// The user's number format is German here: "." groups, "," decimals.
class GermanNumbers : public ::testing::Test {
protected:
    // QLocale() takes the current default, which later tests in the same process share; without
    // saving it here and putting it back in TearDown, the German separators would leak into them.
    void SetUp() override {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};
} // namespace

// An amount is (bytes - 37) / 1024 with two decimals, and a count below 37 gives 0 instead of a
// negative amount. For 1037 that is 1000 / 1024 = 0.9766, shown as 0,98.
TEST_F(GermanNumbers, AmountsAreKilobytesOfTheFileWithoutTheTrailer) {
    const struct {
        int32_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0,00 kB"},    // below the trailer: nothing of the file yet
        {37, "0,00 kB"},   // the trailer alone
        {1037, "0,98 kB"}, // a file of 1000 bytes
        {1061, "1,00 kB"}, // exactly 1 KiB
        {37 + 1024 * 1024, "1.024,00 kB"},
        {37 + 5, "0,00 kB"}, // 0.0049 rounds down
        {37 + 6, "0,01 kB"}, // 0.0059 rounds up
        {2147483647, "2.097.151,96 kB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::KiloBytes(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
}

// The rate divides the raw count: 1037 / 1024 = 1.013 gives 1,01, where the amount for the same
// count is 0,98.
TEST_F(GermanNumbers, SpeedCountsEveryByteMoved) {
    EXPECT_EQ(fmt::Speed(2048, 1), "2,00 kB/s");
    EXPECT_EQ(fmt::Speed(1037, 1), "1,01 kB/s"); // the trailer is not left out
    EXPECT_EQ(fmt::Speed(10 * 1024 * 1024, 4), "2.560,00 kB/s");
    EXPECT_EQ(fmt::Speed(1, 3600), "0,00 kB/s");
}

// Minutes are cut, not rounded, so 119 s is still 1 Min, and no hours are formed: 7199 s is 119
// Min.
TEST(FileTransferFormat, DurationsAreSecondsUpTo60ThenWholeMinutes) {
    const struct {
        qint64 seconds;
        const char* shown;
    } cases[] = {{0, "0 Sek"},  {45, "45 Sek"}, {60, "60 Sek"}, {61, "1 Min"},
                 {75, "1 Min"}, {119, "1 Min"}, {120, "2 Min"}, {7199, "119 Min"}};
    for (const auto& c : cases)
        EXPECT_EQ(fmt::Duration(c.seconds), c.shown) << c.seconds;
}

// The rest is elapsed * (length - bytes) / bytes, rounded half to even: 3 * 5 / 2 = 7.5 gives 8.
// With 0 bytes there is nothing to divide by, so -1 stands for no estimate. The last case, 600 *
// 2147483646, needs a 64-bit result.
TEST(FileTransferFormat, RemainingTimeFollowsTheRateSoFar) {
    const struct {
        qint64 elapsed;
        int32_t bytes, length;
        qint64 rest;
    } cases[] = {
        {10, 0, 1037, -1},   // nothing moved: no rate
        {0, 500, 1000, 0},   // the first report
        {10, 500, 1000, 10}, // half in 10 s: 10 s more
        {3, 2, 7, 8},        // 7.5 is taken to the even 8
        {5, 2, 7, 12},       // 12.5 to the even 12
        {9, 1000, 1000, 0},  // complete
        {600, 1, 2147483647, 1288490187600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::RemainingSeconds(c.elapsed, c.bytes, c.length), c.rest)
            << c.elapsed << " " << c.bytes << " " << c.length;
}

// The share uses raw counts, trailer included: 3 of 200 is 1.5 and gives 2. Caption and bar must
// round alike, or the window would show two different shares.
TEST(FileTransferFormat, CaptionAndBarShowTheShareMoved) {
    const struct {
        int32_t bytes, length;
        const char* caption;
        int32_t bar;
    } cases[] = {
        {0, 1037, "0% - bob - Dateitransfer", 0},
        {1, 200, "0% - bob - Dateitransfer", 0}, // 0.5 to the even 0
        {3, 200, "2% - bob - Dateitransfer", 2}, // 1.5 to the even 2
        {1037, 1037, "100% - bob - Dateitransfer", 100},
        {5, 0, "0% - bob - Dateitransfer", 0}, // no length announced
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt::ProgressCaption("bob", c.bytes, c.length), c.caption) << c.bytes;
        EXPECT_EQ(fmt::BarValue(100, c.bytes, c.length), c.bar) << c.bytes;
    }
    EXPECT_EQ(fmt::Caption("bob"), "bob - Dateitransfer");
}

TEST(FileTransferFormat, ABoxTextNamesTheMemberInDoubledQuotes) {
    EXPECT_EQ(fmt::Declined("bob"), "''bob'' hat den Dateitransfer abgelehnt.");
    EXPECT_EQ(fmt::Failed("bob"), "Es ist ein Fehler beim Dateitransfer mit ''bob'' aufgetreten.");
    EXPECT_EQ(fmt::ReallyAbort("bob"),
              "Möchten Sie den Datetransfer mit ''bob'' wirklich abbrechen?");
}

// The sender's destination is its own file; the receiver's is always a bare
// name inside the download folder.
TEST(FileTransferFormat, DestinationOfEachSide) {
    // A received name is cut after its last slash, backslash or drive colon; if nothing, "." or
    // ".." is left, the destination is empty. Control characters become "_", and the long name
    // shrinks to 236 + 4 = 240 characters with its suffix kept.
    const QString folder = "/home/u/Dokumente/Meine empfangenen Dateien/";
    const QString longName = QString(300, u'n') + ".txt";
    const struct {
        bool sending;
        QString name, destination;
    } cases[] = {
        {true, "/home/u/x.txt", "/home/u/x.txt"},
        {true, "x.txt", folder + "x.txt"},
        {false, "report.txt", folder + "report.txt"},
        {false, "C:\\Dokumente\\report.txt", folder + "report.txt"},
        {false, "C:report.txt", folder + "report.txt"},
        {false, "../../.bashrc", folder + ".bashrc"},
        {false, "a/b", folder + "b"},
        {false, "/etc/passwd", folder + "passwd"},
        {false, "", ""},
        {false, ".", ""},
        {false, "..", ""},
        {false, "a/..", ""},
        {false, "a/", ""},
        {false, QString("bad\x01\tname\x1b[2J.txt"), folder + "bad__name_[2J.txt"},
        {false, longName, folder + QString(236, u'n') + ".txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::Destination(c.sending, c.name, folder), c.destination)
            << c.name.toStdString();
}
