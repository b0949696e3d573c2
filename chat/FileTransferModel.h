#pragma once

#include <cstdint>
#include <optional>
#include <QString>

class Clock;
class DesktopService;
class IFileTransferTransport;
class ISettings;
class UiService;

// What one transfer's window reaches: boxes and the save dialog, the
// connection object, the desktop's handler for documents (may be missing),
// the settings, the steady clock and the folder received files go to
// (ending with "/").
struct FileTransferContext {
    UiService* Ui = nullptr;
    IFileTransferTransport* Transport = nullptr;
    DesktopService* Desktop = nullptr;
    ISettings* Settings = nullptr;
    const Clock* clock = nullptr;
    QString DownloadFolder;
};

// What the model asks of its window.
class IFileTransferView {
public:
    // Closes the window without asking the model again.
    virtual void Unload() = 0;
    virtual void SetFlashing(bool on) = 0;
    // The model's Look changed.
    virtual void Refresh() = 0;

protected:
    ~IFileTransferView() = default;
};

// The file-transfer window without its widgets: the properties the client
// model sets, the progress, the buttons, the end of the transfer and the
// closing, on the sending and on the receiving side.
//
// The transport writes a received file under a temporary name and gives it
// the destination's name only when it is complete; the model therefore
// never empties or deletes a file at the destination itself: an existing
// file stays as it was until a complete transfer whose replacement the user
// confirmed takes its place.
class FileTransferModel {
public:
    // What the window shows; captions with their "&" mnemonics.
    struct Button {
        QString caption;
        bool enabled = true;
    };
    struct Look {
        QString Filename, NickName;
        QString ReceivedBytes, FileLength, Speed, GoneTime, RestTime;
        QString Caption = QStringLiteral("Dateitransfer");
        int32_t Progress = 0;
        Button Control[2] = {{QStringLiteral("&Ok"), true}, {QStringLiteral("A&bbrechen"), true}};
        bool BrowseEnabled = true;
        bool AutoExecute = true, AutoExecuteEnabled = true;
        bool AutoClose = false, AutoCloseEnabled = true;
    };

    // Loads: the check boxes from [TransWin] AutoExecute and AutoClose.
    FileTransferModel(FileTransferContext context, IFileTransferView& view);

    const Look& look() const { return look_; }
    // The progress bar's Max; Progress counts up to it.
    void SetProgressMax(int32_t max) { progressMax_ = max; }

    // The properties, in the order the client model sets them.
    void SetSending(bool iSending);
    void SetFileName(const QString& iFilename);
    void SetNickName(const QString& iNickName);
    void SetRemoteIP(const QString& iRemoteIP) { remoteIP_ = iRemoteIP; }
    void SetFileLength(int32_t iFileLength);
    void SetDstFilename(const QString& iDstFilename);

    const QString& DstFilename() const { return dstFilename_; }
    const QString& FileName() const { return fileName_; }
    const QString& RemoteIP() const { return remoteIP_; }
    const QString& NickName() const { return nickName_; }
    int32_t FileLength() const { return fileLength_; }
    bool Sending() const { return sending_; }
    bool Started() const { return started_; }
    bool Finished() const { return finished_; }
    bool Aborted() const { return aborted_; }
    bool OverwriteConfirmed() const { return overwriteConfirmed_; }
    bool IsTransferRunning() const { return started_ && !finished_; }

    // A progress report: bytes moved so far, counted like FileLength.
    void SetTransferState(int32_t ReceivedBytes);
    // The end of the transfer as the transport reports it.
    void QuitTransfer(bool bolAbbort, bool bolFaild);

    // The user's actions.
    void ClickControl(int index);
    void ClickBrowse();
    void SetAutoExecute(bool ticked) { look_.AutoExecute = ticked; }
    void SetAutoClose(bool ticked) { look_.AutoClose = ticked; }
    // The window is about to close: false keeps it open.
    bool QueryUnload();

private:
    void Accept();
    void Decline();
    void Abort();
    void Succeeded();
    // Hands the received file to the desktop, or says why it does not.
    void OpenReceived();
    // A box for what stops a file being saved at the destination; false then.
    bool DestinationUsable();
    // The overwrite question; false on No.
    bool OverwriteAgreed();
    void EndButtons(const QString& secondCaption, bool secondEnabled);
    void Close();
    void Refresh() { view_.Refresh(); }

    FileTransferContext ctx_;
    IFileTransferView& view_;
    Look look_;
    int32_t progressMax_ = 100;

    QString dstFilename_, fileName_, remoteIP_, nickName_;
    int32_t fileLength_ = 0;
    bool sending_ = false;
    // Steady ms of the first progress report.
    std::optional<qint64> startMs_;
    bool started_ = false, finished_ = false, aborted_ = false, overwriteConfirmed_ = false;
    // This side declined or aborted already: the closing sends no second abort.
    bool abortSent_ = false;
};
