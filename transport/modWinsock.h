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
    // Characters per file-send step, and heartbeat calls between two steps.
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
