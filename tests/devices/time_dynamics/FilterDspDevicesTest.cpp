/*
 * Checks the audio sides of the analog filter, the digital filter and the comb against values the
 * tests work out on their own. A test sets parameters on a model, builds the audio side from it,
 * puts that into a chain and starts playback, which snaps the ramps; only then can a run match a
 * library filter with fixed settings. Later changes go in from the GUI role and must reach the
 * Audio role before the audio side's fields are read. The chain processes a block in place, so
 * inputs that are needed again are run as copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/AnalogFilterDspDevice.h"
#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/Comb2DspDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDspDevice.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Fft.h"
#include "foundation/threads/ThreadRole.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// The GUI role is held only in the inner scope and given up before the drain. After the drain a
// test can read latency and notice counts at once.
void SetOptionFromGui(TObservableEnumBase& option, int value) {
  {
    TScopedThreadRole role(kThreadRoleGui);
    option.SetValue(value);
  }
  DeviceRig::DrainAudioRole();
}

// Counts the latency notices of an audio side, in the Audio role.
class TLatencyNotices : public TObserver {
 public:
  explicit TLatencyNotices(TDspDevice& device) : TObserver(kThreadRoleAudio), mDevice(device) {
    mDevice.IoObservable().AddObserver(this, &TLatencyNotices::Changed);
  }
  // The device must outlive this object, since the destructor still reaches through the reference
  // to unregister.
  ~TLatencyNotices() override { mDevice.IoObservable().RemoveObserverObject(this); }
  void Changed(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) ++mCount;
  }

  TDspDevice& mDevice;
  int mCount = 0;
};

// The chain's output for the input, in blocks of the engine's size.
TBlock RunInBlocks(DeviceRig::TChainHarness& chain, const TBlock& input, int32_t blockSize) {
  // The copy only sets the length; the loop overwrites each frame. The block size must be above
  // zero or the loop would not advance. A last short block takes what is left: 600 frames at 256
  // run as 256, 256 and 88.
  TBlock output = input;
  for (int32_t done = 0; done < input.Frames(); done += blockSize) {
    TBlock block(std::min(blockSize, input.Frames() - done));
    std::copy_n(input.mLeft.begin() + done, block.Frames(), block.mLeft.begin());
    std::copy_n(input.mRight.begin() + done, block.Frames(), block.mRight.begin());
    chain.Run(block);
    std::copy(block.mLeft.begin(), block.mLeft.end(), output.mLeft.begin() + done);
    std::copy(block.mRight.begin(), block.mRight.end(), output.mRight.begin() + done);
  }
  return output;
}

// Compares by magnitude, so a negative peak counts like a positive one. Of equally loud frames the
// first wins, and an empty or silent channel gives 0.
int LoudestFrame(const std::vector<float>& samples) {
  return int(std::max_element(samples.begin(), samples.end(),
                              [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
             samples.begin());
}

// The test's own reading of the mappings: cutoff curves and the modes
// and kinds each model's filter gets per type.
double AnalogCutoff(float value) { return 40.0 + 17960.0 * ExpCurveLookup(value); }
// Spans 20 Hz to 20 kHz as the curve goes from 0 to 1, where the analog mapping above spans 40 Hz
// to 18 kHz. Both look up the curve tables that SetUp fills.
double DigitalCutoff(float value) { return 20.0 + 19980.0 * ExpCurveLookup(value); }

template <typename TModel, typename TDsp>
class FilterDspTest : public DeviceRig::DspEffectTest<TModel, TDsp> {
 protected:
  void SetUp() override { InitCurveLookupTables(); }

  // Built at the factor with the ramps snapped by a playback start.
  TDsp& BuildSettled(TOversampler::TFactor factor) {
    // The factor goes onto the model before the audio side is built from it. Playback starts last,
    // because the snap can only reach a device that already exists.
    this->mpModel->mOversamplingFactor.SetEnumValue(factor);
    TDsp& dsp = this->Build();
    this->mEngine.StartPlaying();
    return dsp;
  }
};

using AnalogFilterDspDevice = FilterDspTest<TAnalogFilterDevice, TAnalogFilterDspDevice>;
using DigitalFilterDspDevice = FilterDspTest<TDigitalFilterDevice, TDigitalFilterDspDevice>;
using Comb2DspDevice = DeviceRig::DspEffectTest<TComb2Device, TComb2DspDevice>;

// Every model and type, settled at 1x: the device's output equals its
// library filter driven directly with the mapped values.
TEST_F(AnalogFilterDspDevice, SettledOutputEqualsTheLibraryFilterForEveryModelAndType) {
  // Rows are models and columns are types, so model 1 with type 1 runs the ladder in mode 9. The
  // last row only fills the table: model 3 takes the diode filter, whose parameters have no mode.
  constexpr int32_t kModes[4][3] = {{0, 1, 2}, {4, 9, 5}, {0, 8, 1}, {0, 0, 0}};
  const TBlock input = RandomBlock(1024, 11);
  for (int model = 0; model < 4; ++model) {
    for (int type = 0; type < 3; ++type) {
      SCOPED_TRACE(std::to_string(model) + " " + std::to_string(type));
      TPtr<TAnalogFilterDevice> pModel(new TAnalogFilterDevice());
      pModel->mModel.SetValue(model);
      pModel->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
      pModel->mpType->SetValue(float(type));
      pModel->mpCutoff->SetValue(0.4f);
      pModel->mpResonance->SetValue(0.7f);
      pModel->mpDrive->SetValue(0.3f);
      DeviceRig::TChainHarness chain(mEngine);
      TPtr<TAnalogFilterDspDevice> pDsp(new TAnalogFilterDspDevice(pModel.Get()));
      chain.Add(pDsp.Get());
      // Puts the glided values on their targets. A cutoff still moving in the first chunks could
      // not match a filter that is set once.
      mEngine.StartPlaying();
      // The device sees four blocks of 256 frames while the library filter below takes all 1024 at
      // once, so equal bits also show that block borders leave no trace.
      const TBlock output = RunInBlocks(chain, input, 256);
      mEngine.StopPlaying();

      TBlock expected = input;
      const double cutoff = AnalogCutoff(0.4f);
      // Widening 0.7f gives about 0.699999988, the value a float parameter holds. The plain double
      // 0.7 is another number and could change the last bits of the output.
      const double resonance = double(0.7f);
      const double drive = double(0.3f);
      auto run = [&](auto& filter, auto set) {
        filter.SetSampleScale(32767.0);
        set(filter);
        filter.ProcessStereo(expected.Left(), expected.Right(), expected.Frames());
      };
      if (model == 0) {
        TVAKorg35Filter filter;
        run(filter,
            [&](auto& f) { f.SetParameters(kModes[0][type], cutoff, 44100.0, resonance, drive); });
      } else if (model == 3) {
        TVARolandDiodeFilter filter;
        run(filter, [&](auto& f) { f.SetParameters(cutoff, 44100.0, resonance, drive); });
      } else {
        TVAMoogLadderFilter filter;
        run(filter, [&](auto& f) {
          f.SetParameters(kModes[model][type], cutoff, 44100.0, resonance, drive);
        });
      }
      EXPECT_TRUE(DspTest::SameBits(expected.mLeft, output.mLeft));
      EXPECT_TRUE(DspTest::SameBits(expected.mRight, output.mRight));
    }
  }
}

TEST_F(DigitalFilterDspDevice, SettledOutputEqualsTheLibraryFilterForEveryModelAndType) {
  // The filters number their kinds differently: type 1 is kind 3 for TTptFilter but kind 2 for the
  // Butterworth and Chebyshev filters, while types 0 and 3 map to 0 and 1 in both tables.
  constexpr int32_t kTptKinds[] = {0, 3, 4, 1};
  constexpr int32_t kDesignKinds[] = {0, 2, 3, 1};
  const TBlock input = RandomBlock(1024, 12);
  for (int model = 0; model < 5; ++model) {
    for (int type = 0; type < 4; ++type) {
      SCOPED_TRACE(std::to_string(model) + " " + std::to_string(type));
      TPtr<TDigitalFilterDevice> pModel(new TDigitalFilterDevice());
      pModel->mModel.SetValue(model);
      pModel->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
      pModel->mpType->SetValue(float(type));
      pModel->mpCutoff->SetValue(0.35f);
      pModel->mpQ->SetValue(0.6f);
      pModel->mpRipple->SetValue(0.25f);
      DeviceRig::TChainHarness chain(mEngine);
      TPtr<TDigitalFilterDspDevice> pDsp(new TDigitalFilterDspDevice(pModel.Get()));
      chain.Add(pDsp.Get());
      mEngine.StartPlaying();
      const TBlock output = RunInBlocks(chain, input, 256);
      mEngine.StopPlaying();

      TBlock expected = input;
      const double cutoff = DigitalCutoff(0.35f);
      const double q = 4.0 * double(0.6f);
      // Ripple runs from 0.01 to 12 dB for 0 to 1: 0.25 gives 2.9975 + 0.01 = 3.0075. The offset
      // keeps it above zero at the lowest setting.
      const double ripple = 11.99 * double(0.25f) + 0.01;
      auto run = [&](auto& filter, int32_t kind, double last) {
        filter.Design(kind, cutoff, 44100.0, q, last);
        filter.ProcessStereo(expected.Left(), expected.Right(), expected.Frames());
      };
      TTptFilter biquad;
      TButterworth4Filter butterworth4;
      TButterworth8Filter butterworth8;
      TChebyshevFilter<4> chebyshev4;
      TChebyshevFilter<8> chebyshev8;
      switch (model) {
        case 0: run(biquad, kTptKinds[type], 0.0); break;
        case 1: run(butterworth4, kDesignKinds[type], 0.0); break;
        case 2: run(butterworth8, kDesignKinds[type], 0.0); break;
        case 3: run(chebyshev4, kDesignKinds[type], ripple); break;
        default: run(chebyshev8, kDesignKinds[type], ripple); break;
      }
      EXPECT_TRUE(DspTest::SameBits(expected.mLeft, output.mLeft));
      EXPECT_TRUE(DspTest::SameBits(expected.mRight, output.mRight));
    }
  }
}

// The latency of each factor, the impulse 15 frames late both active and
// bypassed, and a notice whenever a switch changes the latency.
TEST_F(DigitalFilterDspDevice, OversamplingDelaysBy15FramesAndTheBypassedSignalToo) {
  TDigitalFilterDspDevice& dsp = BuildSettled(TOversampler::kFactor1x);
  TLatencyNotices notices(dsp);
  TBlock impulse(256);
  impulse.mLeft[0] = 1000.0f;
  impulse.mRight[0] = -1000.0f;
  struct TCase {
    TOversampler::TFactor mFactor;
    int mLatency;
    int mNotices;
  };
  // The notice counts are running totals, as the counter is not cleared between cases. 1x to 2x
  // takes the latency from 0 to 15 and gives the first notice, 4x and 8x stay at 15, and the
  // return to 1x gives the second. The first case sets the factor the device already has.
  const TCase cases[] = {{TOversampler::kFactor1x, 0, 0},
                         {TOversampler::kFactor2x, 15, 1},
                         {TOversampler::kFactor4x, 15, 1},
                         {TOversampler::kFactor8x, 15, 1},
                         {TOversampler::kFactor1x, 0, 2}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mFactor);
    SetOptionFromGui(mpModel->mOversamplingFactor, test.mFactor);
    EXPECT_EQ(test.mLatency, dsp.Latency());
    EXPECT_EQ(test.mLatency > 0, dsp.WantsBypassedProcessing());
    EXPECT_EQ(test.mNotices, notices.mCount);
    dsp.Reset();
    TBlock active = impulse;
    mChain.Run(active);
    // The round trip's 31, 63 or 127 high-rate samples: 15 frames and a part.
    for (const std::vector<float>* pChannel : {&active.mLeft, &active.mRight}) {
      // At 2x the 31 samples are 15.5 frames, at 4x 63 make 15.75 and at 8x 127 make 15.875, so
      // the peak may land on the reported frame or the next one.
      EXPECT_GE(LoudestFrame(*pChannel), test.mLatency);
      EXPECT_LE(LoudestFrame(*pChannel), test.mLatency + 1);
    }

    SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
    // Past the lines' fade-in after their set-up.
    TBlock before(256);
    mChain.Run(before);
    TBlock bypassed = impulse;
    mChain.Run(bypassed);
    // Bypassed, the impulse must come out unfiltered, at full height and exactly on the reported
    // frame, so no tolerance is given here.
    TBlock delayed(256);
    delayed.mLeft[test.mLatency] = 1000.0f;
    delayed.mRight[test.mLatency] = -1000.0f;
    EXPECT_TRUE(DspTest::SameBits(delayed.mLeft, bypassed.mLeft));
    EXPECT_TRUE(DspTest::SameBits(delayed.mRight, bypassed.mRight));
    SetFromGui(*mpModel->IsActiveParameter(), 1.0f);
    TBlock silence(1024);
    mChain.Run(silence);
  }
}

// "Instant" glides the cutoff by 1/32 of the way per 8-frame chunk at
// 1x; at 2x the chunks come twice as often with half the step, so the
// glide keeps its length in engine frames.
TEST_F(AnalogFilterDspDevice, InstantCutoffStepsAThirtySecondPerChunkScaledByTheFactor) {
  struct TCase {
    TOversampler::TFactor mFactor;
    int mFactorValue;
  };
  for (const TCase& test : {TCase{TOversampler::kFactor1x, 1}, TCase{TOversampler::kFactor2x, 2},
                            TCase{TOversampler::kFactor8x, 8}}) {
    SCOPED_TRACE(test.mFactorValue);
    TPtr<TAnalogFilterDevice> pModel(new TAnalogFilterDevice());
    pModel->mOversamplingFactor.SetEnumValue(test.mFactor);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TAnalogFilterDspDevice> pDsp(new TAnalogFilterDspDevice(pModel.Get()));
    chain.Add(pDsp.Get());
    mEngine.StartPlaying();
    // A chunk holds 8 oversampled frames, so the step shrinks with the factor: 1/32 at 1x, 1/64 at
    // 2x and 1/256 at 8x.
    const float step = 0.03125f / float(test.mFactorValue);
    EXPECT_FLOAT_EQ(step, pDsp->mCutoff.mStep);
    SetFromGui(*pModel->mpCutoff, 0.0f);
    TBlock block(16);
    chain.Run(block);
    // 16 engine frames: 2 F chunks of 8 oversampled frames.
    float expected = 1.0f;
    // Each chunk closes a fixed share of the remaining distance. At 1x two chunks leave 0.96875
    // squared = 0.93848; at 8x sixteen chunks of 1/256 leave about 0.93930. That small gap is why
    // the check across factors below has a tolerance.
    for (int chunk = 0; chunk < 2 * test.mFactorValue; ++chunk)
      expected += step * (0.0f - expected);
    EXPECT_FLOAT_EQ(expected, pDsp->mCutoff.mCurrent);
    EXPECT_NEAR(std::pow(1.0 - 0.03125, 2.0), expected, 0.002);
    // With this slow setting the step is four times the parameter over the factor: 4 / 16384 =
    // 0.000244 at 1x and an eighth of that at 8x.
    SetFromGui(*pModel->mpInertia, 1.0f / 16384.0f);
    EXPECT_NEAR(4.0f / 16384.0f / float(test.mFactorValue), pDsp->mCutoff.mStep, 1e-9f);
    mEngine.StopPlaying();
  }
}

// "Type" rounds half away from zero and clamps, for both filters.
TEST_F(AnalogFilterDspDevice, TypeRoundsHalfAwayFromZeroAndClamps) {
  TAnalogFilterDspDevice& analog = Build();
  TPtr<TDigitalFilterDevice> pDigitalModel(new TDigitalFilterDevice());
  // The digital side is not put into a chain; its type is read right after the parameter change,
  // with no block run in between.
  TPtr<TDigitalFilterDspDevice> pDigital(new TDigitalFilterDspDevice(pDigitalModel.Get()));
  const std::vector<std::pair<float, int>> analogTypes = {{0.49f, 0}, {0.5f, 1}, {1.49f, 1},
                                                          {1.5f, 2},  {7.0f, 2}, {-3.0f, 0}};
  for (const auto& [value, type] : analogTypes) {
    SetFromGui(*mpModel->mpType, value);
    EXPECT_EQ(type, analog.mType) << value;
  }
  // 2.5 must give 3, where rounding half to even would give 2. -0.5 rounds to -1 and is then
  // clamped to 0.
  const std::vector<std::pair<float, int>> digitalTypes = {
      {0.5f, 1}, {1.49f, 1}, {2.5f, 3}, {3.7f, 3}, {-0.5f, 0}};
  for (const auto& [value, type] : digitalTypes) {
    SetFromGui(*pDigitalModel->mpType, value);
    EXPECT_EQ(type, pDigital->mType) << value;
  }
}

// Asleep after two seconds without signal, the device still completes a
// cutoff change through the idle calls, one step per frame.
TEST_F(AnalogFilterDspDevice, CutoffChangeWhileSuspendedCompletesThroughIdle) {
  mpModel->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
  TAnalogFilterDspDevice& dsp = Build();
  mEngine.StartPlaying();
  // At 44.1 kHz, 400 blocks of 256 are 102400 frames, about 2.3 seconds. The bound keeps a device
  // that stays awake from hanging the test.
  for (int i = 0; i < 400 && dsp.IsRunning(); ++i) {
    TBlock silence(256);
    mChain.Run(silence, false);
  }
  ASSERT_FALSE(dsp.IsRunning());
  EXPECT_FALSE(dsp.WantsIdleProcessing());
  SetFromGui(*mpModel->mpCutoff, 0.25f);
  EXPECT_TRUE(dsp.WantsIdleProcessing());
  TBlock one(256);
  // One step per frame leaves 0.75 times (31/32) to the power 256, about 0.0002. With the playing
  // device's one step per 8 frames the cutoff would still be about 0.27 away, far outside the
  // tolerance.
  mChain.Run(one, false);
  // 256 steps of 1/32: far along, not there yet.
  EXPECT_NEAR(0.25f, dsp.mCutoff.mCurrent, 0.01f);
  for (int i = 0; i < 40 && dsp.WantsIdleProcessing(); ++i) {
    TBlock silence(256);
    mChain.Run(silence, false);
  }
  EXPECT_FALSE(dsp.WantsIdleProcessing());
  EXPECT_FALSE(dsp.IsRunning());
  EXPECT_TRUE(dsp.RampsSettled());
}

// The graph equals the magnitude of the settled device's own impulse
// response; it leaves out the drive and holds the resonance at 0.99.
TEST_F(AnalogFilterDspDevice, ResponseIsTheSettledImpulseResponsesMagnitude) {
  constexpr int32_t kPoints = 48;
  for (int model = 0; model < 4; ++model) {
    SCOPED_TRACE(model);
    TPtr<TAnalogFilterDevice> pModel(new TAnalogFilterDevice());
    pModel->mModel.SetValue(model);
    pModel->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
    pModel->mpType->SetValue(1.0f);
    pModel->mpCutoff->SetValue(0.45f);
    pModel->mpResonance->SetValue(0.6f);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TAnalogFilterDspDevice> pDsp(new TAnalogFilterDspDevice(pModel.Get()));
    chain.Add(pDsp.Get());
    mEngine.StartPlaying();
    TBlock impulse(TFftAnalyzer::kSize);
    impulse.mLeft[0] = 1.0f;
    TBlock measured = RunInBlocks(chain, impulse, 256);
    mEngine.StopPlaying();
    std::vector<float> expected(kPoints);
    ResponseFromImpulseResponse(measured.Left(), expected.data(), kPoints, 44100.0);
    std::vector<float> response(kPoints);
    pModel->ComputeResponse(response.data(), kPoints);
    // The tolerance is absolute up to a magnitude of 1 and relative above it: a peak of 20 may be
    // off by 0.002.
    for (int32_t i = 0; i < kPoints; ++i) {
      EXPECT_NEAR(expected[i], response[i], 1e-4f * std::max(1.0f, expected[i])) << i;
    }
    std::vector<float> driven(kPoints);
    pModel->mpDrive->SetValue(0.9f);
    pModel->ComputeResponse(driven.data(), kPoints);
    EXPECT_EQ(response, driven);
    std::vector<float> capped(kPoints);
    std::vector<float> full(kPoints);
    // Exactly equal graphs for 0.99 and 1.0 show the cap. The drive is still at 0.9 here, which
    // the check before has shown to make no difference.
    pModel->mpResonance->SetValue(0.99f);
    pModel->ComputeResponse(capped.data(), kPoints);
    pModel->mpResonance->SetValue(1.0f);
    pModel->ComputeResponse(full.data(), kPoints);
    EXPECT_EQ(capped, full);
  }
}

TEST_F(DigitalFilterDspDevice, ResponseIsTheSettledImpulseResponsesMagnitude) {
  constexpr int32_t kPoints = 48;
  for (int model = 0; model < 5; ++model) {
    SCOPED_TRACE(model);
    TPtr<TDigitalFilterDevice> pModel(new TDigitalFilterDevice());
    pModel->mModel.SetValue(model);
    pModel->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
    // Types go round with the models: models 0 to 4 get types 0, 1, 2, 3 and 0, so each type is
    // checked without running all twenty pairs.
    pModel->mpType->SetValue(float(model % 4));
    pModel->mpCutoff->SetValue(0.5f);
    pModel->mpQ->SetValue(0.4f);
    pModel->mpRipple->SetValue(0.2f);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TDigitalFilterDspDevice> pDsp(new TDigitalFilterDspDevice(pModel.Get()));
    chain.Add(pDsp.Get());
    mEngine.StartPlaying();
    TBlock impulse(TFftAnalyzer::kSize);
    impulse.mLeft[0] = 1.0f;
    TBlock measured = RunInBlocks(chain, impulse, 256);
    mEngine.StopPlaying();
    std::vector<float> expected(kPoints);
    ResponseFromImpulseResponse(measured.Left(), expected.data(), kPoints, 44100.0);
    std::vector<float> response(kPoints);
    pModel->ComputeResponse(response.data(), kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
      EXPECT_NEAR(expected[i], response[i], 1e-4f * std::max(1.0f, expected[i])) << i;
    }
  }
}

// Note 69 at 44.1 kHz: 100.227 samples, ringing at 440 Hz and its
// harmonics; the loop never feeds back more than 0.99.
TEST_F(Comb2DspDevice, Note69RingsAt440HzAndItsHarmonics) {
  mpModel->mpNote->SetValue(69.0f);
  mpModel->mpFeedback->SetValue(1.0f);
  mpModel->mpDryWet->SetValue(1.0f);
  TComb2DspDevice& dsp = Build();
  mEngine.StartPlaying();
  EXPECT_NEAR(100.227f, dsp.mDelay.mCurrent, 0.0005f);
  EXPECT_FLOAT_EQ(0.99f, dsp.mFeedback.mCurrent);
  TBlock impulse(8192);
  impulse.mLeft[0] = 1000.0f;
  const TBlock output = RunInBlocks(mChain, impulse, 256);
  // One period late, as loud as it went in.
  EXPECT_EQ(100, LoudestFrame(output.mLeft));
  // Correlates the output with a cosine and a sine of one frequency and takes the length of the
  // pair, which does not depend on the phase. The sum is not normalised, as only ratios are
  // compared.
  auto level = [&](double frequency) {
    double re = 0.0, im = 0.0;
    for (int i = 0; i < output.Frames(); ++i) {
      const double phase = 2.0 * M_PI * frequency * i / 44100.0;
      re += output.mLeft[i] * std::cos(phase);
      im += output.mLeft[i] * std::sin(phase);
    }
    return std::hypot(re, im);
  };
  // 220 Hz above a harmonic lies midway between two of them, at 660, 1100 and 1540 Hz, where the
  // comb has its dips.
  for (double harmonic : {440.0, 880.0, 1320.0}) {
    EXPECT_GT(level(harmonic), 20.0 * level(harmonic + 220.0)) << harmonic;
  }
  // No block has run since the change, so the clamp is read from the target and not from the
  // current value.
  SetFromGui(*mpModel->mpFeedback, -1.0f);
  EXPECT_FLOAT_EQ(-0.99f, dsp.mFeedback.mTarget);
}

// Delays by note, transposition and rate: below note 1 the comb holds at
// note 1, and a period longer than the ring holds at 16383 samples.
TEST_F(Comb2DspDevice, DelayFollowsNoteTranspositionAndRateWithinTheRing) {
  TComb2DspDevice& dsp = Build();
  struct TCase {
    int mRate;
    float mNote;
    float mTranspose;
    float mDelay;
  };
  // The delay is the sample rate over the note's frequency. 57 plus 12 is 69 again, and 69.9
  // counts as 69. Note 81 is 880 Hz, so 48000 / 880 = 54.545. Sums of 0.5 and -12 are held at note
  // 1, 8.662 Hz, giving 5091.2; at 192 kHz that note would need about 22166 samples, more than the
  // ring has.
  const TCase cases[] = {{44100, 69.0f, 0.0f, 100.2272727f},
                         {44100, 57.0f, 12.0f, 100.2272727f},
                         {44100, 69.9f, 0.0f, 100.2272727f},
                         {48000, 81.0f, 0.0f, 54.5454545f},
                         {44100, 0.0f, 0.5f, 44100.0f / 8.6619572f},
                         {44100, 0.0f, -12.0f, 44100.0f / 8.6619572f},
                         {192000, 0.0f, 0.0f, 16383.0f}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mNote) + " " + std::to_string(test.mTranspose));
    mEngine.SetSampleRate(test.mRate);
    SetFromGui(*mpModel->mpNote, test.mNote);
    SetFromGui(*mpModel->mpTranspose, test.mTranspose);
    EXPECT_NEAR(test.mDelay, dsp.mDelay.mTarget, test.mDelay * 2e-6f);
  }
  mEngine.SetSampleRate(44100);
}

// "Dry/Wet" 0 passes the input bit for bit while the ring keeps running.
TEST_F(Comb2DspDevice, DryOnlyPassesTheInputBitForBit) {
  mpModel->mpDryWet->SetValue(0.0f);
  Build();
  mEngine.StartPlaying();
  const TBlock input = RandomBlock(2048, 21);
  const TBlock output = RunInBlocks(mChain, input, 256);
  EXPECT_TRUE(DspTest::SameBits(input.mLeft, output.mLeft));
  EXPECT_TRUE(DspTest::SameBits(input.mRight, output.mRight));
  // The mix is made wet while playing, and the stop and start then snap its ramp, so the silent
  // block comes out fully wet. The ring has to keep its content across that restart.
  SetFromGui(*mpModel->mpDryWet, 1.0f);
  mEngine.StopPlaying();
  mEngine.StartPlaying();
  TBlock silence(256);
  mChain.Run(silence);
  // The ring took the input: its echo comes out once the mix is wet.
  EXPECT_GT(*std::max_element(silence.mLeft.begin(), silence.mLeft.end()), 1000.0f);
}

}  // namespace

}  // namespace velmora
