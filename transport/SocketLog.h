#pragma once

#include <cstdint>
#include <QString>

class Clock;

// The transport's diagnostic log: one file per weekday and process,
// "Log_<weekday 1..7>_PID_<pid>.log", appended line by line and never read by
// the program. Only levels from LogThreshold up are written. The connection
// object holds one and every writer of the transport goes through it.
class SocketLog {
public:
    enum Level : int32_t {
        Info = 0,
        InfoEX = 1,
        Warning = 2,
        WarningEX = 3,
        Error = 4,
        ErrorEX = 5
    };

    // Slot numbers of lines that concern no slot, and of a socket object that
    // has lost its slot.
    static constexpr int32_t kNoSlot = -1;
    static constexpr int32_t kLostSlot = -2;

    // Characters of a text kept in one line; a longer text (a whole read
    // logged by the receive path) is cut and marked.
    static constexpr qsizetype kMaxText = 16 * 1024;

    // The folder ends with "/"; it is created here (a failure only means that
    // lines are dropped).
    SocketLog(const Clock& clock, QString folder, qint64 processId);
    // The program's log: UserPaths::SocketLogFolder() and this process.
    explicit SocketLog(const Clock& clock);

    // The lowest level written; the program sets 2 at start-up.
    int32_t LogThreshold = 2;

    // Writes one line; the caller's text loses a leading CR LF, which becomes
    // an empty line before the entry. A line that cannot be written is dropped.
    void WriteSocketLog(QString& text, int32_t slot, int32_t level) const;
    // Appends "date-time:" and the text to "Log__<name>.log"; no level.
    void WriteNamedLog(QString& text, const QString& name) const;

    static QString GetLogLevelName(int32_t level);
    // The file of the day of `now`'s weekday.
    QString FileName() const;

private:
    void Append(const QString& path, const QString& text) const;

    const Clock& clock_;
    QString folder_;
    qint64 processId_;
};
