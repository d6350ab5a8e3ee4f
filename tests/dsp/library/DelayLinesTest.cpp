#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "dsp/library/DelayLines.h"
#include "foundation/memory/TestHeaps.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// 1, 2, 3, ... so that every output names the input it came from.
std::vector<float> Ramp(int32_t frames, float first = 1.0f) {
  std::vector<float> samples(static_cast<size_t>(frames));
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

TEST(DelayCompensationLineTest, SettingOneGivesTheSampleWrittenOneRingEarlier) {
  TDelayCompensationLine line;
  line.SetDelay(1);
  EXPECT_EQ(line.Capacity(), 32);
  std::vector<float> samples = Ramp(100);
  // The fade of the first setting runs over silence (nothing was held).
  line.Process(samples.data(), samples.data(), 100);
  for (int32_t i = 64; i < 100; ++i) EXPECT_EQ(samples[size_t(i)], float(i + 1 - 32)) << i;
}

TEST(DelayCompensationLineTest, LagIsTheSettingMinusOne) {
  TDelayCompensationLine line;
  line.SetDelay(11);
  const std::vector<float> input = Ramp(200);
  std::vector<float> output(200);
  line.Process(input.data(), output.data(), 200);
  for (int32_t i = 42; i < 200; ++i) EXPECT_EQ(output[size_t(i)], input[size_t(i - 10)]) << i;
}

TEST(DelayCompensationLineTest, DelayChangeFadesTheHeldSampleThenSilenceThenFadesIn) {
  TDelayCompensationLine line;
  line.SetDelay(5);
  std::vector<float> warmup = Ramp(100);
  line.Process(warmup.data(), warmup.data(), 100);
  // The next sample the old setting would give: input 97 (the lag is 4).
  line.SetDelay(41);
  std::vector<float> constant(200, 1000.0f);
  line.Process(constant.data(), constant.data(), 200);
  for (int32_t i = 0; i < 32; ++i)
    EXPECT_FLOAT_EQ(constant[size_t(i)], float(32 - i) / 32.0f * 97.0f) << i;
  // The new lag of 40 samples: silence until the faded-in input arrives.
  for (int32_t i = 32; i < 40; ++i) EXPECT_EQ(constant[size_t(i)], 0.0f) << i;
  for (int32_t i = 40; i < 72; ++i)
    EXPECT_FLOAT_EQ(constant[size_t(i)], (1.0f - float(32 - (i - 40)) / 32.0f) * 1000.0f) << i;
  for (int32_t i = 72; i < 200; ++i) EXPECT_EQ(constant[size_t(i)], 1000.0f) << i;
}

TEST(DelayCompensationLineTest, ReleaseAndSilentRingsCostNothing) {
  TDelayCompensationLine line;
  line.SetDelay(100);
  EXPECT_EQ(line.Capacity(), 128);
  line.SetDelay(0);
  EXPECT_FALSE(line.HasRing());
  EXPECT_EQ(line.Capacity(), 0);
  // Without a ring the block passes.
  std::vector<float> samples = Ramp(8);
  line.Process(samples.data(), samples.data(), 8);
  EXPECT_EQ(samples, Ramp(8));
}

TEST(DelayCompensationLineTest, AReservedRingServesEverySettingWithinItUnmoved) {
  TDelayCompensationLine line;
  line.SetDelay(11);
  line.Reserve(1000);
  EXPECT_EQ(line.Capacity(), 1024);
  EXPECT_EQ(line.Delay(), 11);
  for (const int32_t setting : {900, 0, 3, 1000, 1}) {
    line.SetDelay(setting);
    EXPECT_EQ(line.Capacity(), 1024) << setting;
  }
  line.SetDelay(0);
  EXPECT_TRUE(line.HasRing());
  EXPECT_EQ(line.Delay(), 1);
  // The lag still follows the setting.
  line.SetDelay(11);
  const std::vector<float> input = Ramp(200);
  std::vector<float> output(200);
  line.Process(input.data(), output.data(), 200);
  for (int32_t i = 42; i < 200; ++i) EXPECT_EQ(output[size_t(i)], input[size_t(i - 10)]) << i;
  // Past the reserve the ring grows; dropping the reserve shrinks it.
  line.SetDelay(3000);
  EXPECT_EQ(line.Capacity(), 4096);
  line.SetDelay(20);
  EXPECT_EQ(line.Capacity(), 1024);
  line.Reserve(0);
  EXPECT_EQ(line.Capacity(), 32);
  EXPECT_EQ(line.Delay(), 20);
}

TEST(DelayCompensationLineTest, FailedRingAllocationLeavesNoRingAndARetryAllocates) {
  TDelayCompensationLine line;
  line.SetDelay(64);
  {
    TFailingHeapScope failingHeap;  // 2 MiB asked: past the reserve.
    EXPECT_THROW(line.SetDelay(400000), TOutOfMemoryException);
  }
  EXPECT_FALSE(line.HasRing());
  EXPECT_EQ(line.Delay(), 0);
  EXPECT_EQ(line.Capacity(), 0);
  std::vector<float> samples = Ramp(16);
  line.Process(samples.data(), samples.data(), 16);
  line.ProcessSilence(samples.data(), 16);
  // The same setting again makes the ring.
  line.SetDelay(400000);
  EXPECT_TRUE(line.HasRing());
  EXPECT_EQ(line.Capacity(), 524288);
}

TEST(StereoDelayCompensationTest, WithoutDelayBlocksPassWithTheCallersFlag) {
  TStereoDelayCompensation pair;
  std::vector<float> left = Ramp(16), right = Ramp(16, 100.0f);
  EXPECT_TRUE(pair.Process(true, left.data(), right.data(), 16));
  EXPECT_FALSE(pair.Process(false, left.data(), right.data(), 16));
  EXPECT_EQ(left, Ramp(16));
  EXPECT_EQ(right, Ramp(16, 100.0f));
}

TEST(StereoDelayCompensationTest, SilentBlocksFlushTheTailThenReportSilence) {
  const int32_t delay = 40, block = 16;
  TStereoDelayCompensation pair;
  pair.SetDelay(delay);
  EXPECT_EQ(pair.mLeft.Delay(), delay + 1);
  std::vector<float> input;
  std::vector<float> left, right;
  // Audio blocks past the set-up fades, then silent blocks.
  float next = 1.0f;
  for (int b = 0; b < 10; ++b) {
    left = Ramp(block, next);
    right = left;
    for (float& sample : right) sample = -sample;
    next += block;
    EXPECT_TRUE(pair.Process(true, left.data(), right.data(), block));
  }
  const float lastInput = next - 1.0f;
  std::vector<float> tail;
  std::vector<bool> flags;
  for (int b = 0; b < 5; ++b) {
    left.assign(size_t(block), 123.0f);
    right.assign(size_t(block), 123.0f);
    flags.push_back(pair.Process(false, left.data(), right.data(), block));
    tail.insert(tail.end(), left.begin(), left.end());
    EXPECT_EQ(right[0], -left[0]);
  }
  // 40 samples to flush: blocks starting at 0, 16 and 32 carry audio.
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false, false}));
  for (int32_t i = 0; i < delay; ++i)
    EXPECT_EQ(tail[size_t(i)], lastInput - float(delay - 1 - i)) << i;
  for (size_t i = size_t(delay); i < tail.size(); ++i) EXPECT_EQ(tail[i], 0.0f) << i;
}

TEST(CrossfadeDelayLineTest, CapacityIsAPowerOfTwoAndRepeatsDoNothing) {
  TCrossfadeDelayLine line;
  line.SetCapacity(100);
  EXPECT_EQ(line.RingSize(), 128);
  std::vector<float> samples = Ramp(50);
  line.Process(samples.data(), samples.data(), 50, 11);
  line.SetCapacity(100);  // The same request: the ring keeps its contents.
  std::vector<float> more(10, 0.0f);
  line.Process(more.data(), more.data(), 10, 11);
  EXPECT_EQ(more[0], 41.0f);
  line.SetCapacity(0);
  EXPECT_EQ(line.RingSize(), 0);
  samples = Ramp(4);
  line.Process(samples.data(), samples.data(), 4, 3);
  EXPECT_EQ(samples, Ramp(4));
}

TEST(CrossfadeDelayLineTest, DelayChangeCrossfadesOverExactly255SamplesAcrossBlocks) {
  TCrossfadeDelayLine line;
  line.SetCapacity(1000);
  const int32_t oldDelay = 101, newDelay = 501;
  std::vector<float> ones(1200, 1.0f);
  line.Process(ones.data(), ones.data(), 1200, oldDelay);
  // The first delay after a clear starts at once: zeros, then the lag of 100.
  EXPECT_EQ(ones[99], 0.0f);
  EXPECT_EQ(ones[100], 1.0f);
  // Threes in blocks of 100: the old path (lag 100) reads the last ones,
  // then threes; the new path (lag 500) reads ones until its lag has passed.
  std::vector<float> output;
  for (int32_t start = 0; start < 1200; start += 100) {
    std::vector<float> block(100, 3.0f);
    line.Process(block.data(), block.data(), 100, newDelay);
    output.insert(output.end(), block.begin(), block.end());
  }
  for (int32_t i = 0; i < 255; ++i) {
    const float weight = float(255 - i) / 256.0f;
    const float oldPath = i < 100 ? 1.0f : 3.0f;
    EXPECT_FLOAT_EQ(output[size_t(i)], weight * oldPath + (1.0f - weight) * 1.0f) << i;
  }
  for (int32_t i = 255; i < 500; ++i) EXPECT_EQ(output[size_t(i)], 1.0f) << i;
  for (int32_t i = 500; i < 1200; ++i) EXPECT_EQ(output[size_t(i)], 3.0f) << i;
}

TEST(CrossfadeDelayLineTest, NoCrossfadeAfterAClear) {
  TCrossfadeDelayLine line;
  line.SetCapacity(4096);
  std::vector<float> ones(300, 1.0f);
  line.Process(ones.data(), ones.data(), 300, 2001);
  line.Clear();
  // A crossfade from the old lag would weigh the new signal down.
  std::vector<float> again(300, 1.0f);
  line.Process(again.data(), again.data(), 300, 2);
  EXPECT_EQ(again[0], 0.0f);
  for (int32_t i = 1; i < 300; ++i) EXPECT_EQ(again[size_t(i)], 1.0f) << i;
}

// Owners that run the line per frame get what a block would, delay
// changes inside a running crossfade included; a delay of 1 reads the slot
// the frame is about to write, a whole ring back.
TEST(CrossfadeDelayLineTest, FrameReadAndWriteMatchTheBlockAndADelayOfOneReadsARingBack) {
  TCrossfadeDelayLine block, frame;
  block.SetCapacity(600);
  frame.SetCapacity(600);
  const std::vector<float> input = Ramp(2000);
  // The delay changes every 100 frames, so each change lands inside the
  // crossfade of the one before.
  const int32_t delays[] = {11, 300, 40, 512, 2, 77};
  std::vector<float> fromBlocks(input), fromFrames(input.size());
  for (size_t start = 0, k = 0; start < input.size(); start += 100, k = (k + 1) % 6) {
    block.Process(&fromBlocks[start], &fromBlocks[start], 100, delays[k]);
    for (size_t i = start; i < start + 100; ++i) {
      fromFrames[i] = frame.Read(delays[k]);
      frame.Write(input[i]);
    }
  }
  EXPECT_EQ(fromFrames, fromBlocks);

  frame.Clear();
  std::vector<float> heard;
  for (float x : Ramp(1100, 0.0f)) {
    heard.push_back(frame.Read(1));
    frame.Write(x + 1.0f);
  }
  EXPECT_EQ(heard[1023], 0.0f);
  EXPECT_EQ(heard[1024], 1.0f);
  EXPECT_EQ(heard[1099], 76.0f);
}

TEST(ModulatedDelayLineTest, CapacityAndClear) {
  TModulatedDelayLine line;
  line.SetCapacity(1000);
  EXPECT_EQ(line.mBuffer.Size(), 1024);
  EXPECT_EQ(line.mMask, 1023);
  line.mBuffer[5] = 1.0f;
  line.mWritePos = 6;
  line.Clear();
  EXPECT_EQ(line.mBuffer[5], 0.0f);
  EXPECT_EQ(line.mWritePos, 0);
  line.SetCapacity(0);
  EXPECT_EQ(line.mBuffer.Size(), 0);
  EXPECT_EQ(line.mMask, 0);
}

}  // namespace

}  // namespace velmora
