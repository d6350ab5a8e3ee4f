/*
 * Checks a convolver that splits a long impulse response into a head and stages of growing
 * partitions. SetImpulse makes the plan from the head size, the block, the largest partition, the
 * response, a stagger index and a gain; Process then accepts blocks of varying length. The tests
 * read the plan back through the stage accessors and compare the output with a direct sum in
 * double precision. Further cases cover a response too long for eight stages, an empty one, and
 * Reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/SoxSignals.h"
#include "dsp/library/fir/PartitionedConvolver.h"

namespace velmora {

namespace {

// Runs the input through in blocks of varying size.
std::vector<float> Convolve(TPartitionedConvolver& convolver, const std::vector<float>& input) {
  std::vector<float> output(input.size());
  // The sizes match the head, fall below it and exceed it, so calls begin and end in the middle of
  // partitions. Blocks of one size would meet the same phases again and again.
  const int32_t blocks[] = {64, 1, 37, 512, 200};
  int32_t next = 0;
  for (size_t done = 0; done < input.size();) {
    // The last block is cut to what is left of the input.
    const int32_t count = std::min<int32_t>(blocks[next++ % 5], int32_t(input.size() - done));
    convolver.Process(input.data() + done, output.data() + done, count);
    done += size_t(count);
  }
  return output;
}

// Output n of a dense burst followed by silence convolved with h, in double.
double ExpectedAt(const std::vector<float>& h, const std::vector<float>& burst, size_t n,
                  float gain) {
  double sum = 0.0;
  // Keeps n - k inside h: for 64 taps and n = 1000 the sum starts at k = 937, which pairs with the
  // last tap h[63]. The other bound is the end of the burst, since the input after it is zero.
  const size_t first = n >= h.size() ? n - h.size() + 1 : 0;
  for (size_t k = first; k <= n && k < burst.size(); ++k)
    sum += double(burst[k]) * double(h[n - k]);
  return double(gain) * sum;
}

// Compares against ExpectedAt for one response and one plan, once per stagger index. The stagger
// moves work in time and must not change the output, so the same expectation holds for each index.
void ExpectDirectConvolution(const std::vector<float>& h, int32_t block, int32_t maxPartition,
                             const std::string& what, std::vector<int32_t> staggers = {0, 1}) {
  const float gain = 0.8f;
  // A burst of noise long enough to reach past the head, then silence
  // to the end of the response.
  const std::vector<float> burst = DspTest::Noise(h.size() > 20000 ? 300 : 1500, 21);
  // The convolution ends after h.size() + burst.size() - 1 samples, so the extra 200 also check
  // that the output falls silent.
  std::vector<float> input(h.size() + burst.size() + 200, 0.0f);
  std::copy(burst.begin(), burst.end(), input.begin());
  for (int32_t stagger : staggers) {
    TPartitionedConvolver convolver;
    // The gain goes into the convolver here and into ExpectedAt below, which checks that it is
    // applied once.
    convolver.SetImpulse(64, block, maxPartition, h.data(), int32_t(h.size()), stagger, gain);
    const std::vector<float> output = Convolve(convolver, input);
    std::vector<double> expected(output.size());
    double peak = 0.0;
    // Long responses are checked on a comb of outputs, which still meets
    // every stage and every block phase.
    const size_t step = h.size() > 20000 ? 29 : 1;
    // The first pass finds the peak of the expected output, because the tolerance of the second
    // pass is relative to it. The step 29 is odd, so the comb drifts through the positions of a
    // 64-sample block.
    for (size_t n = 0; n < output.size(); n += step) {
      expected[n] = ExpectedAt(h, burst, n, gain);
      peak = std::max(peak, std::fabs(expected[n]));
    }
    for (size_t n = 0; n < output.size(); n += step)
      ASSERT_NEAR(output[n], expected[n], 1e-5 * peak)
          << what << " (64, " << block << ", " << maxPartition << ") stagger " << stagger << " at "
          << n;
  }
}

TEST(PartitionedConvolver, PlansFollowTheGrowthRule) {
  const std::vector<float> h = DspTest::Noise(300000, 1);
  struct Case {
    int32_t mLength, mMaxPartition;
    std::vector<std::vector<int32_t>> mStages;  // partitions, size
  };
  // With a head of 64, up to 104 partitions of 64 stay in one stage. One sample more gives three
  // of 64 and then 128: 6721 - 256 = 6465 samples need 51 of those. For 300000 samples the stages
  // start at 64, 256, 1024 and 4096, and the remaining 295904 need 145 partitions of 2048.
  const Case cases[] = {
      {64, 2048, {}},
      {64 + 3 * 64, 2048, {{3, 64}}},
      {64 + 104 * 64, 2048, {{104, 64}}},
      {64 + 104 * 64 + 1, 2048, {{3, 64}, {51, 128}}},
      {300000, 2048, {{3, 64}, {6, 128}, {6, 512}, {145, 2048}}},
      {300000, 64, {{4687, 64}}},
  };
  for (const Case& c : cases) {
    TPartitionedConvolver convolver;
    convolver.SetImpulse(64, 64, c.mMaxPartition, h.data(), c.mLength, 0, 1.0f);
    ASSERT_EQ(convolver.StageCount(), int32_t(c.mStages.size())) << c.mLength;
    // Stages must join without gap or overlap, the first right behind the head, so the expected
    // start is carried along as the sum of the sizes so far.
    int32_t start = 64;
    for (int32_t i = 0; i < convolver.StageCount(); ++i) {
      EXPECT_EQ(convolver.StageStart(i), start) << c.mLength << " stage " << i;
      EXPECT_EQ(convolver.StagePartitions(i), c.mStages[size_t(i)][0])
          << c.mLength << " stage " << i;
      EXPECT_EQ(convolver.StagePartitionSize(i), c.mStages[size_t(i)][1])
          << c.mLength << " stage " << i;
      start += convolver.StagePartitions(i) * convolver.StagePartitionSize(i);
    }
  }
  // The stagger index moves the large transforms.
  TPartitionedConvolver left, right;
  left.SetImpulse(64, 64, 2048, h.data(), 300000, 0, 1.0f);
  right.SetImpulse(64, 64, 2048, h.data(), 300000, 1, 1.0f);
  // Stage 2 has partitions of 512. The two offsets differ by 64, one block, so two channels with
  // neighbouring indices do their transforms in different blocks.
  EXPECT_EQ(left.StageStaggerOffset(2), 384);
  EXPECT_EQ(right.StageStaggerOffset(2), 448);
  EXPECT_NE(left.StageStaggerOffset(3), right.StageStaggerOffset(3));
}

TEST(PartitionedConvolver, OutputEqualsTheDirectConvolution) {
  // The lengths where the plan changes shape: head alone, a short stage, the longest single stage,
  // and one sample beyond it.
  for (int32_t length : {64, 64 + 3 * 64, 64 + 104 * 64, 64 + 104 * 64 + 1}) {
    const std::vector<float> h = DspTest::Noise(length, uint32_t(length));
    for (int32_t maxPartition : {2048, 64})
      ExpectDirectConvolution(h, 64, maxPartition, std::to_string(length) + " samples");
  }
}

TEST(PartitionedConvolver, AFiveSecondSoxResponse) {
  const std::vector<float> h =
      DspTest::SoxSignal("decay", 44100, {"synth", "5", "whitenoise", "fade", "l", "0", "5", "5"});
  if (h.empty()) GTEST_SKIP() << "sox is needed";
  // Five seconds at 44100 Hz.
  ASSERT_EQ(h.size(), 220500u);
  ExpectDirectConvolution(h, 64, 2048, "sox noise");
  // Uniform partitions of the head's size have no stagger to move.
  ExpectDirectConvolution(h, 64, 64, "sox noise", {0});
}

TEST(PartitionedConvolver, AUnitImpulseAtOneThousandDelaysByExactlyThat) {
  std::vector<float> h(1001, 0.0f);
  // Past the head of 64, tap 1000 lies at 936 = 14 x 64 + 40, inside a step of 64 rather than on
  // its edge.
  h[1000] = 1.0f;
  const std::vector<float> input = DspTest::Noise(5000, 3);
  for (int32_t maxPartition : {2048, 64}) {
    TPartitionedConvolver convolver;
    convolver.SetImpulse(64, 64, maxPartition, h.data(), 1001, 0, 1.0f);
    const std::vector<float> output = Convolve(convolver, input);
    for (size_t n = 0; n < 1000; ++n) ASSERT_NEAR(output[n], 0.0f, 1e-6) << n;
    for (size_t n = 1000; n < output.size(); ++n)
      ASSERT_NEAR(output[n], input[n - 1000], 1e-6) << n;
  }
}

TEST(PartitionedConvolver, TheTailPastEightStagesIsDropped) {
  // A head of one tap and a large cap make the partitions grow by four
  // through eight stages: 1 + 7 x 1 + 6 x (4 + 16 + ... + 16384) = 131072,
  // where a response this long would need more.
  std::vector<float> h(1300000, 0.0f);
  // Sparse taps of differing height show a misplaced or swapped partition. They run beyond 131072
  // so that there is something to drop.
  for (size_t n = 0; n < 140000; n += 997) h[n] = 1.0f + float(n % 7);
  // The last tap that fits and the first that does not, so an end off by one sample shows.
  h[131071] = 5.0f;
  h[131072] = 6.0f;
  TPartitionedConvolver convolver;
  convolver.SetImpulse(1, 1, 1 << 20, h.data(), int32_t(h.size()), 0, 1.0f);
  ASSERT_EQ(convolver.StageCount(), 8);
  const int32_t end =
      convolver.StageStart(7) + convolver.StagePartitions(7) * convolver.StagePartitionSize(7);
  ASSERT_LT(end, int32_t(h.size()));
  std::vector<float> input(size_t(end) + 1000, 0.0f);
  // A unit impulse plays the response back directly, which avoids a direct convolution of this
  // length.
  input[0] = 1.0f;
  std::vector<float> output(input.size());
  convolver.Process(input.data(), output.data(), int32_t(input.size()));
  EXPECT_EQ(end, 131072);
  for (size_t n = 0; n < size_t(end); ++n) ASSERT_NEAR(output[n], h[n], 1e-4) << n;
  // The stretch holds two taps of h, at 131072 and 131604, and both must be missing from the
  // output.
  for (size_t n = size_t(end); n < output.size(); ++n) ASSERT_NEAR(output[n], 0.0f, 1e-4) << n;
}

TEST(PartitionedConvolver, EmptyImpulsesAndResets) {
  const std::vector<float> input = DspTest::Noise(500, 5);
  // The fill of 1.0 proves that a convolver without a response writes zeros instead of leaving the
  // buffer alone.
  std::vector<float> output(500, 1.0f);
  TPartitionedConvolver unset;
  unset.Process(input.data(), output.data(), 500);
  EXPECT_EQ(output, std::vector<float>(500, 0.0f));
  TPartitionedConvolver empty;
  empty.SetImpulse(64, 64, 2048, nullptr, 0, 0, 1.0f);
  output.assign(500, 1.0f);
  empty.Process(input.data(), output.data(), 500);
  EXPECT_EQ(output, std::vector<float>(500, 0.0f));

  // After a reset the same input gives the same output again.
  const std::vector<float> h = DspTest::Noise(3000, 6);
  TPartitionedConvolver convolver;
  convolver.SetImpulse(64, 64, 2048, h.data(), 3000, 0, 1.0f);
  const std::vector<float> first = Convolve(convolver, input);
  convolver.Reset();
  // Compared exactly: Convolve cuts the input into the same blocks both times, so the same
  // arithmetic must run in the same order.
  EXPECT_EQ(Convolve(convolver, input), first);
}

}  // namespace

}  // namespace velmora
