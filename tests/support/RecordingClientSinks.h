/*
 * Turns calls on the client's interfaces into text lines and answers them from public fields that
 * the test sets. Fakes built on the same CallLog append to it in call order, so a test can check
 * the order across them. They hold the log by reference or pointer, so it must outlive them. Plain
 * queries such as IsLoaded(), ReachableUsers() and ChatWindows() leave no line.
 */
#pragma once

// Recording stand-ins for what the buddy model and the own member's module
// reach: their events, the send road, the settings, the per-member windows,
// the notice, the sounds, the tray, the toolbar, the chat windows, the
// server session and the progress windows. Each call becomes one line, the
// name and its arguments joined by "|", in one shared log when given.

#include "platform/Clock.h"
#include "platform/VbError.h"
#include "protocol/clsClient.h"
#include "protocol/IChatWindowList.h"
#include "protocol/IClientWindows.h"
#include "protocol/IEventSound.h"
#include "protocol/IMainToolbar.h"
#include "protocol/INotifyDialog.h"
#include "protocol/IOnlineStateSender.h"
#include "protocol/IPacketSender.h"
#include "protocol/ISystemTray.h"
#include "protocol/IWorkingDialog.h"
#include "shell/common/ISettings.h"
#include "tests/support/QStringPrinter.h"

#include <functional>
#include <map>
#include <memory>
#include <QStringList>

// Lines of calls, shared by the fakes that a test wants in one order.
struct CallLog {
    QStringList lines;
    // A "|" inside an argument is not escaped and looks like a further field.
    void Add(const QStringList& parts) { lines << parts.join(u'|'); }
    // Compares the start of the text, not whole names: "Send" also counts "SendFile|..." and
    // "SendOnlineState|...", while "Send|" counts plain sends alone. An empty prefix counts every
    // line. Starting() matches in the same way.
    int Count(const QString& prefix) const {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList Starting(const QString& prefix) const {
        QStringList found;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                found << l;
        return found;
    }
};

inline QString Flag(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// A steady clock that moves only when the test moves it.
class ManualClock : public Clock {
public:
    // Code that polls this clock sees no time pass until the test raises now, so a timeout is
    // reached by setting it, for example from 1000 to 6000 for five seconds.
    qint64 SteadyMs() const override { return now; }
    qint64 now = 1000;
};

class RecordingClientEvents : public clsClientEvents {
public:
    explicit RecordingClientEvents(CallLog& log) : log_(log) {}
    void DataChange(const QString& n, const QString& ip, int32_t s, int32_t r) override {
        log_.Add({"DataChange", n, ip, QString::number(s), QString::number(r)});
    }
    void NewClient(const QString& n, const QString& ip, int32_t s, int32_t r) override {
        log_.Add({"NewClient", n, ip, QString::number(s), QString::number(r)});
    }
    void RemoveClient(const QString& n, int32_t r) override {
        log_.Add({"RemoveClient", n, QString::number(r)});
    }
    void ClientConnectionError(const QString& n) override {
        log_.Add({"ClientConnectionError", n});
    }

private:
    CallLog& log_;
};

// Sends are written down as "Send|message|ip|user|command|forwardTo|
// forwardToUser|create|broadcast"; answer decides each send's result.
class RecordingPacketSender : public IPacketSender {
public:
    explicit RecordingPacketSender(CallLog& log) : log_(log) {}
    bool clsWinSock_SendDatas(const QString& message, const QString& ip, const QString& user,
                              const QString& command, const QString& forwardTo,
                              const QString& forwardToUser, bool create, bool broadcast,
                              const QString& routing, int32_t classId) override {
        // The line is written before during and answer run, so a call made inside during appears
        // after the send that caused it. routing and classId are left out of the line.
        log_.Add({"Send", message, ip, user, command, forwardTo, forwardToUser, Flag(create),
                  Flag(broadcast)});
        Q_UNUSED(routing);
        Q_UNUSED(classId);
        // during runs before answer is asked, so it can still change the result. A send made
        // inside it enters it again, so such a function needs its own end condition.
        if (during)
            during();
        // Only the user decides the result; with no answer set every send succeeds.
        return answer ? answer(user) : true;
    }
    bool clsWinSock_SendFile(const QString& file, const QString& ip, const QString& user,
                             const QString& command) override {
        // File sends always succeed and pass by both during and answer.
        log_.Add({"SendFile", file, ip, user, command});
        return true;
    }
    QSet<QString> ReachableUsers() const override { return reachable; }

    QSet<QString> reachable;
    std::function<bool(const QString& user)> answer;
    // Runs inside every send, as the events a real send lets run.
    std::function<void()> during;

private:
    CallLog& log_;
};

// Settings in memory, with the built-in default "" for every key; writes
// are logged.
class MemorySettings : public ISettings {
public:
    explicit MemorySettings(CallLog* log = nullptr) : log_(log) {}
    QString ReadSetting(const QString& section, const QString& key) override {
        ++reads;
        // Looking up a missing key also adds it to values with an empty string, so an entry there
        // does not prove that something was written. The count in reads goes up for missing keys
        // too.
        return values[section + u'\\' + key];
    }
    void WriteSetting(const QString& section, const QString& key, const QString& value) override {
        if (log_)
            log_->Add({"WriteSetting", section, key, value});
        // Stored with or without a log, so a later ReadSetting() returns the new value. Section
        // "A" and key "B" share the entry "A\B".
        values[section + u'\\' + key] = value;
    }
    QString GetFileTransferPath() const override { return fileTransferPath; }

    std::map<QString, QString> values; // "Section\Key" -> value
    QString fileTransferPath;
    int reads = 0;

private:
    CallLog* log_;
};

class RecordingHistoryWindow : public IMessageHistoryWindow {
public:
    RecordingHistoryWindow(CallLog& log, int id) : log_(log), id_(QString::number(id)) {}
    bool IsLoaded() const override { return loaded; }
    bool IsMinimized() const override { return minimized; }
    void Show() override { log_.Add({"History.Show", id_}); }
    void ShowNormal() override {
        // Restoring clears the flag, so the next IsMinimized() answers false; Show() leaves it as
        // it is.
        minimized = false;
        log_.Add({"History.ShowNormal", id_});
    }
    void ShowMessageHistory(const QString& nick) override {
        log_.Add({"History.ShowMessageHistory", id_, nick});
    }
    // Set by the test: no method here changes loaded, and showing the window does not either.
    bool loaded = true;
    bool minimized = false;

private:
    CallLog& log_;
    QString id_;
};

class RecordingTransferWindow : public IFileTransferWindow {
public:
    RecordingTransferWindow(CallLog& log, int id) : log_(log), id_(QString::number(id)) {}
    bool IsLoaded() const override { return loaded; }
    void Show() override { Add({"Show"}); }
    void ShowMinimized() override { Add({"ShowMinimized"}); }
    void SetSending(bool v) override { Add({"Sending", Flag(v)}); }
    void SetFileName(const QString& v) override { Add({"FileName", v}); }
    void SetNickName(const QString& v) override { Add({"NickName", v}); }
    void SetRemoteIP(const QString& v) override { Add({"RemoteIP", v}); }
    void SetFileLength(int32_t v) override { Add({"FileLength", QString::number(v)}); }
    void Flash() override { Add({"Flash"}); }
    void SetTransferState(int32_t v) override { Add({"SetTransferState", QString::number(v)}); }
    void QuitTransfer(bool a, bool f) override { Add({"QuitTransfer", Flag(a), Flag(f)}); }
    bool loaded = true;

private:
    // Puts the window's number behind the method name: {"FileName", "a.txt"} on window 2 becomes
    // "Transfer.FileName|2|a.txt". The list must hold at least the name, since takeFirst() needs
    // an element.
    void Add(QStringList parts) {
        parts.prepend("Transfer." + parts.takeFirst());
        parts.insert(1, id_);
        log_.Add(parts);
    }
    CallLog& log_;
    QString id_;
};

// Numbers the windows it makes from 1 and keeps them for the test.
class RecordingWindowFactory : public IClientWindowFactory {
public:
    explicit RecordingWindowFactory(CallLog& log) : log_(log) {}
    std::shared_ptr<IMessageHistoryWindow> NewMessageHistory() override {
        // Both kinds of window draw on the same counter: a history made first is 1 and a transfer
        // made next is 2, so a number names one window across both lists.
        histories.push_back(std::make_shared<RecordingHistoryWindow>(log_, ++made_));
        return histories.back();
    }
    std::shared_ptr<IFileTransferWindow> NewFileTransfer() override {
        transfers.push_back(std::make_shared<RecordingTransferWindow>(log_, ++made_));
        return transfers.back();
    }
    // These lists share ownership, so a window stays readable for the test after the code under
    // test has let go of it, and it is not destroyed before the factory is.
    std::vector<std::shared_ptr<RecordingHistoryWindow>> histories;
    std::vector<std::shared_ptr<RecordingTransferWindow>> transfers;

private:
    CallLog& log_;
    int made_ = 0;
};

class RecordingNotices : public INotifyDialog, public IEventSound {
public:
    explicit RecordingNotices(CallLog& log) : log_(log) {}
    void Create(const QString& caption, const QString& text, const QString& user, int32_t w,
                int32_t h, int32_t effect, int32_t timeOut) override {
        log_.Add({"Notify", caption, text, user, QString::number(w), QString::number(h),
                  QString::number(effect), QString::number(timeOut)});
    }
    void PlayEventSound(EventSound sound) override {
        // Indexed by the value of EventSound, so the names must keep the order of that enum, and a
        // new enumerator needs a name here before it is played.
        static const char* const names[] = {"GotNewUsr", "GotFile", "GotMsg"};
        log_.Add({"Sound", names[int(sound)]});
    }

private:
    CallLog& log_;
};

// The tray, the toolbar, the chat windows, the server session and the
// progress windows as the own member's module reaches them.
class RecordingShell : public ISystemTray,
                       public IMainToolbar,
                       public IChatWindowList,
                       public IOnlineStateSender,
                       public IWorkingDialog {
public:
    explicit RecordingShell(CallLog& log) : log_(log) {}
    int32_t OSBuild() const override { return osBuild; }
    void SetTrayIconData(const QString& tooltip, const QString& icon) override {
        log_.Add({"Tray", tooltip, icon});
    }
    void SetStateButtonImage(const QString& key) override { log_.Add({"StateButton", key}); }
    // Returns a copy, so a caller can walk the result while RemoveChatWindow() takes entries out
    // of chats.
    std::vector<Entry> ChatWindows() const override { return chats; }
    void RemoveChatWindow(const QString& chatId) override {
        log_.Add({"RemoveChatWindow", chatId});
        // The call is logged even when no entry has this id; if several have it, all of them go.
        std::erase_if(chats, [&](const Entry& e) { return e.ChatId == chatId; });
    }
    void SendOnlineState(int32_t state) override {
        log_.Add({"SendOnlineState", QString::number(state)});
    }
    bool EraseWorkingDialog(const QString& nick) override {
        // Logged before the throw, so the attempt shows up in the log even when failErase makes it
        // fail.
        log_.Add({"EraseWorkingDialog", nick});
        // Lets a test raise the Visual Basic runtime error 91, object variable not set, to see how
        // the caller copes with a failing call.
        if (failErase)
            throw VbError(91, "Objektvariable nicht festgelegt");
        return true;
    }
    int32_t osBuild = 7601;
    std::vector<Entry> chats;
    bool failErase = false;

private:
    CallLog& log_;
};
