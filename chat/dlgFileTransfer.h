#pragma once

#include "protocol/IClientWindows.h"

#include <QString>
#include <QWidget>

class QLabel;

// The window of one file transfer with one member, as far as this version
// has it: who, which file, how far and how it ended. Accepting, refusing and
// aborting come with the file-transfer window.
class dlgFileTransfer : public QWidget, public IFileTransferWindow {
    Q_OBJECT
public:
    dlgFileTransfer();

    bool IsLoaded() const override { return loaded_; }
    void Show() override { show(); }
    void ShowMinimized() override { showMinimized(); }
    void SetSending(bool) override {}
    void SetFileName(const QString& FileName) override;
    void SetNickName(const QString& NickName) override;
    void SetRemoteIP(const QString& RemoteIP) override { remoteIP_ = RemoteIP; }
    void SetFileLength(int32_t FileLength) override;
    void Flash() override;
    void SetTransferState(int32_t ReceivedBytes) override;
    void QuitTransfer(bool bolAbbort, bool bolFaild) override;

    QLabel* lblFile = nullptr;
    QLabel* lblState = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool loaded_ = true;
    QString remoteIP_;
    QString nick_;
    int32_t fileLength_ = 0;
};
