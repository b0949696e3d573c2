#pragma once

#include "chat/ChatHistoryWriter.h"
#include "chat/ChatSession.h"
#include "platform/KeyedCollection.h"
#include "platform/UserPaths.h"
#include "protocol/CommandHandlers.h"
#include "protocol/IChatWindowList.h"
#include "protocol/IChatWindows.h"
#include "protocol/IClientWindows.h"

#include <array>
#include <functional>
#include <memory>
#include <QColor>
#include <QString>

class CEncoding;
class Clock;
class clsClient;
class DesktopService;
class dlgChat;
class dlgFileTransfer;
class IChatWindowShell;
class IConnectionBuilder;
class ICodeboardWindows;
class IContactGate;
class IFileTransferTransport;
class IPacketSender;
class ISettings;
class modChat;
class modClient;
class modFormDocking;
class RandomSource;
class UiService;
struct ClientRecord;

// What the chat module and its windows reach: message boxes and dialogs,
// the own member's module (own nick, history folder), the program instance
// whose windows they count among, the settings and the clock; for the chat
// sessions also the peers' road, the command encoding, the buddy model, the
// connection builder, the random source and the Codeboard's registry of chat
// windows; for the file-transfer windows the desktop's handler for documents
// and the connection object (set through Context() once it exists). The chat
// windows also reach the window snapping, the shell above them and the
// program's twips per pixel.
struct modChatContext {
    UiService* Ui = nullptr;
    const modClient* Client = nullptr;
    const void* FormOwner = nullptr;
    ISettings* Settings = nullptr;
    const Clock* clock = nullptr;
    IPacketSender* Sender = nullptr;
    const CEncoding* Encoding = nullptr;
    clsClient* Clients = nullptr;
    IConnectionBuilder* ConnectionBuilder = nullptr;
    RandomSource* Random = nullptr;
    ICodeboardWindows* Codeboard = nullptr;
    // The blacklist and BlockUnknown, which conference lines obey too.
    IContactGate* Contacts = nullptr;
    DesktopService* Desktop = nullptr;
    IFileTransferTransport* FileTransport = nullptr;
    modFormDocking* Docking = nullptr;
    IChatWindowShell* Shell = nullptr;
    int32_t TwipsPerPixelX = 15;
    int32_t TwipsPerPixelY = 15;
    // Filled by modChat for the windows it makes.
    modChat* Chat = nullptr;
};

// One smiley of the table: its picture and the codes that stand for it.
struct SmileyInfo {
    QString FileName;
    QString Code;
    // A second code, or "".
    QString AltCode;
};

// The chat module: the collection of open chat windows keyed by chat id
// (modChat.ChatWindows), the chat colours and the smiley table, and the
// making of the windows kept per member. Its procedures live in one file per
// concern:
//   modChatFormat.cpp   the chat colours and the smiley table
//   modChat.cpp         the window collection, the windows kept per member,
//                       the history writer
//   modChatConference.cpp  the conference commands' handlers, members
//                       joining and leaving
class modChat final : public IChatWindows,
                      public IChatWindowList,
                      public IClientWindowFactory,
                      public IConferenceHandlers {
public:
    using WindowMaker = std::function<std::shared_ptr<dlgChat>()>;
    using WindowObserver = std::function<void(const std::shared_ptr<dlgChat>&)>;

    explicit modChat(modChatContext context);
    ~modChat();

    // Tests make their own chat windows.
    void SetWindowMaker(WindowMaker maker) { maker_ = std::move(maker); }
    // Called with each window that enters the collection (a re-keyed window
    // is not announced again).
    void SetWindowObserver(WindowObserver observer) { observer_ = std::move(observer); }
    // Later members of the context (the connection builder and the buddy
    // model come to exist after the chat module); the windows made from then
    // on are given them.
    modChatContext& Context() { return ctx_; }

    // --- chat colours and smiley table (modChatFormat.cpp) ---

    static constexpr int SmileyCount = 28;

    // SmileyFolder := installFolder + "smilies/", and the 28 records, whether
    // or not their pictures exist.
    void InitSmilies(const QString& installFolder = UserPaths::InstallDataFolder());
    // The six colours, and MaxHistoryLines.
    void InitChatColors();

    QString SmileyFolder;
    // In the order of the smiley picker's cells and of their replacement.
    std::array<SmileyInfo, SmileyCount> Smilies;

    // Set once at start-up.
    QColor ColorRemoteName;  // time and name of another member's line
    QColor ColorLocalName;   // time and name of the own lines
    QColor ColorMessageText; // message text
    QColor ColorSystemText;  // system lines
    QColor ColorDateHeader;  // date headings of the history
    QColor ColorLink;        // link tags and detected addresses
    int32_t MaxHistoryLines = 0;

    // --- the collection of chat windows and the history (modChat.cpp) ---

    // The collection.
    std::shared_ptr<dlgChat> NewChatWindow();
    bool Contains(const QString& ChatId) const { return windows_.Contains(ChatId); }
    std::shared_ptr<dlgChat> Window(const QString& ChatId) const;
    void Add(const std::shared_ptr<dlgChat>& window, const QString& ChatId);
    std::vector<std::shared_ptr<dlgChat>> Windows() const { return windows_.Items(); }
    int Count() const { return windows_.Count(); }

    // The file's bytes, each taken as one character (Latin-1); "" when it
    // cannot be read.
    static QString ReadFileText(const QString& FileName);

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
    int UnseenWindows() const override;

    // --- members and conference commands (modChatConference.cpp) ---

    // The member joins the window of the chat id (the own nick never); an
    // unknown or offline nick enters the buddy model as met in a conference.
    void AddChatClient(const QString& Nick, const QString& RemoteIP, const QString& ChatId);

    // IConferenceHandlers: each line counts only from whom it may come.
    void SetChatProperties(const CommandSender& from, const QString& SecLanIP,
                           const QString& SecRemoteIP, const QString& SecNick,
                           const QString& PrimLanIP, const QString& PrimRemoteIP,
                           const QString& PrimNick, const QString& ChatId) override;
    void AcceptChatInvitation(const CommandSender& from, const QString& PrimLanIP,
                              const QString& PrimRemoteIP, const QString& PrimNick,
                              const QString& ChatId) override;
    void AddChatClient(const CommandSender& from, const QString& Nick, const QString& RemoteIP,
                       const QString& ChatId) override;
    void RemoveChatClient(const CommandSender& from, const QString& Nick,
                          const QString& ChatId) override;

    // IChatWindowList
    std::vector<Entry> ChatWindows() const override;
    void RemoveChatWindow(const QString& ChatId) override;

    // IClientWindowFactory
    std::shared_ptr<IMessageHistoryWindow> NewMessageHistory() override;
    std::shared_ptr<IFileTransferWindow> NewFileTransfer() override;
    // Called with each file-transfer window as it is made.
    void SetFileTransferObserver(std::function<void(const std::shared_ptr<dlgFileTransfer>&)> f) {
        fileTransferObserver_ = std::move(f);
    }

private:
    QString OwnNick() const;
    // A peer that may send chat lines: named, not the own nick, not blocked.
    bool AcceptedPeer(const CommandSender& from) const;
    // A peer's nick: not empty, not the own nick, not "Local" or "System".
    bool IsPeerNick(const QString& nick) const;
    // The window of the chat id, when the sender is one of its members or
    // hosts.
    std::shared_ptr<dlgChat> WindowFrom(const CommandSender& from, const QString& ChatId) const;
    std::shared_ptr<dlgChat> PropertiesWindow(const QString& ChatId, const QString& PrimNick);

    modChatContext ctx_;
    WindowObserver observer_;
    std::function<void(const std::shared_ptr<dlgFileTransfer>&)> fileTransferObserver_;
    ChatHistoryWriter historyWriter_;
    WindowMaker maker_;
    KeyedCollection<std::shared_ptr<dlgChat>> windows_;
};
