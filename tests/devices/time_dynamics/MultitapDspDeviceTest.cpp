#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/EchoTestSupport.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/MultitapDspDevice.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using EchoTest::ExpectHeard;
using TTap = TMultitapDevice::TTap;

void PlainTap(TMultitapDevice& model, int tap, float ms);

// A multitap in an engine at 44.1 kHz, 120 BPM and 4 lines per beat. 10 ms
// are 441 frames.
class MultitapDspDevice : public DeviceRig::DspEffectTest<TMultitapDevice, TMultitapDspDevice> {
 protected:
  MultitapDspDevice() {
    mEngine.StartSongTime(120.0f, 4);
    mpModel = new TMultitapDevice();
  }
  void Plain(int tap, float ms) { PlainTap(*mpModel, tap, ms); }
  TBlock Run(TBlock whole) {
    EchoTest::RunInBlocks(mChain, whole);
    return whole;
  }
};

// Plain taps: no filter, no feedback, the given delay (both sides).
void PlainTap(TMultitapDevice& model, int tap, float ms) {
  const TTap& p = model.Tap(tap);
  p.mpFilterMode->SetValue(0.0f);
  p.mpLFeedback->SetValue(0.0f);
  p.mpRFeedback->SetValue(0.0f);
  p.mpDelayLeft->SetValue(ms);
  p.mpDelayRight->SetValue(ms);
}

// Frames heard apart from the DC blocker's faint tails (below 1).
constexpr float kFloor = 1.0f;
constexpr float kTolerance = 0.5f;

// Each tap echoes at its delay less one frame; feedback repeats stay in
// their line or, with ping-pong, cross over; "Prev. In." chains a tap to
// the panned echo of the one before.
TEST_F(MultitapDspDevice, EchoesAsTheTableSays) {
  struct TCase {
    const char* mName;
    std::function<void(TMultitapDevice&)> mSet;
    std::vector<std::pair<int32_t, float>> mLeft;
    std::vector<std::pair<int32_t, float>> mRight;
  };
  const std::vector<TCase> cases = {
      {"each tap at its delay",
       [](TMultitapDevice& m) {
         for (int tap = 0; tap < 4; ++tap) {
           PlainTap(m, tap, float(10 * (tap + 1)));
           m.Tap(tap).mpAmount->SetValue(1.0f);
         }
       },
       {{0, 1000.0f}, {440, 1000.0f}, {881, 1000.0f}, {1322, 1000.0f}, {1763, 1000.0f}},
       {}},
      {"ping-pong alternates left, right, left",
       [](TMultitapDevice& m) {
         PlainTap(m, 0, 10.0f);
         m.Tap(0).mpLFeedback->SetValue(0.5f);
         m.Tap(0).mpRFeedback->SetValue(0.5f);
         m.Tap(0).mpPingPong->SetValue(1.0f);
         m.MuteDryParameter()->SetValue(1.0f);
       },
       {{440, 1000.0f}, {1320, 250.0f}},
       {{880, 500.0f}, {1760, 125.0f}}},
      {"a negative feedback inverts every repeat",
       [](TMultitapDevice& m) {
         PlainTap(m, 0, 10.0f);
         m.Tap(0).mpLFeedback->SetValue(-0.5f);
         m.MuteDryParameter()->SetValue(1.0f);
       },
       {{440, 1000.0f}, {880, -500.0f}, {1320, 250.0f}, {1760, -125.0f}},
       {}},
      {"a silent tap feeds the next through its previous-tap input",
       [](TMultitapDevice& m) {
         PlainTap(m, 0, 10.0f);
         PlainTap(m, 1, 20.0f);
         m.Tap(0).mpAmount->SetValue(0.0f);
         m.Tap(1).mpAmount->SetValue(1.0f);
         m.Tap(1).mpInputAmount->SetValue(0.0f);
         m.Tap(1).mpPreviousTapInput->SetValue(1.0f);
         // Tap 1's own previous-tap input hears silence.
         m.Tap(0).mpPreviousTapInput->SetValue(1.0f);
         m.MuteDryParameter()->SetValue(1.0f);
       },
       {{1321, 1000.0f}},
       {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TMultitapDevice();
    test.mSet(*mpModel);
    Build();
    const TBlock out = Run(EchoTest::ImpulseBlock(2000, false));
    ExpectHeard(out.mLeft, test.mLeft, "left", kFloor, kTolerance);
    ExpectHeard(out.mRight, test.mRight, "right", kFloor, kTolerance);
    mChain.Chain().RemoveDevice(0);
  }
}

// The cookbook biquad's magnitude at a frequency, in double.
double CookbookMagnitude(int kind, double cutoff, double q, double frequency, double rate) {
  const double w0 = 2.0 * M_PI * std::min(cutoff, 0.45 * rate) / rate;
  const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.0001));
  const double c = std::cos(w0);
  double b[3] = {}, a[3] = {1.0 + alpha, -2.0 * c, 1.0 - alpha};
  switch (kind) {
    case 0: b[0] = b[2] = (1.0 - c) / 2.0, b[1] = 1.0 - c; break;
    case 1: b[0] = b[2] = (1.0 + c) / 2.0, b[1] = -(1.0 + c); break;
    case 3: b[0] = alpha, b[1] = 0.0, b[2] = -alpha; break;
    case 4: b[0] = b[2] = 1.0, b[1] = -2.0 * c; break;
  }
  const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * frequency / rate);
  return std::abs((b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z));
}

// The "Output" filter of a tap: its impulse response's magnitude is the
// cookbook biquad's at the shown Q, and full drive multiplies small signals
// by (X + 1) A.
TEST_F(MultitapDspDevice, OutputFilterMatchesTheCookbookBiquadAndDriveScalesSmallSignals) {
  struct TCase {
    const char* mName;
    float mType;
    float mResonance;
    float mDrive;
    int mKind;
  };
  const float drive = 0.125f;
  const float x = std::pow(10.0f * drive, 2.5f);
  const float a = 1.0f - std::pow(0.125f * drive, 0.4f);
  const double driveGain = double((x + 1.0f) * a);
  EXPECT_NEAR(driveGain, 2.2, 0.03);
  const TCase cases[] = {
      {"Lowpass", 0.0f, 9.0f, 0.0f, 0},        {"Highpass", 1.0f, 0.0f, 0.0f, 1},
      {"Bandpass", 2.0f, 7.0f, 0.0f, 3},       {"Notch", 3.0f, 7.0f, 0.0f, 4},
      {"Lowpass driven", 0.0f, 0.0f, 1.0f, 0},
  };
  const double cutoff = (std::pow(100.0, 0.5) - 1.0) / 99.0 * 22050.0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TMultitapDevice();
    Plain(0, 10.0f);
    const TTap& p = mpModel->Tap(0);
    p.mpFilterMode->SetValue(4.0f);
    p.mpFilterType->SetValue(test.mType);
    p.mpFilterFreq->SetValue(0.5f);
    p.mpFilterResonance->SetValue(test.mResonance);
    p.mpFilterDrive->SetValue(test.mDrive);
    mpModel->MuteDryParameter()->SetValue(1.0f);
    Build();
    // The filter's ramps are not snapped: they glide from 0 first.
    Run(TBlock(40000));
    TBlock impulse(8192);
    impulse.mLeft[0] = 10.0f;
    const TBlock out = Run(impulse);
    const double q = MultitapFilterQ(test.mKind, test.mResonance);
    for (double frequency : {300.0, 1000.0, 2004.5, 4000.0, 9000.0}) {
      std::complex<double> sum;
      for (int32_t n = 440; n < 8192; ++n) {
        sum += double(out.mLeft[size_t(n)]) / 10.0 *
               std::polar(1.0, -2.0 * M_PI * frequency * double(n - 440) / 44100.0);
      }
      const double expected = CookbookMagnitude(test.mKind, cutoff, q, frequency, 44100.0) *
                              (test.mDrive > 0.0f ? driveGain : 1.0);
      EXPECT_NEAR(std::abs(sum), expected, 0.01 * expected + 0.002) << frequency;
    }
    mChain.Chain().RemoveDevice(0);
  }
}

// The line limiter: echoes above 32767 (in units of 1) are divided by
// their envelope, echoes below pass.
TEST_F(MultitapDspDevice, LimiterHoldsEchoesAtTheTopOfItsRange) {
  auto lateOutput = [&](float level) {
    mpModel = new TMultitapDevice();
    Plain(0, 10.0f);
    mpModel->MuteDryParameter()->SetValue(1.0f);
    Build();
    TBlock step(4096, level);
    step = Run(step);
    mChain.Chain().RemoveDevice(0);
    return double(step.mLeft[4000]);
  };
  const double below = lateOutput(32767.0f * 16384.0f);
  const double above = lateOutput(32767.0f * 65534.0f);
  EXPECT_NEAR(above / below, 2.0, 0.01);
}

// "No Panic" clears every tap's lines where it lands and leaves the meters;
// a reset zeroes them.
TEST_F(MultitapDspDevice, NoPanicClearsTheLinesAndKeepsTheMeters) {
  Plain(0, 10.0f);
  mpModel->Tap(0).mpLFeedback->SetValue(0.9f);
  TMultitapDspDevice& dsp = Build();
  // The echo at frame 440, the next repeat due at 880.
  Run(EchoTest::ImpulseBlock(512, false));
  const float level = mpModel->TapMeterLevel(0);
  EXPECT_GT(level, 100.0f);
  SetFromGui(*mpModel->PanicParameter(), 1.0f);
  EXPECT_TRUE(mpModel->PanicParameter()->IsNone());
  EXPECT_EQ(level, mpModel->TapMeterLevel(0));
  TBlock rest(4096);
  rest = Run(rest);
  EXPECT_TRUE(EchoTest::Heard(rest.mLeft, kFloor).empty());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    dsp.Reset();
  }
  EXPECT_EQ(0.0f, mpModel->TapMeterLevel(0));
}

// Synced taps follow the tempo at ticks; sync commands set a tap's delay
// in milliseconds, not truncated, within 1 .. 5000.
TEST_F(MultitapDspDevice, LineSyncAndSyncCommandsFollowTheEngine) {
  const TTap& second = mpModel->Tap(1);
  second.mpLineSync->SetValue(1.0f);
  second.mpRSyncOffset->SetValue(0.5f);
  TMultitapDspDevice& dsp = Build();
  EXPECT_EQ(dsp.Tap(1).mDelay[0], 5512);
  EXPECT_EQ(dsp.Tap(1).mDelay[1], 19293);
  EXPECT_EQ(dsp.TailLength(), 19294);
  mEngine.SetTempo(60.0f);
  EXPECT_EQ(dsp.Tap(1).mDelay[0], 5512);
  mEngine.StartTick();
  EXPECT_EQ(dsp.Tap(1).mDelay[0], 11025);
  EXPECT_EQ(dsp.TailLength(), 38588);

  struct TCase {
    float mLines;
    float mDelay;
  };
  for (const TCase& test : {TCase{2.0f, 499.99997f}, TCase{255.0f, 5000.0f}, TCase{0.0f, 1.0f}}) {
    SCOPED_TRACE(test.mLines);
    SetFromGui(*mpModel->Tap(3).mpRSetSyncedDelay, test.mLines);
    EXPECT_EQ(mpModel->Tap(3).mpDelayRight->Value(), test.mDelay);
    EXPECT_TRUE(mpModel->Tap(3).mpRSetSyncedDelay->IsNone());
  }
  // The longest delay a rate allows.
  SetFromGui(*mpModel->Tap(3).mpDelayLeft, 5000.0f);
  mEngine.SetSampleRate(48000);
  EXPECT_EQ(dsp.Tap(3).mDelay[0], 240000);
  mEngine.SetSampleRate(44100);
}

// Parameters, panics, sync commands and tempo changes: processing makes no
// allocation, lock or system call.
TEST_F(MultitapDspDevice, ProcessingWithEverythingMovingStaysRealTime) {
  Build();
  EchoTest::ExpectRealtimeWithTicks(mEngine, mChain, [&](int round) {
    const TTap& tap = mpModel->Tap(round % 4);
    tap.mpDelayLeft->SetValue(float(1 + round % 13 * 40));
    tap.mpAmount->SetValue(float(round % 3) * 0.5f);
    tap.mpLFeedback->SetValue(float(round % 5) * 0.4f - 0.8f);
    tap.mpFilterMode->SetValue(float(round % 5));
    tap.mpFilterType->SetValue(float(round % 4));
    tap.mpFilterFreq->SetValue(float(round % 7) / 7.0f);
    tap.mpFilterResonance->SetValue(float(round % 15));
    tap.mpFilterDrive->SetValue(float(round % 2));
    tap.mpPingPong->SetValue(float(round / 3 % 2));
    tap.mpPreviousTapInput->SetValue(float(round % 2));
    tap.mpLineSync->SetValue(float(round / 10 % 2));
    if (round % 10 == 0) tap.mpLSetSyncedDelay->SetValue(float(round % 6));
    if (round % 17 == 0) mpModel->PanicParameter()->SetValue(1.0f);
    mpModel->MuteDryParameter()->SetValue(float(round / 7 % 2));
    if (round % 25 == 0) mEngine.SetTempo(float(80 + round % 90));
  });
}

}  // namespace

}  // namespace velmora
