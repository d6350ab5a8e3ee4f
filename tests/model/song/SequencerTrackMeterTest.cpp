/*
 * Runs a track's meter record through concurrent use and measures one write with a realtime probe.
 * In both tests the view side brackets its use with BeginMeterUpdate and EndMeterUpdate, and the
 * writing side writes only while MeterUseCount is above zero, so a track without a view costs the
 * player no write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "model/song/SequencerTrack.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

// The player's track mirror writes the meter record from the Audio role
// while views read, latch and reset it and bracket their use.
TEST(SequencerTrackMeter, ThePlayerWritesWhileViewsReadLatchAndReset) {
  TPtr<TSequencerTrack> pTrack(new TSequencerTrack());
  constexpr int kBlocks = 20000;
  std::atomic<bool> done{false};
  std::thread player([&] {
    for (int block = 0; block < kBlocks; ++block) {
      if (pTrack->MeterUseCount() > 0) {
        const float peak = float(block % 100) / 100.0f;
        pTrack->WriteMeterLevels({peak, peak, peak, peak, uint8_t(block & 1)});
      }
    }
    // The reading loop below polls this flag, so it ends only once the last block is through.
    done = true;
  });
  // The player thread may already be running, so its first blocks can find a count of zero and
  // write nothing.
  pTrack->BeginMeterUpdate();
  int reads = 0;
  while (!done) {
    const TSequencerTrack::TMeterLevels levels = pTrack->MeterLevels();
    EXPECT_LE(levels.mPeakLeft, 1.0f);
    pTrack->LatchMeterPeaks();
    if (++reads % 16 == 0) {
      pTrack->ResetMeterPeaks();
    }
  }
  player.join();
  pTrack->EndMeterUpdate();
  EXPECT_EQ(pTrack->MeterUseCount(), 0);
}

TEST(SequencerTrackMeter, WritingTheRecordIsRealtimeSafe) {
  TPtr<TSequencerTrack> pTrack(new TSequencerTrack());
  pTrack->BeginMeterUpdate();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    if (pTrack->MeterUseCount() > 0) {
      pTrack->WriteMeterLevels({0.5f, 0.25f, -1.0f, -1.0f, 1});
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // System calls are judged only if the probe reports that it watched them.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_EQ(pTrack->MeterLevels().mPeakLeft, 0.5f);
  pTrack->EndMeterUpdate();
}

}  // namespace

}  // namespace velmora
