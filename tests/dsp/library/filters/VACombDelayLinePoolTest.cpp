/*
 * Checks where comb filters get their two delay-line rings. On a thread registered to an instance
 * a comb draws blocks from that instance's pool; on the plain test thread it takes heap lines.
 * Taking blocks can ask the GUI role for a refill, which the Audio role then adds, while a pool
 * with nothing free allocates on the spot and logs it. The tests read this back through the pool's
 * counters, the log file and an allocation counter, and a refill moves on only when a test calls
 * ProcessCommandsAs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/filters/VAFilters.h"
#include "foundation/system/Log.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DspTest::TAudioBase;
using DspTest::TAudioThreadScope;

constexpr char kEmergencyLine[] =
    "VAFilters: Running out of preallocated delay-lines. Doing a forced emergency alloc...";

// mBase is built before SetUp installs the log and destroyed after TearDown removes it, so nothing
// it logs at either end reaches the counted file.
class VACombDelayLinePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = VelmoraTest::CurrentTestFolder("comb-pool-");
    SetLog(new TLog(VelmoraTest::Text(mFolder), TString(u"Log.txt")));
  }
  void TearDown() override { SetLog(nullptr); }

  // Counts by substring, so whatever the log puts around the message does not matter. The file is
  // read while the log is still installed, so a message has to be in the file once the call that
  // logged it has returned.
  int EmergencyLines() const {
    const std::string log = VelmoraTest::ReadFileText(mFolder + "Log.txt");
    int count = 0;
    for (size_t at = log.find(kEmergencyLine); at != std::string::npos;
         at = log.find(kEmergencyLine, at + 1))
      ++count;
    return count;
  }

  // Builds combs on a thread of the instance, as its Audio thread or as an
  // audio worker.
  void BuildOnAudioThread(std::vector<std::unique_ptr<TVACombFilter>>& combs, int count,
                          bool worker = false) {
    // Joining at once keeps the captured references valid and lets the caller use the new combs
    // straight away. The scope ends with the thread, but the combs live on in the vector.
    std::thread([&] {
      TAudioThreadScope audio(mBase.Index(), worker);
      for (int i = 0; i < count; ++i) combs.push_back(std::make_unique<TVACombFilter>());
    }).join();
  }

  std::string mFolder;
  TAudioBase mBase;
};

TEST_F(VACombDelayLinePoolTest, StartsWithTwelveFreeBlocks) {
  // Twelve blocks serve six combs, at one block for each of the two channels.
  EXPECT_EQ(mBase.Pool().BlockCount(), 12);
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
  EXPECT_FALSE(mBase.Pool().IsRefillPending());
}

TEST_F(VACombDelayLinePoolTest, CombsBuiltElsewhereTakeHeapLines) {
  TVACombFilter comb;
  EXPECT_FALSE(comb.IsPooled());
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < TVACombFilter::kRingSize; i += 997) EXPECT_EQ(comb.Ring(c)[i], 0.0f);
}

// One comb and then five take 2 + 10 = 12 blocks. No role processes commands here, so the
// requested refill never arrives and the seventh comb finds nothing free.
TEST_F(VACombDelayLinePoolTest, SeventhCombWithoutRefillTakesAnEmergencyBlock) {
  std::vector<std::unique_ptr<TVACombFilter>> combs;
  BuildOnAudioThread(combs, 1);
  EXPECT_TRUE(combs[0]->IsPooled());
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 2);
  // The first block taken left 11 free: a refill is on its way to the GUI.
  EXPECT_TRUE(mBase.Pool().IsRefillPending());
  BuildOnAudioThread(combs, 5, /*worker=*/true);
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 12);
  EXPECT_EQ(EmergencyLines(), 0);
  BuildOnAudioThread(combs, 1);
  EXPECT_EQ(EmergencyLines(), 2);  // One per ring.
  EXPECT_EQ(mBase.Pool().BlockCount(), 14);
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 14);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < TVACombFilter::kRingSize; i += 997) EXPECT_EQ(combs[6]->Ring(c)[i], 0.0f);

  // Released lines go back to the pool and are taken again.
  combs[6].reset();
  // The two emergency blocks stay with the pool, so the next comb reuses them and the count of log
  // lines stays at 2.
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 12);
  BuildOnAudioThread(combs, 1);
  EXPECT_EQ(EmergencyLines(), 2);
}

TEST_F(VACombDelayLinePoolTest, RefillAddsTwelveBlocksAllocatedInTheGuiRole) {
  std::vector<std::unique_ptr<TVACombFilter>> combs;
  BuildOnAudioThread(combs, 1);
  ASSERT_TRUE(mBase.Pool().IsRefillPending());
  const uint64_t beforeGui = AllocationCounter::Count();
  mBase.ProcessCommandsAs(kThreadRoleGui);
  // A lower bound of one allocation per block, which leaves room for others made along the way.
  EXPECT_GE(AllocationCounter::Count() - beforeGui, 12u);
  EXPECT_EQ(mBase.Pool().BlockCount(), 12);  // Not yet added.
  const uint64_t beforeAudio = AllocationCounter::Count();
  mBase.ProcessCommandsAs(kThreadRoleAudio);
  // Adding the refill must not allocate at all, because it happens in the Audio role.
  EXPECT_EQ(AllocationCounter::Count(), beforeAudio);
  EXPECT_EQ(mBase.Pool().BlockCount(), 24);
  EXPECT_FALSE(mBase.Pool().IsRefillPending());
  // Now six more combs find free blocks.
  BuildOnAudioThread(combs, 6);
  EXPECT_EQ(EmergencyLines(), 0);
  // Seven combs hold 14 of the 24 blocks.
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 14);
}

TEST_F(VACombDelayLinePoolTest, ReleasingTwiceOrNothingCountsNothing) {
  TVACombFilterDelayLineAllocator& pool = mBase.Pool();
  float* area = pool.AcquireBlock();
  EXPECT_EQ(pool.BlocksInUse(), 1);
  pool.ReleaseBlock(area);
  // Releasing the same block again must leave the count at 0 rather than take it to -1.
  pool.ReleaseBlock(area);
  pool.ReleaseBlock(nullptr);
  EXPECT_EQ(pool.BlocksInUse(), 0);
}

TEST_F(VACombDelayLinePoolTest, FullListHandsOutUnlistedBlocksThatAreFreedOnRelease) {
  TVACombFilterDelayLineAllocator& pool = mBase.Pool();
  std::vector<float*> areas;
  // Nothing is given back in this loop, so the list has to grow by emergency blocks until it
  // reaches its limit.
  for (int i = 0; i < TVACombFilterDelayLineAllocator::kMaxBlocks; ++i) areas.push_back(pool.AcquireBlock());
  EXPECT_EQ(pool.BlockCount(), TVACombFilterDelayLineAllocator::kMaxBlocks);
  float* beyond = pool.AcquireBlock();
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(pool.BlockCount(), TVACombFilterDelayLineAllocator::kMaxBlocks);
  // A block outside the list still counts as in use.
  EXPECT_EQ(pool.BlocksInUse(), TVACombFilterDelayLineAllocator::kMaxBlocks + 1);
  pool.ReleaseBlock(beyond);
  for (float* area : areas) pool.ReleaseBlock(area);
  EXPECT_EQ(pool.BlocksInUse(), 0);
  // A refill that no longer fits travels back to be freed in the GUI role.
  mBase.ProcessCommandsAs(kThreadRoleGui);
  mBase.ProcessCommandsAs(kThreadRoleAudio);
  mBase.ProcessCommandsAs(kThreadRoleGui);
  EXPECT_EQ(pool.BlockCount(), TVACombFilterDelayLineAllocator::kMaxBlocks);
}

TEST_F(VACombDelayLinePoolTest, AudioThreadsAcquiringAtOnceNeverShareABlock) {
  // Four threads of the instance (the Audio thread and three workers) each
  // hold four blocks at a time: more than the pool holds, so that emergency
  // blocks are appended while others are taken and given back.
  constexpr int kThreads = 4, kHeld = 4, kRounds = 1000;
  // One counter per thread, so no two threads write to the same element.
  std::vector<int> clashes(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      TAudioThreadScope audio(mBase.Index(), /*worker=*/t > 0);
      // The marks 1 to 4 differ between the threads, so a block handed to two of them shows a
      // foreign value at its first or last sample.
      const float mark = float(t + 1);
      for (int round = 0; round < kRounds; ++round) {
        float* held[kHeld];
        for (float*& area : held) {
          area = mBase.Pool().AcquireBlock();
          area[0] = area[TVACombFilter::kRingSize - 1] = mark;
        }
        for (float* area : held)
          if (area[0] != mark || area[TVACombFilter::kRingSize - 1] != mark) ++clashes[size_t(t)];
        for (float* area : held) mBase.Pool().ReleaseBlock(area);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clashes, std::vector<int>(kThreads, 0));
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
  EXPECT_GE(mBase.Pool().BlockCount(), 12);
  // At most 4 * 4 = 16 blocks are held at once. A higher count would mean that an emergency block
  // was made while a listed one was free.
  EXPECT_LE(mBase.Pool().BlockCount(), kThreads * kHeld);
}

TEST_F(VACombDelayLinePoolTest, CopiedCombsGetLinesOfTheirOwnWithTheSameSamples) {
  std::vector<std::unique_ptr<TVACombFilter>> combs;
  BuildOnAudioThread(combs, 1);
  TVACombFilter& comb = *combs[0];
  comb.SetParameters(60.0, 44100.0, 0.8, 0.0);
  std::vector<float> left(500), right(500);
  // A repeating pattern from -0.5 to 0.5 (-0.5, -0.13, 0.24 and so on) that leaves distinct
  // samples in the rings.
  for (int i = 0; i < 500; ++i) left[size_t(i)] = right[size_t(i)] = float((i * 37) % 101 - 50) * 0.01f;
  comb.ProcessStereo(left.data(), right.data(), 500);

  std::unique_ptr<TVACombFilter> copy;
  std::thread([&] {
    TAudioThreadScope audio(mBase.Index());
    copy = std::make_unique<TVACombFilter>(comb);
  }).join();
  EXPECT_TRUE(copy->IsPooled());
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 4);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NE(copy->Ring(c), comb.Ring(c));
    EXPECT_EQ(std::memcmp(copy->Ring(c), comb.Ring(c), sizeof(float) * TVACombFilter::kRingSize), 0);
  }
  // Both go on alike, each on its own lines.
  std::vector<float> a(100, 0.25f), b(100, 0.25f);
  // Equal output needs more than equal rings: the position and the delay must have been copied as
  // well.
  comb.ProcessMono(a.data(), 100);
  copy->ProcessMono(b.data(), 100);
  EXPECT_EQ(a, b);
  copy.reset();
  combs.clear();
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
}

}  // namespace

}  // namespace velmora
