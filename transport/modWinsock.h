#pragma once

#include "platform/winsock.h"

#include <cstdint>
#include <QString>

// The peer transport's module globals, one set per program instance, and the
// helpers the socket objects and the community-server session share.
class modWinsock {
public:
    // Upload budget in characters per second.
    int32_t UploadBandwidth = 0;
    // The file-send plan: characters per step of one send, and the time
    // between two steps of one send in microseconds of the steady clock
    // (what the step's characters take at the send's share of the budget).
    int32_t FileChunkSize = 0;
    int32_t FileChunkInterval = 0;
    int32_t RunningFileSends = 0;
    // Highest slot index of the connection table.
    int32_t MaxConn = 1000;
    // The peer TCP port, for connecting and for the Host line.
    int32_t PeerPort = 1500;
    QString ProxyServer;
    uint16_t ProxyPort = 0;
    bool ProxyEnabled = false;
    // The last SO_SNDBUF above 0 that a socket reported; 0 until the first.
    int32_t SendBufferSize = 0;
    // The lowest level the socket log writes.
    int32_t LogThreshold = 2;
    // The hidden socket window and the message its notifications carry.
    int32_t SocketWindowHwnd = 0;
    int32_t SocketMessage = 0;
    // The own identity as the transport uses it: the nick (empty while nobody
    // is logged in), the public address the community server reported and
    // the LAN address (the local end of the last login connection). Kept here
    // until the client module holds them.
    QString LocalNick;
    QString LocalRemoteIP;
    QString LocalLanIP;
    // The community server ([Server] Host: a name or address, optionally
    // ":port"), for the login exchange.
    QString ServerHost;
    // This instance's view of the socket library (last error, test seams).
    Winsock Sockets;

    // Dotted text of an IPv4 address in network order.
    static QString IPToString(uint32_t address);
    // The IPv4 address in network order of a dotted address or host name;
    // 0xFFFFFFFF when the name lookup found nothing. lookupError receives the
    // lookup's error (left alone for a dotted address).
    uint32_t ResolveHost(const QString& host, int32_t& lookupError);
    // English text of a Winsock error number; "" for 0.
    static QString GetErrorDescription(int32_t error);
};
