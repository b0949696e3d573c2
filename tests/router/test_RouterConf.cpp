/*
 * Checks how a router is recognized by its start page and how the component name found that way
 * leads to a plugin file. RouterConf::Match compares the page with the lines of a configuration
 * file and updates a RouterInfo in place. Most cases write their own file; one test uses the
 * installed file and passes its component names on to ComponentRegistry. The last test checks the
 * registry alone, with names that it must refuse.
 */
#include "platform/ComponentRegistry.h"
#include "platform/UserPaths.h"
#include "router/RouterConf.h"
#include "router/RouterInfo.h"
#include "tests/router/RouterTestSupport.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every field is filled, so a test can tell a record left alone from one that was changed or
// cleared.
const RouterInfo kStart{"Unknown", "192.168.0.1", "http://192.168.0.1", "null"};

// Works on a copy of kStart, so a result equal to kStart means that no line matched.
RouterInfo MatchFile(const QString& path, const QString& page) {
    RouterInfo info = kStart;
    RouterConf::Match(path, page, info);
    return info;
}

struct ConfCase {
    const char* name;
    // Raw bytes, since the file's encoding is part of the test: the AnsiText case holds single
    // bytes such as E4 that are not valid UTF-8. The page is already decoded text.
    QByteArray conf;
    QString page;
    const char* model; // nullptr: no line matches
    // Not read when model is nullptr.
    const char* configObj;
};

class RouterConfLines : public ::testing::TestWithParam<ConfCase> {};

TEST_P(RouterConfLines, TheLastMatchingLineNamesTheRouter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("router.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().conf);
    file.close();
    const RouterInfo info = MatchFile(path, GetParam().page);
    const ConfCase& c = GetParam();
    // The expected text is UTF-8, so the file's single byte E4 must come out as the same character
    // as C3 A4 here.
    EXPECT_EQ(info.Model, c.model ? QString::fromUtf8(c.model) : kStart.Model);
    EXPECT_EQ(info.ConfigObj, c.model ? QString::fromUtf8(c.configObj) : kStart.ConfigObj);
    // Matching fills in only the model and the component name; the address and URL found earlier
    // must survive it.
    EXPECT_EQ(info.IP, kStart.IP);
    EXPECT_EQ(info.URL, kStart.URL);
}

// Holds both "DRV1200" and "Meridan AG", so two lines can match the same page and the order of the
// lines decides.
const QString kPage = "<html><title>DRV1200 Setup</title><p>Meridan AG</p></html>";

// A line reads model;component;text, and the text is searched for in the page. In
// TwoMatchesTheLaterWins line A matches "Meridan AG" first, then line B matches "DRV1200" and
// replaces both fields; line C finds nothing and changes nothing. In AnsiText the literal is split
// before the "e" because a hex escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouterConfLines,
    ::testing::Values(
        ConfCase{"Empty", "", kPage, nullptr, nullptr},
        ConfCase{"UnknownModel", "Other;Other.cRouter;FRX 7170\r\n", kPage, nullptr, nullptr},
        ConfCase{"OneMatch", "A;Korrin.cRouter;Meridan AG\r\nB;Dovrel.cRouter;XYZ\r\n", kPage, "A",
                 "Korrin.cRouter"},
        ConfCase{"TwoMatchesTheLaterWins",
                 "A;Korrin.cRouter;Meridan AG\r\nB;Dovrel.cRouter;DRV1200\r\nC;X;nothing\r\n",
                 kPage, "B", "Dovrel.cRouter"},
        ConfCase{"CaseCounts", "A;Korrin.cRouter;meridan ag\r\n", kPage, nullptr, nullptr},
        ConfCase{"EmptyTextMatchesAnyPage", "A;Korrin.cRouter;\r\n", kPage, "A", "Korrin.cRouter"},
        ConfCase{"EmptyTextDoesNotMatchAnEmptyPage", "A;Korrin.cRouter;\r\n", "", nullptr, nullptr},
        ConfCase{"ShortAndEmptyLinesAreSkipped",
                 "no separator\r\n\r\nA;Korrin.cRouter\r\n;\r\nB;Dovrel.cRouter;DRV1200", kPage,
                 "B", "Dovrel.cRouter"},
        ConfCase{"FurtherFieldsAreIgnored", "A;Dovrel.cRouter;DRV1200;Meridan;x\r\n", kPage, "A",
                 "Dovrel.cRouter"},
        ConfCase{"UnixAndOldMacLineEnds", "A;Korrin.cRouter;Meridan AG\nB;Dovrel.cRouter;DRV1200\r",
                 kPage, "B", "Dovrel.cRouter"},
        ConfCase{"AnsiText",
                 "Fritz\xe4;Korrin.cRouter;Gr\xfc\xdf"
                 "e\r\n",
                 QString::fromUtf8("<p>Grüße</p>"), "Fritz\xc3\xa4", "Korrin.cRouter"},
        // The record carries the name as the file has it; only the component
        // registry turns a name into a module, and it knows none of these.
        ConfCase{"HostileProgIdIsOnlyText", "A;../../../tmp/evil.so;DRV1200\r\n", kPage, "A",
                 "../../../tmp/evil.so"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second path is a directory: it exists but can't be read as a file.
TEST(RouterConf, AMissingOrUnreadableFileMatchesNothing) {
    QTemporaryDir dir;
    EXPECT_EQ(MatchFile(dir.filePath("router.conf"), kPage), kStart);
    EXPECT_EQ(MatchFile(dir.path(), kPage), kStart);
}

TEST(RouterConf, TheInstalledFileNamesTheTwoPluginsByTheirStartPages) {
    const QString path = UserPaths::InstallDataFolder() + "router.conf";
    // Checked first, because a missing file would only show up below as pages that match nothing.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const RouterInfo korrin = MatchFile(path, "<h1>Meridan AG</h1>");
    const RouterInfo dovrel = MatchFile(path, "<title>DRV1200</title>");
    EXPECT_EQ(korrin.ConfigObj, "Korrin.cRouter");
    EXPECT_EQ(dovrel.ConfigObj, "Dovrel.cRouter");
    EXPECT_NE(korrin.Model, dovrel.Model);
    EXPECT_EQ(MatchFile(path, "<title>Some other router</title>"), kStart);
    // Ties the two tables together: a component name in the installed file is of use only if the
    // registry knows it under exactly that plugin.
    EXPECT_TRUE(ComponentRegistry::ModulePath(korrin.ConfigObj).endsWith("/libKorrin.so"));
    EXPECT_TRUE(ComponentRegistry::ModulePath(dovrel.ConfigObj).endsWith("/libDovrel.so"));
}

// Upper and lower case don't matter, as "dovrel.crouter" shows, but otherwise the whole name must
// fit. Added spaces, line ends, paths and file suffixes are not trimmed away; they make the name
// unknown, and the result is empty.
TEST(ComponentRegistry, KnowsOnlyTheTwoPluginsAndNeverAFileName) {
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(ComponentRegistry::ModulePath("Korrin.cRouter"), folder + "/libKorrin.so");
    EXPECT_EQ(ComponentRegistry::ModulePath("dovrel.crouter"), folder + "/libDovrel.so");
    for (const char* name :
         {"", "null", "Router.cRouter", "Korrin", "libKorrin.so", "Korrin.cRouter ",
          " Korrin.cRouter", "Korrin.cRouter\n", "Korrin.cRouter/../../x", "../Korrin.cRouter",
          "/usr/lib/x86_64-linux-gnu/libc.so.6", "./libDovrel.so", "Dovrel.cRouter.so",
          "Kestrune.ProgressBar"}) {
        EXPECT_EQ(ComponentRegistry::ModulePath(name), "") << name;
    }
    // The null character is appended separately because a plain string literal would end at it,
    // and the test would then pass a valid name.
    EXPECT_EQ(ComponentRegistry::ModulePath(QString("Korrin.cRouter") + QChar(0)), "");
}

} // namespace
