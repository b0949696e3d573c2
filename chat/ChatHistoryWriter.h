#pragma once

#include <QString>

class Clock;
class ISettings;
class modClient;
struct ClientRecord;

// What the history writer reaches: the settings ([MessageWindow]
// SaveHistory), the wall clock (the day of writing) and the own member's
// module (the history folder).
struct ChatHistoryWriterContext {
    ISettings* Settings = nullptr;
    const Clock* clock = nullptr;
    const modClient* Client = nullptr;
};

// Appends the lines a chat window shows to the history files of the chat's
// members (modChat.WriteMessageHistory hands its calls on to it).
class ChatHistoryWriter {
public:
    explicit ChatHistoryWriter(ChatHistoryWriterContext context) : ctx_(context) {}

    // One line into the member's file: Name is "System", "Local" or the
    // writing member's nick, Time "hh:mm". Nothing is written for an empty
    // nick or while [MessageWindow] SaveHistory is off. The file is opened
    // and closed for the line; a failure loses the line and is not reported.
    void WriteMessageHistory(const ClientRecord& Client, const QString& Text, const QString& Name,
                             const QString& Time);

private:
    bool SaveHistory() const;

    ChatHistoryWriterContext ctx_;
};
