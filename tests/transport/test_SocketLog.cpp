/*
 * Checks the text, file names and threshold of the socket log by writing into a temporary folder
 * and reading the files back as bytes. The clock is fixed, so time stamps and the weekday in the
 * file name can be compared exactly, and the process number is simply handed to the constructor. A
 * test that needs another day changes the clock between two writes.
 */
#include "platform/Clock.h"
#include "transport/SocketLog.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class FixedClock : public Clock {
public:
    // Qt numbers the days from Monday as 1, so this Wednesday gives Log_3 and the Sunday used
    // further down gives Log_7.
    QDateTime now{QDate(2024, 1, 3), QTime(12, 34, 56)}; // a Wednesday
    QDateTime Now() const override { return now; }
};

class Log : public ::testing::Test {
protected:
    QByteArray Read(const QString& name) const {
        QFile f(folder() + name);
        // A file that was never made reads differently from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString folder() const { return dir.path() + "/SocketLog/"; }

    // Must stay above the log, whose constructor argument comes from folder() and so needs the
    // directory to exist already.
    QTemporaryDir dir;
    FixedClock clock;
    SocketLog log{clock, folder(), 4242};
};

TEST_F(Log, LineFormatAndFileOfTheWeekdayAndProcess) {
    QString text = "Sending faild to: 10.0.0.2 Ä";
    log.WriteSocketLog(text, 7, SocketLog::Error);
    // The umlaut is expected as the single byte C4, not as the two bytes of UTF-8.
    EXPECT_EQ(Read("Log_3_PID_4242.log"),
              "03.01.2024 12:34:56 - Error\t ClassID: [7] \t - Sending faild to: 10.0.0.2 "
              "\xc4\r\n");
}

TEST_F(Log, BelowTheThresholdNoFileIsMade) {
    QString text = "Create NewSocketClass";
    log.WriteSocketLog(text, 3, SocketLog::InfoEX);
    EXPECT_TRUE(QDir(folder()).isEmpty());
    // With the threshold at 0 even Info, the lowest level, is written. Before that, InfoEX did not
    // even create a file.
    log.LogThreshold = 0;
    log.WriteSocketLog(text, 3, SocketLog::Info);
    EXPECT_TRUE(Read("Log_3_PID_4242.log").contains(" - Info\t ClassID: [3] "));
}

TEST_F(Log, LevelNamesAndUnknown) {
    const char* names[] = {"Info", "InfoEX", "Warning", "WarningEX", "Error", "ErrorEX", "Unknow"};
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(SocketLog::GetLogLevelName(level), names[level]);
    EXPECT_EQ(SocketLog::GetLogLevelName(-1), "Unknow");
    QString text = "odd";
    log.WriteSocketLog(text, SocketLog::kNoSlot, 9);
    EXPECT_TRUE(Read("Log_3_PID_4242.log").endsWith(" - Unknow\t ClassID: [-1] \t - odd\r\n"));
}

TEST_F(Log, LeadingLineBreakBecomesAnEmptyLineAndLeavesTheText) {
    QString text = "\r\nWSAStartup";
    log.WriteSocketLog(text, SocketLog::kNoSlot, SocketLog::Warning);
    // The text is passed by reference, and the leading line break is removed from the caller's own
    // string.
    EXPECT_EQ(text, "WSAStartup");
    EXPECT_EQ(Read("Log_3_PID_4242.log"),
              "\r\n03.01.2024 12:34:56 - Warning\t ClassID: [-1] \t - WSAStartup\r\n");
}

TEST_F(Log, NextDayContinuesInItsOwnFileAndLinesAppend) {
    QString text = "a";
    log.WriteSocketLog(text, 1, SocketLog::Warning);
    clock.now = QDateTime(QDate(2024, 1, 7), QTime(0, 0, 1)); // Sunday
    log.WriteSocketLog(text, 1, SocketLog::Warning);
    log.WriteSocketLog(text, 2, SocketLog::Warning);
    EXPECT_EQ(Read("Log_3_PID_4242.log").count('\n'), 1);
    EXPECT_EQ(Read("Log_7_PID_4242.log").count('\n'), 2);
}

TEST_F(Log, LongTextIsCut) {
    QString text(SocketLog::kMaxText + 500, 'x');
    log.WriteSocketLog(text, 1, SocketLog::ErrorEX);
    const QByteArray line = Read("Log_3_PID_4242.log");
    EXPECT_LT(line.size(), SocketLog::kMaxText + 200);
    // The note carries the length of the whole text: 16384 + 500 = 16884.
    EXPECT_TRUE(line.contains("[... 16884 Zeichen]"));
}

TEST_F(Log, NamedLogFormat) {
    QString text = "\r\nsome text";
    log.WriteNamedLog(text, "Router");
    EXPECT_EQ(Read("Log__Router.log"), "\r\n03.01.2024 12:34:56:\r\nsome text\r\n");
    log.WriteNamedLog(text, "../escape");
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.log"));
}

TEST(LogFailure, UnwritableFolderDropsTheLine) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/SocketLog");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    FixedClock clock;
    SocketLog log(clock, dir.path() + "/SocketLog/", 1);
    QString text = "lost";
    log.WriteSocketLog(text, 1, SocketLog::Error); // no crash, no throw
    // The blocking file is still empty, so the line did not end up in it either.
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);
}

} // namespace
