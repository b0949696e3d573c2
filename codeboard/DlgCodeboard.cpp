#include "codeboard/DlgCodeboard.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

DlgCodeboard::DlgCodeboard() {
    setObjectName("DlgCodeboard");
    setWindowTitle(QStringLiteral("Codeboard"));
    txtCode = new QPlainTextEdit(this);
    txtCode->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtCode);
    resize(520, 400);
}

void DlgCodeboard::ShowFromPeer(bool minimised) {
    if (minimised)
        showMinimized();
    else
        show();
}

void DlgCodeboard::GotCode(const QString& Sender, const QString& UID, const QString& Code,
                           const QString& Title, bool FromLocal) {
    codes_[UID] = {Sender, Title, Code};
    QString text;
    for (const Entry& e : codes_)
        text += e.sender + " - " + e.title + "\n" + e.code + "\n\n";
    txtCode->setPlainText(text);
    if (!FromLocal)
        QApplication::alert(this);
}

void DlgCodeboard::ChangeUserStatus(const QString& NickName, ICodeSender* window) {
    if (window)
        chatWindows_.insert(NickName.toLower(), window);
    else
        chatWindows_.remove(NickName.toLower());
}

void DlgCodeboard::ForgetWindow(const ICodeSender* window) {
    for (auto it = chatWindows_.begin(); it != chatWindows_.end();)
        it = it.value() == window ? chatWindows_.erase(it) : std::next(it);
}
