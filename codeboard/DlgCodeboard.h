#pragma once

#include "protocol/ICodeboard.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The Codeboard window as far as this version has it: the code received in
// this run, each entry under its id, shown as plain text. Writing, sending,
// the history file and the colouring come with the Codeboard.
class DlgCodeboard : public QWidget, public ICodeboard, public ICodeboardWindows {
    Q_OBJECT
public:
    DlgCodeboard();

    bool Loaded() const override { return true; }
    void ShowFromPeer(bool minimised) override;
    void GotCode(const QString& Sender, const QString& UID, const QString& Code,
                 const QString& Title, bool FromLocal) override;

    // ICodeboardWindows: the chat window per lower-cased nick.
    void ChangeUserStatus(const QString& NickName, ICodeSender* window) override;
    void ForgetWindow(const ICodeSender* window) override;
    ICodeSender* ChatWindowOf(const QString& NickName) const {
        return chatWindows_.value(NickName.toLower());
    }

    QPlainTextEdit* txtCode = nullptr;

private:
    struct Entry {
        QString sender, title, code;
    };
    QMap<QString, Entry> codes_;
    QMap<QString, ICodeSender*> chatWindows_;
};
