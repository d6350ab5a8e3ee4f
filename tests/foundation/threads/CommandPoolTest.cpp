#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "foundation/memory/Memory.h"
#include "foundation/memory/TestHeaps.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/FoundationInstance.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/ThreadPageFaults.h"

#include <mutex>
#include <optional>

namespace velmora {

namespace {

class TCommandPoolTest : public ::testing::Test {
 protected:
  TPtr<TCommandPoolAllocator> mpPool{new TCommandPoolAllocator};
  const size_t mBlock = mpPool->BlockSize();
};

class TSmallCommand : public TCommand {
 public:
  void Execute() override {}
  int64_t mPayload[4] = {};
};

class THugeCommand : public TCommand {
 public:
  void Execute() override {}
  char mPayload[70000] = {};
};

TEST_F(TCommandPoolTest, PreallocatesWholeBlocks) {
  EXPECT_GE(mBlock, 4096u);
  EXPECT_EQ(mpPool->BlockCount(), TCommandPoolAllocator::kPreallocatedBytes / mBlock);
}

TEST_F(TCommandPoolTest, RequestSizes) {
  const size_t blocks = mpPool->BlockCount();
  EXPECT_EQ(mpPool->Allocate(0), nullptr);
  EXPECT_EQ(mpPool->Allocate(mBlock - 15), nullptr) << "larger than a block's payload";
  EXPECT_EQ(mpPool->BlockCount(), blocks);

  // A small request splits a free chunk and leaves the rest free.
  void* small = mpPool->Allocate(8);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(TCommandPoolAllocator::ChunkSizeOf(small), -8);
  EXPECT_EQ(TCommandPoolAllocator::ChunkSizeOf(static_cast<char*>(small) + 8 + 16),
            static_cast<int32_t>(mBlock - 40));
  EXPECT_EQ(mpPool->BlockCount(), blocks);

  // A whole block's payload never fits a free chunk (which needs 16 bytes
  // more) and takes a new block whole.
  void* whole = mpPool->Allocate(mBlock - 16);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(mpPool->BlockCount(), blocks + 1);
  EXPECT_EQ(TCommandPoolAllocator::ChunkSizeOf(whole), -static_cast<int32_t>(mBlock - 16));
  TCommandPoolAllocator::Free(whole);
  TCommandPoolAllocator::Free(small);
  TCommandPoolAllocator::Free(nullptr);
}

TEST_F(TCommandPoolTest, NewBlockKeepsItsChunksInside) {
  // Requests whose rest would leave no room for a chunk header take the
  // whole new block; the rest's header must never land past its end.
  for (size_t n : {mBlock - 16, mBlock - 24, mBlock - 32, mBlock - 40}) {
    SCOPED_TRACE(n);
    TPtr<TCommandPoolAllocator> pool(new TCommandPoolAllocator);
    std::vector<void*> taken;
    // Fill the preallocated blocks first so that the request needs a new one.
    while (pool->BlockCount() == TCommandPoolAllocator::kPreallocatedBytes / mBlock) {
      taken.push_back(pool->Allocate(mBlock - 16 - 8));
    }
    void* last = taken.back();
    const int32_t size = TCommandPoolAllocator::ChunkSizeOf(last);
    EXPECT_EQ(size, -static_cast<int32_t>(mBlock - 16)) << "rest too small for a chunk";
    taken.push_back(pool->Allocate(n));
    // The block is walked again by later requests without leaving it.
    TCommandPoolAllocator::Free(last);
    void* again = pool->Allocate(8);
    EXPECT_NE(again, nullptr);
    taken.push_back(again);
    for (void* p : taken) TCommandPoolAllocator::Free(p);
    // Merging walks the fragmented blocks inside their bounds too.
    void* merged = pool->Allocate(mBlock - 64);
    EXPECT_NE(merged, nullptr);
    TCommandPoolAllocator::Free(merged);
  }
}

TEST_F(TCommandPoolTest, NeighbouringFreeChunksAreMerged) {
  void* a = mpPool->Allocate(64);
  void* b = mpPool->Allocate(96);
  void* c = mpPool->Allocate(32);  // in use behind them
  void* rest = mpPool->Allocate(mBlock - 16 - (64 + 16) - (96 + 16) - (32 + 16) - 16 - 8);
  ASSERT_EQ(TCommandPoolAllocator::BlockOf(rest), TCommandPoolAllocator::BlockOf(a));
  const size_t blocks = mpPool->BlockCount();
  TCommandPoolAllocator::Free(a);
  TCommandPoolAllocator::Free(b);
  // a + b + the header between them is exactly the merged payload: taken
  // whole, without a new block.
  void* merged = mpPool->Allocate(64 + 96);
  EXPECT_EQ(merged, a);
  EXPECT_EQ(TCommandPoolAllocator::ChunkSizeOf(merged), -(64 + 96 + 16));
  EXPECT_EQ(mpPool->BlockCount(), blocks);
  for (void* p : {merged, c, rest}) TCommandPoolAllocator::Free(p);
}

TEST_F(TCommandPoolTest, FullBlocksAreSkippedUntilSomethingIsFreed) {
  void* big = mpPool->Allocate(mBlock - 16 - 256);
  const auto* first = TCommandPoolAllocator::BlockOf(big);
  // Too large for the first block's rest: its walk fails and records the
  // largest free payload as its hint.
  void* other = mpPool->Allocate(1024);
  EXPECT_NE(TCommandPoolAllocator::BlockOf(other), first);
  EXPECT_EQ(TCommandPoolAllocator::HintOf(first), 256 - 16);
  TCommandPoolAllocator::Free(big);
  EXPECT_EQ(TCommandPoolAllocator::HintOf(first), -1);
  void* reused = mpPool->Allocate(1024);
  EXPECT_EQ(TCommandPoolAllocator::BlockOf(reused), first);
  TCommandPoolAllocator::Free(other);
  TCommandPoolAllocator::Free(reused);
}

// A free that lands while the pool's owner walks its block leaves the
// block to be searched again: a hint the walk took before that chunk came
// free would hide the block from requests it can serve until its next
// free. Chunks go back in a shuffled order from another thread while the
// owner keeps asking for a whole block's payload; once all are back, every
// block serves one again.
TEST_F(TCommandPoolTest, FreesDuringAWalkLeaveTheBlockSearched) {
  const size_t whole = mBlock - 2 * TCommandPoolAllocator::kHeaderSize;
  for (uint32_t round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TPtr<TCommandPoolAllocator> pool(
        new TCommandPoolAllocator(TCommandPoolAllocator::TGrowth::kByRefill));
    std::vector<void*> taken;
    const auto takeWholeBlocks = [&] {
      taken.clear();
      while (void* payload = pool->Allocate(whole)) taken.push_back(payload);
      for (void* payload : taken) TCommandPoolAllocator::Free(payload);
      return taken.size();
    };
    const size_t wholeBlocks = takeWholeBlocks();
    ASSERT_GT(wholeBlocks, 0u);
    std::vector<void*> chunks;
    while (void* chunk = pool->Allocate(8)) chunks.push_back(chunk);
    std::mt19937 random(round);
    for (size_t i = 0; i < chunks.size(); i += 64) {
      std::shuffle(chunks.begin() + i, chunks.begin() + std::min(i + 64, chunks.size()), random);
    }
    std::atomic<bool> freed{false};
    std::thread freer([&] {
      for (void* chunk : chunks) TCommandPoolAllocator::Free(chunk);
      freed.store(true);
    });
    while (!freed.load()) {
      TCommandPoolAllocator::Free(pool->Allocate(whole));
    }
    freer.join();
    EXPECT_EQ(takeWholeBlocks(), wholeBlocks);
  }
}

TEST(CommandPoolGlobalsTest, PoolByRole) {
  TFoundationInstance instance;
  TCommandPoolGlobals* pools = TCommandPoolGlobals::Instance();
  ASSERT_NE(pools, nullptr);
  const int32_t index = instance.Index();
  struct TCase {
    TThreadRole mRole;
    bool mWorker;
    const char* mPool;
  };
  const TCase cases[] = {
      {kThreadRoleNone, false, "shared"}, {kThreadRoleGui, false, "shared"},
      {kThreadRoleFile, false, "shared"}, {kThreadRoleAudio, false, "audio"},
      {kThreadRoleNone, true, "worker"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.mPool) + " " + std::to_string(c.mRole));
    std::thread([&] {
      TScopedInstanceContext context(index);
      TThreadManager* manager = TThreadManager::Instance();
      if (c.mWorker) manager->RegisterAudioSlaveThread();
      std::optional<TScopedThreadRole> role;
      if (c.mRole != kThreadRoleNone) role.emplace(c.mRole);
      auto* command = new TSmallCommand;
      ASSERT_NE(command, nullptr);
      const std::string pool = pools->AudioPool()->Owns(command)    ? "audio"
                               : pools->SharedPool()->Owns(command) ? "shared"
                               : (pools->WorkerPoolCount() > 0 && pools->WorkerPool(0)->Owns(command))
                                   ? "worker"
                                   : "none";
      if (c.mWorker && pools->WorkerPoolCount() == 0) {
        EXPECT_EQ(pool, "shared") << "no worker pools on one processor";
      } else {
        EXPECT_EQ(pool, c.mPool);
      }
      delete command;
      role.reset();
      if (c.mWorker) manager->UnregisterAudioSlaveThread();
    }).join();
  }
}

// A command that fills a pool block on its own.
class TBlockCommand : public TCommand {
 public:
  void Execute() override {}
  char mPayload[3000] = {};
};

TEST(CommandPoolGlobalsTest, AudioThreadsFaultInNoPoolPage) {
  // The pools of the Audio role and of a worker hold their memory written
  // before the first command: filling every preallocated block faults in
  // no page, while the other pools stay unwritten until used.
  DetectProcessorInfo((VelmoraTest::TempRoot() + "/no-such-cpu-folder").c_str(), 2);
  {
    TFoundationInstance instance;
    TCommandPoolGlobals* pools = TCommandPoolGlobals::Instance();
    const int32_t index = instance.Index();
    for (const bool worker : {false, true}) {
      SCOPED_TRACE(worker ? "worker" : "audio");
      std::thread([&] {
        TScopedInstanceContext context(index);
        TThreadManager* manager = TThreadManager::Instance();
        if (worker) manager->RegisterAudioSlaveThread();
        std::optional<TScopedThreadRole> role;
        if (!worker) role.emplace(kThreadRoleAudio);
        TCommandPoolAllocator* pool = worker ? pools->WorkerPool(0) : pools->AudioPool();
        // The path once unwatched, over the thread's stack too.
        delete new TBlockCommand;
        std::vector<TBlockCommand*> made(pool->BlockCount(), nullptr);
        const uint64_t before = ThreadPageFaults();
        for (TBlockCommand*& command : made) command = new TBlockCommand;
        const uint64_t faults = ThreadPageFaults() - before;
        for (TBlockCommand* command : made) {
          EXPECT_TRUE(pool->Owns(command));
          delete command;
        }
#if defined(__SANITIZE_THREAD__)
        // Its shadow of memory first touched faults in on its own.
        (void)faults;
#else
        EXPECT_EQ(faults, 0u);
#endif
        role.reset();
        if (worker) manager->UnregisterAudioSlaveThread();
      }).join();
    }
  }
  DetectProcessorInfo();
}

TEST(CommandPoolGlobalsTest, WorkerPoolsFollowTheProcessorCount) {
  const std::string missing = VelmoraTest::TempRoot() + "/no-such-cpu-folder";
  for (long processors : {1L, 3L}) {
    DetectProcessorInfo(missing.c_str(), processors);
    TFoundationInstance instance;
    EXPECT_EQ(TCommandPoolGlobals::Instance()->WorkerPoolCount(), processors < 2 ? 0 : processors);
  }
  DetectProcessorInfo();
}

TEST(CommandPoolGlobalsTest, CommandsThatCannotBeServedAreNull) {
  TFoundationInstance instance;
  EXPECT_EQ(new THugeCommand, nullptr) << "larger than a pool block";
  const int32_t index = instance.Index();
  std::thread([] {
    EXPECT_EQ(new TSmallCommand, nullptr) << "a thread of no instance has no pools";
  }).join();
  std::thread([index] {
    TScopedInstanceContext context(index);
    TSmallCommand* command = new TSmallCommand;
    EXPECT_NE(command, nullptr);
    delete command;
  }).join();
}

// The pools of the audio threads never touch the heap themselves: the
// allocation that reaches a pool's last blocks asks the GUI role for more
// while room is left, once until the request ran, and a pool without room
// gives null, allocating and throwing nothing, also with the heap and its
// reserve gone; each such null is counted. A refill the heap refuses adds
// nothing and lets the pool ask again; one it serves adds its blocks.
TEST(CommandPoolGlobalsTest, AudioThreadPoolsGrowInTheGuiRoleOnly) {
  DetectProcessorInfo((VelmoraTest::TempRoot() + "/no-such-cpu-folder").c_str(), 2);
  {
    TFoundationInstance instance;
    TCommandPoolGlobals& pools = *TCommandPoolGlobals::Instance();
    const int32_t index = instance.Index();
    struct TCase {
      const char* mName;
      bool mWorker;
    };
    for (const TCase& c : {TCase{"audio", false}, TCase{"worker", true}}) {
      SCOPED_TRACE(c.mName);
      TCommandPoolAllocator& pool = c.mWorker ? *pools.WorkerPool(0) : *pools.AudioPool();
      const size_t blocks = pool.BlockCount();
      const uint64_t refusals = pool.RefusalCount();
      std::vector<TSmallCommand*> made;
      made.reserve(20000);
      // Its pages mapped in here, so that only the pool's can fault below.
      made.resize(made.capacity());
      made.clear();
      // Fills the pool on a thread of its own; the heap calls it made, and
      // how many commands it made after it asked for a refill.
      struct TFill {
        uint64_t mAllocations = 0;
        size_t mMadeAfterAsking = 0;
        uint64_t mPageFaults = 0;
      };
      const auto fill = [&](bool exhausted) {
        TFill result;
        std::thread([&] {
          TScopedInstanceContext context(index);
          TThreadManager& threads = *TThreadManager::Instance();
          if (c.mWorker) threads.RegisterAudioSlaveThread();
          std::optional<TScopedThreadRole> role;
          if (!c.mWorker) role.emplace(kThreadRoleAudio);
          std::optional<TExhaustedMemoryScope> memory;
          if (exhausted) memory.emplace();
          const bool askedBefore = pool.IsRefillRequested();
          const uint64_t before = AllocationCounter::ThreadCount();
          const uint64_t faultsBefore = ThreadPageFaults();
          // Bounded for a pool that grew on the spot.
          while (made.size() < made.capacity()) {
            TSmallCommand* command = new TSmallCommand;
            if (!command) break;
            made.push_back(command);
            result.mMadeAfterAsking += askedBefore || pool.IsRefillRequested() ? 1 : 0;
          }
          result.mAllocations = AllocationCounter::ThreadCount() - before;
          result.mPageFaults = ThreadPageFaults() - faultsBefore;
          memory.reset();
          role.reset();
          if (c.mWorker) threads.UnregisterAudioSlaveThread();
        }).join();
        return result;
      };
      const TFill first = fill(false);
      EXPECT_EQ(first.mAllocations, 0u);
      EXPECT_EQ(pool.BlockCount(), blocks);
      EXPECT_TRUE(pool.IsRefillRequested());
      EXPECT_EQ(pool.RefusalCount(), refusals + 1);
      // Asked with about the last kRefillBlocks blocks' room left.
      EXPECT_GE(first.mMadeAfterAsking,
                made.size() * (TCommandPoolAllocator::kRefillBlocks - 1) / blocks);
      const size_t full = made.size();

      {
        TExhaustedMemoryScope memory;
        ProcessPendingCommands();
      }
      EXPECT_EQ(pool.BlockCount(), blocks);
      EXPECT_FALSE(pool.IsRefillRequested());
      const TFill refused = fill(true);
      EXPECT_EQ(refused.mAllocations, 0u);
      EXPECT_EQ(made.size(), full);
      EXPECT_TRUE(pool.IsRefillRequested());
      EXPECT_EQ(pool.RefusalCount(), refusals + 2);

      ProcessPendingCommands();
      EXPECT_EQ(pool.BlockCount(), blocks + TCommandPoolAllocator::kRefillBlocks);
      const TFill grown = fill(false);
      EXPECT_EQ(grown.mAllocations, 0u);
      EXPECT_GT(made.size(), full);
      EXPECT_EQ(pool.BlockCount(), blocks + TCommandPoolAllocator::kRefillBlocks);
#if !defined(__SANITIZE_THREAD__)
      // The GUI role mapped the added blocks in as well.
      EXPECT_EQ(grown.mPageFaults, 0u);
#endif
      for (TSmallCommand* command : made) delete command;
    }
  }
  DetectProcessorInfo();
}

TEST(CommandPoolGlobalsTest, WorkersAllocateWhileOthersFree) {
  // Each worker allocates only from its own pool; the commands are freed by
  // another thread while the workers go on allocating.
  DetectProcessorInfo((VelmoraTest::TempRoot() + "/no-such-cpu-folder").c_str(), 4);
  {
    TFoundationInstance instance;
    const int32_t index = instance.Index();
    constexpr int kWorkers = 3;
    constexpr int kCommands = 2000;
    std::vector<TSmallCommand*> made[kWorkers];
    std::atomic<int> producedBatches{0};
    std::vector<std::thread> workers;
    std::mutex handOver;
    std::vector<TSmallCommand*> toFree;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        TScopedInstanceContext context(index);
        TThreadManager::Instance()->RegisterAudioSlaveThread();
        for (int i = 0; i < kCommands; ++i) {
          auto* command = new TSmallCommand;
          if (!command) {
            // Counted all the same, so that the freer ends.
            ADD_FAILURE() << "worker " << w << " found no room after " << i;
            break;
          }
          command->mPayload[0] = w;
          std::lock_guard<std::mutex> lock(handOver);
          toFree.push_back(command);
        }
        // Each keeps its pool until all are done: a later worker would take
        // over the index, and with it the commands not freed yet, in a pool
        // that can't grow on the spot.
        ++producedBatches;
        while (producedBatches.load() != kWorkers) {
          std::this_thread::yield();
        }
        TThreadManager::Instance()->UnregisterAudioSlaveThread();
      });
    }
    std::thread freer([&] {
      for (;;) {
        std::vector<TSmallCommand*> batch;
        const bool done = producedBatches.load() == kWorkers;
        {
          std::lock_guard<std::mutex> lock(handOver);
          batch.swap(toFree);
        }
        for (TSmallCommand* command : batch) delete command;
        if (done && batch.empty()) break;
      }
    });
    for (auto& worker : workers) worker.join();
    freer.join();
  }
  DetectProcessorInfo();
}

}  // namespace
}  // namespace velmora
