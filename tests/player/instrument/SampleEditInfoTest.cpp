#include <gtest/gtest.h>

#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSliceMarker.h"
#include "player/instrument/SampleEditInfoTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

struct TExpectedPosition {
  int32_t mFrame;
  float mRightShare;
};

void ExpectPositions(const std::vector<TSamplePlayPosition>& actual,
                     const std::vector<TExpectedPosition>& expected, const char* what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].mFrame, actual[i].mPosition) << what << " entry " << i;
    EXPECT_FLOAT_EQ(expected[i].mRightShare, actual[i].mRightShare) << what << " entry " << i;
  }
}

}  // namespace

// Each voice reports where its block left it and its panning side, in
// track and column order, and moves on with every block.
TEST_F(SampleEditInfoTest, VoicesGiveTheirFrameAndRightShareInTrackAndColumnOrder) {
  Play(1, 0, kCentred);
  Play(0, 1, kLeft);
  Blocks(1);
  Play(0, 0, kCentred);
  Play(1, 1, kRight);
  Blocks(2);
  ExpectPositions(Info(0, kCentred), {{512, 0.5f}, {768, 0.5f}}, "centred");
  ExpectPositions(Info(0, kLeft), {{768, 0.0f}}, "left");
  ExpectPositions(Info(0, kRight), {{512, 1.0f}}, "right");

  Blocks(1);
  ExpectPositions(Info(0, kCentred), {{768, 0.5f}, {1024, 0.5f}}, "a block later");
  // Room for one: the first in order.
  ExpectPositions(Info(0, kCentred, 1), {{768, 0.5f}}, "capacity 1");
}

TEST_F(SampleEditInfoTest, IndicesOutsideTheDocumentAndOtherSamplesGiveNothing) {
  Play(0, 0, kCentred);
  Blocks(1);
  ASSERT_EQ(1u, Info(0, kCentred).size());
  const struct {
    int32_t mInstrument;
    int32_t mSample;
  } cases[] = {{-1, 0}, {-2, 0}, {1, 0}, {0, -1}, {0, 3}, {0, kLeft}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Info(c.mInstrument, c.mSample).empty()) << c.mInstrument << " " << c.mSample;
  }
  EXPECT_TRUE(Info(0, kCentred, 0).empty());
  TSamplePlayPosition position;
  EXPECT_EQ(0, Song().SampleEditInfo(0, kCentred, nullptr, 4));
  EXPECT_EQ(0, Song().SampleEditInfo(0, kCentred, &position, -1));
}

// The sample list's lamps: a sample sounds while any column of any track
// plays it, and no longer once its voices stopped; other indices never.
TEST_F(SampleEditInfoTest, SamplePlayingAnywhereFollowsTheVoices) {
  EXPECT_FALSE(Song().IsSamplePlayingAnywhere(0, kCentred)) << "before any note";
  Play(1, 1, kCentred);
  Blocks(1);
  EXPECT_TRUE(Song().IsSamplePlayingAnywhere(0, kCentred));
  const struct {
    int32_t mInstrument;
    int32_t mSample;
  } silent[] = {{0, kLeft}, {0, kRight}, {-1, kCentred}, {1, kCentred}, {0, -1}, {0, 3}};
  for (const auto& c : silent) {
    EXPECT_FALSE(Song().IsSamplePlayingAnywhere(c.mInstrument, c.mSample)) << c.mInstrument << " " << c.mSample;
  }
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().StopSampleVoices(0, kCentred);
  }
  Blocks(2);
  EXPECT_FALSE(Song().IsSamplePlayingAnywhere(0, kCentred)) << "stopped";
}

// Voices silenced between blocks leave the list once the column no longer
// renders, and so does a voice that plays to the sample's end.
TEST_F(SampleEditInfoTest, StoppedVoicesLeaveTheList) {
  Play(0, 0, kCentred);
  Play(1, 0, kLeft);
  Blocks(1);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().StopSampleVoices(0, kCentred);
  }
  Blocks(2);
  EXPECT_TRUE(Info(0, kCentred).empty());
  ExpectPositions(Info(0, kLeft), {{768, 0.0f}}, "the other sample plays on");

  // Past the sample's end.
  Blocks(kFrames / kBlock);
  EXPECT_TRUE(Info(0, kLeft).empty());
}

// Once nobody read the positions for the period the columns stop
// publishing them; a reader that comes back finds them from the next
// render on, and one that keeps reading keeps them.
TEST_F(SampleEditInfoTest, PositionsPauseWhileNobodyReadsAndResumeForAReader) {
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // Two octaves down: the voice outlasts the blocks below.
    Song().TriggerNote(0, 0, 24, 0, kCentred, 1.0f, false, true);
  }
  const int32_t period = TPlayerSong::kPlayPositionReadSeconds * kRate / kBlock;
  int32_t blocks = 0;
  for (int32_t read = 0; read < 3; ++read) {
    Blocks(period / 2);
    blocks += period / 2;
    ExpectPositions(Info(0, kCentred), {{blocks * kBlock / 4, 0.5f}}, "read within the period");
  }
  // A board stays fresh for one render after its last.
  Blocks(period + 4);
  blocks += period + 4;
  EXPECT_TRUE(Info(0, kCentred).empty()) << "nobody read for the period";
  EXPECT_FALSE(Song().IsSamplePlayingAnywhere(0, kCentred));
  Blocks(1);
  blocks += 1;
  ExpectPositions(Info(0, kCentred), {{blocks * kBlock / 4, 0.5f}}, "the render after a read");
  EXPECT_TRUE(Song().IsSamplePlayingAnywhere(0, kCentred));
}

// The modulation preview's marks: a held voice of a sample that uses the
// set gives its age while held, then its age since the release; voices of
// samples without the set, other tracks and other sets give none.
TEST_F(SampleEditInfoTest, VoicesGiveTheirModulationAgesHeldThenReleased) {
  Samples().InsertModulationSet(0);
  // An envelope keeps the voice sounding after its release.
  const TPtr<TSampleAhdsrModulationDevice> ahdsr(new TSampleAhdsrModulationDevice());
  Samples().ModulationSet(0)->InsertDeviceForTarget(ahdsr.Get(), TInstrumentTypes::kVolume);
  Samples().Sample(kCentred)->ModulationSetIndex().SetValue(0);
  Samples().Sample(kLeft)->ModulationSetIndex().SetValue(-1);
  {
    // The players take the document's changes from their queue.
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  Blocks(1);
  Play(0, 0, kCentred);
  Play(1, 0, kLeft);
  Blocks(3);
  const auto ages = [&](int32_t track, int32_t set, bool released) {
    std::vector<float> found(8);
    const int32_t count =
        released ? Song().ReleasedVoiceModulationPositions(track, 0, set, found.data(), 8)
                 : Song().HeldVoiceModulationPositions(track, 0, set, found.data(), 8);
    found.resize(size_t(count));
    return found;
  };
  const std::vector<float> held = ages(0, 0, false);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_GT(held[0], 0.0f);
  EXPECT_TRUE(ages(0, 0, true).empty());
  EXPECT_TRUE(ages(1, 0, false).empty()) << "a sample without the set";
  EXPECT_TRUE(ages(0, 1, false).empty()) << "another set";
  EXPECT_TRUE(ages(-1, 0, false).empty());
  Blocks(2);
  EXPECT_GT(ages(0, 0, false)[0], held[0]) << "the age grows";
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().ReleaseNote(0, 0, true);
  }
  Blocks(2);
  EXPECT_TRUE(ages(0, 0, false).empty());
  const std::vector<float> released = ages(0, 0, true);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_GT(released[0], 0.0f);
}

// A sliced sample's list takes its slices' voices too, counted from the
// slice's start in the sliced sample; a slice on its own counts its own
// frames.
TEST_F(SampleEditInfoTest, SlicesCountInTheirMasterSample) {
  TSampleSliceMarkerList& markers = Samples().Sample(0)->SliceMarkers();
  markers.AddMarker(new TSampleSliceMarker(0), true);
  markers.AddMarker(new TSampleSliceMarker(20000), true);
  VelmoraTest::ProcessCommands();
  DrainAudioRole();
  ASSERT_EQ(3, Samples().SampleCount());
  ASSERT_TRUE(Samples().Sample(2)->IsAlias());

  Play(0, 0, 2);
  Play(0, 1, 0);
  Play(1, 0, 1);
  Blocks(3);
  ExpectPositions(Info(0, 0), {{20768, 0.5f}, {768, 0.5f}, {768, 0.5f}}, "sliced sample");
  ExpectPositions(Info(0, 2), {{768, 0.5f}}, "slice");
}

}  // namespace velmora

namespace velmora {

namespace {

// The device editors' play marks: a held voice of a sample that runs the
// set reports where the set's envelope and stepper stand, moving on with
// the blocks; other devices, sets, instruments and tracks give none.
TEST_F(SampleEditInfoTest, VoicesGiveThePositionsOfTheirSetsDevices) {
  Samples().InsertModulationSet(0);
  TSampleModulationSet& set = *Samples().ModulationSet(0);
  const TPtr<TSampleEnvelopeModulationDevice> envelope(new TSampleEnvelopeModulationDevice());
  const TPtr<TSampleStepperModulationDevice> stepper(new TSampleStepperModulationDevice());
  const TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  set.InsertDeviceForTarget(envelope.Get(), TInstrumentTypes::kVolume);
  set.InsertDeviceForTarget(stepper.Get(), TInstrumentTypes::kPitch);
  set.InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kPanning);
  Samples().Sample(kCentred)->ModulationSetIndex().SetValue(0);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  Blocks(1);
  const auto positions = [&](int32_t track, const TSampleModulationDevice* device,
                             int32_t instrument = 0, int32_t set = 0) {
    std::vector<float> found(8);
    const int32_t count =
        Song().ModulationDevicePlayPositions(track, device, instrument, set, found.data(), 8);
    found.resize(size_t(count));
    return found;
  };
  EXPECT_TRUE(positions(0, envelope.Get()).empty()) << "before any note";
  Play(0, 2, kCentred);
  Play(1, 0, kCentred);
  Blocks(3);
  const std::vector<float> first = positions(0, envelope.Get());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_GT(first[0], 0.0f);
  EXPECT_EQ(positions(1, envelope.Get()).size(), 1u) << "the other track's voice";
  EXPECT_EQ(positions(0, stepper.Get()).size(), 1u);
  EXPECT_GE(positions(0, stepper.Get())[0], 0.0f);
  EXPECT_TRUE(positions(0, lfo.Get()).empty()) << "an LFO has no play position";
  EXPECT_TRUE(positions(0, envelope.Get(), 0, 1).empty()) << "another set";
  EXPECT_TRUE(positions(0, envelope.Get(), 1, 0).empty()) << "another instrument";
  EXPECT_TRUE(positions(5, envelope.Get()).empty()) << "a track without voices";
  EXPECT_TRUE(positions(-1, envelope.Get()).empty());
  EXPECT_TRUE(positions(0, nullptr).empty());
  Blocks(4);
  EXPECT_GT(positions(0, envelope.Get())[0], first[0]) << "it moves on";
  float one = 0.0f;
  EXPECT_EQ(Song().ModulationDevicePlayPositions(0, envelope.Get(), 0, 0, &one, 0), 0);
  EXPECT_EQ(Song().ModulationDevicePlayPositions(0, envelope.Get(), 0, 0, nullptr, 4), 0);
}

// Publishing the device positions with every render allocates nothing,
// takes no lock and calls no system function on the audio thread.
TEST_F(SampleEditInfoTest, PublishingDevicePositionsStaysRealtime) {
  Samples().InsertModulationSet(0);
  const TPtr<TSampleEnvelopeModulationDevice> envelope(new TSampleEnvelopeModulationDevice());
  Samples().ModulationSet(0)->InsertDeviceForTarget(envelope.Get(), TInstrumentTypes::kVolume);
  Samples().Sample(kCentred)->ModulationSetIndex().SetValue(0);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  Play(0, 0, kCentred);
  Play(0, 1, kCentred);
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The first blocks warm up what runs once only.
    for (int32_t block = 0; block < 40; ++block) {
      if (block >= 8) probe.Begin();
      RunBlock();
      if (block >= 8) probe.End();
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) EXPECT_EQ(counts.mSystemCalls, 0u) << counts.mSystemCallsSeen;
  float found[4];
  EXPECT_EQ(Song().ModulationDevicePlayPositions(0, envelope.Get(), 0, 0, found, 4), 2);
}

}  // namespace

}  // namespace velmora
