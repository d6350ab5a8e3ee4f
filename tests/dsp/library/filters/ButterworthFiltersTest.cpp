/*
 * Holds the two Butterworth filter classes against closed-form magnitudes, computed here without
 * their coefficients. Templated helpers design a filter, read its own MagnitudeAt, then run an
 * impulse through ProcessStereo and compare the spectrum of the result, so that a wrong design and
 * wrong processing show up separately. The remaining tests cover shelf gains, the limits and
 * repeat detection of Design, the state of the channels, and the response curve. A filter has to
 * be designed before it alters a signal, and it carries state from one call to the next until
 * Reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Fft.h"
#include "dsp/library/filters/ButterworthFilters.h"

namespace velmora {

namespace {

using DspTest::kPi;

// The bilinear Butterworth magnitude of order n: the low-pass with exponent
// 2n, the high-pass with -2n.
double BilinearButterworth(double f, double fc, double fs, int order, bool highPass) {
  // Both tangents are the analog frequencies that the bilinear transform maps f and fc to. At f =
  // fc the ratio is 1 and either sign of the exponent gives 1 / sqrt(2), about -3.01 dB.
  const double ratio = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
  return 1.0 / std::sqrt(1.0 + std::pow(ratio, highPass ? -2.0 * order : 2.0 * order));
}

// The impulse response of the left channel, as the filter runs it; the
// right channel gets a silent input and must stay silent.
template <typename TFilter>
std::vector<float> ImpulseResponse(TFilter& filter, int32_t frames) {
  // There must be at least one frame, since the impulse is written to index 0.
  std::vector<float> left(size_t(frames), 0.0f);
  std::vector<float> right(size_t(frames), 0.0f);
  left[0] = 1.0f;
  filter.ProcessStereo(left.data(), right.data(), frames);
  for (float sample : right) EXPECT_EQ(0.0f, sample);
  return left;
}

// One design to check. The order chooses the filter class, while the kind is handed to Design
// unchanged and is compared with kHighPass to choose the sign of the expected exponent.
struct TPassCase {
  int mOrder;
  int32_t mKind;
  double mCutoff;
  double mRate;
};

template <typename TFilter>
void ExpectBilinearButterworth(const TPassCase& test) {
  // The expected curve has no term for q or gain, so the 0.7 passed to Design must not bend a
  // low-pass or high-pass.
  TFilter filter;
  filter.Design(test.mKind, test.mCutoff, test.mRate, 0.7, 0.0);
  const bool highPass = test.mKind == TFilter::kHighPass;
  // The response has to have died away within these frames. A tail cut off early would shift the
  // measured spectrum away from MagnitudeAt, most of all at low cutoffs such as 60 Hz at 96 kHz.
  const std::vector<float> impulse = ImpulseResponse(filter, 16384);
  // Multiplying by 1.12 gives about six points per octave. The sweep ends at 0.45 of the rate,
  // 19845 Hz at 44.1 kHz, short of half the rate where the tangent runs to infinity.
  for (double f = 20.0; f <= 0.45 * test.mRate; f *= 1.12) {
    SCOPED_TRACE(f);
    const double expected =
        DspTest::Decibels(BilinearButterworth(f, test.mCutoff, test.mRate, test.mOrder, highPass));
    EXPECT_NEAR(expected, DspTest::Decibels(filter.MagnitudeAt(f)), 0.01);
    // What the sections do to a signal, where float samples can show it.
    if (expected > -60.0) {
      const double run = std::abs(DspTest::SpectrumAt(impulse, f, test.mRate));
      EXPECT_NEAR(expected, DspTest::Decibels(run), 0.01);
    }
  }
}

TEST(ButterworthFilters, LowAndHighPassFollowTheBilinearButterworthMagnitude) {
  const std::vector<TPassCase> cases = {
      {4, 0, 1000.0, 44100.0},  {4, 1, 1000.0, 44100.0}, {8, 0, 1000.0, 48000.0},
      {8, 1, 1000.0, 48000.0},  {4, 0, 150.0, 48000.0},  {8, 1, 12000.0, 44100.0},
      {8, 0, 18000.0, 96000.0}, {4, 1, 60.0, 96000.0},
  };
  for (const TPassCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mOrder) + " kind " + std::to_string(test.mKind) + " at " +
                 std::to_string(test.mCutoff));
    // The order is part of the type, so a run-time case has to be turned into one of two
    // instantiations.
    if (test.mOrder == 4) {
      ExpectBilinearButterworth<TButterworth4Filter>(test);
    } else {
      ExpectBilinearButterworth<TButterworth8Filter>(test);
    }
  }
}

// Designs a band-pass and a band-stop with the same centre and q and checks them as opposites: the
// first is 0 dB at the centre and below -20 dB away from it, the second is below -60 dB at the
// centre and flat far from it.
template <typename TFilter>
void ExpectBandsAtTheirCentre(double centre, double rate, double q) {
  TFilter pass;
  pass.Design(TFilter::kBandPass, centre, rate, q, 0.0);
  EXPECT_NEAR(0.0, DspTest::Decibels(pass.MagnitudeAt(centre)), 0.05);
  // The band falls off on both sides.
  EXPECT_LT(DspTest::Decibels(pass.MagnitudeAt(centre / 8.0)), -20.0);
  // Eight times the centre can pass half the rate. With 12000 Hz at 44.1 kHz it would be 96000 Hz,
  // so the check moves to 19845 Hz.
  EXPECT_LT(DspTest::Decibels(pass.MagnitudeAt(std::min(centre * 8.0, 0.45 * rate))), -20.0);
  const std::vector<float> impulse = ImpulseResponse(pass, 16384);
  EXPECT_NEAR(0.0, DspTest::Decibels(std::abs(DspTest::SpectrumAt(impulse, centre, rate))), 0.05);

  TFilter stop;
  stop.Design(TFilter::kBandStop, centre, rate, q, 0.0);
  EXPECT_LT(DspTest::Decibels(stop.MagnitudeAt(centre)), -60.0);
  // 20 Hz lies far below the lowest centre used, 300 Hz, so the notch has no noticeable effect
  // there.
  EXPECT_NEAR(0.0, DspTest::Decibels(stop.MagnitudeAt(20.0)), 0.05);
}

TEST(ButterworthFilters, BandPassIsUnityAtItsCentreAndBandStopSilentThere) {
  struct TCase {
    double mCentre;
    double mRate;
    double mQ;
  };
  const std::vector<TCase> cases = {
      {1000.0, 44100.0, 0.7}, {1000.0, 44100.0, 4.0},  {5000.0, 48000.0, 1.0},
      {300.0, 48000.0, 10.0}, {12000.0, 44100.0, 2.0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mCentre) + " Hz, q " + std::to_string(test.mQ));
    ExpectBandsAtTheirCentre<TButterworth4Filter>(test.mCentre, test.mRate, test.mQ);
    ExpectBandsAtTheirCentre<TButterworth8Filter>(test.mCentre, test.mRate, test.mQ);
  }
}

TEST(ButterworthFilters, ShelvesScaleTheFarBandByTheirFactor) {
  const double rate = 48000.0;
  struct TCase {
    int32_t mKind;
    double mGainDb;
    // The linear gain that mGainDb should become: -60 dB gives 0.001 and -12 dB gives 10^-0.6,
    // about 0.251. A 0.0 marks gains that must count as full silence. Plain conversion of -200 dB
    // would give 1e-10, not 0.
    double mFactor;
    // Below and above the cutoff of 1 kHz: which one the shelf scales.
    double mFarBand;
    double mNearBand;
  };
  const std::vector<TCase> cases = {
      {TButterworth8Filter::kHighShelf, -60.0, 0.001, 0.45 * rate, 20.0},
      {TButterworth8Filter::kLowShelf, -60.0, 0.001, 20.0, 0.45 * rate},
      {TButterworth8Filter::kHighShelf, -12.0, std::pow(10.0, -0.6), 0.45 * rate, 20.0},
      {TButterworth8Filter::kLowShelf, -200.0, 0.0, 20.0, 0.45 * rate},
      {TButterworth8Filter::kHighShelf, -250.0, 0.0, 0.45 * rate, 20.0},
      {TButterworth8Filter::kLowShelf, 0.0, 1.0, 20.0, 0.45 * rate},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mKind) + " at " + std::to_string(test.mGainDb) + " dB");
    TButterworth8Filter filter;
    filter.Design(test.mKind, 1000.0, rate, 1.0, test.mGainDb);
    TButterworth4Filter four;
    four.Design(test.mKind, 1000.0, rate, 1.0, test.mGainDb);
    // The factor depends on the gain and not on the order, so both classes must agree exactly.
    EXPECT_EQ(filter.ShelfFactor(), four.ShelfFactor());
    // A zero factor has no finite level to compare within a tolerance, so it is checked as an
    // exact value and the far band need only lie below -200 dB.
    if (test.mFactor == 0.0) {
      EXPECT_EQ(0.0, filter.ShelfFactor());
      EXPECT_LT(DspTest::Decibels(filter.MagnitudeAt(test.mFarBand)), -200.0);
    } else {
      EXPECT_NEAR(DspTest::Decibels(test.mFactor), DspTest::Decibels(filter.ShelfFactor()), 0.01);
      EXPECT_NEAR(DspTest::Decibels(test.mFactor),
                  DspTest::Decibels(filter.MagnitudeAt(test.mFarBand)), 0.01);
    }
    EXPECT_NEAR(0.0, DspTest::Decibels(filter.MagnitudeAt(test.mNearBand)), 0.01);
  }
  // A low-pass leaves the factor at 0 even when it is handed -60 dB, which a shelf would turn into
  // 0.001.
  TButterworth4Filter lowPass;
  lowPass.Design(TButterworth4Filter::kLowPass, 1000.0, rate, 1.0, -60.0);
  EXPECT_EQ(0.0, lowPass.ShelfFactor());
}

TEST(ButterworthFilters, DesignHoldsItsLimitsAndSkipsRepeats) {
  const double rate = 44100.0;
  TButterworth8Filter filter;
  // Before the first accepted design the kind reads -1.
  EXPECT_EQ(-1, filter.Kind());
  filter.Design(TButterworth8Filter::kLowPass, 1000.0, rate, 1.0, 0.0);
  filter.Design(TButterworth8Filter::kLowPass, 1000.0, rate, 1.0, 0.0);
  EXPECT_EQ(1, filter.DesignCount());
  // The gain takes part in the repeat check even for a low-pass, so changing it alone counts as a
  // new design.
  filter.Design(TButterworth8Filter::kLowPass, 1000.0, rate, 1.0, -3.0);
  EXPECT_EQ(2, filter.DesignCount());
  // Refused kinds and rates keep the last design.
  filter.Design(6, 1000.0, rate, 1.0, 0.0);
  filter.Design(TButterworth8Filter::kLowPass, 1000.0, 0.0, 1.0, 0.0);
  EXPECT_EQ(2, filter.DesignCount());
  EXPECT_EQ(TButterworth8Filter::kLowPass, filter.Kind());

  // Compares the coefficients exactly. NaN differs from itself, so a section that holds one fails
  // even against an identical twin.
  auto sameSections = [](const TButterworth8Filter& a, const TButterworth8Filter& b) {
    for (int32_t k = 0; k < TButterworth8Filter::SectionCount(); ++k) {
      const auto& x = a.Section(k);
      const auto& y = b.Section(k);
      if (x.mB0 != y.mB0 || x.mB1 != y.mB1 || x.mB2 != y.mB2 || x.mA1 != y.mA1 || x.mA2 != y.mA2) {
        return false;
      }
    }
    return true;
  };
  // Pairs a requested frequency and q with the values they should be held to. Designing with
  // either pair must give the same sections.
  struct TCase {
    int32_t mKind;
    double mFrequency;
    double mQ;
    double mHeldFrequency;
    double mHeldQ;
  };
  const double nan = std::nan("");
  // Frequencies are held between 0.0001 and 0.49 of the rate, here 4.41 Hz and 21609 Hz, and q
  // between 0.01 and 20. NaN has to land on the lower limit in both cases.
  const std::vector<TCase> cases = {
      {TButterworth8Filter::kLowPass, 22050.0, 1.0, 0.49 * rate, 1.0},
      {TButterworth8Filter::kHighPass, 0.0, 1.0, 0.0001 * rate, 1.0},
      {TButterworth8Filter::kHighPass, nan, 1.0, 0.0001 * rate, 1.0},
      {TButterworth8Filter::kBandPass, 1000.0, 50.0, 1000.0, 20.0},
      {TButterworth8Filter::kBandStop, 1000.0, 0.0, 1000.0, 0.01},
      {TButterworth8Filter::kBandPass, 1000.0, nan, 1000.0, 0.01},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mKind) + " " + std::to_string(test.mFrequency) + " " +
                 std::to_string(test.mQ));
    TButterworth8Filter outside;
    outside.Design(test.mKind, test.mFrequency, rate, test.mQ, 0.0);
    TButterworth8Filter held;
    held.Design(test.mKind, test.mHeldFrequency, rate, test.mHeldQ, 0.0);
    EXPECT_TRUE(sameSections(outside, held));
    EXPECT_TRUE(std::isfinite(outside.MagnitudeAt(1000.0)));
  }
}

TEST(ButterworthFilters, ChannelsKeepTheirOwnStateAndResetClearsIt) {
  const int32_t frames = 512;
  const std::vector<float> noise = DspTest::Noise(frames, 7, 32768.0f);
  TButterworth4Filter undesigned;
  std::vector<float> left = noise;
  std::vector<float> right = noise;
  // Without a design the samples must come through bit for bit.
  undesigned.ProcessStereo(left.data(), right.data(), frames);
  EXPECT_TRUE(DspTest::SameBits(noise, left));

  TButterworth4Filter filter;
  filter.Design(TButterworth4Filter::kHighShelf, 2000.0, 44100.0, 1.0, -20.0);
  std::vector<float> firstLeft = noise;
  std::vector<float> silence(size_t(frames), 0.0f);
  // Noise on the left and zeros on the right show whether one channel leaks into the other. The
  // run also leaves the left state filled, which gives the Reset below something to clear.
  filter.ProcessStereo(firstLeft.data(), silence.data(), frames);
  for (float sample : silence) ASSERT_EQ(0.0f, sample);

  // Both channels fed the same after a reset give what a fresh run gave.
  filter.Reset();
  // ProcessStereo works in place, so the input is copied afresh. A left state that survived the
  // reset would make the left output differ from firstLeft.
  left = noise;
  right = noise;
  filter.ProcessStereo(left.data(), right.data(), frames);
  EXPECT_TRUE(DspTest::SameBits(firstLeft, left));
  EXPECT_TRUE(DspTest::SameBits(firstLeft, right));
}

TEST(ButterworthFilters, ResponseCurveOfAFreshDesign) {
  TButterworth8Filter filter;
  filter.Design(TButterworth8Filter::kLowPass, 1000.0, 48000.0, 1.0, 0.0);
  std::vector<float> curve(32);
  filter.ComputeResponse(curve.data(), 32);
  // Takes both ends of the curve and two points between them, each looked up at the frequency that
  // ResponseCurveFrequency gives for its index.
  for (int32_t j : {0, 10, 16, 31}) {
    const double f = ResponseCurveFrequency(j, 32);
    const double expected = filter.MagnitudeAt(f);
    // The relative part covers the passband. In the stopband, where the expected value nears 0,
    // the fixed 1e-3 takes over.
    EXPECT_NEAR(expected, curve[size_t(j)], 1e-3 + 0.01 * expected) << f;
  }
}

}  // namespace

}  // namespace velmora
