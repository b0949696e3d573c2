// The transport commands: the handler of each SocketCommand word a peer
// sends, found by a table, and the replies they send on the slot.
#include "transport/clsWinSock.h"

#include "platform/Pump.h"
#include "transport/clsSocket.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <QHash>

// The slot's socket is remembered before the send and compared after it, because SendPacket also
// reports failure when the slot changed hands meanwhile; closing it then would end another
// connection. An invalid slot gives a null socket, so nothing is closed for it. Callers must
// expect that the slot may be closed on return.
void clsWinSock::ReplyBySlot(clsWinSockHTTP& reply, int32_t slot, const QString& IP) {
    QString text = reply.GetHTTP_Packet();
    const auto held = ValidSlot(slot) ? slots_[size_t(slot)].Socket : nullptr;
    if (SendPacket(text, slot, IP, false) != 1 && held && slots_[size_t(slot)].Socket == held)
        CloseSlot(slot);
}

// Hands the packet straight to the socket, past SendPacket with its queue and time limits, and
// ignores the result, so a failed send closes nothing here. The index is not checked and must be
// valid; on a slot without a socket the reply is dropped.
void clsWinSock::ReplyDirect(clsWinSockHTTP& reply, int32_t slot, const QString& IP) {
    if (const auto socket = slots_[size_t(slot)].Socket)
        socket->clsSocket_SendData(reply.GetHTTP_Packet(), IP, false);
}

namespace {
using Packet = clsWinSockHTTP;

// A handler of the connection object as a table entry.
template <void (clsWinSock::*Handler)(Packet&, int32_t, const QString&)>
void Member(clsWinSock& ws, Packet& packet, int32_t slot, const QString& source) {
    (ws.*Handler)(packet, slot, source);
}

// Gives a known word an entry that does nothing. Without an entry the word would reach
// OnUnknownCommand, and the peer would be sent an unknown-command packet for it.
void Nothing(clsWinSock&, Packet&, int32_t, const QString&) {}
} // namespace

// The handler of each wire word; each gets the packet, its slot and the
// sender's address.
clsWinSock::CommandHandler clsWinSock::FindCommand(const QString& word) {
    // Built once, on the first call. The entries are plain function pointers, so the lambdas
    // capture nothing and get the connection object as ws.
    static const QHash<QString, CommandHandler> handlers = {
        {wire::kHaveConnectionTo, Member<&clsWinSock::OnHaveConnectionTo>},
        {wire::kNoRouteFound, Nothing},
        {wire::kRouteFoundByBroadcast, Member<&clsWinSock::TakeRouteOffer>},
        {wire::kFiletransferWillStarting, Member<&clsWinSock::OnFiletransferWillStarting>},
        {wire::kFiletransferPleaseConnectMe, Member<&clsWinSock::OnFiletransferPleaseConnectMe>},
        {wire::kFiletransferReconnectFailed, Member<&clsWinSock::OnFiletransferReconnectFaild>},
        {wire::kFiletransferRequiredConnection,
         Member<&clsWinSock::OnFiletransferRequiredConnection>},
        {wire::kFiletransferStart, Member<&clsWinSock::OnFiletransferStart>},
        {wire::kFiletransferOK, Member<&clsWinSock::OnFiletransferOK>},
        {wire::kFiletransferAbort, Member<&clsWinSock::OnFiletransferAbort>},
        {wire::kConnectionClosed,
         [](clsWinSock& ws, Packet&, int32_t slot, const QString&) {
             ws.CloseSlot(slot);
             ws.WriteSocketLog(QStringLiteral("CONNECTION_CLOSED"), slot, SocketLog::InfoEX);
         }},
        {wire::kConnectToNewCon, Member<&clsWinSock::OnConnectToNewCon>},
        {wire::kForwardBroadcastTo, Member<&clsWinSock::OnForwardBroadcastTo>},
        {wire::kBroadcastForwarding,
         [](clsWinSock& ws, Packet& p, int32_t slot, const QString& source) {
             const QString sender = p.User;
             ws.WriteSocketLog(QStringLiteral("Forward OK"), slot, SocketLog::InfoEX);
             ws.Raise([&](clsWinSockEvents& e) { e.BroadcastForwardingOK(source, sender); });
         }},
        {wire::kForwardingFailed,
         [](clsWinSock& ws, Packet&, int32_t slot, const QString&) {
             ws.WriteSocketLog(QStringLiteral("Forward faild"), slot, SocketLog::Warning);
         }},
        {wire::kBroadcastConnectToDestination,
         Member<&clsWinSock::OnBroadcastConnectToDestination>},
        {wire::kDoubleClose,
         [](clsWinSock& ws, Packet&, int32_t slot, const QString&) { ws.CloseSlot(slot); }},
        {wire::kRequestAccept,
         [](clsWinSock& ws, Packet& p, int32_t, const QString& source) {
             const QString sender = p.User;
             ws.Raise([&](clsWinSockEvents& e) { e.RequestAccept(sender, source); });
         }},
        {wire::kRequestRefused,
         [](clsWinSock& ws, Packet& p, int32_t, const QString& source) {
             // The refusing side sends the asked name back as the message text (see
             // OnConnectForNewChat), so the body is reported as the name asked for and User as the
             // member that refused.
             const QString asked = p.RequestMessage, sender = p.User;
             ws.Raise([&](clsWinSockEvents& e) { e.RequestRefused(asked, sender, source); });
         }},
        {wire::kConnectForNewChat, Member<&clsWinSock::OnConnectForNewChat>},
        {wire::kConnectionStillAlive,
         [](clsWinSock& ws, Packet& p, int32_t slot, const QString& source) {
             const QString sender = p.User;
             // Answered with a NOP, which the table maps to Nothing, so the exchange ends there
             // instead of one answer causing the next.
             clsWinSockHTTP reply = ws.NewPacket();
             reply.SocketCommand = wire::kNop;
             ws.ReplyBySlot(reply, slot, source);
             ws.WriteSocketLog(QStringLiteral("CONNECTION_STILL_ALIVE"), slot, SocketLog::InfoEX);
             ws.Raise(
                 [&](clsWinSockEvents& e) { e.ConnectionStillAliveIsEstablish(source, sender); });
         }},
        {wire::kMaxSocketInUse,
         [](clsWinSock& ws, Packet& p, int32_t slot, const QString& source) {
             const QString sender = p.User;
             ws.CloseSlot(slot);
             ws.WriteSocketLog(QStringLiteral("Max Connection from RemoteHost"), slot,
                               SocketLog::InfoEX);
             ws.Raise([&](clsWinSockEvents& e) { e.ClientNotConnectable(source, sender); });
         }},
        {wire::kMessage,
         [](clsWinSock& ws, Packet& p, int32_t slot, const QString& source) {
             // Set before the events are raised: they run synchronously, and the slot may hold
             // another connection once they return.
             ws.slots_[size_t(slot)].ProxyPollPending = true;
             const QString body = p.RequestMessage, sender = p.User;
             // Over a proxy the connection's address need not be the sender's, so the address
             // named in the packet goes first; when the packet names none, source is used.
             const QString from = p.OverProxy && !p.SourceIP().isEmpty() ? p.SourceIP() : source;
             ws.RaiseDebugMessage(QStringLiteral("Incoming Message"));
             ws.Raise([&](clsWinSockEvents& e) { e.IncomingData(body, from, sender); });
         }},
        {wire::kProxyGetWaiting,
         [](clsWinSock& ws, Packet&, int32_t slot, const QString&) {
             ws.slots_[size_t(slot)].ProxyPollPending = true;
         }},
        {wire::kProxyNoWaiting,
         [](clsWinSock& ws, Packet&, int32_t slot, const QString&) {
             ws.slots_[size_t(slot)].LastProxyPoll = ws.Now();
         }},
        {wire::kNop, Nothing},
        {wire::kUnknownCommand,
         [](clsWinSock& ws, Packet& p, int32_t slot, const QString&) {
             // Logged but not answered. Without this entry the word would itself count as unknown,
             // and two sides could answer each other without end.
             ws.WriteSocketLog("Other Client sends Unknow Protocolcommand detected, " +
                                   QString::number(p.ClientProtokollVersion) + "\t1",
                               slot, SocketLog::ErrorEX);
         }},
    };
    // The lookup is exact, including case. A missing word yields a default value, here a null
    // pointer, which DispatchCommand tests for.
    return handlers.value(word);
}

// Handlers may close the slot or let events run, so after this call the slot need not hold the
// connection the packet came from.
void clsWinSock::DispatchCommand(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    if (const CommandHandler handler = FindCommand(packet.SocketCommand))
        handler(*this, packet, slot, source);
    else
        OnUnknownCommand(packet, slot, source);
}

// Tells the asking peer whether this side has a connection of its own, file transfers left out, to
// the member it searches. A hit is answered with the member's address and name, which the peer's
// table passes to TakeRouteOffer; a miss gets a word that the peer's table ignores.
void clsWinSock::OnHaveConnectionTo(clsWinSockHTTP& packet, int32_t slot, const QString&) {
    WriteSocketLog(QStringLiteral("ROUTING_SEARCH_ROUTE_TO"), slot, SocketLog::InfoEX);
    const bool found =
        ValidSlot(FindSlotByUser(packet.SocketForwardTo, packet.SocketForwardToUser, false));
    clsWinSockHTTP reply = NewPacket();
    reply.Connection = packet.Connection;
    if (found) {
        reply.SocketCommand = wire::kRouteFoundByBroadcast;
        reply.SocketForwardTo = packet.SocketForwardTo;
        reply.SocketForwardToUser = packet.SocketForwardToUser;
        // The offer carries this side's upload bandwidth as its quality.
        reply.SocketConnectionQuality = mod_.UploadBandwidth;
    } else {
        reply.SocketCommand = wire::kNoRouteFound;
    }
    ReplyDirect(reply, slot, slots_[size_t(slot)].RemoteIP);
}

// Passes on a request to connect back. If A names B here, B is sent A's address and name as the
// target to connect to, and A then learns whether that was sent. When the list does not have B at
// that address, only an existing connection to B may be used.
void clsWinSock::OnConnectToNewCon(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("FORWARD_BROADCAST_TO_NEW"), slot, SocketLog::InfoEX);
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    // Kept to notice whether the slot changed hands during the send; the answer would then go to
    // the wrong peer, so it is dropped.
    const auto held = slots_[size_t(slot)].Socket;
    // A new connection only to an address the member list gives that member.
    const bool sent =
        clsWinSock_SendDatas(QString(), to, toUser, wire::kBroadcastConnectToDestination, source,
                             packet.User, ListedFor(to, toUser));
    clsWinSockHTTP reply = NewPacket();
    reply.SocketCommand = sent ? wire::kBroadcastForwarding : wire::kForwardingFailed;
    WriteSocketLog(reply.SocketCommand, slot, SocketLog::InfoEX);
    if (slots_[size_t(slot)].Socket != held)
        return;
    // Read only after the check above, since the flag belongs to the connection now in the slot
    // and decides which head the reply uses.
    reply.Answer = slots_[size_t(slot)].IsAnswer;
    if (sent) {
        reply.SocketForwardTo = to;
        reply.SocketForwardToUser = toUser;
    }
    ReplyBySlot(reply, slot, source);
}

// Like OnConnectToNewCon, but uses only a connection that already exists and never opens one, so
// the member list is not asked.
void clsWinSock::OnForwardBroadcastTo(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("FORWARD_BROADCAST_TO"), slot, SocketLog::InfoEX);
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    const auto held = slots_[size_t(slot)].Socket;
    const int32_t found = FindSlotByUser(to, toUser, false);
    WriteSocketLog(QStringLiteral("Class"), found, SocketLog::InfoEX);
    WriteSocketLog("to: " + to, found, SocketLog::InfoEX);
    WriteSocketLog("to User: " + toUser, found, SocketLog::InfoEX);
    const bool known = ValidSlot(found);
    if (known) {
        // The target is turned round: the relay goes to the member asked for and names the asker,
        // so that member can open the connection from its side.
        clsWinSockHTTP relay = NewPacket();
        relay.SocketCommand = wire::kBroadcastConnectToDestination;
        relay.SocketForwardToUser = packet.User;
        relay.SocketForwardTo = source;
        ReplyBySlot(relay, found, to);
        ctx_.pump.DoEvents();
    }
    // Both the relay and DoEvents can let the slot change hands; the asker is then gone and gets
    // no answer.
    if (slots_[size_t(slot)].Socket != held)
        return;
    WriteSocketLog(known ? QStringLiteral("Successfully Forwarding")
                         : QStringLiteral("Faild Forwarding"),
                   slot, SocketLog::InfoEX);
    clsWinSockHTTP reply = NewPacket();
    reply.Answer = slots_[size_t(slot)].IsAnswer;
    reply.Connection = packet.Connection;
    if (known) {
        reply.SocketCommand = wire::kBroadcastForwarding;
        reply.SocketForwardTo = to;
        reply.SocketForwardToUser = toUser;
    } else {
        reply.SocketCommand = wire::kForwardingFailed;
    }
    ReplyBySlot(reply, slot, source);
}

// The receiving end of a relayed request: this side contacts the named member itself. A new
// connection is opened only if the list has that member at that address; otherwise an existing one
// must serve.
void clsWinSock::OnBroadcastConnectToDestination(clsWinSockHTTP& packet, int32_t slot,
                                                 const QString&) {
    const QString to = packet.SocketForwardTo, toUser = packet.SocketForwardToUser;
    WriteSocketLog("BROADCAST_CONNECT_TO " + to + " / " + toUser, slot, SocketLog::InfoEX);
    clsWinSock_SendDatas(QString(), to, toUser, wire::kConnectionStillAlive, {}, {},
                         ListedFor(to, toUser), true);
    // Raised whether or not the send above succeeded.
    Raise([](clsWinSockEvents& e) { e.FirewallOrNATRouterDetected(); });
}

// The message text is the nick the peer wants to reach. It goes back unchanged with the accept or
// refusal, so the peer can tell which request was answered.
void clsWinSock::OnConnectForNewChat(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("CONNECTION_STILL_MESSAGE"), slot, SocketLog::Info);
    const QString body = packet.RequestMessage, sender = packet.User;
    // Case is ignored: with the nick "Anna", a request for "ANNA" is accepted. Without the test
    // for an empty nick, an empty request would match a side that has no nick yet.
    const bool accept = !mod_.LocalNick.isEmpty() && body.toLower() == mod_.LocalNick.toLower();
    WriteSocketLog(accept ? QStringLiteral("CONNECTION_STILL_ACCEPT")
                          : QStringLiteral("CONNECTION_STILL_REFUSE"),
                   slot, SocketLog::InfoEX);
    clsWinSock_SendDatas(body, source, sender,
                         accept ? wire::kRequestAccept : wire::kRequestRefused);
    ctx_.pump.DoEvents();
    const int32_t older = FindSlotByIP(source, slot, false);
    // A second connection from the same address is ended only if it belongs to the same user, as
    // several members can share one address. The peer is asked to close it, and the slot number is
    // passed so that the request goes out on the older connection.
    if (ValidSlot(older) && slots_[size_t(older)].UserName == sender)
        clsWinSock_SendDatas(body, source, sender, wire::kDoubleClose, {}, {}, true, false, {},
                             older);
}

void clsWinSock::OnUnknownCommand(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    const QString version = QString::number(packet.ClientProtokollVersion);
    WriteSocketLog("HTTP ErrorDescription: " + packet.ErrorDescription(), slot, SocketLog::ErrorEX);
    WriteSocketLog("HTTP ErrorCode: " + packet.ErrorCode(), slot, SocketLog::ErrorEX);
    WriteSocketLog("Unknow Protocolcommand recived, " + version + "\t1", slot, SocketLog::ErrorEX);
    // Without a sender name there is no member to address the answer to, so such a packet is only
    // logged.
    if (!packet.User.isEmpty())
        clsWinSock_SendDatas(QString(), source, packet.User, wire::kUnknownCommand);
}
