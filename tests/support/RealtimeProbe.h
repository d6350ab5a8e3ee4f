#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

// What real-time code must not do, counted over the stretches a test marks
// on a thread of its own: heap allocations (AllocationCounter), mutex locks
// (LockCounter; uncontended ones make no system call, so they are counted
// where they are taken) and system calls. System calls are watched through a seccomp
// listener; where the kernel refuses one, mSystemCallsWatched is false and
// only the other two count. Page faults (minor and major, from the thread's
// rusage) count as well: memory first touched on an audio thread; compare
// them only where kPageFaultsCounted (ThreadPageFaults.h) holds.
struct TRealtimeCounts {
  uint64_t mAllocations = 0;
  uint64_t mLocks = 0;
  uint64_t mSystemCalls = 0;
  uint64_t mPageFaults = 0;
  bool mSystemCallsWatched = false;
  // The first counted system calls: number, arguments and the return
  // addresses found on the calling thread's stack, for the failure message.
  std::string mSystemCallsSeen;
};

class TRealtimeProbe {
 public:
  // Runs body on a new thread; body calls Begin and End around the code to
  // watch (set-up before Begin is not counted).
  static TRealtimeCounts Run(const std::function<void(TRealtimeProbe&)>& body);

  void Begin();
  void End();

 private:
  TRealtimeProbe() = default;
  bool InstallListener();

  bool mMarked = false;
  uint64_t mAllocationsAtBegin = 0;
  uint64_t mLocksAtBegin = 0;
  uint64_t mPageFaultsAtBegin = 0;
  TRealtimeCounts mCounts;
};

}  // namespace velmora
