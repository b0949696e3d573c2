/*
 * Tests that one program per folder counts as the first, and that signals reach ordinary code.
 * Acquire takes a lock in the folder; a later instance that fails to get it asks the first, over a
 * socket, to come to the front. When the folder cannot support a lock, starting wins over being
 * single. The signal test raises real signals and expects the callback from the event loop.
 */
#include "platform/Clock.h"
#include "platform/Pump.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

TEST(SingleInstance, TheSecondAsksTheFirstToComeToTheFront) {
    QTemporaryDir dir;
    Clock clock;
    Pump pump(clock);
    int fronts = 0;
    {
        // The inner scope ends the first instance, which releases the lock for the start below.
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.Acquire());
        first.OnFront([&] { ++fronts; });
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.Acquire());
        // The first answers from the event loop, the second waits on its own.
        EXPECT_TRUE(second.AskFirstToFront(2000));
        EXPECT_TRUE(pump.WaitUntil([&] { return fronts == 1; }, 5000));
    }
    // Released with the first: a new start is first again, even over the
    // socket file a crashed instance would leave.
    QFile stale(dir.filePath("quorvel-dovadarav.socket"));
    // A plain file now occupies the socket's name, and Acquire must cope with it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance again(dir.path());
    EXPECT_TRUE(again.Acquire());
}

TEST(SingleInstance, ALockOfADeadInstanceOrNoLockAtAllDoesNotStopTheStart) {
    QTemporaryDir dir;
    QFile lock(dir.filePath("quorvel-dovadarav.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock names a process number, a program and this host. No Linux process has a number as
    // high as INT32_MAX, so the owner counts as dead.
    lock.write(QByteArray::number(INT32_MAX) + "\nQVLDovadarav\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance afterCrash(dir.path());
    EXPECT_TRUE(afterCrash.Acquire());

    // Folders cannot be created under /proc, so no lock file is possible there.
    SingleInstance nowhere("/proc/no-such-folder");
    EXPECT_TRUE(nowhere.Acquire());
}

TEST(SingleInstance, AFolderOthersCanWriteIsNotTrusted) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::WriteOther |
                                                      QFile::ExeOther | QFile::ReadOther));
    // Another user could have made the lock: it would stop every start.
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.Acquire());
    SingleInstance second(dir.path());
    // Both instances succeed because no lock is used in such a folder, as the missing file below
    // confirms.
    EXPECT_TRUE(second.Acquire());
    EXPECT_FALSE(QFile::exists(dir.filePath("quorvel-dovadarav.lock")));
}

TEST(SingleInstance, AskingWithoutARunningInstanceFailsQuickly) {
    QTemporaryDir dir;
    SingleInstance lonely(dir.path());
    EXPECT_FALSE(lonely.AskFirstToFront(500));
}

TEST(UnixSignals, ASignalBecomesACallOnTheEventLoop) {
    Clock clock;
    Pump pump(clock);
    QList<int> got;
    {
        // Must exist before the signals are raised, since their default action ends the process.
        // It is destroyed before got, which its callback refers to.
        UnixSignals watcher({SIGHUP, SIGINT}, [&](int sig) { got << sig; });
        ::raise(SIGHUP);
        ::raise(SIGINT);
        EXPECT_TRUE(got.isEmpty()); // not inside the handler
        EXPECT_TRUE(pump.WaitUntil([&] { return got.size() == 2; }, 5000));
    }
    EXPECT_EQ(got, (QList<int>{SIGHUP, SIGINT}));
}

} // namespace
