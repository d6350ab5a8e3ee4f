/*
 * Checks TResampler::Render and TResamplerDecimator against directly called kernels, a second
 * Render under other settings, the plain models in ResamplerReference, or known values. A Voice
 * bundles sample data, the state that points into it and two output buffers; Render advances that
 * state in place, so repeated calls continue where the last one stopped. Later tests pass empty
 * blocks, unplayable states and steps out of range, and count allocations during rendering.
 * Comparisons with another Render or kernel run are bitwise, while those with the straight-sum
 * decimator allow a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ResamplerReference.h"
#include "ResamplerTestSupport.h"
#include "dsp/library/DspTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using DspTest::ForEachVectorBuild;
using ResamplerReference::TSampleData;
using ResamplerTest::kFrame;
using ResamplerTest::SharedResampler;
using ResamplerTest::Step;
using enum TAudioTypes::TSampleInterpolationMode;

constexpr TAudioTypes::TSampleInterpolationMode kAllModes[] = {kNone, kLinear, kCubic, kSinc};

// The state points into data, so copying it into another Voice makes that one read this one's
// samples. Both buffers start at -7, a marker that shows whether rendering touched them, and hold
// 4096 frames, the longest block a test may ask for.
struct Voice {
  Voice(int32_t frames, int channels, uint32_t seed = 3) : data(frames, channels, seed) {
    data.Attach(state);
  }
  TSampleData data;
  TResamplerState state;
  std::vector<float> left = std::vector<float>(4096, -7.0f);
  std::vector<float> right = std::vector<float>(4096, -7.0f);
};

// Compares bits, not values: 0.0 and -0.0 differ, and a result one rounding step off fails.
bool SameBuffers(const std::vector<float>& a, const std::vector<float>& b, size_t count) {
  return std::memcmp(a.data(), b.data(), count * sizeof(float)) == 0;
}

// A step of exactly one source frame per kernel frame keeps the fraction constant, and the output
// then has to match kNone although kSinc is set. With oversampling the kernel runs at a quarter of
// the step, so there the step that qualifies is 4.0.
TEST(ResamplerRender, UnitStepPlaysWithoutInterpolation) {
  const TResampler& resampler = SharedResampler();
  struct Case {
    int64_t step;
    bool oversampling;
    bool direct;
  };
  const Case cases[] = {
      {Step(1.0), false, true},
      {Step(1.0) + 1, false, false},
      {Step(4.0), true, true},
      {Step(1.0), true, false},
  };
  for (const Case& c : cases) {
    Voice voice(500, 2);
    voice.state.mInterpolation = kSinc;
    voice.state.mOversampling = c.oversampling;
    voice.state.mStep = c.step;
    // 0x40000000 is a quarter of a frame, so an interpolated read would differ from a plain one.
    voice.state.mPosition = 3 * kFrame + 0x40000000;
    Voice reference(500, 2);
    reference.state.mInterpolation = c.direct ? kNone : kSinc;
    reference.state.mOversampling = c.oversampling;
    reference.state.mStep = c.step;
    reference.state.mPosition = voice.state.mPosition;

    EXPECT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), 64), 64);
    resampler.Render(reference.state, reference.left.data(), reference.right.data(), 64);
    EXPECT_TRUE(SameBuffers(voice.left, reference.left, 64)) << c.step;
    // Oversampling uses a quarter step inside Render, but the caller's step has to come back
    // unchanged.
    EXPECT_EQ(voice.state.mStep, c.step);
  }
}

TEST(ResamplerRender, ChoosesTheRampingKernelWhileAnyRampMoves) {
  const TResampler& resampler = SharedResampler();
  for (bool moving : {false, true}) {
    Voice voice(300, 1);
    voice.state.mStep = Step(1.25);
    // Only the fade ramp is disturbed, so one unsettled ramp among several has to be enough to
    // select the ramping kernel.
    if (moving) voice.state.mFadeRamp.mCurrent = 0.0f;
    Voice kernel(300, 1);
    // The copy is taken before Render advances the state. It brings the data pointers along, so
    // both runs read the samples of voice from the same start.
    kernel.state = voice.state;
    resampler.Render(voice.state, voice.left.data(), voice.right.data(), 100);
    if (moving)
      TResampler::RenderCubicRampingMono(resampler, kernel.state, kernel.left.data(),
                                         kernel.right.data(), 100);
    else
      TResampler::RenderCubicSettledMono(resampler, kernel.state, kernel.left.data(),
                                         kernel.right.data(), 100);
    EXPECT_TRUE(SameBuffers(voice.left, kernel.left, 100)) << moving;
  }
}

// The oversampled path against the reference kernel at the quartered step
// followed by a straight-sum decimator.
TEST(ResamplerRender, OversampledOutputIsTheDecimatedQuarterStepRendering) {
  const TResampler& resampler = SharedResampler();
  struct Case {
    TAudioTypes::TSampleInterpolationMode mode;
    int channels;
    float pan;
    double step;
  };
  const Case cases[] = {{kCubic, 2, 0.5f, 1.37},
                        {kLinear, 1, 0.5f, 0.61},
                        {kSinc, 1, 0.2f, 2.9},
                        {kNone, 2, 0.5f, 3.3}};
  for (const Case& c : cases) {
    Voice voice(3000, c.channels, 11);
    voice.state.mInterpolation = c.mode;
    voice.state.mOversampling = true;
    voice.state.mStep = Step(c.step);
    voice.state.mLoopMode = TAudioTypes::TLoopMode::kForward;
    voice.state.mLoopStart = 500;
    voice.state.mLoopEnd = 2500;
    voice.state.mPanRamp.SetPanningImmediately(c.pan);
    TResamplerState expected = voice.state;
    // Integer division drops any remainder; Render's quarter step must drop the same one, or the
    // positions compared below would drift apart.
    expected.mStep /= 4;
    ResamplerReference::TDecimator decimatorLeft, decimatorRight;

    for (int block = 0; block < 6; ++block) {
      // The third block has 7 frames, or 28 kernel frames. That is fewer than the 64 filter taps,
      // so its output depends on history carried over from the block before.
      const int32_t frames = block == 2 ? 7 : 128;
      std::vector<float> refLeft(4 * size_t(frames)), refRight(4 * size_t(frames));
      // Ramping is false because the pan was set immediately and no other ramp was touched.
      const int32_t count = ResamplerReference::Kernel(resampler, expected, refLeft.data(),
                                                       refRight.data(), 4 * frames, c.mode, false,
                                                       c.channels == 2);
      ASSERT_EQ(count, 4 * frames);
      decimatorLeft.Process(refLeft.data(), count);
      decimatorRight.Process(refRight.data(), count);

      ASSERT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), frames),
                frames);
      for (int32_t i = 0; i < frames; ++i) {
        ASSERT_NEAR(voice.left[size_t(i)], refLeft[size_t(i)], 0.1f) << int(c.mode) << " " << i;
        ASSERT_NEAR(voice.right[size_t(i)], refRight[size_t(i)], 0.1f) << int(c.mode) << " " << i;
      }
      // Positions are integers, so unlike the samples they must agree exactly after each block.
      EXPECT_EQ(voice.state.mPosition, expected.mPosition);
      EXPECT_EQ(voice.state.mStep, Step(c.step));
    }
  }
}

TEST(ResamplerRender, OversampledMonoOutputCopiesTheLeftChannel) {
  const TResampler& resampler = SharedResampler();
  Voice voice(3000, 1);
  voice.state.mOversampling = true;
  voice.state.mStep = Step(1.7);
  // Checks the premise first: the bitwise copy is expected of a voice whose output counts as mono.
  ASSERT_TRUE(voice.state.IsMonoOutput());
  ASSERT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), 200), 200);
  EXPECT_TRUE(SameBuffers(voice.left, voice.right, 200));
}

TEST(ResamplerRender, DecimatorHasUnityGainAndStartsSilent) {
  const TResampler& resampler = SharedResampler();
  Voice voice(4000, 1);
  // Covers the guard frames -1, 4000 and 4001 too, so interpolation sees a constant and the output
  // shows the filter's own response.
  for (int i = -1; i <= 4001; ++i) voice.data.Channel(0)[i] = 1000.0f;
  voice.state.mOversampling = true;
  voice.state.mStep = Step(1.1);
  ASSERT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), 64), 64);
  // The first output has only four inputs in a history of 64, and they meet small outer taps, so
  // it is still near zero.
  EXPECT_NEAR(voice.left[0], 0.0f, 1.0f);
  EXPECT_LT(voice.left[3], voice.left[8]);
  // Sixteen outputs take in 64 inputs and fill the history with the constant, so index 20 is past
  // the rise.
  for (int i = 20; i < 64; ++i) EXPECT_NEAR(voice.left[size_t(i)], 1000.0f, 0.01f) << i;

  const double* taps = TResamplerDecimator::SharedTaps();
  double sum = 0.0;
  for (int m = 0; m < 64; ++m) sum += taps[m];
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // A zero last tap leaves 63 taps, symmetric about tap 31. The filter therefore delays by 31
  // oversampled frames, or 7.75 output frames.
  EXPECT_EQ(taps[63], 0.0);
  for (int m = 0; m < 31; ++m) EXPECT_EQ(taps[m], taps[62 - m]) << m;
  EXPECT_EQ(std::max_element(taps, taps + 64) - taps, 31);
}

// When the source ends inside a block, Render goes on to output what the filter still holds, 28
// oversampled frames or 7 output frames, as far as the block has room.
TEST(ResamplerRender, OversampledEndFlushesSevenFramesOfFilterDecay) {
  const TResampler& resampler = SharedResampler();
  struct Case {
    int32_t frames;
    int32_t expected;
  };
  // 100 frames at 1.0 end after 399 oversampled frames: (399 + 28) / 4 = 106
  // output frames, unless the block is shorter.
  const Case cases[] = {{256, 106}, {104, 104}};
  for (const Case& c : cases) {
    Voice voice(100, 2);
    voice.state.mOversampling = true;
    voice.state.mStep = Step(1.0);
    EXPECT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), c.frames),
              c.expected);
    // The block of 104 asks for 416 kernel frames, more than the source provides, so the end is
    // reported there too although the decay is cut short.
    EXPECT_TRUE(voice.state.mEndReached);
    EXPECT_EQ(voice.state.mStep, Step(1.0));
    if (c.expected == 106) {
      // Frame 105 is the last one counted; a nonzero value shows real filter decay rather than
      // padding with silence.
      EXPECT_NE(voice.left[105], 0.0f);
    }
  }
}

TEST(ResamplerRender, PanChangeKeepsTheRightHistoryOfAMonoVoice) {
  const TResampler& resampler = SharedResampler();
  Voice voice(3000, 1);
  for (int i = -1; i <= 3001; ++i) voice.data.Channel(0)[i] = 1000.0f;
  voice.state.mOversampling = true;
  voice.state.mStep = Step(0.9);
  // While the output is mono, the right history still has to be fed, or the later switch to stereo
  // would start from zeros.
  resampler.Render(voice.state, voice.left.data(), voice.right.data(), 128);
  EXPECT_NEAR(voice.right[127], 1000.0f, 0.01f);
  // Stereo decimation from now on: the right filter continues from 1000
  // towards 500 instead of rising again from silence.
  voice.state.mRightGain = 0.5f;
  resampler.Render(voice.state, voice.left.data(), voice.right.data(), 128);
  EXPECT_NEAR(voice.right[0], 1000.0f, 1.0f);
  // The bound lies below 500 because the filter may undershoot before it settles.
  for (int i = 0; i < 128; ++i) EXPECT_GT(voice.right[size_t(i)], 400.0f) << i;
  // By output 127 the 64 inputs in the history all date from after the gain change.
  EXPECT_NEAR(voice.right[127], 500.0f, 0.01f);
  EXPECT_NEAR(voice.left[127], 1000.0f, 0.01f);
}

// The decimator against the straight sum over blocks of every length: short
// mono blocks that leave part of the right history from before, blocks that
// are not whole groups, and blocks long enough to be split into passes.
TEST(ResamplerRender, DecimatorMatchesTheStraightSumAcrossMixedBlocks) {
  // Seed and filters are created inside the callback, so each run starts from silence with the
  // same input.
  ForEachVectorBuild([&] {
    struct Block {
      int32_t count;
      bool mono;
    };
    // After 40 stereo inputs, the mono blocks of 8 and 13 add 8 and 12 inputs, too few to replace
    // a history of 64, so the next stereo block still reaches back to earlier right inputs. The
    // block of 3 has no whole group and yields no output.
    const Block blocks[] = {{40, false}, {8, true},     {13, true}, {40, false}, {4, true},
                            {1030, false}, {3, false}, {260, true}, {2051, false}, {12, true},
                            {64, false},   {257, true}, {6, false}, {1024, false}};
    TResamplerDecimator decimator;
    decimator.Init();
    ResamplerReference::TDecimator referenceLeft, referenceRight;
    uint32_t x = 99;
    auto next = [&x] {
      x = x * 1664525u + 1013904223u;
      return float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23) * 30000.0f;
    };
    for (const Block& b : blocks) {
      SCOPED_TRACE(testing::Message() << b.count << (b.mono ? " mono" : " stereo"));
      std::vector<float> left(size_t(b.count)), right(size_t(b.count));
      for (float& v : left) v = next();
      for (float& v : right) v = next();
      // Both decimators work in place, so the inputs are copied before either runs.
      std::vector<float> expectedLeft = left;
      // The right output of a mono block is not compared, but feeding the reference the left input
      // keeps its history in step, so a wrong right history shows up in a following stereo block.
      std::vector<float> expectedRight = b.mono ? left : right;
      referenceLeft.Process(expectedLeft.data(), b.count);
      referenceRight.Process(expectedRight.data(), b.count);
      // Mono decimation filters the left channel only, but feeds its inputs
      // to the right history too.
      if (b.mono)
        decimator.ProcessMono(left.data(), b.count);
      else
        decimator.ProcessStereo(left.data(), right.data(), b.count);
      // Only the first quarter of each buffer holds results; what lies behind it is not compared.
      for (int32_t g = 0; g < b.count / 4; ++g) {
        ASSERT_NEAR(left[size_t(g)], expectedLeft[size_t(g)], 0.01f) << g;
        if (!b.mono) {
          ASSERT_NEAR(right[size_t(g)], expectedRight[size_t(g)], 0.01f) << g;
        }
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Bad input

TEST(ResamplerRender, NoFramesRenderNothing) {
  const TResampler& resampler = SharedResampler();
  for (bool oversampling : {false, true}) {
    for (int32_t frames : {0, -1, -4096}) {
      Voice voice(100, 2);
      voice.state.mOversampling = oversampling;
      voice.state.mStep = Step(1.5);
      // Set beforehand, so the test can see Render clear the flag even when it renders nothing.
      voice.state.mEndReached = true;
      EXPECT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), frames), 0);
      EXPECT_FALSE(voice.state.mEndReached);
      EXPECT_EQ(voice.left[0], -7.0f);
      EXPECT_EQ(voice.state.mPosition, 0);
      // A kernel called directly has to accept the same counts without Render in front of it.
      EXPECT_EQ(TResampler::RenderCubicSettledStereo(resampler, voice.state, voice.left.data(),
                                                     voice.right.data(), frames),
                0);
      EXPECT_EQ(voice.right[0], -7.0f);
    }
  }
}

// Rendering has to return 0, set mEndReached and leave the -7 marker in place, whichever
// interpolation mode is chosen.
TEST(ResamplerRender, UnplayableVoicesEndWithoutReading) {
  const TResampler& resampler = SharedResampler();
  struct Case {
    const char* name;
    void (*change)(TResamplerState&);
  };
  // The last of 100 frames has index 99, so 100 * kFrame is the first position outside. A raw -1
  // is the smallest distance below frame 0 and already has index -1.
  const Case cases[] = {
      {"position past the end", [](TResamplerState& s) { s.mPosition = 100 * kFrame; }},
      {"position far past the end", [](TResamplerState& s) { s.mPosition = int64_t(1) << 62; }},
      {"negative position", [](TResamplerState& s) { s.mPosition = -1; }},
      {"no data", [](TResamplerState& s) { s.mpLeftData = nullptr; }},
      {"no frames", [](TResamplerState& s) { s.mNumFrames = 0; }},
  };
  for (const Case& c : cases) {
    for (TAudioTypes::TSampleInterpolationMode mode : kAllModes) {
      Voice voice(100, 2);
      voice.state.mInterpolation = mode;
      voice.state.mStep = Step(1.5);
      c.change(voice.state);
      EXPECT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), 64), 0)
          << c.name;
      EXPECT_TRUE(voice.state.mEndReached) << c.name;
      EXPECT_EQ(voice.left[0], -7.0f) << c.name;
    }
  }
}

TEST(ResamplerRender, StepsOutOfRangeAreClampedNotFollowed) {
  const TResampler& resampler = SharedResampler();
  struct Case {
    int64_t step;
    int64_t clamped;
  };
  const Case cases[] = {{0, TResamplerState::kMinStep},
                        {-Step(3.0), TResamplerState::kMinStep},
                        {int64_t(1) << 60, TResamplerState::kMaxStep}};
  for (const Case& c : cases) {
    for (TAudioTypes::TSampleInterpolationMode mode : kAllModes) {
      Voice voice(100, 1);
      voice.state.mInterpolation = mode;
      voice.state.mStep = c.step;
      voice.state.mPosition = 50 * kFrame;
      resampler.Render(voice.state, voice.left.data(), voice.right.data(), 64);
      // The clamped step stays in the state, unlike the quarter step of oversampling, which is
      // undone.
      EXPECT_EQ(voice.state.mStep, c.clamped);
    }
  }
  // Direct kernel calls with a stalled step still move forward.
  Voice voice(100, 1);
  voice.state.mStep = -5;
  TResampler::RenderDirectSettledMono(voice.state, voice.left.data(), voice.right.data(), 64);
  // 64 is in raw units, not frames: the kernel replaced the step of -5 by 1, a 2^-32 part of a
  // frame, and took it 64 times.
  EXPECT_EQ(voice.state.mPosition, 64);
}

TEST(ResamplerRender, StereoVoiceWithoutRightDataPlaysTheLeft) {
  const TResampler& resampler = SharedResampler();
  Voice voice(200, 2);
  // The channel count stays 2 while the right pointer is null, so a choice made by channel count
  // alone would read through null.
  voice.state.mpRightData = nullptr;
  voice.state.mStep = Step(1.3);
  EXPECT_EQ(resampler.Render(voice.state, voice.left.data(), voice.right.data(), 64), 64);
  EXPECT_TRUE(SameBuffers(voice.left, voice.right, 64));
}

// ---------------------------------------------------------------------------

TEST(ResamplerRender, AllocatesNothing) {
  // Fetched before counting starts, so that building the shared resampler is not charged to
  // rendering.
  const TResampler& resampler = SharedResampler();
  std::vector<Voice*> voices;
  for (TAudioTypes::TSampleInterpolationMode mode : kAllModes)
    for (int channels = 1; channels <= 2; ++channels)
      for (bool oversampling : {false, true})
        for (bool moving : {false, true}) {
          // Four modes, two channel counts, oversampling and ramps give 32 voices, built up front
          // because their constructors allocate. Four blocks of 256 at step 1.37 cover about 1400
          // frames, so the loop from 100 to 300 turns several times while allocations are counted.
          Voice* voice = new Voice(2000, channels);
          voice->state.mInterpolation = mode;
          voice->state.mOversampling = oversampling;
          voice->state.mStep = Step(1.37);
          voice->state.mLoopMode = TAudioTypes::TLoopMode::kPingPong;
          voice->state.mLoopStart = 100;
          voice->state.mLoopEnd = 300;
          if (moving) ResamplerTest::SetMovingRamps(voice->state);
          voices.push_back(voice);
        }
  const uint64_t before = AllocationCounter::ThreadCount();
  for (Voice* voice : voices) {
    for (int block = 0; block < 4; ++block)
      resampler.Render(voice->state, voice->left.data(), voice->right.data(), 256);
    voice->state.Advance(256);
  }
  // Read before the EXPECT, so nothing the test framework allocates is counted.
  const uint64_t after = AllocationCounter::ThreadCount();
  EXPECT_EQ(after, before);
  for (Voice* voice : voices) delete voice;
  // The hook sees allocations at all.
  std::vector<int>* volatile probe = new std::vector<int>(3);
  // The volatile pointer keeps the compiler from removing the new and delete pair, which would
  // leave nothing to count.
  EXPECT_GT(AllocationCounter::ThreadCount(), after);
  delete probe;
}

}  // namespace

}  // namespace velmora
