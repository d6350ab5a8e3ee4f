#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "dsp/library/CurveTables.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/PlayerVoiceFilterLanes.h"
#include "player/instrument/SampleChannelTestSupport.h"
#include "support/RealtimeExpectations.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using SampleChannelTest::SampleChannelFixture;
using SampleChannelTest::TFakeChannelSample;

namespace {

// Six held voices of a looped stereo (or mono) sample, through the first modulation
// set's filter, on two lent columns at once: one whose voices may wait in
// lanes, one that filters each voice at once.
class VoiceFilterLanes : public SampleChannelFixture {
 protected:
  static constexpr int32_t kNotes[] = {40, 47, 52, 55, 59, 64};

  void SetUp() override {
    SampleChannelFixture::SetUp();
    if (!TPlayerVoiceFilterLanes::Available()) GTEST_SKIP() << "no side-by-side filters here";
    // As the audio base fills them for the plug-in: swept cutoffs read the
    // tangent table.
    InitCurveLookupTables();
    mpSetDocument = mInstruments[0]->Samples().ModulationSet(0);
    ASSERT_NE(nullptr, mpSetDocument);
    mpSetDocument->FilterBankVersionObservable().SetValue(3);
    auto chord = [](int32_t i, int32_t c) {
      return float(12000.0 * std::sin(i * (0.05 + 0.03 * c)) + 6000.0 * std::sin(i * 0.71));
    };
    mpSample = new TFakeChannelSample(12000, 2, 48000, chord);
    mpStereo = mpSample->mpBuffer;
    mpMono = TFakeChannelSample(12000, 1, 48000, chord).mpBuffer;
    mpSample->mProperties.mLoopMode = 1;
    mpSample->mProperties.mLoopEnd = 12000;
    mpSample->mProperties.mModulationSetIndex = 0;
    mSampleIndex = AddSample(mpSample.Get());
  }
  void SetFilter(int32_t type, float cutoff, float resonance, float drive) {
    mpSetDocument->FilterTypeObservable().SetValue(type);
    SetMixer(cutoff, resonance, drive);
  }
  void SetMixer(float cutoff, float resonance, float drive) {
    mpSetDocument->MixerDevice()->mpCutoff->SetValue(cutoff);
    mpSetDocument->MixerDevice()->mpResonance->SetValue(resonance);
    mpSetDocument->MixerDevice()->mpDrive->SetValue(drive);
    Settle();
  }
  // The filter, and held notes of the stereo sample on sub-column 0 and
  // of the mono one on sub-column 1.
  void PlayStereoAndMono(int32_t type, float cutoff, float resonance, float drive) {
    SetFilter(type, cutoff, resonance, drive);
    PlayOn(mSubColumns[0], int32_t(std::size(kNotes)));
    mpSample->mpBuffer = mpMono;
    PlayOn(mSubColumns[1], int32_t(std::size(kNotes)));
  }
  // Beyond the chord, its notes an octave up.
  void PlayOn(TPlayerNoteColumn& column, int32_t count) {
    constexpr int32_t kChord = int32_t(std::size(kNotes));
    for (int32_t i = 0; i < count; ++i) {
      column.NoteOn(kNotes[i % kChord] + 12 * (i / kChord), 0, 0.8f, 255, 0.5f, 255, -1, false,
                    false, -1, false);
    }
  }
  // A volume envelope on the set: no attack, full sustain, then the release.
  void AddVolumeEnvelope(double releaseMs) {
    TPtr<TSampleAhdsrModulationDevice> envelope(new TSampleAhdsrModulationDevice());
    mpSetDocument->InsertDeviceForTarget(envelope.Get(), 0);
    envelope->Operator().SetValue(int(TInstrumentTypes::TModulationOperator::kMultiply));
    envelope->Attack()->SetValue(0.0f);
    envelope->Sustain()->SetValue(1.0f);
    // Of the display's 60 s, on its cubic scale.
    envelope->Release()->SetValue(float(std::cbrt(releaseMs / 60000.0)));
  }
  // Releases all but every keptEvery-th voice of a column, from its first
  // (or its only one); the channel of the last one released.
  static int32_t ReleaseVoices(TPlayerNoteColumn& column, int32_t keptEvery = 2) {
    const bool alone = column.ActiveChannelCount() == 1;
    int32_t last = -1;
    int32_t busy = 0;
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      if (column.Channel(i).IsFree() || (busy++ % keptEvery == 0 && !alone)) continue;
      column.Channel(i).Release(TPlayerSampleChannel::kReleased, 0);
      last = i;
    }
    return last;
  }
  // One block of a column whose voices may wait and of one that filters
  // them at once, which must sound and end alike (within the swept
  // tolerance of that many voices when cutoffs glide), through the
  // instrument's effect chains when given; whether voices were still held
  // in the lanes when the first column ended.
  bool RenderWaitingAndAlone(TPlayerNoteColumn& waiting, TPlayerNoteColumn& alone, int32_t frames,
                             int32_t block, int32_t sweptVoices = 0,
                             TPlayerInstrumentSampleGenerator* chains = nullptr) {
    std::vector<float> left(size_t(frames), 0.0f), right(size_t(frames), 0.0f);
    std::vector<float> expectedLeft, expectedRight;
    mScratchLeft.assign(4 * size_t(frames), 0.0f);
    mScratchRight.assign(4 * size_t(frames), 0.0f);
    waiting.Render(mpResampler.Get(), left.data(), right.data(), frames, mScratchLeft.data(),
                   mScratchRight.data(), mpLanes.get());
    const bool held = !mpLanes->IsEmpty();
    mpLanes->Run();
    if (chains) {
      // The chains took every voice; each column's block sounds alone.
      EXPECT_EQ(std::vector<float>(size_t(frames), 0.0f), left) << "block " << block;
      chains->Render(false, left.data(), right.data(), frames);
      EXPECT_NE(std::vector<float>(size_t(frames), 0.0f), left) << "block " << block;
    }
    RenderBlock(alone, frames, nullptr, expectedLeft, expectedRight);
    if (chains) chains->Render(false, expectedLeft.data(), expectedRight.data(), frames);
    if (sweptVoices > 0) {
      ExpectWithinSweptTolerance(expectedLeft, left, sweptVoices, "left", block);
      ExpectWithinSweptTolerance(expectedRight, right, sweptVoices, "right", block);
    } else {
      EXPECT_EQ(expectedLeft, left) << "block " << block;
      EXPECT_EQ(expectedRight, right) << "block " << block;
    }
    EXPECT_EQ(alone.ActiveChannelCount(), waiting.ActiveChannelCount()) << "block " << block;
    return held;
  }
  // A released voice whose envelope has ended while its filter rings on.
  static bool Rings(const TPlayerSampleChannel& channel) {
    return channel.mState == TPlayerSampleChannel::kReleased &&
           channel.Playback().mModulationVolumeRamp.mValue == 0.0f;
  }
  // One block of a column into its outputs; the lanes run after it.
  void RenderBlock(TPlayerNoteColumn& column, int32_t frames, TPlayerVoiceFilterLanes* lanes,
                   std::vector<float>& left, std::vector<float>& right) {
    left.assign(size_t(frames), 0.0f);
    right.assign(size_t(frames), 0.0f);
    mScratchLeft.assign(4 * size_t(frames), 0.0f);
    mScratchRight.assign(4 * size_t(frames), 0.0f);
    column.Render(mpResampler.Get(), left.data(), right.data(), frames, mScratchLeft.data(),
                  mScratchRight.data(), lanes);
    if (lanes) lanes->Run();
  }

  enum class TCommand { kNone, kNewNote, kCut, kNoteOff };
  struct TCase {
    const char* mWhat;
    int32_t mType;
    float mCutoff, mResonance, mDrive;
    int32_t mFrames;
    int32_t mReleaseAt;
    int32_t mGlideAt;
    bool mMono;
    int32_t mCommandAt = -1;
    TCommand mCommand = TCommand::kNone;
    // Held notes; fewer than the lanes take leave a voice waiting when
    // its column comes back to it within the block.
    int32_t mVoices = int32_t(std::size(kNotes));
  };
  // A swept voice's stated tolerance, 1e-4 of full scale, for each voice
  // summed.
  static void ExpectWithinSweptTolerance(const std::vector<float>& expected,
                                         const std::vector<float>& actual, int32_t voices,
                                         const char* what, int32_t block) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(std::isfinite(actual[i])) << what << ", block " << block;
      ASSERT_NEAR(expected[i], actual[i], 1e-4 * 32768.0 * voices)
          << what << ", block " << block << ", frame " << i;
    }
  }
  // Each case on its own pair of columns: a voice keeps its filter's state.
  void ExpectSoundsAsFilteredAtOnce(std::initializer_list<TCase> cases) {
    int32_t columnPair = 0;
    for (const TCase& c : cases) {
      mpSample->mpBuffer = c.mMono ? mpMono : mpStereo;
      SetFilter(c.mType, c.mCutoff, c.mResonance, c.mDrive);
      TPlayerNoteColumn& waiting = mSubColumns[2 * columnPair];
      TPlayerNoteColumn& alone = mSubColumns[2 * columnPair + 1];
      ++columnPair;
      PlayOn(waiting, c.mVoices);
      PlayOn(alone, c.mVoices);
      std::vector<float> left, right, expectedLeft, expectedRight;
      // Released voices fade out before the last block: they are heard in
      // the block of their note-off.
      const int32_t heardAt = c.mCommand == TCommand::kNoteOff ? c.mCommandAt : 23;
      float heard = 0.0f;
      for (int32_t block = 0; block < 24; ++block) {
        if (block == c.mReleaseAt) {
          for (TPlayerNoteColumn* column : {&waiting, &alone}) {
            for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
              if (i % 2) column->Channel(i).Release(TPlayerSampleChannel::kReleased, 0);
            }
          }
        }
        if (block == c.mGlideAt) SetMixer(c.mCutoff + 40.0f, c.mResonance, c.mDrive);
        if (block == c.mCommandAt) {
          // A few frames into the block, through each column's scheduler.
          for (TPlayerNoteColumn* column : {&waiting, &alone}) {
            switch (c.mCommand) {
              case TCommand::kNewNote:
                column->NoteOn(45, 0, 0.7f, 255, 0.3f, 255, -1, false, false, 2, false);
                break;
              case TCommand::kCut: column->NoteCut(2); break;
              case TCommand::kNoteOff: column->NoteOff(2); break;
              case TCommand::kNone: break;
            }
          }
        }
        RenderBlock(waiting, c.mFrames, mpLanes.get(), left, right);
        RenderBlock(alone, c.mFrames, nullptr, expectedLeft, expectedRight);
        ASSERT_TRUE(mpLanes->IsEmpty());
        if (c.mGlideAt >= 0 && block >= c.mGlideAt) {
          // A moving cutoff waits with a gain per cell.
          ExpectWithinSweptTolerance(expectedLeft, left, c.mVoices, c.mWhat, block);
          ExpectWithinSweptTolerance(expectedRight, right, c.mVoices, c.mWhat, block);
        } else {
          ASSERT_EQ(expectedLeft, left) << c.mWhat << ", block " << block;
          ASSERT_EQ(expectedRight, right) << c.mWhat << ", block " << block;
        }
        if (block == heardAt) heard = std::fabs(left[0]) + std::fabs(right[0]);
      }
      if (c.mCommand != TCommand::kCut) {
        EXPECT_GT(heard, 0.0f) << c.mWhat;
      }
      EXPECT_EQ(alone.ActiveChannelCount(), waiting.ActiveChannelCount()) << c.mWhat;
      waiting.Reset();
      alone.Reset();
    }
  }

  TSampleModulationSet* mpSetDocument = nullptr;
  TPtr<TFakeChannelSample> mpSample;
  TPtr<TSample::TBuffer> mpStereo, mpMono;
  std::unique_ptr<TPlayerVoiceFilterLanes> mpLanes = std::make_unique<TPlayerVoiceFilterLanes>();
  int32_t mSampleIndex = -1;
};

// Voices that wait for their filters to run side by side sound as voices
// filtered one by one, to the last bit while their filters rest: two-pole
// types of every mode with and without drive, blocks longer than the
// lanes, a release, and a model that never waits. A cutoff that glides
// waits too, with a gain per cell, within its tolerance.
TEST_F(VoiceFilterLanes, WaitingVoicesSoundAsVoicesFilteredAtOnce) {
  ExpectSoundsAsFilteredAtOnce({
      {"low-pass", 1, 60.0f, 30.0f, 0.0f, 64, -1, -1, false},
      {"high-pass driven, mono", 5, 90.0f, 100.0f, 40.0f, 64, -1, -1, true},
      {"band-pass, long blocks", 11, 70.0f, 60.0f, 0.0f, 600, -1, -1, false},
      {"band-stop released", 12, 50.0f, 80.0f, 10.0f, 64, 12, -1, false},
      {"peak gliding, mono", 8, 40.0f, 20.0f, 0.0f, 100, -1, 8, true},
      {"ladder", 3, 60.0f, 30.0f, 0.0f, 64, -1, -1, false},
  });
}

// Voices released through their volume envelope wait in the lanes while
// no tick can end them, and sound and end as voices filtered at once: to
// the last bit and in the same block, stereo and mono, at blocks shorter
// and longer than a tick (94 frames). The lanes hold released voices
// alone at times.
TEST_F(VoiceFilterLanes, ReleasedVoicesWaitAndEndAsVoicesFilteredAtOnce) {
  AddVolumeEnvelope(60.0);
  const struct {
    bool mMono;
    int32_t mFrames;
  } cases[] = {{false, 64}, {true, 64}, {false, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mMono ? "mono " : "stereo ") << c.mFrames);
    mpSample->mpBuffer = c.mMono ? mpMono : mpStereo;
    SetFilter(1, 60.0f, 30.0f, 0.0f);
    TPlayerNoteColumn& waiting = mSubColumns[0];
    TPlayerNoteColumn& alone = mSubColumns[1];
    PlayOn(waiting, int32_t(std::size(kNotes)));
    PlayOn(alone, int32_t(std::size(kNotes)));
    bool releasedWaited = false;
    int32_t block = 0;
    for (; block < 20000 / c.mFrames && alone.ActiveChannelCount() > 0; ++block) {
      if (block == 4) {
        waiting.NoteOffNow(-1, false);
        alone.NoteOffNow(-1, false);
      }
      const bool held = RenderWaitingAndAlone(waiting, alone, c.mFrames, block);
      ASSERT_FALSE(HasFailure());
      releasedWaited = releasedWaited || (block > 4 && held);
    }
    EXPECT_TRUE(releasedWaited);
    EXPECT_EQ(0, waiting.ActiveChannelCount());
    // The release takes its 60 ms.
    EXPECT_GE(block * c.mFrames, 4 * c.mFrames + 48 * 60);
    waiting.Reset();
    alone.Reset();
  }
}

// Released voices whose volume has fallen silent while their filters ring
// on wait in the lanes too, but for the piece before the tick that may end
// them, which is filtered at once: that block queues behind the held voices
// that wait instead of running them early, so the lanes still hold voices
// when the column ends. A ringing voice alone waits in every block but the
// one whose tick ends it. Every block sounds as the same voices filtered
// at once and the ringing voices end in the same block, stereo and mono.
// Cutoffs that glide while the lanes hold more voices and blocks than
// lanes keep their sweeps apart. Ringing voices beyond the lanes run them
// before the next one goes in; kept voices that fill the lanes run the
// blocks queued between them; queued blocks reach the instrument's effect
// chain.
TEST_F(VoiceFilterLanes, RingingVoicesQueueBehindWaitingOnes) {
  AddVolumeEnvelope(20.0);
  TPlayerInstrumentSampleGenerator& generator = mInstruments[0]->SampleGenerator();
  ASSERT_EQ(1, generator.DeviceChainCount());
  const struct {
    bool mMono;
    int32_t mVoices;
    int32_t mGlideAt = -1;
    int32_t mKeptEvery = 2;
    bool mChain = false;
    // Kept and ringing voices fill the lanes, or ringing ones the queue,
    // so the lanes may run before the column ends.
    bool mFills = false;
  } cases[] = {{false, 6, -1, 2, false, true},
               {true, 6},
               {true, 1},
               {false, 6, -1, 2, true, true},
               {false, 13, -1, 12, false, true},
               {false, 9, -1, 2, false, true},
               // Last: its cutoff has not settled when it ends.
               {true, 12, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mMono ? "mono, " : "stereo, ") << c.mVoices
                                    << (c.mGlideAt >= 0 ? ", gliding" : "") << ", kept every "
                                    << c.mKeptEvery << (c.mChain ? ", effect chain" : ""));
    mpSample->mpBuffer = c.mMono ? mpMono : mpStereo;
    mInstruments[0]->Samples().Sample(mSampleIndex)->DeviceChainIndex().SetValue(c.mChain ? 0 : -1);
    SetFilter(1, 60.0f, 70.0f, 0.0f);
    TPlayerNoteColumn& waiting = mSubColumns[0];
    TPlayerNoteColumn& alone = mSubColumns[1];
    PlayOn(waiting, c.mVoices);
    PlayOn(alone, c.mVoices);
    ReleaseVoices(alone, c.mKeptEvery);
    const int32_t last = ReleaseVoices(waiting, c.mKeptEvery);
    ASSERT_GE(last, 0);
    const int32_t kept = c.mVoices == 1 ? 0 : (c.mVoices + c.mKeptEvery - 1) / c.mKeptEvery;
    int32_t ringingBlocks = 0;
    int32_t ringingHeld = 0;
    for (int32_t block = 0; block < 1000 && alone.ActiveChannelCount() > kept; ++block) {
      if (block == c.mGlideAt) SetMixer(100.0f, 70.0f, 0.0f);
      const bool rings = Rings(waiting.Channel(last));
      const int32_t swept = c.mGlideAt >= 0 && block >= c.mGlideAt ? c.mVoices : 0;
      const bool held =
          RenderWaitingAndAlone(waiting, alone, 64, block, swept, c.mChain ? &generator : nullptr);
      ASSERT_FALSE(HasFailure());
      ringingBlocks += rings;
      ringingHeld += rings && held;
    }
    EXPECT_GT(ringingBlocks, 4);
    if (c.mFills) {
      EXPECT_GT(ringingHeld, 0);
    } else if (kept > 0) {
      EXPECT_EQ(ringingBlocks, ringingHeld);
    } else {
      EXPECT_EQ(ringingBlocks - 1, ringingHeld);
    }
    EXPECT_EQ(kept, waiting.ActiveChannelCount());
    waiting.Reset();
    alone.Reset();
  }
}

// Voices without a filter queue their finished blocks behind a voice that
// waits; one more than the queue holds runs the lanes and adds its own
// block after them. Each block sounds as the same voices added at once, in
// their order. The queue holds more voices than a column, so they play on
// two.
TEST_F(VoiceFilterLanes, FinishedBlocksBeyondTheQueueRunTheLanesFirst) {
  SetFilter(1, 60.0f, 30.0f, 0.0f);
  constexpr int32_t kFrames = 64;
  const struct {
    int32_t mUnfiltered;
    bool mQueued;
  } cases[] = {{TPlayerVoiceFilterLanes::kFinishedBlocks, true},
               {TPlayerVoiceFilterLanes::kFinishedBlocks + 1, false},
               {TPlayerVoiceFilterLanes::kFinishedBlocks + 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mUnfiltered << " unfiltered voices");
    TPlayerNoteColumn& waiting = mSubColumns[0];
    TPlayerNoteColumn& waitingAlone = mSubColumns[1];
    TPlayerNoteColumn* const unfiltered[] = {&mSubColumns[2], &mSubColumns[3]};
    TPlayerNoteColumn* const unfilteredAlone[] = {&mSubColumns[4], &mSubColumns[5]};
    PlayOn(waiting, 1);
    PlayOn(waitingAlone, 1);
    // Voices read the sample's modulation set when they start.
    mpSample->mProperties.mModulationSetIndex = -1;
    const int32_t first = c.mUnfiltered / 2;
    for (int32_t half = 0; half < 2; ++half) {
      const int32_t count = half == 0 ? first : c.mUnfiltered - first;
      PlayOn(*unfiltered[half], count);
      PlayOn(*unfilteredAlone[half], count);
      ASSERT_EQ(count, unfiltered[half]->ActiveChannelCount());
    }
    mpSample->mProperties.mModulationSetIndex = 0;
    std::vector<float> left, right, expectedLeft, expectedRight;
    for (int32_t block = 0; block < 6; ++block) {
      for (std::vector<float>* buffer : {&left, &right, &expectedLeft, &expectedRight}) {
        buffer->assign(size_t(kFrames), 0.0f);
      }
      mScratchLeft.assign(4 * size_t(kFrames), 0.0f);
      mScratchRight.assign(4 * size_t(kFrames), 0.0f);
      for (TPlayerNoteColumn* column : {&waiting, unfiltered[0], unfiltered[1]}) {
        column->Render(mpResampler.Get(), left.data(), right.data(), kFrames, mScratchLeft.data(),
                       mScratchRight.data(), mpLanes.get());
        if (column == &waiting) ASSERT_FALSE(mpLanes->IsEmpty()) << "block " << block;
      }
      EXPECT_EQ(c.mQueued, !mpLanes->IsEmpty()) << "block " << block;
      mpLanes->Run();
      for (TPlayerNoteColumn* column : {&waitingAlone, unfilteredAlone[0], unfilteredAlone[1]}) {
        column->Render(mpResampler.Get(), expectedLeft.data(), expectedRight.data(), kFrames,
                       mScratchLeft.data(), mScratchRight.data(), nullptr);
      }
      ASSERT_EQ(expectedLeft, left) << "block " << block;
      ASSERT_EQ(expectedRight, right) << "block " << block;
    }
    EXPECT_GT(std::fabs(left[0]) + std::fabs(right[0]), 0.0f);
    for (TPlayerNoteColumn* column : {&waiting, &waitingAlone, unfiltered[0], unfiltered[1],
                                      unfilteredAlone[0], unfilteredAlone[1]}) {
      column->Reset();
    }
  }
}

// Cutoffs that glide while voices wait, on each kind of block: the sweep
// starting within a block, blocks of odd lengths, a released half, a type
// whose damping follows its cutoff (filtered at once), blocks longer than
// the lanes.
TEST_F(VoiceFilterLanes, GlidingCutoffsWaitWithinTheirTolerance) {
  ExpectSoundsAsFilteredAtOnce({
      {"low-pass gliding, stereo, odd blocks", 1, 30.0f, 90.0f, 20.0f, 77, -1, 3, false},
      {"high-pass gliding from the start, mono", 5, 20.0f, 40.0f, 0.0f, 64, -1, 0, true},
      {"band-stop gliding, released", 12, 50.0f, 60.0f, 0.0f, 64, 10, 4, false},
      {"band-pass gliding", 11, 40.0f, 50.0f, 0.0f, 64, -1, 5, false},
      {"low-pass gliding, long blocks", 1, 40.0f, 50.0f, 0.0f, 600, -1, 5, true},
      {"peak gliding, short blocks", 8, 60.0f, 80.0f, 30.0f, 5, -1, 2, false},
  });
}

// A command landing inside a block splits it: voices that waited for its
// first part are filtered and added before the command reaches them or
// they render again, once each (few voices leave some still waiting).
TEST_F(VoiceFilterLanes, CommandsInsideABlockReachWaitingVoicesInTime) {
  ExpectSoundsAsFilteredAtOnce({
      {"new note", 1, 60.0f, 30.0f, 0.0f, 256, -1, -1, false, 3, TCommand::kNewNote},
      {"cut, mono", 5, 80.0f, 50.0f, 20.0f, 256, -1, -1, true, 4, TCommand::kCut},
      {"note-off", 11, 70.0f, 60.0f, 0.0f, 128, -1, -1, false, 5, TCommand::kNoteOff},
      {"new note, mono, long blocks", 12, 50.0f, 40.0f, 0.0f, 600, -1, -1, true, 2,
       TCommand::kNewNote},
      {"two voices, new note", 1, 70.0f, 50.0f, 10.0f, 128, -1, -1, false, 3, TCommand::kNewNote,
       2},
      {"one voice, note-off, mono", 5, 60.0f, 30.0f, 0.0f, 256, -1, -1, true, 4, TCommand::kNoteOff,
       1},
  });
}

// Through the track, voices that wait are added when its columns finish,
// into the block they were rendered for: each block sounds as the same
// voices filtered at once.
TEST_F(VoiceFilterLanes, TrackAddsWaitingVoicesInTheirBlock) {
  constexpr int32_t kFrames = 64;
  constexpr int32_t kBlocks = 12;
  SetFilter(1, 60.0f, 30.0f, 10.0f);
  TPlayerNoteColumn& alone = mSubColumns[1];
  PlayOn(alone, int32_t(std::size(kNotes)));
  std::vector<std::vector<float>> expected;
  std::vector<float> left, right;
  for (int32_t block = 0; block < kBlocks; ++block) {
    RenderBlock(alone, kFrames, nullptr, left, right);
    expected.push_back(left);
    expected.push_back(right);
  }
  alone.Reset();

  TPlayerTrack& track = *Song().Track(0);
  track.SetBlockSize(kFrames);
  PlayOn(mSubColumns[0], int32_t(std::size(kNotes)));
  for (int32_t block = 0; block < kBlocks; ++block) {
    left.assign(size_t(kFrames), 0.0f);
    right.assign(size_t(kFrames), 0.0f);
    ASSERT_TRUE(track.RenderNoteColumns(*mpResampler, left.data(), right.data(), kFrames));
    ASSERT_EQ(expected[2 * size_t(block)], left) << "block " << block;
    ASSERT_EQ(expected[2 * size_t(block) + 1], right) << "block " << block;
  }
  EXPECT_GT(std::fabs(left[0]) + std::fabs(right[0]), 0.0f);
}

// Voices waiting in the lanes and running side by side neither allocate,
// lock nor call the system: stereo voices and mono ones, on one channel
// each.
TEST_F(VoiceFilterLanes, WaitingVoicesStayRealTime) {
  PlayStereoAndMono(1, 60.0f, 30.0f, 20.0f);
  TPlayerNoteColumn& column = mSubColumns[0];
  TPlayerNoteColumn& monoColumn = mSubColumns[1];
  std::vector<float> left, right;
  RenderBlock(column, 64, mpLanes.get(), left, right);
  RenderBlock(monoColumn, 64, mpLanes.get(), left, right);
  mScratchLeft.assign(256, 0.0f);
  mScratchRight.assign(256, 0.0f);
  left.assign(64, 0.0f);
  right.assign(64, 0.0f);
  mpAudioRole.reset();
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    probe.Begin();
    for (int32_t block = 0; block < 50; ++block) {
      for (TPlayerNoteColumn* playing : {&column, &monoColumn}) {
        playing->Render(mpResampler.Get(), left.data(), right.data(), 64, mScratchLeft.data(),
                        mScratchRight.data(), mpLanes.get());
      }
      mpLanes->Run();
    }
    probe.End();
  });
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  ExpectCleanOnNewThread(counts);
  for (TPlayerNoteColumn* playing : {&column, &monoColumn}) {
    EXPECT_EQ(int32_t(std::size(kNotes)), playing->ActiveChannelCount());
    playing->Reset();
  }
}

// Ringing voices waiting in the lanes, finished blocks of voices without a
// filter copied into the queue behind them, and all added when the lanes
// run, neither allocate, lock, call the system nor fault a page in once
// the audio thread has run.
TEST_F(VoiceFilterLanes, QueuedRingingVoicesStayRealTime) {
  AddVolumeEnvelope(20.0);
  SetFilter(1, 60.0f, 70.0f, 0.0f);
  TPlayerNoteColumn& column = mSubColumns[0];
  TPlayerNoteColumn& unfiltered = mSubColumns[1];
  PlayOn(column, int32_t(std::size(kNotes)));
  mpSample->mProperties.mModulationSetIndex = -1;
  PlayOn(unfiltered, 2);
  mpSample->mProperties.mModulationSetIndex = 0;
  const TPlayerSampleChannel& ringing = column.Channel(ReleaseVoices(column));
  std::vector<float> left, right;
  for (int32_t block = 0; block < 100 && !Rings(ringing); ++block) {
    RenderBlock(column, 64, mpLanes.get(), left, right);
  }
  ASSERT_TRUE(Rings(ringing));
  mScratchLeft.assign(256, 0.0f);
  mScratchRight.assign(256, 0.0f);
  left.assign(64, 0.0f);
  right.assign(64, 0.0f);
  std::vector<float> before(64, 0.0f);
  bool queued = true;
  bool finishedQueued = true;
  const TRealtimeCounts counts = CountWarmAudioRounds(mpAudioRole, [&] {
    for (int32_t block = 0; block < 4; ++block) {
      column.Render(mpResampler.Get(), left.data(), right.data(), 64, mScratchLeft.data(),
                    mScratchRight.data(), mpLanes.get());
      queued = queued && !mpLanes->IsEmpty();
      std::copy(left.begin(), left.end(), before.begin());
      unfiltered.Render(mpResampler.Get(), left.data(), right.data(), 64, mScratchLeft.data(),
                        mScratchRight.data(), mpLanes.get());
      // Queued, not added: the outputs wait for the lanes.
      finishedQueued = finishedQueued && !mpLanes->IsEmpty() &&
                       std::equal(left.begin(), left.end(), before.begin());
      mpLanes->Run();
    }
  });
  ExpectNothingCounted(counts);
  if (kPageFaultsCounted) {
    EXPECT_EQ(counts.mPageFaults, 0u);
  }
  EXPECT_TRUE(queued);
  EXPECT_TRUE(finishedQueued);
  EXPECT_TRUE(Rings(ringing));
  EXPECT_EQ(2, unfiltered.ActiveChannelCount());
  column.Reset();
  unfiltered.Reset();
}

// Voices whose cutoff glides wait in the lanes with their gains and run
// side by side without allocating, locking, calling the system or
// faulting a page in once the audio thread has run: stereo and mono.
TEST_F(VoiceFilterLanes, SweptVoicesStayRealTime) {
  PlayStereoAndMono(1, 30.0f, 40.0f, 0.0f);
  TPlayerNoteColumn& column = mSubColumns[0];
  TPlayerNoteColumn& monoColumn = mSubColumns[1];
  mScratchLeft.assign(256, 0.0f);
  mScratchRight.assign(256, 0.0f);
  std::vector<float> left(64, 0.0f), right(64, 0.0f);
  // A glide across the whole range, slower than the rounds.
  mpSetDocument->MixerDevice()->mpCutoff->SetValue(120.0f);
  Settle();
  const TRealtimeCounts counts = CountWarmAudioRounds(mpAudioRole, [&] {
    for (int32_t block = 0; block < 20; ++block) {
      for (TPlayerNoteColumn* playing : {&column, &monoColumn}) {
        playing->Render(mpResampler.Get(), left.data(), right.data(), 64, mScratchLeft.data(),
                        mScratchRight.data(), mpLanes.get());
      }
      mpLanes->Run();
    }
  });
  ExpectNothingCounted(counts);
  if (kPageFaultsCounted) {
    EXPECT_EQ(counts.mPageFaults, 0u);
  }
  for (float sample : left) ASSERT_TRUE(std::isfinite(sample));
  for (TPlayerNoteColumn* playing : {&column, &monoColumn}) {
    EXPECT_EQ(int32_t(std::size(kNotes)), playing->ActiveChannelCount());
    playing->Reset();
  }
}

}  // namespace

}  // namespace velmora
