/*
 * Checks the audio side of the five-band, ten-band and mixer equalisers against filter curves
 * worked out here in double precision, and runs them with three filter devices under a realtime
 * check. A test sets up a model, attaches a DSP device to it and sends blocks through a chain that
 * processes them in place. Curves are measured by sending in one impulse and evaluating the
 * collected response at chosen frequencies. Other tests read the ramps inside the DSP devices,
 * where the order of model changes, device creation, playback start and first block decides
 * whether a value applies at once or glides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/AnalogFilterDspDevice.h"
#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/Comb2DspDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDspDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MixerEqDspDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDspDevice.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// The left impulse response of a chain, 8192 frames in blocks of 256.
std::vector<float> EqImpulseResponse(DeviceRig::TChainHarness& chain, int channel = 0) {
  constexpr int32_t kFrames = 8192;
  std::vector<float> response;
  for (int32_t done = 0; done < kFrames; done += 256) {
    TBlock block(256);
    // The impulse goes into the first block alone; the 31 blocks after it are silent and carry out
    // the filters' tail. Its height of 1000 is divided out again below, so a chain that passes the
    // signal through gives 1 followed by zeros.
    if (done == 0) (channel == 0 ? block.mLeft : block.mRight)[0] = 1000.0f;
    chain.Run(block);
    const std::vector<float>& out = channel == 0 ? block.mLeft : block.mRight;
    for (float sample : out) response.push_back(sample / 1000.0f);
  }
  return response;
}

// |H| at a frequency from an impulse response, in double.
double MagnitudeOf(const std::vector<float>& response, double frequency, double rate = 44100.0) {
  // Sums response[n] * e^(-jwn) directly, so any frequency can be asked for, not just the bins of
  // an FFT. The result is right only if the response has died away by its last frame.
  std::complex<double> sum = 0.0;
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  for (size_t n = 0; n < response.size(); ++n) sum += double(response[n]) * std::polar(1.0, -w * n);
  return std::abs(sum);
}

double Decibels(double magnitude) { return 20.0 * std::log10(magnitude); }

// The sections as the test reads them: the cookbook's low shelf, high
// shelf (slope S) and peaking band (width in octaves), in double.
double SectionMagnitude(int kind, double f0, double gainDb, double width, double f, double rate) {
  // The square root of the linear gain: 6 dB gives a = 1.4125. At its centre the peaking band
  // reaches (alpha * a) / (alpha / a) = a * a = 1.995, which is 6 dB again.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * f0 / rate;
  const double cs = std::cos(w0), sn = std::sin(w0);
  double b0, b1, b2, a0, a1, a2;
  if (kind == 1) {
    // The factor w0 / sn makes up for the squeezing of bandwidth near the top of the spectrum, so
    // width stays in octaves.
    const double alpha = sn * std::sinh(std::log(2.0) / 2.0 * width * w0 / sn);
    b0 = 1.0 + alpha * a, b1 = -2.0 * cs, b2 = 1.0 - alpha * a;
    a0 = 1.0 + alpha / a, a1 = -2.0 * cs, a2 = 1.0 - alpha / a;
  } else {
    // For slopes up to 1 the root is real, because a * a + 1 is larger than (a - 1) squared for
    // positive a.
    const double k = sn * std::sqrt((a * a + 1.0) / width - (a - 1.0) * (a - 1.0));
    // The sign turns the low shelf's formulas into the high shelf's, which differ only in the sign
    // of the cosine terms and of the two middle coefficients.
    const double s = kind == 0 ? 1.0 : -1.0;
    b0 = a * ((a + 1.0) - s * (a - 1.0) * cs + k);
    b1 = s * 2.0 * a * ((a - 1.0) - s * (a + 1.0) * cs);
    b2 = a * ((a + 1.0) - s * (a - 1.0) * cs - k);
    a0 = (a + 1.0) + s * (a - 1.0) * cs + k;
    a1 = -s * 2.0 * ((a - 1.0) + s * (a + 1.0) * cs);
    a2 = (a + 1.0) + s * (a - 1.0) * cs - k;
  }
  // This z holds the one-sample delay, z to the power -1, on the unit circle. The coefficients
  // need no division by a0, since it cancels in the ratio.
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
  return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

// Shared fixture for equalisers whose models offer BandCount, Gain, BandWidth and Frequency by
// band index. The fixture's own model only supplies the band count; the measurements use models
// made in the loop.
template <typename TModel, typename TDsp>
class EqDspTest : public DeviceRig::DspEffectTest<TModel, TDsp> {
 protected:
  // Each band alone at +6 dB, settled: its magnitude at, below and above
  // its frequency is its section's.
  void ExpectEachBandIsItsSection() {
    const int bands = this->mpModel->BandCount();
    for (int band = 0; band < bands; ++band) {
      SCOPED_TRACE(band);
      // A fresh model per band leaves the others at their defaults, so the measured curve belongs
      // to one section. The band is set up before its DSP device exists, because a gain still
      // gliding under the impulse would distort the response.
      TPtr<TModel> pModel(new TModel());
      pModel->Gain(band)->SetValue(6.0f);
      // The same parameter is a slope on the two outer shelves and a width in octaves on the peaks
      // between them, hence the two values.
      pModel->BandWidth(band)->SetValue(band == 0 || band == bands - 1 ? 0.8f : 1.5f);
      DeviceRig::TChainHarness chain(this->mEngine);
      TPtr<TDsp> pDsp(new TDsp(pModel.Get()));
      chain.Add(pDsp.Get());
      this->mEngine.StartPlaying();
      const std::vector<float> response = EqImpulseResponse(chain);
      this->mEngine.StopPlaying();
      // The first band is a low shelf, the last a high shelf and the rest are peaks: five bands
      // give 0, 1, 1, 1, 2.
      const int kind = band == 0 ? 0 : (band == bands - 1 ? 2 : 1);
      const double f0 = pModel->Frequency(band)->Value();
      // The cap keeps the upper point below half the sample rate, 22050 Hz: a band at 16000 Hz
      // would otherwise be measured at 24000 Hz.
      for (double f : {f0 / 2.0, f0, std::min(f0 * 1.5, 20000.0)}) {
        const double expected =
            SectionMagnitude(kind, f0, 6.0, pModel->BandWidth(band)->Value(), f, 44100.0);
        // Comparing in decibels makes the tolerance relative: 0.01 dB is about 0.12 percent of the
        // magnitude at loud and quiet points alike.
        EXPECT_NEAR(Decibels(expected), Decibels(MagnitudeOf(response, f)), 0.01) << f;
      }
    }
  }
};

using Eq5DspDevice = EqDspTest<TEq5Device, TEq5DspDevice>;
using Eq10DspDevice = EqDspTest<TEq10Device, TEq10DspDevice>;
using MixerEqDspDevice = DeviceRig::DspEffectTest<TMixerEqDevice, TMixerEqDspDevice>;

TEST_F(Eq5DspDevice, EachBandSettlesOnItsSection) { ExpectEachBandIsItsSection(); }

TEST_F(Eq10DspDevice, EachBandSettlesOnItsSection) { ExpectEachBandIsItsSection(); }

// Flat, the equalisers pass the signal bit for bit; "L" and "R" leave the
// other channel alone whatever the gains.
TEST_F(Eq5DspDevice, FlatAndOneSidedModesLeaveChannelsBitExact) {
  const TBlock input = RandomBlock(1024, 31);
  TPtr<TEq10Device> pTen(new TEq10Device());
  TPtr<TEq10DspDevice> pTenDsp(new TEq10DspDevice(pTen.Get()));
  TPtr<TMixerEqDevice> pMixer(new TMixerEqDevice());
  TPtr<TMixerEqDspDevice> pMixerDsp(new TMixerEqDspDevice(pMixer.Get()));
  Build();
  // The three equalisers run in series after Build, so one comparison covers them together: a
  // single changed bit in one of them shows at the end of the chain.
  mChain.Add(pTenDsp.Get());
  mChain.Add(pMixerDsp.Get());
  mEngine.StartPlaying();
  TBlock flat = input;
  mChain.Run(flat);
  EXPECT_TRUE(DspTest::SameBits(input.mLeft, flat.mLeft));
  EXPECT_TRUE(DspTest::SameBits(input.mRight, flat.mRight));

  struct TCase {
    int mEqMode;
    int mMixerMode;
    bool mLeftUntouched;
  };
  // The mixer equaliser has its own mode enum, so each case names the mode twice, once per enum.
  for (const TCase& test : {TCase{TMultiBandEqDevice::kLeft, TMixerEqDevice::kLeft, false},
                            TCase{TMultiBandEqDevice::kRight, TMixerEqDevice::kRight, true}}) {
    SCOPED_TRACE(test.mEqMode);
    for (TFilterDeviceParameter* pGain :
         {mpModel->Gain(1), pTen->Gain(4), pMixer->mpMidGain.Get(), pMixer->mpLowGain.Get()}) {
      pGain->SetValue(9.0f);
    }
    mpModel->mInputMode.SetValue(test.mEqMode);
    pTen->mInputMode.SetValue(test.mEqMode);
    pMixer->mInputMode.SetValue(test.mMixerMode);
    // The new gains and mode are handed over and playback is restarted before the block is sent,
    // so the comparison holds from its first frame.
    DeviceRig::DrainAudioRole();
    mEngine.StopPlaying();
    mEngine.StartPlaying();
    TBlock block = input;
    mChain.Run(block);
    const std::vector<float>& untouched = test.mLeftUntouched ? block.mLeft : block.mRight;
    const std::vector<float>& touched = test.mLeftUntouched ? block.mRight : block.mLeft;
    EXPECT_TRUE(DspTest::SameBits(test.mLeftUntouched ? input.mLeft : input.mRight, untouched));
    // Shows that the gains are really in force; without this, equalisers that did nothing would
    // pass the check above.
    EXPECT_FALSE(DspTest::SameBits(test.mLeftUntouched ? input.mRight : input.mLeft, touched));
  }
}

// "L-R" mirrors the curve on the right: a boost on the left is as deep a
// cut on the right.
TEST_F(Eq5DspDevice, LeftMinusRightMirrorsTheGainsOnTheRight) {
  struct TCase {
    bool mTenBands;
    int mBand;
    float mGain;
    double mFrequency;
  };
  // One case boosts a peak of the five-band model, the other cuts the top shelf of the ten-band
  // one, so both section kinds and both signs of gain are mirrored.
  for (const TCase& test : {TCase{false, 1, 6.0f, 1000.0}, TCase{true, 9, -12.0f, 19000.0}}) {
    SCOPED_TRACE(test.mBand);
    TPtr<TMultiBandEqDevice> pModel(
        test.mTenBands ? static_cast<TMultiBandEqDevice*>(new TEq10Device()) : new TEq5Device());
    pModel->mInputMode.SetEnumValue(TMultiBandEqDevice::kLeftMinusRight);
    pModel->Gain(test.mBand)->SetValue(test.mGain);
    DeviceRig::TChainHarness chain(mEngine);
    // The casts down to the concrete model are valid because mTenBands also chose which model was
    // created above.
    TPtr<TDspDevice> pDsp(
        test.mTenBands
            ? static_cast<TDspDevice*>(new TEq10DspDevice(static_cast<TEq10Device*>(pModel.Get())))
            : new TEq5DspDevice(static_cast<TEq5Device*>(pModel.Get())));
    chain.Add(pDsp.Get());
    mEngine.StartPlaying();
    // Both measurements use the same running chain, one after the other; each sends its impulse
    // into one channel and reads that same channel back.
    const double left = Decibels(MagnitudeOf(EqImpulseResponse(chain, 0), test.mFrequency));
    const double right = Decibels(MagnitudeOf(EqImpulseResponse(chain, 1), test.mFrequency));
    mEngine.StopPlaying();
    const int kind = test.mTenBands ? 2 : 1;
    const double f0 = pModel->Frequency(test.mBand)->Value();
    const double width = pModel->BandWidth(test.mBand)->Value();
    EXPECT_NEAR(Decibels(SectionMagnitude(kind, f0, test.mGain, width, test.mFrequency, 44100.0)),
                left, 0.01);
    EXPECT_NEAR(Decibels(SectionMagnitude(kind, f0, -test.mGain, width, test.mFrequency, 44100.0)),
                right, 0.01);
    // Ties the result to the requested gain without the reference formula: near its centre or on
    // its plateau the band must come within half a decibel of it.
    EXPECT_NEAR(test.mGain, left, 0.5);
  }
}

// A new rate builds new filters there whose gains glide in from 0 dB.
TEST_F(Eq5DspDevice, RateChangeGlidesTheGainsInFromZero) {
  mpModel->Gain(1)->SetValue(6.0f);
  mpModel->mInputMode.SetEnumValue(TMultiBandEqDevice::kLeftMinusRight);
  TEq5DspDevice& dsp = Build();
  mEngine.StartPlaying();
  TBlock running(256, 100.0f);
  mChain.Run(running);
  // The ramp has arrived before the rate changes, so the zero read afterwards can only come from
  // the new filter.
  EXPECT_FLOAT_EQ(6.0f, dsp.FilterA().GainRamp(1).mCurrent);
  mEngine.SetSampleRate(48000);
  EXPECT_FLOAT_EQ(48000.0f, dsp.FilterA().SampleRate());
  EXPECT_FLOAT_EQ(48000.0f, dsp.FilterB().SampleRate());
  EXPECT_FLOAT_EQ(0.0f, dsp.FilterA().GainRamp(1).mCurrent);
  EXPECT_FLOAT_EQ(6.0f, dsp.FilterA().GainRamp(1).mTarget);
  EXPECT_FLOAT_EQ(-6.0f, dsp.FilterB().GainRamp(1).mTarget);
  // Sixteen frames are short enough to catch the ramp on its way, strictly between 0 and 6 dB.
  TBlock block(16, 100.0f);
  mChain.Run(block);
  EXPECT_GT(dsp.FilterA().GainRamp(1).mCurrent, 0.0f);
  EXPECT_LT(dsp.FilterA().GainRamp(1).mCurrent, 6.0f);
  mEngine.StopPlaying();
  // Puts back the 44100 Hz that the curve measurements take for granted.
  mEngine.SetSampleRate(44100);
}

// Values the model holds when the audio side is made apply at once;
// later ones glide. The mid peak sits at 400 + 3000 v^2 Hz.
TEST_F(MixerEqDspDevice, AttachedValuesApplyAtOnceAndChangesGlide) {
  mpModel->mpMidGain->SetValue(12.0f);
  mpModel->mpMidFreq->SetValue(0.5f);
  // Playback has not started yet, so the values read next come from building the device and not
  // from a start, which would also put the ramps on their targets.
  TMixerEqDspDevice& dsp = Build();
  EXPECT_FLOAT_EQ(12.0f, dsp.Core().Peak(0).mGainRamp.mCurrent);
  EXPECT_FLOAT_EQ(12.0f, dsp.Core().Peak(1).mGainRamp.mCurrent);
  EXPECT_FLOAT_EQ(0.5f, dsp.Core().Peak(0).mFrequencyRamp.mCurrent);
  const std::vector<float> response = EqImpulseResponse(mChain);
  double loudest = 0.0, where = 0.0;
  // Scans the whole range of the formula in 10 Hz steps. With v = 0.5 the peak belongs at 400 +
  // 3000 * 0.25 = 1150 Hz, and the tolerance is three steps.
  for (double f = 400.0; f <= 3400.0; f += 10.0) {
    const double magnitude = MagnitudeOf(response, f);
    if (magnitude > loudest) loudest = magnitude, where = f;
  }
  EXPECT_NEAR(1150.0, where, 30.0);
  EXPECT_EQ("1900 Hz", VelmoraTest::Utf8(mpModel->mpMidFreq->ValueText()));

  // The change moves the target at once, while the current value stays at 0 until a block is
  // processed.
  SetFromGui(*mpModel->mpHiGain, -6.0f);
  EXPECT_FLOAT_EQ(0.0f, dsp.Core().HighShelf(0).mGainRamp.mCurrent);
  EXPECT_FLOAT_EQ(-6.0f, dsp.Core().HighShelf(0).mGainRamp.mTarget);
  EXPECT_FLOAT_EQ(-6.0f, dsp.Core().HighShelf(1).mGainRamp.mTarget);
  TBlock block(64, 100.0f);
  mChain.Run(block);
  EXPECT_LT(dsp.Core().HighShelf(0).mGainRamp.mCurrent, 0.0f);
  EXPECT_GT(dsp.Core().HighShelf(0).mGainRamp.mCurrent, -6.0f);
  // A playback start puts every ramp on its target.
  mEngine.StartPlaying();
  EXPECT_FLOAT_EQ(-6.0f, dsp.Core().HighShelf(1).mGainRamp.mCurrent);
}

// With every parameter of the six devices moving and the oversampling
// switched, processing and taking the changes allocate nothing, lock
// nothing and make no system call.
TEST_F(Eq5DspDevice, AllSixDevicesStayRealtimeWhileEverythingMoves) {
  // The curve tables are set up here, ahead of the rounds that must not allocate.
  InitCurveLookupTables();
  TEq5DspDevice& eq5 = Build();
  (void)eq5;
  TPtr<TEq10Device> pEq10(new TEq10Device());
  TPtr<TMixerEqDevice> pMixer(new TMixerEqDevice());
  TPtr<TAnalogFilterDevice> pAnalog(new TAnalogFilterDevice());
  TPtr<TDigitalFilterDevice> pDigital(new TDigitalFilterDevice());
  TPtr<TComb2Device> pComb(new TComb2Device());
  const TPtr<TDspDevice> devices[] = {
      new TEq10DspDevice(pEq10.Get()), new TMixerEqDspDevice(pMixer.Get()),
      new TAnalogFilterDspDevice(pAnalog.Get()), new TDigitalFilterDspDevice(pDigital.Get()),
      new TComb2DspDevice(pComb.Get())};
  for (const TPtr<TDspDevice>& pDevice : devices) mChain.Add(pDevice.Get());
  const TBlock input = RandomBlock(256, 41);
  TBlock block = input;
  const std::vector<TFilterDevice*> models = {mpModel.Get(), pEq10.Get(),    pMixer.Get(),
                                              pAnalog.Get(), pDigital.Get(), pComb.Get()};
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        for (TFilterDevice* pModel : models) {
          for (int i = 1; i < pModel->ParameterCount(); ++i) {
            TFilterDeviceParameter& parameter = *pModel->Parameter(i);
            // Steps through tenths of the range: round 1 with i = 2 gives 13 % 11 = 2, so 0.2. As
            // 7 and 11 share no factor, a parameter visits all eleven positions within eleven
            // rounds.
            const float position = float((round * 7 + i * 3) % 11) / 10.0f;
            parameter.SetValue(parameter.Range().mMin +
                               position * (parameter.Range().mMax - parameter.Range().mMin));
          }
        }
        pAnalog->mOversamplingFactor.SetValue(round % 4);
        pDigital->mOversamplingFactor.SetValue((round + 1) % 4);
        pAnalog->mModel.SetValue(round % 4);
        // Five models against four oversampling settings bring up all 20 pairs within 20 rounds.
        pDigital->mModel.SetValue(round % 5);
        mpModel->mInputMode.SetValue(round % 4);
        pEq10->mInputMode.SetValue((round + 2) % 4);
        pMixer->mInputMode.SetValue(round % 3);
      },
      [&](int) {
        // The chain overwrites its block, so the input is copied in afresh; the sizes match, so
        // the copy reuses the existing storage.
        block = input;
        mChain.Run(block);
      }));
}

}  // namespace

}  // namespace velmora
