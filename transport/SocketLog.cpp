/*
 * Formats log entries and appends them to files in one folder. Both writers first take a leading
 * line break off the caller's text, then add the time, cut an overlong text and pass the result to
 * Append. No file stays open between entries, and the target name is worked out anew for each one,
 * so a running process moves to the next weekday's file by itself.
 */
#include "transport/SocketLog.h"

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/UserPaths.h"
#include "platform/vb.h"
#include "shell/common/modFileSystem.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Drops a leading CR LF from the caller's text; answers whether there was one.
bool TakeLeadingBreak(QString& text) {
    if (!text.startsWith(kCrLf))
        return false;
    // Only one break goes: "\r\n\r\nabc" leaves "\r\nabc". The caller's own string is changed.
    text.remove(0, 2);
    return true;
}

QString Bounded(const QString& text) {
    if (text.size() <= SocketLog::kMaxText)
        return text;
    // The number is the full length, not the part cut off: 20000 characters give the first 16384
    // and " [... 20000 Zeichen]".
    return text.left(SocketLog::kMaxText) + QStringLiteral(" [... %1 Zeichen]").arg(text.size());
}

} // namespace

SocketLog::SocketLog(const Clock& clock, QString folder, qint64 processId)
    : clock_(clock), folder_(std::move(folder)), processId_(processId) {
    // The call gets a copy, so folder_ keeps the trailing slash that the file names below rely on.
    QString path = folder_;
    modFileSystem::CreateFolderPath(path);
}

SocketLog::SocketLog(const Clock& clock)
    : SocketLog(clock, UserPaths::SocketLogFolder(), QCoreApplication::applicationPid()) {}

QString SocketLog::GetLogLevelName(int32_t level) {
    static const char* const names[] = {"Info",      "InfoEX", "Warning",
                                        "WarningEX", "Error",  "ErrorEX"};
    // Guards the array index; level 6 or -1 gets the fallback name.
    if (level < 0 || level > 5)
        return QStringLiteral("Unknow");
    return QString::fromLatin1(names[level]);
}

QString SocketLog::FileName() const {
    // Qt counts Monday as 1, so process 4711 on a Wednesday writes to "Log_3_PID_4711.log".
    return folder_ +
           QStringLiteral("Log_%1_PID_%2.log").arg(clock_.Now().date().dayOfWeek()).arg(processId_);
}

void SocketLog::Append(const QString& path, const QString& text) const {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(ansi::ToBytes(text));
}

void SocketLog::WriteSocketLog(QString& text, int32_t slot, int32_t level) const {
    // Comes before the text is touched, so a skipped entry leaves the caller's string as it was.
    if (level < LogThreshold)
        return;
    // Must run before the line is built, or the break would land in the middle of the entry.
    const QString blank = TakeLeadingBreak(text) ? kCrLf : QString();
    const QString line = vb::FormatGeneralDate(clock_.Now()) + QStringLiteral(" - ") +
                         GetLogLevelName(level) + QStringLiteral("\t ClassID: [") +
                         QString::number(slot) + QStringLiteral("] \t - ") + Bounded(text) + kCrLf;
    Append(FileName(), blank + line);
}

void SocketLog::WriteNamedLog(QString& text, const QString& name) const {
    if (name.contains(u'/'))
        return; // the file stays inside the log folder
    const QString blank = TakeLeadingBreak(text) ? kCrLf : QString();
    Append(folder_ + QStringLiteral("Log__") + name + QStringLiteral(".log"),
           blank + vb::FormatGeneralDate(clock_.Now()) + u':' + kCrLf + Bounded(text) + kCrLf);
}
