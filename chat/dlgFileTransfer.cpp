#include "chat/dlgFileTransfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

dlgFileTransfer::dlgFileTransfer() {
    setObjectName("dlgFileTransfer");
    lblFile = new QLabel(this);
    lblState = new QLabel(this);
    for (QLabel* label : {lblFile, lblState})
        label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(lblState);
    resize(360, 120);
}

namespace {
// Bytes of the transfer as kB: the 37 bytes of the cipher's trailer are not
// the file's.
QString KB(int32_t bytes) {
    return QString::number((bytes - 37) / 1024.0, 'f', 2) + " kB";
}
} // namespace

void dlgFileTransfer::SetFileName(const QString& FileName) {
    lblFile->setText("Dateiname: " + FileName);
}

void dlgFileTransfer::SetNickName(const QString& NickName) {
    nick_ = NickName;
    setWindowTitle(NickName + " - Dateitransfer");
}

void dlgFileTransfer::SetFileLength(int32_t FileLength) {
    fileLength_ = FileLength;
    SetTransferState(37);
}

void dlgFileTransfer::Flash() {
    QApplication::alert(this);
}

void dlgFileTransfer::SetTransferState(int32_t ReceivedBytes) {
    lblState->setText("Übertragen: " + KB(ReceivedBytes) + " von " + KB(fileLength_));
}

void dlgFileTransfer::QuitTransfer(bool bolAbbort, bool bolFaild) {
    if (bolAbbort)
        lblState->setText("''" + nick_ + "'' hat den Dateitransfer abgelehnt.");
    else if (bolFaild)
        lblState->setText("Es ist ein Fehler beim Dateitransfer mit ''" + nick_ +
                          "'' aufgetreten.");
}

void dlgFileTransfer::closeEvent(QCloseEvent* event) {
    loaded_ = false;
    QWidget::closeEvent(event);
}
