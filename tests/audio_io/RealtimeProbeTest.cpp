#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

// Checked nowhere else: the runtime has not seen its type yet.
struct TTriangle : TShape {
  int Corners() const override { return 3; }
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

// A test may use up every descriptor so that no file can be opened. A type
// check that misses the runtime's cache meanwhile must still pass a sound
// object, and leave the checked code's errno as it was.
TEST(RealtimeProbe, TypeChecksPassSoundObjectsWhileNoDescriptorIsFree) {
  TTriangle triangle;
  TShape* volatile shape = &triangle;
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &before));
  const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  const rlimit none{rlim_t(lowestFree), before.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
  const int opened = open("/dev/null", O_RDONLY | O_CLOEXEC);
#if defined(__SANITIZE_ADDRESS__)
  std::memset(__ubsan_vptr_type_cache, 0, sizeof __ubsan_vptr_type_cache);
#endif
  errno = ENOENT;
  const int corners = static_cast<const TTriangle*>(shape)->Corners();
  const int errnoAfter = errno;
  setrlimit(RLIMIT_NOFILE, &before);
  if (opened >= 0) close(opened);
  EXPECT_EQ(-1, opened) << "the limit left a descriptor free";
  EXPECT_EQ(3, corners);
  EXPECT_EQ(ENOENT, errnoAfter);
}

}  // namespace

}  // namespace velmora
