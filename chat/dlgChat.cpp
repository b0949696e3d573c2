#include "chat/dlgChat.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

dlgChat::dlgChat(ChatSessionContext context) : session_(context, view_) {
    setObjectName("dlgChat");
    rtbChat = new QPlainTextEdit(this);
    rtbChat->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtbChat);
    resize(420, 320);
    setWindowTitle("Chat");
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

void dlgChat::AddChatMessage(const QString& UserName, const QString& Text, const QString& SendTime,
                             bool SystemMessage) {
    // Peer text is inserted as plain text, never read as markup.
    rtbChat->appendPlainText(SystemMessage ? Text : UserName + ": " + Text);
    const QString time =
        SendTime.isEmpty() ? QTime::currentTime().toString(QStringLiteral("hh:mm")) : SendTime;
    session_.WriteHistoryForClients(Text, session_.HistoryName(UserName, SystemMessage), time);
    session_.GotRemoteTyping(QString(), false);
}
