/*
 * Compares the first filter bank with a step-by-step model of its twenty types, then with the
 * analog formulas behind them. TBank1Reference takes one sample and two controls at a time and
 * keeps its own state, and the shared helpers run it beside the bank for steady and gliding
 * controls and expect equal bits. Further tests measure sine gains against transfer functions,
 * recompute the biquad tables in double precision, and check names, stored type numbers, memory
 * across type changes and independence from the sample rate. The model and the bank must use
 * tables of the same rate, and the process-wide rate factor is put back after each test.
 */
#include "dsp/library/filters/FilterBank1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBankTestSupport.h"

namespace velmora {

namespace {

using FilterBankTest::Nearest;

// One bank's fifteen state words and one sample of its type, step by step
// in single precision.
struct TBank1Reference {
  int mType = 0;
  const TFilterBank1Tables* mpTables = &TFilterBank1Tables::Default();
  // The types share these words without clearing them. The two-pole, single-pole, bell and
  // modulator types start at word 0, the four-stage ladder uses words 3 to 10, the table biquads
  // start at 11 and the shaper at 13.
  float s[15] = {};

  float TwoPole(float u, float f, float fb) { return FilterBankTest::TwoPoleStep(u, f, fb, s); }

  // Advances the state by one sample and returns the output. The cutoff c and resonance r go up to
  // 127. Type numbers outside 1 to 20 return the input and touch no state.
  float Tick(float c, float r, float x) {
    // Some types work from these rounded indices, others from the raw controls, and the ladder
    // mixes both. Swapping one for the other would break the bit-exact match at fractional
    // controls such as 63.4.
    const int kc = Nearest(c), kr = Nearest(r);
    switch (mType) {
      case 1:
      case 9:
      case 10:
      case 15: {
        const TFilterBank1Table table = mType == 1    ? TFilterBank1Table::kLowPass
                                        : mType == 9  ? TFilterBank1Table::kBandReject
                                        : mType == 10 ? TFilterBank1Table::kBandPass
                                                      : TFilterBank1Table::kPeaking;
        const TTableBiquad T = mpTables->BiquadEntry(table, kc, kr);
        const float y = FilterBankTest::TableBiquadStep(T.data(), x, s + 11, mType == 15);
        // The peaking entry boosts its centre by 10^(kr * 0.025), ten times at kr = 40. Dividing
        // by that puts the peak at unity and lowers the rest of the spectrum instead.
        return mType == 15 ? y * float(1.0 / std::pow(10.0, kr * 0.025)) : y;
      }
      case 2:
      case 3:
      case 6:
      case 7: {
        // An index of 127 gives F = 0.992, so 1 - F stays above 0 and its reciprocal reaches 128
        // at most.
        const float F = float(kc) / 128.0f;
        const float fb = (1.0f / (1.0f - F) + 1.0f) * float(kr) / 128.0f;
        const float y = TwoPole(x, F, fb);
        // The high-pass types are the input minus the low-pass output, so both kinds move the same
        // poles in the same way.
        return mType <= 3 ? y : x - y;
      }
      case 4:
      case 8: {
        // The stage coefficient follows the raw cutoff, while the feedback correction below uses
        // the rounded index in double precision. The order of operations and the types matter
        // here, since the results are compared bit for bit.
        const float h = (c + 1.0f) * 0.0090625f;
        const double hk = kc * 0.0090625;
        const float fb = r * float((1.0 - 0.15 * hk * hk) * 0.03124);
        // The feedback comes from the last stage as the previous sample left it, so s[6] has to be
        // read before the stages below advance.
        const float in = (x - fb * s[6]) * 0.35013f * (h * h) * (h * h);
        // A stage adds its new input, 0.3 of its previous input and 1 - h of its own last output.
        // The previous input is overwritten only after it has been read, and the next stage
        // already takes the fresh output of this one.
        s[3] = in + 0.3f * s[7] + (1.0f - h) * s[3], s[7] = in;
        s[4] = s[3] + 0.3f * s[8] + (1.0f - h) * s[4], s[8] = s[3];
        s[5] = s[4] + 0.3f * s[9] + (1.0f - h) * s[5], s[9] = s[4];
        s[6] = s[5] + 0.3f * s[10] + (1.0f - h) * s[6], s[10] = s[5];
        return mType == 4 ? 2.0f * s[6] : x - 2.0f * s[6];
      }
      case 5: {
        const float d = x - s[0];
        // Differences within 1 of the held value leave it alone. Larger ones close 1 / (128 - c)
        // of the gap: 1/128 at cutoff 0, the whole of it at 127. The second test keeps the divisor
        // away from 0.
        if ((d > 1.0f || d < -1.0f) && 128.0f - c > 0.00001f) s[0] = d / (128.0f - c) + s[0];
        return s[0];
      }
      case 11:
      case 12:
      case 13:
      case 14: {
        // The resonance scales to about 1 at 127 and is kept from falling below 0.01.
        const float qr = std::max(r * 0.007874f, 0.01f);
        // The bell's frequency is linear in the cutoff, from 320 Hz at 0 to about 16532 Hz at 127,
        // so the cap is not reached within the control range.
        const float fc = std::min(c * 127.65625f + 320.0f, 22050.0f);
        // The constant 1.0 joins the input ahead of the bell, so silence still drives it. The type
        // offset 0 to 3 picks the gain.
        return FilterBankTest::BellStep(fc, qr, mType - 11, x + 1.0f, s);
      }
      case 16:
      case 17:
      case 18:
      case 19: {
        // These types have a fixed feedback factor each, from 0.25 to 0.96. The resonance control
        // goes to the shaper after the filter.
        const float m[] = {0.25f, 0.56f, 0.78f, 0.96f};
        const float F = float(kc) / 128.0f;
        const float y = TwoPole(x, F, (1.0f / (1.0f - F) + 1.0f) * m[mType - 16]);
        return FilterBankTest::ShapeStep(y, r, s + 13);
      }
      case 20: {
        // The phase step per sample depends on the controls alone: r = 100 and kc = 64 give 100 *
        // 0.125 * 0.5 = 6.25.
        const float inc = r * 0.125f * (float(kc) / 128.0f);
        return FilterBankTest::ModulateStep(x, inc, s);
      }
      default: return x;
    }
  }
};

// The ramps' rate factor is the process's: every test leaves it at 44100 Hz.
// The filters under test may take any type, table biquads among them.
class FilterBank1 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TFilterBank1::NeedBiquads(); }
  void TearDown() override { SetDspSampleRateFactor(44100); }
};

TEST_F(FilterBank1, EveryTypeFollowsItsStepsBitForBitInAllThreeCalls) {
  // A fixed seed makes the noise, and with it any mismatch, repeatable.
  std::mt19937 random(1);
  // Both ends of the range, plus fractional and half values that show whether the bank rounds its
  // indices as the model does.
  const std::vector<std::pair<float, float>> controls = {{0.0f, 0.0f},   {127.0f, 127.0f},
                                                         {63.4f, 39.6f}, {10.0f, 100.0f},
                                                         {100.5f, 7.5f}, {126.6f, 64.0f}};
  for (int rate : {44100, 96000}) {
    SetDspSampleRateFactor(rate);
    // The model needs the tables of the rate the bank is set to, or the biquad types would differ.
    const TFilterBank1Tables* tables = TFilterBank1Tables::ForRate(rate);
    // -1 and 21 lie just outside the valid types and must pass the input through.
    for (int type = -1; type <= 21; ++type) {
      const auto setUp = [type, rate](TFilterBank1& bank) {
        bank.SetType(type);
        bank.SetSampleRate(rate);
      };
      for (const auto& [c, r] : controls) {
        SCOPED_TRACE(testing::Message()
                     << "rate " << rate << " type " << type << " c " << c << " r " << r);
        FilterBankTest::ExpectSteadyCallsFollow<TFilterBank1>(
            TBank1Reference{type, tables}, setUp, c, r, DspTest::Noise(300, random(), 20000.0f),
            120);
      }
      // Gliding controls.
      SCOPED_TRACE(testing::Message() << "ramped, rate " << rate << " type " << type);
      TRampable<float> cutoff, resonance;
      cutoff.SetCurrentAndTarget(5.0f);
      resonance.SetCurrentAndTarget(120.0f);
      // The call above put current and target on the same value. Moving the target alone is what
      // opens a distance to glide over.
      cutoff.mTarget = 126.0f;
      resonance.mTarget = 2.0f;
      cutoff.SetStep(1.0f / 64.0f);
      FilterBankTest::ExpectRampedCallFollows<TFilterBank1>(
          TBank1Reference{type, tables}, setUp, type, cutoff, resonance,
          DspTest::Noise(400, random(), 20000.0f), 100);
      // With no filter to run, the glides are expected to stay at their starting values.
      if (type < 1 || type > 20) {
        EXPECT_EQ(5.0f, cutoff.mCurrent);
        EXPECT_EQ(120.0f, resonance.mCurrent);
      }
    }
  }
}

TEST_F(FilterBank1, NamesStoredTypesAndTheCutoffCurve) {
  const char* expected[] = {"None",        "LP -12 dB", "LP -24 dB", "LP -48 dB",  "Moog LP",
                            "Single Pole", "HP -12 dB", "HP -24 dB", "Moog HP",    "Band Reject",
                            "Band Pass",   "EQ -15 dB", "EQ -6 dB",  "EQ +6 dB",   "EQ +15 dB",
                            "Peaking EQ",  "Dist. Low", "Dist. Mid", "Dist. High", "Dist.",
                            "AMod"};
  const TList<TString> names = FilterBank1TypeNames();
  // A fatal check, as the loop below would otherwise index past the end of a shorter list.
  ASSERT_EQ(21, names.Count());
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(TString(expected[i]), names[i]) << i;
    EXPECT_EQ(TString(expected[i]), FilterBank1TypeName(i)) << i;
  }
  // Pairs of stored number and resulting type. Numbers with no entry of their own, gaps and
  // negative values included, become type 20.
  const int stored[][2] = {{0, 1},   {2, 10},  {3, 9},   {4, 4},   {5, 2},   {6, 3},
                           {11, 5},  {12, 11}, {13, 12}, {14, 13}, {15, 14}, {17, 16},
                           {18, 17}, {19, 18}, {20, 19}, {22, 6},  {23, 7},  {24, 8},
                           {25, 15}, {1, 20},  {7, 20},  {8, 20},  {9, 20},  {10, 20},
                           {16, 20}, {21, 20}, {26, 20}, {-1, 20}, {-25, 20}};
  for (const auto& entry : stored)
    EXPECT_EQ(entry[1], FilterBank1TypeFromStoredType(entry[0])) << entry[0];

  EXPECT_NEAR(79.8, FilterBank1CutoffFrequency(0), 0.05);
  EXPECT_NEAR(4239.5, FilterBank1CutoffFrequency(63), 0.05);
  EXPECT_NEAR(13030.0, FilterBank1CutoffFrequency(127), 0.5);
  EXPECT_FLOAT_EQ(0.00390625f, FilterBank1RampStep());
}

TEST_F(FilterBank1, ATypeChangeKeepsTheMemory) {
  // Low-pass, then high-pass on the same two poles: the first high-pass
  // output is the input minus the continued low-pass.
  TFilterBank1 bank, lowPass;
  bank.SetType(TFilterBank1::kLowPass24);
  lowPass.SetType(TFilterBank1::kLowPass24);
  std::vector<float> samples = {1000.0f, -2000.0f, 3000.0f, 500.0f};
  std::vector<float> copy = samples;
  // A few samples give the two poles a non-zero memory, without which the comparison after the
  // type change would prove nothing.
  bank.ProcessMono(50.0f, 20.0f, samples.data(), 4);
  lowPass.ProcessMono(50.0f, 20.0f, copy.data(), 4);
  bank.SetType(TFilterBank1::kHighPass12);
  EXPECT_EQ(lowPass.State()[0], bank.State()[0]);
  float high = 700.0f, low = 700.0f;
  bank.ProcessSample(50.0f, 20.0f, &high);
  lowPass.ProcessSample(50.0f, 20.0f, &low);
  EXPECT_EQ(700.0f - low, high);

  // Types 2 and 3, 6 and 7 are one filter each.
  for (const auto& [a, b] : {std::pair{2, 3}, std::pair{6, 7}}) {
    TFilterBank1 first, second;
    first.SetType(a);
    second.SetType(b);
    std::mt19937 random(a);
    std::vector<float> one = DspTest::Noise(500, random(), 20000.0f), two = one;
    first.ProcessMono(80.0f, 90.0f, one.data(), 500);
    second.ProcessMono(80.0f, 90.0f, two.data(), 500);
    EXPECT_TRUE(DspTest::SameBits(one, two)) << a << " and " << b;
  }
  // The bank has been running by now, so clearing its state is a visible change.
  bank.Reset();
  for (int i = 0; i < TFilterBank1::kStateSize; ++i) EXPECT_EQ(0.0f, bank.State()[i]);
}

// The sine gain of a bank type at steady controls, on a +-10000 sine.
double Bank1SineGain(int type, float c, float r, double frequency, int32_t settle = 4000,
                     int32_t measure = 8000) {
  // A new bank for each measurement keeps one frequency from ringing into the next.
  TFilterBank1 bank;
  bank.SetType(type);
  return DspTest::SineGain(
      [&](float* buffer, int32_t frames) {
        // The scaling is undone after processing, so it cancels out of the gain. At this level a
        // fixed offset such as the bells' 1.0 is one part in ten thousand.
        for (int32_t i = 0; i < frames; ++i) buffer[i] *= 10000.0f;
        bank.ProcessMono(c, r, buffer, frames);
        for (int32_t i = 0; i < frames; ++i) buffer[i] /= 10000.0f;
      },
      frequency, 44100.0, settle, measure);
}

TEST_F(FilterBank1, BandFiltersCentreOnTheCutoffCurve) {
  // The ends are left out because some table entries there borrow a neighbour's frequency: index
  // 127 uses that of 126, and band reject at 0 uses that of 1. Their centres do not lie on the
  // curve at their own index.
  for (int kc = 1; kc <= 126; ++kc) {
    const double centre = FilterBank1CutoffFrequency(kc);
    EXPECT_NEAR(1.0, Bank1SineGain(TFilterBank1::kBandPass, float(kc), 64.0f, centre), 0.01) << kc;
    EXPECT_LT(Bank1SineGain(TFilterBank1::kBandReject, float(kc), 64.0f, centre), 0.01) << kc;
  }
  // The peak is a peak: an octave off either side is well down.
  EXPECT_LT(Bank1SineGain(TFilterBank1::kBandPass, 63.0f, 20.0f, 4239.5 * 2.0), 0.5);
  EXPECT_LT(Bank1SineGain(TFilterBank1::kBandPass, 63.0f, 20.0f, 4239.5 / 2.0), 0.5);
}

TEST_F(FilterBank1, LowPassFollowsTheTransferFunctionOfItsFormulas) {
  for (int kc : {10, 50, 90, 127}) {
    for (int kr : {0, 40, 127}) {
      // The design of the table's formulas, in double.
      const double w0 = FilterBank1CutoffFrequency(kc == 127 ? 126 : kc) * 6.2831855 / 44100.0;
      const double sn = std::sin(w0), cs = std::cos(w0);
      // The resonance enters as a fourth power. At kr = 0 the divisor is 0.1, which damps heavily.
      // At kc = kr = 127 the power is 1 and the divisor 150.1, a sharp peak.
      const double alpha = sn / (150.0 * std::pow((kc + 70.0) * kr / 197.0 / 127.0, 4.0) + 0.1);
      for (double f : {60.0, 500.0, 2000.0, 5000.0, 12000.0}) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * DspTest::kPi * f / 44100.0);
        const std::complex<double> z2 = z1 * z1;
        const double expected = std::abs(((1 - cs) / 2 + (1 - cs) * z1 + (1 - cs) / 2 * z2) /
                                         (1 + alpha - 2 * cs * z1 + (1 - alpha) * z2));
        // Resonant settings ring for a long time, so these runs settle for 20000 samples and then
        // measure a full second.
        const double gain =
            Bank1SineGain(TFilterBank1::kLowPass12, float(kc), float(kr), f, 20000, 44100);
        EXPECT_NEAR(expected, gain, 2e-3 * std::max(1.0, expected)) << kc << " " << kr << " " << f;
      }
    }
  }
}

// The table formulas in double, for the entry of cutoff index kc and
// resonance index kr.
std::vector<double> Bank1TableEntry(TFilterBank1Table table, int kc, int kr, double rate) {
  const bool peaking = table == TFilterBank1Table::kPeaking;
  // The frequency is also held 10 Hz below half the rate. At 22050 Hz that is 11015 Hz, so the
  // upper indices, whose curve runs to about 13030 Hz, share one frequency.
  double f = std::clamp(FilterBank1CutoffFrequency(peaking || kc < 127 ? kc : 126), 0.0,
                        rate * 0.5 - 10.0);
  if (table == TFilterBank1Table::kBandReject && kc == 0) f = FilterBank1CutoffFrequency(1);
  const double w0 = f * 2.0 * DspTest::kPi / rate;
  const double sn = std::sin(w0), cs = std::cos(w0);
  // The product of cutoff and resonance, from 0 to 1. It damps the low-pass alone, while the other
  // tables derive their width from the resonance index.
  const double D = (kc + 70.0) * kr / 197.0 / 127.0;
  const double alpha =
      table == TFilterBank1Table::kLowPass
          ? sn / (150.0 * D * D * D * D + 0.1)
          : FilterBankTest::DesignAlpha(w0, sn, 4.0 * std::pow(kr / 127.0, 4.0) + 0.1);
  return FilterBankTest::DesignEntry(int(table), cs, alpha, std::pow(10.0, kr * 0.0125), true);
}

TEST_F(FilterBank1, EveryBiquadEntryHoldsTheDesignOfItsIndices) {
  // 22050 Hz is the rate at which the frequency limit takes effect.
  for (int rate : {44100, 48000, 22050}) {
    SCOPED_TRACE(rate);
    FilterBankTest::ExpectEveryEntryFollowsItsDesign<TFilterBank1Table>(
        *TFilterBank1Tables::ForRate(rate), kFilterBank1Steps, [rate](int table, int kc, int kr) {
          return Bank1TableEntry(TFilterBank1Table(table), kc, kr, rate);
        });
  }
}

TEST_F(FilterBank1, PeakingIsUnityAtItsCentreAndTenTimesDownAway) {
  // Both values round to index 40, so the gains must agree although 39.6 is not a whole step.
  for (float r : {40.0f, 39.6f}) {
    const double centre = FilterBank1CutoffFrequency(70);
    EXPECT_NEAR(1.0, Bank1SineGain(TFilterBank1::kPeakingEq, 70.0f, r, centre), 0.01) << r;
    // 40 Hz is far below the centre, where the peak adds nothing and the division by 10^(40 *
    // 0.025) = 10 remains. The constant input below shows the same, 10000 becoming 1000.
    EXPECT_NEAR(0.1, Bank1SineGain(TFilterBank1::kPeakingEq, 70.0f, r, 40.0, 20000, 44100), 0.002)
        << r;
    TFilterBank1 bank;
    bank.SetType(TFilterBank1::kPeakingEq);
    std::vector<float> dc(20000, 10000.0f);
    bank.ProcessMono(70.0f, r, dc.data(), 20000);
    EXPECT_NEAR(1000.0f, dc.back(), 0.5f) << r;
  }
}

TEST_F(FilterBank1, EqualiserOnSilenceAnswersAConstantOne) {
  // Filter bank 2's bell of the same settings (rate ratio 1, resonance 0)
  // does not add the 1.0: fed 1.0, it must give what bank 1 gives on zeros.
  TFilterBank1 bank;
  bank.SetType(TFilterBank1::kEqMinus15);
  TFilterBank2 reference;
  reference.SetType(TFilterBank2::kEqMinus15);
  std::vector<float> silence(2000, 0.0f), ones(2000, 1.0f);
  bank.ProcessMono(40.0f, 0.0f, silence.data(), 2000);
  reference.ProcessMono(40.0f, 0.0f, ones.data(), 2000);
  EXPECT_TRUE(DspTest::SameBits(ones, silence));
  // Guards against the comparison passing on two silent buffers.
  EXPECT_NE(0.0f, silence.back());
}

TEST_F(FilterBank1, TheModulatorIgnoresTheSampleRate) {
  TFilterBank1 silent;
  silent.SetType(TFilterBank1::kAmplitudeMod);
  std::vector<float> samples(100, 12345.0f);
  // Cutoff 0 makes the phase step 0, so the modulator stays at its starting phase, where its
  // output must be 0 whatever the input.
  silent.ProcessMono(0.0f, 127.0f, samples.data(), 100);
  for (float x : samples) EXPECT_EQ(0.0f, x);

  float phases[2];
  int i = 0;
  for (int rate : {44100, 96000}) {
    // The process-wide factor and the bank's own rate change together, so a dependence on either
    // would move the phase.
    SetDspSampleRateFactor(rate);
    TFilterBank1 bank;
    bank.SetSampleRate(rate);
    bank.SetType(TFilterBank1::kAmplitudeMod);
    std::vector<float> block(1000, 1.0f);
    bank.ProcessMono(64.0f, 100.0f, block.data(), 1000);
    phases[i++] = bank.State()[0];
  }
  EXPECT_EQ(phases[0], phases[1]);
  // 6.25 per sample over 1000 samples comes to 6250, and state word 0 holds the phase.
  EXPECT_NEAR(1000.0 * 100.0 * 0.125 * 64.0 / 128.0, phases[0], 0.5);
}

}  // namespace

}  // namespace velmora
