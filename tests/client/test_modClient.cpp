// The own member's module: the own-state change, the dropping of hidden
// chat windows and the member data folders.

#include "ClientFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// One recording shell stands in for the connection, tray, toolbar, chat windows and connection
// builder. As they all write to one log, a test can check the order of calls across them.
class ModClientTest : public ClientTest {
protected:
    ModClientTest() {
        local.Context.Connection = &shell;
        local.Context.SystemTray = &shell;
        local.Context.Toolbar = &shell;
        local.Context.ChatWindows = &shell;
        local.Context.ConnectionBuilder = &shell;
        local.LocalNick = "me";
    }
    RecordingShell shell{log};
};

} // namespace

TEST_F(ModClientTest, ChangeOnlineStateTellsModelServerTrayAndToolbarInThisOrder) {
    struct Case {
        int32_t state;
        int32_t osBuild;
        QStringList after; // the lines after the own node's DataChange
    };
    // States -1 and 0 change the button but not the tray. State 8 is past the known ones: it is
    // still sent to the server, but tray and button stay as they are. The two rows for state 2
    // mark the limit for the tray icon, where build 2195 gets StateAway16 and 2196 gets StateAway;
    // the button is the same for both.
    const Case cases[] = {
        {-1, 7601, {"SendOnlineState|-1", "StateButton|UnknownState"}},
        {0, 7601, {"SendOnlineState|0", "StateButton|OfflineUser"}},
        {1,
         7601,
         {"SendOnlineState|1", "Tray|Quorvel Dovadarav (online)|RemoteUser",
          "StateButton|RemoteUser"}},
        {2,
         2195,
         {"SendOnlineState|2", "Tray|Quorvel Dovadarav (abwesend)|StateAway16",
          "StateButton|StateAway"}},
        {2,
         2196,
         {"SendOnlineState|2", "Tray|Quorvel Dovadarav (abwesend)|StateAway",
          "StateButton|StateAway"}},
        {3,
         7601,
         {"SendOnlineState|3", "Tray|Quorvel Dovadarav (lange abwesend)|StateLongAway",
          "StateButton|StateLongAway"}},
        {4,
         7601,
         {"SendOnlineState|4", "Tray|Quorvel Dovadarav (Pause)|StateBreak",
          "StateButton|StateBreak"}},
        {5,
         7601,
         {"SendOnlineState|5", "Tray|Quorvel Dovadarav (beschäftigt)|StateBusy",
          "StateButton|StateBusy"}},
        {6,
         7601,
         {"SendOnlineState|6", "Tray|Quorvel Dovadarav (chatlustig)|StateWantChat",
          "StateButton|StateWantChat"}},
        {7,
         7601,
         {"SendOnlineState|7", "Tray|Quorvel Dovadarav (Information)|StateInformation",
          "StateButton|StateInformation"}},
        {8, 7601, {"SendOnlineState|8"}},
    };
    for (const Case& c : cases) {
        shell.osBuild = c.osBuild;
        Take();
        local.ChangeOnlineState(c.state);
        QStringList lines = Take();
        ASSERT_FALSE(lines.isEmpty());
        // The model's line is taken off first, which proves it comes before the server's, and the
        // rest must then match in full, so an additional call fails as well.
        EXPECT_EQ(lines.takeFirst(), QString("DataChange|me||%1|0").arg(c.state)) << c.state;
        EXPECT_EQ(lines, c.after) << c.state;
        // The state is stored in each case, even for 8, which has no text or icon.
        EXPECT_EQ(local.LocalOnlineState, c.state);
    }
}

TEST_F(ModClientTest, RemoveHiddenChatWindowDropsOnlyHiddenPrivateChats) {
    // Only c1 and c5 match in full: nick equal in any case, kind 1, not visible. c2 is visible, c3
    // is of kind 2 and c4 belongs to someone else. c5 comes after a removed entry, so a loop that
    // skips one after removing would miss it.
    shell.chats = {{"c1", "Bob", 1, false},
                   {"c2", "bob", 1, true},
                   {"c3", "BOB", 2, false},
                   {"c4", "other", 1, false},
                   {"c5", "bob", 1, false}};
    shell.failErase = true; // a failing step does not stop the next
    local.RemoveHiddenChatWindow("bOb");
    // The erase step gets the nick as the caller wrote it and comes before the windows are
    // dropped.
    EXPECT_EQ(Take(), (QStringList{"EraseWorkingDialog|bOb", "RemoveChatWindow|c1",
                                   "RemoveChatWindow|c5"}));
    EXPECT_EQ(shell.chats.size(), 3u);
}

TEST_F(ModClientTest, InitClientFoldersMakesBothFoldersTheHistoryPrivate) {
    QTemporaryDir home;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    // This has to be set before InitClientFolders, since the history path is built from it.
    // Otherwise the test would make folders in the real user's data directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    settings.fileTransferPath = home.path() + "/Dokumente/Meine empfangenen Dateien/";
    local.InitClientFolders();
    // The download folder is taken from the settings unchanged, including its closing slash, and
    // does not depend on the data directory.
    EXPECT_EQ(local.DownloadFolder, settings.fileTransferPath);
    EXPECT_EQ(local.HistoryFolder, home.path() + "/Quorvel/Dovadarav/MessageHistory/");
    EXPECT_TRUE(QFileInfo(local.DownloadFolder).isDir());
    ASSERT_TRUE(QFileInfo(local.HistoryFolder).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(local.HistoryFolder).constData(), &st), 0);
    // The mask leaves only the permission bits, without the file type. Only the owner may enter
    // the history folder; no such mode is asked of the download folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qputenv("XDG_DATA_HOME", before);
}
