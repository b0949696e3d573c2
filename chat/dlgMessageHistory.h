#pragma once

#include "protocol/IClientWindows.h"

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// One member's chat history window: the member's history file shown as it
// stands. Reading it line by line, the export and the deletion come with the
// chat history.
class dlgMessageHistory : public QWidget, public IMessageHistoryWindow {
    Q_OBJECT
public:
    explicit dlgMessageHistory(QString historyFolder);

    bool IsLoaded() const override { return loaded_; }
    bool IsMinimized() const override { return isMinimized(); }
    void Show() override { show(); }
    void ShowNormal() override { showNormal(); }
    void ShowMessageHistory(const QString& NickName) override;

    QPlainTextEdit* rtbHistory = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString historyFolder_;
    bool loaded_ = true;
};
