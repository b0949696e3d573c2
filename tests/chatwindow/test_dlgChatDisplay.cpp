// The chat window's contents: the lines and their history, the toolbars,
// the input box's keys, completion and sending, dropped and offered files,
// the member list, the smiley picker, links, and peer text that must stay
// text.

#include "chat/ChatHistoryFile.h"
#include "chat/clsTextFormatting.h"
#include "chat/IChatWindowShell.h"
#include "platform/vb.h"
#include "tests/chatwindow/ChatWindowFixture.h"
#include "tests/support/RecordingSessionSinks.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// What the window asks of the shell above it.
class RecordingShell : public IChatWindowShell {
public:
    // The three callbacks write into one list, so a test that compares it also checks the order
    // between different kinds of call.
    void SetCurrentDragClient(const QString& nick) override { calls << "drag|" + nick; }
    void ResetHoverList() override { calls << "reset"; }
    // The three fields are joined by bars and an empty one leaves two bars side by side: code "int
    // x;" without a title for bob and al reads "code|int x;||bob;al".
    void EditNewCode(const QString& code, const QString& title, const QString& to) override {
        calls << "code|" + code + u'|' + title + u'|' + to;
    }
    QStringList calls;
};

// Adds to the shared fixture what the display tests need: files on disk, the history read back,
// typed keys, and the way from a text position to its format or its place on screen. The helpers
// reach the window through Window(), which creates it on first use, so whatever the window takes
// from its context must be set before the first of them runs.
class ChatDisplay : public ChatWindowTest {
protected:
    // A file in the test's folder.
    QString File(const QString& name, const QByteArray& bytes = "x") {
        // The returned path can be used at once: the local QFile closes, and so writes out its
        // buffer, when the function returns. The open is checked with EXPECT_TRUE because the
        // ASSERT macros need a function that returns void.
        const QString path = home.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString History(const QString& nick) {
        // A history file that cannot be opened reads as an empty string, so a missing file shows
        // up as a failed comparison with the expected lines and not as an error here.
        QFile f(ChatHistoryFile::FileName(local.HistoryFolder, nick));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString HistoryLine(const QString& name, const QString& text) {
        // The expected line is built by the same formatter that the history uses. The tests
        // therefore check which lines arrive under which name, not the layout of the file. The
        // fixed "18:07" matches the standing clock at 18:07:30; a test that moves the clock cannot
        // use this helper.
        return ChatHistoryFile::FormatLine(
            {vb::FormatDate(clock.now_.date()), "18:07", name, text});
    }
    // Types into the input box with the caret at its end.
    void Input(const QString& text) {
        Window().rtbSend->SetText(text);
        // The caret goes to the length of the text just set, so the two steps cannot be swapped.
        Window().rtbSend->SetSelStart(Window().rtbSend->TextLength());
    }
    int16_t Key(int16_t code, int16_t shift) {
        // The handler takes the code by reference and sets it to 0 when it swallows the key. The
        // returned value thus tells a handled key (0) from one that passes (the code unchanged). A
        // shift value of 2 means Ctrl.
        Window().rtbSend_KeyDown(code, shift);
        return code;
    }
    // The character format at a position of the chat text.
    QTextCharFormat FormatAt(int32_t pos) {
        QTextCursor c(Window().rtbText->document());
        // Positions count as in Text(), where a line break is two characters, while the document
        // counts a paragraph break as one; DocumentPosition converts between them. The extra 1 is
        // needed because a cursor reports the format of the character before it: for position 0 it
        // must stand at 1.
        c.setPosition(Window().rtbText->DocumentPosition(pos) + 1);
        return c.charFormat();
    }
    // A point on the character at pos, twips in the chat text's area.
    QPoint PointAt(int32_t pos) {
        RichTextBox& box = *Window().rtbText;
        QTextCursor c(box.document());
        c.setPosition(box.DocumentPosition(pos));
        // The point lies halfway between the caret's place before and after the character. Both
        // must be on the same display line, or the middle belongs to neither. Qt gives pixels and
        // the mouse handlers take twips, 15 to the pixel.
        const QRect left = box.cursorRect(c);
        c.setPosition(box.DocumentPosition(pos) + 1);
        const QRect right = box.cursorRect(c);
        return QPoint((left.x() + right.x()) / 2 * 15, left.center().y() * 15);
    }
};

// --- lines ------------------------------------------------------------------

TEST_F(ChatDisplay, LineHeaderTimeAndOneLineBreak) {
    dlgChat& w = Chat({"bob"});
    QString text = "hallo";
    QString time;
    // Text and time are passed as variables because the call writes back what it really used: an
    // empty time becomes the clock's, and a text without a line break at its end gets one.
    w.AddChatMessage("bob", text, time, false);
    EXPECT_EQ(time, "18:07");
    EXPECT_EQ(text, "hallo\r\n");
    QString ended = "schon beendet\r\n";
    QString given = "07:15";
    // A text that already ends in a line break gets no second one, and a time that is given stays
    // although the clock says 18:07.
    w.AddChatMessage("Me", ended, given, false);
    EXPECT_EQ(ended, "schon beendet\r\n");
    EXPECT_EQ(given, "07:15");
    EXPECT_EQ(w.rtbText->Text(), "18:07 bob:\r\nhallo\r\n07:15 Me:\r\nschon beendet\r\n");
    // Headers bold in the name colours, bodies plain and indented.
    EXPECT_TRUE(FormatAt(0).fontWeight() >= QFont::Bold);
    EXPECT_EQ(FormatAt(0).foreground().color(), chat.ColorRemoteName);
    // "18:07 bob:" and its break take 12 characters, so 12 is the first letter of "hallo". That
    // line takes 7 more, the second header starts at 19, and 20 is its second character.
    EXPECT_EQ(FormatAt(12).foreground().color(), chat.ColorMessageText);
    EXPECT_LT(FormatAt(12).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(20).foreground().color(), chat.ColorLocalName);
    const QTextBlock header = w.rtbText->document()->findBlockByNumber(0);
    EXPECT_EQ(header.blockFormat().leftMargin(), 0);
    EXPECT_GT(header.next().blockFormat().leftMargin(), 0);
    // Blocks 0 and 2 are headers with a body between them. The second header must be back at
    // margin 0, so the body's indent may not carry over into the next line.
    EXPECT_EQ(w.rtbText->document()->findBlockByNumber(2).blockFormat().leftMargin(), 0);
}

TEST_F(ChatDisplay, SystemLineIsBoldWithoutHeaderAndNeverFlashes) {
    dlgChat& w = Chat({"bob"});
    // Only an inactive window can flash, so the check of the timer at the end needs this state.
    SetActive(false);
    QString text = "Eine Verbindung wurde hergestellt.";
    QString time;
    // The last argument makes it a system line. The name "Me" and the time then stay out of the
    // text, and the system colour is used in place of the colour for the own name.
    w.AddChatMessage("Me", text, time, true);
    EXPECT_EQ(w.rtbText->Text(), "Eine Verbindung wurde hergestellt.\r\n");
    EXPECT_TRUE(FormatAt(0).fontWeight() >= QFont::Bold);
    EXPECT_EQ(FormatAt(0).foreground().color(), chat.ColorSystemText);
    EXPECT_EQ(w.rtbText->document()->firstBlock().blockFormat().leftMargin(), 0);
    EXPECT_FALSE(w.tmrFlashForm.Enabled());
}

TEST_F(ChatDisplay, FlashingRules) {
    dlgChat& w = Chat({"bob"});
    struct Case {
        const char* user;
        bool active;
        bool flashes;
    };
    // The own nick is compared with its case: "Me" is this side and does not flash, while "me"
    // counts as somebody else and does.
    for (const Case& c : {Case{"bob", true, false}, Case{"bob", false, true},
                          Case{"Me", false, false}, Case{"me", false, true}}) {
        // Stopped before each case, since a timer still running from the case before would pass
        // for a new flash.
        w.tmrFlashForm.SetEnabled(false);
        SetActive(c.active);
        Remote(c.user, "x");
        EXPECT_EQ(w.tmrFlashForm.Enabled(), c.flashes) << c.user << c.active;
    }
}

TEST_F(ChatDisplay, HistoryNamesLocalSystemAndTheSender) {
    // With two members each line goes into both history files. The system flag decides before the
    // name does: "Me" is written as "Local" for an ordinary line but as "System" when the flag is
    // set.
    dlgChat& w = Chat({"bob", "al"});
    w.AddChatMessage("Me", "eigene", "", false);
    w.AddChatMessage("Me", "al ist gegangen", "", true);
    w.AddChatMessage("bob", "von bob", "", false);
    for (const char* member : {"bob", "al"})
        EXPECT_EQ(History(member), HistoryLine("Local", "eigene") +
                                       HistoryLine("System", "al ist gegangen") +
                                       HistoryLine("bob", "von bob"))
            << member;
}

TEST_F(ChatDisplay, LineAddedCarriesTheLineAndItsRange) {
    dlgChat& w = Chat({"bob"});
    w.AddChatMessage("bob", "erste", "", false);
    QList<QList<QVariant>> seen;
    // Connected after the first line, so that the range of the second does not begin at 0. The
    // first line takes 12 characters of header and 7 of text, which makes the expected start 19.
    QObject::connect(&w, &dlgChat::LineAdded,
                     [&](const QString& user, const QString& text, const QString& time, bool system,
                         int start, int end) {
                         seen.append({user, text, time, system, start, end});
                     });
    const int32_t start = w.rtbText->TextLength();
    w.AddChatMessage("bob", "[b]fett[/b] :-)", "", false);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0][0].toString(), "bob");
    // The signal carries the text as it was sent, tags and smiley code included, with the line
    // break added. Start and end, however, count the rendered text in the box, so the two lengths
    // differ.
    EXPECT_EQ(seen[0][1].toString(), "[b]fett[/b] :-)\r\n");
    EXPECT_EQ(seen[0][2].toString(), "18:07");
    EXPECT_EQ(seen[0][4].toInt(), start);
    EXPECT_EQ(seen[0][5].toInt(), w.rtbText->TextLength());
    // The tags are rendered and gone, the smiley is one picture.
    EXPECT_EQ(w.rtbText->TextRange(start), "18:07 bob:\r\nfett \uFFFC\r\n");
}

// --- toolbars ---------------------------------------------------------------

TEST_F(ChatDisplay, ToolbarsHaveTheirCaptionsKeysAndToolTips) {
    dlgChat& w = Window();
    QStringList session;
    for (QAction* a : w.tlbChatSession->actions())
        session << a->objectName() + u'|' + a->text() + u'|' + a->toolTip();
    // The object names are also the keys that Button() and the click handlers take, so renaming
    // one breaks more than this list. The comparison covers the order and number of the buttons as
    // well.
    EXPECT_EQ(session,
              (QStringList{"SendCode|Code |Code versenden", "FileTransfer|Datei |Datei versenden",
                           "ShellIncomingFiles|Empfangen|Ordner der empfangenen Dateien öffnen",
                           "AddConferenceClient|Einladen|Einen Kontakt zum Chat einladen"}));
    QStringList format;
    for (QAction* a : w.tlbFormat->actions())
        format << a->objectName() + u'|' + a->toolTip();
    EXPECT_EQ(format, (QStringList{"Bold|Fett (Strg + F)", "Italic|Kusiv (Strg + K)",
                                   "Underline|Unterstrichen (Strg + U)", "Smiley|Smilies",
                                   "Link|Hyperlink (Strg + H)",
                                   "WordCompletion|Wort vervollständigen (Strg + Leer)"}));
    EXPECT_EQ(w.cmdSend->text(), "&Senden");
}

TEST_F(ChatDisplay, ButtonsFollowTheConnectionAndTheMembers) {
    // Window() gives a window without members or connection. The later Chat() call works on this
    // same window, so the reference stays good.
    dlgChat& w = Window();
    EXPECT_FALSE(w.Button("SendCode")->isEnabled());
    EXPECT_FALSE(w.Button("Bold")->isEnabled());
    EXPECT_TRUE(w.rtbSend->Locked());
    EXPECT_TRUE(w.Button("ShellIncomingFiles")->isEnabled());
    Chat({"bob"});
    EXPECT_TRUE(w.Button("SendCode")->isEnabled());
    EXPECT_TRUE(w.Button("FileTransfer")->isEnabled());
    EXPECT_FALSE(w.rtbSend->Locked());
    // A second member turns the chat into a conference, and files can only be offered to a single
    // partner.
    w.AddConferenceClient("al", "198.51.100.7");
    EXPECT_FALSE(w.Button("FileTransfer")->isEnabled());
}

TEST_F(ChatDisplay, InviteWithNobodyToInviteSaysSo) {
    // Chat() lists bob as online, but he already takes part, which leaves no contact to invite.
    dlgChat& w = Chat({"bob"});
    w.tlbChatSession_ButtonClick("AddConferenceClient");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Es sind keine Kontakte online, die eingeladen werden können.");
    EXPECT_EQ(ui.boxes[0].title, "Kontakt einladen");
    EXPECT_EQ(ui.boxes[0].style, UiService::Exclamation);
}

// --- format buttons, shortcuts and completion ---------------------------------

TEST_F(ChatDisplay, FormatButtonsWrapTheSelection) {
    dlgChat& w = Chat({"bob"});
    struct Case {
        const char* key;
        const char* input;
        int32_t selStart, selLength;
        const char* result;
        int32_t caret;
    };
    // Bold, Italic and Underline leave the caret behind the closing tag: "ein [b]Wort[/b]" has 15
    // characters. Link leaves it between the quotes, ready for the address: the opening part up to
    // the first quote has 11 characters, so the caret is at 11, or at 13 when the tag begins at
    // position 2.
    for (const Case& c :
         {Case{"Bold", "", 0, 0, "[b][/b]", 7},
          Case{"Bold", "ein Wort", 4, 4, "ein [b]Wort[/b]", 15},
          Case{"Italic", "x", 1, 0, "x[i][/i]", 8}, Case{"Underline", "ab", 0, 2, "[u]ab[/u]", 9},
          Case{"Link", "Seite", 0, 5, "[link url=\"\"]Seite[/link]", 11},
          Case{"Link", "a ", 2, 0, "a [link url=\"\"][/link]", 13}}) {
        w.rtbSend->SetText(QString::fromUtf8(c.input));
        w.rtbSend->SetSelStart(c.selStart);
        w.rtbSend->SetSelLength(c.selLength);
        w.tlbFormat_ButtonClick(c.key);
        EXPECT_EQ(w.rtbSend->Text(), QString::fromUtf8(c.result)) << c.key << c.input;
        EXPECT_EQ(w.rtbSend->SelStart(), c.caret) << c.key << c.input;
        EXPECT_EQ(w.rtbSend->SelLength(), 0);
    }
    // A locked box takes nothing.
    w.SetInputLocked(true);
    // The lock holds back the format button but not SetText, so the box can still be filled here.
    w.rtbSend->SetText("fest");
    w.tlbFormat_ButtonClick("Bold");
    EXPECT_EQ(w.rtbSend->Text(), "fest");
}

TEST_F(ChatDisplay, ShortcutsActAsTheButtonsAndAreSwallowed) {
    dlgChat& w = Chat({"bob"});
    struct Case {
        int16_t key;
        int16_t shift;
        const char* result;
        int16_t left;
    };
    // The shift value must be exactly 2: with 3 or 0 the F key passes and the text stays as it is.
    // B with Ctrl also passes, because Bold hangs on F.
    for (const Case& c : {Case{70, 2, "[b][/b]", 0}, Case{75, 2, "[i][/i]", 0},
                          Case{85, 2, "[u][/u]", 0}, Case{72, 2, "[link url=\"\"][/link]", 0},
                          Case{70, 3, "", 70}, Case{70, 0, "", 70}, Case{66, 2, "", 66}}) {
        Input("");
        EXPECT_EQ(Key(c.key, c.shift), c.left) << c.key << "/" << c.shift;
        EXPECT_EQ(w.rtbSend->Text(), c.result) << c.key << "/" << c.shift;
    }
}

TEST_F(ChatDisplay, WordCompletionCyclesThroughTheCandidates) {
    dlgChat& w = Chat({"bob"});
    // This line supplies the words to complete from: Hallo and Haus for "Ha", hier for "hi".
    Remote("bob", "Hallo Haus hier");
    Input("schon Ha");
    EXPECT_EQ(Key(32, 2), 0);
    EXPECT_EQ(w.rtbSend->Text(), "schon Hallo");
    // The caret follows the completed word to its end: "schon " is 6 characters and "Hallo" 5.
    EXPECT_EQ(w.rtbSend->SelStart(), 11);
    // A held Ctrl key reports itself again between two blanks. That event must not end the cycle,
    // or the next press would start from "Hallo" and not go on to "Haus".
    Key(17, 2); // Ctrl held on
    Key(32, 2);
    EXPECT_EQ(w.rtbSend->Text(), "schon Haus");
    // The button continues the cycle that the keys began, and after the last candidate it comes
    // round to the first.
    w.tlbFormat_ButtonClick("WordCompletion");
    EXPECT_EQ(w.rtbSend->Text(), "schon Hallo");
    // A letter in between starts a new cycle from what stands.
    Key(65, 0);
    Input("schon hi");
    Key(32, 2);
    EXPECT_EQ(w.rtbSend->Text(), "schon hier");
    // No candidate: nothing changes, no blank.
    Key(65, 0);
    Input("zz");
    EXPECT_EQ(Key(32, 2), 0);
    EXPECT_EQ(w.rtbSend->Text(), "zz");
}

// --- sending ----------------------------------------------------------------

TEST_F(ChatDisplay, EnterAndSendButton) {
    dlgChat& w = Chat({"bob"});
    struct Case {
        bool enter;
        const char* input;
        bool sent;
    };
    // Enter and the button differ on blank input: Enter sends three blanks, the button does not.
    // Neither sends an empty box, and neither trims: " hi " goes out with its blanks.
    for (const Case& c :
         {Case{true, "", false}, Case{true, "   ", true}, Case{true, "hi", true},
          Case{false, "", false}, Case{false, "   ", false}, Case{false, " hi ", true}}) {
        log.lines.clear();
        Input(c.input);
        if (c.enter) {
            int16_t ascii = 13;
            w.rtbSend_KeyPress(ascii);
            // Enter is swallowed even when nothing is sent, so it never leaves a line break in the
            // input box in these cases.
            EXPECT_EQ(ascii, 0);
        } else {
            w.cmdSend_Click();
        }
        // Sent() writes each entry as line@address/nick. The "Me" before the @ is thus the last
        // field of the message itself, and bob is the one who receives it.
        const QStringList expected =
            c.sent ? QStringList{"MSG|\\\\0|" + QString::fromUtf8(c.input) + "|Me@198.51.100.9/bob"}
                   : QStringList{};
        EXPECT_EQ(Sent().filter("MSG|"), expected) << c.enter << "'" << c.input << "'";
        // bob's acknowledgement ends the wait.
        w.SetMessageOk("bob", true, true);
    }
    // Enter sends nothing while the chat is not connected; other keys pass.
    w.SetConnected(false);
    log.lines.clear();
    Input("hi");
    int16_t enter = 13;
    w.rtbSend_KeyPress(enter);
    EXPECT_TRUE(Sent().filter("MSG|").isEmpty());
    // Code 10 is not Enter to the handler and passes unchanged.
    int16_t lineFeed = 10;
    w.rtbSend_KeyPress(lineFeed);
    EXPECT_EQ(lineFeed, 10);
}

TEST_F(ChatDisplay, SendCodeHandsTheInputToTheCodeboard) {
    RecordingShell shell;
    modChatContext c = Context();
    c.Shell = &shell;
    // A separate window is needed because the fixture's context has no shell. The shell is
    // declared first, so it outlives the window that points to it.
    dlgChat w(c);
    w.tlbChatSession_ButtonClick("SendCode");
    EXPECT_TRUE(shell.calls.isEmpty()); // not connected
    w.AddConferenceClient("bob", "198.51.100.9");
    w.AddConferenceClient("al", "198.51.100.7");
    w.SetConnected(true);
    w.rtbSend->SetText("int x;");
    w.tlbChatSession_ButtonClick("SendCode");
    // The members are joined by semicolons in the order they joined, and the title is empty. Once
    // handed over, the code is gone from the input box.
    EXPECT_EQ(shell.calls, QStringList{"code|int x;||bob;al"});
    EXPECT_EQ(w.rtbSend->Text(), "");
}

// --- files ------------------------------------------------------------------

TEST_F(ChatDisplay, DropRules) {
    QDir(home.path()).mkdir("ordner");
    // The byte E4 is no valid UTF-8 here; the expected "ä" in the input box shows that a dropped
    // source file is read as Latin-1.
    const QString source = File("Form1.FRM", "Private Sub\xE4\r\n");
    struct Case {
        const char* name;
        QStringList members;
        QStringList files;
        QString input;
        bool offered;
    };
    const QString a = File("a.c"), b = File("b.bin"), plain = File("LIESMICH");
    const QString missing = home.path() + "/fehlt.bin", folder = home.path() + "/ordner";
    // A source file goes into the input box as text, whatever the case of its extension; other
    // files are offered for transfer. Only the first file of a drop counts: when it is missing,
    // the valid second one is not tried.
    for (const Case& c : {
             Case{"source in capitals", {"bob"}, {source}, "Private Sub\u00E4\r\n", false},
             Case{"single c", {"bob"}, {a}, "", true},
             Case{"no extension", {"bob"}, {plain}, "", true},
             Case{"two files: the first", {"bob"}, {a, b}, "", true},
             Case{"missing file", {"bob"}, {missing, a}, "", false},
             Case{"folder", {"bob"}, {folder}, "", false},
             Case{"conference", {"bob", "al"}, {a}, "", false},
             Case{"conference source", {"bob", "al"}, {source}, "", false},
             Case{"no member", {}, {a}, "", false},
             Case{"no file list", {"bob"}, {}, "", false},
         }) {
        // Every case starts with a new window. Chat() would otherwise add its members to those of
        // the case before and turn a single chat into a conference.
        Held().reset();
        log.lines.clear();
        windows.transfers.clear();
        client.ClearClientList();
        dlgChat& w = Chat(c.members);
        w.DropFiles(c.files);
        EXPECT_EQ(w.rtbSend->Text(), c.input) << c.name;
        QStringList offers;
        for (const QString& line : log.lines)
            if (line.startsWith("SendFile|"))
                offers << line.section(u'|', 1, 1);
        // Field 1 of a "SendFile|" line is the path, so this also checks which of two dropped
        // files was offered.
        EXPECT_EQ(offers, c.offered ? QStringList{c.files.front()} : QStringList{}) << c.name;
        EXPECT_EQ(windows.transfers.size(), c.offered ? 1u : 0u) << c.name;
    }
    // A drop that is not accepted is ignored without a message, unlike the transfer button, which
    // explains its refusal in a conference.
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(ChatDisplay, SecondOfferWhileATransferRunsIsRefusedWithABox) {
    dlgChat& w = Chat({"bob"});
    const QString file = File("bild.png", QByteArray(100, 'x'));
    // Nothing in the test answers or ends this offer, so it is still running when the same member
    // is offered a file again.
    w.DropFiles({file});
    ASSERT_EQ(windows.transfers.size(), 1u);
    w.DropFiles({file});
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].title, "Dateitransfer");
    EXPECT_EQ(ui.boxes[0].prompt, "Es läuft bereits ein Transfer mit ''bob''.\r\n"
                                  "Sie können immer nur einen Transfer durchführen.");
    EXPECT_EQ(ui.boxes[0].style, UiService::Exclamation);
    // The length offered is the file's plus 37.
    EXPECT_TRUE(log.lines.contains("Transfer.FileLength|1|137"))
        << log.lines.join("\n").toStdString();
}

TEST_F(ChatDisplay, OfferFileThroughTheOpenDialog) {
    dlgChat& w = Chat({"bob"});
    const QString file = File("doku.pdf");
    // Cancelled: nothing, no box.
    w.tlbChatSession_ButtonClick("FileTransfer");
    // The scripted dialog has no answer waiting, which counts as cancelled, but it still records
    // how it was called.
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].title, "Datei senden");
    EXPECT_EQ(ui.fileDialogs[0].filters,
              (QList<QPair<QString, QString>>{{"Alle Dateien (*.*)", "*.*"}}));
    EXPECT_TRUE(windows.transfers.empty());
    ui.fileAnswers.push_back(FileDialogChoice{file, 1});
    w.tlbChatSession_ButtonClick("FileTransfer");
    ASSERT_EQ(windows.transfers.size(), 1u);
    EXPECT_TRUE(ui.boxes.isEmpty());
    // Not connected: the button does nothing.
    w.SetConnected(false);
    w.tlbChatSession_ButtonClick("FileTransfer");
    // Still two dialogs, from the cancelled and the answered click: without a connection the
    // button stops before it asks for a file.
    EXPECT_EQ(ui.fileDialogs.size(), 2);
}

TEST_F(ChatDisplay, OfferFileInAConferenceIsRefused) {
    dlgChat& w = Chat({"bob", "al"});
    w.tlbChatSession_ButtonClick("FileTransfer");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Im Multiuserchat ist kein Dateitransfer möglich.");
    EXPECT_EQ(ui.boxes[0].title, "Dateitransfer");
    // The refusal comes before the dialog, so the user does not pick a file in vain.
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
}

TEST(ReadFileText, BytesAsLatin1AndEmptyOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/m.bas";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The six bytes are a, 0, b, FF, CR and LF; all of them must come back, one character per
    // byte.
    f.write(QByteArray("a\0b\xFF\r\n", 6));
    // Closed before the read, so that the bytes are out of the buffer and in the file.
    f.close();
    EXPECT_EQ(modChat::ReadFileText(path), QString::fromLatin1("a\0b\xFF\r\n", 6));
    EXPECT_EQ(modChat::ReadFileText(dir.path() + "/fehlt.bas"), "");
    EXPECT_EQ(modChat::ReadFileText(dir.path()), "");
}

// --- member list --------------------------------------------------------------

TEST_F(ChatDisplay, MemberIconsFollowTheOnlineState) {
    dlgChat& w = Chat({"a2", "a3", "a4", "a5", "a6", "a7", "a1", "a0", "gone"});
    const struct {
        const char* nick;
        int state;
        const char* icon;
    } cases[] = {{"a2", 2, "StateAway"},  {"a3", 3, "StateLongAway"}, {"a4", 4, "StateBreak"},
                 {"a5", 5, "StateBusy"},  {"a6", 6, "StateWantChat"}, {"a7", 7, "StateInformation"},
                 {"a1", 1, "RemoteUser"}, {"a0", 0, "RemoteUser"}};
    for (const auto& c : cases)
        client.SetClient(CommandSender::Server(), c.nick, "198.51.100.9", c.state, {}, true);
    // The member leaves the buddy model but stays in the chat. With no state to look up, its icon
    // falls back to the one for ordinary members.
    client.RemoveClient("gone", -1);
    // The states were changed in the buddy model; this call brings them into the window's list.
    w.UpdateClientStates();
    for (const auto& c : cases)
        EXPECT_EQ(dlgChat::ItemIconKey(w.MemberItem(c.nick)), c.icon) << c.nick;
    // MemberItem finds "gone" under "GONE", so the lookup ignores case.
    EXPECT_EQ(dlgChat::ItemIconKey(w.MemberItem("GONE")), "RemoteUser");
}

TEST_F(ChatDisplay, MemberPopupFollowsSelectionAndState) {
    dlgChat& w = Chat({"bob", "al"});
    w.show();
    // Nothing selected: no menu.
    w.lvwClients_MouseUp(2, QPoint(5, 500));
    EXPECT_FALSE(w.Menu_UserPopup->isVisible());
    // The context key opens it for the selected member at the list's corner.
    w.lvwClients->setCurrentItem(w.MemberItem("al"));
    // The friend list is read from the settings, so the entry must stand there before
    // LoadClientsLists runs. As a friend already, al cannot be added again.
    settings.values["ClientRelationship\\Friends"] = "al";
    client.LoadClientsLists();
    // State 6 offers no state message to fetch, whereas state 2, used for bob below, does.
    client.SetClient(CommandSender::Server(), "al", "198.51.100.7", 6, {}, true);
    w.lvwClients_KeyUp(93);
    ASSERT_TRUE(w.Menu_UserPopup->isVisible());
    EXPECT_EQ(w.Menu_UserPopup->defaultAction(), w.Menu_UserPopup_SendMessage);
    EXPECT_TRUE(w.Menu_UserPopup_SendMessage->isEnabled());
    EXPECT_FALSE(w.Menu_UserPopup_AddToFriendlist->isEnabled());
    EXPECT_FALSE(w.Menu_UserPopup_StateMessage->isEnabled());
    w.Menu_UserPopup->hide();
    // Away and no friend: both enabled.
    w.lvwClients->setCurrentItem(w.MemberItem("bob"));
    client.SetClient(CommandSender::Server(), "bob", "198.51.100.9", 2, {}, true);
    w.lvwClients_MouseUp(2, QPoint(1, 1));
    EXPECT_TRUE(w.Menu_UserPopup_AddToFriendlist->isEnabled());
    EXPECT_TRUE(w.Menu_UserPopup_StateMessage->isEnabled());
    w.Menu_UserPopup->hide();
    w.Menu_UserPopup_AddToFriendlist_Click();
    // The click works on the member selected in the list, even with the menu hidden; 1 is the
    // relationship of a friend.
    EXPECT_EQ(client.GetClientRelationship("bob", false), 1);
}

TEST_F(ChatDisplay, PrivateMessageAndStateMessageConnectToTheSelectedMember) {
    RecordingConnectionBuilder builder{log};
    modChatContext c = Context();
    c.ConnectionBuilder = &builder;
    dlgChat w(c);
    client.SetClient(CommandSender::Server(), "bob", "198.51.100.9", 2, "10.0.0.9", true);
    w.AddConferenceClient("bob", "198.51.100.9");
    w.AddConferenceClient("al", "198.51.100.7");
    log.lines.clear();
    w.Menu_UserPopup_SendMessage_Click(); // nothing selected
    w.lvwClients->setCurrentItem(w.MemberItem("bob"));
    w.Menu_UserPopup_SendMessage_Click();
    w.Menu_UserPopup_StateMessage_Click();
    emit w.lvwClients->itemDoubleClicked(w.MemberItem("bob"), 0);
    // Four actions leave three entries: the first click had no selected member and started
    // nothing. A double click does the same as the menu's message entry.
    EXPECT_EQ(log.lines.filter("Builder."),
              (QStringList{"Builder.ConnectClient|bob|198.51.100.9|10.0.0.9||0|CHAT|1",
                           "Builder.ConnectClient|bob|198.51.100.9|10.0.0.9||0|STATEMSG_REQUEST|1",
                           "Builder.ConnectClient|bob|198.51.100.9|10.0.0.9||0|CHAT|1"}));
}

TEST_F(ChatDisplay, DraggingAMemberNamesItToTheShell) {
    RecordingShell shell;
    modChatContext c = Context();
    c.Shell = &shell;
    dlgChat w(c);
    w.AddConferenceClient("bob", "198.51.100.9");
    w.AddConferenceClient("Me2", "198.51.100.8");
    w.lvwClients_OLEStartDrag();
    w.lvwClients->setCurrentItem(w.MemberItem("bob"));
    w.lvwClients_OLEStartDrag();
    w.lvwClients->setCurrentItem(w.MemberItem("Me2"));
    w.lvwClients_OLEStartDrag();
    w.lvwClients_OLECompleteDrag();
    // All calls are compared as one list, so the place of the reset before the final empty name
    // counts too.
    EXPECT_EQ(shell.calls, (QStringList{"drag|", "drag|bob", "drag|", "reset", "drag|"}));
}

TEST_F(ChatDisplay, SmileyPickerStopsAtAMissingPicture) {
    // Picture 03 is left out on purpose. Loading ends at the gap, so 04 is not reached and the
    // picker holds 2.
    QDir(home.path()).mkpath("install/smilies");
    for (const char* name : {"smiley01.gif", "smiley02.gif", "smiley04.gif"})
        QFile::copy(UserPaths::InstallDataFolder() + "smilies/" + name,
                    home.path() + "/install/smilies/" + name);
    // Replaces the full set that the fixture loaded, and does so before Chat() creates the window
    // with its picker.
    chat.InitSmilies(home.path() + "/install/");
    dlgChat& w = Chat({"bob"});
    EXPECT_EQ(w.smnSelectSmiley->Count(), 2);
    Input("x");
    // The picker counts from 1 and the list from 0, so choice 2 is Smilies[1]. Its code goes in at
    // the caret, behind the "x".
    static_cast<SmileyMenuEvents&>(w).SelectSmiley(2);
    EXPECT_EQ(w.rtbSend->Text(), "x" + chat.Smilies[1].Code);
}

// --- links ------------------------------------------------------------------

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        // Schemes that the window must refuse are registered as well. An attempt to open one would
        // then be recorded and fail the test, and would not start a program on the desktop.
        for (const char* scheme :
             {"http", "https", "ftp", "mailto", "file", "javascript", "callto"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlRecorder() override {
        // The handlers belong to the whole process, so they must be taken back before this object
        // is gone.
        for (const char* scheme :
             {"http", "https", "ftp", "mailto", "file", "javascript", "callto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;

public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

TEST_F(ChatDisplay, LinksOpenOnlyThroughTheGate) {
    UrlRecorder desktop;
    dlgChat& w = Chat({"bob"});
    w.show();
    struct Case {
        const char* url;
        const char* opened; // "" for none
    };
    for (const Case& c :
         {Case{"www.example.org/a", "http://www.example.org/a"},
          // The host reads in lower case, the rest as written.
          Case{"WWW.Example.org/Seite", "http://www.example.org/Seite"},
          Case{"www2.example.org", "http://www2.example.org"},
          Case{"http://example.org/x?y=1", "http://example.org/x?y=1"},
          Case{"mailto:bob@example.org", "mailto:bob@example.org"}, Case{"javascript:alert(1)", ""},
          Case{"file:///etc/passwd", ""}, Case{"callto:bob", ""}}) {
        desktop.opened.clear();
        Remote("bob", QString("[link url=\"%1\"]klick[/link]").arg(c.url));
        const LinkRange range = w.Formatter().LinkRanges().last();
        ASSERT_EQ(range.Url, c.url);
        // From its first character on (StartPos is 1-based).
        const QPoint p = PointAt(range.StartPos - 1);
        w.rtbText_MouseMove(p.x(), p.y());
        // A refused address still looks like a link under the mouse; the decision is made at the
        // click. Button 2 opens nothing, button 1 opens what the gate lets through.
        EXPECT_EQ(w.rtbText->MousePointer(), 99) << c.url;
        w.rtbText_MouseUp(2, p.x(), p.y());
        EXPECT_TRUE(desktop.opened.isEmpty()) << c.url;
        w.rtbText_MouseUp(1, p.x(), p.y());
        EXPECT_EQ(desktop.opened, *c.opened ? QStringList{c.opened} : QStringList{}) << c.url;
    }
    // Elsewhere: the default pointer, no tool tip, nothing opened.
    desktop.opened.clear();
    const QPoint header = PointAt(1);
    w.rtbText_MouseMove(header.x(), header.y());
    EXPECT_EQ(w.rtbText->MousePointer(), 0);
    EXPECT_EQ(w.rtbText->toolTip(), "");
    w.rtbText_MouseUp(1, header.x(), header.y());
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(ChatDisplay, IncomingFolderOpensThroughTheDesktop) {
    UrlRecorder desktop;
    Window().tlbChatSession_ButtonClick("ShellIncomingFiles");
    // The folder goes out as a file address, the very scheme refused for links in messages. The
    // button can use it because its path comes from the settings and not from a peer.
    EXPECT_EQ(desktop.opened,
              QStringList{QUrl::fromLocalFile(settings.fileTransferPath).toString()});
}

TEST_F(ChatDisplay, LinkToolTipShowsTheAddressAsText) {
    dlgChat& w = Chat({"bob"});
    w.show();
    const QString url = "http://example.org/<b>fett</b>&amp;";
    Remote("bob", "[link url=\"" + url + "\"]klick[/link]");
    const LinkRange range = w.Formatter().LinkRanges().last();
    const QPoint p = PointAt(range.StartPos);
    w.rtbText_MouseMove(p.x(), p.y());
    // The tool tip is read as rich text, the way it would be displayed. Only if the markup in the
    // address was escaped does the plain text come out equal to it; otherwise the b tags would
    // vanish and "&amp;" would shrink to "&".
    QTextDocument shown;
    shown.setHtml(w.rtbText->toolTip());
    EXPECT_EQ(shown.toPlainText(), url);
}

// --- bad input ----------------------------------------------------------------

TEST_F(ChatDisplay, PeerTextIsShownLiterally) {
    dlgChat& w = Chat({"bob"});
    // The samples cover HTML tags, RTF groups and escapes, and entities. The nick "a&b" below puts
    // the same demand on the header.
    const QStringList texts = {"<script>alert(1)</script>", "{\\rtf1\\ansi \\b fett}", "\\'41",
                               "&amp; & &lt;", "<img src=x onerror=y>"};
    for (const QString& text : texts) {
        const int32_t start = w.rtbText->TextLength();
        Remote("a&b", text);
        EXPECT_EQ(w.rtbText->TextRange(start), "18:07 a&b:\r\n" + text + "\r\n")
            << text.toStdString();
    }
    // The exported HTML must hold the script tag in escaped form, which proves that it is stored
    // as characters; an img tag there would mean a picture had been inserted.
    EXPECT_TRUE(w.rtbText->document()->toHtml().contains("&lt;script&gt;"));
    EXPECT_FALSE(w.rtbText->document()->toHtml().contains("<img"));
}

TEST_F(ChatDisplay, OneMebibyteLineLeavesTheWindowUsable) {
    dlgChat& w = Chat({"bob"});
    // A blank at every thousandth position leaves words of at most 1000 characters, so the line
    // can wrap.
    QString big(1 << 20, u'x');
    for (qsizetype i = 1000; i < big.size(); i += 1000)
        big[i] = u' ';
    Remote("bob", big);
    Remote("bob", "danach");
    EXPECT_TRUE(w.rtbText->Text().endsWith("danach\r\n"));
    // Header 12, text 1048576 and break 2, then header 12 and "danach" with its break 8: 1048610
    // in all, so nothing of the long line was cut.
    EXPECT_EQ(w.rtbText->TextLength(), 12 + (1 << 20) + 2 + 12 + 8);
    Input("noch");
    w.cmdSend_Click();
    EXPECT_EQ(Sent().filter("MSG|"), QStringList{"MSG|\\\\0|noch|Me@198.51.100.9/bob"});
}

} // namespace

#include "test_dlgChatDisplay.moc"
