/*
 * Keeps the open chat windows in a collection keyed by chat id and makes the chat, history and
 * file-transfer windows from one shared context. NewChatWindow only builds a window; Add enters
 * it, and CreateHidden does both. The lookups and lists read that collection, and ReKey changes a
 * window's key together with the id the window holds. History and file-transfer windows are handed
 * to the caller and not kept here.
 */
#include "chat/modChat.h"

#include "chat/dlgChat.h"
#include "chat/dlgFileTransfer.h"
#include "chat/dlgMessageHistory.h"
#include "protocol/modClient.h"

#include <QFile>

modChat::modChat(modChatContext context)
    : ctx_(context), historyWriter_({context.Settings, context.clock, context.Client}) {}

modChat::~modChat() = default;

std::shared_ptr<dlgChat> modChat::NewChatWindow() {
    if (maker_)
        return maker_();
    modChatContext context = ctx_;
    context.Chat = this;
    return std::make_shared<dlgChat>(context);
}

QString modChat::ReadFileText(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll reports a failure only through error(), so a text cut off midway is dropped instead
    // of returned.
    return file.error() == QFileDevice::NoError ? QString::fromLatin1(bytes) : QString();
}

std::shared_ptr<dlgChat> modChat::Window(const QString& ChatId) const {
    return windows_.Contains(ChatId) ? windows_.Item(ChatId) : nullptr;
}

void modChat::Add(const std::shared_ptr<dlgChat>& window, const QString& ChatId) {
    if (ChatId.isEmpty() || windows_.Contains(ChatId))
        return;
    windows_.Add(window, ChatId);
    if (observer_)
        observer_(window);
}

std::shared_ptr<IChatWindow> modChat::Find(const QString& ChatId) const {
    return Window(ChatId);
}

std::shared_ptr<IChatWindow> modChat::CreateHidden(const QString& ChatId) {
    const std::shared_ptr<dlgChat> window = NewChatWindow();
    // The id is set before Add, so that the observer already sees it.
    window->SetChatId(ChatId);
    Add(window, ChatId);
    return window;
}

void modChat::ReKey(const std::shared_ptr<IChatWindow>& window, const QString& ChatId) {
    const std::shared_ptr<dlgChat> held = window ? Window(window->ChatId()) : nullptr;
    // The window must be the very one held under its own id; another object with the same id
    // changes nothing. An id already in use, its own included, is refused.
    if (!held || held != window || ChatId.isEmpty() || windows_.Contains(ChatId))
        return;
    // The old key has to go before SetChatId, which changes the id it is looked up by; held keeps
    // the window alive while the collection is without it.
    windows_.Remove(held->ChatId());
    held->SetChatId(ChatId);
    windows_.Add(held, ChatId);
}

QList<std::shared_ptr<IChatWindow>> modChat::All() const {
    QList<std::shared_ptr<IChatWindow>> all;
    for (const std::shared_ptr<dlgChat>& w : windows_.Items())
        all << w;
    return all;
}

int modChat::UnseenWindows() const {
    int unseen = 0;
    for (const std::shared_ptr<dlgChat>& w : windows_.Items())
        unseen += w->UserActivated() ? 0 : 1;
    return unseen;
}

std::vector<IChatWindowList::Entry> modChat::ChatWindows() const {
    std::vector<Entry> entries;
    for (const std::shared_ptr<dlgChat>& w : windows_.Items())
        entries.push_back({w->ChatId(), w->LastChatNick(), w->CountClients(), w->Visible()});
    return entries;
}

void modChat::RemoveChatWindow(const QString& ChatId) {
    if (windows_.Contains(ChatId))
        windows_.Remove(ChatId);
}

std::shared_ptr<IMessageHistoryWindow> modChat::NewMessageHistory() {
    const ChatLogColors colors{ColorMessageText, ColorDateHeader, ColorRemoteName, ColorLocalName,
                               ColorSystemText};
    return std::make_shared<dlgMessageHistory>(
        dlgMessageHistoryContext{ctx_.Ui, ctx_.Client, colors, ctx_.FormOwner});
}

std::shared_ptr<IFileTransferWindow> modChat::NewFileTransfer() {
    // The transport and the download folder are read now; a later change to either in the context
    // or the client module does not reach this window's context.
    const auto window = std::make_shared<dlgFileTransfer>(
        FileTransferContext{ctx_.Ui, ctx_.FileTransport, ctx_.Desktop, ctx_.Settings, ctx_.clock,
                            ctx_.Client ? ctx_.Client->DownloadFolder : QString()},
        ctx_.FormOwner);
    if (fileTransferObserver_)
        fileTransferObserver_(window);
    return window;
}
