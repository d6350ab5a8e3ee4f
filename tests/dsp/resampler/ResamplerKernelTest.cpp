/*
 * Compares the sixteen resampler kernels with a reference model bit by bit, over loop modes,
 * directions, steps, ramps and output layouts. Each kernel and the model start from equal copies
 * of a state and render the same blocks, after which samples, counts and states must agree. A
 * second group of tests states expected frames directly, so that the model is not the sole
 * authority. Positions and steps are fixed point with 32 fraction bits, and buffers are filled
 * with -7 beforehand so that unwritten frames can be told from written ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ResamplerReference.h"
#include "ResamplerTestSupport.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DspTest::ForEachVectorBuild;
using ResamplerReference::TSampleData;
using ResamplerTest::SetMovingCountedRamps;
using ResamplerTest::SetMovingCountedVolumeRamp;
using ResamplerTest::SetMovingRightPanRamp;
using ResamplerTest::SetMovingRamps;
using ResamplerTest::SharedResampler;
using ResamplerTest::Step;
using enum TAudioTypes::TLoopMode;
using enum TAudioTypes::TSampleInterpolationMode;

using TKernelFunction = int32_t (*)(const TResampler&, TResamplerState&, float*, float*, int32_t);

// A kernel together with the description that makes the reference model act the same way. The
// mode, ramping and stereo values must match the function, since the model has no other way to
// know which kernel it stands for.
struct KernelCase {
  const char* name;
  TKernelFunction function;
  TAudioTypes::TSampleInterpolationMode mode;
  bool ramping;
  bool stereo;
};

// Gives the direct kernels, which need no resampler tables, the signature of the others. The
// kernel is a template argument, so each instance is a plain function whose address fits
// TKernelFunction.
template <int32_t (*kDirect)(TResamplerState&, float*, float*, int32_t)>
int32_t Direct(const TResampler&, TResamplerState& state, float* left, float* right,
               int32_t frames) {
  return kDirect(state, left, right, frames);
}

const KernelCase kKernels[] = {
    {"SincRampingStereo", TResampler::RenderSincRampingStereo, kSinc, true, true},
    {"SincRampingMono", TResampler::RenderSincRampingMono, kSinc, true, false},
    {"SincSettledStereo", TResampler::RenderSincSettledStereo, kSinc, false, true},
    {"SincSettledMono", TResampler::RenderSincSettledMono, kSinc, false, false},
    {"CubicRampingStereo", TResampler::RenderCubicRampingStereo, kCubic, true, true},
    {"CubicRampingMono", TResampler::RenderCubicRampingMono, kCubic, true, false},
    {"CubicSettledStereo", TResampler::RenderCubicSettledStereo, kCubic, false, true},
    {"CubicSettledMono", TResampler::RenderCubicSettledMono, kCubic, false, false},
    {"LinearRampingStereo", TResampler::RenderLinearRampingStereo, kLinear, true, true},
    {"LinearRampingMono", TResampler::RenderLinearRampingMono, kLinear, true, false},
    {"LinearSettledStereo", TResampler::RenderLinearSettledStereo, kLinear, false, true},
    {"LinearSettledMono", TResampler::RenderLinearSettledMono, kLinear, false, false},
    {"DirectRampingStereo", Direct<TResampler::RenderDirectRampingStereo>, kNone, true, true},
    {"DirectRampingMono", Direct<TResampler::RenderDirectRampingMono>, kNone, true, false},
    {"DirectSettledStereo", Direct<TResampler::RenderDirectSettledStereo>, kNone, false, true},
    {"DirectSettledMono", Direct<TResampler::RenderDirectSettledMono>, kNone, false, false},
};

// One playback situation: the sample length, its loop, and where and how playback starts. The
// state runs on from block to block, so the uneven block sizes place loop turns and the end of the
// sample at different points within a block.
struct Scenario {
  const char* name;
  int32_t frames;
  TAudioTypes::TLoopMode loopMode;
  int32_t loopStart;
  int32_t loopEnd;
  // In frames, with a fraction; the test converts it to fixed point.
  double start;
  bool backwards;
  // Already in fixed point, where 1 << 32 is one frame per output frame.
  int64_t step;
  bool releasePending;
  // An upper limit: the test stops early once the voice has ended.
  std::vector<int32_t> blocks;
};

const std::vector<Scenario>& Scenarios() {
  // Some entries sit on exact borders. With the loop 50 to 80, start 10 and step 100 lead to 110,
  // and one loop length back is 80, still the loop end, so a single wrap is not enough. The
  // largest step, 1 << 42, is 1024 frames per output frame, and the smallest, 16, is 1 / 2^28 of a
  // frame. The last entries carry loops that cannot be played: an unknown mode, an empty range, a
  // reversed one, and an end at 260 in 200 frames of data.
  static const std::vector<Scenario> scenarios = {
      {"one-shot forward", 300, kOff, 0, 0, 0.0, false, Step(1.37), false, {64, 64, 64, 64, 64,
       64}},
      {"one-shot backward", 300, kOff, 0, 0, 299.5, true, Step(0.73), false, {100, 100, 100, 100,
       100}},
      {"one-shot unit step", 50, kOff, 0, 0, 0.0, false, Step(1.0), false, {64}},
      {"forward loop", 400, kForward, 100, 260, 10.25, false, Step(1.37), false,
       {1, 7, 64, 129, 256, 256, 256}},
      {"forward loop, step beyond its length", 400, kForward, 50, 80, 0.0, false, Step(100.5),
       false,
       {5, 5, 5}},
      {"forward loop, landing one length past its end", 400, kForward, 50, 80, 10.0, false,
       Step(100.0),
       false, {3, 3}},
      {"forward loop reversed inside", 400, kForward, 100, 260, 200.0, true, Step(0.91), false,
       {64, 64, 64, 64, 64}},
      {"forward loop reversed before it", 400, kForward, 100, 260, 60.0, true, Step(0.91), false,
       {64, 64}},
      {"backward loop", 400, kBackward, 120, 300, 5.0, false, Step(1.53), false, {64, 128, 256,
       256, 256}},
      {"backward loop reversed before it", 400, kBackward, 120, 300, 60.0, true, Step(0.91), false,
       {64, 64}},
      {"backward loop at the sample end", 300, kBackward, 100, 300, 250.0, false, Step(2.2), false,
       {64, 64, 64}},
      {"ping-pong at unit step", 400, kPingPong, 100, 200, 50.0, false, Step(1.0), false,
       {100, 64, 64, 256}},
      {"ping-pong fractional", 400, kPingPong, 100, 200, 50.5, false, Step(2.71), false,
       {64, 64, 64, 64, 64}},
      {"ping-pong at the sample end", 300, kPingPong, 150, 300, 120.0, false, Step(1.9), false,
       {64, 64, 64, 64}},
      {"ping-pong released", 300, kPingPong, 100, 200, 180.0, true, Step(1.3), true, {64, 64, 64,
       64, 64}},
      {"ping-pong reversed before it", 400, kPingPong, 100, 200, 40.0, true, Step(1.1), false, {64,
       64}},
      {"whole-sample loop", 120, kForward, 0, 120, 0.3, false, Step(0.77), false, {64, 64, 64, 64}},
      {"tiny one-shot", 3, kOff, 0, 0, 0.0, false, Step(0.3), false, {4, 4, 4}},
      {"tiny ping-pong", 5, kPingPong, 1, 3, 0.0, false, Step(0.6), false, {16, 16}},
      {"largest step", 5000, kForward, 1000, 4000, 0.0, false, int64_t(1) << 42, false, {8, 8}},
      {"smallest step", 100, kOff, 0, 0, 10.0, false, 16, false, {64}},
      {"unknown loop mode plays as none", 200, TAudioTypes::TLoopMode(7), 20, 40, 0.0, false, Step(1.7), false,
       {64, 64, 64}},
      {"empty loop plays as none", 200, kForward, 60, 60, 0.0, false, Step(1.7), false, {64, 64,
       64}},
      {"inverted ping-pong loop plays as none", 200, kPingPong, 90, 30, 150.0, true, Step(1.3),
       false,
       {64, 64, 64}},
      {"loop past the data plays as none", 200, kBackward, 150, 260, 0.0, false, Step(1.7), false,
       {64, 64, 64}},
  };
  return scenarios;
}

// Stricter than ==, which takes 0 and -0 as equal and finds a NaN unequal to itself.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Every mode is fixed to the bit, sinc's sums in the order of the reference.
bool SameValue(float actual, float expected) { return SameBits(actual, expected); }

// Uses EXPECT so that one run lists every field that differs. The state feeds the next block, so a
// difference here would turn up later as wrong samples, far from its cause.
void ExpectSameState(const TResamplerState& actual, const TResamplerState& expected) {
  EXPECT_EQ(actual.mPosition, expected.mPosition);
  EXPECT_EQ(actual.mBackwards, expected.mBackwards);
  EXPECT_EQ(actual.mEndReached, expected.mEndReached);
  EXPECT_EQ(actual.mLoopMode, expected.mLoopMode);
  EXPECT_EQ(actual.mLoopEntered, expected.mLoopEntered);
  EXPECT_TRUE(SameBits(actual.mVolumeRamp.mCurrent, expected.mVolumeRamp.mCurrent));
  EXPECT_TRUE(SameBits(actual.mFadeRamp.mCurrent, expected.mFadeRamp.mCurrent));
  EXPECT_TRUE(SameBits(actual.mPanRamp.mLeft.mCurrent, expected.mPanRamp.mLeft.mCurrent));
  EXPECT_TRUE(SameBits(actual.mPanRamp.mRight.mCurrent, expected.mPanRamp.mRight.mCurrent));
  EXPECT_TRUE(
      SameBits(actual.mModulationVolumeRamp.mValue, expected.mModulationVolumeRamp.mValue));
  EXPECT_EQ(actual.mModulationVolumeRamp.mRemainingSteps,
            expected.mModulationVolumeRamp.mRemainingSteps);
  EXPECT_TRUE(SameBits(actual.mModulationPanRamp.mLeft.mValue,
                       expected.mModulationPanRamp.mLeft.mValue));
  EXPECT_EQ(actual.mModulationPanRamp.mRight.mRemainingSteps,
            expected.mModulationPanRamp.mRight.mRemainingSteps);
}

class ResamplerKernels : public ::testing::TestWithParam<KernelCase> {
protected:
  // The sample rate factor is shared by the whole process, so TearDown sets 44100 again for the
  // tests that run after these.
  void SetUp() override { SetDspSampleRateFactor(48000); }
  void TearDown() override { SetDspSampleRateFactor(44100); }
};

// Repeats the comparison for each vector build, scenario, ramp setup and layout. The lambda
// returns nothing, so a failed ASSERT leaves the current build's run and not the whole test.
TEST_P(ResamplerKernels, MatchTheReferenceModel) {
  ForEachVectorBuild([&] {
    const KernelCase& kernel = GetParam();
    const TResampler& resampler = SharedResampler();
    for (const Scenario& scenario : Scenarios()) {
      // Ramping kernels skip the one-pole ramps while they all rest.
      const struct {
        const char* name;
        // A plain function pointer; the lambda below converts to it because it captures nothing.
        void (*set)(TResamplerState&);
      } ramps[] = {{"all ramps move", SetMovingRamps},
                   {"counted ramps move", SetMovingCountedRamps},
                   {"counted volume ramp moves alone", SetMovingCountedVolumeRamp},
                   {"right pan ramp moves", SetMovingRightPanRamp},
                   {"counted ramps move, volume rests at -0",
                    [](TResamplerState& state) {
                      SetMovingCountedRamps(state);
                      // Current and target are both -0, so this ramp rests, yet its sign can still
                      // reach the products. A bitwise comparison sees that where a comparison by
                      // value would not.
                      state.mVolumeRamp.SetCurrentAndTarget(-0.0f);
                    }}};
      // Counts through pairs of ramp setup and layout: setup / 2 picks the ramps and the lowest
      // bit the layout, so setup 5 is the third ramp setup with the oversampled layout.
      for (int setup = 0; setup < 2 * int(std::size(ramps)); ++setup) {
        const bool oversampled = setup % 2 != 0;
        SCOPED_TRACE(std::string(scenario.name) + (oversampled ? ", oversampled layout, " : ", ") +
                     ramps[setup / 2].name);
        TSampleData data(scenario.frames, kernel.stereo ? 2 : 1, uint32_t(scenario.frames));
        // The frames around the data that interpolation may read depend on the loop, so they are
        // filled for the same mode and limits that the state receives below.
        data.FillGuardFrames(scenario.loopMode, scenario.loopStart, scenario.loopEnd);

        TResamplerState state;
        data.Attach(state);
        state.mOversampling = oversampled;
        state.mLoopMode = scenario.loopMode;
        state.mLoopStart = scenario.loopStart;
        state.mLoopEnd = scenario.loopEnd;
        state.mLoopReleasePending = scenario.releasePending;
        // Scaling by 2^32 puts the whole frame into the upper half: 10.25 becomes frame 10 with
        // the fraction 0x40000000.
        state.mPosition = int64_t(std::llround(scenario.start * 4294967296.0));
        state.mBackwards = scenario.backwards;
        state.mStep = scenario.step;
        ramps[setup / 2].set(state);
        // Copied once the setup is complete. From here on the kernel advances one state and the
        // model the other, both reading the same sample data.
        TResamplerState expected = state;

        // Asks the kernel's state alone whether the voice has ended; ExpectSameState has already
        // compared that flag with the model's after the block before.
        for (size_t b = 0; b < scenario.blocks.size() && !state.mEndReached; ++b) {
          SCOPED_TRACE("block " + std::to_string(b));
          const int32_t frames = scenario.blocks[b];
          // The four spare frames leave room for the oversampled layout, which works in groups of
          // four: a block of 129 may fill 132. What neither side writes keeps its -7.
          std::vector<float> left(size_t(frames) + 4, -7.0f), right(left);
          std::vector<float> expectedLeft(left), expectedRight(left);

          const int32_t count =
              kernel.function(resampler, state, left.data(), right.data(), frames);
          const int32_t expectedCount =
              ResamplerReference::Kernel(resampler, expected, expectedLeft.data(),
                                         expectedRight.data(), frames, kernel.mode, kernel.ramping,
                                         kernel.stereo);
          ASSERT_EQ(count, expectedCount);
          // Covers the whole buffer, not just the counted frames, so writes beyond the count must
          // match the model as well.
          for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(SameValue(left[i], expectedLeft[i]))
                << "left frame " << i << ": " << left[i] << " != " << expectedLeft[i];
            ASSERT_TRUE(SameValue(right[i], expectedRight[i]))
                << "right frame " << i << ": " << right[i] << " != " << expectedRight[i];
          }
          ExpectSameState(state, expected);
          // A wrong state spoils the blocks after it, so the run stops at the first block that
          // differs instead of reporting the consequences.
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  });
}

// Names the instances after the kernels, so a single one can be chosen with a test filter.
INSTANTIATE_TEST_SUITE_P(All, ResamplerKernels, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Stated values of single frames and short runs

struct SingleVoice {
  // Sample data with a state already attached to it. The data member is declared first and
  // therefore outlives the state that plays it.
  explicit SingleVoice(int32_t frames, int channels = 1, uint32_t seed = 7)
      : data(frames, channels, seed) {
    data.Attach(state);
  }
  TSampleData data;
  TResamplerState state;
  // The buffers hold 512 frames, which limits what a test may ask for in one call.
  std::vector<float> left = std::vector<float>(512, -7.0f);
  std::vector<float> right = std::vector<float>(512, -7.0f);
};

TEST(ResamplerKernelValues, UnitStepOneShotCountsAllButTheLastFrame) {
  // Both directions pass the 50 frames once: from 0 up to 49, or from 49 down to 0.
  for (bool backwards : {false, true}) {
    SingleVoice voice(50);
    voice.state.mStep = Step(1.0);
    voice.state.mBackwards = backwards;
    voice.state.mPosition = backwards ? int64_t(49) << 32 : 0;
    const int32_t count = TResampler::RenderDirectSettledMono(voice.state, voice.left.data(),
                                                              voice.right.data(), 64);
    // The step taken after frame 49, or after frame 0 when running backwards, leaves the data. The
    // frame before that step is written but not counted, hence 49 of 50.
    EXPECT_EQ(count, 49) << backwards;
    EXPECT_TRUE(voice.state.mEndReached);
    const float* s = voice.data.Channel(0);
    // Every frame is written, the last one too, though it is not counted.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(voice.left[i], s[backwards ? 49 - i : i]) << i;
    EXPECT_EQ(voice.left[50], -7.0f);
  }
}

TEST(ResamplerKernelValues, InterpolationAtStatedFractions) {
  const TResampler& resampler = SharedResampler();
  SingleVoice voice(64);
  const float* s = voice.data.Channel(0);
  struct Case {
    TAudioTypes::TSampleInterpolationMode mode;
    uint32_t fraction;
    float expected;
  };
  // At one half the cubic weights are -1/16, 9/16, 9/16 and -1/16, which add up to 1. The fraction
  // 0x800fffff must give the same result as 0x80000000, so its lowest 20 bits have no influence.
  // Without interpolation even the largest fraction still plays frame 10.
  const Case cases[] = {
      {kLinear, 0u, s[10]},
      {kLinear, 0x80000000u, (s[11] - s[10]) * 0.5f + s[10]},
      {kLinear, 0x800fffffu, (s[11] - s[10]) * 0.5f + s[10]},
      {kCubic, 0u, s[10]},
      {kCubic, 0x80000000u, -0.0625f * s[9] + 0.5625f * s[10] + 0.5625f * s[11] + -0.0625f * s[12]},
      {kCubic, 0x800fffffu, -0.0625f * s[9] + 0.5625f * s[10] + 0.5625f * s[11] + -0.0625f * s[12]},
      {kNone, 0xffffffffu, s[10]},
  };
  for (const Case& c : cases) {
    // Frame 10 in the upper half and the fraction in the lower. It is set again for each case
    // because the render before has moved it on.
    voice.state.mPosition = (int64_t(10) << 32) | c.fraction;
    voice.state.mStep = Step(0.25);
    int32_t count = 0;
    float* l = voice.left.data();
    float* r = voice.right.data();
    if (c.mode == kNone) count = TResampler::RenderDirectSettledMono(voice.state, l, r, 1);
    if (c.mode == kLinear)
      count = TResampler::RenderLinearSettledMono(resampler, voice.state, l, r, 1);
    if (c.mode == kCubic)
      count = TResampler::RenderCubicSettledMono(resampler, voice.state, l, r, 1);
    EXPECT_EQ(count, 1);
    // Exact, so the expected expressions have to add their terms in the same order as the kernels.
    EXPECT_EQ(voice.left[0], c.expected) << int(c.mode) << " " << c.fraction;
    EXPECT_EQ(voice.right[0], c.expected) << int(c.mode) << " " << c.fraction;
  }
}

TEST(ResamplerKernelValues, DirectPlaysFramesTwiceAtHalfStepAndEverySecondAtDoubleStep) {
  SingleVoice voice(64);
  const float* s = voice.data.Channel(0);
  voice.state.mStep = Step(0.5);
  TResampler::RenderDirectSettledMono(voice.state, voice.left.data(), voice.right.data(), 8);
  // The positions run 0, 0.5, 1, 1.5, and their whole parts give frames 0, 0, 1, 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(voice.left[i], s[i / 2]) << i;
  // The first run has moved the position to frame 4, so it is set back before the next.
  voice.state.mPosition = 0;
  voice.state.mStep = Step(2.0);
  TResampler::RenderDirectSettledMono(voice.state, voice.left.data(), voice.right.data(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(voice.left[i], s[2 * i]) << i;
}

TEST(ResamplerKernelValues, SincOfAConstantIsTheConstantEverywhere) {
  const TResampler& resampler = SharedResampler();
  SingleVoice voice(100, 2);
  // Overwrites one frame before the data and two behind it as well, since interpolation near the
  // edges reads them and other values there would disturb the constant.
  for (int c = 0; c < 2; ++c)
    for (int i = -1; i <= 101; ++i) voice.data.Channel(c)[i] = 1000.0f;
  voice.state.mStep = Step(0.9137);
  // 108 steps of 0.9137 end near frame 98.7, still inside the 100 frames, so the full count is
  // due. The run therefore covers many fractions and both edges, where the sinc window is clamped.
  const int32_t count = TResampler::RenderSincSettledStereo(resampler, voice.state,
                                                           voice.left.data(), voice.right.data(),
                                                           108);
  EXPECT_EQ(count, 108);
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR(voice.left[i], 1000.0f, 0.02f) << i;
    EXPECT_NEAR(voice.right[i], 1000.0f, 0.02f) << i;
  }
}

TEST(ResamplerKernelValues, MonoSourceGivesIdenticalSidesOnlyForEqualGains) {
  const TResampler& resampler = SharedResampler();
  // Equal gains must give the same bytes on both sides. At half the right gain the sides have to
  // differ, which catches a kernel that copies left to right without looking at the gains.
  for (float rightGain : {1.0f, 0.5f}) {
    SingleVoice voice(200);
    voice.state.mStep = Step(1.113);
    voice.state.mRightGain = rightGain;
    TResampler::RenderCubicSettledMono(resampler, voice.state, voice.left.data(),
                                       voice.right.data(), 100);
    const bool same = std::memcmp(voice.left.data(), voice.right.data(), 100 * sizeof(float)) == 0;
    EXPECT_EQ(same, rightGain == 1.0f);
  }
}

// Settled kernels compute whole groups of four frames at once; each frame
// must come out as it does alone, near the data edges (clamped sinc windows)
// as well as inside.
TEST(ResamplerKernelValues, GroupsOfFramesMatchSingleFrames) {
  ForEachVectorBuild([&] {
    const TResampler& resampler = SharedResampler();
    for (const KernelCase& kernel : kKernels) {
      if (kernel.ramping) continue;
      for (bool backwards : {false, true}) {
        SCOPED_TRACE(std::string(kernel.name) + (backwards ? " backwards" : " forwards"));
        SingleVoice block(300, kernel.stereo ? 2 : 1, 5);
        // 120 steps of 1.37 cover about 164 frames, so neither direction reaches an end of the 300
        // frames and each call returns its full count.
        block.state.mStep = Step(1.37);
        block.state.mBackwards = backwards;
        // Forwards begins at frame 3 and backwards at 290, close enough to the edges for clamped
        // sinc windows. The odd fraction makes the interpolation weights take part from the first
        // frame on.
        block.state.mPosition = (backwards ? int64_t(290) << 32 : int64_t(3) << 32) + 0x12345678;
        // Changed on the left alone, so that exchanged sides would differ.
        block.state.mLeftGain = 0.75f;
        SingleVoice single(300, kernel.stereo ? 2 : 1, 5);
        single.state.mStep = block.state.mStep;
        single.state.mBackwards = backwards;
        single.state.mPosition = block.state.mPosition;
        single.state.mLeftGain = block.state.mLeftGain;

        constexpr int32_t kFrames = 120;
        ASSERT_EQ(kernel.function(resampler, block.state, block.left.data(), block.right.data(),
                                  kFrames),
                  kFrames);
        // One frame per call never fills a group of four, so this takes the single-frame path. Its
        // state carries the position from call to call.
        for (int32_t i = 0; i < kFrames; ++i) {
          ASSERT_EQ(kernel.function(resampler, single.state, single.left.data() + i,
                                    single.right.data() + i, 1),
                    1);
        }
        for (int32_t i = 0; i < kFrames; ++i) {
          ASSERT_TRUE(SameBits(block.left[size_t(i)], single.left[size_t(i)])) << i;
          ASSERT_TRUE(SameBits(block.right[size_t(i)], single.right[size_t(i)])) << i;
        }
        // Equal samples are not enough: both ways must also stop at the same position, or the next
        // block would start apart.
        EXPECT_EQ(block.state.mPosition, single.state.mPosition);
      }
    }
  });
}

// Ping-pong trajectories worked out by hand from the loop rule, on data
// whose every frame holds its own index, so the output is the list of frames
// played. Step 1.5 frames, sample of 12 frames.
TEST(ResamplerKernelValues, PingPongPlaysTheFramesWorkedOutByHand) {
  const TResampler& resampler = SharedResampler();
  // The blocks together produce the list of frames. The remaining fields describe what is left
  // after the last block, where a wrong turn shows even if the frames happen to agree.
  struct Case {
    const char* name;
    int32_t loopStart, loopEnd;
    double start;
    bool backwards;
    bool releasePending;
    std::vector<int32_t> blocks;
    std::vector<float> frames;  // played, in order
    int32_t lastCount;          // the count the last block returns
    bool ended;
    bool backwardsAfter;
    TAudioTypes::TLoopMode loopModeAfter;
  };
  // In the first case the positions are 2, 3.5, 5, 6.5, 8 and 9.5, whose whole parts are the first
  // six frames. Its first block has seven frames and so ends just after the turn, which means the
  // direction must carry over into the second. In the last case 3, 1.5 and 0 are played and the
  // next step falls below 0, so three frames are written and two counted.
  const Case cases[] = {
      // Turns once the index passes the loop end (8 and 9 are played), and
      // at the loop start once it reaches it (3 is played, below the loop).
      {"turns past the end and at the start", 4, 8, 2.0, false, false, {7, 11},
       {2, 3, 5, 6, 8, 9, 8, 6, 5, 3, 5, 6, 8, 9, 8, 6, 5, 3}, 11, false, false, kPingPong},
      // A loop that ends with the sample turns on its last frame, which is
      // played twice.
      {"turns on the last frame of the sample", 4, 12, 8.0, false, false, {12},
       {8, 9, 11, 11, 10, 8, 7, 5, 4, 5, 7, 8}, 12, false, false, kPingPong},
      // Released while playing backwards: leaves the loop at its start and
      // plays out through the loop end to the end of the sample; the frame
      // whose step ends the sample is written but not counted.
      {"released, leaves at its start", 4, 8, 7.0, true, true, {12},
       {7, 5, 4, 5, 7, 8, 10, 11}, 7, true, false, kOff},
      // Backwards before the loop was entered: runs out below frame 0.
      {"backwards before the loop", 4, 8, 3.0, true, false, {8}, {3, 1, 0}, 2, true, true,
       kPingPong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleVoice voice(12);
    // The frames just outside the data hold their own index too, so a read from there would appear
    // in the list as -1, 12 or 13.
    for (int i = -1; i <= 13; ++i) voice.data.Channel(0)[i] = float(i);
    TResamplerState& state = voice.state;
    // Render chooses the kernel from the state, so the mode is set here; without interpolation the
    // output is the plain frame number.
    state.mInterpolation = kNone;
    state.mLoopMode = kPingPong;
    state.mLoopStart = c.loopStart;
    state.mLoopEnd = c.loopEnd;
    state.mLoopReleasePending = c.releasePending;
    state.mPosition = int64_t(c.start * 4294967296.0);
    state.mBackwards = c.backwards;
    state.mStep = Step(1.5);
    std::vector<float> played;
    int32_t count = 0;
    for (int32_t frames : c.blocks) {
      ASSERT_FALSE(state.mEndReached);
      // Filled again for each block, because the loop below collects frames until it meets -7 and
      // would otherwise pick up the block before. No frame of the data holds that value.
      std::fill(voice.left.begin(), voice.left.end(), -7.0f);
      count = resampler.Render(state, voice.left.data(), voice.right.data(), frames);
      // Everything written, the uncounted last frame of an ended voice too.
      for (int32_t i = 0; i < frames && voice.left[size_t(i)] != -7.0f; ++i)
        played.push_back(voice.left[size_t(i)]);
    }
    EXPECT_EQ(played, c.frames);
    EXPECT_EQ(count, c.lastCount);
    EXPECT_EQ(state.mEndReached, c.ended);
    EXPECT_EQ(state.mBackwards, c.backwardsAfter);
    EXPECT_EQ(state.mLoopMode, c.loopModeAfter);
  }
}

TEST(ResamplerKernelValues, OversampledLayoutHoldsEachRampStepForFourFrames) {
  SingleVoice voice(400);
  // With constant data of 1 and no interpolation the output is the ramped gain itself.
  for (int i = -1; i <= 401; ++i) voice.data.Channel(0)[i] = 1.0f;
  voice.state.mOversampling = true;
  voice.state.mStep = Step(0.25);
  // Starting the fade from 0 keeps the gain rising throughout the short run.
  voice.state.mFadeRamp.mCurrent = 0.0f;
  const int32_t count = TResampler::RenderDirectRampingMono(voice.state, voice.left.data(),
                                                            voice.right.data(), 30);
  // The count is rounded up to whole groups of four, so 30 becomes 32 and the buffers must have
  // room for it.
  EXPECT_EQ(count, 32);
  for (int g = 0; g < 8; ++g) {
    for (int j = 1; j < 4; ++j) EXPECT_EQ(voice.left[4 * g + j], voice.left[4 * g]) << g;
    // Group 0 has no predecessor. Each later group must be louder than the last frame of the group
    // before, so the ramp takes one step per group.
    if (g > 0) {
      EXPECT_GT(voice.left[4 * g], voice.left[4 * g - 1]) << g;
    }
  }
}

}  // namespace

}  // namespace velmora
