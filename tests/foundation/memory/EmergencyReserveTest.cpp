#include "foundation/memory/EmergencyReserve.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {

namespace {

constexpr int32_t kArea = TEmergencyReserve::kAreaSize;

int sFirstUseCalls = 0;
void CountFirstUse() { ++sFirstUseCalls; }

// A reserve over storage of its own, so every test starts from a fresh area
// and an unwarned state.
class EmergencyReserve : public ::testing::Test {
 protected:
  void SetUp() override { sFirstUseCalls = 0; }

  struct TAlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }
  };
  std::unique_ptr<uint8_t[], TAlignedDelete> mStorage{
      new (std::align_val_t(16)) uint8_t[TEmergencyReserve::kStorageSize]};
  TEmergencyReserve mReserve{mStorage.get(), CountFirstUse};

  int32_t OffsetOf(const void* block) const { return mReserve.HeaderOffsetOf(block); }

  // Walks the headers the way the allocator does; a sound layout ends
  // exactly where the first header's claim ends.
  int32_t WalkEnd() const {
    int32_t offset = 0;
    while (offset < kArea) {
      const int32_t header = mReserve.HeaderAt(offset);
      if (header == 0) return -1;
      offset += (header < 0 ? -header : header) + 4;
    }
    return offset;
  }
};

TEST_F(EmergencyReserve, FreshAreaIsOneFreeBlockOfFFCBytes) {
  mReserve.Init(nullptr);
  EXPECT_EQ(mReserve.HeaderAt(0), kArea);
  const uint8_t* bytes = static_cast<const uint8_t*>(mReserve.AllocBlock(kArea - 4)) ;
  ASSERT_NE(bytes, nullptr);
  for (int32_t i = 0; i < kArea - 4; i += 4093) ASSERT_EQ(bytes[i], 0xFC) << i;
  EXPECT_EQ(WalkEnd(), kArea + 4);
}

// Laid out, the area costs one page of resident memory; its fill waits for
// the first block, as a process that never runs short never needs it.
TEST(EmergencyReserveResidency, TheFillWaitsForTheFirstBlock) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t length = (TEmergencyReserve::kStorageSize + page - 1) / page * page;
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  // Where huge pages are always on, the first touch would map 2 MiB at once.
  ASSERT_EQ(madvise(mapped, length, MADV_NOHUGEPAGE), 0);
  auto* storage = static_cast<uint8_t*>(mapped);
  const auto residentPages = [&] {
    std::vector<unsigned char> pages(length / page);
    EXPECT_EQ(mincore(storage, length, pages.data()), 0);
    size_t count = 0;
    for (unsigned char flags : pages) count += flags & 1;
    return count;
  };
  {
    TEmergencyReserve reserve(storage, nullptr);
    reserve.Init(nullptr);
    EXPECT_EQ(reserve.HeaderAt(0), kArea);
    EXPECT_LE(residentPages(), 1u);
    const uint8_t* bytes = static_cast<const uint8_t*>(reserve.Alloc(kArea / 2));
    ASSERT_NE(bytes, nullptr);
    EXPECT_GE(residentPages(), size_t(kArea) / page);
    for (int32_t i = 0; i < kArea / 2; i += 4093) ASSERT_EQ(bytes[i], 0xFC) << i;
  }
  munmap(mapped, length);
}

TEST_F(EmergencyReserve, FirstBlockIsSplitFromTheArea) {
  void* block = mReserve.AllocBlock(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(OffsetOf(block), 0);
  EXPECT_EQ(mReserve.HeaderAt(0), -100);
  EXPECT_EQ(mReserve.HeaderAt(104), kArea - 104);
  EXPECT_TRUE(mReserve.Contains(block));
  EXPECT_FALSE(mReserve.Contains(static_cast<uint8_t*>(block) - 8));
  EXPECT_EQ(mReserve.AllocBlock(0), nullptr);
}

// A freed block of the request plus `extra` bytes sits in front of a used
// blocker; the next request either takes it or walks past it.
TEST_F(EmergencyReserve, FreeBlockNeedsTheRequestPlusFourBytes) {
  struct TCase {
    int32_t mExtra;
    bool mTaken;
    int32_t mHeaderAfterTake;  // header at offset 0 while the block is used
  } const cases[] = {
      {0, false, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0},
      {4, true, -(64 + 4)},  // handed out whole, the four spare bytes with it
      {5, true, -64},        // split: a free block of 1 byte remains
      {40, true, -64},
  };
  constexpr int32_t kRequest = 64;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mExtra);
    TEmergencyReserve reserve(mStorage.get(), nullptr);
    void* hole = reserve.AllocBlock(kRequest + c.mExtra);
    void* blocker = reserve.AllocBlock(8);
    ASSERT_NE(blocker, nullptr);
    reserve.Free(hole);

    void* block = reserve.AllocBlock(kRequest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block == hole, c.mTaken);
    if (!c.mTaken) continue;
    EXPECT_EQ(reserve.HeaderAt(0), c.mHeaderAfterTake);
    if (c.mExtra > 4) {
      EXPECT_EQ(reserve.HeaderAt(4 + kRequest), c.mExtra - 4);
    }
    // Freeing gives back what the header recorded.
    reserve.Free(block);
    EXPECT_EQ(reserve.HeaderAt(0), c.mExtra == 4 ? kRequest + 4 : kRequest);
  }
}

TEST_F(EmergencyReserve, AdjacentFreeBlocksMergeWhenAnAllocationReachesThem) {
  void* a = mReserve.AllocBlock(40);
  void* b = mReserve.AllocBlock(60);
  void* c = mReserve.AllocBlock(8);
  ASSERT_NE(c, nullptr);
  mReserve.Free(a);
  mReserve.Free(b);
  // Freeing alone does not merge.
  EXPECT_EQ(mReserve.HeaderAt(0), 40);
  EXPECT_EQ(mReserve.HeaderAt(44), 60);

  // Too large for the merged block: the walk merges it and moves on.
  void* large = mReserve.AllocBlock(200);
  EXPECT_GT(OffsetOf(large), OffsetOf(c));
  EXPECT_EQ(mReserve.HeaderAt(0), 40 + 60 + 4);

  // Exactly the merged size minus the header's four: handed out whole.
  void* merged = mReserve.AllocBlock(40 + 60);
  EXPECT_EQ(merged, a);
  EXPECT_EQ(mReserve.HeaderAt(0), -(40 + 60 + 4));
  EXPECT_EQ(WalkEnd(), kArea + 4);
}

TEST_F(EmergencyReserve, FirstUseWarnsOnceAndGivesTheCushionBack) {
  mReserve.Init(std::malloc(64));
  EXPECT_TRUE(mReserve.HoldsCushion());
  EXPECT_FALSE(mReserve.Warned());

  // The first call warns even though nothing can fit.
  EXPECT_EQ(mReserve.Alloc(size_t(kArea) * 2), nullptr);
  EXPECT_TRUE(mReserve.Warned());
  EXPECT_FALSE(mReserve.HoldsCushion());
  EXPECT_EQ(sFirstUseCalls, 1);

  // Emptied and refilled: still no second warning.
  std::vector<void*> blocks;
  while (void* block = mReserve.Alloc(100000)) blocks.push_back(block);
  EXPECT_GT(blocks.size(), 40u);
  for (void* block : blocks) mReserve.Free(block);
  EXPECT_NE(mReserve.Alloc(kArea / 2), nullptr);
  EXPECT_EQ(sFirstUseCalls, 1);
  EXPECT_EQ(WalkEnd(), kArea + 4);
}

TEST_F(EmergencyReserve, BlocksAreSixteenByteAligned) {
  for (size_t size = 1; size < 300; size += 7) {
    auto* block = static_cast<uint8_t*>(mReserve.Alloc(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    std::memset(block, 0x11, size);
    if (size % 3 == 0) mReserve.Free(block);
  }
  EXPECT_EQ(WalkEnd(), kArea + 4);
}

TEST_F(EmergencyReserve, ReallocCopiesTheSmallerSizeAndFreesTheOldBlock) {
  auto* small = static_cast<uint8_t*>(mReserve.Alloc(16));
  const int32_t oldSize = -mReserve.HeaderAt(OffsetOf(small));
  std::memset(small, 0xAB, oldSize);

  auto* grown = static_cast<uint8_t*>(mReserve.Realloc(small, 200));
  ASSERT_NE(grown, nullptr);
  EXPECT_GT(mReserve.HeaderAt(OffsetOf(small)), 0) << "old block freed";
  for (int32_t i = 0; i < oldSize; ++i) ASSERT_EQ(grown[i], 0xAB) << i;
  // Only the old block's bytes were copied; the rest is the fresh fill.
  for (int32_t i = oldSize; i < 200; ++i) ASSERT_EQ(grown[i], 0xFC) << i;

  grown[0] = 0x5A;
  auto* shrunk = static_cast<uint8_t*>(mReserve.Realloc(grown, 8));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk[0], 0x5A);

  // Nothing fits: the old block is kept.
  EXPECT_EQ(mReserve.Realloc(shrunk, size_t(kArea) + 1), nullptr);
  EXPECT_LT(mReserve.HeaderAt(OffsetOf(shrunk)), 0);
  // Size 0 frees.
  EXPECT_EQ(mReserve.Realloc(shrunk, 0), nullptr);
  EXPECT_GT(mReserve.HeaderAt(OffsetOf(shrunk)), 0);
}

TEST_F(EmergencyReserve, FreeingAFreeBlockAgainChangesNothing) {
  void* a = mReserve.AllocBlock(28);
  mReserve.AllocBlock(28);
  mReserve.Free(a);
  mReserve.Free(a);
  EXPECT_EQ(mReserve.HeaderAt(0), 28);
}

TEST_F(EmergencyReserve, ThreadsShareTheReserveSafely) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      std::vector<uint8_t*> held;
      for (int i = 0; i < 2000; ++i) {
        auto* block = static_cast<uint8_t*>(mReserve.Alloc(16 + (i * 37 + t) % 500));
        ASSERT_NE(block, nullptr);
        block[0] = static_cast<uint8_t>(t);
        held.push_back(block);
        if (held.size() > 20) {
          ASSERT_EQ(held.front()[0], t);
          mReserve.Free(held.front());
          held.erase(held.begin());
        }
      }
      for (uint8_t* block : held) mReserve.Free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sFirstUseCalls, 1);
  EXPECT_EQ(WalkEnd(), kArea + 4);
  // Everything was freed: one allocation merges the area back into one.
  EXPECT_NE(mReserve.AllocBlock(kArea - 4), nullptr);
}

}  // namespace

}  // namespace velmora
