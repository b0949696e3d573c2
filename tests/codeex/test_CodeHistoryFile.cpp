/*
 * Checks how the code history survives from one run to the next, each run being a CodeExchange of
 * its own on the same folder. Load reads the file into the history tree, GotCode adds to the
 * current codes, and SaveCodeHistory writes the current codes followed by the history. The tests
 * set the folder and settings before they build an exchange, then compare the file's bytes, the
 * trees and the message boxes. Files that cannot be read must be moved aside before a save, so
 * Load has to come before SaveCodeHistory. The last test calls the reader directly on text.
 */
#include "codeboard/CodeHistoryFile.h"
#include "tests/codeex/CodeExchangeFixture.h"
#include "tests/history/GoldenFiles.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which would otherwise
    // both give no bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is closed when the function returns, so the bytes are on hand for whoever opens it
// next. A failed assertion leaves only this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// "peer to|from title: text" per code of a tree, in order.
QStringList Codes(const CodeTree& tree) {
    // Ids are left out because the file does not store them; codes read back get new ones.
    QStringList out;
    for (const CodeTree::Code& c : tree.Codes())
        out << c.peer + (c.to ? " to " : " from ") + c.title + ": " + c.text;
    return out;
}

// Codes with what XML must escape or cannot carry at all.
const QString kCrlfCode = "Sub A()\r\n  x = 1 < 2 & 3 > 0\r\nEnd Sub\r\n";
// Text of blanks alone is easily dropped by XML readers, so it must come back unchanged.
const QString kBlanks = "   \t ";
// Holds umlauts, a character that takes four bytes in UTF-8, and both kinds of quotes.
const QString kUnicode = QString::fromUtf8("' Grüße \xF0\x9F\x98\x80 \"q\" 'a'");

struct HistoryFile : ExchangeServices, ::testing::Test {
    // One run: two received codes, a sent one, a code without id, and what
    // the history tree holds from the file.
    void FillAndSave(CodeExchange& ex) {
        ex.GotCode("bob", "id_1", kCrlfCode, "A & <B> \"c\"", false);
        // A code without an id stays in the tree of current codes but is not saved, so five
        // arrivals give four elements in the file.
        ex.GotCode("bob", "", "ohne id", "", false);
        ex.GotCode("zoë", "id_2", kBlanks, "\tTab\nLF", false);
        // XML 1.0 cannot hold the characters 0 and 1F, not even escaped, so each is written as the
        // replacement character FFFD. The last argument makes this a code sent to anna.
        ex.GotCode("anna", "id_3", kUnicode + QChar(0) + QChar(0x1F) + "x", "Ünï", true);
        ex.GotCode("bob", "id_4", "", "leer", false);
        ex.SaveCodeHistory();
    }
};

} // namespace

// The bytes of the file, against the golden file; xmllint and Python's
// own XML reader read it; the next run reads it back into the history.
TEST_F(HistoryFile, IsWrittenByteForByteAndReadsBack) {
    {
        CodeExchange ex(Context(), view);
        ex.Load();
        FillAndSave(ex);
    }
    const QByteArray bytes = ReadAll(HistoryPath());
    ExpectGolden(bytes, "codehistory.xml");
    const ToolRun lint = RunTool("xmllint", {"--noout", HistoryPath()});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    // A second reader shows what the escapes mean to others. A parser turns a bare CR LF in text
    // into LF, and a tab or line feed in an attribute into a blank. They only arrive intact here
    // because they are written as character references.
    const ToolRun python = RunTool(
        "/usr/bin/python3", {"-c",
                             "import sys, xml.etree.ElementTree as E\n"
                             "r = E.parse(sys.argv[1]).getroot()\n"
                             "print(r.tag, len(r.attrib))\n"
                             "for c in r:\n"
                             "    print(repr((c.tag, sorted(c.attrib.items()), c.text or '')))\n",
                             HistoryPath()});
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    // Python gives xml:space with its full namespace. The brace sorts behind the letters, so it is
    // the last attribute in each expected line.
    const QString space = "'{http://www.w3.org/XML/1998/namespace}space', 'preserve'";
    EXPECT_EQ(QString::fromUtf8(python.out),
              "codeboard 0\n"
              "('code', [('from', 'bob'), ('name', 'A & <B> \"c\"'), (" +
                  space +
                  ")], 'Sub A()\\r\\n  x = 1 < 2 & 3 > 0\\r\\nEnd Sub\\r\\n')\n"
                  "('code', [('from', 'zoë'), ('name', '\\tTab\\nLF'), (" +
                  space +
                  ")], '   \\t ')\n"
                  "('code', [('name', 'Ünï'), ('to', 'anna'), (" +
                  space +
                  ")], '\\' Grüße 😀 \"q\" \\'a\\'\xEF\xBF\xBD\xEF\xBF\xBD"
                  "x')\n"
                  "('code', [('from', 'bob'), ('name', 'leer'), (" +
                  space + ")], '')\n");

    CodeExchange next(Context(), view);
    next.Load();
    // What was read goes to the history only; the current codes of a new run start empty.
    EXPECT_TRUE(next.CurrentCodes().Codes().empty());
    EXPECT_EQ(Codes(next.History()),
              (QStringList{"bob from A & <B> \"c\": " + kCrlfCode, "zoë from \tTab\nLF: " + kBlanks,
                           "anna to Ünï: " + kUnicode + QChar(0xFFFD) + QChar(0xFFFD) + "x",
                           "bob from leer: "}));
    // Bob's two codes are not next to each other in the file but share one peer node, placed where
    // his first code stood.
    EXPECT_EQ(QStringList(next.History().Peers().begin(), next.History().Peers().end()),
              (QStringList{"bob", "zoë", "anna"}));
    // One id per stored code; the next ends in 5.
    EXPECT_TRUE(next.NewCodeId().endsWith("coder75"));
    EXPECT_TRUE(ui.boxes.isEmpty());

    // Written again, the history keeps its order: current first, then old.
    next.GotCode("carl", "id_9", "c", "neu", false);
    next.SaveCodeHistory();
    CodeExchange third(Context(), view);
    third.Load();
    EXPECT_EQ(Codes(third.History()).front(), "carl from neu: c");
    // Four codes from the first run and the new one; saving again neither loses nor doubles any.
    EXPECT_EQ(third.History().Codes().size(), 5u);
}

struct BadFile {
    const char* name;
    QByteArray bytes;
    // The box expected, and the codes read before the failure.
    QString box;
    QStringList kept;
};

// A file that cannot be read is named at load, moved aside before the next
// save and never overwritten; what was read before the failure stays and
// the run goes on.
TEST_F(HistoryFile, UnreadableFileIsKeptAside) {
    // This text is for a file that is not well-formed XML. The other one is for XML that parses
    // but holds something other than the expected code elements.
    const QString parse = "Fehler: Beim Parsen der Codeverlauf-Datei trat ein Fehler auf. "
                          "Stellen Sie sicher, dass sich die Datei am korrekten Ort befindet "
                          "und dass sie unbeschädigt ist. Nötigenfalls löschen Sie die Datei.";
    const QString missing =
        "Fehler!: Fehler 91:\r\nObjektvariable oder With-Blockvariable nicht festgelegt";
    // What is kept depends on the kind of failure. The truncated file has one complete code, yet
    // nothing of it is taken, because parsing fails as a whole. In the last case the code before
    // the comment was already read and stays. Line breaks between the elements count as foreign
    // nodes, so that file fails before its first code.
    const std::vector<BadFile> cases = {
        {"not XML", "Dim x As Integer\r\n", parse, {}},
        {"truncated", "<codeboard><code name=\"a\" from=\"bob\">x</code><code na", parse, {}},
        {"empty", "", parse, {}},
        {"edited by hand with line breaks",
         "<codeboard>\n  <code name=\"a\" from=\"bob\">x</code>\n</codeboard>\n",
         missing,
         {}},
        {"a code without name",
         "<codeboard><code name=\"a\" from=\"bob\">x</code><code to=\"c\">y</code></codeboard>",
         missing,
         {"bob from a: x"}},
        {"neither to nor from",
         "<codeboard><code name=\"a\" xml:space=\"preserve\">x</code></codeboard>",
         missing,
         {}},
        {"a comment among the codes",
         "<codeboard><code name=\"a\" to=\"c\">x</code><!-- n --></codeboard>",
         missing,
         {"c to a: x"}},
    };
    for (const BadFile& c : cases) {
        // A new folder for each case keeps the name ".unlesbar" free; otherwise later cases would
        // get a numbered one.
        QTemporaryDir folder;
        local.HistoryFolder = folder.path() + "/";
        ui.boxes.clear();
        WriteAll(HistoryPath(), c.bytes);
        CodeExchange ex(Context(), view);
        ex.Load();
        QStringList boxes;
        for (const ScriptedUi::Box& b : ui.boxes)
            boxes << b.title + ": " + b.prompt;
        EXPECT_EQ(boxes, QStringList{c.box}) << c.name;
        EXPECT_EQ(Codes(ex.History()), c.kept) << c.name;

        ex.GotCode("eve", "id_1", "neu", "T", false);
        ex.SaveCodeHistory();
        // The file moved aside must have the same bytes as before, so that nothing of the user's
        // is lost.
        EXPECT_EQ(ReadAll(HistoryPath() + ".unlesbar"), c.bytes) << c.name;
        CodeExchange next(Context(), view);
        next.Load();
        // The new file holds the code of this run first, then those rescued from the unreadable
        // one.
        QStringList expected = QStringList{"eve from T: neu"} + c.kept;
        EXPECT_EQ(Codes(next.History()), expected) << c.name;
        // Still the one box from the first load: neither the save nor the next load had anything
        // to report.
        EXPECT_EQ(ui.boxes.size(), 1) << c.name;
    }
}

TEST_F(HistoryFile, ASecondUnreadableFileGetsTheNextFreeName) {
    // The name for the file moved aside is already taken. The older file must stay as it is, so
    // the second gets ".2" added.
    WriteAll(HistoryPath() + ".unlesbar", "first");
    WriteAll(HistoryPath(), "second");
    CodeExchange ex(Context(), view);
    ex.Load();
    ex.SaveCodeHistory();
    EXPECT_EQ(ReadAll(HistoryPath() + ".unlesbar"), "first");
    EXPECT_EQ(ReadAll(HistoryPath() + ".unlesbar.2"), "second");
    // There are no codes to save, but the file is written all the same, as a root element without
    // content.
    EXPECT_EQ(ReadAll(HistoryPath()), "<codeboard></codeboard>");
}

// [MessageWindow] CreateCodeLog: "1" writes the file at every close, any
// other value never does; the file is read in both cases.
TEST_F(HistoryFile, CreateCodeLogDecidesTheWriting) {
    // Only the exact text "1" turns writing on; "True" and an empty value count as off.
    for (const char* value : {"1", "0", "True", ""}) {
        QTemporaryDir folder;
        local.HistoryFolder = folder.path() + "/";
        WriteAll(HistoryPath(), "<codeboard><code name=\"a\" to=\"c\">x</code></codeboard>");
        settings.values["MessageWindow\\CreateCodeLog"] = value;
        CodeExchange ex(Context(), view);
        ex.Load();
        EXPECT_EQ(ex.CreateLog(), QString(value) == "1") << value;
        EXPECT_EQ(ex.PathXML(), HistoryPath());
        // The stored code is read whatever the setting says, as only the writing depends on it.
        EXPECT_EQ(ex.History().Codes().size(), 1u) << value;
        ex.GotCode("eve", "id_1", "neu", "T", false);
        ex.SaveCodeHistory();
        // With writing off the old file stays, so "eve" is missing from it although her code
        // arrived.
        EXPECT_EQ(ReadAll(HistoryPath()).contains("eve"), QString(value) == "1") << value;
    }
}

TEST_F(HistoryFile, MissingFileAndUnwritableFolderLoseNothingElse) {
    CodeExchange ex(Context(), view);
    ex.Load();
    EXPECT_TRUE(ex.History().Codes().empty());
    // A missing file is normal on a first run and must not bring up a box.
    EXPECT_TRUE(ui.boxes.isEmpty());

    // The folder does not exist and is not made by saving, so the write has to fail.
    local.HistoryFolder = folder.path() + "/no/such/folder/";
    CodeExchange lost(Context(), view);
    lost.Load();
    lost.GotCode("eve", "id_1", "neu", "T", false);
    lost.SaveCodeHistory();
    // Loading from there was silent, so the one box comes from the save. The code stays in the
    // current codes after the failure.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.front().prompt, "Die Codeverlauf-Datei konnte nicht gespeichert werden.");
    EXPECT_EQ(lost.CurrentCodes().Codes().size(), 1u);
}

// What the reading takes from a code element that it writes otherwise.
TEST(HistoryFileReading, ForeignButValidFormsAreRead) {
    // The names of the root and of the elements are not checked. When both attributes are present
    // "to" wins over "from", so the first entry belongs to c and not d. Text is gathered across
    // child elements and CDATA sections: b, c and <d> become "bc<d>". The line feed after the root
    // does no harm, unlike one between the codes.
    const CodeHistoryFile::ReadResult r = CodeHistoryFile::Read(
        "<?xml version=\"1.0\"?><anders><code to=\"c\" from=\"d\" name=\"beides\">a</code>"
        "<x name=\"n\" from=\"e\">b<i>c</i><![CDATA[<d>]]></x></anders>\n");
    ASSERT_EQ(r.status, CodeHistoryFile::ReadResult::Ok);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_TRUE(r.entries[0].to);
    EXPECT_EQ(r.entries[0].peer, "c");
    EXPECT_FALSE(r.entries[1].to);
    EXPECT_EQ(r.entries[1].text, "bc<d>");
}
