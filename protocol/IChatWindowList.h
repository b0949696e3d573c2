#pragma once

#include <cstdint>
#include <QString>
#include <vector>

// The open chat windows (the chat module's collection), as far as the own
// member's module looks at them.
class IChatWindowList {
public:
    struct Entry {
        QString ChatId;
        QString LastChatNick;
        int32_t CountClients = 0;
        bool Visible = false;
    };
    virtual std::vector<Entry> ChatWindows() const = 0;
    // Removes the window from the collection and releases it.
    virtual void RemoveChatWindow(const QString& ChatId) = 0;

protected:
    ~IChatWindowList() = default;
};
