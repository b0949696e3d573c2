#pragma once

#include "chat/FileTransferModel.h"
#include "platform/VbTimer.h"
#include "protocol/IClientWindows.h"

#include <array>
#include <QString>
#include <QWidget>

class ProgressBar;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Dateitransfer": the window of one file transfer with one member, on the
// sending and on the receiving side. The client model sets its properties,
// reports the progress and ends the transfer; the user accepts (optionally
// after choosing another destination), declines, aborts, opens the received
// file and closes the window. What it does lives in FileTransferModel; the
// form shows the model's Look and hands it the clicks.
//
// An independent top-level window with a fixed border; closing it unloads it
// (the client model keeps the object until that member's next transfer).
class dlgFileTransfer : public QWidget, public IFileTransferWindow, private IFileTransferView {
    Q_OBJECT
public:
    // FormOwner: the program instance whose windows it counts among (its
    // end closes them).
    explicit dlgFileTransfer(FileTransferContext context, const void* FormOwner = nullptr);
    ~dlgFileTransfer() override;

    // IFileTransferWindow
    bool IsLoaded() const override { return loaded_; }
    void Show() override { show(); }
    void ShowMinimized() override { showMinimized(); }
    void SetSending(bool Sending) override { model_.SetSending(Sending); }
    void SetFileName(const QString& FileName) override { model_.SetFileName(FileName); }
    void SetNickName(const QString& NickName) override { model_.SetNickName(NickName); }
    void SetRemoteIP(const QString& RemoteIP) override { model_.SetRemoteIP(RemoteIP); }
    void SetFileLength(int32_t FileLength) override { model_.SetFileLength(FileLength); }
    void Flash() override { SetFlashing(true); }
    void SetTransferState(int32_t ReceivedBytes) override;
    void QuitTransfer(bool bolAbbort, bool bolFaild) override;

    void SetDstFilename(const QString& DstFilename) { model_.SetDstFilename(DstFilename); }
    bool IsTransferRunning() const { return model_.IsTransferRunning(); }
    const FileTransferModel& Model() const { return model_; }

    // The user's clicks, as the buttons' Click events.
    void Cmd_Control_Click(int Index);
    void Cmd_Browse_Click();

    std::array<QLabel*, 7> Lbl_Screen{};
    QLineEdit* Txt_Filename = nullptr;
    QPushButton* Cmd_Browse = nullptr;
    QLineEdit* Txt_NickName = nullptr;
    QLineEdit* Txt_ReceivedBytes = nullptr;
    QLineEdit* Txt_FileLength = nullptr;
    QLineEdit* Txt_Speed = nullptr;
    QLineEdit* Txt_GoneTime = nullptr;
    QLineEdit* Txt_RestTime = nullptr;
    ProgressBar* Pcb_TransferState = nullptr;
    QCheckBox* Chk_AutoExecute = nullptr;
    QCheckBox* Chk_AutoClose = nullptr;
    QWidget* Pic_ButtonArea = nullptr;
    std::array<QPushButton*, 2> Cmd_Control{};
    VbTimer tmrFlashForm;

signals:
    // For observers: raised after the window has taken a progress report, and
    // after each end report of the transport, whether or not it showed it.
    void TransferStateSet(int32_t ReceivedBytes);
    void TransferQuit(bool bolAbbort, bool bolFaild);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // IFileTransferView
    void Unload() override;
    void SetFlashing(bool on) override;
    void Refresh() override;

    void Form_Load();
    QLineEdit* NewTextBox(const char* name);
    void tmrFlashForm_Timer();

    FileTransferModel model_;
    bool loaded_ = true;
    bool unloading_ = false;
};
