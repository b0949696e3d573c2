#pragma once

#include "platform/KeyedCollection.h"
#include "protocol/IChatWindowList.h"
#include "protocol/IChatWindows.h"
#include "protocol/IClientWindows.h"

#include <functional>
#include <memory>
#include <QColor>
#include <QString>

class dlgChat;

// The chat module: the collection of open chat windows keyed by chat id
// (modChat.ChatWindows), the chat colours and the smiley folder, and the
// making of the windows kept per member.
class modChat : public IChatWindows, public IChatWindowList, public IClientWindowFactory {
public:
    using WindowMaker = std::function<std::shared_ptr<dlgChat>()>;

    // historyFolder: the member data folder of chat histories (known once
    // the client folders are prepared).
    explicit modChat(std::function<QString()> historyFolder);
    ~modChat();

    // Tests make their own chat windows.
    void SetWindowMaker(WindowMaker maker) { maker_ = std::move(maker); }

    void InitSmilies();
    void InitChatColors();
    QColor ColorRemoteName, ColorLocalName, ColorMessageText, ColorSystemText, ColorDateHeader,
        ColorLink;
    int32_t MaxHistoryLines = 0;
    QString SmileyFolder;

    // The collection.
    std::shared_ptr<dlgChat> NewChatWindow() const;
    bool Contains(const QString& ChatId) const { return windows_.Contains(ChatId); }
    std::shared_ptr<dlgChat> Window(const QString& ChatId) const;
    void Add(const std::shared_ptr<dlgChat>& window, const QString& ChatId);
    std::vector<std::shared_ptr<dlgChat>> Windows() const { return windows_.Items(); }
    int Count() const { return windows_.Count(); }

    // IChatWindows
    std::shared_ptr<IChatWindow> Find(const QString& ChatId) const override;
    std::shared_ptr<IChatWindow> CreateHidden(const QString& ChatId) override;
    void ReKey(const std::shared_ptr<IChatWindow>& window, const QString& ChatId) override;
    QList<std::shared_ptr<IChatWindow>> All() const override;
    void RemoveChatClient(const QString& Nick, const QString& ChatId) override;

    // IChatWindowList
    std::vector<Entry> ChatWindows() const override;
    void RemoveChatWindow(const QString& ChatId) override;

    // IClientWindowFactory
    std::shared_ptr<IMessageHistoryWindow> NewMessageHistory() override;
    std::shared_ptr<IFileTransferWindow> NewFileTransfer() override;

private:
    std::function<QString()> historyFolder_;
    WindowMaker maker_;
    KeyedCollection<std::shared_ptr<dlgChat>> windows_;
};
