/*
 * Runs the real transfer window over the fixture's fakes and checks the wiring between its widgets
 * and the model behind it. Clicks, check boxes and close() go in through the widgets; titles,
 * texts, button states and the transport's calls are read back. The window holds its own model, so
 * the fixture's model pointer stays empty here. It also covers what a window adds: staying loaded
 * after a refused close, the flash timer and its entry in the form registry.
 */
#include "chat/dlgFileTransfer.h"

#include "controls/ProgressBar.h"
#include "platform/FormRegistry.h"
#include "tests/filetransfer/FileTransferFixture.h"
#include "tests/support/QStringPrinter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class dlgFileTransferTest : public FileTransferFixture {
protected:
    // The window gets the same fakes a model would, so boxes, calls and settings can be checked
    // through the fixture.
    std::unique_ptr<dlgFileTransfer> Window() {
        return std::make_unique<dlgFileTransfer>(
            FileTransferContext{&ui, &transport, &desktop, &settings, &clock, Folder()});
    }
    // As the client model starts a received offer.
    static void Offer(dlgFileTransfer& w) {
        // Shown before its data arrives, so each setter has to refresh a window that is already
        // visible.
        w.Show();
        w.SetSending(false);
        w.SetFileName("report.txt");
        w.SetNickName("bob");
        w.SetRemoteIP("10.0.0.2");
        w.SetFileLength(37 + 2048);
    }
};

TEST_F(dlgFileTransferTest, TheFormShowsItsTextsAndTheModelsState) {
    const auto w = Window();
    EXPECT_EQ(w->windowTitle(), "Dateitransfer");
    QStringList labels;
    for (const QLabel* label : w->Lbl_Screen)
        labels << label->text();
    // The order is that of the Lbl_Screen indexes, which is not the order in which the texts read
    // on screen.
    EXPECT_EQ(labels, (QStringList{"Dateiname:", "Benutzer:", "Übertragen:", "Vergangen:", "von",
                                   "Rest:", "bei"}));
    EXPECT_EQ(w->Chk_AutoExecute->text(), "Datei nach der Übertragung öffnen");
    EXPECT_EQ(w->Chk_AutoClose->text(), "Fenster nach Beendung des Transfers schließen");
    EXPECT_EQ(w->Cmd_Browse->text(), "...");
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->Txt_Filename->isReadOnly());
    EXPECT_EQ(w->Pcb_TransferState->Value(), 0);
    EXPECT_TRUE(w->Pcb_TransferState->UseVisualStyles());

    Offer(*w);
    EXPECT_EQ(w->windowTitle(), "bob - Dateitransfer");
    EXPECT_EQ(w->Txt_Filename->text(), Folder() + "report.txt");
    EXPECT_EQ(w->Txt_NickName->text(), "bob");
    EXPECT_EQ(w->Cmd_Control[0]->text(), "&Annehmen");
    EXPECT_EQ(w->Cmd_Control[1]->text(), "A&bbrechen");
    EXPECT_TRUE(w->Chk_AutoExecute->isChecked());
    w->Cmd_Control[0]->click();
    EXPECT_FALSE(w->Cmd_Control[0]->isEnabled());
    EXPECT_FALSE(w->Cmd_Browse->isEnabled());
    // These two seconds pass before the first report and must not count: the time gone is 2 Sek
    // below, not 4.
    Seconds(2);
    w->SetTransferState(37 + 1024);
    Seconds(2);
    // The same byte count again, just to show the elapsed time. The share is 1061 / 2085 = 50.9 %,
    // shown as 51.
    w->SetTransferState(37 + 1024);
    EXPECT_EQ(w->windowTitle(), "51% - bob - Dateitransfer");
    EXPECT_EQ(w->Txt_ReceivedBytes->text(), QLocale().toString(1.0, 'f', 2) + " kB");
    EXPECT_EQ(w->Txt_FileLength->text(), QLocale().toString(2.0, 'f', 2) + " kB");
    EXPECT_EQ(w->Txt_GoneTime->text(), "2 Sek");
    EXPECT_EQ(w->Pcb_TransferState->Value(), 51);
    EXPECT_TRUE(w->IsTransferRunning());
}

// Closing during the transfer asks; No keeps the window loaded.
TEST_F(dlgFileTransferTest, ClosingTheWindowGoesThroughTheModel) {
    const auto w = Window();
    Offer(*w);
    w->Cmd_Control[0]->click();
    ui.boxAnswers = {UiService::No};
    w->close();
    EXPECT_TRUE(w->IsLoaded());
    EXPECT_TRUE(w->isVisible());
    // Unticked between the two closes to show that the check box reaches the model: the value is
    // stored as 0 when the window goes.
    w->Chk_AutoClose->setChecked(false);
    w->close();
    EXPECT_FALSE(w->IsLoaded());
    EXPECT_EQ(transport.calls.last(), "Abort|10.0.0.2|bob");
    EXPECT_EQ(Written(), "TransWin\\AutoClose=0,TransWin\\AutoExecute=-1");
    // The transport's end report for a window that is gone shows nothing,
    // and a second close asks nothing.
    w->QuitTransfer(true, false);
    w->close();
    // One question for each of the two closes before the window went. The two calls are the
    // SendFile of accepting and a single Abort.
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(transport.calls.size(), 2);
}

// The program's end closes its transfer windows as it closes every form of
// the instance: a running transfer asks and is aborted.
TEST_F(dlgFileTransferTest, TheProgramsEndClosesItsTransferWindows) {
    // The address alone serves as the key under which the registry groups the forms; the value is
    // not used.
    const int owner = 0;
    auto w = std::make_unique<dlgFileTransfer>(
        FileTransferContext{&ui, &transport, &desktop, &settings, &clock, Folder()}, &owner);
    Offer(*w);
    w->Cmd_Control[0]->click();
    const QList<QPointer<QWidget>> forms = FormRegistry::Instance().Forms(&owner);
    ASSERT_EQ(forms.size(), 1);
    // close() returns true because the question is answered with Yes; a No would keep the window
    // open.
    EXPECT_TRUE(forms[0]->close());
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(transport.calls.last(), "Abort|10.0.0.2|bob");
    // Destroying the window must take it out of the registry, or the owner's list would still name
    // it.
    w.reset();
    EXPECT_TRUE(FormRegistry::Instance().Forms(&owner).isEmpty());
}

TEST_F(dlgFileTransferTest, ACompleteTransferFlashesUntilTheWindowIsActive) {
    settings.values["TransWin\\AutoClose"] = "0";
    // Switched off so that the one opened document below can come from the button alone.
    settings.values["TransWin\\AutoExecute"] = "0";
    const auto w = Window();
    Offer(*w);
    w->Cmd_Control[0]->click();
    // The path is passed in because Arrive would otherwise ask the fixture's model, which is null
    // in these tests.
    Arrive("payload", Folder() + "report.txt");
    w->QuitTransfer(false, false);
    EXPECT_TRUE(w->tmrFlashForm.Enabled());
    EXPECT_EQ(w->Cmd_Control[1]->text(), "Ö&ffnen");
    EXPECT_FALSE(w->Chk_AutoClose->isEnabled());
    w->Cmd_Control[1]->click();
    EXPECT_EQ(desktop.opened, QStringList{Folder() + "report.txt"});
    w->Cmd_Control[0]->click();
    EXPECT_FALSE(w->IsLoaded());
    // Closing has to stop the timer too, or it would go on firing for a window that is no longer
    // loaded.
    EXPECT_FALSE(w->tmrFlashForm.Enabled());
}
