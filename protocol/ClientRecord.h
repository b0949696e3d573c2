#pragma once

#include <cstdint>
#include <memory>
#include <QString>

class IFileTransferWindow;
class IMessageHistoryWindow;

// The record of one member, as the buddy model and the chat windows keep it.
struct ClientRecord {
    // Empty marks a free slot.
    QString NickName;
    // Dotted IPv4 or empty.
    QString RemoteIP;
    QString LAN_IP;
    // -1 to 7, or -99 for a member met only in a conference.
    int32_t OnlineState = 0;
    std::shared_ptr<IFileTransferWindow> FileTransfer;
    std::shared_ptr<IMessageHistoryWindow> MessageHistory;
    // Confirmed by the last server answer (see clsClient::DoLoggedInCheck).
    bool Seen = false;
    // 0 none, 1 friend, 2 unwanted.
    int32_t Relationship = 0;
    // The chat windows' own fields.
    bool MessageOk = false;
    QString Key;
    bool IsTyping = false;
};
