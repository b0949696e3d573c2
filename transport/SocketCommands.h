/*
 * Holds the fixed texts that packets carry as commands, as constants shared by the whole
 * transport. clsSocket::RefuseConnection shows the path of one: it is assigned to a packet's
 * SocketCommand, GetHTTP_Packet() builds the text of the packet, and ansi::ToBytes turns that into
 * the bytes to send. The constants are inline, so all source files including this header share one
 * object per text.
 */
#pragma once

#include <QString>

// The transport's wire words: the texts of a packet's SocketCommand and
// SocketCommandRouting lines, exactly as peers send and expect them
// (spelling included).
namespace wire {

// SocketCommand: connection set-up and end.
inline const QString kConnectForNewChat = QStringLiteral("Connect for new Chat");
inline const QString kRequestAccept = QStringLiteral("Request Accept");
inline const QString kRequestRefused = QStringLiteral("Request Refused");
inline const QString kDoubleClose = QStringLiteral("Double Close");
// One word, unlike the spaced texts above; a space added here would make it a different command to
// a peer.
inline const QString kConnectionClosed = QStringLiteral("ConnectionClosed");
inline const QString kConnectionStillAlive = QStringLiteral("ConnectionStillAlive");
// Sent by clsSocket::RefuseConnection when no slot takes a pending connection. That connection
// never gets a socket object, so this answer is all the peer receives before the handle is closed,
// after three pauses of 200 ms.
inline const QString kMaxSocketInUse = QStringLiteral("Max Socket in use");
inline const QString kNop = QStringLiteral("NOP");
inline const QString kUnknownCommand = QStringLiteral("Unknow PCMD");

// SocketCommand: data and the proxy poll.
inline const QString kMessage = QStringLiteral("Message for QVLM");
inline const QString kProxyGetWaiting = QStringLiteral("Proxy Get Waitig MSG");
inline const QString kProxyNoWaiting = QStringLiteral("Proxy NoWaiting MSG");

// SocketCommand: routes and relays through other members.
inline const QString kHaveConnectionTo = QStringLiteral("Have Connection to");
// Shares the words "Route found" with the next text, which means the opposite, so a test for that
// part alone would match both.
inline const QString kNoRouteFound = QStringLiteral("No Route found");
inline const QString kRouteFoundByBroadcast = QStringLiteral("Route found by Broadcast");
inline const QString kConnectToNewCon = QStringLiteral("Connect to New Con");
inline const QString kForwardBroadcastTo = QStringLiteral("ForwardBroadcast to");
inline const QString kBroadcastForwarding = QStringLiteral("Broadcast forwarding");
inline const QString kForwardingFailed = QStringLiteral("ForwardingFaild No Connection");
inline const QString kBroadcastConnectToDestination =
    QStringLiteral("Broadcast Connect To Destination");

// SocketCommand: the file-transfer handshake.
inline const QString kFiletransferWillStarting = QStringLiteral("Filetransfer will starting");
inline const QString kFiletransferPleaseConnectMe =
    QStringLiteral("Filetransfer please Connect ME");
inline const QString kFiletransferReconnectFailed = QStringLiteral("Filetransfer Reconnect Faild");
inline const QString kFiletransferRequiredConnection =
    QStringLiteral("Filetransfer required Connection");
inline const QString kFiletransferStart = QStringLiteral("Filetransfer Start");
inline const QString kFiletransferOK = QStringLiteral("Filetransfer OK");
inline const QString kFiletransferAbort = QStringLiteral("Filetransfer Abort");

// SocketCommandRouting.
inline const QString kForwardMessageTo = QStringLiteral("Forward Message to");
inline const QString kMessageForwarded = QStringLiteral("Message Forwarded");
inline const QString kCantRouting = QStringLiteral("Cant Routing");
inline const QString kConnectLanHostAndRoute = QStringLiteral("Connect LAN Host and Route");

} // namespace wire
