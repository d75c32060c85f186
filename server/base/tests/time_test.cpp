// Millisecond and second clocks, the interval timer under the movable
// clock, the fixed local zone and the date formatter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zTime.h"

namespace {

// Leaves the clock as it found it.
struct ClockTest : ::testing::Test {
  void TearDown() override { zClock::reset(); }
};

// The zone is fixed on the first use in a process: these run in a child.
int zoneTextIs(const char* tz, const char* text) {
  setenv("TZ", tz, 1);
  return zRTime::getLocalTZ() == text ? 0 : 1;
}

TEST(LocalZoneDeathTest, TextOfTheFixedZone) {
  EXPECT_EXIT(exit(zoneTextIs("CST-8", "CST-8")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exit(zoneTextIs("UTC0", "UTC0")), ::testing::ExitedWithCode(0), "");
  // Offsets that are not whole hours lose their minutes.
  EXPECT_EXIT(exit(zoneTextIs("IST-5:30", "IST-5")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exit(zoneTextIs("EST5", "EST5")), ::testing::ExitedWithCode(0), "");
}

int epochInUtc8() {
  setenv("TZ", "CST-8", 1);
  struct tm tv;
  zRTime::getLocalTime(tv, 0);
  std::string buf;
  singleton_default<zDateFormat>::instance().format("%Y-%m-%d %H:%M:%S", 0, buf);
  bool ok = tv.tm_year == 70 && tv.tm_mon == 0 && tv.tm_mday == 1 && tv.tm_hour == 8 &&
            tv.tm_min == 0 && tv.tm_sec == 0 && buf == "1970-01-01 08:00:00" &&
            zRTime::getTimezone() == -28800 && Ostrel::localZoneId() == "GMT+08:00";
  return ok ? 0 : 1;
}

TEST(LocalZoneDeathTest, EpochInUtcPlus8) {
  EXPECT_EXIT(exit(epochInUtc8()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClockTest, RealTimeValues) {
  // past first: a millisecond that ticks between the two lies after it.
  zRTime past(-500);
  zRTime now;
  EXPECT_TRUE(past < now);
  EXPECT_GE(past.elapse(now), 500u);
  EXPECT_LT(past.elapse(now), 1500u);
  EXPECT_EQ(now.elapse(past), 0u);
  zRTime moved = past;
  moved.addDelay(500);
  EXPECT_TRUE(past <= moved);
  moved.addDelay(-1000);
  EXPECT_TRUE(moved < past);
}

TEST_F(ClockTest, ForwardMovesEveryClock) {
  zRTime before;
  zTime tbefore;
  zClock::forward(3600 * 1000LL);
  zRTime after;
  zTime tafter;
  EXPECT_GE(before.elapse(after), 3600u * 1000u);
  EXPECT_GE(tbefore.elapse(tafter), 3600);
  zClock::reset();
  EXPECT_EQ(zClock::offset(), 0);
}

TEST_F(ClockTest, SecondsClockElapse) {
  zClock::forward(60 * 1000);
  zTime ahead;
  zClock::forward(-60 * 1000);
  // A second of the clock may tick between two readings.
  const time_t toNow = ahead.elapse();
  EXPECT_TRUE(toNow == -60 || toNow == -59) << toNow;
  zTime now;
  EXPECT_EQ(ahead.elapse(now), 0);
  const time_t toAhead = now.elapse(ahead);
  EXPECT_TRUE(toAhead == 60 || toAhead == 59) << toAhead;
  zTime copy;
  copy = ahead;
  EXPECT_EQ(copy.sec(), ahead.sec());
  EXPECT_EQ(copy.getHour(), ahead.getHour());
}

TEST_F(ClockTest, TimerUnderTheMovableClock) {
  Timer timer(5);
  // Each step: move the clock by ms, then test the timer.
  struct { long long ms; bool due; } steps[] = {
      {0, true},      // due at once
      {4999, false},  // 4.999 s after the successful test
      {1, true},      // 5 s after it
      {7000, true},   // late: due, and the next period counts from here
      {4999, false},
      {1, true},
      {0, false},
  };
  int i = 0;
  for (const auto& s : steps) {
    zClock::forward(s.ms);
    EXPECT_EQ(timer(zRTime()), s.due) << "step " << i;
    ++i;
  }
}

TEST_F(ClockTest, TimerWithLongIntervals) {
  // The 300 s keep-alive and the 1800 s rules run in milliseconds of test time.
  for (int seconds : {60, 100, 300, 1800}) {
    Timer timer(seconds);
    EXPECT_TRUE(timer(zRTime()));
    zClock::forward(seconds * 1000LL - 1);
    EXPECT_FALSE(timer(zRTime()));
    zClock::forward(1);
    EXPECT_TRUE(timer(zRTime()));
  }
}

TEST(DateFormat, OneFormatterPerPattern) {
  zDateFormat df;
  std::string a, b;
  df.format("%Y%m%d", 86400 * 365, a);
  df.format("%Y%m%d", 86400 * 365, b);
  EXPECT_EQ(df.size(), 1u);
  EXPECT_EQ(a, b);
  df.format("%Y%m", 0, b);
  EXPECT_EQ(df.size(), 2u);
  // The text follows the fixed local zone.
  time_t t = 1718172187;  // 2024-06-12 06:03:07 UTC
  struct tm tv;
  zRTime::getLocalTime(tv, t);
  char expect[32];
  strftime(expect, sizeof(expect), "%Y%m%d%H%M%S", &tv);
  EXPECT_EQ(df.format("%Y%m%d%H%M%S", t, a), expect);
}

}  // namespace
