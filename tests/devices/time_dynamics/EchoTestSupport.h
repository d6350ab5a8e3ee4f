#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "devices/support/DspDeviceRig.h"

namespace velmora {

namespace EchoTest {

using DeviceRig::TBlock;

// Runs the whole block through the chain in blocks of 256 frames, in place.
void RunInBlocks(DeviceRig::TChainHarness& chain, TBlock& whole);
// A block of `frames` with an impulse of 1000 at frame 0 on one channel.
TBlock ImpulseBlock(int32_t frames, bool right);
// The frames where the samples' magnitude exceeds `floor`, with their
// samples.
std::vector<std::pair<int32_t, float>> Heard(const std::vector<float>& samples, float floor = 0.0f);
// Exactly the expected frames are heard, each within `tolerance`.
void ExpectHeard(const std::vector<float>& samples,
                 const std::vector<std::pair<int32_t, float>>& expected, const char* channel,
                 float floor = 0.0f, float tolerance = 1e-3f);

// 200 rounds of changes (GUI role) and blocks of random samples, each after
// a tick start: processing makes no allocation, lock or system call, and
// the output stays finite.
void ExpectRealtimeWithTicks(DeviceRig::TFakeEngine& engine, DeviceRig::TChainHarness& chain,
                             const std::function<void(int)>& change);

}  // namespace EchoTest

}  // namespace velmora
