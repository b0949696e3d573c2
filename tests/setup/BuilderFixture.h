#pragma once

// One member's connection builder on its own: a send road that writes each
// packet down and answers from a script, a clock that only the test moves
// (its timer steps and the pump's sleeps), scripted boxes, the real buddy
// model, key store, cipher and blocking rule, and recording chat windows.
//
// The members: alice (10.0.0.1, LAN 192.168.1.1), bob (10.0.0.2, LAN
// 192.168.2.2), carol (10.0.0.3), dave behind bob's public address (LAN
// 192.168.2.4) and frank (10.0.0.6, no LAN address). The own member is
// alice unless given; the list holds the others. eve (10.0.0.9) is a
// stranger.

#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "protocol/cCreateConnection.h"
#include "protocol/CCrypto.h"
#include "protocol/CKeys.h"
#include "protocol/clsClient.h"
#include "protocol/clsConnecting.h"
#include "protocol/CParser.h"
#include "protocol/dlgConnectingState.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"
#include "protocol/modConnection.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TimerStepper.h"

#include <deque>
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
    explicit BuilderFixture(const QString& nick = "alice") {
        struct Member {
            const char *nick, *ip, *lan;
        };
        static const Member kMembers[] = {{"alice", "10.0.0.1", "192.168.1.1"},
                                          {"bob", "10.0.0.2", "192.168.2.2"},
                                          {"carol", "10.0.0.3", ""},
                                          {"dave", "10.0.0.2", "192.168.2.4"},
                                          {"frank", "10.0.0.6", ""}};
        for (const Member& m : kMembers)
            if (nick == m.nick) {
                local.LocalNick = m.nick;
                local.LocalRemoteIP = m.ip;
                local.LocalLanIP = m.lan;
            }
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
        parser.SetHandlers({nullptr, nullptr, &builder, &clients, &keys, nullptr});
        for (const Member& m : kMembers)
            if (nick != m.nick)
                clients.SetClient(m.nick, m.ip, 1, m.lan, true);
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
        ConnectWithId(nick, ip, lan, chatId, type, hidden, errors);
    }
    void ConnectWithId(const QString& nick, const QString& ip, const QString& lan, QString& chatId,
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
    // The command dispatcher of the handshake's lines (and "DELETE_KEY").
    CParser parser{&crypto};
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

// Two members' builders on a road that carries each packet to the other
// once the current event has returned, in the order sent, as the transport
// does: a request for the receiver's nick is accepted (any other refused),
// and a command text is parsed as coming from its sender.
class BuilderPair {
public:
    BuilderPair() {
        Join(alice, bob);
        Join(bob, alice);
    }

    // Carries packets until the road is empty (at most rounds packets);
    // attempts queued for after an event run in between.
    void Deliver(int rounds = 1000) {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            if (road_.empty())
                return;
            const Packet p = road_.front();
            road_.pop_front();
            Carry(p);
        }
    }
    // Carries packets until one with that keyword has been handled.
    void DeliverUntil(const QString& carriedLine, int rounds = 1000) {
        for (int i = 0; i < rounds && !carried.contains(carriedLine) && !road_.empty(); ++i)
            Deliver(1);
    }
    // Keywords of the command texts carried so far, "nick>nick: KEYWORD".
    QStringList carried;
    // Changes a command text as it goes on the road.
    std::function<void(QString& message)> tamper;

    BuilderFixture alice{"alice"};
    BuilderFixture bob{"bob"};

private:
    struct Packet {
        BuilderFixture* from;
        BuilderFixture* to;
        QString command, message;
    };
    void Join(BuilderFixture& from, BuilderFixture& to) {
        from.sends.answer = [&to](const QString&, const QString& user) {
            return user.compare(to.local.LocalNick, Qt::CaseInsensitive) == 0;
        };
        from.sends.during = [this, &from, &to](const QString& command, const QString& message) {
            QString carried = message;
            if (tamper)
                tamper(carried);
            road_.push_back({&from, &to, command, carried});
        };
    }
    void Carry(const Packet& p) {
        const modClient& sender = p.from->local;
        const modClient& receiver = p.to->local;
        if (p.command == u"Connect for new Chat") {
            const bool own = p.message.compare(receiver.LocalNick, Qt::CaseInsensitive) == 0;
            road_.push_back({p.to, p.from, own ? "Request Accept" : "Request Refused", p.message});
        } else if (p.command == u"Request Accept") {
            p.to->builder.RequestAccept(sender.LocalNick, sender.LocalRemoteIP);
        } else if (p.command == u"Request Refused") {
            p.to->builder.RequestRefused(p.message, sender.LocalNick, sender.LocalRemoteIP);
        } else if (p.command == u"Message for QVLM") {
            carried << sender.LocalNick + ">" + receiver.LocalNick + ": " +
                           p.message.section(u'|', 0, 0);
            p.to->parser.Parse(p.message,
                               CommandSender::Peer(sender.LocalRemoteIP, sender.LocalNick));
        }
    }
    std::deque<Packet> road_;
};

// Hands every handshake line on to the builder, counts the key agreements
// begun and keeps the encrypted keys as the parser read them off the wire.
class KeyLineTap : public IConnectionSetupHandlers {
public:
    explicit KeyLineTap(IConnectionSetupHandlers& to) : to_(to) {}
    void GotSecureBasics(const CommandSender& from, const QString& ip, int32_t alpha, int32_t g,
                         int32_t p, const QString& nick) override {
        ++basics;
        to_.GotSecureBasics(from, ip, alpha, g, p, nick);
    }
    void GotKey(const CommandSender& from, const QString& ip, const QString& key,
                const QString& nick, const QString& chatId) override {
        keyLines << key;
        to_.GotKey(from, ip, key, nick, chatId);
    }
    void EstablishSecureIM(const CommandSender& from, const QString& ip, int32_t beta,
                           const QString& nick) override {
        to_.EstablishSecureIM(from, ip, beta, nick);
    }
    void Ignored(const CommandSender& from, const QString& ip, const QString& nick) override {
        to_.Ignored(from, ip, nick);
    }
    void AuthorizationRequest(const CommandSender& from, const QString& ip,
                              const QString& nick) override {
        to_.AuthorizationRequest(from, ip, nick);
    }
    void GotAuthorizationResponse(const CommandSender& from, const QString& ip, bool accepted,
                                  const QString& nick) override {
        to_.GotAuthorizationResponse(from, ip, accepted, nick);
    }
    void ReceiveStateMessage(const CommandSender& from, const QString& nick, const QString& ip,
                             int32_t state, const QString& message) override {
        to_.ReceiveStateMessage(from, nick, ip, state, message);
    }
    QStringList keyLines;
    int basics = 0;

private:
    IConnectionSetupHandlers& to_;
};
