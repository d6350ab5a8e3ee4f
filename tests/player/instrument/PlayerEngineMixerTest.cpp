#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/instrument/MixerTestSupport.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerSampleModulationProcessor.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using MixerTest::kBlock;
using MixerTest::kGroup;
using MixerTest::kMaster;
using MixerTest::kSend;
using MixerTest::kSourceLeft;
using MixerTest::kSourceRight;
using MixerTest::kTrack;
using MixerTest::TMixerFixture;

namespace {

// Track, group, send and master gains of the fixture's song, and the
// level a source of 1 reaches the first output pair with, as the mixers
// compute it: the track's volume, pan law and the song's headroom, the
// group's input undoing the headroom its mixer applies again, the send's
// amount likewise; the master applies no headroom.
struct TGains {
  float mTrackVolume = 0.5f;
  float mTrackPanning = 0.25f;
  float mGroupVolume = 0.8f;
  float mSendAmount = 0.6f;
  float mSendVolume = 0.7f;
  float mSendPanning = 0.5f;
  float mMasterVolume = 0.9f;
};

float PanGain(float pan, bool left) {
  if (pan == 0.5f) {
    return 1.0f;
  }
  return std::sqrt(2.0f) * std::sqrt(left ? 1.0f - pan : pan);
}

// The source's way to the pair through the track, then the group or the send.
float TrackOut(const TGains& g, float headroom, bool left) {
  return g.mTrackVolume * PanGain(g.mTrackPanning, left) * headroom;
}
float ViaGroup(const TGains& g, float headroom, bool left) {
  return TrackOut(g, headroom, left) * g.mGroupVolume * g.mMasterVolume;
}
float ViaSend(const TGains& g, float headroom, bool left) {
  return TrackOut(g, headroom, left) * g.mSendAmount * g.mSendVolume *
         PanGain(g.mSendPanning, left) * g.mMasterVolume;
}

// Runs only while asked to, idle: fills its buffers with 1 and reports no
// sound, as a device that writes and then says it made none.
class TScribblingDspDevice : public TDspDevice {
 public:
  explicit TScribblingDspDevice(TFilterDevice* model) : TDspDevice(model, 3) {}
  bool WantsIdleProcessing() const override { return mScribbles; }
  void ProcessIdle(float* left, float* right, int32_t frames) override {
    std::fill(left, left + frames, 1.0f);
    std::fill(right, right + frames, 1.0f);
  }
  bool mScribbles = true;
};

// An unbound instrument whose sample generator adds a level into the
// master's buffers while it has one, and says whether it wrote them.
class TGeneratorInstrument : public TPlayerSongInstrument {
 public:
  explicit TGeneratorInstrument(TPlayerSong* song) : TPlayerSongInstrument(song, nullptr, 0) {}
  TPlayerTrack* PrepareSampleGenerator() override { return Song()->MasterTrack(); }
  bool RenderSampleGenerator(float* left, float* right, int32_t frames) override {
    if (mLevel == 0.0f) {
      return false;
    }
    for (int32_t i = 0; i < frames; ++i) {
      left[i] += mLevel;
      right[i] += mLevel;
    }
    return true;
  }
  float mLevel = 0.0f;
};

class PlayerEngineMixerTest : public TMixerFixture {
 protected:
  void SetUp() override {
    TMixerFixture::SetUp();
    SetGains(mGains);
    mHeadroom = mpEngine->PlayerSong().GlobalTrackHeadroom();
  }

  void SetGains(const TGains& g) {
    SetMixer(kTrack, g.mTrackVolume, g.mTrackPanning);
    SetMixer(kGroup, g.mGroupVolume, 0.5f);
    SetMixer(kSend, g.mSendVolume, g.mSendPanning);
    SetMixer(kMaster, g.mMasterVolume, 0.5f);
    SetSendAmount(g.mSendAmount);
    DrainAudioRole();
  }

  // Every frame from `from` on holds the level (left, right) times the
  // source, none before.
  void ExpectLevels(int32_t pair, float left, float right, int32_t from = 0) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const float scale = i < from ? 0.0f : 1.0f;
      ASSERT_NEAR(Left(pair)[i], scale * left * kSourceLeft, 0.02f) << "frame " << i;
      ASSERT_NEAR(Right(pair)[i], scale * right * kSourceRight, 0.02f) << "frame " << i;
    }
  }

  TGains mGains;
  float mHeadroom = 1.0f;
};

}  // namespace

TEST_F(PlayerEngineMixerTest, ATrackReachesThePairThroughItsGroupAndItsSend) {
  EXPECT_NEAR(0.501187f, mHeadroom, 1e-5f);
  StartSource(kTrack, 100);
  RenderBlocks(1);
  const float left = ViaGroup(mGains, mHeadroom, true) + ViaSend(mGains, mHeadroom, true);
  const float right = ViaGroup(mGains, mHeadroom, false) + ViaSend(mGains, mHeadroom, false);
  ExpectLevels(0, left, right, 100);
  ExpectLevels(1, 0.0f, 0.0f);
  // Later blocks hold the level from their start.
  RenderBlocks(1);
  ExpectLevels(0, left, right);
  EXPECT_GT(Track(kTrack).MeterPeakLeft(), 0.0f);
  EXPECT_GT(Track(kMaster).MeterPeakLeft(), 0.0f);
}

TEST_F(PlayerEngineMixerTest, AMutedTrackIsNotRoutedButItsMeterRunsSilenced) {
  StartSource(kTrack, 0);
  Document(kTrack).BeginMeterUpdate();
  Document(kTrack).SetState(TSequencerTrackTypes::kMute);
  DrainAudioRole();
  RenderBlocks(2);
  ExpectLevels(0, 0.0f, 0.0f);
  const TSequencerTrack::TMeterLevels levels = Document(kTrack).MeterLevels();
  EXPECT_NEAR(TrackOut(mGains, mHeadroom, true) * kSourceLeft / 32768.0f, levels.mPeakLeft, 1e-4f);
  EXPECT_NEAR(TrackOut(mGains, mHeadroom, false) * kSourceRight / 32768.0f, levels.mPeakRight,
              1e-4f);
  EXPECT_EQ(1, levels.mFlag);
  // Fallen silent past the longest tail of its chain (two seconds), the
  // shown meter still says the track is not heard.
  StopSource(kTrack);
  RenderBlocks(400);
  EXPECT_EQ(1, Document(kTrack).MeterLevels().mFlag);
  Document(kTrack).EndMeterUpdate();
}

TEST_F(PlayerEngineMixerTest, AGroupThatIsOffReceivesNothing) {
  StartSource(kTrack, 0);
  Document(kGroup).SetState(TSequencerTrackTypes::kOff);
  DrainAudioRole();
  RenderBlocks(2);
  // Neither the group nor, from a track inside an off group, the send
  // gets anything; the track's own meter shows its audio.
  ExpectLevels(0, 0.0f, 0.0f);
  EXPECT_NEAR(TrackOut(mGains, mHeadroom, true) * kSourceLeft / 32768.0f,
              Track(kTrack).MeterPeakLeft(), 1e-4f);
  EXPECT_EQ(0.0f, Track(kGroup).MeterPeakLeft());
  EXPECT_EQ(0.0f, Track(kSend).MeterPeakLeft());
}

TEST_F(PlayerEngineMixerTest, RoutingsPastThePairsLandOnTheLastPair) {
  StartSource(kTrack, 0);
  // The song model keeps stored routings within the pairs; the player
  // does not rely on it.
  Track(kTrack).mTrackRouting.mValue = 9;
  mpEngine->OnOutputRoutingChanged();
  RenderBlocks(1);
  // Straight to the pair: no group, no master mixer; the send still sends.
  ExpectLevels(1, TrackOut(mGains, mHeadroom, true), TrackOut(mGains, mHeadroom, false));
  ExpectLevels(0, ViaSend(mGains, mHeadroom, true), ViaSend(mGains, mHeadroom, false));

  // The master's own routing past the pairs plays on the last pair too,
  // and never reads past the output arrays.
  Track(kTrack).mTrackRouting.mValue = -1;
  Track(kMaster).mTrackRouting.mValue = 7;
  mpEngine->OnOutputRoutingChanged();
  RenderBlocks(1);
  ExpectLevels(0, 0.0f, 0.0f);
  ExpectLevels(1, ViaGroup(mGains, mHeadroom, true) + ViaSend(mGains, mHeadroom, true),
               ViaGroup(mGains, mHeadroom, false) + ViaSend(mGains, mHeadroom, false));
}

TEST_F(PlayerEngineMixerTest, TheAudioThreadRendersEveryTrackButTheMasterInOrder) {
  const TPlayerEngineMixer& mixer = mpEngine->Mixer();
  EXPECT_EQ(0, mixer.WorkerCount());
  EXPECT_TRUE(mixer.IsSingleThreaded());
  // The interpolation tables are the process's, not a copy per engine.
  EXPECT_EQ(&TResampler::Shared(), &mixer.Resampler());
  RenderBlocks(1);
  EXPECT_EQ(0, mixer.ChosenPlan());
  for (int32_t plan : {0, 1}) {
    EXPECT_EQ((std::vector<int32_t>{kTrack, kGroup, kSend}), mixer.MainTracks(plan));
  }
  // A new track is planned at the next block.
  mpDocument->InsertTrack(0);
  DrainAudioRole();
  EXPECT_TRUE(mixer.IsReplanRequested());
  RenderBlocks(1);
  EXPECT_FALSE(mixer.IsReplanRequested());
  EXPECT_EQ(4u, mixer.MainTracks(0).size());
}

// Between blocks the track list changes: every sample generator, the
// previews' too, takes the voices of the track at its bound index, else
// of the master wherever it moved. Only the song's instruments follow a
// move of their bound track.
TEST_F(PlayerEngineMixerTest, GeneratorsFollowTheTrackListBetweenBlocks) {
  mpDocument->SetNumberOfInstruments(2);
  DrainAudioRole();
  TPlayerSong& song = mpEngine->PlayerSong();
  ASSERT_EQ(2, song.InstrumentCount());
  std::vector<TPlayerSongInstrument*> instruments = {song.PrehearInstrument(),
                                                     song.SecondPrehearInstrument()};
  for (int32_t i = 0; i < song.InstrumentCount(); ++i) {
    instruments.push_back(song.Instrument(i));
  }
  const auto generator =
      [](TPlayerSongInstrument* instrument) -> TPlayerInstrumentSampleGenerator& {
    return static_cast<TPlayerInstrument*>(instrument)->SampleGenerator();
  };
  RenderBlocks(1);
  {
    // The second preview and the last instrument are bound to the send.
    TScopedThreadRole audio(kThreadRoleAudio);
    instruments[1]->SetSampleGeneratorTrack(kSend);
    instruments.back()->SetSampleGeneratorTrack(kSend);
  }
  const struct {
    const char* mName;
    std::function<void()> mChange;
    // The send track's index after the change.
    int32_t mSend;
    // Send tracks after it.
    int32_t mSendsAfter = 0;
  } steps[] = {
      {"nothing changed", [] {}, kSend},
      {"a track inserted first", [&] { mpDocument->InsertTrack(0); }, kSend + 1},
      {"another inserted after it", [&] { mpDocument->InsertTrack(1); }, kSend + 2},
      {"the first removed", [&] { mpDocument->DeleteTrack(0); }, kSend + 1},
      {"the new track and the first swapped", [&] { mpDocument->Tracks().Swap(0, 1); }, kSend + 1},
      {"the new track removed", [&] { mpDocument->DeleteTrack(1); }, kSend},
      {"a second send inserted", [&] { mpDocument->InsertSendTrack(kSend + 1); }, kSend, 1},
      {"the sends swapped", [&] { mpDocument->Tracks().Swap(kSend, kSend + 1); }, kSend, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mName);
    step.mChange();
    DrainAudioRole();
    RenderBlocks(1);
    ASSERT_EQ(step.mSend + 1 + step.mSendsAfter, song.TrackCount());
    const int32_t master = song.MasterTrack()->Index();
    EXPECT_EQ(master, generator(instruments[0]).OutputTrack());
    // The preview keeps its index, whichever track is there now.
    EXPECT_EQ(kSend, generator(instruments[1]).OutputTrack());
    EXPECT_EQ(step.mSend, generator(instruments.back()).OutputTrack());
    EXPECT_EQ(song.Track(step.mSend), generator(instruments.back()).PrepareBlock());
    EXPECT_EQ(master, generator(instruments[2]).OutputTrack());
  }
}

// While the tracks render, the voices convert their modulation ticks with
// the timing the engine took for the chunk: the very values a voice looks
// up alone, after each tempo change between blocks. Outside a render the
// engine shares none, and a voice looks the timing up itself.
TEST_F(PlayerEngineMixerTest, VoicesShareTheEnginesTimingOnlyWhileTracksRender) {
  TPlayerSong& song = mpEngine->PlayerSong();
  TPlayerSampleModulationProcessor voice;
  voice.Bind(&song, false);
  std::vector<TPlayerVoiceTiming> seen;
  auto* source = static_cast<MixerTest::TSourceColumnPlayer*>(Track(kTrack).NoteColumnPlayer(0));
  source->mOnRender = [&] {
    for (const bool compatibility : {false, true}) {
      const TPlayerVoiceTiming* timing = mpEngine->VoiceTiming(&song, compatibility);
      ASSERT_NE(nullptr, timing);
      seen.push_back(*timing);
    }
    EXPECT_EQ(nullptr, mpEngine->VoiceTiming(nullptr, false));
  };
  StartSource(kTrack, 0);
  std::vector<double> framesPerTick;
  for (const float bpm : {120.0f, 61.5f, 173.0f}) {
    mpEngine->SetBpm(bpm, bpm, false);
    seen.clear();
    RenderBlocks(1);
    ASSERT_EQ(2u, seen.size()) << bpm;
    EXPECT_EQ(nullptr, mpEngine->VoiceTiming(&song, false));
    // Bit for bit what the voice works out with no engine sharing.
    EXPECT_EQ(voice.FramesForTicks(1.0), seen[0].mFramesPerTick) << bpm;
    EXPECT_EQ(voice.TicksForFrames(1.0), seen[0].mTicksPerFrame) << bpm;
    EXPECT_EQ(voice.TicksForSongTicks(1.0), seen[0].mTicksPerSongTick) << bpm;
    EXPECT_EQ(voice.MillisecondsForTicks(3.0),
              seen[0].mFramesPerTick * 3.0 / seen[0].mSampleRate * 1000.0)
        << bpm;
    EXPECT_EQ(mpEngine->FramesPerLine() / (256.0 / mpEngine->LinesPerBeat()),
              seen[0].mFramesPerTick)
        << bpm;
    // The compatibility timing counts 24 ticks a beat.
    EXPECT_EQ(24.0 / mpEngine->LinesPerBeat(), seen[1].mTicksPerLine) << bpm;
    EXPECT_EQ(mpEngine->FramesPerLine() / seen[1].mTicksPerLine, seen[1].mFramesPerTick) << bpm;
    framesPerTick.push_back(seen[0].mFramesPerTick);
  }
  // Each tempo's own: a tick lasts inversely to the tempo.
  EXPECT_NEAR(framesPerTick[0] * 120.0 / 61.5, framesPerTick[1], 1e-9 * framesPerTick[1]);
  EXPECT_NEAR(framesPerTick[0] * 120.0 / 173.0, framesPerTick[2], 1e-9 * framesPerTick[2]);
  source->mOnRender = nullptr;
}

// A buffer the mixer leaves uncleared must hold zeros: a step that ran and
// wrote it, whatever it reported, or a delay line that flushed into it,
// makes the next block clear it first.
TEST_F(PlayerEngineMixerTest, BuffersAStepWroteAreClearedBeforeTheNextBlock) {
  {
    // The master chain's device writes the bus in a silent block and says
    // it produced nothing; in the next it is off and the track plays.
    TPtr<DspTest::TProbeModel> model(new DspTest::TProbeModel());
    TPtr<TScribblingDspDevice> device(new TScribblingDspDevice(model.Get()));
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      TPlayerDspDeviceChain& chain = Track(kMaster).DeviceChain();
      chain.InsertDevice(device.Get(), chain.DeviceCount());
    }
    RenderBlocks(1);
    ExpectLevels(0, 0.0f, 0.0f);
    device->mScribbles = false;
    StartSource(kTrack, 0);
    RenderBlocks(1);
    SCOPED_TRACE("device");
    ExpectLevels(0, ViaGroup(mGains, mHeadroom, true) + ViaSend(mGains, mHeadroom, true),
                 ViaGroup(mGains, mHeadroom, false) + ViaSend(mGains, mHeadroom, false));
    StopSource(kTrack);
  }
  {
    // A sample generator on the master writes its work buffer in one block
    // and nothing in the next; when the master's own sound comes it is
    // that sound alone.
    TPtr<TGeneratorInstrument> pInstrument(new TGeneratorInstrument(&mpEngine->PlayerSong()));
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      mpEngine->PlayerSong().InsertInstrument(pInstrument.Get(), 0);
    }
    Track(kMaster).SetNoteColumnPlayer(0, new MixerTest::TSourceColumnPlayer(0));
    DrainAudioRole();
    StartSource(kMaster, 0);
    RenderBlocks(1);
    const std::vector<float> alone = mOutput;
    ASSERT_NE(0.0f, alone[0]);
    StopSource(kMaster);
    pInstrument->mLevel = 300.0f;
    RenderBlocks(1);
    ASSERT_NE(0.0f, Left(0)[0]);
    pInstrument->mLevel = 0.0f;
    RenderBlocks(1);
    ExpectLevels(0, 0.0f, 0.0f);
    StartSource(kMaster, 0);
    RenderBlocks(1);
    SCOPED_TRACE("sample generator");
    ASSERT_EQ(alone, mOutput);
    StopSource(kMaster);
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      mpEngine->PlayerSong().RemoveInstrument(0);
    }
    RenderBlocks(1);
  }
  {
    // The master's own sound through its track delay: a block after it
    // stopped flushes the tail into the master's work buffer; when it
    // sounds again its block is the first one's, not that plus the tail.
    Track(kMaster).SetNoteColumnPlayer(0, new MixerTest::TSourceColumnPlayer(0));
    Document(kMaster).TrackDelayObservable() = 5.0f;
    DrainAudioRole();
    RenderBlocks(1);
    VelmoraTest::ProcessCommands();
    RenderBlocks(2);
    ASSERT_GT(Track(kMaster).TrackDelayFrames(), 0);
    StartSource(kMaster, 0);
    RenderBlocks(1);
    const std::vector<float> first = mOutput;
    ASSERT_NE(0.0f, first[kBlock - 1]);
    StopSource(kMaster);
    RenderBlocks(1);
    StartSource(kMaster, 0);
    RenderBlocks(1);
    SCOPED_TRACE("delay line");
    for (int32_t i = 0; i < kBlock; ++i) {
      ASSERT_EQ(first[size_t(i)], Left(0)[i]) << "frame " << i;
      ASSERT_EQ(first[size_t(kBlock + i)], Right(0)[i]) << "frame " << i;
    }
  }
}

// Held notes, a release, the send, the group and gains moving every block
// through the GUI: the single-threaded path allocates nothing, takes no
// blocking lock and makes no system call.
TEST_F(PlayerEngineMixerTest, BlocksWithNotesSendsGroupsAndMovingGainsStayRealtime) {
  const int32_t instance = CurrentInstanceIndex();
  TMasterTrackMixerDevice& master = MasterMixer();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    for (int32_t block = 0; block < 200; ++block) {
      {
        // The GUI's side, not counted.
        TScopedThreadRole gui(kThreadRoleGui);
        TGains gains = mGains;
        gains.mTrackVolume = 0.3f + 0.002f * float(block);
        gains.mSendAmount = 0.5f + 0.001f * float(block);
        gains.mTrackPanning = float(block % 10) / 10.0f;
        SetMixer(kTrack, gains.mTrackVolume, gains.mTrackPanning);
        SetSendAmount(gains.mSendAmount);
        master.mpVolume->SetValue(0.5f + 0.001f * float(block));
      }
      // A short first sound warms up the sanitizers' type checks, which
      // make system calls the first time they meet a type.
      if (block == 2 || block == 20) {
        StartSource(kTrack, 17);
      }
      if (block == 5) {
        StopSource(kTrack);
      }
      if (block == 150) {
        StopSource(kTrack);
      }
      // The first blocks warm up what runs once only.
      RenderCountedBlock(probe, block >= 10);
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  // The sound went through to the master, and was released.
  EXPECT_GT(Track(kMaster).MeterPeakLeft(), 0.0f);
  EXPECT_FALSE(Track(kTrack).HasActiveNoteColumns());
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
}

}  // namespace velmora
