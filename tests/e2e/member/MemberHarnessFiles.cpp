// The member harness's file commands and events: offering a file (dropped
// on the private chat window), accepting it (optionally into another
// folder), refusing, aborting and opening it, each through the transfer
// window's buttons as the user clicks them.
#include "tests/e2e/member/MemberHarness.h"

#include "chat/dlgFileTransfer.h"
#include "chat/modChat.h"
#include "protocol/clsClient.h"
#include "shell/App.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>

namespace {
// The text after the first word: a path may hold blanks.
QString AfterFirstWord(const QString& text) {
    // "bob /tmp/my file.txt" gives "/tmp/my file.txt". Without a blank the result is empty, which
    // AcceptFile takes as no folder given. Blanks at either end of the path are dropped.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? QString() : text.mid(blank + 1).trimmed();
}

QString Result(bool aborted, bool failed) {
    // Aborted wins when both flags are set.
    return aborted  ? QStringLiteral("aborted")
           : failed ? QStringLiteral("failed")
                    : QStringLiteral("done");
}
} // namespace

// The drop's rules (the first file, sources into the input box, one
// transfer per member, the 32-bit length) are the chat window's; the offer
// was made when a new sending window for the member stands.
QString MemberHarness::OfferFile(const QString& nick, const QString& path) {
    // A QPointer, because the drop may destroy the old window: it then turns null, so a new window
    // at the same address is not taken for the old one.
    const QPointer<dlgFileTransfer> before = TransferWindow(nick);
    const QString refused = chat_->DropFile(nick, path);
    if (!refused.isEmpty())
        return refused;
    const dlgFileTransfer* after = TransferWindow(nick);
    // An empty refusal alone does not prove an offer. The window must exist, differ from the one
    // before the drop and be on the sending side; an older transfer's window that still stands
    // counts as no offer.
    if (!after || after == before || !after->Model().Sending())
        return "the chat window made no offer to " + nick;
    return {};
}

dlgFileTransfer* MemberHarness::TransferWindow(const QString& nick) const {
    if (!app_->ClientManagement)
        return nullptr;
    // A negative slot means the nick is not among the clients, so it must not reach Client().
    const int32_t slot = app_->ClientManagement->SearchClient(nick, QString());
    if (slot < 0)
        return nullptr;
    // The cast also yields null when the client has no transfer or one of another type, so callers
    // have a single null case to handle.
    auto* window =
        dynamic_cast<dlgFileTransfer*>(app_->ClientManagement->Client(slot).FileTransfer.get());
    return window && window->IsLoaded() ? window : nullptr;
}

void MemberHarness::WatchFileTransfers() {
    if (!app_->modChat)
        return;
    app_->modChat->SetFileTransferObserver([this](const std::shared_ptr<dlgFileTransfer>& made) {
        // The handlers below are stored in the window's own connections. Capturing the shared_ptr
        // there would keep the window alive for as long as it has them, so they hold a QPointer.
        const QPointer<dlgFileTransfer> window(made.get());
        // The last progress report's bytes.
        const auto moved = std::make_shared<int32_t>(0);
        // The client model sets the properties right after making the window.
        QTimer::singleShot(0, window, [this, window] {
            // The window is the timer's context object, so this does not run once the window is
            // destroyed, and the pointer needs no check.
            const FileTransferModel& m = window->Model();
            events_.Emit("filewindow", {{"nick", m.NickName()},
                                        {"sending", m.Sending()},
                                        {"name", m.FileName()},
                                        {"path", m.DstFilename()},
                                        {"length", m.FileLength()}});
        });
        connect(window, &dlgFileTransfer::TransferStateSet, this,
                [this, window, moved](int32_t bytes) {
                    *moved = bytes;
                    const FileTransferModel& m = window->Model();
                    // At least 1, so that an empty file does not divide by zero. The product is
                    // taken in 64 bits: 50000000 bytes times 100 no longer fits in 32 bits. With a
                    // length of 200000000 that gives 25 percent.
                    const qint64 length = std::max(m.FileLength(), 1);
                    events_.Emit("fileprogress", {{"nick", m.NickName()},
                                                  {"sending", m.Sending()},
                                                  {"bytes", bytes},
                                                  {"length", m.FileLength()},
                                                  {"percent", qint64(bytes) * 100 / length}});
                });
        // The end signal carries no byte count, so the event repeats the one from the last
        // progress signal, or 0 when none came.
        connect(window, &dlgFileTransfer::TransferQuit, this,
                [this, window, moved](bool aborted, bool failed) {
                    const FileTransferModel& m = window->Model();
                    // The size is read from the disk at this moment and is -1 when the path names
                    // no regular file, which tells a missing file from an empty one.
                    const QFileInfo file(m.DstFilename());
                    events_.Emit("fileend", {{"nick", m.NickName()},
                                             {"sending", m.Sending()},
                                             {"result", Result(aborted, failed)},
                                             {"path", m.DstFilename()},
                                             {"bytes", *moved},
                                             {"size", file.isFile() ? file.size() : -1}});
                });
    });
}

MemberHarness::Outcome MemberHarness::SendFile(const Call& call) {
    const QString path = AfterFirstWord(call.text);
    // Checked before the drop, so a missing path or a folder fails with its own text.
    if (!QFileInfo(path).isFile())
        return Fail(call, "no file " + path);
    const QString refused = OfferFile(call.args[0], path);
    return refused.isEmpty() ? Outcome::Done : Fail(call, refused);
}

// With a folder, "..." first: the save dialog is answered with the offered
// name in that folder.
MemberHarness::Outcome MemberHarness::AcceptFile(const Call& call) {
    dlgFileTransfer* window = TransferWindow(call.args[0]);
    if (!window || window->Model().Sending())
        return Fail(call, "no file offered by " + call.args[0]);
    const QString folder = AfterFirstWord(call.text);
    if (!folder.isEmpty()) {
        // Tested before the answer is queued: a command that fails here leaves no answer behind
        // for a later dialog.
        if (!window->Cmd_Browse->isEnabled())
            return Fail(call, "the save button is not enabled");
        // Only the last part of the proposed path is kept, so the file lands directly in the given
        // folder: "/tmp/in" and "a.txt" make "/tmp/in/a.txt".
        QString name = QFileInfo(window->Model().DstFilename()).fileName();
        if (name.isEmpty())
            name = QStringLiteral("received");
        // Queued before the click, because the dialog asks for its answer while the click is being
        // handled.
        services_.ui->fileAnswers.push_back(FileDialogChoice{folder + u'/' + name, 1});
        window->Cmd_Browse->click();
    }
    if (!window->Cmd_Control[0]->isEnabled())
        return Fail(call, "the accept button is not enabled");
    window->Cmd_Control[0]->click();
    // The click returns no result, so the model tells whether the transfer really began.
    return window->Model().Started() ? Outcome::Done : Outcome::Failed;
}

// Button 1 serves refusing, aborting and opening alike. The caller therefore states with running
// whether a transfer must be under way, and a mismatch fails before anything is clicked.
MemberHarness::Outcome MemberHarness::ClickTransfer(const Call& call, int index, bool running) {
    dlgFileTransfer* window = TransferWindow(call.args[0]);
    if (!window)
        return Fail(call, "no file-transfer window for " + call.args[0]);
    if (running != window->IsTransferRunning())
        return Fail(call, running ? "no transfer runs" : "the transfer runs");
    QPushButton* button = window->Cmd_Control[size_t(index)];
    if (!button->isEnabled())
        return Fail(call, "the button " + button->text() + " is not enabled");
    button->click();
    return Outcome::Done;
}

MemberHarness::Outcome MemberHarness::RefuseFile(const Call& call) {
    const dlgFileTransfer* window = TransferWindow(call.args[0]);
    // Only an own offer is stopped here; a missing window goes on to ClickTransfer, which reports
    // it.
    if (window && window->Model().Sending())
        return Fail(call, "the own offer cannot be refused");
    return ClickTransfer(call, 1, false);
}

MemberHarness::Outcome MemberHarness::AbortFile(const Call& call) {
    const Outcome outcome = ClickTransfer(call, 1, true);
    // Emitted only when the button was really clicked; the transfer's own end is reported
    // separately as "fileend".
    if (outcome == Outcome::Done)
        events_.Emit("fileaborted", {{"nick", call.args[0]}});
    return outcome;
}

MemberHarness::Outcome MemberHarness::OpenFile(const Call& call) {
    const dlgFileTransfer* window = TransferWindow(call.args[0]);
    // Opening needs a received and finished file. Without this test the same button could be
    // clicked on an offer still waiting for an answer.
    if (window && (window->Model().Sending() || !window->Model().Finished()))
        return Fail(call, "no received file to open");
    return ClickTransfer(call, 1, false);
}
