/*
 * Drives the history window as a user would: show a history, press a toolbar button, answer the
 * boxes. The answers are queued in the scripted UI before a click, and the boxes shown pile up
 * there in order, so later checks count on from earlier ones. Results are read from the window's
 * panel and RTF and from the files in the history folder and a second temporary folder for
 * exports. The final test comes in through the chat module instead and checks that it writes to,
 * and opens, the same history.
 */
#include "chat/ChatHistoryFile.h"
#include "chat/ChatHistoryHtml.h"
#include "chat/dlgMessageHistory.h"
#include "chat/modChat.h"
#include "platform/RichTextBox.h"
#include "tests/history/GoldenFiles.h"
#include "tests/history/HistoryFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// The own nick is set before any history is shown, since own lines are displayed under it.
class HistoryWindow : public HistoryFixture {
protected:
    HistoryWindow() {
        client.LocalNick = "Bea";
        window.Show();
    }
    // "(none)" tells a missing file from an empty one, which the export test relies on when it
    // expects "".
    QByteArray Read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // Built from the file the window currently shows, so a history that exists must have been
    // shown first.
    QByteArray ExpectedPage() const {
        return ChatHistoryHtml::HistoryPage(
            ChatHistoryFile::ParseFile(*ChatHistoryFile::ReadFileText(window.HistoryFile())), "Max",
            "Bea", TestColors());
    }
    QStringList Prompts() const {
        QStringList prompts;
        for (const ScriptedUi::Box& box : ui.boxes)
            prompts << box.prompt;
        return prompts;
    }

    // Members are built from top to bottom and destroyed in reverse: ui must come before window,
    // which keeps working with the pointer it is given here.
    ScriptedUi ui;
    dlgMessageHistory window{{&ui, &client, TestColors(), this}};
    QTemporaryDir target;
};

// The first call finds no file and leaves an empty view. The second finds Max.txt although asked
// for "max", while the title keeps the spelling of the caller.
TEST_F(HistoryWindow, ShowsTheHistoryAndCountsItsLines) {
    window.ShowMessageHistory("Max");
    EXPECT_EQ(window.windowTitle(), "Max - Chatverlauf");
    EXPECT_EQ(window.PanelText(), "keine Nachrichten");
    EXPECT_EQ(window.TextRTF(), "");

    WriteFixture();
    window.ShowMessageHistory("max");
    EXPECT_EQ(window.HistoryFile(), client.HistoryFolder + "Max.txt");
    EXPECT_EQ(window.windowTitle(), "max - Chatverlauf");
    EXPECT_EQ(window.PanelText(), "6 Nachrichten");
    // The same golden file as in the format test: the window has to show exactly what the
    // formatter makes with the own nick "Bea".
    ExpectGolden(window.TextRTF().toLatin1(), "view.rtf");
    EXPECT_TRUE(window.rtbHistory->toPlainText().contains(
        QString::fromUtf8("09:07, Max: <script>alert(1)</script> & {\\rtf1} \\'41 Grüße")));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// The hand-written line and the blank one are in the file but do not parse, so they must not raise
// the count. One message has a wording of its own.
TEST_F(HistoryWindow, PanelCountsOnlyHistoryLines) {
    const std::pair<int, const char*> cases[] = {{1, "eine Nachricht"}, {12, "12 Nachrichten"}};
    for (const auto& [count, panel] : cases) {
        // Each round starts without a file, or the second would count 13 messages.
        QFile::remove(client.HistoryFolder + "Max.txt");
        for (int i = 0; i < count; ++i)
            Write("Max", QString::number(i), "Max", "09:05");
        ChatHistoryFile::AppendText(client.HistoryFolder + "Max.txt", "von Hand\r\n\r\n");
        window.ShowMessageHistory("Max");
        EXPECT_EQ(window.PanelText(), panel);
    }
}

// Answering No must leave file and view alone; Yes removes the file and empties the view at once.
TEST_F(HistoryWindow, DeleteAsksFirst) {
    const QString file = WriteFixture();
    window.ShowMessageHistory("Max");
    ui.boxAnswers = {UiService::No};
    window.tlbHistory_ButtonClick("DeleteHistory");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Möchten Sie den Chatverlauf von ''Max'' wirklich löschen?");
    EXPECT_EQ(ui.boxes[0].style, UiService::Question | UiService::YesNo);
    EXPECT_EQ(ui.boxes[0].title, "Chatverlauf löschen");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(window.PanelText(), "6 Nachrichten");

    ui.boxAnswers = {UiService::Yes};
    window.tlbHistory_ButtonClick("DeleteHistory");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(window.PanelText(), "keine Nachrichten");
    EXPECT_EQ(window.TextRTF(), "");

    ui.textAnswers = {target.filePath("x.htm")};
    window.tlbHistory_ButtonClick("SaveHistory");
    // The two delete questions are still in the list, so the message about the missing history is
    // the third box.
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_EQ(ui.boxes[2].prompt, "Für ''Max'' existiert kein Chatverlauf.");
    EXPECT_EQ(ui.boxes[2].style, UiService::Exclamation);
    EXPECT_EQ(ui.boxes[2].title, "Chatverlauf speichern");
    EXPECT_FALSE(QFileInfo::exists(target.filePath("x.htm")));
    EXPECT_EQ(ui.textAnswers.size(), 1u) << "no save dialog without a history";
}

// With no text answer queued, the save dialog counts as cancelled.
TEST_F(HistoryWindow, ExportWritesThePageAndAsksBeforeReplacing) {
    WriteFixture();
    window.ShowMessageHistory("Max");
    // Cancelled: nothing written, nothing shown.
    window.tlbHistory_ButtonClick("SaveHistory");
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(QDir(target.path()).isEmpty());

    const QString path = target.filePath("Verlauf.htm");
    ui.textAnswers = {path};
    window.tlbHistory_ButtonClick("SaveHistory");
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(Read(path), ExpectedPage());

    // Opening for writing empties the file. After No it must still be empty, and after Yes it must
    // hold the page again, so the two outcomes can't be confused.
    QFile(path).open(QIODevice::WriteOnly);
    ui.textAnswers = {path};
    ui.boxAnswers = {UiService::No};
    window.tlbHistory_ButtonClick("SaveHistory");
    EXPECT_EQ(Prompts(),
              QStringList{"Die Datei existiert bereits. Möchten Sie diese Datei überschreiben?"});
    EXPECT_EQ(ui.boxes[0].style, UiService::Exclamation | UiService::YesNo);
    EXPECT_EQ(Read(path), "");

    ui.textAnswers = {path};
    ui.boxAnswers = {UiService::Yes};
    window.tlbHistory_ButtonClick("SaveHistory");
    EXPECT_EQ(Read(path), ExpectedPage());
    // Hidden files are listed too, so a leftover whose name starts with a dot would be noticed.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Verlauf.htm"})
        << "no temporary file left";
}

// The paths reach the history folder directly, through a link to the folder and through a link to
// the file itself, so comparing path strings would not be enough.
TEST_F(HistoryWindow, ExportNeverWritesIntoTheHistoryFolder) {
    const QString file = WriteFixture();
    const QByteArray history = Read(file);
    window.ShowMessageHistory("Max");
    ASSERT_TRUE(QFile::link(client.HistoryFolder, target.filePath("link")));
    ASSERT_TRUE(QFile::link(file, target.filePath("Max.htm")));
    const QString paths[] = {
        file,
        client.HistoryFolder + "Neu.htm",
        target.filePath("link/Max.txt"),
        target.filePath("link/Neu.htm"),
        target.filePath("Max.htm"),
    };
    for (const QString& path : paths) {
        ui.boxes.clear();
        ui.textAnswers = {path};
        window.tlbHistory_ButtonClick("SaveHistory");
        // Exactly one message: the refusal comes before any question about overwriting, even where
        // the target already exists.
        EXPECT_EQ(Prompts(), QStringList{"Der Chatverlauf kann nicht im Ordner der Chatverläufe "
                                         "gespeichert werden."})
            << path.toStdString();
    }
    EXPECT_EQ(Read(file), history);
    EXPECT_EQ(QDir(client.HistoryFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Max.txt"});
}

// The folder "fehlt" does not exist, so the file can't be created there. The target staying empty
// shows that the export does not make the folder either.
TEST_F(HistoryWindow, AFailedExportSaysSoAndLeavesNoFile) {
    WriteFixture();
    window.ShowMessageHistory("Max");
    ui.textAnswers = {target.filePath("fehlt/Verlauf.htm")};
    window.tlbHistory_ButtonClick("SaveHistory");
    EXPECT_EQ(Prompts(), QStringList{"Der Chatverlauf konnte nicht gespeichert werden."});
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

TEST_F(HistoryWindow, ClosingUnloads) {
    EXPECT_TRUE(window.IsLoaded());
    window.close();
    EXPECT_FALSE(window.IsLoaded());
}

// The chat module writes through the history writer and makes this window
// with its own chat colours.
TEST_F(HistoryFixture, ChatModuleWritesAndOpensTheHistory) {
    // The module gets the fixture's own client, settings and clock, which puts its line into the
    // same folder and under the same date as the writer's.
    ScriptedUi ui;
    modChat chat({&ui, &client, this, &settings, &clock});
    chat.InitChatColors();
    ClientRecord max;
    max.NickName = "Max";
    chat.WriteMessageHistory(max, "Hallo", "Local", "09:05");
    EXPECT_EQ(Bytes("Max.txt"), "03.03.2024 09:05 Local\t\tHallo\r\n");

    const std::shared_ptr<IMessageHistoryWindow> window = chat.NewMessageHistory();
    window->ShowMessageHistory("Max");
    // The interface offers no access to the panel or the RTF, so the test needs the concrete
    // window.
    auto* form = dynamic_cast<dlgMessageHistory*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PanelText(), "eine Nachricht");
    ModChatLogFormat format;
    format.InitChatLogFormat(TestColors());
    // The own nick is empty because this test sets none. The parsed text lacks a final line end,
    // which makes no difference to the result.
    EXPECT_EQ(
        form->TextRTF(),
        format.ChatLogToRTF(ChatHistoryFile::ParseFile("03.03.2024 09:05 Local\t\tHallo"), ""));
}

} // namespace
