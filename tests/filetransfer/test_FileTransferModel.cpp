/*
 * Drives one FileTransferModel through whole transfers against the fixture's fakes and checks what
 * the window would show, which calls reach the transport and which boxes appear. A transfer is
 * offered, accepted by the receiver with ClickControl(0), moved on with SetTransferState and ended
 * with QuitTransfer(abort, failed). Button 0 turns from accepting to closing and button 1 from
 * aborting to opening, so what a click does depends on the state reached. Answers to boxes are
 * queued before the click that asks; a question with no answer left counts as Yes.
 */
#include "tests/filetransfer/FileTransferFixture.h"

#include "chat/FileTransferFormat.h"
#include "tests/support/QStringPrinter.h"

namespace fmt = FileTransferFormat;
using Model = FileTransferModel;

namespace {
// The marker keeps a file that cannot be opened apart from an empty one, so a comparison with the
// old bytes fails with a readable reason.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class FileTransferModelTest : public FileTransferFixture {};

// Each box starts ticked unless its stored value is the whole number 0.
TEST_F(FileTransferModelTest, TheOptionsComeFromTheSettings) {
    // nullptr leaves the key out, which is a different case from a stored empty text. " 0 " shows
    // that blanks around the number are ignored, and "nein" that a text which is no number leaves
    // the box ticked.
    const struct {
        const char* stored;
        bool ticked;
    } cases[] = {{nullptr, true}, {"", true},     {"-1", true},  {"1", true},
                 {"0", false},    {" 0 ", false}, {"nein", true}};
    for (const auto& c : cases) {
        // Needed for the nullptr case, and because reading a missing key leaves an entry behind
        // that would carry over into the next case.
        settings.values.clear();
        if (c.stored) {
            settings.values["TransWin\\AutoClose"] = c.stored;
            settings.values["TransWin\\AutoExecute"] = c.stored;
        }
        // A new model for each case: the stored values must already show in look() once it is
        // constructed, before any offer is made.
        const Model& m = Make();
        EXPECT_EQ(m.look().AutoClose, c.ticked) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(m.look().AutoExecute, c.ticked) << (c.stored ? c.stored : "missing");
    }
}

TEST_F(FileTransferModelTest, AnOfferShowsAcceptAndDecline) {
    const Model& m = Offered(false, "report.txt");
    const Model::Look& look = m.look();
    EXPECT_EQ(m.DstFilename(), Folder() + "report.txt");
    EXPECT_EQ(look.Filename, Folder() + "report.txt");
    EXPECT_EQ(look.Caption, "bob - Dateitransfer");
    EXPECT_EQ(look.NickName, "bob");
    // The expected text is built with QLocale() so that the test holds under any default locale;
    // 0.98 is (1037 - 37) / 1024.
    EXPECT_EQ(look.FileLength, QLocale().toString(0.98, 'f', 2) + " kB");
    EXPECT_EQ(look.Control[0].caption, "&Annehmen");
    EXPECT_TRUE(look.Control[0].enabled);
    EXPECT_EQ(look.Control[1].caption, "A&bbrechen");
    EXPECT_TRUE(look.Control[1].enabled);
    EXPECT_TRUE(look.BrowseEnabled);
    EXPECT_TRUE(look.AutoExecuteEnabled);
    // An offer is not a started transfer until it is accepted. Closing relies on this: an offer is
    // declined without a question, a started transfer asks first.
    EXPECT_FALSE(m.Started());
    EXPECT_TRUE(transport.calls.isEmpty());
}

TEST_F(FileTransferModelTest, TheSenderWaitsWithADisabledOk) {
    const Model& m = Offered(true, "/srv/data/report.txt");
    EXPECT_EQ(m.DstFilename(), "/srv/data/report.txt");
    EXPECT_EQ(m.look().Control[0].caption, "&Ok");
    EXPECT_FALSE(m.look().Control[0].enabled);
    EXPECT_TRUE(m.look().Control[1].enabled);
    EXPECT_FALSE(m.look().BrowseEnabled);
    EXPECT_FALSE(m.look().AutoExecuteEnabled);
    // The sending side counts as started and running from the offer on, before any progress
    // report, so closing its window already asks.
    EXPECT_TRUE(m.Started());
    EXPECT_TRUE(m.IsTransferRunning());
}

// Progress at 0 bytes, in the middle and at the end; the clock counts from
// the first report.
TEST_F(FileTransferModelTest, ProgressShowsAmountsTimesAndShare) {
    // 100 KiB of file plus the 37 bytes of the trailer, so that the amounts below come out as
    // round numbers while share, speed and rest still include the trailer.
    Model& m = Offered(false, "report.txt", 1024 * 100 + 37);
    m.SetTransferState(0);
    // With no bytes moved there is no rate, so rest and speed stay empty instead of showing a
    // zero.
    EXPECT_EQ(m.look().RestTime, "");
    EXPECT_EQ(m.look().Caption, "0% - bob - Dateitransfer");
    EXPECT_EQ(m.look().Speed, "");
    EXPECT_TRUE(m.Started());
    Seconds(10);
    // 25637 of 102437 bytes after 10 s: the rest is 10 * 76800 / 25637 = 29.96, shown as 30 Sek;
    // the speed is 25637 / 1024 / 10 = 2.504; the share is 25.03 %.
    m.SetTransferState(1024 * 25 + 37);
    EXPECT_EQ(m.look().GoneTime, "10 Sek");
    EXPECT_EQ(m.look().RestTime, "30 Sek");
    EXPECT_EQ(m.look().ReceivedBytes, QLocale().toString(25.0, 'f', 2) + " kB");
    EXPECT_EQ(m.look().Speed, QLocale().toString(2.5, 'f', 2) + " kB/s");
    EXPECT_EQ(m.look().Caption, "25% - bob - Dateitransfer");
    EXPECT_EQ(m.look().Progress, 25);
    // 10 + 65 = 75 s since the first report, which is cut to 1 Min.
    Seconds(65);
    m.SetTransferState(1024 * 100 + 37);
    EXPECT_EQ(m.look().GoneTime, "1 Min");
    EXPECT_EQ(m.look().RestTime, "0 Sek");
    EXPECT_EQ(m.look().Progress, 100);
    EXPECT_EQ(m.look().Caption, "100% - bob - Dateitransfer");
}

// Accepted, complete, opened as a document; the window stays with Close and
// Open, flashing.
TEST_F(FileTransferModelTest, AnAcceptedDocumentIsOpenedWhenComplete) {
    // With the default of a ticked box the window would close at the end, and its last state and
    // buttons could not be checked.
    settings.values["TransWin\\AutoClose"] = "0";
    Model& m = Offered(false, "notes.txt");
    m.ClickControl(0);
    EXPECT_EQ(transport.calls,
              QStringList{"SendFile|" + Folder() + "notes.txt|10.0.0.2|bob|Filetransfer OK"});
    EXPECT_FALSE(m.look().Control[0].enabled);
    EXPECT_FALSE(m.look().BrowseEnabled);
    m.SetTransferState(kLength);
    // The file must stand under the destination before QuitTransfer reports the end; the model
    // looks for it then and takes a missing one as a failed save.
    Arrive();
    m.QuitTransfer(false, false);
    // This first opening comes from the AutoExecute option, ticked because nothing is stored for
    // it. The click on button 1 further down adds the second.
    EXPECT_EQ(desktop.opened, QStringList{Folder() + "notes.txt"});
    EXPECT_EQ(m.look().Control[0].caption, "S&chließen");
    EXPECT_EQ(m.look().Control[1].caption, "Ö&ffnen");
    EXPECT_TRUE(m.look().Control[1].enabled);
    EXPECT_FALSE(m.look().AutoCloseEnabled);
    EXPECT_FALSE(m.look().AutoExecuteEnabled);
    EXPECT_TRUE(flashing);
    EXPECT_EQ(unloads, 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
    m.ClickControl(1);
    EXPECT_EQ(desktop.opened.size(), 2);
    m.ClickControl(0);
    EXPECT_EQ(unloads, 1);
    // Closing a finished window writes no settings.
    EXPECT_EQ(Written(), "TransWin\\AutoClose=0");
}

// No file is put in place here, and still no error box appears: the check for the saved file
// concerns the receiving side.
TEST_F(FileTransferModelTest, WithAutoCloseTheWindowGoesWhenComplete) {
    Model& m = Offered(true, "/srv/report.txt");
    m.SetTransferState(kLength);
    m.QuitTransfer(false, false);
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(desktop.opened.isEmpty()); // the sender opens nothing
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(FileTransferModelTest, TheSendersEndKeepsADisabledAbort) {
    settings.values["TransWin\\AutoClose"] = "0";
    Model& m = Offered(true, "/srv/report.txt");
    m.QuitTransfer(false, false);
    EXPECT_EQ(m.look().Control[0].caption, "S&chließen");
    EXPECT_EQ(m.look().Control[1].caption, "A&bbrechen");
    EXPECT_FALSE(m.look().Control[1].enabled);
    // The click goes straight to the model, past any disabled widget, so the model itself has to
    // ignore a button that it shows as disabled.
    m.ClickControl(1);
    EXPECT_EQ(unloads, 0);
    EXPECT_TRUE(transport.calls.isEmpty());
}

// A received program is never started, by the option or by the button:
// the window says so.
TEST_F(FileTransferModelTest, AReceivedExecutableIsNotOpened) {
    settings.values["TransWin\\AutoClose"] = "0";
    Model& m = Offered(false, "setup.exe");
    m.ClickControl(0);
    Arrive("MZ\x90");
    m.QuitTransfer(false, false);
    // The first box comes from the AutoExecute option at the end of the transfer, the second from
    // the button. Both ways must pass the same check before the desktop is called.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, fmt::kNotOpened);
    EXPECT_EQ(ui.boxes[0].title, "Sicherheitsabfrage");
    m.ClickControl(1);
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(FileTransferModelTest, ADocumentTheDesktopCannotOpenIsSaid) {
    settings.values["TransWin\\AutoClose"] = "0";
    // Here the file passes the check but the desktop refuses it. That box has the ordinary
    // transfer title, while a file held back by the check gets "Sicherheitsabfrage".
    desktop.answer = false;
    Model& m = Offered(false, "notes.txt");
    m.ClickControl(0);
    Arrive();
    m.QuitTransfer(false, false);
    EXPECT_EQ(Titles(), QStringList{"Dateitransfer"});
    EXPECT_EQ(ui.boxes[0].prompt, fmt::kOpenFailed);
}

// The transport said complete, but nothing stands under the name.
TEST_F(FileTransferModelTest, ACompleteTransferWithoutItsFileIsAnError) {
    Model& m = Offered(false, "notes.txt");
    m.ClickControl(0);
    // AutoClose is still ticked by default, yet the window stays open after the error, with
    // closing as the one button left.
    m.QuitTransfer(false, false);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Fehler beim Speichern der empfangenen Datei.");
    EXPECT_EQ(ui.boxes[0].style, UiService::Critical);
    EXPECT_EQ(m.look().Control[0].caption, "S&chließen");
    EXPECT_FALSE(m.look().Control[1].enabled);
    EXPECT_FALSE(m.look().AutoCloseEnabled);
    EXPECT_EQ(unloads, 0);
    EXPECT_TRUE(desktop.opened.isEmpty());
}

// An existing file is replaced only after Yes, and only by a complete
// transfer: accepting leaves its bytes as they are.
TEST_F(FileTransferModelTest, AnExistingFileIsKeptUntilItsReplacementIsConfirmed) {
    const QString existing = Folder() + "report.txt";
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old bytes");
    }
    Model& m = Offered(false, "report.txt");
    // One queued answer covers the first click alone. The second click asks again, because a No
    // leaves the offer open and nothing is remembered.
    ui.boxAnswers = {UiService::No};
    m.ClickControl(0);
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt,
              "Die Datei existiert bereits. Möchten Sie diese Datei überschreiben?");
    EXPECT_EQ(ui.boxes[0].title, "Datei speichern");
    EXPECT_TRUE(transport.calls.isEmpty());
    EXPECT_FALSE(m.Started());
    m.ClickControl(0); // Yes
    EXPECT_TRUE(m.OverwriteConfirmed());
    EXPECT_EQ(transport.calls.size(), 1);
    // Accepting with Yes records the consent but touches nothing on disk; the old bytes must
    // survive until a complete file replaces them.
    EXPECT_EQ(Content(existing), "old bytes");
    // The peer stops sending: the transport reports a failure.
    m.SetTransferState(500);
    // The arguments are abort and failed: a failure that was not caused by a refusal.
    m.QuitTransfer(false, true);
    EXPECT_EQ(ui.boxes.last().prompt, fmt::Failed("bob"));
    EXPECT_EQ(ui.boxes.last().style, UiService::Critical);
    EXPECT_EQ(Content(existing), "old bytes");
    EXPECT_EQ(unloads, 1);
}

TEST_F(FileTransferModelTest, SaveAsChoosesTheDestination) {
    const QString other = dir.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    Model& m = Offered(false, "report.txt");
    // nullopt stands for a cancelled dialog, which must leave the destination as it was.
    ui.fileAnswers = {std::nullopt};
    m.ClickBrowse(); // cancelled
    EXPECT_EQ(m.DstFilename(), Folder() + "report.txt");
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_TRUE(ui.fileDialogs[0].save);
    EXPECT_EQ(ui.fileDialogs[0].title, "Datei speichern");
    EXPECT_EQ(ui.fileDialogs[0].fileName, "report.txt");
    ui.fileAnswers = {FileDialogChoice{other + "/mine.txt", 1}};
    m.ClickBrowse();
    EXPECT_EQ(m.DstFilename(), other + "/mine.txt");
    EXPECT_EQ(m.look().Filename, other + "/mine.txt");
    // No box, because mine.txt does not exist yet; a question is due just for a file that would be
    // replaced.
    EXPECT_TRUE(ui.boxes.isEmpty());
    // An existing choice asks; No keeps the destination.
    QFile(other + "/kept.txt").open(QIODevice::WriteOnly);
    ui.fileAnswers = {FileDialogChoice{other + "/kept.txt", 1}};
    ui.boxAnswers = {UiService::No};
    m.ClickBrowse();
    EXPECT_EQ(m.DstFilename(), other + "/mine.txt");
    ui.fileAnswers = {FileDialogChoice{other + "/kept.txt", 1}};
    m.ClickBrowse(); // Yes: no second question at accepting
    EXPECT_EQ(m.DstFilename(), other + "/kept.txt");
    m.ClickControl(0);
    // The two boxes are the No and the Yes from browsing. The consent given there belongs to the
    // chosen destination, so accepting it adds no third.
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(transport.calls,
              QStringList{"SendFile|" + other + "/kept.txt|10.0.0.2|bob|Filetransfer OK"});
}

TEST_F(FileTransferModelTest, DecliningAbortsOnceAndClosesWithTheSettings) {
    Model& m = Offered(false, "report.txt");
    // Changed before declining so that the two stored values differ: a ticked box is written as
    // -1, a cleared one as 0.
    m.SetAutoExecute(false);
    m.ClickControl(1);
    EXPECT_EQ(transport.calls, QStringList{"Abort|10.0.0.2|bob"});
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(Written(), "TransWin\\AutoClose=-1,TransWin\\AutoExecute=0");
}

// An abort here at 0 %, in the middle and after the last byte: the window
// stays with Close; the transport's end report that follows shows nothing.
TEST_F(FileTransferModelTest, AnAbortHereAtAnyPointEndsQuietly) {
    // The three points are 0, 518 and 1037 bytes. With 0 no progress report is sent at all, so the
    // abort comes straight after accepting.
    for (const int32_t moved : {0, kLength / 2, kLength}) {
        transport.calls.clear();
        ui.boxes.clear();
        unloads = 0;
        // Offered reuses a model that exists; without this reset the next round would go on with
        // the aborted one.
        model.reset();
        Model& m = Offered(false, "report.txt");
        m.ClickControl(0);
        if (moved > 0)
            m.SetTransferState(moved);
        m.ClickControl(1);
        EXPECT_EQ(transport.calls.last(), "Abort|10.0.0.2|bob") << moved;
        EXPECT_TRUE(m.Aborted());
        EXPECT_EQ(m.look().Control[0].caption, "S&chließen");
        EXPECT_TRUE(m.look().Control[0].enabled);
        EXPECT_FALSE(m.look().Control[1].enabled);
        EXPECT_FALSE(m.look().AutoCloseEnabled);
        // The late reports come in the order a transport may still deliver them: first a failure,
        // then progress up to the full length. Neither may open a box or bring the transfer back
        // to life.
        m.QuitTransfer(false, true);
        m.SetTransferState(kLength);
        EXPECT_TRUE(ui.boxes.isEmpty()) << moved;
        // "S&chließen" closes: no second accept, no second abort, nothing asked.
        m.ClickControl(1);
        m.ClickControl(0);
        EXPECT_EQ(unloads, 1);
        // The two calls are the SendFile of accepting and one Abort. Button 1 is disabled by now
        // and button 0 closes, so neither click adds a call.
        EXPECT_EQ(transport.calls.size(), 2) << moved;
        EXPECT_TRUE(ui.boxes.isEmpty());
        EXPECT_EQ(Written(), "");
    }
}

TEST_F(FileTransferModelTest, TheSenderAbortsToo) {
    Model& m = Offered(true, "/srv/report.txt");
    m.SetTransferState(500);
    m.ClickControl(1);
    // The sending side makes no SendFile call through the model, so the abort is the whole list.
    EXPECT_EQ(transport.calls, QStringList{"Abort|10.0.0.2|bob"});
    EXPECT_TRUE(m.Aborted());
}

// Closing while the transfer runs asks; Yes aborts and writes both options.
TEST_F(FileTransferModelTest, ClosingARunningTransferAsksFirst) {
    Model& m = Offered(true, "/srv/report.txt");
    ui.boxAnswers = {UiService::No};
    // false tells the caller to keep the window. Until the answer is Yes nothing may reach the
    // transport, or the transfer would be lost although the user chose to go on.
    EXPECT_FALSE(m.QueryUnload());
    EXPECT_TRUE(transport.calls.isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].prompt, "Möchten Sie den Datetransfer mit ''bob'' wirklich abbrechen?");
    EXPECT_EQ(ui.boxes[0].title, "Dateitransfer abbrechen");
    EXPECT_EQ(ui.boxes[0].style, UiService::Question | UiService::YesNo);
    // The queued No is used up, so this question is answered with Yes.
    EXPECT_TRUE(m.QueryUnload());
    EXPECT_EQ(transport.calls, QStringList{"Abort|10.0.0.2|bob"});
    EXPECT_EQ(Written(), "TransWin\\AutoClose=-1,TransWin\\AutoExecute=-1");
}

TEST_F(FileTransferModelTest, ClosingAnOfferDeclinesWithoutAQuestion) {
    Model& m = Offered(false, "report.txt");
    // Closing an offer has the effect of declining it: the peer gets its Abort instead of waiting
    // for an answer.
    EXPECT_TRUE(m.QueryUnload());
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(transport.calls, QStringList{"Abort|10.0.0.2|bob"});
}

TEST_F(FileTransferModelTest, TheOtherSidesEndIsShownAndCloses) {
    const struct {
        bool abort, failed;
        QString prompt;
        int style;
    } cases[] = {
        {true, false, "''bob'' hat den Dateitransfer abgelehnt.", UiService::Information},
        {false, true, "Es ist ein Fehler beim Dateitransfer mit ''bob'' aufgetreten.",
         UiService::Critical},
    };
    // Both sides run through both endings, since the reaction must not depend on who sends. A
    // refusal is plain information, a failure is critical.
    for (const bool sending : {false, true})
        for (const auto& c : cases) {
            model.reset();
            ui.boxes.clear();
            unloads = 0;
            Model& m = Offered(sending, sending ? "/srv/report.txt" : "report.txt");
            // The receiver has to accept first; the sender is started by the offer itself.
            if (!sending)
                m.ClickControl(0);
            m.SetTransferState(400);
            m.QuitTransfer(c.abort, c.failed);
            ASSERT_EQ(ui.boxes.size(), 1);
            EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
            EXPECT_EQ(ui.boxes[0].style, c.style);
            EXPECT_EQ(ui.boxes[0].title, "Dateitransfer");
            EXPECT_EQ(unloads, 1);
            EXPECT_TRUE(m.Finished());
            // A second end report shows nothing more.
            m.QuitTransfer(c.abort, c.failed);
            EXPECT_EQ(ui.boxes.size(), 1);
        }
    EXPECT_EQ(Written(), "");
}

// Offers the transport would not pass on, and destinations no file can be
// saved at: a box, and nothing is accepted.
TEST_F(FileTransferModelTest, NoAcceptWithoutAUsableDestination) {
    // A plain file used as the folder, and below a folder used as the file name: in both cases the
    // path exists but no file can be written there.
    QFile(dir.filePath("plain")).open(QIODevice::WriteOnly);
    QDir().mkpath(dir.filePath("sub"));
    const struct {
        QString name, folder, prompt;
    } cases[] = {
        {"", Folder(), fmt::kNoName},
        {"..", Folder(), fmt::kNoName},
        {"a/", Folder(), fmt::kNoName},
        {"report.txt", dir.filePath("missing") + "/",
         fmt::FolderNotWritable(dir.filePath("missing"))},
        {"report.txt", dir.filePath("plain") + "/", fmt::FolderNotWritable(dir.filePath("plain"))},
        {"report.txt", "/proc/", fmt::FolderNotWritable("/proc")},
        {"sub", Folder(), fmt::FolderNotWritable(dir.path())},
    };
    for (const auto& c : cases) {
        ui.boxes.clear();
        // Built by hand because Make() fixes the folder to the fixture's own. Offered then finds
        // this model and fills it instead of making another.
        model = std::make_unique<FileTransferModel>(
            FileTransferContext{&ui, &transport, &desktop, &settings, &clock, c.folder}, *this);
        Offered(false, c.name);
        model->ClickControl(0);
        ASSERT_EQ(ui.boxes.size(), 1) << c.name.toStdString();
        // The message names the folder without its closing slash. For "sub" it names the parent,
        // although that folder itself can be written to.
        EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
        EXPECT_EQ(ui.boxes[0].title, "Datei speichern");
        EXPECT_FALSE(model->Started());
    }
    EXPECT_TRUE(transport.calls.isEmpty());
}

TEST_F(FileTransferModelTest, AnAcceptThatCannotBeSentFails) {
    // The transport still records the call but answers false, and the model must treat that as the
    // end of the transfer instead of waiting for progress that will not come.
    transport.sendAnswer = false;
    Model& m = Offered(false, "report.txt");
    m.ClickControl(0);
    EXPECT_EQ(Titles(), QStringList{"Dateitransfer"});
    EXPECT_EQ(ui.boxes[0].prompt, fmt::Failed("bob"));
    EXPECT_TRUE(m.Finished());
    EXPECT_EQ(unloads, 1);
}
