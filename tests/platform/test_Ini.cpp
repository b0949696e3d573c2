/*
 * Checks reading and writing of single settings in an INI file, on real files in a temporary
 * folder that is fresh for each test. A test sets up the file as raw bytes through the fixture or
 * by ini::Write, then looks at it through ini::Read or as bytes. The byte checks matter because a
 * write also normalises what was there: the result is UTF-8 without a byte order mark, with LF
 * line ends. One test also takes IniDocument directly from text to values and back.
 */
#include "platform/Ini.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in declaration order, and this initialiser
    // calls dir. Nothing creates the file here, so a test starts without one.
    QString path = dir.filePath("settings.ini");

    // Replaces the whole content, since WriteOnly truncates. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    QByteArray Bytes() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniTest, NamesCompareWithoutCaseAndLaterReadsSeeEarlierWrites) {
    ASSERT_TRUE(ini::Write(path, "Connection", "Max", "1000"));
    EXPECT_EQ(ini::Read(path, "connection", "MAX"), "1000");
    ASSERT_TRUE(ini::Write(path, "CONNECTION", "max", "500"));
    // The spelling of the first write stays for section and key; the second write changes only the
    // value.
    EXPECT_EQ(Bytes(), "[Connection]\nMax=500\n");
}

TEST_F(IniTest, MissingFileSectionOrKeyGiveTheDefault) {
    EXPECT_EQ(ini::Read(path, "A", "b", "def"), "def");
    ASSERT_TRUE(ini::Write(path, "A", "x", "1"));
    EXPECT_EQ(ini::Read(path, "B", "x", "def"), "def");
    EXPECT_EQ(ini::Read(path, "A", "y", "def"), "def");
}

TEST_F(IniTest, EmptyValueRemovesTheKeyAndKeepsTheRest) {
    Put("; comment\r\n[User]\r\nName=Alice\r\nLogIn=1\r\n\r\n[Other]\r\nA=b\r\n");
    ASSERT_TRUE(ini::Write(path, "user", "name", ""));
    EXPECT_EQ(ini::Read(path, "User", "Name", "gone"), "gone");
    // Only the Name line goes. Comment, blank line and the other section keep their places, while
    // CRLF has become LF.
    EXPECT_EQ(Bytes(), "; comment\n[User]\nLogIn=1\n\n[Other]\nA=b\n");
}

TEST_F(IniTest, LongValuesAreReadWhole) {
    for (int length : {99, 100, 250, 5000}) {
        const QString value(length, u'x');
        ASSERT_TRUE(ini::Write(path, "S", "K", value));
        EXPECT_EQ(ini::Read(path, "S", "K"), value) << length;
    }
}

TEST_F(IniTest, LineBreaksAndNulAreRefusedAndTheFileStaysAsItWas) {
    ASSERT_TRUE(ini::Write(path, "User", "Name", "Alice"));
    const QByteArray before = Bytes();
    // The NUL is appended as a QChar because a QString made from a C string would end before it.
    for (const QString& bad :
         {QString("a\r\n[Evil]\r\nx=1"), QString("a\nb"), QString("a") + QChar(0)}) {
        EXPECT_FALSE(ini::Write(path, "User", "Name", bad));
        EXPECT_FALSE(ini::Write(path, "User", bad, "v"));
        EXPECT_FALSE(ini::Write(path, bad, "Name", "v"));
    }
    // An equals sign ends the key when a line is read and a bracket ends the section name, so
    // neither could be found again under its name.
    EXPECT_FALSE(ini::Write(path, "User", "a=b", "v"));
    EXPECT_FALSE(ini::Write(path, "Us]er", "a", "v"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(IniTest, ValuesKeepEqualsSignsBackslashesAndCommas) {
    ASSERT_TRUE(ini::Write(path, "Sound", "GotMsg", "1,sound\\gotmsg.wav"));
    ASSERT_TRUE(ini::Write(path, "X", "Y", "a=b=c"));
    EXPECT_EQ(ini::Read(path, "Sound", "GotMsg"), "1,sound\\gotmsg.wav");
    EXPECT_EQ(ini::Read(path, "X", "Y"), "a=b=c");
}

TEST_F(IniTest, Utf8IsReadAsUtf8AndOtherBytesAsWindows1252) {
    Put("[M]\nA=f\xc3\xbcr\n");
    EXPECT_EQ(ini::Read(path, "M", "A"), QString::fromUtf8("für"));
    // A lone 0xFC is not valid UTF-8, so the text is taken as Windows-1252, where 0xFC is ü and
    // 0x80 is the euro sign.
    Put("[M]\nA=f\xfcr \x80\n");
    EXPECT_EQ(ini::Read(path, "M", "A"), QString::fromUtf8("für €"));
    // Written back as UTF-8, the other value intact.
    ASSERT_TRUE(ini::Write(path, "M", "B", "1"));
    EXPECT_EQ(Bytes(), "[M]\nA=f\xc3\xbcr \xe2\x82\xac\nB=1\n");
}

TEST_F(IniTest, AUnicodeFileWithAByteOrderMarkIsReadAsUtf16) {
    // A settings file the other platform's profile functions kept in Unicode.
    const QString text = QString::fromUtf8("[M]\r\nA=für\r\n");
    // Little endian puts the low byte first: after the mark, the letter A (U+0041) is stored as 41
    // 00.
    QByteArray le("\xff\xfe");
    for (QChar c : text)
        le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
    Put(le);
    EXPECT_EQ(ini::Read(path, "M", "A"), QString::fromUtf8("für"));
    ASSERT_TRUE(ini::Write(path, "M", "B", "1"));
    EXPECT_EQ(Bytes(), "[M]\nA=f\xc3\xbcr\nB=1\n");
    QByteArray be("\xfe\xff");
    for (QChar c : text)
        be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
    Put(be);
    EXPECT_EQ(ini::Read(path, "M", "A"), QString::fromUtf8("für"));
}

// A lone surrogate in a Unicode file: it cannot go into the UTF-8 file that
// is written back, and the lines around it are still lines.
TEST_F(IniTest, ALoneSurrogateInAUnicodeFileIsReadAsAReplacementCharacter) {
    QByteArray be("\xfe\xff");
    // The range includes the literal's terminating zero, which the test on c drops.
    for (const char16_t c : u"\xdf86\n[M]\nA=x\xd800\n")
        if (c)
            be += char(c >> 8), be += char(c & 0xFF);
    Put(be);
    EXPECT_EQ(ini::Read(path, "M", "A"), QString::fromUtf16(u"x\xfffd"));
    ASSERT_TRUE(ini::Write(path, "M", "B", "1"));
    EXPECT_EQ(Bytes(), "\xef\xbf\xbd\n[M]\nA=x\xef\xbf\xbd\nB=1\n");

    IniDocument doc;
    // Mixes LF, CRLF and a final lone CR; the value must come out as 1 without a CR attached.
    doc.FromText(QString::fromUtf16(u"\xdf86\n[M]\r\nA=1\r"));
    EXPECT_EQ(doc.Value("M", "A"), "1");
    const QString text = doc.ToText();
    doc.FromText(text);
    // Text that ToText has produced must survive another parse unchanged, so repeated writes do
    // not alter a file further.
    EXPECT_EQ(doc.ToText(), text);
}

TEST_F(IniTest, WritesReplaceTheFileWithMode0600AndLeaveNoTemporaryFile) {
    Put("[A]\nb=1\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_TRUE(ini::Write(path, "A", "c", "2"));
    // Qt reports the owner's rights a second time as those of the current user, hence both pairs.
    // The ReadOther set above must be gone.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

TEST_F(IniTest, AFailedWriteLeavesTheFileWhole) {
    ASSERT_TRUE(ini::Write(path, "A", "b", "1"));
    const QByteArray before = Bytes();
    // The file itself stays writable; only its folder refuses new entries. The write has to fail
    // here because it replaces the file instead of changing it in place.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0; // root writes anyway
    EXPECT_EQ(ini::Write(path, "A", "c", "2"), root);
    // Write permission must come back before QTemporaryDir can delete the content.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!root) {
        EXPECT_EQ(Bytes(), before);
    }
    EXPECT_FALSE(ini::Write(dir.filePath("no/such/folder/x.ini"), "A", "b", "1"));
}

TEST_F(IniTest, AnUnreadableFileReadsAsDefaultAndIsNotOverwritten) {
    ASSERT_TRUE(QDir().mkdir(path)); // a folder where the file should be
    EXPECT_EQ(ini::Read(path, "A", "b", "d"), "d");
    EXPECT_FALSE(ini::Write(path, "A", "b", "1"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(IniTest, MalformedLinesAreKeptAndDoNotConfuseReading) {
    // A header without its closing bracket still opens the section Open, and the write below
    // completes it to [Open]. The line with an empty key stays as it is.
    Put("garbage\n[Open\nk=v\n=novalue\n[B]\nx = spaced value \n[b]\ny=2\n");
    EXPECT_EQ(ini::Read(path, "Open", "k"), "v");
    EXPECT_EQ(ini::Read(path, "B", "x"), "spaced value");
    EXPECT_EQ(ini::Read(path, "B", "y"), "2"); // a repeated section continues the first
    ASSERT_TRUE(ini::Write(path, "Open", "k", "w"));
    EXPECT_TRUE(Bytes().startsWith("garbage\n[Open]\nk=w\n=novalue\n"));
}

} // namespace
