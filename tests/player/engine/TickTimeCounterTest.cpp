#include <gtest/gtest.h>

#include "player/engine/TickTimeCounter.h"

namespace velmora {

namespace {

// 44.1 kHz, the current timing.
void SetUpNew(TTickTimeCounter& counter, float tempo, int32_t linesPerBeat, int32_t ticksPerLine,
              const bool* shuffle = nullptr, const int32_t* amounts = nullptr) {
  counter.Setup(true, ticksPerLine, linesPerBeat, tempo, tempo, false, 44100, shuffle, amounts);
}

TEST(TickTimeCounter, LinesAndTicksOfTheCurrentTiming) {
  TTickTimeCounter counter;
  SetUpNew(counter, 120.0f, 4, 12);
  EXPECT_DOUBLE_EQ(counter.FramesPerLine(), 5512.5);
  EXPECT_DOUBLE_EQ(counter.FramesPerTick(), 459.375);
  EXPECT_DOUBLE_EQ(counter.StraightFramesPerLine(), 5512.5);
  EXPECT_EQ(counter.FramesToNextTick(), 460);
  EXPECT_EQ(counter.TimingLinesPerBeat(), 4);

  // Ticks end where their fractional lengths add up to; the total counts
  // only while playing.
  counter.Update(true, 460);
  EXPECT_EQ(counter.Tick(), 1);
  EXPECT_DOUBLE_EQ(counter.FramePosition(), 0.625);
  EXPECT_EQ(counter.FramesToNextTick(), 459);
  counter.Update(false, 459);
  EXPECT_EQ(counter.Tick(), 2);
  EXPECT_EQ(counter.TotalFrames(), 460);
  for (int i = 2; i < 12; ++i) {
    counter.Update(true, counter.FramesToNextTick());
  }
  EXPECT_EQ(counter.Tick(), 0);
  EXPECT_LT(counter.FramePosition(), 1.0);
}

TEST(TickTimeCounter, OlderTimingTicksAndLinesPerBeat) {
  TTickTimeCounter counter;
  counter.Setup(false, 6, 4, 125.0f, 125.0f, false, 44100, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(counter.FramesPerTick(), 882.0);
  EXPECT_DOUBLE_EQ(counter.FramesPerLine(), 6 * 882.0);

  struct TCase {
    int32_t mTicks;
    bool mAdjust;
    int32_t mLinesPerBeat;
  };
  const TCase cases[] = {{1, true, 24}, {2, true, 12}, {3, true, 8}, {4, true, 4},
                         {2, false, 4}, {1, false, 4}, {12, true, 4}};
  for (const TCase& c : cases) {
    counter.Setup(false, c.mTicks, 4, 125.0f, 125.0f, c.mAdjust, 44100, nullptr, nullptr);
    EXPECT_EQ(counter.TimingLinesPerBeat(), c.mLinesPerBeat) << c.mTicks << " " << c.mAdjust;
  }
}

TEST(TickTimeCounter, ShuffleLengthensAndShortensThePairsOfSteps) {
  bool shuffle = true;
  int32_t amounts[4] = {30, 60, 15, 0};
  TTickTimeCounter counter;
  SetUpNew(counter, 120.0f, 4, 12, &shuffle, amounts);
  struct TCase {
    int32_t mLine;
    double mFactor;
  };
  // Lines 0 and 1 share the first amount, 2 and 3 the second, 4 and 5 the
  // third; at 4 lines per beat the cycle repeats after four pairs.
  const TCase cases[] = {{0, 1.2}, {1, 0.8}, {2, 1.4}, {3, 0.6}, {4, 1.1},
                         {5, 0.9}, {6, 1.0}, {8, 1.2}, {-1, 1.2}};
  for (const TCase& c : cases) {
    counter.SetPosition(c.mLine);
    EXPECT_NEAR(counter.FramesPerLine(), c.mFactor * 5512.5, 1e-9) << c.mLine;
    EXPECT_DOUBLE_EQ(counter.StraightFramesPerLine(), 5512.5);
    EXPECT_NEAR(counter.GrooveFactor(), c.mFactor, 1e-12) << c.mLine;
  }
  // The switch off: straight lines, while a line's factor is still known.
  shuffle = false;
  counter.SetPosition(0);
  EXPECT_DOUBLE_EQ(counter.FramesPerLine(), 5512.5);
  EXPECT_NEAR(counter.GrooveFactorAt(1, 4), 0.8, 1e-12);

  // Six lines per beat step by two lines.
  shuffle = true;
  SetUpNew(counter, 120.0f, 6, 12, &shuffle, amounts);
  EXPECT_NEAR(counter.GrooveFactorAt(0, 6), 1.2, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(1, 6), 1.2, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(2, 6), 0.8, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(4, 6), 1.4, 1e-12);

  // The older timing with three ticks per line leaves every odd line
  // straight.
  counter.Setup(false, 3, 4, 125.0f, 125.0f, false, 44100, &shuffle, amounts);
  EXPECT_NEAR(counter.GrooveFactorAt(0, 4), 1.2, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(1, 4), 1.0, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(2, 4), 0.8, 1e-12);
  counter.Setup(false, 6, 4, 125.0f, 125.0f, false, 44100, &shuffle, amounts);
  EXPECT_NEAR(counter.GrooveFactorAt(1, 4), 0.8, 1e-12);
  EXPECT_NEAR(counter.GrooveFactorAt(2, 4), 1.4, 1e-12);
}

// The frames to the next tick round up to whole frames: a tick that ends
// on a whole frame takes exactly that many, any fraction beyond one more;
// a counter without tempo has no tick to wait for.
TEST(TickTimeCounter, FramesToTheNextTickRoundUpToWholeFrames) {
  struct TCase {
    bool mNewTiming;
    float mTempo;
    double mPosition;
    int32_t mFrames;
  };
  const TCase cases[] = {
      {true, 120.0f, 0.0, 460},      {true, 120.0f, 0.375, 459},   {true, 120.0f, 0.5, 459},
      {true, 120.0f, 459.0, 1},      {true, 120.0f, 459.375, 460}, {true, 120.0f, 459.5, 460},
      {false, 125.0f, 0.0, 882},     {false, 125.0f, 881.5, 1},    {false, 125.0f, 882.0, 882},
      {false, 125.0f, 100.25, 782},  {false, 125.0f, 5000.0, 292}, {true, 0.0f, 0.0, 0},
  };
  for (const TCase& c : cases) {
    TTickTimeCounter counter;
    counter.Setup(c.mNewTiming, 12, 4, c.mTempo, c.mTempo, false, 44100, nullptr, nullptr);
    counter.SetFramePosition(c.mPosition);
    EXPECT_EQ(counter.FramesToNextTick(), c.mFrames)
        << (c.mNewTiming ? "new" : "old") << " timing, tempo " << c.mTempo << ", at " << c.mPosition;
  }
}

TEST(TickTimeCounter, PositionsInTheLine) {
  TTickTimeCounter counter;
  SetUpNew(counter, 120.0f, 4, 12);
  counter.SetFramePosition(1.0e9);
  EXPECT_EQ(counter.Tick(), 11);
  EXPECT_DOUBLE_EQ(counter.FramePosition(), 5512.0 - 11 * 459.375);
  counter.SetFramePosition(-5.0);
  EXPECT_EQ(counter.Tick(), 0);
  EXPECT_DOUBLE_EQ(counter.FramePosition(), 0.0);

  // Half a line is an eighth of a beat at 4 lines per beat.
  counter.SetTickProgress(0.125);
  EXPECT_EQ(counter.Tick(), 6);
  EXPECT_DOUBLE_EQ(counter.BeatPosition(), 0.125);
  EXPECT_DOUBLE_EQ(counter.BeatProgress(), 0.125);

  TTickTimeCounter copy(counter);
  EXPECT_EQ(copy.Tick(), 6);
  EXPECT_DOUBLE_EQ(copy.FramesPerLine(), counter.FramesPerLine());
  EXPECT_EQ(copy.SampleRate(), 44100);
}

TEST(TickTimeCounter, ATempoChangePastTheTickStartsTheLineAgain) {
  TTickTimeCounter counter;
  SetUpNew(counter, 120.0f, 4, 12);
  counter.SetFramePosition(2 * 459.375 + 400.0);
  SetUpNew(counter, 120.0f, 4, 12);
  EXPECT_EQ(counter.Tick(), 2);
  SetUpNew(counter, 240.0f, 4, 12);
  EXPECT_EQ(counter.Tick(), 0);
  EXPECT_DOUBLE_EQ(counter.FramePosition(), 0.0);
  EXPECT_DOUBLE_EQ(counter.FramesPerTick(), 229.6875);
}

}  // namespace

}  // namespace velmora
