#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSliceMarker.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/SampleChannelTestSupport.h"

namespace velmora {

using SampleChannelTest::CountingSample;
using SampleChannelTest::SampleChannelFixture;
using SampleChannelTest::TFakeChannelSample;
using TState = TPlayerSampleChannel::TState;

namespace {

constexpr int64_t kUnit = int64_t(1) << 32;

}  // namespace

// ---- steps

TEST_F(SampleChannelFixture, StepsFollowRatesNotesTransposesAndColumnPitch) {
  const struct {
    int32_t mSampleRate;
    int32_t mEngineRate;
    int32_t mNote;
    int32_t mTranspose;
    int32_t mFinetune;
    double mColumnPitch;
    int64_t mBaseStep;
    int64_t mStep;
  } cases[] = {
      {22050, 44100, 48, 0, 0, 0.0, kUnit / 2, kUnit / 2},
      {22050, 44100, 60, 0, 0, 0.0, kUnit, kUnit},
      {44100, 44100, 36, 0, 0, 0.0, kUnit / 2, kUnit / 2},
      {44100, 44100, 48, 12, 0, 0.0, 2 * kUnit, 2 * kUnit},
      {44100, 44100, 48, -1, 128, 0.0, kUnit, kUnit},
      {44100, 44100, 48, 0, 0, -12.0, kUnit, kUnit / 2},
      {48000, 48000, 48, 0, 0, 0.0, kUnit, kUnit},
      {44100, 48000, 48, 0, 0, 0.0, int64_t(44100.0 / 48000.0 * double(kUnit)),
       int64_t(44100.0 / 48000.0 * double(kUnit))},
  };
  for (const auto& c : cases) {
    Direct().Reset();
    ClearSamples();
    SetTiming(c.mEngineRate, 4, 120.0f);
    TPtr<TFakeChannelSample> sample = CountingSample(1000, 1, c.mSampleRate);
    sample->mProperties.mTranspose = c.mTranspose;
    sample->mProperties.mFinetune = c.mFinetune;
    AddSample(sample.Get());
    Direct().SetColumnPitch(c.mColumnPitch);
    Play(c.mNote);
    ASSERT_EQ(TState::kPlaying, Voice().mState) << c.mSampleRate << " " << c.mNote;
    // The buffer's rate factor is a float: a few 2^-32 off the exact ratio.
    EXPECT_NEAR(double(c.mBaseStep), double(Voice().BaseStep()), 1e-7 * double(c.mBaseStep))
        << c.mNote;
    EXPECT_NEAR(double(c.mStep), double(Voice().EffectiveStep()), 1e-7 * double(c.mStep))
        << c.mNote;
    EXPECT_NEAR(double(c.mNote - 48 + c.mTranspose) + c.mFinetune / 128.0, Voice().CurrentPitch(),
                1e-6);
    Direct().SetColumnPitch(0.0);
  }
}

// Every channel of the column plays, and then each again on other notes,
// under a column pitch: a channel started again takes its new note's pitch,
// not the one it kept for its last base step.
TEST_F(SampleChannelFixture, AChannelStartedAgainOnAnotherNoteTakesThatNotesPitch) {
  SetTiming(44100, 4, 120.0f);
  AddSample(CountingSample(100000).Get());
  Direct().SetColumnPitch(-5.0);
  std::vector<int32_t> lastNotes(TPlayerNoteColumn::kChannels, -1);
  int32_t restartsOnOtherNotes = 0;
  for (int32_t i = 0; i < 3 * TPlayerNoteColumn::kChannels; ++i) {
    const int32_t note = 36 + (i * 7) % 37;
    Play(note);
    ASSERT_EQ(TState::kPlaying, Voice().mState) << i;
    const double expected = std::exp2((note - 48 - 5.0) / 12.0) * double(kUnit);
    EXPECT_NEAR(expected, double(Voice().EffectiveStep()), 1e-9 * expected) << note;
    int32_t& last = lastNotes[size_t(&Voice() - &Direct().Channel(0))];
    if (last >= 0 && last != note) ++restartsOnOtherNotes;
    last = note;
  }
  EXPECT_GT(restartsOnOtherNotes, 0);
  Direct().SetColumnPitch(0.0);
}

// 88200 frames over 4 lines of 11025 frames: two source frames per output
// frame, whatever note and column pitch.
TEST_F(SampleChannelFixture, ABeatSyncedSampleFillsItsLinesWhateverTheNote) {
  SetTiming(44100, 4, 60.0f);
  ASSERT_DOUBLE_EQ(11025.0, Direct().LineFrames());
  TPtr<TFakeChannelSample> sample = CountingSample(88200, 2, 22050);
  sample->mProperties.mBeatSync = true;
  sample->mProperties.mBeatSyncLines = 4;
  AddSample(sample.Get());
  for (int32_t note : {48, 60, 67, 20}) {
    Direct().SetColumnPitch(note == 67 ? 5.0 : 0.0);
    Play(note);
    EXPECT_EQ(2 * kUnit, Voice().EffectiveStep()) << note;
    Direct().SetColumnPitch(-7.0);
    EXPECT_EQ(2 * kUnit, Voice().EffectiveStep()) << note;
    Direct().Reset();
  }
}

TEST_F(SampleChannelFixture, TheStepStaysBetween16And2To42) {
  SetTiming(44100, 4, 120.0f);
  AddSample(CountingSample(1000).Get());
  const struct {
    int32_t mNote;
    double mColumnPitch;
    double mEffectPitch;
    int64_t mStep;
  } cases[] = {
      {119, 96.0, 96.0, int64_t(1) << 42},
      {0, -400.0, 0.0, 16},
      {0, -96.0, -400.0, 16},
      {119, 0.0, 700.0, int64_t(1) << 42},
  };
  for (const auto& c : cases) {
    Direct().Reset();
    Play(c.mNote);
    Voice().SetColumnPitch(c.mColumnPitch);
    Voice().SetEffectPitch(c.mEffectPitch);
    EXPECT_EQ(c.mStep, Voice().EffectiveStep()) << c.mNote << " " << c.mColumnPitch;
    Voice().SetBaseStep(int64_t(1) << 60);
    EXPECT_EQ(int64_t(1) << 42, Voice().BaseStep());
    Voice().SetBaseStep(0);
    EXPECT_EQ(16, Voice().BaseStep());
  }
}

// ---- fades

TEST_F(SampleChannelFixture, FadeKindsSetTheVolumeRampStep) {
  AddSample(CountingSample(100000).Get());
  Play(48);
  const float steps[] = {1.0f / 256.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f};
  for (int32_t kind = 0; kind < 4; ++kind) {
    Voice().SetFadeKind(kind);
    EXPECT_EQ(steps[kind], Voice().Playback().mVolumeRamp.mStep) << kind;
  }
  // A fast kind lasts while the voice is young: on an older voice the next
  // tick brings the declick step back, or the slicer's kind down to the
  // fast one.
  RenderVoices(512);
  const struct {
    int32_t mKind;
    int32_t mAfter;
  } expiries[] = {{1, 0}, {2, 0}, {3, 2}};
  for (const auto& e : expiries) {
    Voice().SetFadeKind(e.mKind);
    for (int32_t frames = 0; frames < 500 && Voice().mFadeKind == e.mKind; frames += 16) {
      RenderVoices(16);
    }
    EXPECT_EQ(e.mAfter, Voice().mFadeKind) << e.mKind;
  }
  Voice().FadeOut(TPlayerSampleChannel::kFadeSlicer);
  EXPECT_EQ(TState::kFading, Voice().mState);
  EXPECT_EQ(0.0f, Voice().Playback().mVolumeRamp.mTarget);
  EXPECT_EQ(1.0f / 16.0f, Voice().Playback().mVolumeRamp.mStep);
}

// A fading voice is freed at the first modulation tick that finds its
// volume below the threshold of its engine version, not before.
TEST_F(SampleChannelFixture, AFadingVoiceFreesOnlyBelowItsVersionsThreshold) {
  const struct {
    int32_t mVersion;
    float mThreshold;
  } cases[] = {{5, 1.0f / 4096.0f}, {6, 1.0f / 4096.0f}, {4, 1.0f / 65536.0f}, {2, 1.0f / 65536.0f}};
  AddSample(CountingSample(200000).Get());
  int64_t fiveFrames = 0;
  for (const auto& c : cases) {
    Direct().Reset();
    SetEngineVersion(c.mVersion);
    Play(48);
    RenderVoices(256);
    Voice().FadeOut(TPlayerSampleChannel::kFadeDeclick);
    TPlayerSampleChannel& voice = Voice();
    float last = voice.Playback().mVolumeRamp.mCurrent;
    int64_t frames = 0;
    while (!voice.IsFree() && frames < 48000) {
      // Still held: the volume was above the threshold at the last tick.
      EXPECT_GE(last, c.mThreshold * 0.5f) << c.mVersion;
      last = voice.Playback().mVolumeRamp.mCurrent;
      RenderVoices(16);
      frames += 16;
    }
    ASSERT_TRUE(voice.IsFree()) << c.mVersion;
    EXPECT_LT(voice.Playback().mVolumeRamp.mCurrent, c.mThreshold) << c.mVersion;
    EXPECT_GT(voice.Playback().mVolumeRamp.mCurrent, c.mThreshold * 0.5f) << c.mVersion;
    if (c.mVersion == 5) fiveFrames = frames;
    if (c.mVersion == 4) {
      EXPECT_GT(frames, fiveFrames);
    }
  }
}

// ---- mixer base values

// A voice whose set runs no processor finds nothing to change at most of
// its ticks; a mixer base value changed between two ticks still reaches
// it at the first tick after the change, not before, and the volume ramps
// over that tick.
TEST_F(SampleChannelFixture, MixerBaseValuesReachAVoiceAtItsNextTick) {
  using TMixer = TSampleMixerModulationDevice;
  const struct {
    const char* mName;
    TPtr<TFilterDeviceParameter> TMixer::*mpParameter;
    float mValue;
    int32_t mDomain;
  } cases[] = {
      {"volume", &TMixer::mpVolume, 0.5f, kDomainVolume},
      {"panning", &TMixer::mpPanning, 0.5f, kDomainPanning},
      {"pitch", &TMixer::mpPitch, 0.25f, kDomainPitch},
      {"cutoff", &TMixer::mpCutoff, 40.0f, kDomainCutoff},
      {"resonance", &TMixer::mpResonance, 30.0f, kDomainResonance},
      {"drive", &TMixer::mpDrive, 20.0f, kDomainDrive},
  };
  // What the voice holds of a domain.
  const auto held = [this](int32_t domain) -> double {
    const TResamplerState& playback = Voice().Playback();
    const TPlayerSampleModulationProcessor& stage = Voice().ModulationStage();
    switch (domain) {
      case kDomainVolume: return playback.mModulationVolumeRamp.mTarget;
      case kDomainPanning: return playback.mModulationPanRamp.PanValue();
      case kDomainPitch: return double(Voice().EffectiveStep());
      case kDomainCutoff: return stage.CutoffRamp().mTarget;
      case kDomainResonance: return stage.ResonanceRamp().mTarget;
      default: return stage.DriveRamp().mTarget;
    }
  };
  for (const auto& c : cases) {
    UseFilteredTone(0);
    TMixer& mixer = *mInstruments[0]->Samples().ModulationSet(0)->MixerDevice();
    Direct().Reset();
    Play(48);
    RenderVoices(1024);
    ASSERT_TRUE(Voice().ModulationStage().IsBound()) << c.mName;
    const double before = held(c.mDomain);
    const double age = Voice().mAge;
    (mixer.*c.mpParameter)->SetValue(c.mValue);
    Settle();
    for (int32_t frames = 0; Voice().mAge == age && frames < 200; ++frames) {
      EXPECT_EQ(before, held(c.mDomain)) << c.mName << " ahead of its tick";
      RenderVoices(1);
    }
    ASSERT_NE(age, Voice().mAge) << c.mName;
    EXPECT_NE(before, held(c.mDomain)) << c.mName;
    if (c.mDomain == kDomainVolume) {
      EXPECT_TRUE(Voice().Playback().mModulationVolumeRamp.IsRamping());
    }
  }
}

// A released voice without envelopes is held while its mixer volume
// sounds; once that falls to nothing, a tick after its ramp reached
// silence frees it.
TEST_F(SampleChannelFixture, AReleasedVoiceFreesWhenItsMixerVolumeFallsToNothing) {
  UseFilteredTone(0);
  Play(48);
  RenderVoices(256);
  Voice().SetState(TState::kReleased);
  EXPECT_EQ(-1, RenderUntilFree(4800));
  mInstruments[0]->Samples().ModulationSet(0)->MixerDevice()->mpVolume->SetValue(0.0f);
  Settle();
  const int64_t frames = RenderUntilFree(4800);
  EXPECT_GE(frames, 0);
  EXPECT_LE(frames, 4 * int64_t(Voice().FramesPerModulationTick()) + 64);
  EXPECT_EQ(0.0f, Voice().Playback().mModulationVolumeRamp.mValue);
}

// A block whose ticks change nothing renders through them in one piece;
// the ticks still count where they fall. A voice that ends inside a block
// counts only the ticks before its end, and a released one frees at the
// tick that finds it silent (by the level, or at the old versions by its
// hold time while its ramps rest): ages, end and position are those of a
// voice rendered frame by frame.
TEST_F(SampleChannelFixture, TicksCountTheSameWhateverTheBlockSize) {
  const struct {
    bool mLooped;
    bool mRelease;
    int32_t mVersion;
    float mReleasedVolume;
  } cases[] = {
      {false, false, 6, 0.0f}, {true, false, 6, 0.0f},   {false, true, 6, 0.0f},
      {true, true, 6, 0.0f},   {true, true, 1, 0.001f},
  };
  struct TOutcome {
    double mAge;
    double mReleaseAge;
    bool mFree;
    int64_t mPosition;
  };
  for (const auto& c : cases) {
    const auto play = [&](int32_t block) {
      ClearSamples();
      SetEngineVersion(c.mVersion);
      TPtr<TFakeChannelSample> sample = CountingSample(5000);
      sample->mProperties.mModulationSetIndex = 0;
      sample->mProperties.mLoopMode = c.mLooped ? 1 : 0;
      sample->mProperties.mLoopEnd = 5000;
      AddSample(sample.Get());
      TSampleMixerModulationDevice& mixer =
          *mInstruments[0]->Samples().ModulationSet(0)->MixerDevice();
      mixer.mpVolume->SetValue(1.0f);
      Settle();
      Direct().Reset();
      Play(48);
      for (int32_t done = 0; done < 30720; done += block) {
        if (c.mRelease && done == 2048) {
          Voice().SetState(TState::kReleased);
          mixer.mpVolume->SetValue(c.mReleasedVolume);
          Settle();
        }
        RenderVoices(block);
      }
      return TOutcome{Voice().mAge, Voice().mReleaseAge, Voice().IsFree(), Voice().PositionFrame()};
    };
    const auto where = testing::Message() << "looped " << c.mLooped << " release " << c.mRelease
                                          << " version " << c.mVersion;
    const TOutcome single = play(1);
    EXPECT_GT(single.mAge, 10.0) << where;
    EXPECT_EQ(!c.mLooped || c.mRelease, single.mFree) << where;
    for (const int32_t block : {64, 256, 1024}) {
      const TOutcome blocks = play(block);
      EXPECT_EQ(single.mAge, blocks.mAge) << where << " block " << block;
      EXPECT_EQ(single.mReleaseAge, blocks.mReleaseAge) << where << " block " << block;
      EXPECT_EQ(single.mFree, blocks.mFree) << where << " block " << block;
      EXPECT_EQ(single.mPosition, blocks.mPosition) << where << " block " << block;
    }
  }
}

// ---- guard frames

TEST_F(SampleChannelFixture, GuardFramesContinueTheLoopAndFollowTheEndsOtherwise) {
  const struct {
    int32_t mLoopMode;
    uint32_t mStart;
    uint32_t mEnd;
    float mBefore;
    float mAfter0;
    float mAfter1;
  } cases[] = {
      {0, 0, 8, 1.0f, 8.0f, 8.0f},  {1, 0, 8, 8.0f, 1.0f, 2.0f}, {1, 2, 5, 1.0f, 8.0f, 8.0f},
      {2, 2, 7, 1.0f, 4.0f, 5.0f},  {2, 0, 7, 7.0f, 2.0f, 3.0f}, {3, 0, 8, 1.0f, 8.0f, 8.0f},
      {1, 6, 2, 1.0f, 8.0f, 8.0f},
  };
  for (const auto& c : cases) {
    Direct().Reset();
    ClearSamples();
    TPtr<TFakeChannelSample> sample = CountingSample(8, 2);
    sample->mProperties.mLoopMode = c.mLoopMode;
    sample->mProperties.mLoopStart = c.mStart;
    sample->mProperties.mLoopEnd = c.mEnd;
    AddSample(sample.Get());
    Play(48);
    for (int32_t channel = 0; channel < 2; ++channel) {
      const float* data = sample->mpBuffer->ChannelData(channel);
      EXPECT_EQ(c.mBefore, data[-1]) << c.mLoopMode << " " << c.mStart << ".." << c.mEnd;
      EXPECT_EQ(c.mAfter0, data[8]) << c.mLoopMode << " " << c.mStart << ".." << c.mEnd;
      EXPECT_EQ(c.mAfter1, data[9]) << c.mLoopMode << " " << c.mStart << ".." << c.mEnd;
    }
  }
}

TEST_F(SampleChannelFixture, AnAliasBufferGetsNoGuardFrames) {
  TPtr<TFakeChannelSample> master = CountingSample(16);
  TPtr<TSampleSliceMarker> start(new TSampleSliceMarker(4));
  TPtr<TSampleSliceMarker> end(new TSampleSliceMarker(12));
  TPtr<TFakeChannelSample> alias(new TFakeChannelSample(
      new TSample::TAliasBuffer(master->mpBuffer.Get(), start.Get(), end.Get())));
  alias->mProperties.mLoopMode = 1;
  alias->mProperties.mLoopStart = 0;
  alias->mProperties.mLoopEnd = 8;
  AddSample(alias.Get());
  Play(48);
  ASSERT_EQ(TState::kPlaying, Voice().mState);
  const float* data = master->mpBuffer->ChannelData(0);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(float(i + 1), data[i]) << i;
  EXPECT_TRUE(RenderVoices(64));
}

// ---- loops and their release


TEST_F(SampleChannelFixture, LoopsReleaseByTheirKind) {
  SetTiming(44100, 4, 120.0f);
  const struct {
    const char* mName;
    int32_t mLoopMode;
    bool mLoopRelease;
    int32_t mState;
    bool mBackwards;
    TAudioTypes::TLoopMode mPlaybackLoop;
  } cases[] = {
      {"forward", 1, true, TState::kReleased, false, TAudioTypes::TLoopMode::kOff},
      {"backward", 2, true, TState::kReleased, true, TAudioTypes::TLoopMode::kOff},
      {"ping-pong forwards", 3, true, TState::kReleased, false, TAudioTypes::TLoopMode::kOff},
      {"no release", 1, false, TState::kFading, false, TAudioTypes::TLoopMode::kForward},
  };
  for (const auto& c : cases) {
    Direct().Reset();
    ClearSamples();
    TPtr<TFakeChannelSample> sample = CountingSample(4000);
    sample->mProperties.mLoopMode = c.mLoopMode;
    sample->mProperties.mLoopRelease = c.mLoopRelease;
    sample->mProperties.mLoopStart = kLoopStart;
    sample->mProperties.mLoopEnd = kLoopEnd;
    AddSample(sample.Get());
    Play(48);
    RenderVoices(1500);
    Direct().NoteOffNow(-1, false);
    EXPECT_EQ(c.mState, Voice().mState) << c.mName;
    EXPECT_EQ(c.mBackwards, Voice().Playback().mBackwards) << c.mName;
    EXPECT_EQ(c.mPlaybackLoop, Voice().Playback().mLoopMode) << c.mName;
  }
}

// A backward loop released plays out to the sample's start, then frees.
TEST_F(SampleChannelFixture, AReleasedBackwardLoopPlaysOutToTheStart) {
  PlayReleasingLoop(2);
  const int64_t here = Voice().PositionFrame();
  ASSERT_GE(here, kLoopStart);
  ASSERT_LT(here, kLoopEnd);
  Direct().NoteOffNow(-1, false);
  TPlayerSampleChannel& voice = Voice();
  RenderVoices(int32_t(here) - 10);
  EXPECT_FALSE(voice.IsFree());
  EXPECT_LT(voice.PositionFrame(), 20);
  EXPECT_GT(std::abs(mLeft.back()), 0.0f);
  RenderVoices(64);
  EXPECT_TRUE(voice.IsFree());
  EXPECT_EQ(0.0f, mLeft[63]);
}

// A ping-pong loop released while moving backwards turns at the loop start
// once more and then leaves the loop forwards, to the sample's end.
TEST_F(SampleChannelFixture, APingPongLoopReleasedBackwardsLeavesAtItsNextTurn) {
  PlayReleasingLoop(3);
  TPlayerSampleChannel& voice = Voice();
  ASSERT_TRUE(voice.Playback().mBackwards);
  Direct().NoteOffNow(-1, false);
  EXPECT_EQ(TState::kReleased, voice.mState);
  EXPECT_TRUE(voice.Playback().mLoopReleasePending);
  EXPECT_EQ(TAudioTypes::TLoopMode::kPingPong, voice.Playback().mLoopMode);
  // Down to the loop start, then forwards past the loop end.
  RenderVoices(1000);
  EXPECT_FALSE(voice.Playback().mBackwards);
  EXPECT_EQ(TAudioTypes::TLoopMode::kOff, voice.Playback().mLoopMode);
  RenderVoices(1500);
  EXPECT_GT(voice.PositionFrame(), kLoopEnd);
  EXPECT_GT(RenderUntilFree(2000), 0);
}

// ---- slices and offsets

TEST_F(SampleChannelFixture, SingleSliceOffsetThreePlaysSliceTwoToSliceThree) {
  SetTiming(44100, 4, 120.0f);
  const struct {
    bool mAutoFade;
    int32_t mState;
  } cases[] = {{false, TState::kFree}, {true, TState::kFading}};
  for (const auto& c : cases) {
    Direct().Reset();
    ClearSamples();
    TPtr<TFakeChannelSample> sample = CountingSample(1000);
    sample->mProperties.mSliced = true;
    sample->mProperties.mAutoFade = c.mAutoFade;
    sample->mSlices = {0, 100, 200, 300};
    AddSample(sample.Get());
    Play(48, 3);
    TPlayerSampleChannel& voice = Voice();
    EXPECT_EQ(200, voice.PositionFrame());
    EXPECT_EQ(2, voice.SliceIndex());
    EXPECT_EQ(300, voice.SliceEnd());
    RenderVoices(150);
    EXPECT_EQ(c.mState, voice.mState) << c.mAutoFade;
    // The slice sounds up to its end (frame 299 holds 300); with auto-fade
    // it fades in and goes on fading out.
    if (c.mAutoFade) {
      EXPECT_GT(mLeft[99], 0.0f);
      EXPECT_GT(mLeft[100], 0.0f);
    } else {
      EXPECT_EQ(300.0f, mLeft[99]);
      EXPECT_EQ(0.0f, mLeft[100]);
    }
  }
}

TEST_F(SampleChannelFixture, OffsetsPlaceTheStartWithinTheData) {
  const struct {
    const char* mName;
    bool mSliced;
    bool mCompatibility;
    int32_t mOffset;
    bool mReverse;
    int64_t mPosition;
    int32_t mSliceIndex;
  } cases[] = {
      {"plain half", false, false, 128, false, 500, -1},
      {"plain last", false, false, 255, true, 999, -1},
      {"none backwards", false, false, -1, true, 999, -1},
      {"compatibility", false, true, 2, false, 512, -1},
      {"compatibility clamped", false, true, 200, false, 999, -1},
      {"slice 0", true, false, 1, false, 0, 0},
      {"missing slice forwards", true, false, 10, false, 0, -1},
      {"missing slice backwards", true, false, 10, true, 999, -1},
      {"slice backwards", true, false, 3, true, 200, 2},
  };
  for (const auto& c : cases) {
    Direct().Reset();
    ClearSamples();
    Song().GlobalSongData().mSampleOffsetCompatibilityMode.mValue = c.mCompatibility;
    TPtr<TFakeChannelSample> sample = CountingSample(1000);
    sample->mProperties.mSliced = c.mSliced;
    sample->mSlices = {0, 100, 200, 300};
    AddSample(sample.Get());
    Play(48, c.mOffset, c.mReverse);
    EXPECT_EQ(c.mPosition, Voice().PositionFrame()) << c.mName;
    EXPECT_EQ(c.mSliceIndex, Voice().SliceIndex()) << c.mName;
  }
  Song().GlobalSongData().mSampleOffsetCompatibilityMode.mValue = false;
  // Backwards from slice 2's start the voice ends at slice 1's start.
  EXPECT_EQ(100, Voice().SliceEnd());
  Voice().SetPosition(5000);
  EXPECT_EQ(999, Voice().PositionFrame());
  Voice().SetPosition(-5);
  EXPECT_EQ(0, Voice().PositionFrame());
}

// ---- bad input

TEST_F(SampleChannelFixture, BadSamplesStartNothingOrAreMended) {
  // No frames: nothing starts.
  AddSample(new TFakeChannelSample(new TSample::TMasterBuffer()));
  Play(48);
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  // Loop end before its start: swapped; both clamped to the data.
  ClearSamples();
  TPtr<TFakeChannelSample> sample = CountingSample(100);
  sample->mProperties.mLoopMode = 1;
  sample->mProperties.mLoopStart = 5000;
  sample->mProperties.mLoopEnd = 20;
  AddSample(sample.Get());
  Play(48);
  ASSERT_EQ(1, Direct().ActiveChannelCount());
  EXPECT_EQ(20, Voice().Playback().mLoopStart);
  EXPECT_EQ(100, Voice().Playback().mLoopEnd);
  EXPECT_TRUE(RenderVoices(500));
  EXPECT_FALSE(Voice().IsFree());
  // A re-bind that finds no data frees the voice.
  sample->mpBuffer = new TSample::TMasterBuffer();
  Voice().Rebind();
  EXPECT_TRUE(Voice().IsFree());
  EXPECT_FALSE(RenderVoices(64));
}

}  // namespace velmora
