/*
 * Pins down the stored form of a chat history in both directions: the bytes the writer appends for
 * a message, and how such bytes parse back into date, time, name and text. The tests on the
 * fixture send messages through the real writer into a temporary home and look at the files there,
 * while the HistoryFile tests call the static functions on strings alone. WrittenLinesReadBack
 * joins the two halves by reading from disk what the writer has just stored.
 */
#include "chat/ChatHistoryFile.h"
#include "tests/history/HistoryFixture.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

using History = HistoryFixture;

// Bytes as the file holds them, NUL included.
template <size_t N> QString Latin(const char (&bytes)[N]) {
    // N - 1 leaves out only the NUL that ends the literal, so a NUL inside it survives, where a
    // plain const char* conversion would stop. Latin-1 maps each byte to the code point of the
    // same number.
    return QString::fromLatin1(bytes, N - 1);
}

// All cases go into one growing file, and each check compares the whole of it. This shows that a
// write appends exactly one line and leaves the earlier ones untouched.
TEST_F(History, WriterBytes) {
    struct Case {
        QString text;
        const char* name;
        const char* time;
        QByteArray line;
    };
    // The date comes from the clock, the time from the caller. CR LF is matched as a pair before
    // its single characters: LF, CR, CR LF is stored as \l\r\n. A backslash is doubled, so typed
    // text can't pass for an escape. The file is Windows-1252: the euro sign is 0x80, and a letter
    // outside that set becomes "?". The literal is split after \xdf because the hex escape would
    // otherwise take in the following "e".
    const Case cases[] = {
        {"Max ist da.", "System", "09:05", "03.03.2024 09:05 System\t\tMax ist da.\r\n"},
        {"zwei\r\nZeilen", "Local", "09:06", "03.03.2024 09:06 Local\t\tzwei\\nZeilen\r\n"},
        {"C:\\Pfad\\neu", "Max", "09:07", "03.03.2024 09:07 Max\t\tC:\\\\Pfad\\\\neu\r\n"},
        {"lone\nLF", "Max", "09:07", "03.03.2024 09:07 Max\t\tlone\\lLF\r\n"},
        {"lone\rCR", "Max", "09:07", "03.03.2024 09:07 Max\t\tlone\\rCR\r\n"},
        {"\n\r\r\n", "Max", "09:07", "03.03.2024 09:07 Max\t\t\\l\\r\\n\r\n"},
        {"a|b \\| \\n", "Max", "09:07", "03.03.2024 09:07 Max\t\ta|b \\\\| \\\\n\r\n"},
        {QString::fromUtf8("Grüße €"), "Max", "09:08",
         "03.03.2024 09:08 Max\t\tGr\xfc\xdf"
         "e \x80\r\n"},
        {QString::fromUtf8("ж"), "Max", "09:08", "03.03.2024 09:08 Max\t\t?\r\n"},
        {"", "Max", "09:08", "03.03.2024 09:08 Max\t\t\r\n"},
        {"tab\there", "a&b", "09:08", "03.03.2024 09:08 a&b\t\ttab\there\r\n"},
    };
    QByteArray expected;
    for (const Case& c : cases) {
        Write("Max", c.text, c.name, c.time);
        expected += c.line;
        EXPECT_EQ(Bytes("Max.txt"), expected) << c.text.toStdString();
    }
    // A line written just after midnight carries the new day and the old time.
    clock.now = QDateTime(QDate(2024, 3, 4), QTime(0, 0, 5));
    Write("Max", "spät", "Max", "23:59");
    EXPECT_TRUE(Bytes("Max.txt").endsWith("04.03.2024 23:59 Max\t\tsp\xe4t\r\n"));
}

// The setting is read again for each write. "0", an empty value, "nein" and "False" count as off;
// "True" counts as on, as does the "1" the fixture starts with.
TEST_F(History, WriterHonoursSaveHistoryAndSkipsAnEmptyNick) {
    for (const char* off : {"0", "", "nein", "False"}) {
        settings.values["MessageWindow\\SaveHistory"] = off;
        Write("Max", "x", "Max", "09:05");
    }
    Write("", "x", "Max", "09:05");
    // The folder is made only when a line is really stored, so its absence shows that nothing got
    // as far as the disk.
    EXPECT_FALSE(QFileInfo::exists(client.HistoryFolder));
    settings.values["MessageWindow\\SaveHistory"] = "True";
    Write("Max", "x", "Max", "09:05");
    EXPECT_EQ(Files(), QStringList{"Max.txt"});
}

// The folder is open to its owner alone, and so is the file itself. The mask 0777 strips the file
// type bits that st_mode also carries.
TEST_F(History, WriterMakesThePrivateFolderAndPrivateFiles) {
    Write("Max", "x", "Max", "09:05");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(client.HistoryFolder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(client.HistoryFolder + "Max.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A slash, a colon and a control character each become "_" in the file name, while the name inside
// the line stays as given. A nick of two dots is harmless once ".txt" follows it: "...txt" is an
// ordinary, if hidden, file.
TEST_F(History, WriterKeepsEveryNickInsideTheFolder) {
    Write("a/b", "1", "a/b", "09:05");
    Write("../x", "2", "../x", "09:05");
    Write("..", "3", "..", "09:05");
    Write("c\x01:d", "4", "Max", "09:05");
    EXPECT_EQ(Files(), (QStringList{"...txt", ".._x.txt", "a_b.txt", "c__d.txt"}));
    // This is where "../x" would land if the slash were kept.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/x.txt"));
    EXPECT_EQ(Bytes(".._x.txt"), "03.03.2024 09:05 ../x\t\t2\r\n");
}

// On a file system that tells case apart, three spellings of one nick would otherwise split the
// history into three files.
TEST_F(History, AnExistingFileDifferingInCaseIsReused) {
    Write("Max", "1", "Max", "09:05");
    Write("MAX", "2", "MAX", "09:06");
    Write("max", "3", "max", "09:07");
    EXPECT_EQ(Files(), QStringList{"Max.txt"});
    EXPECT_EQ(ChatHistoryFile::FileName(client.HistoryFolder, "mAx"),
              client.HistoryFolder + "Max.txt");
    // An exact match wins over one that differs in case.
    QFile(client.HistoryFolder + "mAx.txt").open(QIODevice::WriteOnly);
    EXPECT_EQ(ChatHistoryFile::FileName(client.HistoryFolder, "mAx"),
              client.HistoryFolder + "mAx.txt");
    // An empty nick has no file, so callers must be ready for an empty path.
    EXPECT_EQ(ChatHistoryFile::FileName(client.HistoryFolder, ""), "");
}

// Each forbidden character turns into one "_", so the length is kept: the eight characters of the
// fourth case give eight underscores. Umlauts and "&" pass unchanged.
TEST(HistoryFile, SafeName) {
    const std::pair<QString, QString> cases[] = {
        {"Max", "Max"},
        {"a/b", "a_b"},
        {"../x", ".._x"},
        {"\\?\"<>|:*", "________"},
        {"a&b", "a&b"},
        {"Local", "Local"},
        {Latin("a\tb\r\n\x7f\x01"), "a_b____"},
        {QString::fromUtf8("Jürgen"), QString::fromUtf8("Jürgen")},
    };
    for (const auto& [nick, name] : cases)
        EXPECT_EQ(ChatHistoryFile::SafeName(nick), name) << nick.toStdString();
}

// Escaping must lose nothing. The hard cases are text that already looks like an escape and text
// that ends in a backslash.
TEST(HistoryFile, DecoderReadsBackWhatTheWriterEscapes) {
    const QString texts[] = {
        "",           "plain",
        "\\",         "\\\\",
        "\\n",        "\\|",
        "a|b",        "\r\n",
        "\r",         "\n",
        "\n\r",       "\r\r\n\n",
        "C:\\neu\\r", "x\\",
        "\\l\\r\\",   "{\\rtf1} \\'41",
        "<script>",   Latin("\x01\x00z\t"),
    };
    for (const QString& text : texts) {
        const QString stored = ChatHistoryFile::EscapeText(text);
        // A raw line end in the stored text would cut one message into two lines of the file.
        EXPECT_FALSE(stored.contains(u'\r') || stored.contains(u'\n')) << text.toStdString();
        EXPECT_EQ(ChatHistoryFile::UnescapeText(stored), text) << text.toStdString();
    }
}

// A backslash that starts no known escape is kept, and so is one at the very end; that is how old
// paths such as C:\Pfad\datei come through.
TEST(HistoryFile, DecoderReadsOlderFiles) {
    const std::pair<QString, QString> cases[] = {
        {"a\\|b", "a|b"},                       // "|" as the wire escaped it
        {"C:\\Pfad\\datei", "C:\\Pfad\\datei"}, // backslashes unescaped
        {"zwei\\nZeilen", "zwei\r\nZeilen"},
        {"am Ende\\", "am Ende\\"},
        {"\\x\\", "\\x\\"},
    };
    for (const auto& [stored, text] : cases)
        EXPECT_EQ(ChatHistoryFile::UnescapeText(stored), text) << stored.toStdString();
}

TEST(HistoryFile, ParseLine) {
    struct Case {
        QString line;
        bool ok;
        // Only for a line that parses.
        const char* date = "";
        const char* time = "";
        const char* name = "";
        QString text = {};
    };
    // The date must have its full ten characters and exactly one blank after it, but "9:5" passes
    // as a time. The name may hold blanks and ends at the first double tab, so a later double tab
    // belongs to the text.
    const Case cases[] = {
        {"03.03.2024 09:05 System\t\tda", true, "03.03.2024", "09:05", "System", "da"},
        {"03.03.2024 09:05 a b\t\tx\t\ty", true, "03.03.2024", "09:05", "a b", "x\t\ty"},
        {"03.03.2024 09:05 Max\t\t", true, "03.03.2024", "09:05", "Max", ""},
        {"03.03.2024 9:5 Max\t\tkurz", true, "03.03.2024", "9:5", "Max", "kurz"},
        {"03.03.2024 09:05 Max\t\ta\\nb", true, "03.03.2024", "09:05", "Max", "a\r\nb"},
        {"03.03.2024 09:05 Max\tkein Doppeltab", false},
        {"03.03.2024 09:05 \t\tohne Namen", false},
        {"03.03.2024  09:05 Max\t\tzwei Leerzeichen", false},
        {"3.3.2024 09:05 Max\t\tkurzes Datum", false},
        {"xx.03.2024 09:05 Max\t\tkein Datum", false},
        {"03.03.2024 09:05", false},
        {"03.03.2024", false},
        {"", false},
        {"Hallo Welt", false},
        {"03.03.2024 09\t05 Max\t\tTab in der Zeit", false},
        {"03.03.2024 09:05 M\rx\t\tCR im Namen", false},
    };
    for (const Case& c : cases) {
        const auto line = ChatHistoryFile::ParseLine(c.line);
        // Stops at the first mismatch, because the fields below may only be read from a line that
        // parsed.
        ASSERT_EQ(line.has_value(), c.ok) << c.line.toStdString();
        if (!line)
            continue;
        EXPECT_EQ(line->Date, c.date);
        EXPECT_EQ(line->Time, c.time);
        EXPECT_EQ(line->Name, c.name);
        EXPECT_EQ(line->Text, c.text);
    }
}

// LF ends a line with or without a CR before it, and the last line needs no end. What does not
// parse is dropped without hurting its neighbours.
TEST(HistoryFile, AHandEditedFileLosesOnlyItsBadLines) {
    const QString file = Latin("03.03.2024 09:05 System\t\teins\r\n"
                               "kaputt\r\n"
                               "\r\n"
                               "03.03.2024 09:06 Max\t\tzwei\n" // LF only
                               "03.03.2024 09:06 Max ohne Tabs\r\n"
                               "\x00\x01\xff\r\n"
                               "03.03.2024 09:07 Max\t\tdrei\rmit CR\r\n" // lone CR kept
                               "04.03.2024 10:00 Local\t\tvier");         // no line end
    const QList<ChatHistoryFile::Line> lines = ChatHistoryFile::ParseFile(file);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].Text, "eins");
    EXPECT_EQ(lines[1].Text, "zwei");
    EXPECT_EQ(lines[2].Text, "drei\rmit CR");
    EXPECT_EQ(lines[3].Name, "Local");
    EXPECT_EQ(lines[3].Text, "vier");
    EXPECT_TRUE(ChatHistoryFile::ParseFile("").isEmpty());
}

TEST_F(History, WrittenLinesReadBack) {
    const QString texts[] = {"a\r\nb", "\\|", "lone\nLF", QString::fromUtf8("Grüße"), "|\\"};
    for (const QString& text : texts)
        Write("Max", text, "Max", "09:05");
    const auto read = ChatHistoryFile::ReadFileText(client.HistoryFolder + "Max.txt");
    ASSERT_TRUE(read.has_value());
    const QList<ChatHistoryFile::Line> lines = ChatHistoryFile::ParseFile(*read);
    // An equal count shows that no line break inside a message split it.
    ASSERT_EQ(lines.size(), qsizetype(std::size(texts)));
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].Text, texts[i]);
    // A missing file gives no value, which differs from an empty text.
    EXPECT_FALSE(ChatHistoryFile::ReadFileText(client.HistoryFolder + "nobody.txt"));
}

} // namespace
