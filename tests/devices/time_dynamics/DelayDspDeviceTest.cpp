#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DelayDspDevice.h"
#include "devices/time_dynamics/EchoTestSupport.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

// A delay in an engine at 44.1 kHz, 120 BPM and 4 lines per beat: 5512.5
// frames per line.
class DelayDspDevice : public DeviceRig::DspEffectTest<TDelayDevice, TDelayDspDevice> {
 protected:
  DelayDspDevice() {
    mEngine.StartSongTime(120.0f, 4);
    mpModel = new TDelayDevice();
  }

  // The output of `frames` frames for an impulse of 1000 at frame 0 on one
  // channel.
  TBlock Impulse(int32_t frames, bool right) {
    TBlock whole = EchoTest::ImpulseBlock(frames, right);
    RunThrough(whole);
    return whole;
  }
  void RunThrough(TBlock& whole) { EchoTest::RunInBlocks(mChain, whole); }
};

using EchoTest::ExpectHeard;
using EchoTest::Heard;

// The delays the lines run, from the parameters, the engine's line length
// and the rate; never below 2 (an echo one frame late) nor beyond the ring.
TEST_F(DelayDspDevice, DelayFramesFollowTheTimeTheLineSyncAndTheRate) {
  struct TCase {
    const char* mName;
    int32_t mRate;
    std::function<void(TDelayDevice&)> mSet;
    int32_t mLeft;
    int32_t mRight;
  };
  const float line = mpModel->mpLDelay->Value();
  const TCase cases[] = {
      {"one line, truncated to 124 ms", 44100, [](TDelayDevice&) {}, 5468, 5468},
      {"line sync defaults", 44100, [](TDelayDevice& d) { d.mpLineSync->SetValue(1.0f); }, 5512,
       16537},
      {"2000 ms at 96 kHz", 96000,
       [line](TDelayDevice& d) {
         d.mpLDelay->SetValue(2000.0f);
         d.mpRDelay->SetValue(line);
       },
       192000, 11904},
      {"255 lines clamped to the ring", 96000,
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpLSyncTime->SetValue(255.0f);
       },
       384000, 36000},
      {"offsets of a line", 44100,
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpLSyncOffset->SetValue(-0.5f);
         d.mpRSyncOffset->SetValue(0.25f);
       },
       2756, 17915},
      {"no time at all echoes a frame later", 44100,
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpLSyncTime->SetValue(0.0f);
         d.mpRSyncTime->SetValue(0.0f);
         d.mpRSyncOffset->SetValue(-1.0f);
       },
       2, 2},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mEngine.SetSampleRate(test.mRate);
    TPtr<TDelayDevice> pModel(new TDelayDevice());
    test.mSet(*pModel);
    TPtr<TDelayDspDevice> pDsp(new TDelayDspDevice(pModel.Get()));
    EXPECT_EQ(pDsp->LeftDelayFrames(), test.mLeft);
    EXPECT_EQ(pDsp->RightDelayFrames(), test.mRight);
    EXPECT_EQ(pDsp->TailLength(), std::max(test.mLeft, test.mRight) + 1);
    // The same when the rate changes under a running device.
    mEngine.SetSampleRate(test.mRate == 44100 ? 48000 : 44100);
    TPtr<TDelayDspDevice> pMoved(new TDelayDspDevice(pModel.Get()));
    mChain.Add(pMoved.Get());
    mEngine.SetSampleRate(test.mRate);
    EXPECT_EQ(pMoved->LeftDelayFrames(), test.mLeft);
    EXPECT_EQ(pMoved->RightDelayFrames(), test.mRight);
    mChain.Chain().RemoveDevice(0);
  }
  mEngine.SetSampleRate(44100);
}

// A unit impulse echoes d - 1 frames later, each repeat down by the
// feedback, placed by the output pans; the dry signal stays unless muted.
TEST_F(DelayDspDevice, ImpulseEchoesAsTheTableSays) {
  struct TCase {
    const char* mName;
    std::function<void(TDelayDevice&)> mSet;
    bool mRight;
    std::vector<std::pair<int32_t, float>> mLeft;
    std::vector<std::pair<int32_t, float>> mRightHeard;
  };
  const float quarter = std::sqrt(0.75f) * 1000.0f, half = std::sqrt(0.25f) * 1000.0f;
  const std::vector<TCase> cases = {
      {"left line, synced",
       [](TDelayDevice& d) { d.mpLineSync->SetValue(1.0f); },
       false,
       {{0, 1000.0f},
        {5511, 1000.0f},
        {11022, 150.0f},
        {16533, 22.5f},
        {22044, 3.375f},
        {27555, 0.50625f},
        {33066, 0.0759375f}},
       {}},
      {"right line, synced",
       [](TDelayDevice& d) { d.mpLineSync->SetValue(1.0f); },
       true,
       {},
       {{0, 1000.0f}, {16536, 1000.0f}, {33072, 300.0f}}},
      {"left echo panned a quarter right, dry muted",
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpLTapPan->SetValue(0.25f);
         d.mpLFeedback->SetValue(0.0f);
         d.mpMuteDrySignal->SetValue(1.0f);
       },
       false,
       {{5511, quarter}},
       {{5511, half}}},
      {"right echo in the centre, half sent, no feedback",
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpRTapPan->SetValue(0.5f);
         d.mpRFeedback->SetValue(0.0f);
         d.mpTrackSend->SetValue(63.5f);
       },
       true,
       {{16536, 500.0f * std::sqrt(0.5f)}},
       {{0, 1000.0f}, {16536, 500.0f * std::sqrt(0.5f)}}},
      {"one frame at the least",
       [](TDelayDevice& d) {
         d.mpLineSync->SetValue(1.0f);
         d.mpLSyncTime->SetValue(0.0f);
         d.mpLFeedback->SetValue(0.0f);
         d.mpMuteDrySignal->SetValue(1.0f);
       },
       false,
       {{1, 1000.0f}},
       {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TDelayDevice();
    test.mSet(*mpModel);
    Build();
    TBlock out = Impulse(34000, test.mRight);
    ExpectHeard(out.mRight, test.mRightHeard, "right");
    ExpectHeard(out.mLeft, test.mLeft, "left");
    mChain.Chain().RemoveDevice(0);
  }
}

// Writing lines to a sync command sets the delay parameter to their
// milliseconds, truncated and within 1 .. 2000, and the command rests
// again; a value there when the audio side attaches does nothing.
TEST_F(DelayDspDevice, SyncCommandsSetTheDelayInWholeMillisecondsAndRest) {
  mpModel->mpRSetSyncedDelay->SetValue(4.0f);
  TDelayDspDevice& dsp = Build();
  EXPECT_EQ(mpModel->mpRSetSyncedDelay->Value(), 4.0f);
  EXPECT_EQ(mpModel->mpRDelay->Value(), 124.99999f);
  SetFromGui(*mpModel->mpRSetSyncedDelay, -1.0f);

  struct TCase {
    float mLines;
    float mDelay;
  };
  for (const TCase& test :
       {TCase{4.0f, 499.0f}, TCase{255.0f, 2000.0f}, TCase{0.0f, 1.0f}, TCase{1.0f, 124.0f}}) {
    SCOPED_TRACE(test.mLines);
    SetFromGui(*mpModel->mpRSetSyncedDelay, test.mLines);
    EXPECT_EQ(mpModel->mpRDelay->Value(), test.mDelay);
    EXPECT_EQ(mpModel->mpRSetSyncedDelay->Value(), -1.0f);
    EXPECT_EQ(dsp.RightDelayFrames(), std::max(2, int32_t(test.mDelay * 44.100002f)));
  }
  SetFromGui(*mpModel->mpLSetSyncedDelay, 4.0f);
  EXPECT_EQ(mpModel->mpLDelay->Value(), 499.0f);
  EXPECT_EQ(dsp.LeftDelayFrames(), 22005);
  // The echo of a 499 ms delay.
  mpModel->mpMuteDrySignal->SetValue(1.0f);
  mpModel->mpLFeedback->SetValue(0.0f);
  DeviceRig::DrainAudioRole();
  TBlock out = Impulse(23000, false);
  ExpectHeard(out.mLeft, {{22004, 1000.0f}}, "left");
}

// A tempo change reaches a synced delay at the next tick, which glides
// from the old read position to the new one over 255 frames.
TEST_F(DelayDspDevice, TempoChangeMovesTheEchoAtTheNextTickWithACrossfade) {
  mpModel->mpLineSync->SetValue(1.0f);
  mpModel->mpLFeedback->SetValue(0.0f);
  mpModel->mpMuteDrySignal->SetValue(1.0f);
  TDelayDspDevice& dsp = Build();
  // A slow ramp as input, so each read position shows in the output.
  const int32_t before = 12800, after = 1024;
  TBlock first(before);
  for (int32_t i = 0; i < before; ++i) first.mLeft[size_t(i)] = float(i);
  RunThrough(first);
  mEngine.SetTempo(60.0f);
  EXPECT_EQ(dsp.LeftDelayFrames(), 5512);
  mEngine.StartTick();
  EXPECT_EQ(dsp.LeftDelayFrames(), 11025);
  TBlock second(after);
  for (int32_t i = 0; i < after; ++i) second.mLeft[size_t(i)] = float(before + i);
  RunThrough(second);
  for (int32_t k = 0; k < after; ++k) {
    const int32_t n = before + k;
    const float newRead = float(n - 11024);
    float expected = newRead;
    if (k < 255) {
      const float weight = float(255 - k) / 256.0f;
      expected = weight * float(before - 5511 + k) + (1.0f - weight) * newRead;
    }
    ASSERT_FLOAT_EQ(second.mLeft[size_t(k)], expected) << k;
  }
}

TEST_F(DelayDspDevice, ResetForgetsTheEchoes) {
  mpModel->mpLineSync->SetValue(1.0f);
  TDelayDspDevice& dsp = Build();
  TBlock start(256);
  start.mLeft[0] = 1000.0f;
  mChain.Run(start);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    dsp.Reset();
  }
  TBlock rest(6000);
  RunThrough(rest);
  EXPECT_TRUE(Heard(rest.mLeft).empty());
}

// Parameters, sync commands and tempo changes at ticks: processing makes
// no allocation, lock or system call.
TEST_F(DelayDspDevice, ProcessingWithEverythingMovingStaysRealTime) {
  Build();
  EchoTest::ExpectRealtimeWithTicks(mEngine, mChain, [&](int round) {
    TDelayDevice& model = *mpModel;
    model.mpLDelay->SetValue(float(1 + round % 17 * 100));
    model.mpRFeedback->SetValue(float(round % 5) * 0.2f);
    model.mpTrackSend->SetValue(float(round % 3) * 60.0f);
    model.mpLTapPan->SetValue(float(round % 4) * 0.25f);
    model.mpLineSync->SetValue(float(round / 20 % 2));
    model.mpRSyncOffset->SetValue(float(round % 9) * 0.1f - 0.4f);
    model.mpMuteDrySignal->SetValue(float(round / 7 % 2));
    if (round % 10 == 0) model.mpLSetSyncedDelay->SetValue(float(round % 6));
    if (round % 25 == 0) mEngine.SetTempo(float(80 + round % 90));
  });
}

}  // namespace

}  // namespace velmora
