#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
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

// Runs `round` three times on a new audio thread of the current instance
// and counts the last two: the first meets what a new thread meets once.
// The test thread's own audio role steps aside meanwhile.
inline TRealtimeCounts CountWarmAudioRounds(std::unique_ptr<TScopedThreadRole>& audioRole,
                                            const std::function<void()>& round) {
  const int32_t instance = CurrentInstanceIndex();
  audioRole.reset();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t pass = 0; pass < 3; ++pass) {
      if (pass == 1) {
        probe.Begin();
      }
      round();
    }
    probe.End();
  });
  audioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  return counts;
}

}  // namespace velmora
