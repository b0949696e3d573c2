/*
 * Runs one file transfer's window as a small state machine over started, finished and aborted, and
 * pushes each change of what is shown to the view through a refresh. Setters fill in the offer,
 * the receiver accepts or declines it, progress reports update the figures, and the transport's
 * end report leads to a message, to closing, or to the final buttons. The direction has to be set
 * before the file name, since the destination is worked out from both. Closing by button goes
 * through the same query as closing the window, so the question and the abort message live in one
 * place.
 */
#include "chat/FileTransferModel.h"

#include "chat/FileTransferFormat.h"
#include "chat/ReceivedFileCheck.h"
#include "controls/CommonDialog.h"
#include "platform/Clock.h"
#include "platform/DesktopService.h"
#include "platform/UiService.h"
#include "platform/VbError.h"
#include "protocol/IFileTransferTransport.h"
#include "shell/common/ISettings.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace fmt = FileTransferFormat;

namespace {
const QString kSection = QStringLiteral("TransWin");
const QString kAutoClose = QStringLiteral("AutoClose");
const QString kAutoExecute = QStringLiteral("AutoExecute");
const QString kFilterAll = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kFiletransferOK = QStringLiteral("Filetransfer OK");

// Ticked unless the stored value converts to the whole number 0.
bool Ticked(const QString& stored) {
    bool ok = false;
    const double value = stored.trimmed().toDouble(&ok);
    // "-1" and unreadable text tick the box; "0" and "0.5" do not, as a half rounds to the even 0.
    return !ok || qAbs(value) > 0.5;
}
} // namespace

FileTransferModel::FileTransferModel(FileTransferContext context, IFileTransferView& view)
    : ctx_(std::move(context)), view_(view) {
    // A setting that cannot be read leaves the box as it starts.
    for (auto [key, box] :
         {std::pair{kAutoClose, &look_.AutoClose}, std::pair{kAutoExecute, &look_.AutoExecute}}) {
        // The try sits inside the loop, so a failed read of one box does not keep the other from
        // being read.
        try {
            if (ctx_.Settings)
                *box = Ticked(ctx_.Settings->ReadSetting(kSection, key));
        } catch (const VbError&) {
        }
    }
}

// ---- Properties ----

void FileTransferModel::SetSending(bool iSending) {
    sending_ = iSending;
    // A sender has nothing to accept and counts as started at once; that makes its second button
    // abort instead of decline, and closing ask first.
    if (sending_)
        started_ = true;
    look_.Control[0] = {sending_ ? fmt::kOk : fmt::kAccept, !sending_};
    look_.Control[1] = {fmt::kAbort, true};
    look_.BrowseEnabled = look_.AutoExecuteEnabled = !sending_;
    Refresh();
}

void FileTransferModel::SetFileName(const QString& iFilename) {
    fileName_ = iFilename;
    // Uses the direction known at this moment; a later change of direction does not work the
    // destination out again.
    SetDstFilename(fmt::Destination(sending_, iFilename, ctx_.DownloadFolder));
}

void FileTransferModel::SetDstFilename(const QString& iDstFilename) {
    dstFilename_ = iDstFilename;
    look_.Filename = iDstFilename;
    Refresh();
}

void FileTransferModel::SetNickName(const QString& iNickName) {
    nickName_ = iNickName;
    look_.NickName = iNickName;
    look_.Caption = fmt::Caption(iNickName);
    Refresh();
}

void FileTransferModel::SetFileLength(int32_t iFileLength) {
    fileLength_ = iFileLength;
    look_.FileLength = fmt::KiloBytes(iFileLength);
    Refresh();
}

// ---- Progress ----

void FileTransferModel::SetTransferState(int32_t ReceivedBytes) {
    // Late reports must not overwrite the final captions and figures.
    if (finished_ || aborted_)
        return;
    const qint64 now = ctx_.clock ? ctx_.clock->SteadyMs() : 0;
    // Time counts from the first report, not from the acceptance, so waiting for the connection
    // does not lower the rate.
    if (!startMs_) {
        startMs_ = now;
        started_ = true;
    }
    const qint64 elapsed = (now - *startMs_) / 1000;
    look_.ReceivedBytes = fmt::KiloBytes(ReceivedBytes);
    look_.GoneTime = fmt::Duration(elapsed);
    // Nothing moved yet: no rate to go by.
    const qint64 rest = fmt::RemainingSeconds(elapsed, ReceivedBytes, fileLength_);
    look_.RestTime = rest < 0 ? QString() : fmt::Duration(rest);
    // Within the first second elapsed is 0 and would be a zero divisor; the speed text then stays
    // as it was.
    if (elapsed > 0)
        look_.Speed = fmt::Speed(ReceivedBytes, elapsed);
    look_.Caption = fmt::ProgressCaption(nickName_, ReceivedBytes, fileLength_);
    look_.Progress = fmt::BarValue(progressMax_, ReceivedBytes, fileLength_);
    Refresh();
}

// ---- The end of the transfer ----

void FileTransferModel::QuitTransfer(bool bolAbbort, bool bolFaild) {
    // After an abort here the transport's own end report says nothing new.
    if (finished_ || aborted_) {
        // Marking an aborted transfer finished here ends IsTransferRunning, which an abort alone
        // leaves true.
        finished_ = true;
        return;
    }
    // Set before any box or Close, so that QueryUnload lets the window go without asking and a
    // repeated end report is dropped.
    finished_ = true;
    if (bolAbbort) {
        ctx_.Ui->MsgBox(fmt::Declined(nickName_), UiService::Information, fmt::kTitle);
        Close();
        return;
    }
    if (bolFaild) {
        // The partial file was the transport's temporary one and is gone; the
        // destination holds what it held before.
        ctx_.Ui->MsgBox(fmt::Failed(nickName_), UiService::Critical, fmt::kTitle);
        Close();
        return;
    }
    Succeeded();
}

void FileTransferModel::Succeeded() {
    // A reported success counts for the receiver only if the file really stands at the
    // destination.
    if (!sending_ && !QFileInfo(dstFilename_).isFile()) {
        ctx_.Ui->MsgBox(fmt::kSaveFailed, UiService::Critical, fmt::kTitle);
        EndButtons(fmt::kAbort, false);
        look_.AutoCloseEnabled = false;
        Refresh();
        return;
    }
    // Opening comes before the automatic close, so both boxes can be ticked together.
    if (!sending_ && look_.AutoExecute)
        OpenReceived();
    if (look_.AutoClose) {
        Close();
        return;
    }
    // The receiver's second button turns into an enabled open button; the sender keeps a disabled
    // abort caption.
    EndButtons(sending_ ? fmt::kAbort : fmt::kOpen, !sending_);
    look_.AutoCloseEnabled = look_.AutoExecuteEnabled = false;
    Refresh();
    view_.SetFlashing(true);
}

void FileTransferModel::EndButtons(const QString& secondCaption, bool secondEnabled) {
    look_.Control[0] = {fmt::kClose, true};
    look_.Control[1] = {secondCaption, secondEnabled};
}

void FileTransferModel::OpenReceived() {
    // Guards the automatic opening and the button alike, as both come through here.
    if (!ReceivedFileCheck::MayOpen(dstFilename_)) {
        ctx_.Ui->MsgBox(fmt::kNotOpened, UiService::Exclamation, fmt::kSafetyTitle);
        return;
    }
    if (!ctx_.Desktop || !ctx_.Desktop->OpenDocument(dstFilename_))
        ctx_.Ui->MsgBox(fmt::kOpenFailed, UiService::Exclamation, fmt::kTitle);
}

// ---- Buttons ----

void FileTransferModel::ClickControl(int index) {
    if (index == 0) {
        // After an abort here the button is "S&chließen" on both sides.
        if (sending_ || finished_ || aborted_)
            Close();
        else if (!started_)
            Accept();
        return;
    }
    if (index != 1 || aborted_)
        return;
    if (finished_) {
        if (!sending_)
            OpenReceived();
        return;
    }
    // An offer not yet accepted is declined, which closes the window; a running transfer is
    // aborted, and the window stays open to show it.
    if (!sending_ && !started_)
        Decline();
    else
        Abort();
}

void FileTransferModel::Accept() {
    // The destination is tested before the overwrite question, so the user is not asked about a
    // file that could not be saved anyway.
    if (!DestinationUsable())
        return;
    // A file already confirmed in the save dialog is not asked about twice.
    if (!overwriteConfirmed_ && QFileInfo::exists(dstFilename_)) {
        if (!OverwriteAgreed())
            return;
        overwriteConfirmed_ = true;
    }
    started_ = true;
    look_.Control[0].enabled = false;
    look_.BrowseEnabled = false;
    Refresh();
    // A missing transport or a refused start ends like a failed transfer, with the error box and
    // the closing.
    if (!ctx_.Transport ||
        !ctx_.Transport->clsWinSock_SendFile(dstFilename_, remoteIP_, nickName_, kFiletransferOK))
        QuitTransfer(false, true);
}

bool FileTransferModel::DestinationUsable() {
    if (dstFilename_.isEmpty()) {
        ctx_.Ui->MsgBox(fmt::kNoName, UiService::Exclamation, fmt::kSaveTitle);
        return false;
    }
    const QFileInfo target(dstFilename_);
    const QFileInfo folder(target.absolutePath());
    // Tried, not read from the mode bits: those say nothing for root or a
    // read-only file system.
    QTemporaryFile probe(folder.filePath() + "/.probe-XXXXXX");
    if (target.isDir() || !folder.isDir() || !probe.open()) {
        ctx_.Ui->MsgBox(fmt::FolderNotWritable(folder.filePath()), UiService::Exclamation,
                        fmt::kSaveTitle);
        return false;
    }
    // The image is written whole before it is deciphered in place.
    const QStorageInfo storage(folder.filePath());
    // Unknown free space does not block the transfer; the length compared includes the cipher
    // trailer.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < qint64(fileLength_)) {
        ctx_.Ui->MsgBox(fmt::DiskFull(folder.filePath()), UiService::Exclamation, fmt::kSaveTitle);
        return false;
    }
    return true;
}

bool FileTransferModel::OverwriteAgreed() {
    return ctx_.Ui->MsgBox(fmt::kOverwrite, UiService::Exclamation | UiService::YesNo,
                           fmt::kSaveTitle) == UiService::Yes;
}

void FileTransferModel::ClickBrowse() {
    // Once the transfer has started, the transport has been given its path, and a new choice would
    // no longer reach it.
    if (sending_ || started_)
        return;
    CommonDialog dialog(*ctx_.Ui);
    // Makes a cancelled dialog arrive as the error caught below, which leaves the destination
    // unchanged.
    dialog.CancelError = true;
    dialog.FileName = QFileInfo(dstFilename_).fileName();
    dialog.InitDir = ctx_.DownloadFolder;
    dialog.Filter = kFilterAll;
    dialog.DialogTitle = fmt::kSaveTitle;
    QString chosen;
    try {
        chosen = dialog.ShowSave();
    } catch (const VbError&) {
        return;
    }
    if (chosen.isEmpty())
        return;
    // The earlier consent was for the old path. After a No the old path stays but its consent is
    // gone, so accepting asks again if that file exists.
    overwriteConfirmed_ = false;
    if (QFileInfo::exists(chosen)) {
        if (!OverwriteAgreed())
            return;
        overwriteConfirmed_ = true;
    }
    SetDstFilename(chosen);
}

void FileTransferModel::Decline() {
    // Set before Close, whose query would otherwise send a second abort.
    abortSent_ = true;
    if (ctx_.Transport)
        ctx_.Transport->clsWinSock_Filetransfer_Abort(remoteIP_, nickName_);
    Close();
}

void FileTransferModel::Abort() {
    abortSent_ = true;
    if (ctx_.Transport)
        ctx_.Transport->clsWinSock_Filetransfer_Abort(remoteIP_, nickName_);
    EndButtons(fmt::kAbort, false);
    look_.AutoCloseEnabled = false;
    // From here on progress is ignored, and QueryUnload closes without a question.
    aborted_ = true;
    Refresh();
}

// ---- Closing ----

void FileTransferModel::Close() {
    if (QueryUnload())
        view_.Unload();
}

bool FileTransferModel::QueryUnload() {
    // A transfer that is over needs neither the question nor an abort message to the other side.
    if (finished_ || aborted_)
        return true;
    // An unanswered offer is closed without asking, yet the abort below still goes out to the
    // other side.
    if ((sending_ || started_) &&
        ctx_.Ui->MsgBox(fmt::ReallyAbort(nickName_), UiService::Question | UiService::YesNo,
                        fmt::kAbortTitle) != UiService::Yes)
        return false;
    if (!abortSent_ && ctx_.Transport)
        ctx_.Transport->clsWinSock_Filetransfer_Abort(remoteIP_, nickName_);
    abortSent_ = true;
    // The settings stay as they were when they cannot be written.
    try {
        if (ctx_.Settings) {
            // "-1" and "0" are the forms that Ticked reads back as ticked and not ticked.
            ctx_.Settings->WriteSetting(kSection, kAutoClose, look_.AutoClose ? "-1" : "0");
            ctx_.Settings->WriteSetting(kSection, kAutoExecute, look_.AutoExecute ? "-1" : "0");
        }
    } catch (const VbError&) {
    }
    return true;
}
