#pragma once

#include "chat/ChatHistoryWriter.h"
#include "platform/KeyedCollection.h"
#include "protocol/IChatWindowList.h"
#include "protocol/IChatWindows.h"
#include "protocol/IClientWindows.h"

#include <functional>
#include <memory>
#include <QColor>
#include <QString>

class Clock;
class dlgChat;
class ISettings;
class modClient;
class UiService;
struct ClientRecord;

// What the chat module and its windows reach: message boxes and dialogs,
// the own member's module (own nick, history folder), the program instance
// whose windows they count among, the settings and the wall clock.
struct modChatContext {
    UiService* Ui = nullptr;
    const modClient* Client = nullptr;
    const void* FormOwner = nullptr;
    ISettings* Settings = nullptr;
    const Clock* clock = nullptr;
};

// The chat module: the collection of open chat windows keyed by chat id
// (modChat.ChatWindows), the chat colours and the smiley folder, and the
// making of the windows kept per member.
class modChat final : public IChatWindows, public IChatWindowList, public IClientWindowFactory {
public:
    using WindowMaker = std::function<std::shared_ptr<dlgChat>()>;

    explicit modChat(modChatContext context);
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

    // One shown line into the member's history file (see ChatHistoryWriter).
    void WriteMessageHistory(const ClientRecord& Client, const QString& Text, const QString& Name,
                             const QString& Time) {
        historyWriter_.WriteMessageHistory(Client, Text, Name, Time);
    }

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
    modChatContext ctx_;
    ChatHistoryWriter historyWriter_;
    WindowMaker maker_;
    KeyedCollection<std::shared_ptr<dlgChat>> windows_;
};
