/*
 * Tests the convolver's sound against references computed in double, and its preparation in the
 * background against a clock that the tests move by hand. A test gives the model an impulse,
 * builds the DSP device, lets Prepare finish and then renders a block. The order matters, since
 * the wet part is silent until the engines are built. Preparations run on a processing thread,
 * which some tests keep busy with a blocking command to see the states in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/ConvolverTestSupport.h"
#include "dsp/library/SimpleResampler.h"
#include "foundation/system/Log.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ConvolverTest::RandomImpulse;
using ConvolverTest::TBlockingCommand;
using ConvolverTest::WaitForThread;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// The full convolution in double, cut to the input's length.
std::vector<double> Convolve(const std::vector<double>& impulse, const std::vector<float>& input) {
  std::vector<double> output(input.size(), 0.0);
  for (size_t n = 0; n < input.size(); ++n) {
    double sum = 0.0;
    // The bound k <= n keeps input[n - k] from wrapping below index 0; whatever came before the
    // block counts as silence.
    for (size_t k = 0; k < impulse.size() && k <= n; ++k) sum += impulse[k] * input[n - k];
    output[n] = sum;
  }
  return output;
}

using ConvolverDspDevice = ConvolverTest::ConvolverDspTest;

struct TImpulseCase {
  const char* mName;
  int mEngineRate;
  int mFrames;
  // Frames of the kept part that are loud; the rest is below -96 dB.
  int mLoudFrames;
  float mStart;
  float mLength;
  // Where the impulse starts and how much of it the cut keeps (before
  // resampling and trimming).
  int mExpectedStart;
  int mExpectedCut;
  // After trimming, at the impulse's own rate; -1 where resampling decides.
  int mExpectedLength;
};

// Wet = the started, cut, trimmed impulse times gain x 44100 / R,
// convolved in double with the coloured, delayed input.
TEST_F(ConvolverDspDevice, WetIsTheDirectConvolutionOfTheCutImpulse) {
  const TImpulseCase cases[] = {
      {"whole", 44100, 700, 700, 0.0f, 1.0f, 0, 700, 700},
      {"start at the middle, half kept", 44100, 10000, 10000, 1.0f, 0.5f, 4999, 2500, 2500},
      {"quarter start, half cut, trimmed", 44100, 3000, 1074, 0.25f, 0.5f, 374, 1313, 700},
      {"trimming stops at 65 frames", 44100, 200, 10, 0.0f, 1.0f, 0, 200, 65},
      {"at 48 kHz on the resampler's output", 48000, 900, 900, 0.1f, 0.8f, 44, 684, -1},
  };
  for (const TImpulseCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mEngine.SetSampleRate(test.mEngineRate);
    std::vector<float> impulse = RandomImpulse(test.mFrames, 7);
    // At 1e-9 the tail lies far below the trimming limit but isn't zero, so a trim that only
    // looked for zeros would keep it.
    for (int i = test.mLoudFrames; i < test.mFrames; ++i) impulse[size_t(i)] = 1e-9f;
    TPtr<TConvolverDevice> pModel = WetModel(0.7f);
    pModel->mpStart->SetValue(test.mStart);
    pModel->mpLength->SetValue(test.mLength);
    ConvolverTest::SetDocumentImpulse(*pModel, impulse, {}, 44100);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TConvolverDspDevice> pDsp = Build(pModel.Get(), chain);
    Prepare(*pDsp);

    // The expected impulse, from the table's cut.
    std::vector<float> cut(impulse.begin() + test.mExpectedStart,
                           impulse.begin() + test.mExpectedStart + test.mExpectedCut);
    // The cut comes before the resampling, so the table's start and length count frames at the
    // impulse's own rate.
    if (test.mEngineRate != 44100) {
      TSimpleResampler resampler(float(double(test.mEngineRate) / 44100.0));
      resampler.Process(cut.data(), int32_t(cut.size()));
      cut.assign(resampler.Output(), resampler.Output() + resampler.OutputLength());
    }
    // The factor follows the engine's rate: at 44100 the gain stays 0.7, at 48000 it becomes
    // 0.643125.
    const double g = double(0.7f) * 44100.0 / test.mEngineRate;
    // Trimming works from the end only and stops at 65 frames. Its limit is -96 dB after the gain,
    // so it is divided by g to compare unscaled samples: with g at 0.7 it is about 2.3e-5.
    size_t kept = cut.size();
    while (kept > 65 && std::fabs(double(cut[kept - 1])) < 1.5848931924611134e-5 / g) --kept;
    if (test.mExpectedLength >= 0) {
      EXPECT_EQ(size_t(test.mExpectedLength), kept);
    }
    std::vector<double> scaled(kept);
    // Rounding g to float first gives the reference the same error as a gain held in single
    // precision.
    for (size_t i = 0; i < kept; ++i) scaled[i] = double(cut[i]) * double(float(g));

    const TBlock input = RandomBlock(3072, 11);
    const TBlock coloured = Coloured(input, 0.5f);
    const TBlock wet = Render(chain, input);
    const std::vector<double> left = Convolve(scaled, coloured.mLeft);
    const std::vector<double> right = Convolve(scaled, coloured.mRight);
    // The tolerance is relative to the loudest left output and serves both sides, because single
    // precision errors grow with the level of the whole sum.
    double peak = 0.0;
    for (double value : left) peak = std::max(peak, std::fabs(value));
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_NEAR(left[i], wet.mLeft[i], peak * 2e-5) << i;
      ASSERT_NEAR(right[i], wet.mRight[i], peak * 2e-5) << i;
    }
  }
}

// At 44100 Hz, 10 ms are 441 samples and 500 ms are 22050, while 0 ms still gives 2. The click
// therefore comes out at frames 440, 22049 and 1, so even without a pre-delay the wet part is one
// frame late.
TEST_F(ConvolverDspDevice, PreDelayDelaysTheWetPartByOneFrameLessThanItsSamples) {
  const std::pair<float, int32_t> cases[] = {{0.0f, 2}, {500.0f, 22050}, {10.0f, 441}};
  for (const auto& [milliseconds, samples] : cases) {
    SCOPED_TRACE(milliseconds);
    TPtr<TConvolverDevice> pModel = WetModel(1.0f);
    pModel->mpPreDelay->SetValue(milliseconds);
    ConvolverTest::SetDocumentImpulse(*pModel, {0.5f}, {}, 44100);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TConvolverDspDevice> pDsp = Build(pModel.Get(), chain);
    EXPECT_EQ(samples, pDsp->PreDelaySamples());
    Prepare(*pDsp);
    // The block has to be longer than the longest delay, 22050 frames, or its click would never
    // come out.
    TBlock input(22528);
    input.mLeft[0] = 1000.0f;
    const TBlock wet = Render(chain, input);
    int first = -1;
    // The search ends at the first loud frame. A silent render leaves -1, which matches no case,
    // and a dry part would be found at frame 0, which matches none either.
    for (int i = 0; i < wet.Frames() && first < 0; ++i) {
      if (std::fabs(wet.mLeft[size_t(i)]) > 1.0f) first = i;
    }
    EXPECT_EQ(samples - 1, first);
  }
}

// The cookbook's low- and high-pass (Q 1), their corners on the
// exponential curve from the colour, clamped to 1e-4 .. 0.45 of the rate.
double CookbookColourMagnitude(double color, double frequency, double rate) {
  // A control of 0.5 gives (10 - 1) / 99 x 22050, about 2005 Hz. At 44100 Hz the clamp lets
  // corners lie between 4.41 and 19845 Hz.
  const auto corner = [rate](double control) {
    const double f = (std::pow(100.0, control) - 1.0) / 99.0 * 22050.0;
    return std::clamp(f, 1e-4 * rate, 0.45 * rate);
  };
  // Only one filter moves at a time. Colour 0.25 puts the low-pass at about 2005 Hz and leaves the
  // high-pass at its lowest corner; 0.75 does the reverse; at 0.5 both stand at their open ends.
  const double lowControl = color < 0.5 ? 2.0 * color : 1.0;
  const double highControl = color > 0.5 ? 2.0 * (color - 0.5) : 0.0;
  // This z is one frame of delay, z^-1 in the usual notation, so the polynomials below are written
  // in rising powers.
  const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * frequency / rate);
  const auto section = [&](double f0, bool high) {
    const double w = 2.0 * M_PI * f0 / rate;
    const double alpha = std::sin(w) / 2.0;
    const double c = std::cos(w);
    // Both kinds share the denominator and differ only in these numerator coefficients.
    const double b1 = high ? -(1.0 + c) : 1.0 - c;
    const double b0 = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    const std::complex<double> numerator = b0 + b1 * z + b0 * z * z;
    const std::complex<double> denominator = (1.0 + alpha) - 2.0 * c * z + (1.0 - alpha) * z * z;
    return std::abs(numerator / denominator);
  };
  // The two sections run in series, so their magnitudes multiply.
  return section(corner(lowControl), false) * section(corner(highControl), true);
}

TEST_F(ConvolverDspDevice, ColourFiltersMatchTheCookbook) {
  for (const float color : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(color);
    TBlock input(16384);
    input.mLeft[0] = 1.0f;
    const TBlock response = Coloured(input, color);
    for (const double frequency : {50.0, 500.0, 2000.0, 8000.0, 15000.0}) {
      // Sums the click's response against a rotating phasor, which gives the frequency response at
      // this one frequency. Taking the absolute value drops the phase, so a constant delay in the
      // response doesn't matter.
      std::complex<double> sum = 0.0;
      for (size_t n = 0; n < response.mLeft.size(); ++n) {
        sum += double(response.mLeft[n]) * std::polar(1.0, -2.0 * M_PI * frequency * n / 44100.0);
      }
      const double expected = CookbookColourMagnitude(color, frequency, 44100.0);
      // The small absolute part keeps the check meaningful where the filters leave almost nothing
      // and 1 % of the expected value would be too strict.
      EXPECT_NEAR(expected, std::abs(sum), 0.01 * expected + 1e-4) << frequency;
    }
  }
}

TEST_F(ConvolverDspDevice, WithStereoOffTheRightInputIsNotHeard) {
  TBlock rightOnly(512);
  for (float& sample : rightOnly.mRight) sample = 100.0f;
  TBlock leftOnly = RandomBlock(512, 3);
  const std::vector<float> silence(512, 0.0f);
  leftOnly.mRight = silence;
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    // Each render gets a model, chain and DSP device of its own, so no tail or filter state passes
    // from one case to the next.
    const auto render = [&](const TBlock& input) {
      TPtr<TConvolverDevice> pModel = WetModel(0.5f);
      pModel->mStereo = stereo;
      ConvolverTest::SetDocumentImpulse(*pModel, {1.0f, 0.5f}, {0.25f, 0.125f}, 44100);
      DeviceRig::TChainHarness chain(mEngine);
      TPtr<TConvolverDspDevice> pDsp = Build(pModel.Get(), chain);
      Prepare(*pDsp);
      return Render(chain, input);
    };
    const TBlock right = render(rightOnly);
    // The right input never reaches the left output. With stereo on it is heard on the right
    // through the right impulse; with stereo off it isn't heard at all.
    EXPECT_EQ(silence, right.mLeft);
    EXPECT_EQ(stereo, right.mRight != silence);
    const TBlock left = render(leftOnly);
    EXPECT_NE(silence, left.mLeft);
    // Off: the left wet on both sides; on: the right impulse hears nothing.
    EXPECT_EQ(stereo ? silence : left.mLeft, left.mRight);
  }
}

// Changes closer than 200 ms make one preparation, 200 ms after the last;
// the thread is kept busy so the waiting preparation shows.
TEST_F(ConvolverDspDevice, ChangesWithin200MsMakeOnePreparationAfterTheLast) {
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(300, 2), {}, 44100);
  TConvolverDspDevice& dsp = Build();
  // Exactly 200 ms are not yet enough: the rebuild starts only once more than that has passed, as
  // the single millisecond added further down shows.
  ConvolverTest::ConvolverNow() += 200;
  dsp.TickStarted();
  EXPECT_TRUE(dsp.IsRebuildPending());
  Prepare(dsp);
  EXPECT_FALSE(dsp.IsRebuildPending());
  EXPECT_FALSE(mpModel->IsImpulseLoading());

  TPtr<TBlockingCommand> pBlocker(new TBlockingCommand());
  // The events are copied before the post, because the command may be gone once the thread has run
  // it.
  const std::shared_ptr<TThreadEvent> pStarted = pBlocker->mpStarted,
                                      pRelease = pBlocker->mpRelease;
  dsp.ProcessingThread().Post(pBlocker.Get());
  // Waiting until the blocker runs makes sure that a preparation posted later has to queue behind
  // it.
  pStarted->Wait(-1);
  for (int change = 0; change < 5; ++change) {
    // The steps of 20 ms add up to 100 ms, and each change starts the wait anew, so nothing may be
    // posted before the fifth one has aged.
    ConvolverTest::ConvolverNow() += 20;
    SetFromGui(*mpModel->mpGain, 0.1f * float(change + 1));
    dsp.TickStarted();
  }
  ConvolverTest::ConvolverNow() += 200;
  dsp.TickStarted();
  EXPECT_TRUE(dsp.IsRebuildPending());
  EXPECT_FALSE(mpModel->IsImpulseLoading());
  ConvolverTest::ConvolverNow() += 1;
  dsp.TickStarted();
  EXPECT_FALSE(dsp.IsRebuildPending());
  EXPECT_TRUE(mpModel->IsImpulseLoading());
  ConvolverTest::ConvolverNow() += 1000;
  dsp.TickStarted();
  // The blocker has to be released before WaitForThread, whose own command queues behind it; the
  // other way round both would wait forever.
  pRelease->Signal();
  WaitForThread(dsp);
  EXPECT_FALSE(mpModel->IsImpulseLoading());
}

TEST_F(ConvolverDspDevice, ABlockFindingTheEnginesLockedHasASilentWetPart) {
  mpModel->mpDry->SetValue(1.0f);
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(100, 4), {}, 44100);
  Build();
  Prepare(*mpDsp);
  const TBlock input = RandomBlock(256, 5);
  TBlock locked = input;
  // Holding the lock stands in for a thread that is exchanging the engines. The render doesn't
  // wait for it, and with Dry at 1 the output equals the input exactly, so the wet part added
  // nothing.
  mpDsp->EngineLock().Enter();
  mChain.Run(locked);
  mpDsp->EngineLock().Leave();
  EXPECT_EQ(input.mLeft, locked.mLeft);
  EXPECT_EQ(input.mRight, locked.mRight);
  TBlock open = input;
  mChain.Run(open);
  EXPECT_NE(input.mLeft, open.mLeft);
}

// Detached from its chain, a posted preparation builds nothing but still
// lowers the loading count raised for it.
TEST_F(ConvolverDspDevice, APreparationForADetachedDeviceStillEndsTheLoading) {
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(100, 4), {}, 44100);
  Build();
  mpDsp->SetChain(nullptr);
  Prepare(*mpDsp);
  EXPECT_FALSE(mpModel->IsImpulseLoading());
  // Going back into the chain builds no engines by itself; the change of gain below is what leads
  // to a new preparation.
  mpDsp->SetChain(&mChain.Chain());
  EXPECT_FALSE(mpDsp->HasEngines());
  const TBlock silent = Render(mChain, RandomBlock(256, 6));
  EXPECT_EQ(std::vector<float>(256, 0.0f), silent.mLeft);
  SetFromGui(*mpModel->mpGain, 0.6f);
  Prepare(*mpDsp);
  EXPECT_TRUE(mpDsp->HasEngines());
  const TBlock wet = Render(mChain, RandomBlock(256, 6));
  EXPECT_NE(std::vector<float>(256, 0.0f), wet.mLeft);
}

// An empty impulse, or one cut to nothing, removes the engines: dry only.
TEST_F(ConvolverDspDevice, AnImpulseWithoutUsablePartRemovesTheEngines) {
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(100, 4), {}, 44100);
  Build();
  Prepare(*mpDsp);
  EXPECT_TRUE(mpDsp->HasEngines());
  // With two frames, a Length of 0.01 keeps 0.02 frames, rounded down to none. The engines built
  // before must then go, and raising Length to 1 brings them back.
  SetFromGui(*mpModel->mpLength, 0.01f);
  ConvolverTest::SetDocumentImpulse(*mpModel, {0.5f, 0.5f}, {}, 44100);
  DeviceRig::DrainAudioRole();
  Prepare(*mpDsp);
  EXPECT_FALSE(mpDsp->HasEngines());
  SetFromGui(*mpModel->mpLength, 1.0f);
  Prepare(*mpDsp);
  EXPECT_TRUE(mpDsp->HasEngines());
  ConvolverTest::SetDocumentImpulse(*mpModel, {}, {}, 44100);
  DeviceRig::DrainAudioRole();
  Prepare(*mpDsp);
  EXPECT_FALSE(mpDsp->HasEngines());
}

// A document impulse without a rate plays at the engine's: no resampling.
TEST_F(ConvolverDspDevice, AnImpulseWithoutARateIsTakenAtTheEnginesRate) {
  mEngine.SetSampleRate(48000);
  ConvolverTest::SetDocumentImpulse(*mpModel, {0.5f, 0.25f, 0.125f}, {}, 0);
  // This gain, about 1.088, cancels the factor 44100 / 48000, so the wet part should carry the
  // impulse's samples unscaled.
  mpModel->mpGain->SetValue(48000.0f / 44100.0f);
  Build();
  Prepare(*mpDsp);
  TBlock input(8);
  input.mLeft[0] = 1.0f;
  const TBlock reference = Coloured(input, 0.5f);
  const TBlock wet = Render(mChain, input);
  const std::vector<double> expected = Convolve({0.5, 0.25, 0.125}, reference.mLeft);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(expected[i], wet.mLeft[i], 1e-5) << i;
}

// The shutdown gives up after a second; the thread then keeps what it
// uses alive until it ends.
TEST_F(ConvolverDspDevice, AThreadThatOutlivesTheShutdownWaitIsLogged) {
  TPtr<TConvolverDspDevice::TProcessingThread> pThread(
      new TConvolverDspDevice::TProcessingThread());
  ASSERT_TRUE(pThread->IsStarted());
  TPtr<TBlockingCommand> pBlocker(new TBlockingCommand());
  const std::shared_ptr<TThreadEvent> pStarted = pBlocker->mpStarted,
                                      pRelease = pBlocker->mpRelease;
  pThread->Post(pBlocker.Get());
  pStarted->Wait(-1);
  // The release has to come after this line. A thread freed earlier would end within the wait, and
  // no timeout would be logged.
  pThread = nullptr;
  pRelease->Signal();
  const std::string log =
      VelmoraTest::ReadFileText(VelmoraTest::Utf8(TLog::Instance()->FileName()));
  EXPECT_NE(std::string::npos,
            log.find("Timeout while waiting for the Convolver background thread to shut down!!"));
}

}  // namespace

}  // namespace velmora
