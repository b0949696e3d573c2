/*
 * Runs modSettings against a real settings file inside a private home. The calls under test go
 * through settings, while Stored and Store reach the same file directly through ini, so a test can
 * tell what a call returned from what it left on disk. Reading and writing depend on the store
 * that InitSettings opens and CloseSettings drops; the fixture opens it once, and a test that
 * closes it must open it again before it can write. The encrypted calls also use a second file,
 * the registry store, where their key lies.
 */
#include "platform/Ini.h"
#include "platform/VbError.h"
#include "shell/App.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // By the time this body runs, the members below are built, so the empty path resolves inside
    // the private home.
    SettingsTest() { app.modSettings.InitSettings({}); }

    // The fallback is a text that no test stores, so it stands for a missing key.
    QString Stored(const char* section, const char* key) {
        return ini::Read(home.SettingsFile(), section, key, "<none>");
    }
    // A failed ASSERT_TRUE leaves only this helper: the test is marked as failed but goes on.
    void Store(const char* section, const char* key, const QString& value) {
        QDir().mkpath(QFileInfo(home.SettingsFile()).path());
        ASSERT_TRUE(ini::Write(home.SettingsFile(), section, key, value));
    }

    // Members are built from top to bottom and destroyed in reverse. The home must therefore stay
    // first, so that it is in place before App is made and outlives it; fakes must precede app,
    // which takes from it.
    PrivateHome home;
    TestFakes fakes;
    App app{fakes.Take()};
    modSettings& settings = app.modSettings;
};

TEST_F(SettingsTest, PathsLieInTheXdgFoldersAndBothFoldersAreMade) {
    EXPECT_EQ(settings.GetUserPath(), home.Path() + "/xdg_config_home/Quorvel/Dovadarav/");
    EXPECT_EQ(settings.Settings->IniPath(), home.SettingsFile());
    EXPECT_TRUE(settings.GetFileTransferPath().endsWith("/Meine empfangenen Dateien/"));
    EXPECT_TRUE(QFileInfo(settings.GetUserPath()).isDir());
    EXPECT_TRUE(QFileInfo(settings.GetFileTransferPath()).isDir());
}

TEST_F(SettingsTest, AFreshUserReadsTheDefaultAndFindsItWrittenBack) {
    // InitSettings makes the folders but no file. It is the read below that creates it, by writing
    // the default back.
    EXPECT_FALSE(QFile::exists(home.SettingsFile()));
    EXPECT_EQ(settings.ReadSetting("Connection", "Max"), "1000");
    EXPECT_EQ(Stored("Connection", "Max"), "1000");
}

TEST_F(SettingsTest, AnEmptyStoredValueRevertsToItsDefault) {
    Store("Connection", "Max", "");
    // Opening with WriteOnly truncates what Store left. Writing the raw bytes guarantees that both
    // keys are present with nothing after the equals sign, however ini::Write treats an empty
    // text.
    QFile f(home.SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Connection]\nMax=\n[Proxy]\nServer=\n");
    f.close();
    EXPECT_EQ(settings.ReadSetting("Connection", "Max"), "1000");
    EXPECT_EQ(Stored("Connection", "Max"), "1000");
    EXPECT_EQ(settings.ReadSetting("Proxy", "Server"), "127.0.0.1");
}

// This key has no row in the defaults table, so there is nothing to write back and the read leaves
// no trace.
TEST_F(SettingsTest, AKeyWithoutDefaultReadsEmptyAndIsNotWritten) {
    EXPECT_EQ(settings.ReadSetting("Sound", "GotStateMsg"), "");
    EXPECT_EQ(Stored("Sound", "GotStateMsg"), "<none>");
}

TEST_F(SettingsTest, StoredValuesAreReadWhole) {
    // The lengths lie just below, at and well above 100 characters, so a value cut near that size
    // would show.
    for (int length : {99, 100, 250}) {
        const QString value(length, u'v');
        Store("Messages", "Away", value);
        EXPECT_EQ(settings.ReadSetting("Messages", "Away"), value) << length;
    }
}

TEST_F(SettingsTest, TheDefaultsTableHasItsFiftyRowsAndExactLookup) {
    EXPECT_EQ(modSettings::Defaults.size(), 50u);
    EXPECT_STREQ(modSettings::Defaults.front().key, "Position\\Left");
    EXPECT_STREQ(modSettings::Defaults.back().key, "Messages\\Busy");
    QSet<QString> keys;
    for (const auto& d : modSettings::Defaults)
        keys.insert(QString::fromUtf8(d.key));
    // The set drops duplicates, so 50 entries for 50 rows prove that no key occurs twice.
    EXPECT_EQ(keys.size(), 50);
    struct Case {
        const char* key;
        const char* expected;
    };
    // A lookup key is section and key joined by a backslash, compared with case: "Position\Left"
    // gives 3000, "position\left" gives nothing. A key without a row gives the empty text, not an
    // error.
    for (const Case& c :
         {Case{"Position\\Left", "3000"}, Case{"position\\left", ""}, Case{"Position\\Nothing", ""},
          Case{"Sound\\GotMsg", "1,sound\\gotmsg.wav"}, Case{"Sound\\GotStateMsg", ""},
          Case{"TransWin\\AutoClose", ""},
          Case{"Messages\\LongAway", "Ich bin mal für längere Zeit weg"}})
        EXPECT_EQ(modSettings::GetDefaultSetting(QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.expected))
            << c.key;
}

TEST_F(SettingsTest, WriteSettingIgnoresAnEmptySectionOrKey) {
    settings.WriteSetting("", "Max", "5");
    settings.WriteSetting("Connection", "", "5");
    // No file at all shows that both calls returned without writing, and they do so silently,
    // since an exception would fail the test.
    EXPECT_FALSE(QFile::exists(home.SettingsFile()));
}

TEST_F(SettingsTest, WritingTheEmptyTextRemovesTheKey) {
    settings.WriteSetting("User", "Name", "alice");
    EXPECT_EQ(Stored("User", "Name"), "alice");
    settings.WriteSetting("User", "Name", "");
    EXPECT_EQ(Stored("User", "Name"), "<none>");
    EXPECT_EQ(settings.ReadSetting("User", "Name"), "");
}

TEST_F(SettingsTest, ANickCannotInjectLinesIntoTheFile) {
    settings.WriteSetting("User", "Name", "alice");
    // Written as it stands, this name would end its line and start a Proxy section of its own. The
    // call must throw before it touches the file, so the old name survives.
    EXPECT_THROW(settings.WriteSetting("User", "Name", "bob\r\n[Proxy]\r\nEnabled=1"), VbError);
    EXPECT_EQ(Stored("User", "Name"), "alice");
    EXPECT_EQ(Stored("Proxy", "Enabled"), "<none>");
}

TEST_F(SettingsTest, ClosingSavesStateAndPlacementUnlessMinimised) {
    struct Case {
        MainWindowPlacement placement;
        const char* state;
        const char* left;
        const char* width;
    };
    // The first number of a placement is stored as State, the second as Left and the fourth as
    // Width. In the second row the state is 1, so 15 and 3015 are dropped and the seeded 3000 and
    // 2900 stay. The last row shows that a fraction is kept and written with a point.
    const Case cases[] = {
        {{0, 1500, 1200, 3000, 6000}, "0", "1500", "3000"},
        {{1, 15, 15, 3015, 6015}, "1", "3000", "2900"}, // minimised: placement kept
        {{2, 0, 0, 19200, 14400}, "2", "0", "19200"},
        {{0, 1500.5f, 0, 3000, 6000}, "0", "1500.5", "3000"},
    };
    for (const Case& c : cases) {
        // Seeded again in each round, because the round before may have overwritten both values.
        Store("Position", "Left", "3000");
        Store("Position", "Width", "2900");
        // CloseSettings dropped the store in the round before, so without this call the next close
        // would have none to save to.
        settings.InitSettings({});
        settings.CloseSettings(c.placement);
        EXPECT_EQ(Stored("WindowMode", "State"), c.state);
        EXPECT_EQ(Stored("Position", "Left"), c.left);
        EXPECT_EQ(Stored("Position", "Width"), c.width);
        EXPECT_FALSE(settings.Settings);
    }
}

TEST_F(SettingsTest, AfterClosingReadsGiveDefaultsAndWritesFail) {
    settings.CloseSettings({});
    // Taken after closing, because closing itself may write state and placement. The comparison at
    // the end then covers just the read and the refused write.
    const QByteArray before = [&] {
        QFile f(home.SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The default comes from the table without a store, and the unchanged file shows that it is
    // not written back.
    EXPECT_EQ(settings.ReadSetting("Connection", "BandWidthUL"), "128");
    EXPECT_THROW(settings.WriteSetting("Connection", "Max", "5"), VbError);
    QFile f(home.SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SettingsTest, AnUnwritableStoreStillReadsDefaultsAndReportsWrites) {
    // The parent folder does not exist, so nothing can be stored. A read must still hand out the
    // default without throwing, whereas an explicit write has to report the failure.
    settings.InitSettings(home.Path() + "/no/such/folder/settings.ini");
    EXPECT_EQ(settings.ReadSetting("Proxy", "Port"), "8080");
    EXPECT_THROW(settings.WriteSetting("Proxy", "Port", "1"), VbError);
}

TEST_F(SettingsTest, TheEncryptedPairRoundTripsAndKeepsTheClearTextOutOfTheFile) {
    // Mixes a character outside ASCII with signs that have a meaning in an ini file.
    const QString secret = QString::fromUtf8("geheim €|=;[x]");
    settings.WriteEncryptedSetting("User", "Password", secret);
    const QString stored = Stored("User", "Password");
    EXPECT_NE(stored, "<none>");
    EXPECT_FALSE(stored.contains("geheim"));
    EXPECT_EQ(settings.ReadEncryptedSetting("User", "Password"), secret);
    // The key lies in the registry store, readable by the user alone.
    const QString registry = home.Path() + "/xdg_config_home/Quorvel/registry.ini";
    // The mask spans the read, write and execute bits of owner, user, group and others, so
    // equality also proves that the group, other and execute bits are clear.
    EXPECT_EQ(QFileInfo(registry).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile f(registry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("ConfigKey"));
}

TEST_F(SettingsTest, TheEncryptedPairEdgeCases) {
    settings.WriteEncryptedSetting("User", "Password", "x");
    settings.WriteEncryptedSetting("User", "Password", "");
    EXPECT_EQ(Stored("User", "Password"), "<none>"); // the empty text removes the key
    EXPECT_EQ(settings.ReadEncryptedSetting("User", "Password"), "");
    // An empty section or key is ignored here just as in WriteSetting.
    settings.WriteEncryptedSetting("", "Password", "x");
    settings.WriteEncryptedSetting("User", "", "x");
    EXPECT_EQ(Stored("User", "Password"), "<none>");
    Store("Proxy", "Password", "{{{{"); // does not decode
    EXPECT_EQ(settings.ReadEncryptedSetting("Proxy", "Password"), "");
}

TEST_F(SettingsTest, WithoutTheRegistryKeyAStoredValueReadsDecodedOnly) {
    // No encrypted write came first. The four Base64 characters decode to the three bytes of
    // "abc", which are returned as they are.
    Store("User", "Password", "YWJj"); // "abc"
    EXPECT_EQ(settings.ReadEncryptedSetting("User", "Password"), "abc");
}

} // namespace
