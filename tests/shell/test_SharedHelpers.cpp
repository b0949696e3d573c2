/*
 * Checks the helpers the shell's windows share: path and folder functions, the string builder,
 * number and colour conversions, the window mask cut from a picture, and the event sounds. Most
 * tests call static functions directly and compare results, including those handed back through
 * reference arguments. The sound tests need a whole App, built on fakes in a private home, and
 * keep using the fake sound device after the App has taken the fakes. Settings are initialised
 * before the sound settings are loaded from them.
 */
#include "platform/VbError.h"
#include "shell/App.h"
#include "shell/common/CStringBuilder.h"
#include "shell/common/modCommon.h"
#include "shell/common/modFileSystem.h"
#include "shell/modWinXPStyles.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

namespace {

TEST(FileSystem, TextHelpers) {
    EXPECT_EQ(modFileSystem::GetFileExtension("Bild.JPG"), "jpg");
    EXPECT_EQ(modFileSystem::GetFileExtension("Bild"), "");
    // Whatever follows the last dot counts, even when that dot belongs to a folder name and a
    // slash comes after it.
    EXPECT_EQ(modFileSystem::GetFileExtension("/a.b/datei"), "b/datei");
    EXPECT_EQ(modFileSystem::NormalizeFolderPath("/x"), "/x/");
    EXPECT_EQ(modFileSystem::NormalizeFolderPath("/x/"), "/x/");
    EXPECT_EQ(modFileSystem::NormalizeFolderPath("C:\\x"), "C:/x/");
    // Every path comes out with forward slashes and one at the end. The double slash of a network
    // path shrinks to one, so the result no longer names a server.
    EXPECT_EQ(modFileSystem::NormalizeFolderPath("//srv/x"), "/srv/x/");
    EXPECT_EQ(modFileSystem::GetSafeFileName("a/b:c*d"), "a_b_c_d");
    // Six forbidden characters in a row give six underscores; each is replaced singly and runs are
    // not merged.
    EXPECT_EQ(modFileSystem::GetSafeFileName("\\?\"<>|ok"), "______ok");
    // The "unc" part is matched whatever its case and gives way to the two slashes of a network
    // path, while a drive path just loses the prefix.
    EXPECT_EQ(modFileSystem::RemoveLongPathPrefix("//?/unc/srv/share"), "//srv/share");
    EXPECT_EQ(modFileSystem::RemoveLongPathPrefix("//?/C:/a"), "C:/a");
    EXPECT_EQ(modFileSystem::RemoveLongPathPrefix("/a"), "/a");
}

TEST(FileSystem, SplitUncPath) {
    // The result is -1 for a network path that was split, 1 for one that names no share, and 0 for
    // a path that isn't a network path. Root and rest are filled just for -1: "//srv/share/a/b"
    // gives "//srv/share" and "a/b".
    struct Case {
        const char* path;
        int result;
        const char* root;
        const char* rest;
    };
    for (const Case& c :
         {Case{"//srv/share/a/b", -1, "//srv/share", "a/b"},
          Case{"//srv/share", -1, "//srv/share", ""}, Case{"//srv", 1, "", ""},
          Case{"//srv/", 1, "", ""}, Case{"//?/UNC/srv/share/a", -1, "//srv/share", "a"},
          Case{"/local/path", 0, "", ""}}) {
        QString path = c.path, root, rest;
        EXPECT_EQ(modFileSystem::SplitUncPath(path, root, rest), c.result) << c.path;
        EXPECT_EQ(root, c.root) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST(FileSystem, ExistsAndCreateFolderPath) {
    QTemporaryDir dir;
    QString path = dir.path() + "\\a\\b/c\\";
    EXPECT_TRUE(modFileSystem::CreateFolderPath(path));
    // The argument is rewritten in place: the caller gets back the normalised path with its
    // closing slash.
    EXPECT_EQ(path, dir.path() + "/a/b/c/");
    EXPECT_TRUE(modFileSystem::FolderExists(dir.path() + "/a/b/c"));
    EXPECT_FALSE(modFileSystem::FileExists(dir.path() + "/a"));
    QFile f(dir.filePath("file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(modFileSystem::FileExists(f.fileName()));
    EXPECT_FALSE(modFileSystem::FolderExists(f.fileName()));
    EXPECT_FALSE(modFileSystem::FileExists(""));
    // Below a file nothing can be made; what was made before stays.
    QString blocked = dir.path() + "/made/file";
    // Puts a plain file where the path "made/file/x/y" would need a folder.
    QDir().mkpath(dir.path() + "/made");
    QFile g(blocked);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    blocked += "/x/y";
    EXPECT_FALSE(modFileSystem::CreateFolderPath(blocked));
    // A server without a share names no folder that could be made.
    QString server = "//srv";
    EXPECT_FALSE(modFileSystem::CreateFolderPath(server));
    // Writes the first two segments of the temporary path as server and share. That place exists
    // already, so there is nothing to make and the call must still succeed.
    QString share = "//" + dir.path().mid(1).section('/', 0, 0) + "/" +
                    dir.path().mid(1).section('/', 1, 1); // e.g. //tmp/qt-xyz: exists
    EXPECT_TRUE(modFileSystem::CreateFolderPath(share));
}

TEST(StringBuilder, GrowthAndContent) {
    CStringBuilder b;
    EXPECT_EQ(b.ToString(), "");
    // Capacity counts bytes, two for each character, while Length counts characters.
    EXPECT_EQ(b.Capacity(), 1000);
    b.Append(QString(499, u'a'));
    EXPECT_EQ(b.Capacity(), 1000); // 998 bytes fit
    EXPECT_EQ(b.Length(), 499);
    CStringBuilder full;
    full.Append(QString(500, u'b')); // would exactly fill it: grows
    EXPECT_GT(full.Capacity(), 1000);
    EXPECT_EQ(full.ToString(), QString(500, u'b'));
    CStringBuilder small;
    small.Append("abc");
    EXPECT_EQ(small.Length(), 3);
    small.AppendLine(QString::fromUtf8("dé"));
    // 3000 characters need 6000 bytes, so the buffer has to grow and carry over what it already
    // holds.
    small.Append(QString(3000, u'x'));
    EXPECT_EQ(small.ToString(), QString::fromUtf8("abcdé\r\n") + QString(3000, u'x'));
    // A new buffer drops the old content; 10 characters make 20 bytes.
    small.CreateBuffer(10);
    EXPECT_EQ(small.ToString(), "");
    EXPECT_EQ(small.Capacity(), 20);
}

TEST(Common, ConversionsAndProbes) {
    // The low part is added with its sign: 1 * 65536 - 1 = 65535. Joining the bit patterns would
    // give 131071 instead.
    EXPECT_EQ(modCommon::MakeLong(-1, 1), 65535);
    EXPECT_EQ(modCommon::MakeLong(5, 2), 131077);
    EXPECT_EQ(modCommon::MakeLong(0, -32768), INT32_MIN);
    // Below the 32-bit range: the language's overflow, not a wrapped value.
    EXPECT_THROW(modCommon::MakeLong(-1, -32768), VbError);
    int16_t low = 0, high = 0;
    // The low word 0x0003 is 3, and the high word 0xFFFE read as a signed 16-bit number is -2.
    modCommon::SplitLong(low, high, int32_t(0xFFFE0003));
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, -2);
    EXPECT_TRUE(modCommon::IsComCtlVersion("6.0"));
    EXPECT_TRUE(modCommon::IsComCtlVersion("4.7"));
    EXPECT_FALSE(modCommon::IsComCtlVersion("6.1"));
    EXPECT_EQ(modCommon::GetTopParent(nullptr), nullptr);
    QWidget top;
    // The label sits two levels below top, so the search must climb the whole parent chain and not
    // stop at the first parent.
    auto* child = new QLabel(new QWidget(&top));
    EXPECT_EQ(modCommon::GetTopParent(child), &top);
    EXPECT_EQ(modCommon::TranslateColor(0x00123456), 0x00123456);
    // A high byte of 0 marks a plain colour, which passes unchanged. An unknown system colour
    // index or another high byte gives 65535.
    EXPECT_EQ(modCommon::TranslateColor(0x80000099), 65535);
    EXPECT_EQ(modCommon::TranslateColor(0x42000000), 65535);
    const QColor button = QApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(modCommon::TranslateColor(0x8000000F),
              button.red() | (button.green() << 8) | (button.blue() << 16));
    EXPECT_TRUE(modCommon::IsFunctionExported("malloc", "libc.so.6"));
    EXPECT_FALSE(modCommon::IsFunctionExported("NoSuchFunction", "libc.so.6"));
    EXPECT_FALSE(modCommon::IsFunctionExported("DllGetVersion", "comctl32.dll"));
    EXPECT_EQ(modWinXPStyles::StrPtrOrNull(""), nullptr);
    EXPECT_NE(modWinXPStyles::StrPtrOrNull("a"), nullptr);
}

TEST(WinXPStyles, PictureRegionFollowsTheDrawnShape) {
    QPixmap circle(40, 40);
    circle.fill(Qt::white);
    {
        QPainter p(&circle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawEllipse(QRect(0, 0, 40, 40));
    }
    QLabel picture;
    picture.setPixmap(circle);
    picture.setFixedSize(40, 40);
    // The white of the corner pixel is the transparent colour, so the corners leave the mask and
    // the drawn circle stays.
    modWinXPStyles::ApplyPictureRegion(&picture, 0, 0);
    const QRegion mask = picture.mask();
    EXPECT_TRUE(mask.contains(QPoint(20, 20)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(39, 39)));

    QPixmap plain(10, 10);
    plain.fill(Qt::blue);
    QLabel square;
    square.setPixmap(plain);
    square.setFixedSize(10, 10);
    {
        QPixmap marked = plain;
        QPainter p(&marked);
        p.setPen(Qt::green);
        p.drawPoint(0, 0); // the only pixel of the transparent colour
        square.setPixmap(marked);
    }
    modWinXPStyles::ApplyPictureRegion(&square, 0, 0);
    EXPECT_TRUE(square.mask().contains(QPoint(9, 9)));
    EXPECT_TRUE(square.mask().contains(QPoint(1, 0)));
    EXPECT_FALSE(square.mask().contains(QPoint(0, 0)));
}

TEST(Sound, PlayEventSound) {
    PrivateHome home;
    TestFakes fakes;
    App app(fakes.Take());
    const QString data =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/quorvel-dovadarav") +
        "/";
    // A setting is an on/off flag, a comma and a path; a path without a flag counts as on.
    // Relative paths are looked up in the install data, while absolute ones, drive paths included,
    // are played from where they are.
    struct Case {
        const char* setting;
        QString played; // "" nothing
    };
    const Case cases[] = {
        {"0,sound\\gotmsg.wav", ""},
        {"", ""},
        {"1,", ""},
        {"1,sound\\gotmsg.wav", data + "sound/gotmsg.wav"},
        {"sound\\gotcode.wav", data + "sound/gotcode.wav"},
        {"1,/tmp/x.wav", "/tmp/x.wav"},
        {"C:\\x.wav", "C:/x.wav"},
    };
    for (const Case& c : cases) {
        fakes.sound->played.clear();
        app.modSound.PlayEventSound(c.setting);
        EXPECT_EQ(fakes.sound->played, c.played.isEmpty() ? QStringList() : QStringList{c.played})
            << c.setting;
    }
    EXPECT_EQ(fakes.sound->beeps, 0);
    // A sound that is switched on but can't be played is replaced by one beep. The cases above
    // that play nothing must not beep.
    fakes.sound->playable = false;
    app.modSound.PlayEventSound("1,sound\\missing.wav");
    EXPECT_EQ(fakes.sound->beeps, 1);
    // The install data holds the four default sounds.
    for (const char* f : {"gotmsg.wav", "gotnewUsr.wav", "gotcode.wav", "filetransfer.wav"})
        EXPECT_TRUE(QFile::exists(data + "sound/" + f)) << f;
}

TEST(Sound, LoadSoundSettings) {
    PrivateHome home;
    TestFakes fakes;
    App app(fakes.Take());
    app.modSettings.InitSettings({});
    app.modSound.LoadSoundSettings();
    EXPECT_EQ(app.modSound.SoundGotMsg, "1,sound\\gotmsg.wav");
    EXPECT_EQ(app.modSound.SoundGotFile, "1,sound\\filetransfer.wav");
    EXPECT_EQ(app.modSound.SoundGotCode, "1,sound\\gotcode.wav");
    EXPECT_EQ(app.modSound.SoundGotNewUsr, "1,sound\\gotnewUsr.wav");
    // The state-message sound has no default, so it stays empty where the four others name a file.
    EXPECT_EQ(app.modSound.SoundGotStateMsg, "");
}

} // namespace
