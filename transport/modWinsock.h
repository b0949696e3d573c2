#pragma once

#include <cstdint>
#include <QString>

// The transport's globals that start-up sets from the settings.
class modWinsock {
public:
    // Highest slot index of the connection table.
    int32_t MaxConn = 0;
    int32_t PeerPort = 0;
    // Upload budget in characters per second.
    int32_t UploadBandwidth = 0;
    bool ProxyEnabled = false;
    QString ProxyServer;
    uint16_t ProxyPort = 0;
    // Lowest socket log level that is written.
    int32_t LogThreshold = 0;
};
