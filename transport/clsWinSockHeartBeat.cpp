// The heartbeat: the periodic walk of the table (proxy polls, idle
// connections, the file steps) and the end of route searches; the proxy
// poll and its answer.
#include "transport/clsWinSock.h"

#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <exception>
#include <QScopeGuard>

namespace {
constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
// Proxy polls after more than this many whole seconds.
constexpr qint64 kProxyPollSeconds = 15;
// Idle connections: more than this many whole minutes without traffic, and
// only closed while more than kMaxActiveSlots connections are active.
constexpr qint64 kIdleMinutes = 15;
constexpr int32_t kMaxActiveSlots = 20;
// A route search without an answer ends after more than this many seconds.
constexpr qint64 kRouteSearchSeconds = 2;
} // namespace

void clsWinSock::HeartBeat() {
    if (heartBeatBusy_)
        return;
    heartBeatBusy_ = true;
    const auto clearBusy = qScopeGuard([this] { heartBeatBusy_ = false; });
    const auto self = KeepAlive();
    // One clock reading for the walk, read again only after work that can
    // let events run: a full table of idle slots costs a few flag tests each.
    qint64 now = Now();
    int32_t newCount = 0;
    for (int32_t i = 0; i < int32_t(slots_.size()); ++i) {
        const ConnectionSlot& s = slots_[size_t(i)];
        if (!s.InUse || s.IsListener)
            continue;
        try {
            HeartBeatSlot(i, now, newCount);
        } catch (const std::exception& e) {
            WriteSocketLog("Fehler bei HeartBeat: " + QString::fromUtf8(e.what()), i,
                           SocketLog::Error);
            CloseSlot(i);
        }
    }
    activeSlotCount_ = newCount;
    EndRouteSearches();
    RestoreListener();
}

// now: the beat's clock reading, renewed here after each step that can let
// events run (a send, an event handler, a file step).
void clsWinSock::HeartBeatSlot(int32_t i, qint64& now, int32_t& newCount) {
    ConnectionSlot& s = slots_[size_t(i)];
    if (CloseOverduePacket(i, now))
        return;
    if (mod_.ProxyEnabled && (now - s.LastProxyPoll) / kSecondMs > kProxyPollSeconds &&
        !s.FileReceiving && !s.FileSending) {
        SendProxyPoll(i);
        now = Now();
        s.LastProxyPoll = now;
    }
    if (!s.InUse)
        return;
    const bool idle = (now - s.LastActivity) / kMinuteMs > kIdleMinutes;
    if (idle) {
        if (activeSlotCount_ > kMaxActiveSlots && !s.IsFileTransfer) {
            --activeSlotCount_;
            const QString ip = s.RemoteIP, user = s.UserName;
            Raise([&](clsWinSockEvents& e) { e.ClientDisconnected(ip, user); });
            CloseSlot(i);
            now = Now();
            return;
        }
    } else if (!s.IsFileTransfer) {
        ++newCount;
    }
    if (s.FileSending || s.FileReceiving) {
        HeartBeatFileStep(i);
        now = Now();
    }
}

void clsWinSock::EndRouteSearches() {
    for (size_t r = 0; r < routes_.size(); ++r) {
        RouteEntry& route = routes_[r];
        if (!route.SearchStarted)
            continue;
        const QString ip = route.IP, user = route.User;
        if (!ValidSlot(route.Gateway)) {
            if ((Now() - *route.SearchStarted) / kSecondMs <= kRouteSearchSeconds)
                continue;
            route.SearchStarted.reset();
            route.SearchOpen = false;
            Raise([&](clsWinSockEvents& e) { e.GatewayConnectionHasLost(ip, user); });
        } else {
            route.SearchStarted.reset();
            route.SearchOpen = false;
            Raise([&](clsWinSockEvents& e) { e.GatewayFoundByBroadcast(ip, user); });
        }
    }
}

int32_t clsWinSock::SendProxyPoll(int32_t slot) {
    ConnectionSlot& s = slots_[size_t(slot)];
    clsWinSockHTTP packet = NewPacket();
    packet.Answer = false;
    packet.SocketCommand = wire::kProxyGetWaiting;
    packet.IP = s.RemoteIP;
    QString text = packet.GetHTTP_Packet();
    const auto held = s.Socket;
    if (SendPacket(text, slot, s.RemoteIP, false) != 1 && s.Socket == held)
        CloseSlot(slot);
    return 0;
}

int32_t clsWinSock::AnswerProxyPoll(int32_t slot) {
    ConnectionSlot& s = slots_[size_t(slot)];
    if (!s.ProxyPollPending)
        return 0;
    QString text = s.SendQueue ? s.SendQueue->Pop() : QString();
    if (text.isEmpty()) {
        clsWinSockHTTP packet = NewPacket();
        packet.Answer = true;
        packet.OverProxy = true;
        packet.SocketCommand = wire::kProxyNoWaiting;
        text = packet.GetHTTP_Packet();
    }
    const auto held = s.Socket;
    if (SendPacket(text, slot, s.RemoteIP, false) != 1 && s.Socket == held)
        CloseSlot(slot);
    s.ProxyPollPending = false;
    return 0;
}
