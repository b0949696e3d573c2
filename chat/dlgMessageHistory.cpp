#include "chat/dlgMessageHistory.h"

#include "protocol/clsClient.h"

#include <QCloseEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

dlgMessageHistory::dlgMessageHistory(QString historyFolder)
    : historyFolder_(std::move(historyFolder)) {
    setObjectName("dlgMessageHistory");
    rtbHistory = new QPlainTextEdit(this);
    rtbHistory->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtbHistory);
    resize(480, 360);
}

void dlgMessageHistory::ShowMessageHistory(const QString& NickName) {
    setWindowTitle(NickName + " - Chatverlauf");
    QFile file(historyFolder_ + clsClient::GetDirName(NickName) + ".txt");
    rtbHistory->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                            : QString());
}

void dlgMessageHistory::closeEvent(QCloseEvent* event) {
    loaded_ = false;
    QWidget::closeEvent(event);
}
