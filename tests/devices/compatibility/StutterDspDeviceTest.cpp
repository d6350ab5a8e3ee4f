#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/compatibility/StutterDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;

class StutterDspDevice : public DeviceRig::DspEffectTest<TStutterDevice, TStutterDspDevice> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }

  // Frames [start, start + frames) of the signal, in blocks of 256.
  std::vector<TBlock> Run(const std::function<float(int32_t, int)>& signal, int32_t start,
                          int32_t frames) {
    std::vector<TBlock> out;
    for (int32_t done = 0; done < frames; done += 256) {
      TBlock block(std::min(256, frames - done));
      for (int32_t i = 0; i < block.Frames(); ++i) {
        block.mLeft[size_t(i)] = signal(start + done + i, 0);
        block.mRight[size_t(i)] = signal(start + done + i, 1);
      }
      mChain.Run(block);
      out.push_back(block);
    }
    return out;
  }
};

TEST_F(StutterDspDevice, BuffersFollowTheRate) {
  TStutterDspDevice& dsp = Build();
  EXPECT_EQ(2, dsp.GateMode());
  for (const auto& [rate, size] :
       {std::pair{44100, 82687}, std::pair{48000, 90000}, std::pair{96000, 180000}}) {
    mEngine.SetSampleRate(rate);
    EXPECT_EQ(size, dsp.BufferSize()) << rate;
    EXPECT_EQ(size, dsp.TailLength()) << rate;
  }
  mEngine.SetSampleRate(44100);
}

// "Original" reads what it writes in the same frame, in both modes.
TEST_F(StutterDspDevice, RepeatOnePassesTheInputBitForBit) {
  mEngine.StartSongTime(133.0f, 4);
  mEngine.SetSongPosition(777.0, 0.1);
  TStutterDspDevice& dsp = Build();
  for (float mode : {0.0f, 1.0f}) {
    SetFromGui(*mpModel->mpMode, mode);
    for (unsigned round = 0; round < 200; ++round) {
      TBlock block = RandomBlock(256, round);
      const TBlock input = block;
      mChain.Run(block);
      ASSERT_TRUE(SameBits(input.mLeft, block.mLeft)) << mode << " " << round;
      ASSERT_TRUE(SameBits(input.mRight, block.mRight)) << mode << " " << round;
    }
  }
  EXPECT_EQ(TStutterDspDevice::kSync, dsp.mMode);
}

// Repeat 4, Free, 100 ms: cycles of 4410 frames in runs of 1102, 1102,
// 1102 and 1104 frames, each replaying the cycle's start; every frame is
// fade-out x the continued position + fade-in x the restarted one, at
// (nearly) equal power.
TEST_F(StutterDspDevice, FreeCyclesReplayTheirStartWithEqualPowerFades) {
  mpModel->mpDivisor->SetValue(4.0f);
  // x^2 x 999 + 1 just above 100 ms.
  mpModel->mpBuffer->SetValue(0.31481f);
  ASSERT_EQ("100 ms", VelmoraTest::Utf8(mpModel->mpBuffer->ValueText()));
  TStutterDspDevice& dsp = Build();
  // The left carries a rising ramp over the part each cycle replays, the
  // right a constant over the rest: each output channel then shows one of
  // the two gains, and the ramp shows which frame was restarted.
  const auto replayed = [](int32_t j) { return j % 4410 < 1102; };
  const auto signal = [&](int32_t j, int side) {
    if (side == 0) return replayed(j) ? float(1000 + j) : 0.0f;
    return replayed(j) ? 0.0f : 10000.0f;
  };
  const int32_t cycles = 4;
  const std::vector<TBlock> blocks = Run(signal, 0, 4410 * cycles);
  std::vector<float> left;
  std::vector<float> right;
  for (const TBlock& block : blocks) {
    left.insert(left.end(), block.mLeft.begin(), block.mLeft.end());
    right.insert(right.end(), block.mRight.begin(), block.mRight.end());
  }
  EXPECT_EQ(4410, dsp.CycleLength());
  const int32_t runs[4] = {1102, 1102, 1102, 1104};
  int32_t checked = 0;
  for (int32_t cycle = 0; cycle < cycles; ++cycle) {
    const int32_t c = cycle * 4410;
    int32_t segmentStart = 0;
    for (int32_t run = 0; run < 4; ++run) {
      SCOPED_TRACE(std::to_string(cycle) + " " + std::to_string(run));
      // What each frame restarts, and what it continues: the last run of
      // the cycle before, or the run before in this cycle.
      const int32_t previous = run == 0 ? runs[3] : runs[run - 1];
      const int32_t continuedBase = run == 0 ? c - 4410 + previous : c + previous;
      // The gains start a quarter turn's first step in and turn on by
      // twice that per frame, the new fade-in entering the fade-out.
      const double phi = 3.14159265358979 / (4.0 * runs[run]);
      const double a = std::cos(2.0 * phi);
      const double b = std::sin(2.0 * phi);
      double fadeOut = std::cos(phi);
      double fadeIn = std::sin(phi);
      for (int32_t p = 0; p < runs[run]; ++p) {
        const double expectedOut = fadeOut;
        const double expectedIn = fadeIn;
        fadeIn = a * fadeIn + b * fadeOut;
        fadeOut = a * fadeOut - b * fadeIn;
        const int32_t j = c + segmentStart + p;
        if (cycle == 0 && run == 0) {
          // The first cycle after a reset starts without a fade: the live
          // input.
          ASSERT_EQ(signal(j, 0), left[size_t(j)]) << p;
          ASSERT_EQ(signal(j, 1), right[size_t(j)]) << p;
          continue;
        }
        if (!replayed(c + p) || replayed(continuedBase + p)) {
          continue;
        }
        const double out = double(right[size_t(j)]) / 10000.0;
        const double in = double(left[size_t(j)]) / double(signal(c + p, 0));
        ASSERT_NEAR(expectedOut, out, 1e-4) << p;
        ASSERT_NEAR(expectedIn, in, 1e-4) << p;
        // Equal power within 0.01 dB.
        ASSERT_NEAR(1.0, out * out + in * in, 2.5e-3) << p;
        ++checked;
      }
      segmentStart += runs[run];
    }
  }
  EXPECT_GT(checked, 4410 * 2);
}

// Sync at 120 BPM and 4 lines per beat, N = 4: cycles of 5512 frames that
// start on the beat grid of the song position; the first one is cut to
// reach the grid.
TEST_F(StutterDspDevice, SyncCyclesStartOnTheBeatGrid) {
  mEngine.StartSongTime(120.0f, 4);
  mpModel->mpMode->SetValue(1.0f);
  mpModel->mpBuffer->SetValue(0.78f);
  mpModel->mpDivisor->SetValue(4.0f);
  TStutterDspDevice& dsp = Build();
  const int32_t beat = int32_t(4.0 * mEngine.FramesPerLine());
  ASSERT_EQ(22050, beat);
  const int32_t songStart = 1000;
  std::set<int32_t> starts;
  for (int32_t done = 0; done < 5 * beat; done += 256) {
    mEngine.SetSongPosition(double(songStart + done), double(songStart + done) / beat);
    TBlock block = RandomBlock(256, unsigned(done));
    mChain.Run(block);
    starts.insert(songStart + done + 256 - dsp.CyclePosition());
  }
  std::vector<int32_t> ordered(starts.begin(), starts.end());
  ASSERT_GT(ordered.size(), 10u);
  EXPECT_EQ(songStart, ordered[0]);
  for (size_t k = 1; k < ordered.size(); ++k) {
    SCOPED_TRACE(ordered[k]);
    EXPECT_TRUE(ordered[k] % beat == 0 || (beat - ordered[k] % beat) % 5512 == 0);
    if (k > 1) {
      const int32_t length = ordered[k] - ordered[k - 1];
      EXPECT_TRUE(length == 5512 || length == 5514) << length;
    }
  }
  for (int32_t boundary = beat; boundary < 5 * beat; boundary += beat) {
    EXPECT_EQ(1u, starts.count(boundary)) << boundary;
  }
}

// Without a tempo a beat lasts a quarter second, and without a beat the
// cycles are not moved.
TEST_F(StutterDspDevice, TempoZeroCountsFourBeatsASecond) {
  mpModel->mpMode->SetValue(1.0f);
  mpModel->mpBuffer->SetValue(0.78f);
  mpModel->mpDivisor->SetValue(4.0f);
  TStutterDspDevice& dsp = Build();
  for (int round = 0; round < 4; ++round) {
    TBlock block = RandomBlock(256, 3);
    mChain.Run(block);
  }
  EXPECT_EQ(2756, dsp.CycleLength());
  EXPECT_EQ(689, dsp.SegmentLength());
  TStutterTime time;
  EXPECT_EQ(0, StutterAlignmentOffset(time, 100));
  time.mSongPosition = 1000.0;
  time.mLinesPerBeat = 4;
  time.mFramesPerLine = 5512.5;
  EXPECT_EQ(21050, StutterAlignmentOffset(time, 0));
  EXPECT_EQ(22050, StutterAlignmentOffset(time, 21050));
}

TEST_F(StutterDspDevice, EventsThatResetTheStutter) {
  mEngine.StartSongTime(120.0f, 4);
  mpModel->mpDivisor->SetValue(4.0f);
  TStutterDspDevice& dsp = Build();
  const std::vector<std::pair<const char*, std::function<void()>>> events = {
      {"repeat one", [&] { SetFromGui(*mpModel->mpDivisor, 1.0f); }},
      {"mode",
       [&] { SetFromGui(*mpModel->mpMode, mpModel->mpMode->Value() > 0.5f ? 0.0f : 1.0f); }},
      {"rate", [&] { mEngine.SetSampleRate(mEngine.SampleRate() == 44100 ? 48000 : 44100); }},
      {"wake", [&] { dsp.Waking(); }},
      {"transport start", [&] { mEngine.StartPlaying(); }},
      {"transport stop", [&] { mEngine.StopPlaying(); }},
  };
  for (const auto& [name, event] : events) {
    SCOPED_TRACE(name);
    SetFromGui(*mpModel->mpDivisor, 4.0f);
    for (int round = 0; round < 3; ++round) {
      TBlock block = RandomBlock(256, 8);
      mChain.Run(block);
    }
    ASSERT_GT(dsp.CycleLength(), 1);
    event();
    EXPECT_EQ(1, dsp.CycleLength());
    EXPECT_EQ(1, dsp.SegmentLength());
    EXPECT_EQ(1, dsp.CyclePosition());
  }
  mEngine.SetSampleRate(44100);
}

// Crossing cycles with everything moving: nothing allocated, locked or
// called; the buffers keep their place.
TEST_F(StutterDspDevice, StaysRealtimeWhileCyclesCross) {
  mEngine.StartSongTime(140.0f, 4);
  TStutterDspDevice& dsp = Build();
  const int32_t size = dsp.BufferSize();
  const TBlock input = RandomBlock(256, 12);
  TBlock block = input;
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      400,
      [&](int round) {
        mpModel->mpDivisor->SetValue(1.0f + float(round % 16));
        mpModel->mpBuffer->SetValue(float(round % 7) / 30.0f);
        mpModel->mpWet->SetValue(float(round % 5) / 4.0f);
        mpModel->mpDry->SetValue(float(round % 3) / 2.0f);
        mpModel->mpMode->SetValue(float(round / 50 % 2));
      },
      [&](int round) {
        std::copy(input.mLeft.begin(), input.mLeft.end(), block.mLeft.begin());
        std::copy(input.mRight.begin(), input.mRight.end(), block.mRight.begin());
        mChain.Run(block, round % 11 != 0);
      }));
  EXPECT_EQ(size, dsp.BufferSize());
  for (size_t i = 0; i < block.mLeft.size(); ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
  }
}

}  // namespace

}  // namespace velmora
