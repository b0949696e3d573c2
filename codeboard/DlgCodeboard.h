#pragma once

#include "codeboard/CodeExchange.h"
#include "protocol/ICodeboard.h"

#include <QString>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;

// The Codeboard window as far as this version has it: the code exchange
// with its trees, partner list and history file behind a plain text view of
// the code last shown. The trees, the editor and the colouring come with
// the window itself.
class DlgCodeboard : public QWidget,
                     public ICodeboard,
                     public ICodeboardWindows,
                     private ICodeExchangeView {
    Q_OBJECT
public:
    // The window's load: the settings and the history file.
    explicit DlgCodeboard(CodeExchangeContext context);
    // Unloading writes the history, once.
    ~DlgCodeboard() override;

    bool Loaded() const override { return true; }
    void ShowFromPeer(bool minimised) override;
    void GotCode(const QString& Sender, const QString& UID, const QString& Code,
                 const QString& Title, bool FromLocal) override;

    void ChangeUserStatus(const QString& NickName, ICodeSender* window) override;
    void ForgetWindow(const ICodeSender* window) override;
    void SendCodeToUsers(const QString& Code, const QString& Title, const QStringList& Receivers,
                         QString& UID) {
        Exchange.SendCodeToUsers(Code, Title, Receivers, UID);
    }

    CodeExchange Exchange;
    QPlainTextEdit* txtCode = nullptr;
    QLabel* sbrCodeInfo = nullptr;

protected:
    // The user's close writes the history and only hides the window; the
    // program's close unloads it.
    void closeEvent(QCloseEvent* event) override;

private:
    // ICodeExchangeView: this window has no tree to select in.
    std::optional<Selection> SelectedCurrentCode() const override { return std::nullopt; }
    void SetStatusText(const QString& text) override;
    void ShowCurrentCode(const QString& code) override;
    void Flash() override;

    void Unload();

    bool unloaded_ = false;
};
