#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBank2.h"

namespace velmora {

namespace FilterBankTest {

// ---- the steps of both banks' references, written out in single precision

inline int Nearest(double x) { return int(x >= 0.0 ? x + 0.5 : x - 0.5); }

// The two-pole section on poles p[0] and p[1].
inline float TwoPoleStep(float u, float f, float fb, float* p) {
  p[0] = (fb * (p[0] - p[1]) + u) * f + p[0] * (1.0f - f);
  p[1] = p[0] * f + p[1] * (1.0f - f);
  return p[1];
}

// A biquad from a table entry T on x[n-1], x[n-2], y[n-1], y[n-2]; the
// peaking type clamps its output to the int range before keeping it.
inline float TableBiquadStep(const float* T, float x, float* s, bool clamp) {
  float y = T[0] * x + T[1] * s[0] + T[2] * s[1] + T[3] * s[2] + T[4] * s[3];
  if (clamp) y = std::clamp(y, -2147483648.0f, 2147483648.0f);
  s[3] = s[2];
  s[1] = s[0];
  s[2] = y;
  s[0] = x;
  return y;
}

// The bell equaliser at fc Hz and width qr, bell 0..3 for -15, -6, +6 and
// +15 dB, on w copies s[0], s[1] and w[n-2] in s[2].
inline float BellStep(float fc, float qr, int bell, float x, float* s) {
  const float den[] = {5.2727275f, 3.909091f, 2.090909f, 0.7272727f};
  const float num[] = {0.7272727f, 2.090909f, 3.909091f, 5.2727275f};
  const float v = 1.0f / (fc * 6.2831855f);
  const float K = v / std::tan(v / 88200.0f);
  const float B = v * v * K * K;
  const float D = K * v * qr;
  const float a0 = den[bell] * D + B + 1.0f;
  const float u = 2.0f * (1.0f - B) / a0;
  const float t2 = (1.0f - den[bell] * D + B) / a0;
  const float b0 = (num[bell] * D + B + 1.0f) / a0;
  const float b2 = (1.0f - num[bell] * D + B) / a0;
  const float w = x - u * s[1] - t2 * s[2];
  s[2] = s[1], s[0] = w, s[1] = w;
  return b0 * w + u * w + b2 * s[2];
}

// The distortions' shaper after their two-pole section, and its DC
// blocker on s[0] (output) and s[1] (previous shaped value).
inline float ShapeStep(float y, float r, float* s) {
  y = std::clamp(y, -2.0e9f, 2.0e9f);
  const float a = float(std::abs(int64_t(Nearest(y)))) * (1.0f / 32767.0f);
  const float d = ::powf(a, 1.0f - r * 0.0787401f * 0.09090909f) * 32767.0f;
  const float z = s[0] * 0.99f + (d - s[1]);
  s[0] = z, s[1] = d;
  return z;
}

// The modulators: the phase in degrees, wrapped by whole turns past
// 360000, and the sine table at it.
inline float ModulateStep(float x, float increment, float* phase) {
  *phase =
      *phase + increment > 360000.0f ? std::fmod(*phase, 360.0f) + increment : *phase + increment;
  return x * TFilterBank2Tables::Default().Sine()[Nearest(*phase) % 360];
}

// ---- the table designs of both banks, in double

// The band filters' alpha: sinh of the clamped argument times sin w0, none
// where sin w0 is too small.
inline double DesignAlpha(double w0, double sn, double width) {
  return std::fabs(sn) > 0.0001
             ? std::sinh(std::clamp(w0 * width / sn, -80.41590118408203, 80.41590118408203)) * sn
             : 0.0;
}

// One entry, b0, b1, b2, -a1, -a2 over a0, of table 0..3 (low-pass,
// band-pass, band-reject, peaking, as both banks order them) for cos w0,
// the alpha and, for the peaking table, the gain; without feedback a
// low- or band-pass entry has no a1 and a2.
inline std::vector<double> DesignEntry(int table, double cs, double alpha, double gain,
                                       bool feedback) {
  double b0, b1, b2, a0, a1, a2;
  if (table == 3) {
    b0 = 1 + alpha * gain, b1 = -2 * cs, b2 = 1 - alpha * gain;
    a0 = 1 + alpha / gain, a1 = -2 * cs, a2 = 1 - alpha / gain;
  } else {
    a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
    if (!feedback && table != 2) a1 = a2 = 0.0;
    if (table == 0) {
      b0 = b2 = (1 - cs) / 2, b1 = 1 - cs;
    } else if (table == 1) {
      b0 = alpha, b1 = 0, b2 = -alpha;
    } else {
      b0 = b2 = 1, b1 = -2 * cs;
    }
  }
  return {b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
}

// Every entry of a set's four biquad tables, by the row and column the set
// indexes, against `design`(table, row, column), to within 2e-5 of the
// larger of 1 and the designed value.
template <typename TTable, typename TTables, typename TDesign>
void ExpectEveryEntryFollowsItsDesign(const TTables& tables, int steps, TDesign design) {
  for (int table = 0; table < 4; ++table) {
    for (int row = 0; row < steps; ++row) {
      for (int column = 0; column < steps; ++column) {
        const std::vector<double> expected = design(table, row, column);
        const TTableBiquad entry = tables.BiquadEntry(TTable(table), row, column);
        for (int i = 0; i < 5; ++i) {
          ASSERT_NEAR(expected[i], entry[i], 2e-5 * std::max(1.0, std::fabs(expected[i])))
              << "table " << table << " row " << row << " column " << column << " i " << i;
        }
      }
    }
  }
}

// ---- the banks' calls against their references

// A bank set up by `setUp` against its step-by-step reference, bit for bit:
// ProcessMono in two blocks split at `split`, and ProcessSample sample by
// sample, at steady controls.
template <typename TBank, typename TReference, typename TSetUp>
void ExpectSteadyCallsFollow(TReference reference, const TSetUp& setUp, float cutoff,
                             float resonance, const std::vector<float>& input, int32_t split) {
  std::vector<float> expected = input;
  for (float& x : expected) x = reference.Tick(cutoff, resonance, x);
  TBank mono, single;
  setUp(mono);
  setUp(single);
  std::vector<float> blocked = input, sampled = input;
  mono.ProcessMono(cutoff, resonance, blocked.data(), split);
  mono.ProcessMono(cutoff, resonance, blocked.data() + split, int32_t(input.size()) - split);
  for (float& x : sampled) single.ProcessSample(cutoff, resonance, &x);
  EXPECT_TRUE(DspTest::SameBits(expected, blocked));
  EXPECT_TRUE(DspTest::SameBits(expected, sampled));
}

// The same for ProcessRamped with gliding controls: both ramps step before
// each sample (type 5 only the cutoff; types outside 1..20 neither), each
// sample uses their current values, and the ramps end where the reference's
// copies do.
template <typename TBank, typename TReference, typename TSetUp>
void ExpectRampedCallFollows(TReference reference, const TSetUp& setUp, int32_t type,
                             TRampable<float>& cutoff, TRampable<float>& resonance,
                             const std::vector<float>& input, int32_t split) {
  TRampable<float> cutoffCopy = cutoff, resonanceCopy = resonance;
  const bool moves = type >= 1 && type <= 20;
  const float factor = DspSampleRateFactor();
  std::vector<float> expected = input;
  for (float& x : expected) {
    if (moves) {
      DspTest::StepRamp(cutoffCopy, factor);
      if (type != 5) DspTest::StepRamp(resonanceCopy, factor);
    }
    x = reference.Tick(cutoffCopy.mCurrent, resonanceCopy.mCurrent, x);
  }
  TBank ramped;
  setUp(ramped);
  std::vector<float> actual = input;
  ramped.ProcessRamped(&cutoff, &resonance, actual.data(), split);
  ramped.ProcessRamped(&cutoff, &resonance, actual.data() + split, int32_t(input.size()) - split);
  EXPECT_TRUE(DspTest::SameBits(expected, actual));
  EXPECT_EQ(cutoffCopy.mCurrent, cutoff.mCurrent);
  EXPECT_EQ(resonanceCopy.mCurrent, resonance.mCurrent);
}

}  // namespace FilterBankTest

}  // namespace velmora
