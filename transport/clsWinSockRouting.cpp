// Routing through other members: the route table, its offers and searches,
// and the routing step of the receive path.
#include "transport/clsWinSock.h"

#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

namespace {
QString RouteName(const clsWinSockHTTP& packet) {
    return packet.SocketForwardTo + " / " + packet.SocketForwardToUser;
}
} // namespace

bool clsWinSock::RouteMatches(const RouteEntry& entry, const QString& address,
                              const QString& user) {
    return entry.IP == address && entry.User.compare(user, Qt::CaseInsensitive) == 0;
}

// An offer counts only for a member the member list holds at that address:
// a peer cannot make itself the way to a member it invents or misplaces.
void clsWinSock::AddRoute(const QString& address, const QString& user, int32_t gateway,
                          int32_t quality) {
    if (!ListedFor(address, user)) {
        WriteSocketLog("Route offer for an unlisted member refused: " + address + " / " + user,
                       gateway, SocketLog::WarningEX);
        return;
    }
    bool matched = false;
    for (RouteEntry& entry : routes_) {
        if (!RouteMatches(entry, address, user))
            continue;
        matched = true;
        if (entry.Gateway > mod_.MaxConn || quality >= entry.Quality) {
            entry.Gateway = gateway;
            entry.Quality = quality;
        }
    }
    if (matched)
        return;
    if (routes_.size() >= kMaxRoutes) {
        WriteSocketLog("Route table full, route refused: " + address + " / " + user, gateway,
                       SocketLog::WarningEX);
        return;
    }
    routes_.push_back(RouteEntry{address, user, gateway, 0, std::nullopt});
}

int32_t clsWinSock::FindGateway(const QString& user) const {
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if (it->User.compare(user, Qt::CaseInsensitive) == 0)
            return it->Gateway;
    return NoSlot();
}

int32_t clsWinSock::GetRouteState(const QString& address, const QString& user) const {
    for (const RouteEntry& entry : routes_) {
        if (!RouteMatches(entry, address, user))
            continue;
        if (entry.Gateway >= 0 && entry.Gateway <= mod_.MaxConn)
            return 0;
        return entry.SearchStarted ? 2 : 1;
    }
    return 3;
}

// The sends let events run: answers may add entries meanwhile, so entries are
// reached by index and read again after each send.
void clsWinSock::GatewayLost(int32_t slot) {
    const auto self = KeepAlive();
    for (size_t r = 0; r < routes_.size(); ++r) {
        if (routes_[r].Gateway != slot)
            continue;
        WriteSocketLog("Gateway has lost, Searching by Broadcast: " + QString::number(slot), slot,
                       SocketLog::WarningEX);
        const QString ip = routes_[r].IP, user = routes_[r].User;
        Raise([&](clsWinSockEvents& e) { e.GatewaySearchByBroadcast(ip, user); });
        routes_[r].Gateway = NoSlot();
        routes_[r].Quality = 0;
        // Answers may come while the questions go out.
        routes_[r].SearchOpen = true;
        for (int32_t i = 0; i <= mod_.MaxConn && ValidSlot(i); ++i) {
            const ConnectionSlot& s = slots_[size_t(i)];
            if (!s.InUse || s.RemoteIP.isEmpty() || s.UserName.isEmpty())
                continue;
            const QString peerIP = s.RemoteIP, peer = s.UserName;
            clsWinSock_SendDatas(QString(), peerIP, peer, wire::kHaveConnectionTo, ip, user, true,
                                 true);
        }
        routes_[r].SearchStarted = Now();
    }
}

void clsWinSock::RoutingStep(clsWinSockHTTP& packet, int32_t slot, QString& source) {
    const QString& routing = packet.SocketCommandRouting;
    if (routing == wire::kForwardMessageTo)
        ForwardMessage(packet, slot, source);
    else if (routing == wire::kConnectLanHostAndRoute)
        ForwardToLanHost(packet, slot, source);
    else if (routing == wire::kMessageForwarded)
        TakeForwardedMessage(packet, slot, source);
    else if (routing == wire::kCantRouting)
        TakeRoutingFailure(packet, slot);
}

// At the gateway: on over this member's own connection to the member sought.
// The packet goes to the address of that connection (which may be a LAN
// address the first sender does not know), and a new connection is made
// only to an address the member list holds for the member.
void clsWinSock::ForwardMessage(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    const int32_t found = FindSlotByUser(packet.SocketForwardTo, packet.SocketForwardToUser, false);
    if (!ValidSlot(found)) {
        WriteSocketLog("Routing Forward faild to " + RouteName(packet), slot, SocketLog::InfoEX);
        RefuseRouting(packet, slot, source);
        return;
    }
    WriteSocketLog("Routing Forward to " + RouteName(packet), found, SocketLog::InfoEX);
    const QString address = slots_[size_t(found)].RemoteIP;
    if (!clsWinSock_SendDatas(packet.RequestMessage, address, packet.SocketForwardToUser,
                              packet.SocketCommand, source, packet.User,
                              ListedFor(address, packet.SocketForwardToUser), false,
                              wire::kMessageForwarded, found)) {
        RefuseRouting(packet, slot, source);
        return;
    }
    packet.SocketCommand = wire::kNop;
}

// At a member asked to reach another by its LAN address: only an address
// the member list holds for that member is connected to.
void clsWinSock::ForwardToLanHost(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog("CREATE_ROUTE_TO_LAN " + RouteName(packet), slot, SocketLog::InfoEX);
    if (!ListedFor(packet.SocketForwardTo, packet.SocketForwardToUser)) {
        WriteSocketLog("Route to an unlisted address refused: " + RouteName(packet), slot,
                       SocketLog::WarningEX);
        RefuseRouting(packet, slot, source);
        return;
    }
    if (!clsWinSock_SendDatas(packet.RequestMessage, packet.SocketForwardTo,
                              packet.SocketForwardToUser, packet.SocketCommand, source, packet.User,
                              true, false, wire::kMessageForwarded, -1)) {
        RefuseRouting(packet, slot, source);
        return;
    }
    packet.SocketCommand = wire::kNop;
}

void clsWinSock::RefuseRouting(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    const QString sender = packet.User;
    packet.SocketCommand = wire::kNop;
    clsWinSock_SendDatas(QString(), source, sender, wire::kMessage, to, toUser, true, false,
                         wire::kCantRouting, slot);
}

bool clsWinSock::FromListedMember(const clsWinSockHTTP& packet, int32_t slot,
                                  const QString& source) const {
    return !packet.User.isEmpty() &&
           slots_[size_t(slot)].UserName.compare(packet.User, Qt::CaseInsensitive) == 0 &&
           ListedFor(source, packet.User);
}

bool clsWinSock::SearchOpenFor(const QString& address, const QString& user) const {
    for (const RouteEntry& entry : routes_)
        if (entry.SearchOpen && RouteMatches(entry, address, user))
            return true;
    return false;
}

// At the final receiver: the packet is handled as coming from the member
// that first sent it, provided both the gateway and that member are members
// the list holds at their addresses; the way back through the gateway is
// kept unless a direct connection to that member is open.
void clsWinSock::TakeForwardedMessage(clsWinSockHTTP& packet, int32_t slot, QString& source) {
    const QString& from = packet.SocketForwardTo;
    const QString& fromUser = packet.SocketForwardToUser;
    if (!FromListedMember(packet, slot, source)) {
        WriteSocketLog("Forwarded message from an unlisted gateway dropped: " + packet.User, slot,
                       SocketLog::WarningEX);
        packet.SocketCommand = wire::kNop;
        return;
    }
    if (!ListedFor(from, fromUser)) {
        WriteSocketLog("Forwarded message for an unlisted member dropped: " + RouteName(packet),
                       slot, SocketLog::WarningEX);
        packet.SocketCommand = wire::kNop;
        return;
    }
    if (!ValidSlot(FindSlotByUser(from, fromUser, false)))
        AddRoute(from, fromUser, slot, 0);
    WriteSocketLog(QStringLiteral("Successful Message routed"), slot, SocketLog::InfoEX);
    packet.User = fromUser;
    source = from;
}

void clsWinSock::TakeRouteOffer(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    QString refusal;
    if (!FromListedMember(packet, slot, source))
        refusal = "from an unlisted member: " + packet.User;
    else if (!SearchOpenFor(packet.SocketForwardTo, packet.SocketForwardToUser))
        refusal = "without a search: " + RouteName(packet);
    else if (ValidSlot(FindSlotByUser(packet.SocketForwardTo, packet.SocketForwardToUser, false)))
        refusal = "beside a direct connection: " + RouteName(packet);
    if (!refusal.isEmpty()) {
        WriteSocketLog("Route offer refused, " + refusal, slot, SocketLog::WarningEX);
        return;
    }
    AddRoute(packet.SocketForwardTo, packet.SocketForwardToUser, slot,
             packet.SocketConnectionQuality);
}

void clsWinSock::TakeRoutingFailure(clsWinSockHTTP& packet, int32_t slot) {
    WriteSocketLog("Cant Route To: " + RouteName(packet), slot, SocketLog::InfoEX);
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    Raise([&](clsWinSockEvents& e) { e.RoutingFaild(to, toUser); });
    packet.SocketCommand = wire::kNop;
}
