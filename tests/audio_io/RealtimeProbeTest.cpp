#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "support/RealtimeProbe.h"

#if defined(__SANITIZE_ADDRESS__)
// The type checks' cache of the sanitizer tree's runtime.
extern "C" uintptr_t __ubsan_vptr_type_cache[128];
#endif

namespace velmora {

namespace {

struct TShape {
  virtual ~TShape() = default;
  virtual int Corners() const { return 0; }
};

struct TSquare : TShape {
  int Corners() const override { return 4; }
};

// A virtual call whose type check misses the runtime's cache (another
// thread's checks evict its entries at any time) makes system calls of the
// runtime's own: they are not the watched code's, while a call of its own
// still counts.
TEST(RealtimeProbe, CountsTheWatchedCallsButNotTheTypeChecksOfTheRuntime) {
  TSquare square;
  TShape* volatile shape = &square;
  int corners = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
#if defined(__SANITIZE_ADDRESS__)
    std::memset(__ubsan_vptr_type_cache, 0, sizeof __ubsan_vptr_type_cache);
#endif
    corners = shape->Corners();
    syscall(SYS_getpid);
    probe.End();
  });
  EXPECT_EQ(4, corners);
  if (!counts.mSystemCallsWatched) {
    GTEST_SKIP() << "system calls are not watched here";
  }
  EXPECT_EQ(1u, counts.mSystemCalls) << counts.mSystemCallsSeen;
}

}  // namespace

}  // namespace velmora
