/*
 * Checks the FIR filter against a plain convolution computed in double precision. Taps come either
 * from a seeded generator through SetTaps or from the filter's own Design, and noise is then run
 * through in one or more blocks. What ties the tests together is the history, the past input the
 * filter keeps between calls: it has to survive block borders and redesigns, and vanish on
 * ClearHistory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/fir/FirDesign.h"
#include "dsp/library/fir/FirFilter.h"

namespace velmora {

namespace {

// A fixed seed gives the same taps on each run, so a failure can be repeated. They are random
// rather than symmetric, which makes a reversed tap order visible.
std::vector<double> RandomTaps(int32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-0.5, 0.5);
  std::vector<double> taps(static_cast<size_t>(count));
  for (double& tap : taps) tap = value(random);
  return taps;
}

using DspTest::Noise;

// Expects y to be the output for x from an empty history, starting at sample 0. A failed ASSERT
// leaves this helper but not the test that called it, so the later comparisons of that test still
// run.
void ExpectDirectConvolution(const std::vector<double>& taps, const std::vector<float>& x,
                             const std::vector<float>& y, const char* what) {
  ASSERT_EQ(x.size(), y.size());
  for (size_t n = 0; n < x.size(); ++n) {
    const double expected = DspTest::DirectConvolutionAt(taps, x, n);
    // The tolerance is absolute near zero and grows with the value: an expected 3.0 may be off by
    // 4e-6.
    ASSERT_NEAR(y[n], expected, 1e-6 * (1.0 + std::fabs(expected))) << what << " at " << n;
  }
}

TEST(FirFilter, AnImpulseReturnsTheTapsInOrder) {
  const std::vector<double> taps = RandomTaps(33, 1);
  TFirFilter filter(33);
  filter.SetTaps(taps.data());
  // Seven samples longer than the 33 taps, so the output must also fall back to exact zero after
  // the last tap.
  std::vector<float> x(40, 0.0f);
  x[0] = 1.0f;
  std::vector<float> y(x.size());
  filter.Process(x.data(), y.data(), int32_t(x.size()));
  for (size_t k = 0; k < 33; ++k) EXPECT_EQ(y[k], float(taps[k])) << k;
  for (size_t k = 33; k < y.size(); ++k) EXPECT_EQ(y[k], 0.0f) << k;
}

TEST(FirFilter, MonoStereoAndInPlaceEqualTheDirectConvolution) {
  const std::vector<double> taps = RandomTaps(65, 2);
  const std::vector<float> left = Noise(3000, 3), right = Noise(3000, 4);
  const int32_t frames = int32_t(left.size());

  TFirFilter mono(65);
  mono.SetTaps(taps.data());
  std::vector<float> y(left.size());
  mono.Process(left.data(), y.data(), frames);
  ExpectDirectConvolution(taps, left, y, "mono");

  TFirFilter stereo(65);
  stereo.SetTaps(taps.data());
  std::vector<float> l(left.size()), r(right.size());
  stereo.ProcessStereo(left.data(), right.data(), l.data(), r.data(), frames);
  ExpectDirectConvolution(taps, left, l, "left");
  ExpectDirectConvolution(taps, right, r, "right");

  TFirFilter inPlace(65);
  inPlace.SetTaps(taps.data());
  // Copies, because the in-place run overwrites its input while the check still needs the original
  // signal.
  std::vector<float> a = left, b = right;
  inPlace.ProcessStereo(a.data(), b.data(), a.data(), b.data(), frames);
  ExpectDirectConvolution(taps, left, a, "left in place");
  ExpectDirectConvolution(taps, right, b, "right in place");
  std::vector<float> c = left;
  // This filter has already played the left channel. Without clearing, the end of that run would
  // leak into the first 64 outputs, and the comparison, which assumes silence before sample 0,
  // would fail.
  mono.ClearHistory();
  mono.Process(c.data(), c.data(), frames);
  ExpectDirectConvolution(taps, left, c, "mono in place");
}

TEST(FirFilter, HistoryCarriesAcrossBlocks) {
  const std::vector<double> taps = RandomTaps(33, 5);
  const std::vector<float> x = Noise(2100, 6);
  // Blocks shorter than the 32 samples of history need input from several earlier calls, while 512
  // exceeds it. With 512 the last block is a short one of 2100 - 4 x 512 = 52 samples.
  for (int32_t block : {1, 7, 512}) {
    TFirFilter filter(33);
    filter.SetTaps(taps.data());
    std::vector<float> y(x.size());
    for (int32_t done = 0; done < int32_t(x.size()); done += block) {
      const int32_t count = std::min(block, int32_t(x.size()) - done);
      filter.Process(x.data() + done, y.data() + done, count);
    }
    ExpectDirectConvolution(taps, x, y, ("blocks of " + std::to_string(block)).c_str());
  }
}

TEST(FirFilter, ARedesignContinuesFromTheHistory) {
  const std::vector<float> x = Noise(1000, 7);
  TFirFilter filter(33);
  filter.Design(0.0, 5000.0, 44100.0, 48.0);
  // Copied out before the second Design, since the check at the end needs both sets of taps.
  std::vector<double> before(filter.Taps(), filter.Taps() + 33);
  std::vector<float> y(x.size());
  filter.Process(x.data(), y.data(), 500);
  filter.Design(200.0, 8000.0, 44100.0, 24.0);
  std::vector<double> after(filter.Taps(), filter.Taps() + 33);
  filter.Process(x.data() + 500, y.data() + 500, 500);
  for (size_t n = 0; n < x.size(); ++n) {
    // From output 500 on the new taps apply to old input as well: output 500 needs x[468] to
    // x[500], of which 32 samples were fed in before the redesign.
    const double expected = DspTest::DirectConvolutionAt(n < 500 ? before : after, x, n);
    ASSERT_NEAR(y[n], expected, 1e-6) << n;
  }
}

TEST(FirFilter, ClearHistorySilencesIt) {
  const std::vector<double> taps = RandomTaps(65, 8);
  TFirFilter filter(65);
  filter.SetTaps(taps.data());
  std::vector<float> x = Noise(300, 9), y(300);
  // The output is not looked at; the run just fills both histories with noise.
  filter.ProcessStereo(x.data(), x.data(), x.data(), y.data(), 300);
  filter.ClearHistory();
  std::vector<float> left(100, 0.0f), right(100, 0.0f);
  filter.ProcessStereo(left.data(), right.data(), left.data(), right.data(), 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(left[size_t(i)], 0.0f) << i;
    EXPECT_EQ(right[size_t(i)], 0.0f) << i;
  }
}

TEST(FirFilter, LatencyIsHalfTheTaps) {
  const int32_t cases[][2] = {{31, 15}, {33, 16}, {63, 31}, {65, 32}};
  for (const auto& c : cases) EXPECT_EQ(TFirFilter(c[0]).Latency(), c[1]) << c[0];
}

TEST(FirFilter, DesignsAreRememberedUntilTapsAreSet) {
  TFirFilter filter(33);
  // The full band is a pure delay of N / 2 samples.
  filter.Design(0.0, 22050.0, 44100.0, 48.0);
  const std::vector<float> x = Noise(200, 10);
  std::vector<float> y(200);
  filter.Process(x.data(), y.data(), 200);
  // The first 16 outputs precede the delayed signal, so the comparison starts at 16.
  for (size_t n = 16; n < 200; ++n) ASSERT_NEAR(y[n], x[n - 16], 1e-6) << n;

  // The same values again leave the history alone: the delay just goes on.
  filter.Design(0.0, 22050.0, 44100.0, 48.0);
  std::vector<float> next(20, 0.0f);
  filter.Process(next.data(), next.data(), 20);
  // Output n of this block is sample 200 + n of the whole run, and 16 samples earlier lies x[184 +
  // n].
  for (size_t n = 0; n < 16; ++n) EXPECT_NEAR(next[n], x[184 + n], 1e-6) << n;

  const std::vector<double> taps = RandomTaps(33, 11);
  filter.SetTaps(taps.data());
  // The same values as the last Design, but SetTaps came between. If the filter still took them
  // for the current design it would skip the work and keep the random taps.
  filter.Design(0.0, 22050.0, 44100.0, 48.0);
  std::vector<double> designed(33);
  DesignKaiserBandpassFir(designed.data(), 33, 44100.0, 0.0, 22050.0, 48.0);
  for (int32_t k = 0; k < 33; ++k) EXPECT_EQ(filter.Taps()[k], designed[size_t(k)]) << k;
}

}  // namespace

}  // namespace velmora
