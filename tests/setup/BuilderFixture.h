#pragma once

// One member's connection builder on its own: a send road that writes each
// packet down and answers from a script, a clock that only the test moves
// (its timer steps and the pump's sleeps), scripted boxes, the real buddy
// model, key store, cipher and blocking rule, and recording chat windows.
//
// The own member is alice (10.0.0.1, LAN 192.168.1.1). The list holds bob
// (10.0.0.2, LAN 192.168.2.2), carol (10.0.0.3), dave behind bob's public
// address (LAN 192.168.2.4) and frank (10.0.0.6, no LAN address); eve
// (10.0.0.9) is a stranger.

#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "protocol/cCreateConnection.h"
#include "protocol/CCrypto.h"
#include "protocol/CKeys.h"
#include "protocol/clsClient.h"
#include "protocol/clsConnecting.h"
#include "protocol/dlgConnectingState.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"
#include "protocol/modConnection.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TimerStepper.h"

#include <QCoreApplication>
#include <random>

// The random source from a seed.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }
    void Fill(void* data, size_t size) override {
        auto* bytes = static_cast<unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(engine_());
    }

private:
    std::mt19937_64 engine_;
};

// A pump whose sleeps move the test's clock; OnSleep runs at each step of a
// sleep, as the events that arrive during a wait.
class ClockPump : public Pump {
public:
    explicit ClockPump(ManualClock& clock) : Pump(clock), clock_(clock) {}
    std::function<void()> OnSleep;

protected:
    void SleepStep(int ms) override {
        clock_.now += ms;
        if (OnSleep)
            OnSleep();
    }

private:
    ManualClock& clock_;
};

// Each packet as "command to user@address", then " for user@address" with
// forward fields, " via routing" and, for a command line, ": keyword".
class ScriptedSends : public IPacketSender {
public:
    bool clsWinSock_SendDatas(const QString& message, const QString& ip, const QString& user,
                              const QString& command, const QString& forwardTo,
                              const QString& forwardToUser, bool, bool, const QString& routing,
                              int32_t) override {
        QString line = command + " to " + user + "@" + ip;
        if (!forwardTo.isEmpty() || !forwardToUser.isEmpty())
            line += " for " + forwardToUser + "@" + forwardTo;
        if (!routing.isEmpty())
            line += " via " + routing;
        if (command == u"Message for QVLM" && !message.isEmpty())
            line += ": " + message.section(u'|', 0, 0);
        sent << line;
        lines << message;
        if (during)
            during(command, message);
        return answer ? answer(command, user) : true;
    }
    bool clsWinSock_SendFile(const QString&, const QString&, const QString&,
                             const QString&) override {
        return false;
    }
    QSet<QString> ReachableUsers() const override { return {}; }

    QStringList sent;
    // The whole message of each send.
    QStringList lines;
    std::function<bool(const QString& command, const QString& user)> answer;
    // Runs inside each send, as the events a send lets run.
    std::function<void(const QString& command, const QString& message)> during;
};

class RecordingBuilderEvents : public cCreateConnectionEvents {
public:
    void CancelConnecting(const QString& ip, const QString& nick, const QString&,
                          const QString& type, const QString& error) override {
        lines << QStringList{"CancelConnecting", ip, nick, type, error}.join(u'|');
    }
    void GotStateMessage(const QString& nick, const QString& ip, int32_t state,
                         const QString& message) override {
        lines << QStringList{"GotStateMessage", nick, ip, QString::number(state), message}.join(
            u'|');
    }
    void GotConnection(const QString& ip, const QString& nick, const QString& key,
                       const QString& chatId, const QString& type) override {
        lines << QStringList{"GotConnection", ip, nick, key.isEmpty() ? "" : "key", type}.join(
            u'|');
        chatIds << chatId;
        keys << key;
    }
    QStringList lines;
    QStringList chatIds;
    QStringList keys;
};

class BuilderFixture {
public:
    BuilderFixture() {
        local.LocalNick = "alice";
        local.LocalRemoteIP = "10.0.0.1";
        local.LocalLanIP = "192.168.1.1";
        local.LocalOnlineState = 1;
        local.Context.ConnectionBuilder = &builder;
        local.Context.ChatWindows = &chats;
        local.Context.ClientManagement = &clients;
        local.Context.Settings = &settings;
        gate.Context.Settings = &settings;
        gate.Context.ClientManagement = &clients;
        gate.Context.Local = &local;
        builder.Context.ClientManagement = &clients;
        builder.Context.Sender = &sends;
        builder.Context.ChatWindows = &chats;
        builder.SetEvents(&events);
        clients.SetClient("bob", "10.0.0.2", 1, "192.168.2.2", true);
        clients.SetClient("carol", "10.0.0.3", 1, "", true);
        clients.SetClient("dave", "10.0.0.2", 1, "192.168.2.4", true);
        clients.SetClient("frank", "10.0.0.6", 1, "", true);
        Clear();
    }
    ~BuilderFixture() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A line of a peer, as the parser hands it on.
    static CommandSender Peer(const QString& nick, const QString& ip) {
        return CommandSender::Peer(ip, nick);
    }

    void Connect(const QString& nick, const QString& ip, const QString& lan,
                 const QString& type = "CHAT", bool hidden = false, bool errors = true) {
        QString chatId;
        Connect(nick, ip, lan, chatId, type, hidden, errors);
    }
    void Connect(const QString& nick, const QString& ip, const QString& lan, QString& chatId,
                 const QString& type = "CHAT", bool hidden = false, bool errors = true) {
        startedMs = clock.now;
        builder.ConnectClient(nick, ip, lan, chatId, hidden, type, errors);
    }

    // Moves the time over the progress windows' timers and the builder's own.
    void Advance(qint64 ms) {
        Watch(builder.tmrIncomingTimeOut);
        for (dlgConnectingState* window : builder.WorkingDialogs())
            Watch(window->tmrConnectingTimer);
        timers.Advance(ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Moves the time so that the clock reads ms after the last Connect.
    void AdvanceTo(qint64 ms) { Advance(startedMs + ms - clock.now); }

    // Forgets what was sent, raised and shown so far.
    void Clear() {
        sends.sent.clear();
        sends.lines.clear();
        events.lines.clear();
        ui.boxes.clear();
        log.lines.clear();
    }

    QString State(const QString& nick = "bob") const {
        const auto record = builder.Attempt(nick);
        if (!record)
            return "-";
        return record->ConnectingState.isEmpty() ? "\"\"" : record->ConnectingState;
    }
    // "off", or the running deadline; "-" without a progress window.
    QString Timer(const QString& nick = "bob") const {
        const dlgConnectingState* window = builder.WorkingDialog(nick);
        if (!window)
            return "-";
        if (!window->tmrConnectingTimer.Enabled())
            return "off";
        const auto record = builder.Attempt(nick);
        return record ? QString::number(record->TimeOutSeconds) + " s" : "on";
    }
    QStringList Boxes() const {
        QStringList boxes;
        for (const ScriptedUi::Box& box : ui.boxes)
            boxes << box.title + ": " + box.prompt;
        return boxes;
    }
    // "attempt" and "window" for the nick's record and progress window, then
    // each chat window as "chat:" + its members + "+" (connected) or "-".
    QString Left(const QString& nick = "bob") const {
        QStringList left;
        if (builder.Attempting(nick))
            left << "attempt";
        if (builder.WorkingDialog(nick))
            left << "window";
        for (const std::shared_ptr<IChatWindow>& w : chats.All()) {
            const auto& window = static_cast<const RecordingChatWindow&>(*w);
            left << "chat:" + window.members.join(u',') + (window.connected ? "+" : "-");
        }
        return left.join(u' ');
    }

    ManualClock clock;
    ClockPump pump{clock};
    ScriptedUi ui;
    SeededRandom random;
    MemorySettings settings;
    modClient local;
    CKeys keys;
    CCrypto crypto{clock, keys};
    modConnection gate{clock, keys};
    QString callbackIP, callbackUser, routingIP, routingUser;
    bool firewall = false;
    CallLog log;
    ScriptedSends sends;
    RecordingChatWindows chats{log};
    RecordingWindowFactory windows{log};
    clsClient clients{clsClientContext{local, settings, sends, pump, clock, random, ui, windows,
                                       nullptr, nullptr}};
    RecordingBuilderEvents events;
    cCreateConnection builder{cCreateConnectionContext{clock, pump, ui, random, settings, local,
                                                       gate, keys, crypto, callbackIP, callbackUser,
                                                       routingIP, routingUser, firewall}};
    TimerStepper timers{&clock};
    qint64 startedMs = 0;

private:
    void Watch(VbTimer& timer) {
        for (const QPointer<VbTimer>& known : watched_)
            if (known == &timer)
                return;
        watched_.push_back(&timer);
        timers.Add(timer);
    }
    std::vector<QPointer<VbTimer>> watched_;
};
