/*
 * Shows received code in a read-only text view and leaves trees, partners and history to the
 * CodeExchange member. Peer calls such as GotCode are forwarded to Exchange, which holds this
 * window as its view and answers through SetStatusText, ShowCurrentCode and Flash. Both ways of
 * ending the window meet in Unload.
 */
#include "codeboard/DlgCodeboard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

DlgCodeboard::DlgCodeboard(CodeExchangeContext context) : Exchange(context, *this) {
    setObjectName("DlgCodeboard");
    setWindowTitle(QStringLiteral("Codeboard"));
    txtCode = new QPlainTextEdit(this);
    txtCode->setReadOnly(true);
    sbrCodeInfo = new QLabel(this);
    sbrCodeInfo->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtCode);
    layout->addWidget(sbrCodeInfo);
    resize(520, 400);
    // Loading comes last: the view callbacks use txtCode and sbrCodeInfo without a null test.
    Exchange.Load();
}

DlgCodeboard::~DlgCodeboard() {
    Unload();
}

void DlgCodeboard::ShowFromPeer(bool minimised) {
    if (minimised)
        showMinimized();
    else
        show();
}

void DlgCodeboard::GotCode(const QString& Sender, const QString& UID, const QString& Code,
                           const QString& Title, bool FromLocal) {
    Exchange.GotCode(Sender, UID, Code, Title, FromLocal);
}

void DlgCodeboard::ChangeUserStatus(const QString& NickName, ICodeSender* window) {
    Exchange.ChangeUserStatus(NickName, window);
}

void DlgCodeboard::ForgetWindow(const ICodeSender* window) {
    Exchange.ForgetWindow(window);
}

void DlgCodeboard::closeEvent(QCloseEvent* event) {
    // A spontaneous close comes from the window system. It saves without setting unloaded_, so a
    // later Unload still writes what arrived while the window was hidden.
    if (event->spontaneous()) {
        Exchange.SaveCodeHistory();
        event->ignore();
        hide();
        return;
    }
    Unload();
    event->accept();
}

void DlgCodeboard::Unload() {
    // An accepted close is followed by the destructor, which calls Unload again; the flag keeps
    // that from being a second write.
    if (unloaded_)
        return;
    unloaded_ = true;
    Exchange.SaveCodeHistory();
}

void DlgCodeboard::SetStatusText(const QString& text) {
    sbrCodeInfo->setText(text);
}

void DlgCodeboard::ShowCurrentCode(const QString& code) {
    txtCode->setPlainText(code);
    // The line count: the LFs plus one, 0 for no code.
    const qsizetype lines = code.isEmpty() ? 0 : code.count(u'\n') + 1;
    sbrCodeInfo->setText(QString::number(lines) +
                         (lines > 1 ? QStringLiteral(" Zeilen") : QStringLiteral(" Zeile")));
}

void DlgCodeboard::Flash() {
    QApplication::alert(this);
}
