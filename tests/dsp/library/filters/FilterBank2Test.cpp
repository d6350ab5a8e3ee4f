/*
 * Checks the second filter bank by running it beside independent models of the same arithmetic,
 * written out here in single or double precision. One model holds a bank's five floats of memory
 * and steps a single sample of any type; the bank's sample, block and ramped calls are compared
 * with it at several rates. Other tests rebuild the cutoff curve and biquad designs from formulas
 * and compare them with the per-rate tables, which all banks of a rate read. Biquads must be
 * requested before an entry is read, so the fixture does that first.
 */
#include "dsp/library/filters/FilterBank2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBankTestSupport.h"

namespace velmora {

namespace {

using DspTest::ScrambledSignal;

// f(i) / 22050 as written down, in double.
double ReferenceCutoff(int i) {
  // The control is normalised to 0..1 before the 1.7 power, so index 0 gives 20 / 22050 and index
  // 1023 gives 18020 / 22050, about 0.817.
  return (std::pow((i * 127.0 / 1023.0) / 127.0, 1.7) * 18000.0 + 20.0) / 22050.0;
}

using FilterBankTest::Nearest;

// Type 1 in double: the two-pole section twice per sample on one state.
std::vector<double> LowPass2x2(const std::vector<float>& input, double cutoff, double resonance,
                               double rate) {
  // The curve is relative to 22050 Hz, so another rate scales it by 44100 / rate and stops at 1.
  // At 22050 the top entry would be 0.817 * 2 = 1.634 and becomes 1.
  const double f = std::min(1.0, ReferenceCutoff(Nearest(cutoff / 127.0 * 1023.0)) * 44100.0 / rate);
  const double g = 1.0 - f;
  // Near f = 1 the term 1 / g grows without bound, and at f = 1 it would divide by zero. Below
  // 0.01 a constant feedback of 1 takes over, whatever the resonance.
  const double fb = g >= 0.01 ? (1.0 / g + 1.0) * resonance / 128.0 : 1.0;
  double s1 = 0.0, s2 = 0.0;
  const auto section = [&](double u) {
    // The feedback uses both poles as the previous pass left them, while the second pole below
    // already sees the new s1. Swapping the two lines would give a different filter.
    s1 = (fb * (s1 - s2) + u) * f + s1 * (1.0 - f);
    s2 = s1 * f + s2 * (1.0 - f);
    return s2;
  };
  std::vector<double> output;
  // The inner call updates s1 and s2 before the outer one reads them, so the second pass continues
  // on the memory of the first instead of having its own.
  for (float x : input) output.push_back(section(section(x)));
  return output;
}

// The filters under test may take any type, table biquads among them.
class FilterBank2 : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so no test here reads a biquad entry that has
  // not been built.
  static void SetUpTestSuite() { TFilterBank2::NeedBiquads(); }
};

// The tables of a rate, for a bank and its reference.
const TFilterBank2Tables& TablesOf(int rate) { return *TFilterBank2Tables::ForRate(rate); }

TEST_F(FilterBank2, CutoffTablesFollowTheCurveAndTheRate) {
  const TFilterBank2Tables& standard = TFilterBank2Tables::Default();
  const float* reference = standard.ReferenceCutoff();
  const float* rate = standard.RateCutoff();
  EXPECT_EQ(44100, standard.Rate());
  EXPECT_FLOAT_EQ(1.0f, standard.RateRatio());
  EXPECT_FLOAT_EQ(20.0f / 22050.0f, reference[0]);
  EXPECT_FLOAT_EQ(18020.0f / 22050.0f, reference[1023]);
  for (int i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    EXPECT_FLOAT_EQ(float(ReferenceCutoff(i)), reference[i]) << i;
    // At 44.1 kHz the rate table is the reference table.
    EXPECT_EQ(reference[i], rate[i]) << i;
  }

  const TFilterBank2Tables& half = TablesOf(22050);
  rate = half.RateCutoff();
  reference = half.ReferenceCutoff();
  EXPECT_FLOAT_EQ(2.0f, half.RateRatio());
  for (int i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    const double hz = ReferenceCutoff(i) * 22050.0;
    // 11025 Hz is half of this rate, the point where the doubled coefficient reaches 1. From there
    // on the table must hold exactly 1, so that f stays in the range the filter steps expect.
    if (hz >= 11025.0) {
      EXPECT_EQ(1.0f, rate[i]) << i;
    } else {
      EXPECT_FLOAT_EQ(float(ReferenceCutoff(i) * 2.0), rate[i]) << i;
    }
    EXPECT_FLOAT_EQ(float(ReferenceCutoff(i)), reference[i]) << i;
  }
  // A rate that is no rate has no tables: a bank keeps its own.
  TFilterBank2 bank;
  EXPECT_EQ(&standard, &bank.Tables());
  // The bank moves to the 22050 set first, so the loop can tell keeping the current tables from
  // falling back to the default ones.
  bank.SetSampleRate(22050);
  for (int bad : {0, -48000}) {
    EXPECT_EQ(nullptr, TFilterBank2Tables::ForRate(bad));
    bank.SetSampleRate(bad);
    EXPECT_EQ(&half, &bank.Tables());
  }
  const TFilterBank2Tables& fast = TablesOf(96000);
  EXPECT_FLOAT_EQ(44100.0f / 96000.0f, fast.RateRatio());
  // One entry is enough to show the scaling here: above 44.1 kHz the ratio is below 1, so no entry
  // reaches the limit.
  EXPECT_FLOAT_EQ(float(ReferenceCutoff(700) * 44100.0 / 96000.0), fast.RateCutoff()[700]);
  // Other rates leave the 44.1 kHz tables as they were.
  for (int i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    EXPECT_EQ(standard.ReferenceCutoff()[i], standard.RateCutoff()[i]) << i;
  }
}

TEST_F(FilterBank2, AnotherTypeClearsTheMemoryTheSameTypeKeepsIt) {
  TFilterBank2 bank;
  EXPECT_EQ(4, bank.Type());
  EXPECT_TRUE(bank.LimitMoogOutput());
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  float sample = 1000.0f;
  bank.ProcessSample(60.0f, 0.0f, &sample);
  ASSERT_NE(0.0f, bank.State()[1]);
  // The nonzero state is saved because a repeated SetType with the same type must not interrupt a
  // sound in progress. Only a real change of type clears all five floats.
  const float s1 = bank.State()[1];
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  EXPECT_EQ(s1, bank.State()[1]);
  // Cutoff, resonance and the limit flag never clear it.
  bank.SetLimitMoogOutput(false);
  EXPECT_FALSE(bank.LimitMoogOutput());
  EXPECT_EQ(s1, bank.State()[1]);
  bank.SetType(TFilterBank2::kNone);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]) << i;
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  // Fills the memory again, so that the zeros checked after Reset come from Reset and not from the
  // change of type before it.
  bank.ProcessSample(60.0f, 0.0f, &sample);
  bank.Reset();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]) << i;
}

TEST_F(FilterBank2, TypeNoneLeavesEverySampleAndTheMemoryAlone) {
  TFilterBank2 bank;
  bank.SetType(TFilterBank2::kNone);
  std::vector<float> samples = ScrambledSignal(64, 20.0f);
  const std::vector<float> input = samples;
  bank.ProcessMono(100.0f, 50.0f, samples.data(), 64);
  // Repeats the check through the per-sample call with other controls, so that neither entry point
  // may touch the samples or the memory.
  for (float& sample : samples) bank.ProcessSample(20.0f, 127.0f, &sample);
  EXPECT_EQ(input, samples);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]);
}

struct TLowPassCase {
  float mCutoff;
  float mResonance;
  int mRate;
};

TEST_F(FilterBank2, TypeOneRunsTheTwoPoleSectionTwiceOnOneState) {
  // The width stage's settings (resonance 0, cutoff 127 - width) and a few
  // resonant ones, at two rates.
  const std::vector<TLowPassCase> cases = {{126.0f, 0.0f, 44100}, {100.0f, 0.0f, 44100},
                                           {27.0f, 0.0f, 44100},  {0.0f, 0.0f, 44100},
                                           {127.0f, 0.0f, 44100}, {60.0f, 64.0f, 44100},
                                           {90.0f, 120.0f, 48000}, {40.0f, 100.0f, 22050}};
  for (const TLowPassCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.mCutoff << " " << test.mResonance << " " << test.mRate);
    const std::vector<float> input = ScrambledSignal(2000, 20.0f);
    const std::vector<double> expected = LowPass2x2(input, test.mCutoff, test.mResonance, test.mRate);
    TFilterBank2 perSample;
    perSample.SetType(TFilterBank2::kLowPass2x2Pole);
    perSample.SetSampleRate(test.mRate);
    TFilterBank2 block;
    block.SetType(TFilterBank2::kLowPass2x2Pole);
    block.SetSampleRate(test.mRate);
    std::vector<float> samples = input;
    std::vector<float> blocked = input;
    for (float& sample : samples) perSample.ProcessSample(test.mCutoff, test.mResonance, &sample);
    // Two calls of 1000 frames must equal 2000 single samples exactly, which holds only if the
    // state is carried over from one call to the next.
    block.ProcessMono(test.mCutoff, test.mResonance, blocked.data(), 1000);
    block.ProcessMono(test.mCutoff, test.mResonance, blocked.data() + 1000, 1000);
    EXPECT_EQ(samples, blocked);
    for (size_t i = 0; i < input.size(); ++i) {
      // The model runs in double and the bank in float, so rounding differs and feeds back through
      // the state. The allowance is 1e-3 * 20000 = 20 in sample units.
      ASSERT_NEAR(expected[i], samples[i], 1e-3 * 20000.0) << i;
    }
  }
}

TEST_F(FilterBank2, TypeOneWithoutResonancePassesDcAndDampsTheTop) {
  TFilterBank2 bank;
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  std::vector<float> dc(4000, 10000.0f);
  bank.ProcessMono(30.0f, 0.0f, dc.data(), 4000);
  // With resonance 0 the feedback term vanishes and each pole is a weighted mean with weights f
  // and 1 - f, which settles on a constant input without changing its level.
  EXPECT_NEAR(10000.0f, dc.back(), 0.5f);
  bank.Reset();
  // Alternating full-scale samples: the Nyquist tone.
  std::vector<float> top(4000);
  for (size_t i = 0; i < top.size(); ++i) top[i] = i % 2 ? -10000.0f : 10000.0f;
  bank.ProcessMono(30.0f, 0.0f, top.data(), 4000);
  EXPECT_LT(std::fabs(top.back()), 100.0f);
}

// ---- every type against the steps written out in single precision

int NearestIndex(float value, double scale) { return Nearest(double(value) / 127.0 * scale); }

// One bank's memory and one sample of its type, step by step.
struct TBank2Reference {
  int mType = 0;
  bool mLimit = true;
  const TFilterBank2Tables* mpTables = &TFilterBank2Tables::Default();
  // The same layout as the bank's State(). The Moog types use all five floats; the two-pole,
  // biquad, bell, single and ring types start at s[1]; the shaper of types 16 to 19 uses s[3] and
  // s[4] behind a two-pole at s[1].
  float s[5] = {0, 0, 0, 0, 0};

  float TwoPole(float u, float f, float fb) { return FilterBankTest::TwoPoleStep(u, f, fb, s + 1); }

  float Tick(float c, float r, float x) {
    // The cutoff coefficient comes from a table of 1024 steps, while the biquads are indexed by
    // 256 steps each of cutoff and resonance. The same control is therefore rounded twice, on
    // different grids.
    const float F = mpTables->RateCutoff()[NearestIndex(c, 1023.0)];
    const int jc = NearestIndex(c, 255.0), jr = NearestIndex(r, 255.0);
    const float ratio = mpTables->RateRatio();
    switch (mType) {
      case 1:
      case 2:
      case 6:
      case 7: {
        const float g = 1.0f - F;
        const float fb = g >= 0.01f ? (1.0f / g + 1.0f) * r / 128.0f : 1.0f;
        if (mType == 2) return TwoPole(x, F, fb);
        if (mType == 1) return TwoPole(TwoPole(x, F, fb), F, fb);
        if (mType == 7) return x - TwoPole(x, F, fb);
        // The high pass is the input minus its low pass. Type 6 does this twice on one state, so
        // the second low pass starts from the memory the first has just left.
        const float h = x - TwoPole(x, F, fb);
        return h - TwoPole(h, F, fb);
      }
      case 3:
      case 9:
      case 10:
      case 15: {
        const TFilterBank2Table table = mType == 3    ? TFilterBank2Table::kLowPass
                                        : mType == 9  ? TFilterBank2Table::kBandReject
                                        : mType == 10 ? TFilterBank2Table::kBandPass
                                                      : TFilterBank2Table::kPeaking;
        // Resonance selects the row and cutoff the column, so the order of the two indices
        // matters.
        const TTableBiquad T = mpTables->BiquadEntry(table, jr, jc);
        const float y = FilterBankTest::TableBiquadStep(T.data(), x, s + 1, mType == 15);
        // The peaking type is turned down by 10^(r / 40) after the biquad, which is a factor of 10
        // at r = 40. The power is taken in double and rounded once to float, as an exact match
        // requires.
        return mType == 15 ? y / float(std::pow(10.0, double(r) * 0.025)) : y;
      }
      case 4:
      case 8: {
        const float t = 1.0f - F;
        // Tuning and feedback both depend on the cutoff. For F = 0.5, t is 0.5, p is 0.5 * 0.8 *
        // 0.5 + 0.5 = 0.7 and k is 0.4; q is then 1.475 at r = 127.
        const float p = F * 0.8f * t + F;
        const float k = 2.0f * p - 1.0f;
        const float q = (((t * 5.6f - 1.0f) * t + 1.0f) * (t * 0.5f) + 1.0f) * r / 127.0f;
        // The input is scaled down by about 1 / 6665536, and the output is scaled back by 6665536,
        // so the cubic and the limit work on small values. The feedback uses the previous output,
        // already shaped and limited.
        const float in = x * 1.5002544e-7f - q * s[4];
        const float n1 = (in + s[0]) * p - s[1] * k;
        const float n2 = (n1 + s[1]) * p - s[2] * k;
        const float n3 = (n2 + s[2]) * p - s[3] * k;
        const float n4 = (n3 + s[3]) * p - s[4] * k;
        // The stages above need the values of the previous sample, so the memory is written only
        // after all four are computed.
        s[0] = in, s[1] = n1, s[2] = n2, s[3] = n3;
        // The cubic is evaluated in double and rounded once to float. Doing it in float would
        // change the last bits and break the exact comparison.
        float y = float(double(n4) - double(n4) * double(n4) * double(n4) * 0.1666666666);
        if (mLimit) y = std::clamp(y, -0.02f, 0.02f);
        s[4] = y;
        return mType == 4 ? y * 6665536.0f : x - y * 6665536.0f;
      }
      case 5: {
        const float d = x - s[1];
        // Differences of up to 1 are ignored, and larger ones are followed by the fraction 1 /
        // (128 - c): the whole step at c = 127, only 1 / 128 of it at c = 0.
        if (d > 1.0f || d < -1.0f) s[1] = d / (128.0f - c) + s[1];
        return s[1];
      }
      case 11:
      case 12:
      case 13:
      case 14: {
        const float qr = std::max(r / 127.0f, 0.01f);
        // The centre rises linearly from 320 Hz. At ratio 1, c = 127 gives 16532 Hz; at ratio 2 it
        // would give 32745 and is held at 22050. The floor of 0.01 above keeps qr from reaching
        // zero.
        const float fc = std::min(ratio * c * 127.65625f + 320.0f, 22050.0f);
        return FilterBankTest::BellStep(fc, qr, mType - 11, x, s + 1);
      }
      case 16:
      case 17:
      case 18:
      case 19: {
        const float m[] = {0.25f, 0.56f, 0.78f, 0.96f};
        const float g = 1.0f - F;
        // Feedback comes from the type's fixed factor, as r drives the shaper instead. The switch
        // point is 0.1 here, not 0.01, and the constant is 10. At 44.1 kHz F stays below 0.82, so
        // only lower rates get there.
        const float fb = g >= 0.1f ? (1.0f / g + 1.0f) * m[mType - 16] : 10.0f;
        return FilterBankTest::ShapeStep(TwoPole(x, F, fb), r, s + 3);
      }
      case 20: {
        // Degrees of phase per sample. The product of both controls sets the speed, so either one
        // at zero stops the oscillator; the ratio keeps the speed the same in time at other rates.
        const float inc = r * 0.125f * c / 127.0f * ratio;
        return FilterBankTest::ModulateStep(x, inc, s + 1);
      }
      default: return x;
    }
  }
};

struct TControls {
  float mCutoff;
  float mResonance;
};

// Settings across the ranges, including both ends.
const std::vector<TControls> kBank2Controls = {{0.0f, 0.0f},    {127.0f, 127.0f}, {64.3f, 30.5f},
                                               {12.0f, 100.0f}, {100.7f, 8.2f},   {126.0f, 60.0f}};

TEST_F(FilterBank2, EveryTypeFollowsItsStepsBitForBitInAllThreeCalls) {
  // A fixed seed makes the noise repeatable, while each draw gives every case its own signal.
  std::mt19937 random(58);
  for (int rate : {44100, 96000, 22050}) {
    SetDspSampleRateFactor(rate);
    const TFilterBank2Tables* tables = &TablesOf(rate);
    for (int type = 0; type < TFilterBank2::kNumTypes; ++type) {
      // In the model only types 4 and 8 look at the limit, so for all the others both passes must
      // give the same behaviour with the flag on or off.
      for (bool limit : {true, false}) {
        const auto setUp = [type, limit, rate](TFilterBank2& bank) {
          bank.SetType(type);
          bank.SetLimitMoogOutput(limit);
          bank.SetSampleRate(rate);
        };
        for (const TControls& controls : kBank2Controls) {
          SCOPED_TRACE(testing::Message()
                       << "rate " << rate << " type " << type << " limit " << limit << " c "
                       << controls.mCutoff << " r " << controls.mResonance);
          FilterBankTest::ExpectSteadyCallsFollow<TFilterBank2>(
              TBank2Reference{type, limit, tables}, setUp, controls.mCutoff, controls.mResonance,
              DspTest::Noise(300, random(), 20000.0f), 100);
        }

        // Gliding controls.
        SCOPED_TRACE(testing::Message() << "ramped, rate " << rate << " type " << type);
        TRampable<float> cutoff, resonance;
        cutoff.SetCurrentAndTarget(20.0f);
        resonance.SetCurrentAndTarget(110.0f);
        cutoff.SetStep(1.0f / 64.0f);
        resonance.SetStep(1.0f / 128.0f);
        // Only the targets move after both ramps were parked, so the cutoff climbs from 20 to 120
        // while the resonance falls from 110 to 3 during the call.
        cutoff.mTarget = 120.0f;
        resonance.mTarget = 3.0f;
        FilterBankTest::ExpectRampedCallFollows<TFilterBank2>(
            TBank2Reference{type, limit, tables}, setUp, type, cutoff, resonance,
            DspTest::Noise(400, random(), 20000.0f), 150);
      }
    }
  }
  // The factor is set outside any bank and would otherwise stay at 22050 for the tests that run
  // later.
  SetDspSampleRateFactor(44100);
}

TEST_F(FilterBank2, EdgeCasesOfTheTypes) {
  // Type 0 passes every sample and leaves both ramps where they were; so do
  // frames = 0 for any type.
  {
    TFilterBank2 bank;
    bank.SetType(TFilterBank2::kNone);
    TRampable<float> cutoff, resonance;
    // Both ramps start at 0 with a distant target, so a single step taken by mistake would show in
    // mCurrent.
    cutoff.mTarget = 100.0f;
    resonance.mTarget = 100.0f;
    std::vector<float> samples = ScrambledSignal(64, 20.0f);
    const std::vector<float> input = samples;
    bank.ProcessRamped(&cutoff, &resonance, samples.data(), 64);
    EXPECT_EQ(input, samples);
    EXPECT_EQ(0.0f, cutoff.mCurrent);
    EXPECT_EQ(0.0f, resonance.mCurrent);
    bank.SetType(TFilterBank2::kLowPassMoog);
    bank.ProcessRamped(&cutoff, &resonance, samples.data(), 0);
    EXPECT_EQ(0.0f, cutoff.mCurrent);
    // Type 5 moves the cutoff ramp only.
    bank.SetType(TFilterBank2::kLowPassSingle);
    bank.ProcessRamped(&cutoff, &resonance, samples.data(), 8);
    EXPECT_GT(cutoff.mCurrent, 0.0f);
    EXPECT_EQ(0.0f, resonance.mCurrent);
  }
  // Type 5 at c = 127 follows every step above 1 and holds within +-1.
  {
    TFilterBank2 bank;
    bank.SetType(TFilterBank2::kLowPassSingle);
    const std::vector<float> steps = {500.0f, 500.5f, 499.2f, -300.0f, -300.9f, -299.1f, 12.0f};
    // At c = 127 a followed step lands on the input itself. 500.5 and 499.2 lie within 1 of the
    // held 500 and are ignored; -300 is far away and is taken whole.
    const std::vector<float> expected = {500.0f, 500.0f, 500.0f, -300.0f, -300.0f, -300.0f, 12.0f};
    std::vector<float> samples = steps;
    bank.ProcessMono(127.0f, 0.0f, samples.data(), int32_t(samples.size()));
    EXPECT_EQ(expected, samples);
  }
  // Type 19 drops the sign before its DC blocker: a negative input shapes
  // to a positive value.
  {
    TFilterBank2 bank;
    bank.SetType(TFilterBank2::kDistortion);
    float sample = -20000.0f;
    bank.ProcessSample(127.0f, 40.0f, &sample);
    EXPECT_GT(bank.State()[4], 0.0f);
    EXPECT_EQ(bank.State()[4], sample);
  }
  // Type 15 at r = 40 attenuates by 10 outside its peak: DC passes the
  // peaking section at unity.
  {
    TFilterBank2 bank;
    bank.SetType(TFilterBank2::kEqPeaking);
    std::vector<float> dc(20000, 10000.0f);
    // The long run lets the filter settle. The section passes DC at unity and the division by
    // 10^(40 / 40) leaves 1000 of 10000.
    bank.ProcessMono(100.0f, 40.0f, dc.data(), int32_t(dc.size()));
    EXPECT_NEAR(1000.0f, dc.back(), 1.0f);
  }
  // Type 4 with the limit never exceeds 0.02 x 6665536, whatever drives it.
  {
    // A new bank is already type 4 with the limit on, so neither is set here.
    TFilterBank2 bank;
    std::mt19937 random(4);
    std::vector<float> loud = DspTest::Noise(4000, random(), 20000.0f);
    for (float& x : loud) x *= 1.6f;
    bank.ProcessMono(127.0f, 127.0f, loud.data(), int32_t(loud.size()));
    float peak = 0.0f;
    for (float x : loud) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 0.02f * 6665536.0f);
    // The lower bound shows that the noise really drives the filter hard; a silent output would
    // pass the upper bound alone.
    EXPECT_GT(peak, 0.01f * 6665536.0f);
  }
  // Type 20 keeps its phase continuous past 360000 degrees: the wrap drops
  // whole turns only.
  {
    TFilterBank2 bank;
    bank.SetType(TFilterBank2::kRingMod);
    const float increment = 127.0f * 0.125f * 127.0f / 127.0f;  // 15.875 degrees
    int wraps = 0;
    float previous = 0.0f;
    // 24000 steps of 15.875 degrees make 381000, just enough to pass 360000 once, at about step
    // 22678.
    for (int i = 0; i < 24000; ++i) {
      float one = 1.0f;
      bank.ProcessSample(127.0f, 127.0f, &one);
      const float phase = bank.State()[1];
      if (phase < previous) {
        ++wraps;
        // Compared modulo one turn, since the wrap may drop many turns at once. Just below 360000
        // neighbouring floats are 1/32 apart, which the tolerance of 0.05 covers.
        EXPECT_NEAR(std::fmod(double(previous) + increment, 360.0), std::fmod(double(phase), 360.0),
                    0.05);
      } else {
        EXPECT_FLOAT_EQ(previous + increment, phase);
      }
      // The input is 1, so the output is the sine entry itself. It is read at the phase after this
      // sample's increment, not before.
      EXPECT_EQ(bank.Tables().Sine()[Nearest(phase) % 360], one);
      previous = phase;
    }
    EXPECT_EQ(1, wraps);
  }
}

// Each rate's tables are built once and never change: a second request
// gives the same set, and another rate's set leaves it as it was.
TEST_F(FilterBank2, ARateHasOneSetOfTablesThatOtherRatesLeaveAlone) {
  const TFilterBank2Tables& first = TablesOf(48000);
  // The value is copied before the other set is requested, so a later change to this entry would
  // show.
  const float before = first.BiquadEntry(TFilterBank2Table::kLowPass, 100, 100)[0];
  EXPECT_EQ(&first, &TablesOf(48000));
  const TFilterBank2Tables& other = TablesOf(44100);
  EXPECT_NE(&first, &other);
  EXPECT_EQ(&other, &TFilterBank2Tables::Default());
  EXPECT_EQ(before, first.BiquadEntry(TFilterBank2Table::kLowPass, 100, 100)[0]);
  EXPECT_NE(before, other.BiquadEntry(TFilterBank2Table::kLowPass, 100, 100)[0]);
}

// The tables' formulas written out in double, for one entry.
std::vector<double> TableEntry(TFilterBank2Table table, int m, int k, double rate) {
  const double ratio = 44100.0 / rate;
  const double fmax = rate * 0.5 - 10.0;
  const double o = k * 127.0 / 255.0;
  const double R = m * 127.0 / 255.0;
  // The bandwidth runs from 0.1 at m = 0 to 4.1 at m = 255, with most of the rise at the upper end
  // because of the fourth power.
  const double bw = 4.0 * std::pow(R / 127.0, 4.0) + 0.1;
  double f;
  if (table == TFilterBank2Table::kPeaking) {
    f = ReferenceCutoff(Nearest(o / 127.0 * 1023.0)) * 22050.0;
  } else {
    // Outside the peaking table the top is pulled in: k = 255 would reach cutoff index 1023 but
    // uses 1019, the same index that k = 254 gets from 1018.99.
    f = ReferenceCutoff(Nearest(o > 126.5 ? 1018.9724 : o / 127.0 * 1023.0)) * 22050.0;
  }
  f = std::clamp(f, 0.0, fmax);
  // The lowest band reject column takes cutoff index 1, a little above 20 Hz, instead of index 0.
  // This comes after the clamp and replaces its result.
  if (table == TFilterBank2Table::kBandReject && k == 0) f = ReferenceCutoff(1) * 22050.0;
  const double w0 = f * 2.0 * DspTest::kPi / rate;
  const double sn = std::sin(w0), cs = std::cos(w0);
  double alpha;
  if (table == TFilterBank2Table::kPeaking) {
    alpha = FilterBankTest::DesignAlpha(w0, sn, bw);
  } else if (table == TFilterBank2Table::kLowPass) {
    // D runs from 0 at R = 0 to 1 when both controls are 127, so alpha falls from 10 * sn to sn /
    // 150.1. The 0.1 keeps the divisor above zero when D is 0.
    const double D = (o + 70.0) * R / 197.0 / 127.0;
    alpha = sn / (150.0 * D * D * D * D + 0.1);
  } else {
    alpha = FilterBankTest::DesignAlpha(w0, sn, bw * ratio);
  }
  // The gain passed on is 10^(R / 80), the square root of the factor that type 15 later divides
  // its output by.
  return FilterBankTest::DesignEntry(int(table), cs, alpha, std::pow(10.0, R * 0.0125), k != 0);
}

TEST_F(FilterBank2, BiquadTablesHoldTheDesignsOfTheirIndices) {
  for (int rate : {44100, 48000, 22050}) {
    SCOPED_TRACE(rate);
    FilterBankTest::ExpectEveryEntryFollowsItsDesign<TFilterBank2Table>(
        TablesOf(rate), kFilterBank2BiquadSteps, [rate](int table, int m, int k) {
          return TableEntry(TFilterBank2Table(table), m, k, rate);
        });
  }
}

// Both banks' tables keep part of each biquad and derive the rest; at any
// rate what they derive is exactly what was designed.
TEST(FilterBankTables, EveryRateReadsItsBiquadsBackExactly) {
  // Both requests come before the loop, so each set it fetches has its biquads built when they are
  // checked.
  TFilterBank1::NeedBiquads();
  TFilterBank2::NeedBiquads();
  for (int32_t rate : {8000, 44100, 96000, 192000, 10000000}) {
    EXPECT_TRUE(TFilterBank1Tables::ForRate(rate)->BiquadsExact()) << rate;
    EXPECT_TRUE(TFilterBank2Tables::ForRate(rate)->BiquadsExact()) << rate;
  }
}

// A set of one rate that counts how often its biquads are built.
class TCountingTables {
 public:
  explicit TCountingTables(int32_t rate) : mRate(rate) {}
  int32_t Rate() const { return mRate; }
  int32_t BiquadBuilds() const { return mBiquadBuilds; }
  void BuildBiquads() { ++mBiquadBuilds; }

 private:
  int32_t mRate;
  int32_t mBiquadBuilds = 0;
};

// The biquads are the bulk of a set: a process builds them only once a
// filter may read them, then for every set it has and every set it makes
// later, once each.
TEST(FilterBankTables, BiquadsAreBuiltOnceForEverySetFromTheFirstNeed) {
  TRateTables<TCountingTables> sets;
  const TCountingTables* early = sets.ForRate(44100);
  const TCountingTables* other = sets.ForRate(96000);
  EXPECT_EQ(0, early->BiquadBuilds());
  EXPECT_EQ(0, other->BiquadBuilds());
  sets.NeedBiquads();
  // The repeated request must do nothing, or the counts below would be 2.
  sets.NeedBiquads();
  EXPECT_EQ(1, early->BiquadBuilds());
  EXPECT_EQ(1, other->BiquadBuilds());
  // This set is made after the need was stated, so it must arrive with its biquads built, without
  // another request.
  const TCountingTables* late = sets.ForRate(48000);
  EXPECT_EQ(1, late->BiquadBuilds());
  EXPECT_EQ(early, sets.ForRate(44100));
  EXPECT_EQ(1, early->BiquadBuilds());
}

// An entry that does not follow its form cannot be kept in part: packing
// says so, down to the sign of a zero. One that does reads back unchanged.
TEST(PackedBiquads, OnlyEntriesOfTheirFormReadBackUnchanged) {
  using namespace PackedBiquads;
  // Each form fixes what can be derived: low pass has b1 = 2 * b0 and b2 = b0; band pass has b1 =
  // +0 and b2 = -b0; band reject has b2 = b0 and a1 = -b1; peaking has only a1 = -b1, so four of
  // its five values are kept. Each false case breaks one of these.
  const struct {
    int32_t mForm;
    TTableBiquad mFull;
    bool mExact;
  } cases[] = {
      {kLowPass, {0.25f, 0.5f, 0.25f, 1.5f, -0.6f}, true},
      {kLowPass, {0.25f, 0.5f, 0.2f, 1.5f, -0.6f}, false},
      {kLowPass, {0.25f, 0.4f, 0.25f, 1.5f, -0.6f}, false},
      {kBandPass, {0.1f, 0.0f, -0.1f, 1.2f, -0.8f}, true},
      {kBandPass, {0.1f, -0.0f, -0.1f, 1.2f, -0.8f}, false},
      {kBandPass, {0.1f, 0.0f, 0.1f, 1.2f, -0.8f}, false},
      {kBandReject, {0.9f, -1.7f, 0.9f, 1.7f, -0.8f}, true},
      {kBandReject, {0.9f, -1.7f, 0.9f, 1.6f, -0.8f}, false},
      {kBandReject, {0.9f, -1.7f, 0.8f, 1.7f, -0.8f}, false},
      {kPeaking, {1.1f, -1.7f, 0.7f, 1.7f, -0.6f}, true},
      {kPeaking, {1.1f, -1.7f, 0.7f, -1.7f, -0.6f}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "form " << test.mForm << " b2 " << test.mFull[2]);
    float kept[4] = {};
    EXPECT_EQ(test.mExact, Pack(test.mForm, test.mFull.data(), kept));
    if (test.mExact) {
      EXPECT_EQ(test.mFull, Unpack(test.mForm, kept));
    }
  }
}

// |H| of a table entry at a frequency, in double.
double EntryGain(const float* T, double frequency, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * DspTest::kPi * frequency / rate);
  const std::complex<double> z2 = z1 * z1;
  // The feedback coefficients T[3] and T[4] are added in the recursion, so they appear with a
  // minus sign in the denominator.
  return std::abs((double(T[0]) + double(T[1]) * z1 + double(T[2]) * z2) /
                  (1.0 - double(T[3]) * z1 - double(T[4]) * z2));
}

TEST_F(FilterBank2, TableBiquadTypesFollowTheTransferFunctionsOfTheirEntries) {
  struct TCase {
    int mType;
    float mCutoff;
    float mResonance;
  };
  const std::vector<TCase> cases = {{3, 60.0f, 0.0f},   {3, 90.0f, 100.0f}, {9, 70.0f, 20.0f},
                                    {9, 100.0f, 90.0f}, {10, 50.0f, 10.0f}, {10, 110.0f, 120.0f}};
  for (const TCase& test : cases) {
    const TFilterBank2Table table = test.mType == 3   ? TFilterBank2Table::kLowPass
                                    : test.mType == 9 ? TFilterBank2Table::kBandReject
                                                      : TFilterBank2Table::kBandPass;
    const TTableBiquad T = TFilterBank2Tables::Default().BiquadEntry(
        table, Nearest(test.mResonance / 127.0 * 255.0), Nearest(test.mCutoff / 127.0 * 255.0));
    for (double frequency : {100.0, 440.0, 1000.0, 2500.0, 6000.0, 12000.0}) {
      // A new bank for each frequency keeps the ringing of the previous tone out of the
      // measurement.
      TFilterBank2 bank;
      bank.SetType(test.mType);
      const double gain = DspTest::SineGain(
          [&](float* buffer, int32_t frames) {
            // Raises the test tone to the level of ordinary samples and undoes it afterwards. The
            // biquad is linear, so the factor cancels out of the gain.
            for (int32_t i = 0; i < frames; ++i) buffer[i] *= 10000.0f;
            bank.ProcessMono(test.mCutoff, test.mResonance, buffer, frames);
            for (int32_t i = 0; i < frames; ++i) buffer[i] /= 10000.0f;
          },
          frequency, 44100.0, 8000, 44100);
      const double expected = EntryGain(T.data(), frequency, 44100.0);
      // The tolerance is relative above a gain of 1 and nearly absolute below: 0.0051 for a gain
      // of 5, 0.0011 for 0.2. Deep notches would otherwise demand more than the measurement gives.
      EXPECT_NEAR(expected, gain, 1e-3 * std::max(1.0, expected) + 1e-4)
          << "type " << test.mType << " c " << test.mCutoff << " at " << frequency << " Hz";
    }
  }
}

TEST(FilterBank2Names, TwentyOneNamesAndTheClampOfOldTypes) {
  const TList<TString> names = FilterBank2TypeNames();
  ASSERT_EQ(21, names.Count());
  const char* expected[] = {"None",       "LP 2x2 Pole", "LP 2 Pole", "LP Biquad",  "LP Moog",
                            "LP Single",  "HP 2x2 Pole", "HP 2 Pole", "HP Moog",    "Band Reject",
                            "Band Pass",  "EQ -15 dB",   "EQ -6 dB",  "EQ +6 dB",   "EQ +15 dB",
                            "EQ Peaking", "Dist. Low",   "Dist. Mid", "Dist. High", "Dist.",
                            "RingMod"};
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(TString(expected[i]), names[i]) << i;
    EXPECT_EQ(TString(expected[i]), FilterBank2TypeName(i)) << i;
  }
  // Out-of-range types become 0, which is None, rather than the nearest valid type: 21 gives 0,
  // not 20.
  const int clamped[][2] = {{1, 1}, {20, 20}, {7, 7}, {0, 0}, {21, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : clamped) EXPECT_EQ(c[1], ClampFilterBank2Type(c[0])) << c[0];
}

}  // namespace

}  // namespace velmora
