/*
 * Lets a test drive the connection module and then check, in one CallLog, what it asked of its
 * surroundings and in which order. The window collection passes its log on to each window it
 * opens, so lines about the collection and lines about a single window interleave as they
 * happened. Queries answer from public fields that the test fills or that earlier calls changed,
 * and they leave no line. The log is held by reference and has to outlive the fakes writing to it.
 * The session parameters are the exception: they keep plain values and write no log.
 */
#pragma once

// Recording stand-ins for what the connection module reaches besides the
// buddy model: the chat windows, the Codeboard, the connection builder and
// start-up's session globals. Each call becomes one line of a CallLog.

#include "protocol/IChatWindowList.h"
#include "protocol/IChatWindows.h"
#include "protocol/ICodeboard.h"
#include "protocol/IConnectionBuilder.h"
#include "protocol/IServerParameters.h"
#include "tests/support/RecordingClientSinks.h"

#include <algorithm>
#include <map>

// One chat window: its members and hosts are set by the test, its calls
// written down as "Chat.<call>|chat id|arguments".
class RecordingChatWindow : public IChatWindow {
public:
    // Keeps a reference to the log, so the log must live as long as the last holder of this
    // window, which may be someone who got it from the collection.
    RecordingChatWindow(CallLog& log, QString chatId) : log_(log), id_(std::move(chatId)) {}

    QString ChatId() const override { return id_; }
    void SetChatId(const QString& chatId) override {
        // Logged before the id changes, because Add puts the current id into the line: going from
        // "a" to "b" gives the parts Chat.SetChatId, a, b.
        Add({"SetChatId", chatId});
        id_ = chatId;
    }
    bool Connected() const override { return connected; }
    void SetConnected(bool c) override {
        connected = c;
        Add({"SetConnected", Flag(c)});
    }
    void ShowFromPeer(bool minimised) override {
        // Nothing in this class sets visible back to false; the collection hands the flag on
        // through ChatWindows().
        visible = true;
        Add({"ShowFromPeer", Flag(minimised)});
    }
    bool UserActivated() const override { return activated; }
    QString PrimaryHostName() const override { return primaryHost; }
    QString SecondaryHostName() const override { return secondaryHost; }
    // Only the nick is kept for PrimaryHostName(); the two addresses can be checked in the log
    // alone.
    void SetPrimaryHost(const QString& nick, const QString& ip, const QString& lan) override {
        primaryHost = nick;
        Add({"SetPrimaryHost", nick, ip, lan});
    }
    void SetSecondaryHost(const QString& nick, const QString& ip, const QString& lan) override {
        secondaryHost = nick;
        Add({"SetSecondaryHost", nick, ip, lan});
    }
    int32_t CountClients() const override { return int32_t(members.size()); }
    // Names the other side only in a chat with exactly one member; an empty window and a
    // conference of two or more both give an empty string.
    QString LastChatNick() const override { return members.size() == 1 ? members.front() : ""; }
    // Positions count from 1 so that 0 can mean "not a member". With members Ann and Bob, "bob"
    // gives 2, since case is ignored.
    int32_t GetConferenceClientIndex(const QString& nick) const override {
        for (qsizetype i = 0; i < members.size(); ++i)
            if (members[i].compare(nick, Qt::CaseInsensitive) == 0)
                return int32_t(i + 1);
        return 0;
    }
    void AddConferenceClient(const QString& nick, const QString& ip) override {
        // A nick already present in another case is not added twice, which keeps CountClients()
        // right; the call is logged either way.
        if (GetConferenceClientIndex(nick) == 0)
            members << nick;
        Add({"AddConferenceClient", nick, ip});
    }
    void AddChatMessage(const QString& user, const QString& text, const QString& time,
                        bool system) override {
        Add({"AddChatMessage", user, text, time, Flag(system)});
    }
    void SendChatMessage(const QString& sender, const QString& text, bool ok) override {
        Add({"SendChatMessage", sender, text, Flag(ok)});
    }
    void SendMessageOk(const QString& okNick, const QString& sender, const QString& senderIP,
                       bool toPrimary) override {
        Add({"SendMessageOk", okNick, sender, senderIP, Flag(toPrimary)});
    }
    void SetMessageOk(const QString& nick, bool value, bool set) override {
        Add({"SetMessageOk", nick, Flag(value), Flag(set)});
    }
    void GotRemoteTyping(const QString& nick, bool typing) override {
        Add({"GotRemoteTyping", nick, Flag(typing)});
    }
    void SendRemoteTyping(const QString& nick, bool typing) override {
        Add({"SendRemoteTyping", nick, Flag(typing)});
    }
    void AnnounceClientState(const QString& user, const QString& ip, bool connected_,
                             bool toSecondary) override {
        Add({"AnnounceClientState", user, ip, Flag(connected_), Flag(toSecondary)});
    }
    void ErrorSendingMessage(bool reset) override { Add({"ErrorSendingMessage", Flag(reset)}); }

    bool connected = false;
    bool activated = false;
    bool visible = false;
    QString primaryHost;
    QString secondaryHost;
    QStringList members;

private:
    // Takes the call name off the front, puts it back with its prefix and slips the window's id in
    // behind it: SetConnected, 1 on window "c1" becomes Chat.SetConnected, c1, 1. The list must
    // hold at least the call name.
    void Add(QStringList parts) {
        parts.prepend("Chat." + parts.takeFirst());
        parts.insert(1, id_);
        log_.Add(parts);
    }
    CallLog& log_;
    QString id_;
};

// The collection of chat windows, keyed by chat id.
class RecordingChatWindows : public IChatWindows, public IChatWindowList {
public:
    // The same log goes to the windows this collection opens, so it must outlive them too.
    explicit RecordingChatWindows(CallLog& log) : log_(log) {}

    // A window the test opens itself.
    std::shared_ptr<RecordingChatWindow> Open(const QString& chatId) {
        // Writes no log line, so windows set up by the test do not show among the recorded calls.
        // Opening an id a second time replaces the map entry; the earlier window stays in order,
        // but All() then passes over it.
        auto window = std::make_shared<RecordingChatWindow>(log_, chatId);
        windows[chatId] = window;
        order.push_back(window);
        return window;
    }
    // An unknown id gives nullptr and creates nothing.
    std::shared_ptr<IChatWindow> Find(const QString& chatId) const override {
        const auto it = windows.find(chatId);
        return it == windows.end() ? nullptr : it->second;
    }
    std::shared_ptr<IChatWindow> CreateHidden(const QString& chatId) override {
        // The line tells a window the tested code asked for from one the test opened itself; apart
        // from it both take the same path.
        log_.Add({"CreateHidden", chatId});
        return Open(chatId);
    }
    void ReKey(const std::shared_ptr<IChatWindow>& window, const QString& chatId) override {
        // Does nothing, and logs nothing, for a null window, for one that is not held under its
        // own id, and when the new id is taken. Moving a window to the id it already has counts as
        // taken.
        const auto it = window ? windows.find(window->ChatId()) : windows.end();
        if (it == windows.end() || it->second != window || windows.count(chatId))
            return;
        log_.Add({"ReKey", window->ChatId(), chatId});
        // Erasing the entry invalidates the iterator and drops the map's share, so a share is held
        // here until the window is stored under its new id. SetChatId adds its own line after the
        // ReKey line.
        const std::shared_ptr<RecordingChatWindow> held = it->second;
        windows.erase(it);
        held->SetChatId(chatId);
        windows[chatId] = held;
    }
    // In the order the windows were opened, as the collection keeps them.
    QList<std::shared_ptr<IChatWindow>> All() const override {
        QList<std::shared_ptr<IChatWindow>> all;
        // Walks the opening order and keeps a window only if the map still holds that very object
        // under its present id, which leaves out removed and replaced ones. A re-keyed window
        // keeps its place: open a and b, move a to z, and the result is z, b, although the map
        // would sort b first.
        for (const auto& window : order)
            if (const auto it = windows.find(window->ChatId());
                it != windows.end() && it->second == window)
                all << window;
        return all;
    }
    void RemoveChatClient(const QString& nick, const QString& chatId) override {
        // The call is logged even when no such window exists. Removing the last member leaves the
        // window itself in place.
        log_.Add({"RemoveChatClient", nick, chatId});
        if (const auto it = windows.find(chatId); it != windows.end())
            it->second->members.removeIf(
                [&](const QString& m) { return m.compare(nick, Qt::CaseInsensitive) == 0; });
    }
    int UnseenWindows() const override {
        // Counts by the activated flag alone, so a window shown by a peer still counts as unseen
        // until the test sets that flag.
        return int(std::count_if(windows.begin(), windows.end(),
                                 [](const auto& held) { return !held.second->activated; }));
    }
    std::vector<Entry> ChatWindows() const override {
        std::vector<Entry> entries;
        for (const std::shared_ptr<IChatWindow>& w : All()) {
            // The downcast holds because All() takes its windows from order, which stores only
            // RecordingChatWindow objects.
            const auto& window = static_cast<const RecordingChatWindow&>(*w);
            entries.push_back(
                {window.ChatId(), window.LastChatNick(), window.CountClients(), window.visible});
        }
        return entries;
    }
    void RemoveChatWindow(const QString& chatId) override {
        log_.Add({"RemoveChatWindow", chatId});
        // Only the map entry goes. The window lives on in order, so a reference the test got
        // earlier stays usable while the collection exists.
        windows.erase(chatId);
    }
    // Uses at(), so an unknown id throws std::out_of_range instead of adding an empty entry as the
    // map's own operator[] would.
    RecordingChatWindow& operator[](const QString& chatId) { return *windows.at(chatId); }

    // Decides which windows exist; sorted by chat id. Each key has to equal the ChatId() of its
    // window, so change an id through ReKey and not on the window directly, or All() loses it.
    std::map<QString, std::shared_ptr<RecordingChatWindow>> windows;
    // Opening order only. Entries are never taken out here, so its size says nothing about how
    // many windows are open.
    std::vector<std::shared_ptr<RecordingChatWindow>> order;

private:
    CallLog& log_;
};

// The Codeboard as the peer side reaches it: it counts as loaded once ShowFromPeer has run or the
// test sets the flag, while incoming code is only logged and does not load it.
class RecordingCodeboard : public ICodeboard {
public:
    explicit RecordingCodeboard(CallLog& log) : log_(log) {}
    bool Loaded() const override { return loaded; }
    void ShowFromPeer(bool minimised) override {
        loaded = true;
        log_.Add({"Codeboard.ShowFromPeer", Flag(minimised)});
    }
    void GotCode(const QString& sender, const QString& uid, const QString& code,
                 const QString& title, bool local) override {
        log_.Add({"Codeboard.GotCode", sender, uid, code, title, Flag(local)});
    }
    bool loaded = false;

private:
    CallLog& log_;
};

// Start-up's session id and refresh period.
class RecordingServerParameters : public IServerParameters {
public:
    QString CurrentSessionID() const override { return sessionID; }
    // The value comes first and the key second. Keys match in any case, and a key other than these
    // two is dropped without a trace. A refresh value that is not a number becomes 0, the same
    // state StopRefresh leaves.
    void SetServerParameter(const QString& value, const QString& key) override {
        if (key.compare(QLatin1String("sessid"), Qt::CaseInsensitive) == 0)
            sessionID = value;
        else if (key.compare(QLatin1String("refresh"), Qt::CaseInsensitive) == 0)
            refreshMinutes = value.toInt();
    }
    // Ends the refresh by a period of 0; the session id is kept.
    void StopRefresh() override { refreshMinutes = 0; }
    QString sessionID;
    int32_t refreshMinutes = 0;
};

// The connection builder: every call written down as "Builder.<call>|...".
class RecordingConnectionBuilder : public IConnectionBuilder {
public:
    explicit RecordingConnectionBuilder(CallLog& log) : log_(log) {}

    void ConnectClient(const QString& nick, const QString& ip, const QString& lan, QString& chatId,
                       bool hide, const QString& type, bool errors) override {
        // The chat id comes in as a changeable reference, but this builder only logs it, so the
        // caller's string is the same after the call.
        Add({"ConnectClient", nick, ip, lan, chatId, Flag(hide), type, Flag(errors)});
    }
    void QueueConnectClient(const QString& nick, const QString& ip, const QString& lan,
                            const QString& chatId, bool hide, const QString& type,
                            bool errors) override {
        // Has the same arguments as ConnectClient under a name of its own, so a test can tell a
        // queued attempt from a direct one.
        Add({"QueueConnectClient", nick, ip, lan, chatId, Flag(hide), type, Flag(errors)});
    }
    // Looks the nick up exactly as written, case included, unlike the member lookup of the chat
    // windows.
    bool KeepsOwnAttempt(const QString& nick) const override { return keeps.contains(nick); }
    void RequestAccept(const QString& user, const QString& ip) override {
        Add({"RequestAccept", user, ip});
    }
    void RequestRefused(const QString& asked, const QString& user, const QString& ip) override {
        Add({"RequestRefused", asked, user, ip});
    }
    void ConnectionEstablished(const QString& ip, const QString& user) override {
        Add({"ConnectionEstablished", ip, user});
    }
    void ConnectingTimer(const QString& nick) override { Add({"ConnectingTimer", nick}); }
    void QuitConnecting(const QString& nick, bool remove) override {
        Add({"QuitConnecting", nick, Flag(remove)});
    }
    bool ExistChatWindow(const QString& key) const override { return chats.contains(key); }
    bool EraseWorkingDialog(const QString& nick) override {
        Add({"EraseWorkingDialog", nick});
        // Reports success whether or not a dialog was ever there, as the builder keeps no list of
        // them.
        return true;
    }
    void GotSecureBasics(const CommandSender& from, const QString& ip, int32_t alpha, int32_t g,
                         int32_t p, const QString& nick) override {
        // Of the sender only the chat nick reaches the log, here and in the calls below; numbers
        // are written in decimal.
        Add({"GotSecureBasics", from.ChatNick, ip, QString::number(alpha), QString::number(g),
             QString::number(p), nick});
    }
    void GotKey(const CommandSender& from, const QString& ip, const QString& key,
                const QString& nick, const QString& chatId) override {
        Add({"GotKey", from.ChatNick, ip, key, nick, chatId});
    }
    void EstablishSecureIM(const CommandSender& from, const QString& ip, int32_t beta,
                           const QString& nick) override {
        Add({"EstablishSecureIM", from.ChatNick, ip, QString::number(beta), nick});
    }
    void Ignored(const CommandSender& from, const QString& ip, const QString& nick) override {
        Add({"Ignored", from.ChatNick, ip, nick});
    }
    void AuthorizationRequest(const CommandSender& from, const QString& ip,
                              const QString& nick) override {
        Add({"AuthorizationRequest", from.ChatNick, ip, nick});
    }
    void GotAuthorizationResponse(const CommandSender& from, const QString& ip, bool accepted,
                                  const QString& nick) override {
        Add({"GotAuthorizationResponse", from.ChatNick, ip, Flag(accepted), nick});
    }
    void ReceiveStateMessage(const CommandSender& from, const QString& nick, const QString& ip,
                             int32_t state, const QString& message) override {
        // Here the nick stands before the address, the other way round from the neighbouring
        // calls; expected lines have to follow that.
        Add({"ReceiveStateMessage", from.ChatNick, nick, ip, QString::number(state), message});
    }

    QSet<QString> chats;
    QSet<QString> keeps;

private:
    // Prefixes the call name in place and, unlike the chat window's Add, inserts no id:
    // ConnectingTimer, ann becomes Builder.ConnectingTimer, ann.
    void Add(QStringList parts) {
        parts.first().prepend("Builder.");
        log_.Add(parts);
    }
    CallLog& log_;
};
