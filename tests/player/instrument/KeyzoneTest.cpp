#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/SampleSliceMarker.h"
#include "player/engine/PlayerEngineMixer.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace KeyzoneTestSupport {

class TNothingCommand : public TCommand {
 public:
  void Execute() override {}
};

}  // namespace KeyzoneTestSupport

using NoteColumnTest::NoteColumnFixture;
using NoteColumnTest::TTestSample;
using TState = TPlayerSampleChannel::TState;

// The keyzone map and the sample copies of instrument 0, built from its
// document and following its edits.
class KeyzoneTest : public NoteColumnFixture {
 protected:
  NoteColumnTest::TTestInstrument& Instrument() { return *mInstruments[0]; }
  TPlayerInstrumentSampleGenerator& Generator() { return Instrument().SampleGenerator(); }
  TPlayerSampleSplitMap& Map() { return Generator().KeyzoneMap(); }
  TSample& DocumentSample(int32_t index) { return *Instrument().Samples().Sample(index); }
  void SetOverlapMode(int32_t mode) {
    Instrument().Samples().KeyzoneOverlappingModeObservable().SetValue(mode);
  }
  // The match index the map chooses for a note-on of the note.
  int32_t Choose(int32_t note, int32_t velocity = 100) {
    int32_t first = -1;
    int32_t last = -1;
    EXPECT_TRUE(Map().LayerRangeToPlay(TPlayerSampleSplitMap::kNoteOnLayer, note, velocity, first,
                                       last));
    EXPECT_EQ(first, last);
    return first;
  }
  // The sample of the voice a note started on the direct column.
  int32_t SampleOfNote(int32_t note) {
    mpPlayer->Reset();
    Note(note, 0);
    const TPlayerSampleChannel* channel = ChannelOfNote(note);
    return channel ? channel->mSample : -1;
  }
};

TEST_F(KeyzoneTest, RangesMatchWhicheverWayRoundTheyAreStored) {
  const int32_t zone = Instrument().AddSample(TTestSample(), 0, 60, 40);
  DocumentSample(zone).Mapping().VelocityStart().SetValue(100);
  DocumentSample(zone).Mapping().VelocityEnd().SetValue(20);
  const struct {
    int32_t mNote;
    int32_t mVelocity;
    int32_t mMatches;
  } cases[] = {{39, 64, 0}, {40, 64, 1}, {50, 64, 1}, {60, 64, 1}, {61, 64, 0},
               {50, 19, 0}, {50, 20, 1}, {50, 100, 1}, {50, 101, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.mMatches, Map().CountMappings(0, c.mNote, c.mVelocity)) << c.mNote << " " << c.mVelocity;
  }
  int32_t baseNote = 0;
  bool keyToPitch = false;
  bool velocityToVolume = false;
  EXPECT_EQ(nullptr, Map().FindMapping(0, 61, 64, 0, baseNote, keyToPitch, velocityToVolume));
  EXPECT_EQ(48, baseNote);
  EXPECT_TRUE(keyToPitch && velocityToVolume);
  Note(50, 0, 0.5f);
  EXPECT_NE(nullptr, ChannelOfNote(50));
  Note(61, 0, 0.5f);
  EXPECT_EQ(nullptr, ChannelOfNote(61));
}

TEST_F(KeyzoneTest, LayersAreSortedByLowNoteThenVelocityAndOtherLayersNeverPlay) {
  TTestSample setup;
  const int32_t high = Instrument().AddSample(setup, 0, 70, 60);
  const int32_t low = Instrument().AddSample(setup, 0, 0, 65);
  const int32_t release = Instrument().AddSample(setup, 1, 0, 119);
  const int32_t stray = Instrument().AddSample(setup, 0, 0, 119);
  DocumentSample(stray).Mapping().Layer().SetValue(2);
  DocumentSample(high).Mapping().BaseNote().SetValue(65);
  DocumentSample(high).Mapping().MapKeyToPitch().SetValue(false);

  EXPECT_EQ(2, Map().LayerCount(TPlayerSampleSplitMap::kNoteOnLayer));
  EXPECT_EQ(1, Map().LayerCount(TPlayerSampleSplitMap::kNoteOffLayer));
  int32_t baseNote = 0;
  bool keyToPitch = true;
  bool velocityToVolume = false;
  EXPECT_EQ(Generator().Sample(low), Map().FindMapping(0, 62, 64, 0, baseNote, keyToPitch, velocityToVolume));
  EXPECT_EQ(Generator().Sample(high), Map().FindMapping(0, 62, 64, 1, baseNote, keyToPitch, velocityToVolume));
  EXPECT_EQ(65, baseNote);
  EXPECT_FALSE(keyToPitch);
  EXPECT_EQ(Generator().Sample(release), Map().FindMapping(1, 62, 64, 0, baseNote, keyToPitch, velocityToVolume));
  EXPECT_TRUE(Instrument().HasNoteOffMapping(62, 64));

  // The layer-2 keyzone is in no list: a note of its own range alone plays
  // nothing.
  DocumentSample(low).Mapping().NoteEnd().SetValue(10);
  Note(30, 0);
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  // Moving a keyzone sorts the layer again: equal low notes go by their
  // low velocities.
  DocumentSample(high).Mapping().NoteStart().SetValue(5);
  DocumentSample(high).Mapping().NoteEnd().SetValue(0);
  DocumentSample(low).Mapping().VelocityStart().SetValue(10);
  EXPECT_EQ(Generator().Sample(high), Map().FindMapping(0, 3, 64, 0, baseNote, keyToPitch, velocityToVolume));
  EXPECT_EQ(Generator().Sample(low), Map().FindMapping(0, 3, 64, 1, baseNote, keyToPitch, velocityToVolume));
}

TEST_F(KeyzoneTest, CycleModeAlternatesOverlappingZonesPerNote) {
  Instrument().AddSample(TTestSample());
  Instrument().AddSample(TTestSample());
  // Play all first: both sound.
  Note(60, 0);
  EXPECT_EQ(2, CountInState(Direct(), TState::kPlaying));
  SetOverlapMode(TPlayerSampleSplitMap::kCycle);
  std::vector<int32_t> sixty;
  for (int32_t i = 0; i < 4; ++i) sixty.push_back(SampleOfNote(60));
  EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1}), sixty);
  // Another note keeps its own turn; so does the other layer.
  EXPECT_EQ(0, SampleOfNote(62));
  EXPECT_EQ(0, SampleOfNote(60));
  EXPECT_EQ(1, SampleOfNote(62));
  // A single match always plays, whatever the mode.
  Instrument().AddSample(TTestSample(), TPlayerSampleSplitMap::kNoteOffLayer, 100, 110);
  for (int32_t i = 0; i < 2; ++i) {
    int32_t first = -1;
    int32_t last = -1;
    EXPECT_TRUE(Map().LayerRangeToPlay(TPlayerSampleSplitMap::kNoteOffLayer, 105, 64, first, last));
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, last);
  }
}

TEST_F(KeyzoneTest, RandomModeNeverRepeatsAZoneForANote) {
  for (int32_t i = 0; i < 3; ++i) Instrument().AddSample(TTestSample());
  SetOverlapMode(TPlayerSampleSplitMap::kRandom);
  for (int32_t zones : {3, 2}) {
    if (zones == 2) DocumentSample(2).Mapping().NoteEnd().SetValue(50);
    std::set<int32_t> seen;
    int32_t previous = Choose(60);
    for (int32_t i = 0; i < 200; ++i) {
      const int32_t chosen = Choose(60);
      ASSERT_GE(chosen, 0);
      ASSERT_LT(chosen, zones);
      ASSERT_NE(previous, chosen) << i;
      seen.insert(chosen);
      previous = chosen;
    }
    EXPECT_EQ(size_t(zones), seen.size());
  }
}

// A cycle that has run for ever wraps its counter instead of overflowing:
// the turn goes on from wherever the counter stands.
TEST_F(KeyzoneTest, CycleCountersWrapNearTheirLimit) {
  for (int32_t i = 0; i < 3; ++i) Instrument().AddSample(TTestSample());
  SetOverlapMode(TPlayerSampleSplitMap::kCycle);
  const struct {
    uint32_t mTurn;
    int32_t mZones;
  } cases[] = {{0x7ffffffeu, 3}, {0x7fffffffu, 3}, {0x80000000u, 3}, {0x80000000u, 2},
               {0xfffffffeu, 3}, {0xffffffffu, 3}, {0xffffffffu, 2}};
  for (const auto& c : cases) {
    DocumentSample(2).Mapping().NoteEnd().SetValue(c.mZones == 3 ? 119 : 50);
    Map().SetTurn(TPlayerSampleSplitMap::kNoteOnLayer, 60, c.mTurn);
    EXPECT_EQ(int32_t(c.mTurn % uint32_t(c.mZones)), Choose(60)) << c.mTurn;
    EXPECT_EQ(c.mTurn + 1u, Map().Turn(TPlayerSampleSplitMap::kNoteOnLayer, 60)) << c.mTurn;
    EXPECT_EQ(int32_t((c.mTurn + 1u) % uint32_t(c.mZones)), Choose(60)) << c.mTurn;
  }
}

// Notes outside the 120 the counters know, and velocities past 127, match
// nothing and touch no counter.
TEST_F(KeyzoneTest, LookupsOutsideTheNotesAreSafe) {
  Instrument().AddSample(TTestSample());
  Instrument().AddSample(TTestSample());
  SetOverlapMode(TPlayerSampleSplitMap::kCycle);
  int32_t first = 0;
  int32_t last = 0;
  for (int32_t note : {-1, 120, 1000}) {
    EXPECT_FALSE(Map().LayerRangeToPlay(0, note, 64, first, last)) << note;
  }
  EXPECT_FALSE(Map().LayerRangeToPlay(0, 60, 200, first, last));
  EXPECT_FALSE(Map().LayerRangeToPlay(5, 60, 64, first, last));
  EXPECT_EQ(0, Choose(60));
}

// More overlapping keyzones than a note keeps records for (sliced samples
// easily have that many, and new samples cover every note): the note
// plays the first ones instead of throwing on the audio thread.
TEST_F(KeyzoneTest, ManyOverlappingZonesInPlayAllMode) {
  for (int32_t i = 0; i < 140; ++i) Instrument().AddSample(TTestSample());
  ASSERT_EQ(140, Map().CountMappings(0, 60, 100));
  for (int32_t delay : {0, 0x20}) {
    mpPlayer->Reset();
    EXPECT_NO_THROW(Note(60, 0, 1.0f, delay)) << delay;
    RenderDirect(6000);
    EXPECT_GE(Direct().ActiveChannelCount(), 12) << delay;
  }
}

TEST_F(KeyzoneTest, SampleCopiesFollowTheDocument) {
  const int32_t index = Instrument().AddSample(TTestSample());
  TSample& sample = DocumentSample(index);
  TPlayerSample& copy = *Generator().Sample(index);
  sample.Volume().SetValue(0.25f);
  sample.Transpose().SetValue(char(-12));
  sample.LoopMode().SetValue(3);
  sample.LoopStart().SetValue(4u);
  sample.LoopEnd().SetValue(12u);
  sample.MuteGroupIndex().SetValue(7);
  EXPECT_FLOAT_EQ(0.25f, copy.mVolume.Value());
  EXPECT_EQ(-12, copy.mTranspose.Value());
  EXPECT_EQ(3, copy.mLoopMode.Value());
  EXPECT_EQ(4u, copy.mLoopStart.Value());
  EXPECT_EQ(12u, copy.mLoopEnd.Value());
  EXPECT_EQ(7, copy.MuteGroup());
  EXPECT_EQ(NoteColumnTest::TTestInstrument::kTestSampleFrames, copy.FrameCount());
  EXPECT_EQ(&copy, copy.Mapping().Sample());
  EXPECT_EQ(0u, copy.SlicePosition(0));
  EXPECT_EQ(0u, copy.SlicePosition(-1));
}

// A sample's copy and its keyzone's act on a change through the copies'
// own subscriptions: each mirrored property is observed once to publish a
// change and once to take it over, and a change is delivered no more.
TEST_F(KeyzoneTest, EachMirroredPropertyIsObservedOnceEachWay) {
  const int32_t index = Instrument().AddSample(TTestSample());
  TSample& sample = DocumentSample(index);
  TSampleSplitMapping& zone = sample.Mapping();
  TPlayerSample& copy = *Generator().Sample(index);
  const std::pair<TObserver*, TObservable*> links[] = {{&copy, &sample.Volume()},
                                                       {&copy, &sample.Transpose()},
                                                       {&copy, &sample.LoopEnd()},
                                                       {&copy, &sample.BeatSyncLines()},
                                                       {&copy, &sample.MuteGroupIndex()},
                                                       {&copy.Mapping(), &zone.Layer()},
                                                       {&copy.Mapping(), &zone.NoteStart()},
                                                       {&copy.Mapping(), &zone.VelocityEnd()},
                                                       {&copy.Mapping(), &zone.BaseNote()}};
  for (const auto& [observer, source] : links) {
    EXPECT_EQ(observer->ObservedCount(source), 2);
  }
}

TEST_F(KeyzoneTest, NewDataStopsOnlyThatSamplesVoices) {
  TTestSample keep;
  keep.mNewNoteAction = 2;
  Instrument().AddSample(keep, 0, 0, 59);
  Instrument().AddSample(keep, 0, 60, 119);
  Note(40, 0);
  Note(70, 0);
  ASSERT_EQ(2, Direct().ActiveChannelCount());
  ASSERT_TRUE(DocumentSample(1).CreateSampleData(32, 2, 16, 48000));
  EXPECT_EQ(1, Direct().ActiveChannelCount());
  EXPECT_NE(nullptr, ChannelOfNote(40));
  EXPECT_EQ(32, Generator().Sample(1)->FrameCount());
  EXPECT_EQ(2, Generator().Sample(1)->Buffer()->ChannelCount());
  // An empty buffer: the sample starts nothing until it has frames again.
  ASSERT_TRUE(DocumentSample(1).CreateSampleData(0, 1, 16, 44100));
  EXPECT_FALSE(Generator().Sample(1)->HasSampleData());
  Note(70, 0);
  EXPECT_EQ(nullptr, ChannelOfNote(70));
}

// A change of a playback property re-binds the sounding voices of that
// sample on every track; the pitch properties re-pitch them too. The
// instrument's other sample plays on as it was.
TEST_F(KeyzoneTest, PlaybackPropertiesReachTheSamplesVoicesOnEveryTrack) {
  TPtr<NoteColumnTest::TRecordingPhrasePlayer> other(
      new NoteColumnTest::TRecordingPhrasePlayer(&Song(), Song().Track(1), 0));
  Song().Track(1)->SetNoteColumnPlayer(0, other.Get());
  TTestSample keep;
  keep.mNewNoteAction = 2;
  Instrument().AddSample(keep, 0, 0, 59);
  Instrument().AddSample(keep, 0, 60, 119);
  TSample& sample = DocumentSample(1);
  using TProperties = TPlayerChannelSample::TProperties;
  const struct {
    const char* mName;
    std::function<void()> mChange;
    std::function<bool(const TProperties&)> mTaken;
    bool mRepitch;
  } cases[] = {
      {"volume", [&] { sample.Volume().SetValue(0.25f); },
       [](const TProperties& p) { return p.mVolume == 0.25f; }, false},
      {"panning", [&] { sample.Panning().SetValue(0.75f); },
       [](const TProperties& p) { return p.mPanning == 0.75f; }, false},
      {"new-note action", [&] { sample.NewNoteAction().SetValue(0); },
       [](const TProperties& p) { return p.mNewNoteAction == 0; }, false},
      {"interpolation", [&] { sample.InterpolationMode().SetValue(3); },
       [](const TProperties& p) { return p.mInterpolationMode == 3; }, false},
      {"loop mode", [&] { sample.LoopMode().SetValue(3); },
       [](const TProperties& p) { return p.mLoopMode == 3; }, false},
      {"loop release", [&] { sample.LoopRelease().SetValue(true); },
       [](const TProperties& p) { return p.mLoopRelease; }, false},
      {"loop start", [&] { sample.LoopStart().SetValue(64u); },
       [](const TProperties& p) { return p.mLoopStart == 64u; }, false},
      {"loop end", [&] { sample.LoopEnd().SetValue(4096u); },
       [](const TProperties& p) { return p.mLoopEnd == 4096u; }, false},
      {"transpose", [&] { sample.Transpose().SetValue(char(12)); },
       [](const TProperties& p) { return p.mTranspose == 12; }, true},
      {"finetune", [&] { sample.Finetune().SetValue(char(64)); },
       [](const TProperties& p) { return p.mFinetune == 64; }, true},
      {"beat sync", [&] { sample.BeatSyncIsActive().SetValue(true); },
       [](const TProperties& p) { return p.mBeatSync; }, true},
      {"beat sync lines", [&] { sample.BeatSyncLines().SetValue(short(4)); },
       [](const TProperties& p) { return p.mBeatSyncLines == 4; }, true},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    other->Reset();
    Note(40, 0);
    Note(70, 0);
    other->NoteOn(70, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, false);
    const TPlayerSampleChannel* here = ChannelOfNote(70);
    const TPlayerSampleChannel* there = nullptr;
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      const TPlayerSampleChannel& channel = other->DirectColumn().Channel(i);
      there = channel.IsFree() ? there : &channel;
    }
    const TPlayerSampleChannel* untouched = ChannelOfNote(40);
    ASSERT_TRUE(here && there && untouched) << c.mName;
    const int64_t step = here->TargetStep();
    const TProperties before = untouched->Properties();
    c.mChange();
    EXPECT_TRUE(c.mTaken(here->Properties())) << c.mName;
    EXPECT_TRUE(c.mTaken(there->Properties())) << c.mName;
    EXPECT_EQ(c.mRepitch, here->TargetStep() != step) << c.mName;
    EXPECT_EQ(here->TargetStep(), there->TargetStep()) << c.mName;
    EXPECT_EQ(before.mVolume, untouched->Properties().mVolume) << c.mName;
    EXPECT_EQ(before.mTranspose, untouched->Properties().mTranspose) << c.mName;
  }
  other->Reset();
  Song().Track(1)->SetNoteColumnPlayer(0, nullptr);
}

// Inserting, removing and swapping samples stops the instrument's voices
// on every track (they name samples by index), renumbers the copies and
// sorts the keyzones again; the other instrument plays on.
TEST_F(KeyzoneTest, SampleListChangesStopTheInstrumentsVoicesOnAllTracks) {
  TPtr<NoteColumnTest::TRecordingPhrasePlayer> other(
      new NoteColumnTest::TRecordingPhrasePlayer(&Song(), Song().Track(1), 0));
  Song().Track(1)->SetNoteColumnPlayer(0, other.Get());
  Instrument().AddSample(TTestSample());
  mInstruments[1]->AddSample(TTestSample());
  const auto playAll = [&] {
    Note(60, 0);
    other->NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, false);
    other->NoteOn(62, 1, 1.0f, 255, 0.5f, 255, -1, false, false, 0, false);
    ASSERT_EQ(1, Direct().ActiveChannelCount());
    ASSERT_EQ(2, other->DirectColumn().ActiveChannelCount());
  };
  const auto expectStopped = [&](const char* step) {
    EXPECT_EQ(0, Direct().ActiveChannelCount()) << step;
    EXPECT_EQ(1, other->DirectColumn().ActiveChannelCount()) << step;
    EXPECT_TRUE(other->DirectColumn().IsInstrumentPlaying(1)) << step;
  };

  playAll();
  TSample& inserted = *Instrument().Samples().InsertSample(0, false, false, 0);
  expectStopped("insert");
  ASSERT_EQ(2, Generator().SampleCount());
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(i, Generator().Sample(i)->SampleIndex());
    EXPECT_EQ(Instrument().Samples().Sample(i), Generator().Sample(i)->Document());
  }
  EXPECT_EQ(&inserted, Generator().Sample(0)->Document());
  // The new sample has no data: its keyzone is sorted in, and plays nothing.
  EXPECT_EQ(2, Map().CountMappings(0, 60, 64));
  other->Reset();

  playAll();
  Instrument().Samples().SwapSamples(0, 1, false);
  expectStopped("swap");
  EXPECT_EQ(&inserted, Generator().Sample(1)->Document());
  EXPECT_EQ(1, Generator().Sample(1)->SampleIndex());
  other->Reset();

  playAll();
  Instrument().Samples().Samples().RemoveAt(0);
  expectStopped("remove");
  ASSERT_EQ(1, Generator().SampleCount());
  EXPECT_EQ(0, Generator().Sample(0)->SampleIndex());
  EXPECT_EQ(&inserted, Generator().Sample(0)->Document());
  EXPECT_EQ(1, Map().CountMappings(0, 60, 64));
  other->Reset();

  // Voices name modulation sets and effect chains by index as well.
  NoteColumnTest::TTestInstrument::GiveTestData(DocumentSample(0));
  playAll();
  Instrument().Samples().InsertModulationSet(0);
  expectStopped("modulation set");
  other->Reset();
  playAll();
  Instrument().Samples().InsertDeviceChain(0);
  expectStopped("effect chain");
  other->Reset();
  Song().Track(1)->SetNoteColumnPlayer(0, nullptr);
}

// Samples, slice markers and effect chains added, removed and swapped in
// the GUI role: the new mirrors are built there (nothing changes on the
// audio side yet), the Audio role's part only links them in and takes the
// old ones out, without heap, lock or system call, and what it took out
// dies back in the GUI role. Lists that outgrow their room get larger
// storage from the GUI role too.
TEST_F(KeyzoneTest, ListChangesFromTheGuiRoleOnlyLinkInTheAudioRole) {
  Instrument().AddSample(TTestSample());
  TInstrumentSampleGenerator& samples = Instrument().Samples();
  const int32_t instance = CurrentInstanceIndex();
  mpAudioRole.reset();
  const auto inGui = [&](const std::function<void()>& change) {
    std::thread([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleGui);
      change();
      TThreadCommunicator::Instance()->ProcessCommands();
    }).join();
  };
  const auto audioPart = [&] {
    return TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      probe.Begin();
      TThreadCommunicator::Instance()->ProcessCommands();
      probe.End();
    });
  };
  // What running the Audio role's queue costs by itself, with a command
  // that does nothing: its lock, and what that lock asks of the system.
  TRealtimeCounts baseline;
  for (int32_t i = 0; i < 2; ++i) {
    inGui([] {
      const TPtr<TCommand> nothing(new KeyzoneTestSupport::TNothingCommand());
      TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, nothing.Get());
    });
    baseline = audioPart();
  }
  ASSERT_EQ(0u, baseline.mAllocations);
  // Chains past the ones the instrument came with.
  const int32_t chains = samples.DeviceChainCount();
  const auto state = [&] {
    return std::to_string(Generator().SampleCount()) + " samples " +
           std::to_string(Generator().Sample(0)->SliceCount()) + " slices " +
           std::to_string(Generator().DeviceChainCount() - chains) + " chains";
  };
  const TPtr<TSample> first(samples.Sample(0));
  for (int32_t round = 0; round < 2; ++round) {
    // Past the rooms the lists had (120 samples, 16 markers) in each round.
    const int32_t many = 130 * (round + 1);
    const int32_t markers = 20 * (round + 1);
    const struct {
      const char* mName;
      std::function<void()> mChange;
      std::string mAfter;
    } steps[] = {
        {"insert sample", [&] { samples.InsertSample(1, false, false, 0); }, "2 samples 0 slices 0 chains"},
        {"add markers",
         [&] {
           for (int32_t i = 0; i < markers; ++i) first->SliceMarkers().Append(new TSampleSliceMarker(4 * i));
         },
         "2 samples " + std::to_string(markers) + " slices 0 chains"},
        {"insert chains", [&] { samples.InsertDeviceChain(0); samples.InsertDeviceChain(1); },
         "2 samples " + std::to_string(markers) + " slices 2 chains"},
        {"swap", [&] { samples.SwapSamples(0, 1, false); samples.SwapDeviceChains(0, 1); samples.SwapSamples(0, 1, false); },
         "2 samples " + std::to_string(markers) + " slices 2 chains"},
        {"remove markers and chains",
         [&] {
           while (first->SliceMarkers().MarkerCount() > 0) first->SliceMarkers().RemoveAt(0);
           samples.DeleteDeviceChain(1);
           samples.DeleteDeviceChain(0);
         },
         "2 samples 0 slices 0 chains"},
        {"insert many", [&] { for (int32_t i = 0; i < many; ++i) samples.InsertSample(2, false, false, 0); },
         std::to_string(many + 2) + " samples 0 slices 0 chains"},
        {"remove all but one", [&] { while (samples.SampleCount() > 1) samples.Samples().RemoveAt(1); },
         "1 samples 0 slices 0 chains"},
    };
    for (const auto& step : steps) {
      const std::string before = state();
      inGui(step.mChange);
      EXPECT_EQ(before, state()) << step.mName;
      const TRealtimeCounts counts = audioPart();
      EXPECT_EQ(step.mAfter, state()) << step.mName;
      if (round == 1) {
        EXPECT_EQ(0u, counts.mAllocations) << step.mName;
        EXPECT_LE(counts.mLocks, baseline.mLocks) << step.mName;
        if (counts.mSystemCallsWatched) {
          EXPECT_LE(counts.mSystemCalls, baseline.mSystemCalls) << step.mName;
        }
      }
      inGui([] {});
    }
    EXPECT_EQ(first.Get(), Generator().Sample(0)->Document());
  }
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
}

// An effect chain made in the GUI role while the audio thread is away,
// and the block size and rate changed before the Audio role links it in:
// the chain plays whole blocks at the new size and its devices run at the
// new rate.
TEST_F(KeyzoneTest, AChainLinkedInAfterABlockSizeAndRateChangeTakesThem) {
  TInstrumentSampleGenerator& samples = Instrument().Samples();
  const int32_t chains = Generator().DeviceChainCount();
  const int32_t instance = CurrentInstanceIndex();
  mpAudioRole.reset();
  std::thread([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleGui);
    samples.InsertDeviceChain(0);
    Song().SetSampleRate(96000);
    mpEngine->SetBlockSize(1024);
  }).join();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
  ASSERT_EQ(chains + 1, Generator().DeviceChainCount());
  TPlayerSampleDspDeviceChain& chain = *Generator().DeviceChain(0);
  ASSERT_LT(0, chain.DeviceCount());
  for (int32_t i = 0; i < chain.DeviceCount(); ++i) {
    EXPECT_EQ(96000, chain.Device(i)->SampleRate()) << i;
    EXPECT_EQ(1024, chain.Device(i)->BlockSize()) << i;
  }
  std::vector<float> in(1024, 0.5f);
  std::vector<float> left(1024, 0.0f);
  std::vector<float> right(1024, 0.0f);
  chain.AddToInput(in.data(), in.data(), 1024, 0);
  chain.Render(true, left.data(), right.data(), 1024);
  EXPECT_NE(0.0f, left[0]);
  EXPECT_EQ(left[0], left[1023]);
}

TEST_F(KeyzoneTest, SliceMarkersAreCopiedInOrder) {
  const int32_t index = Instrument().AddSample(TTestSample());
  TSampleSliceMarkerList& markers = DocumentSample(index).SliceMarkers();
  markers.Append(new TSampleSliceMarker(4));
  markers.Append(new TSampleSliceMarker(8));
  TPlayerSample& copy = *Generator().Sample(index);
  ASSERT_EQ(2, copy.SliceCount());
  EXPECT_EQ(4u, copy.SlicePosition(0));
  EXPECT_EQ(8u, copy.SlicePosition(1));
  EXPECT_EQ(0u, copy.SlicePosition(2));
  markers.Marker(0)->SamplePosition().SetValue(2u);
  EXPECT_EQ(2u, copy.SlicePosition(0));
  markers.RemoveAt(0);
  ASSERT_EQ(1, copy.SliceCount());
  EXPECT_EQ(8u, copy.SlicePosition(0));
}

// The note column records the samples it plays for the views, and binds
// the generator to its track.
TEST_F(KeyzoneTest, ANoteRecordsItsSampleAndBindsTheGeneratorToTheTrack) {
  Instrument().AddSample(TTestSample(), 0, 0, 59);
  Instrument().AddSample(TTestSample(), 0, 60, 119);
  EXPECT_EQ(-1, Generator().Track());
  EXPECT_EQ(Song().MasterTrack(), Generator().TargetTrack());
  Note(70, 0);
  EXPECT_EQ(1, Instrument().Samples().LastTriggeredSampleIndex());
  EXPECT_EQ(0, Generator().Track());
  EXPECT_EQ(Song().Track(0), Generator().TargetTrack());
}

// The direct path follows the chains' latency by itself: a device that
// comes into or leaves a chain realigns the voices without a chain.
TEST_F(KeyzoneTest, TheDirectDelayFollowsDevicesOfTheChains) {
  if (Instrument().Samples().DeviceChainCount() == 0) {
    Instrument().Samples().InsertDeviceChain(0);
  }
  ASSERT_LE(1, Generator().DeviceChainCount());
  EXPECT_EQ(0, Generator().DirectDelay());
  const TPtr<DspTest::TProbeModel> model(new DspTest::TProbeModel());
  const TPtr<DspTest::TProbeDspDevice> device(new DspTest::TProbeDspDevice(model.Get(), 0));
  device->mLatency = 64;
  Generator().DeviceChain(0)->InsertDevice(device.Get(), 0);
  EXPECT_EQ(64, Generator().PdcLatency());
  EXPECT_EQ(64, Generator().DirectDelay());
  Generator().DeviceChain(0)->RemoveDevice(0);
  EXPECT_EQ(0, Generator().DirectDelay());

  // Voices that went into the delayed path just before the latency went
  // away are heard in that block, and never again.
  const int32_t index = Instrument().AddSample(TTestSample());
  DocumentSample(index).DeviceChainIndex().SetValue(-1);
  const TPlayerSample& sample = *Generator().Sample(index);
  constexpr int32_t kFrames = 256;
  Generator().SetTrack(0);
  Generator().BlockSizeChanged(kFrames);
  Generator().DeviceChain(0)->InsertDevice(device.Get(), 0);
  ASSERT_EQ(64, Generator().DirectDelay());
  std::vector<float> voice(16, 100.0f);
  std::vector<float> left(kFrames, 0.0f);
  std::vector<float> right(kFrames, 0.0f);
  ASSERT_TRUE(Generator().AddVoiceOutput(sample, voice.data(), voice.data(), 0, left.data(),
                                         right.data(), 16, 10));
  Generator().DeviceChain(0)->RemoveDevice(0);
  Generator().Render(false, left.data(), right.data(), kFrames);
  EXPECT_EQ(100.0f, left[10]);
  Generator().DeviceChain(0)->InsertDevice(device.Get(), 0);
  for (int32_t block = 0; block < 3; ++block) {
    std::fill(left.begin(), left.end(), 0.0f);
    Generator().Render(false, left.data(), right.data(), kFrames);
    EXPECT_EQ(0.0f, *std::max_element(left.begin(), left.end())) << block;
  }
}

// Chain 1 has 64 frames of latency: a voice whose sample uses no chain
// reaches the outputs 64 frames late, in step with the chains, and only
// from the track the generator is bound to.
TEST_F(KeyzoneTest, VoicesWithoutAChainAreDelayedByTheChainsLatency) {
  TInstrumentSampleGenerator& samples = Instrument().Samples();
  while (samples.DeviceChainCount() < 2) {
    samples.InsertDeviceChain(samples.DeviceChainCount());
  }
  ASSERT_EQ(samples.DeviceChainCount(), Generator().DeviceChainCount());
  const TPtr<DspTest::TProbeModel> model(new DspTest::TProbeModel());
  const TPtr<DspTest::TProbeDspDevice> device(new DspTest::TProbeDspDevice(model.Get(), 0));
  device->mLatency = 64;
  Generator().DeviceChain(1)->InsertDevice(device.Get(), 0);
  Generator().UpdateLatency();
  EXPECT_EQ(64, Generator().PdcLatency());
  EXPECT_EQ(64, Generator().DirectDelay());
  EXPECT_EQ(64, Generator().DeviceChain(0)->PreDelay());
  EXPECT_TRUE(Generator().IsRendering());

  const int32_t index = Instrument().AddSample(TTestSample());
  DocumentSample(index).DeviceChainIndex().SetValue(-1);
  const TPlayerSample& sample = *Generator().Sample(index);
  constexpr int32_t kFrames = 256;
  std::vector<float> voice(16, 100.0f);
  std::vector<float> left(kFrames, 0.0f);
  std::vector<float> right(kFrames, 0.0f);
  // Unbound, it takes only the master's voices.
  EXPECT_FALSE(Generator().AddVoiceOutput(sample, voice.data(), voice.data(), 0, left.data(),
                                          right.data(), 16, 10));
  Generator().SetTrack(0);
  Generator().BlockSizeChanged(kFrames);
  // The line fades over to its new delay first.
  for (int32_t block = 0; block < 2; ++block) {
    Generator().Render(false, left.data(), right.data(), kFrames);
  }
  ASSERT_EQ(0.0f, *std::max_element(left.begin(), left.end()));
  ASSERT_TRUE(Generator().AddVoiceOutput(sample, voice.data(), voice.data(), 0, left.data(),
                                         right.data(), 16, 10));
  // Nothing reached the outputs yet: it waits in the direct path.
  EXPECT_EQ(0.0f, left[10]);
  EXPECT_TRUE(Generator().Render(false, left.data(), right.data(), kFrames));
  for (int32_t i = 0; i < kFrames; ++i) {
    const float expected = i >= 74 && i < 90 ? 100.0f : 0.0f;
    ASSERT_EQ(expected, left[size_t(i)]) << i;
    ASSERT_EQ(expected, right[size_t(i)]) << i;
  }
  // Without latency the direct path is not delayed.
  Generator().DeviceChain(1)->RemoveDevice(0);
  Generator().UpdateLatency();
  EXPECT_EQ(0, Generator().DirectDelay());
  std::fill(left.begin(), left.end(), 0.0f);
  Generator().AddVoiceOutput(sample, voice.data(), voice.data(), 0, left.data(), right.data(), 16, 10);
  EXPECT_EQ(100.0f, left[10]);
  // Removing a chain renumbers the rest.
  samples.DeleteDeviceChain(0);
  ASSERT_EQ(samples.DeviceChainCount(), Generator().DeviceChainCount());
  EXPECT_EQ(0, Generator().DeviceChain(0)->Index());
}

// The chains take the voices of the track the mixer looked up for the
// block: the bound one, else the master, wherever a track list change
// between blocks moved it; another track's voices are declined.
TEST_F(KeyzoneTest, ChainsTakeTheVoicesOfTheTrackLookedUpForTheBlock) {
  TInstrumentSampleGenerator& samples = Instrument().Samples();
  if (samples.DeviceChainCount() == 0) {
    samples.InsertDeviceChain(0);
  }
  ASSERT_EQ(samples.DeviceChainCount(), Generator().DeviceChainCount());
  const int32_t index = Instrument().AddSample(TTestSample());
  DocumentSample(index).DeviceChainIndex().SetValue(0);
  const TPlayerSample& sample = *Generator().Sample(index);
  constexpr int32_t kFrames = 64;
  std::vector<float> voice(16, 1.0f);
  std::vector<float> left(kFrames, 0.0f);
  std::vector<float> right(kFrames, 0.0f);
  const auto takes = [&](int32_t track) {
    return Generator().AddVoiceOutput(sample, voice.data(), voice.data(), track, left.data(),
                                      right.data(), 16, 0);
  };
  const struct {
    int32_t mBound;
    bool mTrackInserted;
    int32_t mTaken;
  } cases[] = {{-1, false, 1}, {0, false, 0}, {-1, true, 2}, {0, true, 0}, {1, true, 1},
               {5, true, 2}};
  for (const auto& c : cases) {
    Generator().SetTrack(c.mBound);
    if (c.mTrackInserted && Song().TrackCount() == 2) {
      Song().InsertTrack(PlayerSongTest::MakeRecordingTrack(Song(), mCalls, 0).Get(), 0);
    }
    mpEngine->Mixer().Prepare(kFrames);
    for (int32_t track = 0; track < Song().TrackCount(); ++track) {
      EXPECT_EQ(track == c.mTaken, takes(track))
          << "bound " << c.mBound << " inserted " << c.mTrackInserted << " track " << track;
    }
  }
}

// Every keyzone a note plays tells the devices of the sample chains, with
// its sample in the place of the instrument.
TEST_F(KeyzoneTest, ANotesKeyzonesReachTheSampleChainsDevices) {
  TInstrumentSampleGenerator& samples = Instrument().Samples();
  if (samples.DeviceChainCount() == 0) {
    samples.InsertDeviceChain(0);
  }
  const TPtr<DspTest::TProbeModel> model(new DspTest::TProbeModel());
  const TPtr<DspTest::TProbeDspDevice> device(new DspTest::TProbeDspDevice(model.Get(), 0));
  Generator().DeviceChain(0)->InsertDevice(device.Get(), 0);
  Instrument().AddSample(TTestSample(), 0, 0, 59);
  Instrument().AddSample(TTestSample(), 0, 50, 119);
  Note(55, 0);
  Note(70, 0);
  mpPlayer->DirectSampleNoteOn(0, 64, 0, 1.0f, 127, 64, false, false);
  EXPECT_EQ((std::vector<std::string>{"note 55", "note 55", "note 70", "note 64"}),
            device->Only("note"));
  Generator().DeviceChain(0)->RemoveDevice(0);
}

}  // namespace velmora
