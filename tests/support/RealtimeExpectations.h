#pragma once

#include <gtest/gtest.h>

#include "support/RealtimeProbe.h"

namespace velmora {

// Nothing counted over a stretch an audio thread ran for the first time.
// The sanitizers' own bookkeeping makes system calls on a new thread, so
// those count only without them. `allowedLocks`: locks the stretch is known
// to take (a command queue's, when commands wait for the block).
inline void ExpectCleanOnNewThread(const TRealtimeCounts& counts, uint64_t allowedLocks = 0) {
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_LE(counts.mLocks, allowedLocks);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u) << counts.mSystemCallsSeen;
  }
#endif
}

// Nothing counted over a stretch of an audio thread that already ran.
inline void ExpectNothingCounted(const TRealtimeCounts& counts) {
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u) << counts.mSystemCallsSeen;
  }
}

}  // namespace velmora
