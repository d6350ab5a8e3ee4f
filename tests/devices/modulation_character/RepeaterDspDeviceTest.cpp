#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RepeaterDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "model/song/RecordTrigger.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

// A repeater in an engine at 44.1 kHz and 120 BPM: a whole note is 88200
// frames.
class RepeaterDspDevice : public DeviceRig::DspEffectTest<TRepeaterDevice, TRepeaterDspDevice> {
 protected:
  RepeaterDspDevice() { mEngine.StartSongTime(120.0f, 4); }
  ~RepeaterDspDevice() override { SetRecordTrigger(nullptr, nullptr); }

  // `frames` frames of a rising ramp from `first` on both channels, run in
  // blocks of 256.
  std::vector<float> RunRamp(int32_t frames, float first) {
    std::vector<float> out;
    for (int32_t start = 0; start < frames; start += 256) {
      TBlock block(std::min(256, frames - start));
      for (int32_t i = 0; i < block.Frames(); ++i) {
        block.mLeft[size_t(i)] = block.mRight[size_t(i)] = first + float(start + i);
      }
      mChain.Run(block);
      out.insert(out.end(), block.mLeft.begin(), block.mLeft.end());
    }
    return out;
  }
};

// The slice lengths of the note values at the song's tempo, within the
// buffer's limits; a ramp as input shows the period: from the second
// repetition on, the output outside the loop crossfade is the captured
// slice again.
TEST_F(RepeaterDspDevice, RepeatPeriodsFollowTheNoteValueAndTheTempo) {
  struct TCase {
    float mMode;
    float mDivisor;
    float mTempo;
    int32_t mPeriod;
  };
  const TCase cases[] = {
      {2.0f, 0.5f, 120.0f, 5512},  {3.0f, 0.375f, 120.0f, 7350}, {4.0f, 0.5f, 120.0f, 8268},
      {2.0f, 1.0f, 120.0f, 689},   {1.0f, 1.0f, 120.0f, 689},    {1.0f, 0.1f, 120.0f, 50657},
      {4.0f, 0.0f, 20.0f, 496125}, {2.0f, 1.0f, 2000.0f, 44},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mMode) + " " + std::to_string(test.mDivisor) + " " +
                 std::to_string(test.mTempo));
    mEngine.SetTempo(test.mTempo);
    mpModel = new TRepeaterDevice();
    mpModel->mpMode->SetValue(test.mMode);
    mpModel->mpDivisor->SetValue(test.mDivisor);
    TRepeaterDspDevice& dsp = Build();
    // The length is taken when the first repetition begins.
    const bool heard = test.mPeriod <= 8268;
    const std::vector<float> out = RunRamp(heard ? 3 * test.mPeriod : 256, 0.0f);
    EXPECT_EQ(dsp.RepeatLength(), test.mPeriod);
    if (heard) {
      // The first repetition is the input itself.
      for (int32_t n = 0; n < test.mPeriod; ++n) ASSERT_FLOAT_EQ(out[size_t(n)], float(n)) << n;
      const int32_t fade = dsp.CrossfadeLength();
      for (int32_t k = fade; k < test.mPeriod; ++k) {
        ASSERT_EQ(out[size_t(test.mPeriod + k)], float(k)) << k;
        ASSERT_EQ(out[size_t(2 * test.mPeriod + k)], float(k)) << k;
      }
    }
    mChain.Chain().RemoveDevice(0);
  }
  mEngine.SetTempo(120.0f);
}

// The loop crossfade lasts 0.5 ms for no jump and grows to 50 ms for a jump
// of 65536 or more; switching off fades back to the input over 2 ms.
TEST_F(RepeaterDspDevice, CrossfadesGrowWithTheJumpAndSwitchingOffFadesOver88Frames) {
  struct TCase {
    float mLevel;
    int32_t mFade;
  };
  for (const TCase& test : {TCase{0.0f, 22}, TCase{32768.0f, 1102}, TCase{70000.0f, 2205}}) {
    SCOPED_TRACE(test.mLevel);
    mpModel = new TRepeaterDevice();
    mpModel->mpMode->SetValue(2.0f);
    TRepeaterDspDevice& dsp = Build();
    // Silence, then the level: the slice ends that far above its start.
    TBlock first(256);
    mChain.Run(first);
    for (int32_t frame = 256; frame < 5512 + 256; frame += 256) {
      TBlock block(256, test.mLevel);
      mChain.Run(block);
    }
    EXPECT_EQ(dsp.CrossfadeLength(), test.mFade);
    mChain.Chain().RemoveDevice(0);
  }

  mpModel = new TRepeaterDevice();
  mpModel->mpMode->SetValue(2.0f);
  TRepeaterDspDevice& dsp = Build();
  RunRamp(6000, 0.0f);
  SetFromGui(*mpModel->mpMode, 0.0f);
  EXPECT_EQ(dsp.State(), 1);
  const std::vector<float> out = RunRamp(256, 6000.0f);
  // Frame k of the fade mixes the repeat (the slice at 488 + k) into the
  // input by the envelope; after 88 frames the input passes alone.
  EXPECT_EQ(out[0], 488.0f);
  for (int32_t k = 1; k < 88; ++k) {
    ASSERT_GT(out[size_t(k)], out[size_t(k - 1)]) << k;
    ASSERT_LT(out[size_t(k)], 6000.0f + float(k)) << k;
  }
  for (int32_t k = 88; k < 256; ++k) ASSERT_EQ(out[size_t(k)], 6000.0f + float(k)) << k;
  EXPECT_EQ(dsp.State(), 0);
}

// The recorder's calls: the device's parameter names with their values.
struct TRecorded {
  std::vector<std::vector<std::pair<std::string, float>>> mCalls;
  static void Record(void* target, const TList<TRecordedTrigger>& triggers) {
    std::vector<std::pair<std::string, float>> call;
    for (const TRecordedTrigger& trigger : triggers) {
      call.emplace_back(VelmoraTest::Utf8(trigger.mpParameter->Name()), trigger.mValue);
    }
    static_cast<TRecorded*>(target)->mCalls.push_back(call);
  }
};

// Pressing a trigger selects its mode and length, pressing another first
// releases it, releasing switches off; an installed recorder hears each
// press and release in the GUI role.
TEST_F(RepeaterDspDevice, TriggersSelectModeAndLengthAndReachTheRecorder) {
  TRepeaterDspDevice& dsp = Build();
  TRecorded recorded;
  SetRecordTrigger(&recorded, &TRecorded::Record);
  SetFromGui(*mpModel->MidiTriggerParameter(12), 1.0f);
  EXPECT_EQ(mpModel->mpMode->Value(), 3.0f);
  EXPECT_EQ(mpModel->mpDivisor->Value(), 0.5f);
  EXPECT_EQ(dsp.ActiveTrigger(), 12);
  TBlock block(256);
  mChain.Run(block);
  EXPECT_EQ(dsp.State(), 1);
  EXPECT_EQ(dsp.RepeatLength(), 3675);
  SetFromGui(*mpModel->MidiTriggerParameter(3), 1.0f);
  EXPECT_EQ(mpModel->MidiTriggerParameter(12)->Value(), 0.0f);
  EXPECT_EQ(mpModel->mpMode->Value(), 2.0f);
  EXPECT_EQ(mpModel->mpDivisor->Value(), 0.375f);
  EXPECT_EQ(dsp.ActiveTrigger(), 3);
  SetFromGui(*mpModel->MidiTriggerParameter(3), 0.0f);
  EXPECT_EQ(mpModel->mpMode->Value(), 0.0f);
  EXPECT_EQ(dsp.ActiveTrigger(), -1);
  // The end fade runs out within the block.
  mChain.Run(block);
  EXPECT_EQ(dsp.State(), 0);
  EXPECT_TRUE(recorded.mCalls.empty());
  // The notices of the changes the device made come back and change
  // nothing.
  VelmoraTest::ProcessCommands();
  DeviceRig::DrainAudioRole();
  EXPECT_EQ(mpModel->mpMode->Value(), 0.0f);
  EXPECT_EQ(mpModel->mpDivisor->Value(), 0.375f);
  using TCall = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(recorded.mCalls, (std::vector<TCall>{{{"Mode", 0.75f}, {"Divisor", 0.5f}},
                                                 {{"Mode", 0.0f}, {"Divisor", 0.5f}},
                                                 {{"Mode", 0.5f}, {"Divisor", 0.375f}},
                                                 {{"Mode", 0.0f}, {"Divisor", 0.375f}}}));

  // No recorder, or the device off its chain: nothing is recorded.
  recorded.mCalls.clear();
  SetRecordTrigger(nullptr, nullptr);
  SetFromGui(*mpModel->MidiTriggerParameter(0), 1.0f);
  VelmoraTest::ProcessCommands();
  SetRecordTrigger(&recorded, &TRecorded::Record);
  SetFromGui(*mpModel->MidiTriggerParameter(0), 0.0f);
  mChain.Chain().RemoveDevice(0);
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(recorded.mCalls.empty());
}

// Transport and timing: stopping switches off at once and sets "Mode" to
// "Off"; a tempo change keeps the phase's share; with "Lines" a new length
// starts at the next line.
TEST_F(RepeaterDspDevice, TransportTempoAndLinesMoveTheRepeat) {
  mpModel->mpMode->SetValue(2.0f);
  TRepeaterDspDevice& dsp = Build();
  mEngine.StartPlaying();
  EXPECT_TRUE(mpModel->IsPlaying());
  RunRamp(1000, 0.0f);
  mEngine.SetTempo(60.0f);
  EXPECT_EQ(dsp.RepeatLength(), 11025);
  mEngine.SetTempo(120.0f);

  SetFromGui(*mpModel->mpDivisor, 0.375f);
  mEngine.StartLine();
  EXPECT_EQ(dsp.RepeatLength(), 5512);
  SetFromGui(*mpModel->mpSyncMode, 1.0f);
  mEngine.StartLine();
  EXPECT_EQ(dsp.RepeatLength(), 11025);
  // The slice restarts: its first frame plays the capture's start again.
  const std::vector<float> out = RunRamp(256, 1000.0f);
  EXPECT_NEAR(out[100], 100.0f, 0.5f);

  mEngine.StopPlaying();
  EXPECT_FALSE(mpModel->IsPlaying());
  EXPECT_EQ(mpModel->mpMode->Value(), 0.0f);
  EXPECT_EQ(dsp.State(), 0);
  const std::vector<float> after = RunRamp(256, 7.0f);
  for (int32_t k = 0; k < 256; ++k) ASSERT_EQ(after[size_t(k)], 7.0f + float(k)) << k;
  // "Hold" off ends a repeat through "Mode".
  SetFromGui(*mpModel->mpMode, 1.0f);
  SetFromGui(mpModel->mHold, false);
  EXPECT_EQ(mpModel->mpMode->Value(), 0.0f);
}

// A rate change in the middle of a repeat starts the capture again: the
// output follows the input while the new buffers fill.
TEST_F(RepeaterDspDevice, RateChangeRestartsTheCapture) {
  mpModel->mpMode->SetValue(2.0f);
  TRepeaterDspDevice& dsp = Build();
  RunRamp(9000, 0.0f);
  mEngine.SetSampleRate(96000);
  EXPECT_EQ(dsp.BufferSize(), 96000 * 50 / 1000 + 1080000 + 1);
  EXPECT_EQ(dsp.RepeatLength(), 12000);
  const std::vector<float> out = RunRamp(4096, 50.0f);
  for (int32_t k = 0; k < 4096; ++k) ASSERT_FLOAT_EQ(out[size_t(k)], 50.0f + float(k)) << k;
  mEngine.SetSampleRate(44100);
}

// Parameters, triggers, transport and timing moving: processing makes no
// allocation, lock or system call.
TEST_F(RepeaterDspDevice, ProcessingWithEverythingMovingStaysRealTime) {
  Build();
  TBlock block = DspTest::RandomBlock(256, 3);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpMode->SetValue(float(round % 5));
        mpModel->mpDivisor->SetValue(float(round % 9) / 8.0f);
        mpModel->mpSyncMode->SetValue(float(round / 4 % 2));
        mpModel->MidiTriggerParameter(round % 24)->SetValue(float(round % 2));
        if (round % 50 == 0) mEngine.SetTempo(float(60 + round % 120));
      },
      [&](int round) {
        mEngine.StartLine();
        if (round % 40 == 0) mEngine.StartPlaying();
        if (round % 40 == 20) mEngine.StopPlaying();
        mChain.Run(block, round % 13 != 0);
      }));
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
  VelmoraTest::ProcessCommands();
}

}  // namespace

}  // namespace velmora
