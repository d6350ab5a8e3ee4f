/*
 * Checks how a resampler voice keeps its place: what a reset leaves, when its ramps rest, when a
 * run of frames meets an end or a loop edge, and where the voice stands afterwards. Positions and
 * steps are signed 32.32 fixed point, so frames are written as multiples of kFrame and rates go
 * through Step(). The boundary and loop-entry calls look ahead from the current position, while
 * Advance moves it and may turn the direction. mLoopEntered ties them together: a voice reversed
 * after entering its loop stays in it, one reversed before it runs off the start. Only the last
 * test renders audio, to compare skipping with playing.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "ResamplerReference.h"
#include "ResamplerTestSupport.h"
#include "dsp/library/BufferRoutines.h"

namespace velmora {

namespace {

using ResamplerTest::kFrame;
using ResamplerTest::Step;
using enum TAudioTypes::TLoopMode;

// The fields are first moved off their idle values, ramps included, so the expectations below can
// hold only if Reset really writes them.
TEST(ResamplerState, ResetLeavesAnIdleVoice) {
  TResamplerState state;
  state.mInterpolation = TAudioTypes::TSampleInterpolationMode::kSinc;
  state.mVolume = 0.25f;
  state.mLoopMode = kPingPong;
  state.mLoopEntered = true;
  state.mPosition = 99 * kFrame;
  ResamplerTest::SetMovingRamps(state);
  state.Reset();

  EXPECT_EQ(state.mInterpolation, TAudioTypes::TSampleInterpolationMode::kCubic);
  EXPECT_EQ(state.mVolume, 1.0f);
  EXPECT_EQ(state.mLeftGain, 1.0f);
  EXPECT_EQ(state.mRightGain, 1.0f);
  EXPECT_EQ(state.mLoopMode, kOff);
  EXPECT_EQ(state.mPosition, 0);
  EXPECT_EQ(state.mStep, 0);
  EXPECT_FALSE(state.mLoopEntered);
  EXPECT_EQ(state.mFadeRamp.mCurrent, 1.0f);
  // The fade step is 1/64, four times the 1/256 of the volume ramp below, so at rest the two
  // differ only in speed.
  EXPECT_EQ(state.mFadeRamp.mStep, 0.015625f);
  EXPECT_EQ(state.mVolumeRamp.mTarget, 1.0f);
  EXPECT_EQ(state.mVolumeRamp.mStep, 0.00390625f);
  EXPECT_EQ(state.mModulationVolumeRamp.mValue, 1.0f);
  EXPECT_EQ(state.mPanRamp.mPanValue, 0.5f);
  EXPECT_EQ(state.mPanRamp.mLeft.mCurrent, 1.0f);
  EXPECT_EQ(state.mModulationPanRamp.mPanValue, 0.5f);
  EXPECT_EQ(state.mModulationPanRamp.mRight.mValue, 1.0f);
  EXPECT_TRUE(state.AreRampsSettled());
}

// Each row changes one thing on a single-channel voice, so a wrong answer points at one condition.
TEST(ResamplerState, MonoOutputNeedsAMonoCentredSettledVoice) {
  struct Case {
    const char* name;
    void (*change)(TResamplerState&);
    bool mono;
  };
  // 0.5 is the centre of the pan, so 0.4 and 0.6 count as panned even when set at once with
  // nothing left to move. A moving volume ramp keeps the output mono because it has one value for
  // both sides, whereas a pan ramp holds a left and a right.
  const Case cases[] = {
      {"idle mono voice", [](TResamplerState&) {}, true},
      {"stereo data", [](TResamplerState& s) { s.mNumChannels = 2; }, false},
      {"unequal gains", [](TResamplerState& s) { s.mRightGain = 0.5f; }, false},
      {"pan ramp moving", [](TResamplerState& s) { s.mPanRamp.mLeft.mCurrent = 0.5f; }, false},
      {"panned away", [](TResamplerState& s) { s.mPanRamp.SetPanningImmediately(0.4f); }, false},
      {"modulation pan moving",
       [](TResamplerState& s) { s.mModulationPanRamp.mRight.SetTarget(0.5f, 10); }, false},
      {"modulation panned away",
       [](TResamplerState& s) { s.mModulationPanRamp.SetPanningImmediately(0.6f); }, false},
      {"volume ramp moving", [](TResamplerState& s) { s.mVolumeRamp.mCurrent = 0.5f; }, true},
  };
  for (const Case& c : cases) {
    TResamplerState state;
    state.mNumChannels = 1;
    c.change(state);
    EXPECT_EQ(state.IsMonoOutput(), c.mono) << c.name;
  }
}

TEST(ResamplerState, RampsCountAsSettledUntilOneStepStillMovesThem) {
  TResamplerState state;
  EXPECT_TRUE(state.AreRampsSettled());
  // The remaining distance of 0.001 times the 1/64 step is about 1.6e-5, far above the float
  // spacing just below 1, so one more step still changes the value.
  state.mFadeRamp.mCurrent = 0.999f;
  EXPECT_FALSE(state.AreRampsSettled());
  state.mFadeRamp.mCurrent = 1.0f;
  // A counted ramp is judged by its own pending move: two frames remain on the way from 1 to 0, so
  // the voice is unsettled although the fade is back at rest.
  state.mModulationVolumeRamp.SetTarget(0.0f, 2);
  EXPECT_FALSE(state.AreRampsSettled());
}

// A one-pole ramp resting at its target counts as settled exactly when one
// step with the rate factor leaves it bit for bit unchanged: a step that
// turns -0 into +0, or infinity or an overflowing scaled step into NaN, is
// a move.
TEST(ResamplerState, RestingRampsAreSettledExactlyWhenAStepLeavesThemUnchanged) {
  // Factor 2, so that a step near the float range overflows when scaled.
  SetDspSampleRateFactor(22050);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float largest = std::numeric_limits<float>::max();
  const float smallest = std::numeric_limits<float>::denorm_min();
  // Covers signed zeros, two denormals (1e-40f and the smallest one), infinities, the range limits
  // and NaN, where adding a zero distance may not give the same bits back.
  const float values[] = {1.0f, 0.25f,    0.0f,     -0.0f, 1e-40f, smallest,
                          inf,  -inf,     largest, -largest, nan};
  // Around the largest step the resting test lets through, and NaN.
  const float steps[] = {0.00390625f, 1e30f, std::nextafter(1e30f, inf), 3e38f, inf, nan};
  // Captureless lambdas used as plain function pointers: each returns a reference into the state
  // it is given, so the same table serves the new state built for every combination.
  TRampable<float>& (*const ramps[])(TResamplerState&) = {
      [](TResamplerState& s) -> TRampable<float>& { return s.mVolumeRamp; },
      [](TResamplerState& s) -> TRampable<float>& { return s.mFadeRamp; },
      [](TResamplerState& s) -> TRampable<float>& { return s.mPanRamp.mLeft; },
      [](TResamplerState& s) -> TRampable<float>& { return s.mPanRamp.mRight; }};
  // The audio thread runs with denormals read and written as zero: a step
  // then moves a denormal current to zero.
  for (const bool flushToZero : {false, true}) {
    // The optional lets the scope be opened on the second pass only; it lives until that pass
    // ends, so it covers the ramp setup as well as the queries.
    std::optional<TFlushToZeroScope> flushing;
    if (flushToZero) flushing.emplace();
    for (size_t r = 0; r < std::size(ramps); ++r) {
      for (const float value : values) {
        // With the factor of 2, a step of 3e38 scales to 6e38, past the float maximum of about
        // 3.4e38, and becomes infinite. Infinity times the zero distance to the target is NaN, so
        // even a ramp on its target then counts as moving.
        for (const float step : steps) {
          // A new state leaves the other ramps at rest, so the answer for the whole voice must
          // equal that of the one ramp under test.
          TResamplerState state;
          TRampable<float>& ramp = ramps[r](state);
          ramp.SetCurrentAndTarget(value);
          ramp.SetStep(step);
          // Values are traced as hex bits because printed floats would not tell NaN patterns or
          // neighbouring steps apart.
          SCOPED_TRACE(testing::Message()
                       << "ramp " << r << ", value bits " << std::hex
                       << std::bit_cast<uint32_t>(value) << ", step bits "
                       << std::bit_cast<uint32_t>(step)
                       << (flushToZero ? ", flushing to zero" : ""));
          const bool settled = ramp.IsSettled(DspSampleRateFactor());
          EXPECT_EQ(state.AreRampsSettled(), settled);
          // The answer without the rate factor, where the bits give one, agrees.
          const TResamplerState::TRampsAnswer bits = state.RampsByBits();
          // kAskFactor means the bits alone cannot decide, so there is no answer to compare; the
          // other answers must match exactly.
          if (bits != TResamplerState::TRampsAnswer::kAskFactor) {
            EXPECT_EQ(bits == TResamplerState::TRampsAnswer::kSettled, settled);
          }
        }
      }
    }
  }
  // A held voice's ramps rest: answered from the bits alone.
  EXPECT_EQ(TResamplerState().RampsByBits(), TResamplerState::TRampsAnswer::kSettled);
  // The factor is set outside the voice state and outlasts this test, so it is put back for
  // whatever runs next.
  SetDspSampleRateFactor(44100);
}

// From frame 90 of 100, nine frames land on 99, which is still playable, and ten land on 100,
// which counts as a crossing.
TEST(ResamplerState, BoundaryTestCountsReachingTheBoundary) {
  TResamplerState state;
  state.mNumFrames = 100;
  state.mStep = Step(1.0);
  state.mPosition = 90 * kFrame;
  EXPECT_FALSE(state.WouldCrossBoundary(9));
  EXPECT_TRUE(state.WouldCrossBoundary(10));
  state.mLoopMode = kForward;
  state.mLoopStart = 20;
  state.mLoopEnd = 95;
  // The loop end at 95 now replaces the sample end as the nearest boundary: 90 + 5 reaches it
  // exactly.
  EXPECT_TRUE(state.WouldCrossBoundary(5));
  // Backwards the loop start is the boundary: 90 - 69 = 21 stays clear, 90 - 70 = 20 touches it
  // and counts.
  state.mBackwards = true;
  EXPECT_FALSE(state.WouldCrossBoundary(69));
  EXPECT_TRUE(state.WouldCrossBoundary(70));
  // Absurd block lengths saturate instead of wrapping round.
  state.mStep = TResamplerState::kMaxStep;
  // The voice still runs backwards here, so the move must saturate at the low end of the range.
  EXPECT_TRUE(state.WouldCrossBoundary(0x7fffffff));
}

// A move past the 64-bit range in either direction, by the product or by
// the sum, saturates: wrapped round it would land back inside the sample.
TEST(ResamplerState, BoundaryTestSaturatesMovesPastThePositionRange) {
  constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    int64_t position;
    int64_t step;
    bool backwards;
    int32_t frames;
    bool crossing;
  };
  // The product rows overflow in step times frames, the sum rows only when the move is added. In
  // "forward sum" the position is one frame below the maximum and moves two; wrapped, it would
  // turn negative and seem to lie before the end. The last rows fix the edges without a loop:
  // frame 0 and frame 99 are still playable, so 50 - 50 and 50 + 49 do not cross, but 50 - 51 = -1
  // does.
  const Case cases[] = {
      {"forward product", 50 * kFrame, TResamplerState::kMaxStep, false, 0x7fffffff, true},
      {"backward product", 50 * kFrame, TResamplerState::kMaxStep, true, 0x7fffffff, true},
      {"forward sum", kHighest - kFrame, Step(1.0), false, 2, true},
      {"backward sum", kLowest + kFrame, Step(1.0), true, 2, true},
      {"backward to the first frame", 50 * kFrame, Step(1.0), true, 50, false},
      {"backward past the first frame", 50 * kFrame, Step(1.0), true, 51, true},
      {"forward to the last frame", 50 * kFrame, Step(1.0), false, 49, false},
  };
  for (const Case& c : cases) {
    TResamplerState state;
    state.mNumFrames = 100;
    state.mPosition = c.position;
    state.mStep = c.step;
    state.mBackwards = c.backwards;
    EXPECT_EQ(state.WouldCrossBoundary(c.frames), c.crossing) << c.name;
  }
}

TEST(ResamplerState, LoopIsEnteredWhenThePlayedRangeReachesIt) {
  TResamplerState state;
  state.mNumFrames = 100;
  state.mStep = Step(1.0);
  state.mLoopMode = kForward;
  state.mLoopStart = 40;
  state.mLoopEnd = 60;
  // From frame 0 the voice gets to 39, one short of the loop start; 40 frames reach it, and
  // reaching is enough.
  state.UpdateLoopEntered(39);
  EXPECT_FALSE(state.mLoopEntered);
  state.UpdateLoopEntered(40);
  EXPECT_TRUE(state.mLoopEntered);

  // The flag is cleared by hand, otherwise the entry recorded above would hide the backward case.
  // Going backwards the loop is entered at its end: 70 - 9 = 61 is outside, 70 - 10 = 60 is in.
  state.mLoopEntered = false;
  state.mPosition = 70 * kFrame;
  state.mBackwards = true;
  state.UpdateLoopEntered(9);
  EXPECT_FALSE(state.mLoopEntered);
  state.UpdateLoopEntered(10);
  EXPECT_TRUE(state.mLoopEntered);
}

// The kernels' one-pass test of a piece gives the answers of the boundary
// test and the loop entry, and leaves a piece that reaches a boundary as it
// found it (the whole kernel then runs both).
TEST(ResamplerState, OnePassPieceTestAgreesWithTheBoundaryTestAndTheLoopEntry) {
  struct Case {
    const char* name;
    TAudioTypes::TLoopMode loopMode;
    int32_t loopStart, loopEnd;
    int64_t start;  // frame
    bool backwards;
    int32_t frames;
  };
  // The rows come in pairs around an edge where possible. In the forward loop 40 to 60, starting
  // at 10, 29 frames stop at 39, 30 enter at 40 and 50 arrive at the end, which is a boundary. A
  // loop end of 160 exceeds the 100 frames of data and a loop of 40 to 40 has no length, so in
  // both rows only the sample end counts.
  const Case cases[] = {
      {"one-shot clear", kOff, 0, 0, 10, false, 80},
      {"one-shot to the end", kOff, 0, 0, 10, false, 90},
      {"one-shot backwards clear", kOff, 0, 0, 50, true, 50},
      {"one-shot backwards past the start", kOff, 0, 0, 50, true, 51},
      {"forward loop short of it", kForward, 40, 60, 10, false, 29},
      {"forward loop entered", kForward, 40, 60, 10, false, 30},
      {"forward loop to its end", kForward, 40, 60, 10, false, 50},
      {"backward loop entered backwards", kBackward, 40, 60, 70, true, 10},
      {"backward loop to its start", kBackward, 40, 60, 70, true, 30},
      {"ping-pong inside", kPingPong, 20, 80, 30, false, 40},
      {"ping-pong past its end", kPingPong, 20, 80, 30, false, 51},
      {"loop past the data plays as none", kForward, 40, 160, 10, false, 80},
      {"empty loop plays as none", kPingPong, 40, 40, 10, false, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TResamplerState state;
    state.mNumFrames = 100;
    state.mStep = Step(1.0);
    state.mLoopMode = c.loopMode;
    state.mLoopStart = c.loopStart;
    state.mLoopEnd = c.loopEnd;
    state.mPosition = c.start * kFrame;
    state.mBackwards = c.backwards;
    // Copied before any call, so both routes start from the same position and the same cleared
    // loop flag.
    TResamplerState separate = state;
    const bool crossing = separate.WouldCrossBoundary(c.frames);
    separate.UpdateLoopEntered(c.frames);

    int64_t moved = 0;
    // An assertion rather than an expectation, since the checks below use the moved position this
    // call delivers.
    ASSERT_TRUE(state.MovesWithin64Bits(c.frames, moved));
    // The shift drops the fraction and keeps the sign, so a move past the start reads as -1.
    EXPECT_EQ(moved >> 32, c.start + (c.backwards ? -c.frames : c.frames));
    EXPECT_EQ(state.EnterLoopIfClear(moved), !crossing);
    // On a crossing the flag must still be false as it began, even where the separate route has
    // set it, as in "forward loop to its end".
    EXPECT_EQ(state.mLoopEntered, crossing ? false : separate.mLoopEntered);
  }
}

// One row for Advance: the voice before the move, then the expected result. The expected frame is
// signed because a voice that runs off the start may end below zero, as with 5 - 7 = -2.
struct AdvanceCase {
  const char* name;
  TAudioTypes::TLoopMode loopMode;
  int32_t loopStart, loopEnd;
  int64_t start;  // frame
  bool backwards;
  bool entered;
  double step;
  int32_t frames;
  // Expected:
  bool ended;
  int64_t frame;
  bool backwardsAfter;
};

// N = 100 everywhere.
const AdvanceCase kAdvanceCases[] = {
    {"inside the sample", kOff, 0, 0, 10, false, false, 1.0, 50, false, 60, false},
    {"off, forward to the end", kOff, 0, 0, 90, false, false, 1.0, 10, true, 100, false},
    {"off, backwards through frame 0", kOff, 0, 0, 5, true, false, 1.0, 7, true, -2, true},
    {"forward loop, exactly on its end", kForward, 20, 60, 50, false, false, 1.0, 10, false, 20,
     false},
    {"forward loop, remainder wrap", kForward, 10, 20, 15, false, false, 1.0, 27, false, 12, false},
    {"forward loop, reversed after entering", kForward, 20, 60, 30, true, true, 1.0, 15, false, 25,
     false},
    {"forward loop, reversed before it", kForward, 20, 60, 10, true, false, 1.0, 11, true, -1,
     true},
    {"backward loop, past its end", kBackward, 20, 60, 55, false, false, 1.0, 12, false, 53, true},
    {"backward loop, below its start", kBackward, 20, 60, 25, true, true, 2.0, 5, false, 55, true},
    {"backward loop, before it", kBackward, 20, 60, 10, true, false, 1.0, 12, true, -2, true},
    {"backward loop ending at the sample end", kBackward, 20, 100, 95, false, false, 1.0, 5, false,
     99,
     true},
    {"ping-pong, on its end does not turn", kPingPong, 20, 60, 50, false, false, 1.0, 10, false, 60,
     false},
    {"ping-pong, past its end", kPingPong, 20, 60, 50, false, false, 1.0, 15, false, 55, true},
    {"ping-pong, past its end and back", kPingPong, 20, 60, 50, false, false, 1.0, 55, false, 25,
     false},
    {"ping-pong, turn at its start", kPingPong, 20, 60, 30, true, true, 1.0, 13, false, 23, false},
    {"ping-pong, start and back again", kPingPong, 20, 60, 30, true, true, 1.0, 53, false, 57,
     true},
    {"ping-pong, before it", kPingPong, 20, 60, 10, true, false, 1.0, 11, true, 0, true},
    {"ping-pong landing on the sample end", kPingPong, 20, 100, 90, false, false, 1.0, 10, false,
     99,
     true},
    {"empty loop plays as none", kForward, 50, 50, 90, false, false, 1.0, 10, true, 100, false},
    {"loop beyond the data plays as none", kForward, 50, 150, 90, false, false, 1.0, 10, true, 100,
     false},
};

// The overshoot beyond a loop edge is folded back by the loop length. Forward loop 10 to 20: 15 +
// 27 = 42 is 22 past the start, remainder 2, so frame 12. Ping-pong 20 to 60: 50 + 55 = 105 is 45
// past the end; 40 of it runs back to the start and the last 5 go forwards to 25. A turn landing
// on frame 100 is held at 99, the last one with data.
TEST(ResamplerState, AdvanceFollowsTheRemainderRule) {
  for (const AdvanceCase& c : kAdvanceCases) {
    TResamplerState state;
    state.mNumFrames = 100;
    state.mLoopMode = c.loopMode;
    state.mLoopStart = c.loopStart;
    state.mLoopEnd = c.loopEnd;
    state.mLoopEntered = c.entered;
    state.mBackwards = c.backwards;
    state.mStep = Step(c.step);
    // The small fraction shows whether a wrap or a turn disturbs the low 32 bits.
    state.mPosition = c.start * kFrame + 0x1234;
    // Starts out true so that the check below also proves that Advance clears the flag when the
    // voice goes on.
    state.mEndReached = true;
    EXPECT_EQ(state.Advance(c.frames), c.ended) << c.name;
    EXPECT_EQ(state.mEndReached, c.ended) << c.name;
    EXPECT_EQ(TResamplerState::FrameIndex(state.mPosition), c.frame) << c.name;
    // The steps are whole frames, so the fraction must come through unchanged, even after a turn:
    // whole frames are mirrored, the fraction is carried over.
    EXPECT_EQ(state.mPosition & 0xffffffff, 0x1234) << c.name;
    EXPECT_EQ(state.mBackwards, c.backwardsAfter) << c.name;
  }
}

TEST(ResamplerState, AdvanceByNothingMovesNothing) {
  TResamplerState state;
  state.mNumFrames = 100;
  state.mStep = Step(1.0);
  state.mPosition = 10 * kFrame;
  // Zero and negative counts leave the position alone but still clear a stale end flag.
  for (int32_t frames : {0, -5}) {
    state.mEndReached = true;
    EXPECT_FALSE(state.Advance(frames));
    EXPECT_FALSE(state.mEndReached);
    EXPECT_EQ(state.mPosition, 10 * kFrame);
  }
}

// The skip path and the kernels wrap differently but end a voice in the
// same block.
TEST(ResamplerState, AdvanceEndsInTheBlockWhereRenderingEnds) {
  struct Case {
    const char* name;
    TAudioTypes::TLoopMode loopMode;
    int32_t loopStart, loopEnd;
    double start;
    bool backwards;
    double step;
  };
  // The looped rows start at 250 and run backwards, away from the loop at 300, so they never enter
  // it and end at the sample start like a one-shot.
  const Case cases[] = {
      {"one-shot forward", kOff, 0, 0, 0.0, false, 1.37},
      {"one-shot backward", kOff, 0, 0, 999.5, true, 0.73},
      {"forward loop reversed before it", kForward, 300, 600, 250.0, true, 0.91},
      {"backward loop reversed before it", kBackward, 300, 600, 250.0, true, 1.9},
      {"ping-pong reversed before it", kPingPong, 300, 600, 250.0, true, 1.1},
  };
  const TResampler& resampler = ResamplerTest::SharedResampler();
  for (const Case& c : cases) {
    ResamplerReference::TSampleData data(1000, 1, 5);
    TResamplerState rendered;
    data.Attach(rendered);
    rendered.mLoopMode = c.loopMode;
    rendered.mLoopStart = c.loopStart;
    rendered.mLoopEnd = c.loopEnd;
    rendered.mBackwards = c.backwards;
    rendered.mStep = Step(c.step);
    rendered.mPosition = int64_t(c.start * 4294967296.0);
    // Taken once the setup is complete, so the rendered and the skipped voice begin identical.
    TResamplerState skipped = rendered;
    std::vector<float> left(100), right(100);
    int renderedEnd = -1, skippedEnd = -1;
    // Forty blocks of 100 frames are ample: the slowest row needs about 999.5 / 0.73 = 1370
    // frames, ending in the fourteenth block. Each voice stops being moved once its end block is
    // known.
    for (int block = 0; block < 40 && (renderedEnd < 0 || skippedEnd < 0); ++block) {
      if (renderedEnd < 0) {
        resampler.Render(rendered, left.data(), right.data(), 100);
        if (rendered.mEndReached) renderedEnd = block;
      }
      if (skippedEnd < 0 && skipped.Advance(100)) skippedEnd = block;
    }
    // Without this check two voices that never ended would both hold -1 and pass the comparison
    // below.
    EXPECT_GE(renderedEnd, 0) << c.name;
    EXPECT_EQ(skippedEnd, renderedEnd) << c.name;
  }
}

}  // namespace

}  // namespace velmora
