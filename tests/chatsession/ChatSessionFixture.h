/*
 * Records what a chat session does to its window, to the network and to the Codeboard, so that
 * tests can compare it as plain strings. A session gets its services as pointers from Context()
 * and its window as a RecordingView; its sends land in LineSender, its connection attempts in the
 * shared log. Tests call the session, then read or take the recordings. Since recordings pile up,
 * whatever the set-up produced has to be taken or cleared before the step under test.
 */
#pragma once

#include "chat/ChatSession.h"
#include "chat/IChatSessionView.h"
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/ICommandCipher.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/support/ScriptedUi.h"

#include <functional>
#include <gtest/gtest.h>
#include <QSet>

// The window as the session drives it: shown lines and input box state.
class RecordingView : public IChatSessionView {
public:
    void AddChatMessage(const QString& UserName, QString& Text, QString&,
                        bool SystemMessage) override {
        lines << (SystemMessage ? "System: " + Text : UserName + ": " + Text);
    }
    QString InputText() const override { return input; }
    void ClearInput() override { input.clear(); }
    void SetInputLocked(bool value) override { locked = value; }
    void SetConnectedControls(bool value) override { controls = value; }
    void SetFileTransferEnabled(bool value) override { fileTransfer = value; }
    void SetStatusText(const QString& text) override { status = text; }
    void SetCaption(const QString& text) override { caption = text; }
    // Nicks are kept in lower case, so "ANNA" after "anna" stays one item. For the same reason
    // this set can't show which spelling the session used; the caption can.
    void AddMemberItem(const QString& nick) override { items.insert(nick.toLower()); }
    void RemoveMemberItem(const QString& nick) override { items.remove(nick.toLower()); }
    void UpdateClientStates() override {}
    void Relayout() override {}

    QStringList lines;
    QString input;
    bool locked = false;
    bool controls = false;
    bool fileTransfer = false;
    QString status;
    QString caption;
    QSet<QString> items;
};

// Each send as "nick@ip: line"; failing nicks answer false; during runs
// inside every send, as the events a real send lets run.
class LineSender : public IPacketSender {
public:
    bool clsWinSock_SendDatas(const QString& line, const QString& ip, const QString& nick,
                              const QString& command, const QString&, const QString&, bool create,
                              bool broadcast, const QString&, int32_t) override {
        // EXPECT, not ASSERT: a wrong argument fails the test but the send still runs to its end
        // and is recorded.
        EXPECT_EQ(command, "Message for QVLM");
        EXPECT_TRUE(create);
        EXPECT_FALSE(broadcast);
        // Recorded before the hook runs, so lines sent from inside the hook come after this one. A
        // send that is going to fail is recorded as well.
        sent << nick + "@" + ip + ": " + line;
        if (during)
            during(nick, line);
        // Read after the hook, which may therefore still change the outcome of this very send. The
        // match is case-sensitive.
        return !failing.contains(nick);
    }
    bool clsWinSock_SendFile(const QString&, const QString&, const QString&,
                             const QString&) override {
        return false;
    }
    QSet<QString> ReachableUsers() const override { return {}; }

    // Hands over the lines and leaves the list empty, so the next call returns just what was sent
    // in between.
    QStringList Take() { return std::exchange(sent, {}); }

    QStringList sent;
    QSet<QString> failing;
    std::function<void(const QString& nick, const QString& line)> during;
};

// "Encrypts" for members that have a key: "X" + the text.
class MarkingCipher : public ICommandCipher {
public:
    Result Encrypt(const QByteArray& plain, const QString&, const QString& nick,
                   QByteArray& out) override {
        // Without a key the output stays untouched. The lookup is case-sensitive: keyed has to
        // hold the nick in the spelling the caller passes.
        if (!keyed.contains(nick))
            return Result::NoKey;
        out = "X" + plain;
        return Result::Done;
    }
    // Answers NoKey even for nicks in keyed, so this cipher serves the sending side and can't be
    // used for a round trip.
    Result Decrypt(const QByteArray&, const QString&, const QString&, QByteArray&) override {
        return Result::NoKey;
    }
    QSet<QString> keyed;
};

// The Codeboard's registry: nick -> window.
class RecordingCodeboardWindows : public ICodeboardWindows {
public:
    // A null window takes the nick out of the registry. The pointers are not owned.
    void ChangeUserStatus(const QString& nick, ICodeSender* window) override {
        if (window)
            windows[nick.toLower()] = window;
        else
            windows.erase(nick.toLower());
    }
    void ForgetWindow(const ICodeSender* window) override {
        // One window may be registered under several nicks, so all entries pointing to it go, not
        // just the first.
        std::erase_if(windows, [&](const auto& e) { return e.second == window; });
    }
    std::map<QString, ICodeSender*> windows;
};

// The services of a chat session around the own member "me" (public
// address 203.0.113.1, LAN 10.0.0.1), with a buddy model listing peers.
struct ChatServices {
    ChatServices() {
        local.LocalNick = "me";
        local.LocalRemoteIP = "203.0.113.1";
        local.LocalLanIP = "10.0.0.1";
        local.LocalOnlineState = 1;
        local.Context.Settings = &settings;
        local.Context.ClientManagement = &clients;
        // The clock has to stand still first, or the reading used below would be outdated at once.
        // A reading of 12345 ms gives an offset of 655, which makes 13000.
        clock.Stop();
        // Whole seconds start at the stopped moment.
        clock.offset = 1000 - clock.SteadyMs() % 1000;
    }
    // A member the buddy model lists: nick, public address, state.
    void Listed(const QString& nick, const QString& ip, int32_t state = 1) {
        clients.SetClient(CommandSender::Server(), nick, ip, state, {}, true);
    }
    // Points into this object, as local.Context does, so the services must stay in place and
    // outlive the session built from them.
    ChatSessionContext Context() {
        return {&local,  &sender, &encoding, &clients, &builder,
                nullptr, &ui,     &clock,    &random,  &codeboard};
    }

    // Declaration order matters from here on: the log comes before the recorders that write to it,
    // the cipher before the encoding, and all that clsClient is given before clients.
    CallLog log;
    ScriptedUi ui;
    OffsetClock clock;
    Clock realClock;
    Pump pump{realClock};
    RandomSource random;
    MemorySettings settings;
    LineSender sender;
    RecordingPacketSender buddySender{log};
    RecordingWindowFactory windows{log};
    MarkingCipher cipher;
    CEncoding encoding{&cipher};
    modClient local;
    clsClient clients{
        clsClientContext{local, settings, buddySender, pump, clock, random, ui, windows}};
    RecordingConnectionBuilder builder{log};
    RecordingCodeboardWindows codeboard;
};

// The style of a box is left out; a test that cares about it has to look at ui.boxes itself.
inline QStringList Boxes(const ScriptedUi& ui) {
    QStringList boxes;
    for (const ScriptedUi::Box& b : ui.boxes)
        boxes << b.title + ": " + b.prompt;
    return boxes;
}
