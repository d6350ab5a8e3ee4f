/*
 * Helpers for tests that find echoes by their position and level. An impulse goes through a device
 * chain in pieces, and the frames that stand out from the result are compared with an expected
 * list. A separate helper checks realtime behaviour with a tick started before each block.
 */
#include "devices/time_dynamics/EchoTestSupport.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace EchoTest {

void RunInBlocks(DeviceRig::TChainHarness& chain, TBlock& whole) {
  for (int32_t start = 0; start < whole.Frames(); start += 256) {
    // The last piece may be shorter: 600 frames run as 256, 256 and 88.
    const int32_t count = std::min(256, whole.Frames() - start);
    TBlock block(count);
    std::copy_n(&whole.mLeft[size_t(start)], count, block.mLeft.begin());
    std::copy_n(&whole.mRight[size_t(start)], count, block.mRight.begin());
    chain.Run(block);
    std::copy_n(block.mLeft.begin(), count, &whole.mLeft[size_t(start)]);
    std::copy_n(block.mRight.begin(), count, &whole.mRight[size_t(start)]);
  }
}

TBlock ImpulseBlock(int32_t frames, bool right) {
  TBlock whole(frames);
  (right ? whole.mRight : whole.mLeft)[0] = 1000.0f;
  return whole;
}

std::vector<std::pair<int32_t, float>> Heard(const std::vector<float>& samples, float floor) {
  std::vector<std::pair<int32_t, float>> heard;
  for (size_t i = 0; i < samples.size(); ++i) {
    // The comparison is strict, so with a floor of 0 exact zeros are left out and the smallest
    // residue is listed.
    if (std::fabs(samples[i]) > floor) heard.emplace_back(int32_t(i), samples[i]);
  }
  return heard;
}

void ExpectHeard(const std::vector<float>& samples,
                 const std::vector<std::pair<int32_t, float>>& expected, const char* channel,
                 float floor, float tolerance) {
  const auto heard = Heard(samples, floor);
  // Leaves the function on a mismatch, so the loop never reads past the end of the shorter list.
  ASSERT_EQ(heard.size(), expected.size()) << channel;
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].first, expected[i].first) << channel << " " << i;
    EXPECT_NEAR(heard[i].second, expected[i].second, tolerance) << channel << " " << i;
  }
}

void ExpectRealtimeWithTicks(DeviceRig::TFakeEngine& engine, DeviceRig::TChainHarness& chain,
                             const std::function<void(int)>& change) {
  TBlock block = DspTest::RandomBlock(256, 5);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(200, change, [&](int round) {
    // The tick starts inside the measured round, before the chain runs.
    engine.StartTick();
    chain.Run(block, round % 13 != 0);
  }));
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

}  // namespace EchoTest

}  // namespace velmora
