#include "chat/dlgChat.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

dlgChat::dlgChat() {
    setObjectName("dlgChat");
    rtbChat = new QPlainTextEdit(this);
    rtbChat->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtbChat);
    resize(420, 320);
    UpdateCaption();
}

dlgChat::~dlgChat() = default;

bool dlgChat::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        activated_ = true;
    return QWidget::event(event);
}

void dlgChat::ShowFromPeer(bool minimised) {
    if (minimised)
        showMinimized();
    else
        ShowWindow();
}

void dlgChat::ShowWindow() {
    show();
}

void dlgChat::Flash() {
    QApplication::alert(this);
}

QString dlgChat::LastChatNick() const {
    return members_.size() == 1 ? members_.front().nick : QString();
}

int32_t dlgChat::GetConferenceClientIndex(const QString& ChatNick) const {
    for (qsizetype i = 0; i < members_.size(); ++i)
        if (members_[i].nick.compare(ChatNick, Qt::CaseInsensitive) == 0)
            return int32_t(i + 1);
    return 0;
}

void dlgChat::AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) {
    if (const int32_t i = GetConferenceClientIndex(ChatNick)) {
        members_[i - 1].remoteIP = RemoteIP;
        return;
    }
    members_.append({ChatNick, RemoteIP});
    if (members_.size() == 1)
        secondaryHost_ = ChatNick;
    AddChatMessage({}, "Eine Verbindung zu ''" + ChatNick + "'' wurde hergestellt.", {}, true);
    UpdateCaption();
}

void dlgChat::AddChatMessage(const QString& UserName, const QString& Text, const QString&,
                             bool SystemMessage) {
    // Peer text is inserted as plain text, never read as markup.
    rtbChat->appendPlainText(SystemMessage ? Text : UserName + ": " + Text);
}

void dlgChat::UpdateCaption() {
    QStringList nicks;
    for (const Member& m : members_)
        nicks << m.nick;
    setWindowTitle(nicks.join(", ") + " - Chat");
}
