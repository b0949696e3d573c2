#include "protocol/RefreshSchedule.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 Minute = 60000;

TEST(RefreshSchedule, CountsMinuteBoundariesFromTheFirstCheck) {
    RefreshSchedule s;
    const qint64 start = 5 * Minute + 59000; // one second before a boundary
    EXPECT_FALSE(s.Due(start, 2));
    EXPECT_FALSE(s.Due(start + 1000, 2)); // one boundary
    EXPECT_FALSE(s.Due(start + Minute, 2));
    EXPECT_TRUE(s.Due(start + Minute + 1000, 2));  // the second boundary
    EXPECT_FALSE(s.Due(start + Minute + 2000, 2)); // counting again from there
    EXPECT_TRUE(s.Due(start + 3 * Minute + 1000, 2));
}

TEST(RefreshSchedule, NoPeriodForgetsTheTime) {
    RefreshSchedule s;
    EXPECT_FALSE(s.Due(0, 0));
    EXPECT_FALSE(s.Running());
    s.Due(0, 10);
    EXPECT_TRUE(s.Running());
    EXPECT_FALSE(s.Due(20 * Minute, 0)); // logged out
    EXPECT_FALSE(s.Running());
    EXPECT_FALSE(s.Due(21 * Minute, 10)); // a new period counts from here
    EXPECT_TRUE(s.Due(31 * Minute, 10));
}

TEST(RefreshSchedule, AnAutomaticStateChangeRestartsTheCount) {
    RefreshSchedule s;
    s.Due(0, 1);
    s.Touch(61000);
    EXPECT_FALSE(s.Due(119000, 1));
    EXPECT_TRUE(s.Due(2 * Minute, 1));
}

} // namespace
