/*
 * Checks the counter that allocation tests rely on, by reading it before and after a known
 * allocation and comparing the difference. One test goes through the C and C++ ways to allocate on
 * the calling thread. The other uses two events to confine a second thread's allocations to a
 * measured window, which tells the thread count from the process count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "foundation/memory/Memory.h"
#include "foundation/threads/Lock.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

// Keeps the compiler from dropping an allocation whose block goes unused.
void* Escape(void* block) {
  // The empty assembly takes the pointer as input and claims to touch memory, so the compiler must
  // treat the block as used and keep the allocation.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// An alignment of 64 exceeds what plain operator new promises, so `new TWide` goes to the aligned
// overload.
struct alignas(64) TWide {
  char mBytes[64];
};

// The counter behind every "allocates nothing" test sees each way into the
// heap, in this build type as in the others.
TEST(AllocationCounter, SeesEveryAllocationFunctionOnTheCallingThread) {
  const struct {
    const char* mName;
    std::function<void()> mAllocate;
  } cases[] = {
      {"malloc", [] { std::free(Escape(std::malloc(24))); }},
      {"calloc", [] { std::free(Escape(std::calloc(3, 8))); }},
      {"realloc", [] { std::free(Escape(std::realloc(nullptr, 24))); }},
      {"aligned_alloc", [] { std::free(Escape(std::aligned_alloc(64, 128))); }},
      {"posix_memalign",
       [] {
         void* pBlock = nullptr;
         EXPECT_EQ(posix_memalign(&pBlock, 64, 128), 0);
         std::free(Escape(pBlock));
       }},
      {"new", [] { delete static_cast<int*>(Escape(new int(1))); }},
      {"aligned new", [] { delete static_cast<TWide*>(Escape(new TWide())); }},
      {"std::string", [] { std::string text(100, 'x'); Escape(text.data()); }},
      {"MemAlloc", [] { MemFree(Escape(MemAlloc("AllocationCounterTest", 24))); }},
  };
  for (const auto& test : cases) {
    const uint64_t before = AllocationCounter::ThreadCount();
    const uint64_t beforeAll = AllocationCounter::Count();
    test.mAllocate();
    // Lower bounds, since one call may reach the heap more than once.
    EXPECT_GE(AllocationCounter::ThreadCount() - before, 1u) << test.mName;
    EXPECT_GE(AllocationCounter::Count() - beforeAll, 1u) << test.mName;
  }
}

TEST(AllocationCounter, AnotherThreadsAllocationsCountForTheProcessOnly) {
  TThreadEvent start;
  TThreadEvent done;
  std::thread other([&] {
    // Waiting here keeps the cost of creating the thread out of the window, which opens once both
    // counts are read.
    start.Wait(-1);
    for (int i = 0; i < 10; ++i) std::free(Escape(std::malloc(24)));
    done.Signal();
  });
  const uint64_t before = AllocationCounter::ThreadCount();
  const uint64_t beforeAll = AllocationCounter::Count();
  start.Signal();
  done.Wait(-1);
  // Exact equality also requires that Signal and Wait allocate nothing on this thread.
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  EXPECT_GE(AllocationCounter::Count() - beforeAll, 10u);
  other.join();
}

}  // namespace

}  // namespace velmora
