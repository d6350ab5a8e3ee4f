#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/memory/Memory.h"
#include "foundation/text/String.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "player/instrument/PlayerNoteColumnPool.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using NoteColumnTest::NoteColumnFixture;
using NoteColumnTest::TTestInstrument;
using NoteColumnTest::TTestSample;
using TState = TPlayerSampleChannel::TState;
using TPool = TPlayerNoteColumnPool;

// A phrase note-on of instrument 0 with empty volume and panning fields.
TPhraseNoteOn PhraseNote(int32_t note) {
  return {.mNote = note,
          .mInstrument = 0,
          .mInstrumentValue = 0,
          .mVolumeValue = 255,
          .mPanningValue = 255};
}

// A voice pool of the fixture's song; the test thread acts in the Audio
// role and hands the GUI role's share over explicitly.
class NoteColumnPoolTest : public NoteColumnFixture {
 protected:
  void TearDown() override {
    DeliverRefills();
    NoteColumnFixture::TearDown();
  }

  // Gives the song more instruments, the first `withPhrases` of all with a
  // phrase.
  void SetInstruments(int32_t count, int32_t withPhrases) {
    while (Song().InstrumentCount() < count) {
      mInstruments.push_back(new TTestInstrument(&Song(), Song().InstrumentCount()));
      Song().InsertInstrument(mInstruments.back().Get(), Song().InstrumentCount());
    }
    for (int32_t i = 0; i < count; ++i) {
      mInstruments[size_t(i)]->mpPhrase = i < withPhrases ? new TPlayerInstrumentPhrase() : nullptr;
    }
  }
  // What the GUI role was sent runs there (counting its allocations), then
  // what it sent back runs in the Audio role; the allocations of each.
  // The GUI role runs on a thread of its own, as in the program.
  std::pair<uint64_t, uint64_t> DeliverRefills() {
    uint64_t gui = 0;
    const int32_t instance = CurrentInstanceIndex();
    std::thread([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleGui);
      const uint64_t before = AllocationCounter::ThreadCount();
      TThreadCommunicator::Instance()->ProcessCommands();
      gui = AllocationCounter::ThreadCount() - before;
    }).join();
    const uint64_t before = AllocationCounter::ThreadCount();
    TThreadCommunicator::Instance()->ProcessCommands();
    return {gui, AllocationCounter::ThreadCount() - before};
  }
  static int32_t Free(const TPool& pool) { return pool.BlockCount() - pool.BlocksInUse(); }
  // Takes a block and sounds a note in every column, each building a voice.
  TPlayerNoteColumn* TakeAndSoundEveryColumn(TPool& from) {
    TPlayerNoteColumn* columns = from.TakeBlock();
    for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
      columns[i].Initialize(&Song(), nullptr, nullptr, 0, i);
      columns[i].NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
      columns[i].Render(256);
    }
    return columns;
  }
};

// Only phrases take blocks: a song without them readies none.
TEST_F(NoteColumnPoolTest, StartsWithEightBlocksPerInstrumentWithPhrasesAndAtLeastTwelve) {
  const struct {
    int32_t mInstruments;
    int32_t mWithPhrases;
    int32_t mBlocks;
    int32_t mReady;
  } cases[] = {{2, 0, 12, 0}, {3, 1, 12, 1}, {3, 2, 16, 1}, {3, 3, 24, 1}, {5, 4, 32, 1}};
  for (const auto& c : cases) {
    SetInstruments(c.mInstruments, c.mWithPhrases);
    const TPtr<TPool> pool(new TPool(&Song()));
    EXPECT_EQ(c.mBlocks, pool->BlockCount()) << c.mWithPhrases;
    EXPECT_EQ(c.mReady, pool->ReadyBlockCount()) << c.mWithPhrases;
    EXPECT_EQ(0, pool->BlocksInUse());
    EXPECT_FALSE(pool->IsRefillRequested());
  }
}

// A song without phrases leaves its blocks untouched until a phrase is
// added to one of its instruments: that edit, in the GUI role, readies the
// first block (once), and the first phrase note's take and voices then
// fault no page, allocate nothing and lock nothing. A phrase built in the
// Audio role leaves the take to fault its pages, as before.
TEST_F(NoteColumnPoolTest, TheFirstPhraseOfASongReadiesItsFirstBlockInTheGuiRole) {
  mInstruments[0]->AddSample(TTestSample());
  const int32_t instance = CurrentInstanceIndex();
  const struct {
    TThreadRole mRole;
    int32_t mReady;
  } cases[] = {{kThreadRoleGui, TPool::kReadyBlocks}, {kThreadRoleAudio, 0}};
  for (const auto& c : cases) {
    TPool::Register();
    const TPtr<TPlayerSong> song(new TPlayerSong(mpEngine, mpSong.Get()));
    TPlayerSong::SetNoteColumnPoolMaker(nullptr);
    const TPtr<TTestInstrument> instrument(new TTestInstrument(song.Get(), 0));
    song->InsertInstrument(instrument.Get(), 0);
    TPool* pool = TPool::Of(song.Get());
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0, pool->ReadyBlockCount());
    const TPtr<TPool> warm(new TPool(&Song()));
    std::thread([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(c.mRole);
      for (int32_t i = 0; i < 2; ++i) instrument->Document()->PhraseGenerator().InsertPhrase(i);
    }).join();
    EXPECT_EQ(c.mReady, pool->ReadyBlockCount()) << c.mRole;
    EXPECT_EQ(0, pool->BlocksInUse());
    if (c.mReady == 0) {
      continue;
    }
    TPlayerNoteColumn* columns = nullptr;
    uint64_t faults = 0;
    mpAudioRole.reset();
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      warm->ReturnBlock(TakeAndSoundEveryColumn(*warm));
      const uint64_t before = ThreadPageFaults();
      probe.Begin();
      columns = TakeAndSoundEveryColumn(*pool);
      probe.End();
      faults = ThreadPageFaults() - before;
    });
    mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
    ExpectNothingCounted(counts);
    if (kPageFaultsCounted) {
      EXPECT_EQ(0u, faults);
    }
    pool->ReturnBlock(columns);
    DeliverRefills();
  }
}

// The take that leaves fewer than twelve free asks once; the GUI role
// allocates twelve blocks, the Audio role only links them in.
TEST_F(NoteColumnPoolTest, ARefillIsAskedOnceAndAllocatedInTheGuiRole) {
  SetInstruments(3, 3);
  const TPtr<TPool> pool(new TPool(&Song()));
  for (int32_t i = 0; i < 12; ++i) {
    pool->TakeBlock();
    EXPECT_FALSE(pool->IsRefillRequested()) << i;
  }
  pool->TakeBlock();
  EXPECT_EQ(11, Free(*pool));
  EXPECT_TRUE(pool->IsRefillRequested());
  pool->TakeBlock();
  const auto [gui, audio] = DeliverRefills();
  EXPECT_GE(gui, 12u);
  EXPECT_EQ(0u, audio);
  // One refill of twelve arrived, not two.
  EXPECT_EQ(36, pool->BlockCount());
  EXPECT_EQ(14, pool->BlocksInUse());
  EXPECT_FALSE(pool->IsRefillRequested());
}

TEST_F(NoteColumnPoolTest, AnEmptyPoolTakesAnEmergencyBlockAndSaysSo) {
  const TPtr<TPool> pool(new TPool(&Song()));
  ASSERT_EQ(12, pool->BlockCount());
  for (int32_t i = 0; i < 12; ++i) {
    ASSERT_NE(nullptr, pool->TakeBlock());
  }
  EXPECT_TRUE(pool->IsRefillRequested());
  // The log lives as long as the process: an earlier run of the test in
  // it wrote the line too.
  const TString line =
      "Player: Running out of preallocated columns. Doing a forced emergency alloc...";
  const int before = TString(EngineTest::LogText().c_str()).CountOccurrences(line);
  TPlayerNoteColumn* emergency = pool->TakeBlock();
  ASSERT_NE(nullptr, emergency);
  EXPECT_EQ(13, pool->BlockCount());
  EXPECT_EQ(13, pool->BlocksInUse());
  EXPECT_EQ(before + 1, TString(EngineTest::LogText().c_str()).CountOccurrences(line));
  DeliverRefills();
  EXPECT_EQ(25, pool->BlockCount());
}

// Refuses the pool's blocks; everything else comes from the C heap.
class TNoPoolBlockScope {
 public:
  TNoPoolBlockScope() : mHeap(CRuntimeHeap()) {
    mHeap.mAllocAligned = &AllocateAligned;
    mpPrevious = SetRuntimeHeap(&mHeap);
  }
  ~TNoPoolBlockScope() { SetRuntimeHeap(mpPrevious); }
  TNoPoolBlockScope(const TNoPoolBlockScope&) = delete;
  TNoPoolBlockScope& operator=(const TNoPoolBlockScope&) = delete;

 private:
  static void* AllocateAligned(const char* tag, size_t size, size_t alignment) {
    if (tag && std::strcmp(tag, "#NoteColumnPoolBlock") == 0) return nullptr;
    return CRuntimeHeap().mAllocAligned(tag, size, alignment);
  }
  TRuntimeHeap mHeap;
  const TRuntimeHeap* mpPrevious;
};

// An empty pool whose emergency block the heap refuses: nothing escapes
// onto the audio thread, the take answers null, the phrase note gets no
// columns and sounds nothing; the refill is still asked for, and the next
// take after it succeeds.
TEST_F(NoteColumnPoolTest, AnEmergencyTakeWithoutMemoryAnswersNull) {
  TPool::Register();
  const TPtr<TPlayerSong> song(new TPlayerSong(mpEngine, mpSong.Get()));
  TPlayerSong::SetNoteColumnPoolMaker(nullptr);
  TPool* pool = TPool::Of(song.Get());
  ASSERT_NE(nullptr, pool);
  const TPtr<TTestInstrument> instrument(new TTestInstrument(song.Get(), 0));
  instrument->AddSample(TTestSample());
  instrument->mpPhrase = new TPlayerInstrumentPhrase();
  song->InsertInstrument(instrument.Get(), 0);
  std::vector<TPlayerNoteColumn*> taken;
  while (pool->BlocksInUse() < pool->BlockCount()) {
    taken.push_back(pool->TakeBlock());
  }
  ASSERT_EQ(12, pool->BlockCount());
  TPtr<TPlayerTrackNoteColumnPlayer> player(new TPlayerTrackNoteColumnPlayer(song.Get(), nullptr, 0));
  {
    // The heap refuses; the memory routines' emergency reserve serves
    // until it too is spent.
    TNoPoolBlockScope noMemory;
    TPlayerNoteColumn* last = nullptr;
    for (int32_t i = 0; i < 1000; ++i) {
      ASSERT_NO_THROW(last = pool->TakeBlock()) << i;
      if (!last) break;
      taken.push_back(last);
    }
    EXPECT_EQ(nullptr, last);
    EXPECT_NO_THROW(player->PhraseNoteOn(PhraseNote(60)));
    EXPECT_EQ(nullptr, player->PhraseColumn(0));
    EXPECT_NO_THROW(player->AdvancePhrase(6000));
    EXPECT_FALSE(player->HasActiveVoices());
  }
  EXPECT_EQ(int32_t(taken.size()), pool->BlockCount());
  EXPECT_EQ(int32_t(taken.size()), pool->BlocksInUse());
  EXPECT_TRUE(pool->IsRefillRequested());
  const int32_t before = pool->BlockCount();
  DeliverRefills();
  EXPECT_EQ(before + 12, pool->BlockCount());
  player->PhraseNoteOn(PhraseNote(62));
  EXPECT_NE(nullptr, player->PhraseColumn(0));
  player.Reset();
  for (TPlayerNoteColumn* columns : taken) {
    pool->ReturnBlock(columns);
  }
  DeliverRefills();
  EXPECT_EQ(0, pool->BlocksInUse());
}

// The audio thread that runs the GUI role's queue in its place gets no
// blocks; the next take asks again.
TEST_F(NoteColumnPoolTest, ARefillRunOutsideTheGuiRoleAddsNothingAndAsksAgainLater) {
  const TPtr<TPool> pool(new TPool(&Song()));
  pool->TakeBlock();
  ASSERT_TRUE(pool->IsRefillRequested());
  TThreadCommunicator::Instance()->ExecuteForInactiveRole(kThreadRoleGui);
  EXPECT_FALSE(pool->IsRefillRequested());
  EXPECT_EQ(12, pool->BlockCount());
  pool->TakeBlock();
  EXPECT_TRUE(pool->IsRefillRequested());
  DeliverRefills();
  EXPECT_EQ(24, pool->BlockCount());
}

// The columns sit at their own alignment behind the block's in-use flag,
// and a returned block comes back silent, unbound and empty.
TEST_F(NoteColumnPoolTest, ReturnedBlocksComeBackSilentAndColumnsAreAligned) {
  mInstruments[0]->AddSample(TTestSample());
  const TPtr<TPool> pool(new TPool(&Song()));
  TPlayerNoteColumn* columns = pool->TakeBlock();
  for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&columns[i]) % alignof(TPlayerNoteColumn)) << i;
    columns[i].Initialize(&Song(), nullptr, nullptr, 0, i);
    columns[i].NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, false);
    columns[i].NoteOn(62, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0x80, false);
    ASSERT_EQ(1, columns[i].ActiveChannelCount());
    ASSERT_EQ(1, columns[i].PendingNoteOns());
  }
  pool->ReturnBlock(columns);
  EXPECT_EQ(0, pool->BlocksInUse());
  // A second return, or a column of no block in use, changes nothing.
  pool->ReturnBlock(columns);
  EXPECT_EQ(0, pool->BlocksInUse());
  TPlayerNoteColumn* again = pool->TakeBlock();
  EXPECT_EQ(columns, again);
  for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
    EXPECT_EQ(0, again[i].ActiveChannelCount()) << i;
    EXPECT_EQ(0, again[i].PendingNoteOns()) << i;
    EXPECT_TRUE(again[i].Scheduler().IsEmpty()) << i;
  }
  pool->ReturnBlock(again);
}

// A column player of a song with a pool takes its phrase sub-columns at
// its first phrase note and gives them back when it goes.
TEST_F(NoteColumnPoolTest, AColumnPlayerBorrowsItsPhraseColumnsFromTheSongsPool) {
  TPool::Register();
  const TPtr<TPlayerSong> song(new TPlayerSong(mpEngine, mpSong.Get()));
  TPlayerSong::SetNoteColumnPoolMaker(nullptr);
  TPool* pool = TPool::Of(song.Get());
  ASSERT_NE(nullptr, pool);
  EXPECT_EQ(nullptr, TPool::Of(&Song()));
  const TPtr<TTestInstrument> instrument(new TTestInstrument(song.Get(), 0));
  song->InsertInstrument(instrument.Get(), 0);
  TPtr<TPlayerTrackNoteColumnPlayer> player(new TPlayerTrackNoteColumnPlayer(song.Get(), nullptr, 0));
  EXPECT_EQ(nullptr, player->PhraseColumn(0));
  player->PhraseNoteOn(PhraseNote(60));
  EXPECT_NE(nullptr, player->PhraseColumn(0));
  EXPECT_EQ(1, pool->BlocksInUse());
  player->PhraseNoteOn(PhraseNote(62));
  EXPECT_EQ(1, pool->BlocksInUse());
  player.Reset();
  DeliverRefills();
  EXPECT_EQ(0, pool->BlocksInUse());
}

// Thirty-two and more looping voices over a taken block,
// with delayed notes, new-note actions into release layers, note-offs,
// cuts and a second take: no block allocates, locks or calls the system.
TEST_F(NoteColumnPoolTest, VoicesAndTakesStayRealtime) {
  TTestInstrument& instrument = *mInstruments[0];
  TTestSample looped;
  instrument.AddSample(looped);
  TTestSample cut;
  cut.mNewNoteAction = 0;
  instrument.AddSample(cut, 0, 72, 119);
  instrument.AddSample(TTestSample(), TPlayerSampleSplitMap::kNoteOffLayer);
  for (int32_t i = 0; i < 2; ++i) {
    TSample& sample = *instrument.Samples().Sample(i);
    sample.LoopMode().SetValue(i == 0 ? 1 : 3);
    sample.LoopEnd().SetValue(16u);
  }
  instrument.Samples().KeyzoneOverlappingModeObservable().SetValue(TPlayerSampleSplitMap::kCycle);
  const TPtr<TPool> pool(new TPool(&Song()));
  const int32_t instance = CurrentInstanceIndex();
  mpAudioRole.reset();
  int32_t mostVoices = 0;
  // Once to warm up (the sanitizers' caches of checked types fill on first
  // use), once watched.
  const auto play = [&] {
    TPlayerNoteColumn* columns = pool->TakeBlock();
    TPlayerNoteColumn* spare = pool->TakeBlock();
    for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
      columns[i].Initialize(&Song(), nullptr, nullptr, 0, i);
    }
    for (int32_t round = 0; round < 8; ++round) {
      for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
        TPlayerNoteColumn& column = columns[i];
        const int32_t note = 48 + ((round * 5 + i * 7) % 48);
        column.NoteOn(note, 0, 0.8f, 255, 0.5f, 255, -1, false, false, (round % 2) * 0x40, false);
        if (round % 3 == 2) column.NoteOff(0x20);
        if (round == 5 && i % 4 == 0) column.NoteCut(0x10);
      }
      for (int32_t block = 0; block < 4; ++block) {
        int32_t voices = 0;
        for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
          columns[i].Render(256);
          voices += columns[i].ActiveChannelCount();
        }
        mostVoices = std::max(mostVoices, voices);
      }
    }
    pool->ReturnBlock(spare);
    pool->ReturnBlock(columns);
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    play();
    probe.Begin();
    play();
    probe.End();
  });
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  EXPECT_GE(mostVoices, 32);
  EXPECT_EQ(0, pool->BlocksInUse());
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
}

// A block's columns are built at its first take, on the audio thread,
// without allocating, locking or calling the system; a channel's large
// state is built only when it first plays.
TEST_F(NoteColumnPoolTest, AFirstTakeBuildsTheColumnsAndANoteOneVoiceInRealTime) {
  mInstruments[0]->AddSample(TTestSample());
  const TPtr<TPool> warm(new TPool(&Song()));
  const TPtr<TPool> pool(new TPool(&Song()));
  const int32_t instance = CurrentInstanceIndex();
  const auto firstTake = [&](TPool& from) {
    TPlayerNoteColumn* columns = from.TakeBlock();
    columns[0].Initialize(&Song(), nullptr, nullptr, 0, 0);
    columns[0].NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
    columns[0].Render(256);
    return columns;
  };
  TPlayerNoteColumn* columns = nullptr;
  mpAudioRole.reset();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The same paths once unwatched: the sanitizers fill their caches.
    warm->ReturnBlock(firstTake(*warm));
    probe.Begin();
    columns = firstTake(*pool);
    probe.End();
  });
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  ASSERT_NE(nullptr, columns);
  EXPECT_EQ(1, columns[0].ActiveChannelCount());
  int32_t built = 0;
  for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
    for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
      built += columns[i].Channel(c).IsVoiceBuilt() ? 1 : 0;
    }
  }
  EXPECT_EQ(1, built);
  pool->ReturnBlock(columns);
  EXPECT_EQ(0, pool->BlocksInUse());
}

// The GUI role readies the next block to be taken: the audio thread's
// first take of it and the first notes of its voices fault no page in (a
// fault zero-fills a page under the memory map's lock, where a GUI
// thread's mapping can hold the audio thread up). While the GUI role has
// not answered, the take still works, building the block on the spot.
TEST_F(NoteColumnPoolTest, TakesAndFirstNotesFaultNoPageOnceTheGuiRoleReadiedTheBlock) {
  mInstruments[0]->AddSample(TTestSample());
  SetInstruments(1, 1);
  const TPtr<TPool> warm(new TPool(&Song()));
  const TPtr<TPool> pool(new TPool(&Song()));
  EXPECT_EQ(TPool::kReadyBlocks, pool->ReadyBlockCount());
  const int32_t instance = CurrentInstanceIndex();
  std::vector<TPlayerNoteColumn*> taken;
  uint64_t faults[2] = {};
  mpAudioRole.reset();
  std::thread([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The same paths once unwatched, over the thread's stack too.
    warm->ReturnBlock(TakeAndSoundEveryColumn(*warm));
    for (uint64_t& count : faults) {
      const uint64_t before = ThreadPageFaults();
      taken.push_back(TakeAndSoundEveryColumn(*pool));
      count = ThreadPageFaults() - before;
      EXPECT_EQ(TPool::kReadyBlocks - 1, pool->ReadyBlockCount());
      DeliverRefills();
      EXPECT_EQ(TPool::kReadyBlocks, pool->ReadyBlockCount());
    }
  }).join();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  ASSERT_EQ(2u, taken.size());
  EXPECT_NE(taken[0], taken[1]);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults[0]) << "first take";
    EXPECT_EQ(0u, faults[1]) << "take after a refill";
  }
  for (TPlayerNoteColumn* columns : taken) {
    EXPECT_EQ(1, columns[0].ActiveChannelCount());
    pool->ReturnBlock(columns);
  }
}

// Several takes between two answers of the GUI role: the first burst
// faults pages in past the one ready block, and the pool keeps as many
// ready after it (up to its most), so that the next burst as large faults
// nothing, allocates, locks and calls nothing. A pool whose takes come
// one at a time keeps one ready: idle memory grows only with the bursts.
TEST_F(NoteColumnPoolTest, ABurstOfTakesFaultsNoPageOnceThePoolKeepsThatManyReady) {
  mInstruments[0]->AddSample(TTestSample());
  SetInstruments(1, 1);
  // Given back, a block the GUI role readied is ready again at once.
  const struct {
    int32_t mTakes;
    bool mGiveBack;
    int32_t mTarget;
    int32_t mReady;
  } cases[] = {{1, false, 1, 1}, {2, false, 2, 2}, {3, true, 3, 4}, {4, false, 4, 4},
               {4, true, 4, 5}};
  const int32_t instance = CurrentInstanceIndex();
  for (const auto& c : cases) {
    const TPtr<TPool> warm(new TPool(&Song()));
    const TPtr<TPool> pool(new TPool(&Song()));
    std::vector<TPlayerNoteColumn*> first;
    std::vector<TPlayerNoteColumn*> second;
    std::vector<uint64_t> faults;
    second.reserve(size_t(c.mTakes));
    int32_t readyBetween = 0;
    mpAudioRole.reset();
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      warm->ReturnBlock(TakeAndSoundEveryColumn(*warm));
      for (int32_t i = 0; i < c.mTakes; ++i) first.push_back(TakeAndSoundEveryColumn(*pool));
      for (TPlayerNoteColumn* columns : first) {
        if (c.mGiveBack) pool->ReturnBlock(columns);
      }
      DeliverRefills();
      readyBetween = pool->ReadyBlockCount();
      for (int32_t i = 0; i < c.mTakes; ++i) {
        const uint64_t before = ThreadPageFaults();
        probe.Begin();
        second.push_back(TakeAndSoundEveryColumn(*pool));
        probe.End();
        faults.push_back(ThreadPageFaults() - before);
      }
    });
    mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
    EXPECT_EQ(c.mTarget, pool->ReadyTarget()) << c.mTakes;
    EXPECT_EQ(c.mReady, readyBetween) << c.mTakes;
    EXPECT_EQ(0u, counts.mAllocations) << c.mTakes;
    EXPECT_EQ(0u, counts.mLocks) << c.mTakes;
    if (counts.mSystemCallsWatched) {
      EXPECT_EQ(0u, counts.mSystemCalls) << c.mTakes << counts.mSystemCallsSeen;
    }
    for (size_t i = 0; kPageFaultsCounted && i < faults.size(); ++i) {
      EXPECT_EQ(0u, faults[i]) << c.mTakes << " take " << i;
    }
    if (c.mGiveBack) first.clear();
    for (TPlayerNoteColumn* columns : first) pool->ReturnBlock(columns);
    for (TPlayerNoteColumn* columns : second) pool->ReturnBlock(columns);
    DeliverRefills();
    EXPECT_EQ(0, pool->BlocksInUse());
  }
}

// Takes beyond the most the pool keeps ready still get their blocks; the
// target stops at the most, and what is given back counts as ready again
// once filed, without a walk over the blocks.
TEST_F(NoteColumnPoolTest, TheReadyTargetStopsAtTheMostAndGivenBackBlocksCountAgain) {
  SetInstruments(1, 1);
  const TPtr<TPool> pool(new TPool(&Song()));
  std::vector<TPlayerNoteColumn*> taken;
  for (int32_t i = 0; i < 2 * TPool::kMostReadyBlocks; ++i) {
    taken.push_back(pool->TakeBlock());
    ASSERT_NE(nullptr, taken.back());
  }
  EXPECT_EQ(TPool::kMostReadyBlocks, pool->ReadyTarget());
  DeliverRefills();
  DeliverRefills();
  EXPECT_EQ(TPool::kMostReadyBlocks, pool->ReadyBlockCount());
  // Given back, and filed by the next take: the one the GUI role readied
  // counts as ready (and is taken first), those built at their takes not.
  for (TPlayerNoteColumn* columns : taken) pool->ReturnBlock(columns);
  EXPECT_EQ(0, pool->BlocksInUse());
  EXPECT_EQ(taken.front(), pool->TakeBlock());
  EXPECT_EQ(TPool::kMostReadyBlocks, pool->ReadyBlockCount());
  pool->ReturnBlock(taken.front());
  DeliverRefills();
}

// A block built at its take (none was ready) touched only the pages its
// notes used. Given back, it is the next the GUI role readies, and then
// the next taken: every voice of it starts without a page fault.
TEST_F(NoteColumnPoolTest, ABlockBuiltAtATakeIsReadiedOnceGivenBack) {
  mInstruments[0]->AddSample(TTestSample());
  const TPtr<TPool> warm(new TPool(&Song()));
  const TPtr<TPool> pool(new TPool(&Song()));
  const int32_t instance = CurrentInstanceIndex();
  // Notes in `columns` columns of the block, `notes` a column, each note
  // a voice of its own.
  const auto play = [&](TPlayerNoteColumn* block, int32_t columns, int32_t notes) {
    for (int32_t i = 0; i < columns; ++i) {
      block[i].Initialize(&Song(), nullptr, nullptr, 0, i);
      for (int32_t note = 0; note < notes; ++note) {
        block[i].NoteOn(48 + note, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
        block[i].Render(64);
      }
    }
  };
  TPlayerNoteColumn* ready = nullptr;
  TPlayerNoteColumn* built = nullptr;
  TPlayerNoteColumn* again = nullptr;
  TPlayerNoteColumn* other = nullptr;
  uint64_t faults = 0;
  int32_t voices = 0;
  mpAudioRole.reset();
  std::thread([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TPlayerNoteColumn* warmBlock = warm->TakeBlock();
    play(warmBlock, TPool::kColumnsPerBlock, TPlayerNoteColumn::kChannels);
    warm->ReturnBlock(warmBlock);
    ready = pool->TakeBlock();
    built = pool->TakeBlock();
    play(built, 1, 1);
    DeliverRefills();
    pool->ReturnBlock(built);
    other = pool->TakeBlock();
    DeliverRefills();
    const uint64_t before = ThreadPageFaults();
    again = pool->TakeBlock();
    play(again, TPool::kColumnsPerBlock, TPlayerNoteColumn::kChannels);
    faults = ThreadPageFaults() - before;
    for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
      for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
        voices += again[i].Channel(c).IsVoiceBuilt() ? 1 : 0;
      }
    }
  }).join();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  EXPECT_EQ(built, again);
  EXPECT_EQ(TPool::kColumnsPerBlock * TPlayerNoteColumn::kChannels, voices);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults);
  }
  for (TPlayerNoteColumn* columns : {ready, other, again}) pool->ReturnBlock(columns);
}

// A column player is made off the audio thread, with its track: the
// voices of a column the track shows are mapped in then, so that the
// first note of each of its channels faults no page in on the audio
// thread. (Hidden columns, which a track mostly never plays, leave that
// memory untouched until they play.)
TEST_F(NoteColumnPoolTest, FirstNotesOfAShownColumnFaultNoPage) {
  mInstruments[0]->AddSample(TTestSample());
  TPlayerTrack* track = Song().Track(0);
  ASSERT_EQ(1, track->mNumberOfVisibleNoteColumns.Value());
  // The fixture's track logs every note: its log grows here, not there.
  mCalls.resize(256);
  mCalls.clear();
  const TPtr<TPlayerTrackNoteColumnPlayer> warm(new TPlayerTrackNoteColumnPlayer(&Song(), track, 0));
  const TPtr<TPlayerTrackNoteColumnPlayer> shown(new TPlayerTrackNoteColumnPlayer(&Song(), track, 0));
  const int32_t instance = CurrentInstanceIndex();
  uint64_t faults = 0;
  int32_t built = 0;
  mpAudioRole.reset();
  std::thread([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // A note on every channel, each building a voice.
    const auto play = [&](TPlayerNoteColumn& column) {
      for (int32_t note = 0; note < TPlayerNoteColumn::kChannels; ++note) {
        column.NoteOn(48 + note, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
        column.Render(256);
      }
    };
    play(warm->DirectColumn());
    const uint64_t before = ThreadPageFaults();
    play(shown->DirectColumn());
    faults = ThreadPageFaults() - before;
    for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
      built += shown->DirectColumn().Channel(c).IsVoiceBuilt() ? 1 : 0;
    }
  }).join();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  EXPECT_EQ(TPlayerNoteColumn::kChannels, built);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults);
  }
}

// The request to ready a block that the GUI role has not yet run gives
// way to a take that needs the block; the late answer changes nothing.
TEST_F(NoteColumnPoolTest, ATakeClaimsABlockTheGuiRoleWasOnlyAskedToReady) {
  const TPtr<TPool> pool(new TPool(&Song()));
  std::vector<TPlayerNoteColumn*> taken;
  for (int32_t i = 0; i < pool->BlockCount(); ++i) {
    taken.push_back(pool->TakeBlock());
  }
  EXPECT_EQ(12, pool->BlockCount());
  EXPECT_EQ(0, pool->ReadyBlockCount());
  // The late answer asks for one of the refill's blocks.
  DeliverRefills();
  DeliverRefills();
  EXPECT_EQ(24, pool->BlockCount());
  // Eleven takes found no ready block: the pool keeps the most ready.
  EXPECT_EQ(TPool::kMostReadyBlocks, pool->ReadyBlockCount());
  for (TPlayerNoteColumn* columns : taken) {
    pool->ReturnBlock(columns);
  }
}

// A block given back comes back as newly built columns: nothing of what
// the last player did (column volume, effect phases, last note, the
// voices' state and filter memory) reaches the next one.
TEST_F(NoteColumnPoolTest, AReturnedBlockComesBackAsNewlyBuiltColumns) {
  mInstruments[0]->AddSample(TTestSample());
  const TPtr<TPool> pool(new TPool(&Song()));
  TPlayerNoteColumn* columns = pool->TakeBlock();
  for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
    TPlayerNoteColumn& column = columns[i];
    column.Initialize(&Song(), nullptr, nullptr, 0, i);
    column.SetColumnVolumeNow(0.25f);
    column.NoteOn(72, 0, 0.5f, 0x40, 0.5f, 255, -1, false, false, -1, false);
    column.Vibrato(0x4F, 1, -1);
    column.Render(256);
    ASSERT_EQ(1, column.ActiveChannelCount());
  }
  pool->ReturnBlock(columns);
  TPlayerNoteColumn* again = pool->TakeBlock();
  ASSERT_EQ(columns, again);
  for (int32_t i = 0; i < TPool::kColumnsPerBlock; ++i) {
    TPlayerNoteColumn& column = again[i];
    EXPECT_EQ(1.0f, column.ColumnVolume()) << i;
    EXPECT_EQ(48, column.LastNote()) << i;
    EXPECT_EQ(0.0, column.VibratoPhase()) << i;
    EXPECT_FALSE(column.IsModulating()) << i;
    for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
      EXPECT_FALSE(column.Channel(c).IsVoiceBuilt()) << i << " " << c;
      EXPECT_EQ(0, column.Channel(c).mStarts) << i << " " << c;
    }
    // A note plays at the column's full volume again.
    column.Initialize(&Song(), nullptr, nullptr, 0, i);
    column.NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
    ASSERT_EQ(1, column.ActiveChannelCount());
    for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
      if (column.Channel(c).IsSounding()) EXPECT_EQ(1.0f, column.Channel(c).mVolume) << i;
    }
  }
  pool->ReturnBlock(again);
}

}  // namespace velmora
