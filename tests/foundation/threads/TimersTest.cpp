#include "foundation/threads/Timers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/threads/LogCapture.h"

namespace velmora {

namespace {

TEST(Timers, HighResolutionCheckLogsOnceInTheProcess) {
  const bool checkedBefore = THighResolutionTimer::CheckDone();
  TLogCapture capture;
  THighResolutionTimer first;
  THighResolutionTimer second;
  const auto lines = TLogCapture::Taken();
  if (checkedBefore) {
    EXPECT_TRUE(lines.empty());
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Timer: Seems safe to use the 'QueryPerformance' counters...");
  }
  EXPECT_TRUE(THighResolutionTimer::CheckDone());
  EXPECT_EQ(THighResolutionTimer::Frequency(), 1000000000);
}

int64_t sFakeReading = 0;

TEST(Timers, AReadingSourceDrivesEveryHighResolutionTimerUntilRemoved) {
  sFakeReading = 5000000;
  THighResolutionTimer::SetReadingSource([] { return sFakeReading; });
  THighResolutionTimer timer;
  EXPECT_EQ(timer.ElapsedMs(), 0.0f);
  sFakeReading += 2500000;
  EXPECT_FLOAT_EQ(timer.ElapsedMs(), 2.5f);
  timer.Restart();
  EXPECT_EQ(timer.ElapsedMs(), 0.0f);
  THighResolutionTimer::SetReadingSource(nullptr);
  // Back on the monotonic clock, whose readings are far from the fake ones.
  EXPECT_GT(std::abs(timer.ElapsedMs()), 1.0f);
}

// The start's milliseconds are the millisecond clock's at that moment,
// whichever clock the timer reads; a reading source leaves them real.
TEST(Timers, TheStartsMillisecondsAreTheMillisecondClocks) {
  const uint64_t before = MillisecondClock();
  THighResolutionTimer timer;
  const uint64_t after = MillisecondClock();
  EXPECT_GE(timer.StartMilliseconds(), before);
  EXPECT_LE(timer.StartMilliseconds(), after);
  THighResolutionTimer::SetReadingSource([] { return int64_t(7); });
  timer.Restart();
  const uint64_t now = MillisecondClock();
  EXPECT_GE(timer.StartMilliseconds(), now);
  EXPECT_LE(timer.StartMilliseconds(), MillisecondClock());
  THighResolutionTimer::SetReadingSource(nullptr);
}

TEST(Timers, ElapsedTimeIsMonotonicAndStartsNearZero) {
  // Every bound comes from millisecond clock readings taken around the
  // timers, so a test thread preempted on a loaded machine stays within it.
  uint64_t before = MillisecondClock();
  TMillisecondTimer coarse;
  THighResolutionTimer fine;
  fine.Restart();
  const float justRestarted = fine.ElapsedMs();
  uint64_t after = MillisecondClock();
  EXPECT_GE(justRestarted, 0.0f);
  EXPECT_LE(justRestarted, float(after - before) + 1.0f);
  // The coarse timer started at most this much before the fine one.
  const float startGap = float(after - before) + 1.0f;

  float lastFine = fine.ElapsedMs();
  float lastCoarse = coarse.ElapsedMs();
  uint64_t lastClock = MillisecondClock();
  for (int i = 0; i < 100000; ++i) {
    const float nowFine = fine.ElapsedMs();
    const float nowCoarse = coarse.ElapsedMs();
    const uint64_t nowClock = MillisecondClock();
    ASSERT_GE(nowFine, lastFine);
    ASSERT_GE(nowCoarse, lastCoarse);
    ASSERT_GE(nowClock, lastClock);
    lastFine = nowFine;
    lastCoarse = nowCoarse;
    lastClock = nowClock;
  }
  // Both timers measured the same span, give or take the coarse one's
  // rounding to whole milliseconds.
  const float fineBefore = fine.ElapsedMs();
  const float coarseSpan = coarse.ElapsedMs();
  const float fineAfter = fine.ElapsedMs();
  EXPECT_GE(coarseSpan, fineBefore - 2.5f);
  EXPECT_LE(coarseSpan, fineAfter + startGap + 2.5f);

  before = MillisecondClock();
  coarse.Restart();
  const float coarseRestarted = coarse.ElapsedMs();
  after = MillisecondClock();
  EXPECT_GE(coarseRestarted, 0.0f);
  EXPECT_LE(coarseRestarted, float(after - before));
}

}  // namespace

}  // namespace velmora
