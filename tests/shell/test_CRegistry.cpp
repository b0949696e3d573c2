#include "shell/common/CRegistry.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace reg;

const QString kKey = "Software\\Quorvel\\Quorvel Dovadarav";

class CRegistryTest : public ::testing::Test {
protected:
    // The order of the three members matters: path is built from dir, and registry from path.
    QTemporaryDir dir;
    QString path = dir.filePath("Quorvel/registry.ini");
    CRegistry registry{path};
};

TEST_F(CRegistryTest, TextValueCreatesTheMissingKeyAndReadsBack) {
    EXPECT_EQ(registry.RegKeyExist(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
    // Holds characters with a meaning in an INI file, a non-ASCII one, a trailing blank before a
    // control character, and a backslash; all have to come back unchanged.
    const QString secret = QString::fromUtf8("a=b ;[x] €\\ ") + QChar(0x01);
    EXPECT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "ConfigKey", secret), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegKeyExist(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    // The parent key came into being with the sub-key, and it is found in other letters.
    EXPECT_EQ(registry.RegKeyExist(HKEY_CURRENT_USER, "software\\QUORVEL"), ERROR_SUCCESS);
    QVariant value;
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "configkey", value), ERROR_SUCCESS);
    EXPECT_EQ(value.toString(), secret);
    // Owner and user may read and write; a bit for group or others fails the check.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(CRegistryTest, EmptyTextIsAnEmptyValueAndNumbersAreDwords) {
    ASSERT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "Empty", QString()), ERROR_SUCCESS);
    // The 16-bit number comes back as a 32-bit one with its sign kept.
    ASSERT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "N", QVariant(int16_t(-2))), 0);
    ASSERT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "Big", QVariant(int32_t(70000))), 0);
    QVariant value = "x";
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "Empty", value), ERROR_SUCCESS);
    EXPECT_EQ(value.toString(), "");
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "N", value), ERROR_SUCCESS);
    EXPECT_EQ(value, QVariant(int32_t(-2)));
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "Big", value), ERROR_SUCCESS);
    EXPECT_EQ(value.toInt(), 70000);
    // Other types are not stored.
    EXPECT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "D", QVariant(1.5)), ERROR_SUCCESS);
    // Storing a double reports success, so only reading it back shows that nothing was kept.
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "D", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(CRegistryTest, ATextIsCutBeforeItsLastZeroCharacter) {
    // The cut is at the last zero character, not the first: "ef" is lost, while the zero between
    // "ab" and "cd" stays.
    const QString stored = QString("ab") + QChar(0) + "cd" + QChar(0) + "ef";
    ASSERT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "Z", stored), ERROR_SUCCESS);
    QVariant value;
    ASSERT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "Z", value), ERROR_SUCCESS);
    EXPECT_EQ(value.toString(), QString("ab") + QChar(0) + "cd");
}

TEST_F(CRegistryTest, CreateDeleteAndFieldDelete) {
    EXPECT_EQ(registry.RegKeyCreate(HKEY_CURRENT_USER, kKey), REG_CREATED_NEW_KEY);
    EXPECT_EQ(registry.RegKeyCreate(HKEY_CURRENT_USER, kKey), REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(registry.RegValueSet(HKEY_CURRENT_USER, kKey, "F", QString("v")), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegFieldDelete(HKEY_CURRENT_USER, kKey, "F"), ERROR_SUCCESS);
    // Deleting an absent field succeeds as long as its key exists; an absent key is an error.
    EXPECT_EQ(registry.RegFieldDelete(HKEY_CURRENT_USER, kKey, "F"), ERROR_SUCCESS);
    QVariant value;
    EXPECT_EQ(registry.RegValueGet(HKEY_CURRENT_USER, kKey, "F", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.RegFieldDelete(HKEY_CURRENT_USER, "Software\\None", "F"),
              ERROR_FILE_NOT_FOUND);
    // A key with sub-keys stays.
    EXPECT_EQ(registry.RegKeyDelete(HKEY_CURRENT_USER, "Software\\Quorvel"), ERROR_ACCESS_DENIED);
    // Works because this key has no sub-keys; its field is already gone.
    EXPECT_EQ(registry.RegKeyDelete(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegKeyExist(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.RegKeyDelete(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.RegKeyExist(HKEY(42), kKey), ERROR_INVALID_HANDLE);
}

TEST_F(CRegistryTest, AStoreThatCannotBeWrittenReportsAnError) {
    CRegistry blocked(dir.filePath("file/registry.ini"));
    QFile f(dir.filePath("file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where the folder should be
    f.close();
    // 0 is neither of the two results for a created or an opened key.
    EXPECT_EQ(blocked.RegKeyCreate(HKEY_CURRENT_USER, kKey), 0);
    EXPECT_NE(blocked.RegValueSet(HKEY_CURRENT_USER, kKey, "F", QString("v")), ERROR_SUCCESS);
}

} // namespace
