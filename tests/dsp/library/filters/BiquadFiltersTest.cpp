/*
 * Checks two second-order filter classes and two fast math functions against references worked out
 * separately. For TRbjBiquad, both the gain measured on sines and MagnitudeAt must match
 * CookbookGain; for TTptFilter, the spectrum of the impulse response must match an analog
 * prototype evaluated at warped frequencies. The other tests cover the edges: clamped parameters,
 * unknown kinds, extreme shelf gains and state that carries over between calls. A filter is
 * designed before it processes anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/FastMath.h"
#include "dsp/library/filters/BiquadFilters.h"

namespace velmora {

namespace {

using DspTest::kPi;

// The cookbook's transfer function of a kind, evaluated in double from its
// own formulas.
double CookbookGain(int kind, double f0, double fs, double q, double gainDb, double f) {
  // The divisor is 40, not 20, so a is the square root of the amplitude gain. At 9 dB, a is about
  // 1.679 and a * a about 2.818, which is the gain that kind 6 reaches at f0.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * kPi * f0 / fs;
  const double c = std::cos(w0), s = std::sin(w0);
  const double alpha = s / (2.0 * q);
  double b[3], d[3];
  switch (kind) {
    case 0: b[0] = (1 - c) / 2; b[1] = 1 - c; b[2] = (1 - c) / 2; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    case 1: b[0] = (1 + c) / 2; b[1] = -(1 + c); b[2] = (1 + c) / 2; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    // Kinds 2 and 3 differ only by the factor q: at f0 kind 2 has the gain q, 0.9 in the test
    // below, and kind 3 has the gain 1.
    case 2: b[0] = q * alpha; b[1] = 0; b[2] = -q * alpha; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    case 3: b[0] = alpha; b[1] = 0; b[2] = -alpha; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    case 4: b[0] = 1; b[1] = -2 * c; b[2] = 1; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    // The numerator is the denominator with its coefficients reversed, so the magnitude is 1 at
    // every frequency and only the phase turns.
    case 5: b[0] = 1 - alpha; b[1] = -2 * c; b[2] = 1 + alpha; d[0] = 1 + alpha; d[1] = -2 * c; d[2] = 1 - alpha; break;
    case 6: b[0] = 1 + alpha * a; b[1] = -2 * c; b[2] = 1 - alpha * a; d[0] = 1 + alpha / a; d[1] = -2 * c; d[2] = 1 - alpha / a; break;
    case 7: {
      // At 0 Hz the numerator sums to 4a²(1 - c) and the denominator to 4(1 - c), which leaves the
      // gain a²; at half the sampling rate the gain is 1.
      const double k = 2 * std::sqrt(a) * alpha;
      b[0] = a * ((a + 1) - (a - 1) * c + k); b[1] = 2 * a * ((a - 1) - (a + 1) * c); b[2] = a * ((a + 1) - (a - 1) * c - k);
      d[0] = (a + 1) + (a - 1) * c + k; d[1] = -2 * ((a - 1) + (a + 1) * c); d[2] = (a + 1) + (a - 1) * c - k;
      break;
    }
    default: {
      // The mirror image of kind 7: gain 1 at 0 Hz and a² at half the sampling rate.
      const double k = 2 * std::sqrt(a) * alpha;
      b[0] = a * ((a + 1) + (a - 1) * c + k); b[1] = -2 * a * ((a - 1) + (a + 1) * c); b[2] = a * ((a + 1) + (a - 1) * c - k);
      d[0] = (a + 1) - (a - 1) * c + k; d[1] = 2 * ((a - 1) - (a + 1) * c); d[2] = (a + 1) - (a - 1) * c - k;
      break;
    }
  }
  // z1 is a delay of one sample at frequency f, a point on the unit circle, so the quotient below
  // is the frequency response and its absolute value the gain.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs), z2 = z1 * z1;
  return std::abs((b[0] + b[1] * z1 + b[2] * z2) / (d[0] + d[1] * z1 + d[2] * z2));
}

TEST(RbjBiquadTest, GainOnSinesFollowsTheCookbookForEveryKind) {
  const double fs = 48000.0, f0 = 1000.0, q = 0.9;
  for (int kind = 0; kind <= 8; ++kind) {
    const double gainDb = kind >= 6 ? 9.0 : 0.0;
    for (double f : {100.0, 700.0, 1000.0, 1500.0, 6000.0, 15000.0}) {
      TRbjBiquad biquad;
      biquad.Design(kind, f0, fs, q, gainDb);
      std::vector<float> right;
      const double measured = DspTest::SineGain(
          [&](float* buffer, int32_t frames) {
            // SineGain hands over one buffer, so the right channel gets a copy of the sine; only
            // the left channel's output goes back to be measured.
            right.assign(buffer, buffer + frames);
            biquad.ProcessStereo(buffer, right.data(), frames);
          },
          f, fs, 9600, 4800);
      const double expected = CookbookGain(kind, f0, fs, q, gainDb, f);
      // The absolute part of the tolerance matters where the expected gain is about 0, as for kind
      // 4 at 1000 Hz, its own centre; a purely relative bound would shrink to nothing there.
      EXPECT_NEAR(measured, expected, 1e-4 + 1e-4 * expected) << kind << " at " << f;
      EXPECT_NEAR(biquad.MagnitudeAt(f), expected, 1e-9 + 1e-9 * expected) << kind << " at " << f;
    }
  }
}

TEST(RbjBiquadTest, FrequencyAndQAreClamped) {
  const double fs = 44100.0;
  const struct {
    int mKind;
    // 19845 is 0.45 * 44100 and 4.41 is 0.0001 * 44100. The lower limit of Q depends on the kind:
    // kind 0 takes 0 as 0.0001, while kind 6 takes 0.01 as 0.04.
    double mAsked, mUsed, mQAsked, mQUsed;
  } cases[] = {{0, 30000.0, 19845.0, 0.7, 0.7},
               {1, 0.0, 4.41, 0.7, 0.7},
               {0, 1000.0, 1000.0, 0.0, 0.0001},
               {6, 1000.0, 1000.0, 0.01, 0.04}};
  for (const auto& c : cases) {
    TRbjBiquad asked, used;
    asked.Design(c.mKind, c.mAsked, fs, c.mQAsked, 6.0);
    used.Design(c.mKind, c.mUsed, fs, c.mQUsed, 6.0);
    EXPECT_EQ(asked.mB0, used.mB0) << c.mAsked;
    EXPECT_EQ(asked.mA1, used.mA1) << c.mAsked;
    EXPECT_EQ(asked.mA2, used.mA2) << c.mAsked;
  }
}

TEST(RbjBiquadTest, UnknownKindsAreSilentAndRepeatedDesignsKeepState) {
  TRbjBiquad biquad;
  biquad.Design(9, 1000.0, 44100.0, 0.7, 0.0);
  std::vector<float> left(64, 1.0f), right(64, -1.0f);
  biquad.ProcessStereo(left.data(), right.data(), 64);
  EXPECT_EQ(left, std::vector<float>(64, 0.0f));
  EXPECT_EQ(right, std::vector<float>(64, 0.0f));
  EXPECT_EQ(biquad.MagnitudeAt(1000.0), 0.0);

  // A design repeated between blocks is the same as one long block.
  TRbjBiquad once, repeated;
  once.Design(0, 500.0, 44100.0, 2.0, 0.0);
  std::vector<float> a(256), b(256), a2(256, 0.0f), b2(256, 0.0f);
  for (int i = 0; i < 256; ++i) a[size_t(i)] = b[size_t(i)] = float(std::sin(i * 0.3));
  once.ProcessStereo(a.data(), a2.data(), 256);
  for (int start = 0; start < 256; start += 64) {
    // If this call cleared the state, b would part from a at sample 64, the start of the second
    // block.
    repeated.Design(0, 500.0, 44100.0, 2.0, 0.0);
    repeated.ProcessStereo(b.data() + start, b2.data() + start, 64);
  }
  EXPECT_EQ(a, b);
}

TEST(TptFilterTest, KindsFollowTheirPrototypesThroughTheBilinearTransform) {
  const double fs = 44100.0, f0 = 1500.0, q = 1.3;
  // Kind 5 is left out here because it has a test of its own below.
  for (int kind : {0, 1, 2, 3, 4, 6, 7, 8}) {
    const double gainDb = kind >= 7 ? 6.0 : 0.0;
    TTptFilter filter;
    filter.Design(kind, f0, fs, q, gainDb);
    // The damping, band weight and shelf gain of each kind, from its own
    // formulas; the shelves move their prewarped corner by G^(1/4).
    auto bandwidthDamping = [&](double octaves) {
      // r is the warped lower band edge divided by the warped centre. With the upper edge at 1/r,
      // the damping is the width between them, 1/r - r. For kind 6, q = 1.3 gives 1.5025 octaves,
      // r of about 0.593 and a damping of about 1.095.
      const double r = std::tan(std::pow(2.0, -octaves / 2.0) * kPi * f0 / fs) / std::tan(kPi * f0 / fs);
      return std::fabs(1.0 - r * r) / r;
    };
    const double shelf = std::pow(10.0, gainDb / 20.0);
    double k = 1.0 / (q * 0.95 + 0.2), corner = 1.0;
    std::complex<double> low = 0.0, band = 0.0, high = 0.0;
    switch (kind) {
      case 0: low = 1.0; break;
      case 1: high = 1.0; break;
      case 2: band = 1.0; break;
      // A higher q means fewer octaves: 1.3 gives 2.7 * 0.95 + 0.2 = 2.765. Setting band to k
      // makes the gain at the centre 1.
      case 3: k = bandwidthDamping((4.0 - q) * 0.95 + 0.2); band = k; break;
      // At the centre s is j, so low and high * s * s cancel and the response is zero.
      case 4: k = bandwidthDamping((4.0 - q) * 1.925 + 0.3); low = high = 1.0; break;
      case 6: {
        const double octaves = q * 0.925 + 0.3;
        k = bandwidthDamping(octaves);
        low = high = 1.0;
        // At the centre the low and high terms cancel, which leaves band / k, so the peak gain is
        // the octave count itself, 1.5025 here.
        band = k * octaves;
        break;
      }
      default:
        k = 1.0 / (q * 0.9625 + 0.15);
        // At 6 dB shelf is about 1.995 and its fourth root about 1.189.
        corner = std::pow(shelf, 0.25);
        low = kind == 7 ? shelf : 1.0;
        band = k;
        high = kind == 8 ? shelf : 1.0;
        break;
    }
    // The impulse response must have died away within these 32768 samples, since its spectrum is
    // taken as the filter's whole frequency response.
    const std::vector<float> impulse =
        DspTest::ImpulseResponse([&](float x) { return float(filter.Tick(0, x)); }, 32768);
    for (double f : {50.0, 400.0, 1400.0, 1600.0, 5000.0, 16000.0}) {
      // The tangents undo the frequency warping of the bilinear transform. With corner at 1, f =
      // f0 gives exactly s = j.
      const std::complex<double> s(0.0, std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs) * corner);
      const std::complex<double> expected = (low + band * s + high * s * s) / (s * s + k * s + 1.0);
      const std::complex<double> measured = DspTest::SpectrumAt(impulse, f, fs);
      // The shelves' gain comes from the single-precision power of two.
      const double tolerance = (kind >= 7 ? 1e-3 : 1e-5) * std::abs(expected) + 1e-6;
      // The difference is taken between complex values, so a wrong phase fails here even when the
      // magnitude is right.
      EXPECT_NEAR(std::abs(measured - expected), 0.0, tolerance) << "kind " << kind << " at " << f;
    }
  }
}

TEST(TptFilterTest, KindFiveHasUnitResponse) {
  TTptFilter filter;
  filter.Design(5, 1234.0, 44100.0, 1.7, 0.0);
  std::vector<float> left(512), right(512);
  for (int i = 0; i < 512; ++i) left[size_t(i)] = right[size_t(i)] = float(std::sin(i * 0.11) * 1000.0);
  const std::vector<float> input = left;
  filter.ProcessStereo(left.data(), right.data(), 512);
  // The input reaches 1000, where neighbouring floats lie about 0.00006 apart, so the bound leaves
  // room for some 16 steps of rounding.
  for (int i = 0; i < 512; ++i) EXPECT_NEAR(left[size_t(i)], input[size_t(i)], 1e-3) << i;
}

TEST(TptFilterTest, ShelvesAtZeroDecibelsAreFlat) {
  for (int kind : {7, 8}) {
    TTptFilter filter;
    filter.Design(kind, 1200.0, 44100.0, 1.5, 0.0);
    std::vector<float> response(32);
    filter.ComputeResponse(response.data(), 32);
    for (float value : response) EXPECT_NEAR(value, 1.0f, 1e-4) << kind;
  }
}

TEST(TptFilterTest, ShelfGainsShowAtTheirEnds) {
  TTptFilter low, high;
  low.Design(7, 1000.0, 44100.0, 1.5, 8.0);
  high.Design(8, 1000.0, 44100.0, 1.5, -8.0);
  std::vector<float> lowResponse(64), highResponse(64);
  low.ComputeResponse(lowResponse.data(), 64);
  high.ComputeResponse(highResponse.data(), 64);
  const double plus8 = std::pow(10.0, 8.0 / 20.0);
  // 8 dB is an amplitude of about 2.512. The first response value stands for the low end and the
  // last for the high end, so the low shelf shows its gain in front and the high shelf at the
  // back.
  EXPECT_NEAR(lowResponse.front(), plus8, 0.01 * plus8);
  EXPECT_NEAR(lowResponse.back(), 1.0, 0.01);
  EXPECT_NEAR(highResponse.front(), 1.0, 0.01);
  EXPECT_NEAR(highResponse.back(), 1.0 / plus8, 0.01);
}

TEST(TptFilterTest, ShelfOfMinus200DecibelsStaysFinite) {
  for (int kind : {7, 8}) {
    TTptFilter filter;
    // -200 dB is an amplitude of 1e-10, and its fourth root is about 0.0032.
    filter.Design(kind, 1000.0, 44100.0, 1.0, -200.0);
    std::vector<float> left(256), right(256);
    for (int i = 0; i < 256; ++i) left[size_t(i)] = right[size_t(i)] = float(std::sin(i * 0.05) * 1000.0);
    filter.ProcessStereo(left.data(), right.data(), 256);
    for (float sample : left) ASSERT_TRUE(std::isfinite(sample)) << kind;
  }
}

TEST(TptFilterTest, UnknownKindsAreSilentAndMonoLeavesBothStatesEqual) {
  TTptFilter silent;
  silent.Design(9, 1000.0, 44100.0, 1.0, 0.0);
  std::vector<float> ones(16, 1.0f);
  silent.ProcessMono(ones.data(), 16);
  EXPECT_EQ(ones, std::vector<float>(16, 0.0f));

  // After a mono block a stereo block continues both channels alike.
  TTptFilter filter;
  filter.Design(0, 800.0, 44100.0, 2.0, 0.0);
  std::vector<float> mono(100), left(100), right(100);
  for (int i = 0; i < 100; ++i) mono[size_t(i)] = float(std::sin(i * 0.2) * 100.0);
  filter.ProcessMono(mono.data(), 100);
  // Both channels get the same constant, so any difference between the outputs can come only from
  // the state that ProcessMono left behind.
  left.assign(100, 5.0f);
  right.assign(100, 5.0f);
  filter.ProcessStereo(left.data(), right.data(), 100);
  EXPECT_EQ(left, right);
}

TEST(FastMathTest, Log2AndPow2OverTheirRange) {
  // Multiplying by 1.37 spreads the test points evenly over the exponents, about 440 of them
  // across 60 decades.
  for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
    ASSERT_NEAR(FastLog2(x), std::log2(x), 2e-4) << x;
  for (float p = -125.0f; p < 127.0f; p += 0.173f) {
    const double expected = std::exp2(double(p));
    ASSERT_NEAR(FastPow2(p), expected, 1e-4 * expected) << p;
  }
  // -126 is the lowest exponent of a normal float, so an argument far below it must give the same
  // value as -126 itself.
  EXPECT_EQ(FastPow2(-300.0f), FastPow2(-126.0f));
}

}  // namespace

}  // namespace velmora
