/*
 * Compares the transforms and the response curve helpers with references worked out in double: a
 * direct sum over the samples, or a closed formula. The transform tests fill the object's own
 * buffer or one they own, transform in place and compare bins within float tolerances. Init has to
 * succeed before a transform does anything, and the scaling given to it decides the factor the
 * tests expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Fft.h"

namespace velmora {

namespace {

using DspTest::kPi;

// The DFT of a complex sequence at bin k, in double.
std::complex<double> DirectBin(const std::vector<std::complex<double>>& x, int64_t k) {
  const int64_t n = int64_t(x.size());
  std::complex<double> sum = 0.0;
  // The product is reduced modulo n before it becomes an angle, since whole turns change nothing
  // and a small angle keeps more precision. With n = 16, k = 3 and i = 7, 21 becomes 5, or 5/16 of
  // a turn.
  for (int64_t i = 0; i < n; ++i) sum += x[size_t(i)] * std::polar(1.0, -2.0 * kPi * double((k * i) % n) / n);
  return sum;
}

// A reproducible test signal with content at every frequency.
std::vector<float> Noise(int32_t n, uint32_t seed) {
  std::vector<float> samples(static_cast<size_t>(n));
  for (float& s : samples) {
    // The unsigned product wraps modulo 2^32. The shift keeps the upper 24 bits, 0 to 2^24 - 1, so
    // samples run from -1 to just below 1 and each fits a float exactly.
    seed = seed * 1664525u + 1013904223u;
    s = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
  }
  return samples;
}

TEST(FftAnalyzerTest, ForwardMatchesADirectTransformUnscaled) {
  TFftAnalyzer analyzer;
  analyzer.Forward();  // Before Init: nothing to do, no crash.
  analyzer.Init();
  ASSERT_TRUE(analyzer.IsReady());
  const std::vector<float> re = Noise(TFftAnalyzer::kSize, 1), im = Noise(TFftAnalyzer::kSize, 2);
  std::vector<std::complex<double>> x(re.size());
  for (size_t i = 0; i < re.size(); ++i) {
    analyzer.Real()[i] = re[i];
    analyzer.Imaginary()[i] = im[i];
    x[i] = {re[i], im[i]};
  }
  analyzer.Forward();
  for (int64_t k : {0, 1, 7, 4096, 8192, 12345, 16383}) {
    const std::complex<double> expected = DirectBin(x, k);
    EXPECT_NEAR(analyzer.Real()[k], expected.real(), 2e-3) << k;
    EXPECT_NEAR(analyzer.Imaginary()[k], expected.imag(), 2e-3) << k;
  }
}

TEST(FftWorkspaceTest, RealTransformHasTheConjugateSymmetricLayout) {
  for (int32_t n : {2, 16, 1024}) {
    TFftWorkspace workspace;
    ASSERT_TRUE(workspace.Init(n, kFftNoScaling));
    const std::vector<float> signal = Noise(n, uint32_t(n));
    std::vector<std::complex<double>> x(signal.begin(), signal.end());
    for (int32_t i = 0; i < n; ++i) workspace.Data()[i] = signal[size_t(i)];
    workspace.ForwardInPlace();
    // A real signal of n samples gives n / 2 + 1 bins as interleaved pairs, the imaginary part
    // second: 18 floats for n = 16.
    for (int32_t k = 0; k <= n / 2; ++k) {
      const std::complex<double> expected = DirectBin(x, k);
      EXPECT_NEAR(workspace.Data()[2 * k], expected.real(), 1e-4 * n) << n << " bin " << k;
      EXPECT_NEAR(workspace.Data()[2 * k + 1], expected.imag(), 1e-4 * n) << n << " bin " << k;
    }
    // The first and last bins of a real signal have no imaginary part, so these are compared
    // exactly.
    EXPECT_EQ(workspace.Data()[1], 0.0f);
    EXPECT_EQ(workspace.Data()[n + 1], 0.0f);
  }
}

TEST(FftWorkspaceTest, InverseOfForwardGivesNTimesTheSignalUnscaled) {
  const int32_t n = 256;
  TFftWorkspace workspace;
  ASSERT_TRUE(workspace.Init(n, kFftNoScaling));
  const std::vector<float> signal = Noise(n, 9);
  alignas(32) float buffer[n + 2] = {};
  for (int32_t i = 0; i < n; ++i) buffer[i] = signal[size_t(i)];
  workspace.Forward(buffer);
  workspace.Inverse(buffer);
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(buffer[i], n * signal[size_t(i)], 1e-3) << i;
}

TEST(FftWorkspaceTest, ScalingFlagsAndUnalignedBuffers) {
  const int32_t n = 64;
  const std::vector<float> signal = Noise(n, 5);
  // mForward is the factor on each bin, mRoundTrip the one left after the inverse. For n = 64 the
  // root scaling divides by 8 each way, which cancels the 64 of an unscaled round trip.
  const struct {
    TFftScaling mScaling;
    double mForward;
    double mRoundTrip;
  } cases[] = {{kFftNoScaling, 1.0, n},
               {kFftScaleForwardByN, 1.0 / n, 1.0},
               {kFftScaleInverseByN, 1.0, 1.0},
               {kFftScaleBySqrtN, 1.0 / std::sqrt(double(n)), 1.0}};
  std::vector<std::complex<double>> x(signal.begin(), signal.end());
  const std::complex<double> bin3 = DirectBin(x, 3);
  for (const auto& c : cases) {
    TFftWorkspace workspace;
    ASSERT_TRUE(workspace.Init(n, c.mScaling));
    // One float past an aligned start: the transforms go through the
    // workspace's own buffer.
    alignas(32) float storage[n + 3] = {};
    float* buffer = storage + 1;
    for (int32_t i = 0; i < n; ++i) buffer[i] = signal[size_t(i)];
    workspace.Forward(buffer);
    EXPECT_NEAR(buffer[6], bin3.real() * c.mForward, 1e-4) << c.mScaling;
    EXPECT_NEAR(buffer[7], bin3.imag() * c.mForward, 1e-4) << c.mScaling;
    workspace.Inverse(buffer);
    for (int32_t i = 0; i < n; ++i)
      ASSERT_NEAR(buffer[i], signal[size_t(i)] * c.mRoundTrip, 1e-4 * c.mRoundTrip) << c.mScaling;
  }
}

TEST(FftWorkspaceTest, LengthsThatAreNoPowerOfTwoAreRefused) {
  TFftWorkspace workspace;
  // A good Init comes first, so that the first refusal has to drop a buffer already held.
  ASSERT_TRUE(workspace.Init(32, kFftNoScaling));
  for (int32_t n : {0, 1, -8, 48, 1000}) {
    EXPECT_FALSE(workspace.Init(n, kFftNoScaling)) << n;
    EXPECT_FALSE(workspace.IsReady());
    EXPECT_EQ(workspace.Data(), nullptr);
  }
  float buffer[4] = {1, 2, 3, 4};
  workspace.Forward(buffer);  // Nothing held: nothing happens.
  EXPECT_EQ(buffer[0], 1.0f);
}

TEST(FftWorkspaceTest, PlansAreMadeFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // One int per thread, so no two threads write the same element; a vector<bool> would pack them
  // into shared words. A thread that fails returns early and leaves its 0.
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &good] {
      for (int round = 0; round < 20; ++round) {
        TFftWorkspace workspace;
        // Lengths run from 16 to 2048, shifted by the thread number, so in the same round the
        // eight threads ask for eight different ones.
        const int32_t n = 1 << (4 + (t + round) % 8);
        if (!workspace.Init(n, kFftNoScaling)) return;
        for (int32_t i = 0; i < n; ++i) workspace.Data()[i] = 1.0f;
        workspace.ForwardInPlace();
        if (workspace.Data()[0] != float(n)) return;
      }
      good[size_t(t)] = 1;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(8, 1));
}

TEST(ResponseCurveTest, IdentityFilterIsOneEverywhere) {
  std::vector<float> response(100, 0.0f);
  ResponseFromImpulse([](float x) { return x; }, response.data(), int32_t(response.size()), 44100.0);
  for (float value : response) EXPECT_NEAR(value, 1.0f, 1e-6);
  // An empty curve gets nothing.
  ResponseFromImpulse([](float) -> float { ADD_FAILURE(); return 0.0f; }, nullptr, 0, 44100.0);
}

TEST(ResponseCurveTest, PointsSpanTwentyHertzToTwentyKilohertz) {
  EXPECT_NEAR(ResponseCurveFrequency(0, 11), 20.0, 1e-9);
  // The points are spaced evenly in the logarithm, so the middle one is the geometric mean, about
  // 632.5 Hz.
  EXPECT_NEAR(ResponseCurveFrequency(5, 11), std::sqrt(20.0 * 20000.0), 1e-6);
  EXPECT_NEAR(ResponseCurveFrequency(10, 11), 20000.0, 1e-6);
  // Positions count bins of a 16384 point transform: 20 / 44100 x 16384 is about 7.43.
  EXPECT_NEAR(ResponseCurvePosition(20.0, 44100.0), 7.43, 0.005);
  // Above fs / 2 x 8189 / 8192 the last window; the DC bin never directly.
  EXPECT_EQ(ResponseCurvePosition(22080.0, 44100.0), 8189.0f);
  EXPECT_EQ(ResponseCurvePosition(1.0, 44100.0), 1.0f);
}

TEST(ResponseCurveTest, OneSampleAverageFollowsItsCosine) {
  // y = (x[n] + x[n-1]) / 2: |H| = |cos(pi f / fs)|.
  float last = 0.0f;
  auto average = [&last](float x) {
    const float y = 0.5f * (x + last);
    last = x;
    return y;
  };
  const int32_t count = 64;
  std::vector<float> response(static_cast<size_t>(count));
  ResponseFromImpulse(average, response.data(), count, 44100.0);
  for (int32_t j = 0; j < count; ++j) {
    // The cosine needs no absolute value: at 20 kHz the angle is about 1.425, still below pi / 2.
    const double f = ResponseCurveFrequency(j, count);
    EXPECT_NEAR(response[size_t(j)], std::cos(kPi * f / 44100.0), 2e-3) << f;
  }
}

}  // namespace

}  // namespace velmora
