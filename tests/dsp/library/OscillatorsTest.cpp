/*
 * Steps the oscillators one sample at a time and compares them with shapes computed directly. The
 * wavetable oscillator moves through static tables of 1024 entries, the square of the second kind
 * is judged by its distance from the edges of the wave, and the chorus oscillator by a long run
 * against std::sin. A sample is read before the phase advances, so the first result belongs to the
 * starting phase.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Oscillators.h"

namespace velmora {

namespace {

using DspTest::kPi;

TEST(WavetableOscillatorTest, IncrementAndPhaseOffset) {
  TWavetableOscillator oscillator(44100.0);
  oscillator.SetFrequency(441.0);
  // 441 / 44100 of a 1024 entry table is 10.24 entries per sample; 90 of 360 degrees is 256
  // entries.
  EXPECT_NEAR(oscillator.Increment(), 10.24, 1e-12);
  oscillator.SetPhase(90.0);
  EXPECT_EQ(oscillator.PhaseOffset(), 256.0);
  // A quarter period ahead: the sine starts at its peak.
  EXPECT_NEAR(oscillator.Next(), 1.0, 1e-12);
  EXPECT_NEAR(oscillator.Next(), std::sin(2.0 * kPi * (256.0 + 10.24) / 1024.0), 1e-4);
}

TEST(WavetableOscillatorTest, TablesHaveTheirShapes) {
  // No oscillator is made here, so the test has the static tables built itself.
  TWavetableOscillator::BuildTables();
  const double* saw = TWavetableOscillator::Table(3);
  EXPECT_EQ(saw[0], -1.0);
  EXPECT_EQ(saw[1023], 1.0);
  const double* triangle = TWavetableOscillator::Table(1);
  EXPECT_EQ(triangle[0], 0.0);
  EXPECT_EQ(triangle[256], 1.0);
  EXPECT_EQ(triangle[512], 0.0);
  EXPECT_EQ(triangle[768], -1.0);
  const double* curved = TWavetableOscillator::Table(2);
  EXPECT_EQ(curved[0], -1.0);
  EXPECT_NEAR(curved[512], 1.0, 1e-15);
  const double* square = TWavetableOscillator::Table(4);
  EXPECT_EQ(square[511], 1.0);
  EXPECT_EQ(square[512], -1.0);
}

TEST(WavetableOscillatorTest, InterpolatesAndWrapsAcrossTheTableEnd) {
  TWavetableOscillator oscillator(1024.0);
  oscillator.SetWaveform(3);
  oscillator.SetFrequency(300.5);  // 300.5 table samples per output sample.
  double position = 0.0;
  for (int n = 0; n < 50; ++n) {
    const double whole = std::floor(position);
    // The mask wraps the index and its neighbour, so entry 1023 blends into entry 0: at 1023.5 the
    // saw would read halfway from 1 to -1, which is 0.
    const int i = int(whole) & 1023;
    const double* saw = TWavetableOscillator::Table(3);
    const double expected = saw[i] + (position - whole) * (saw[(i + 1) & 1023] - saw[i]);
    EXPECT_NEAR(oscillator.Next(), expected, 1e-12) << n;
    position = std::fmod(position + 300.5, 1024.0);
  }
}

TEST(WavetableOscillatorTest, NegativePhasesReadBehindTheStartWithoutAStep) {
  // -90 degrees puts the read 256 table samples behind the position, so
  // that fractional reads land below 0 until the position passes 256.
  TWavetableOscillator oscillator(44100.0);
  oscillator.SetFrequency(441.0);
  oscillator.SetPhase(-90.0);
  // At n = 0 the read is at -256, the trough of the sine; it is still negative at n = 24, where it
  // is -10.24.
  for (int n = 0; n < 40; ++n)
    EXPECT_NEAR(oscillator.Next(), std::sin(2.0 * kPi * (n * 10.24 - 256.0) / 1024.0), 1e-4) << n;
}

TEST(PolyBlepOscillatorTest, SquareIsCorrectedOnlyNearItsEdges) {
  TPolyBlepOscillator oscillator(44100.0);
  oscillator.SetWaveform(TPolyBlepOscillator::kSquare);
  oscillator.SetFrequency(441.0);  // dt = 0.01
  ASSERT_NEAR(oscillator.Dt(), 0.01, 1e-15);
  for (int n = 0; n < 300; ++n) {
    double t = n * 0.01;
    t -= std::floor(t);
    const double value = oscillator.Next();
    // The wave jumps at 0, 0.5 and 1, and 1.0 - t catches samples just before the wrap.
    const double edgeDistance = std::min({t, std::fabs(t - 0.5), 1.0 - t});
    // Samples off the plain levels must lie within one step of an edge; 1e-9 absorbs the rounding
    // of n x 0.01.
    if (std::fabs(value) < 1.0 - 1e-9) {
      EXPECT_LT(edgeDistance, 0.01 + 1e-9) << n;
    }
  }
}

TEST(PolyBlepOscillatorTest, SawAndSineAndReset) {
  TPolyBlepOscillator oscillator(48000.0);
  oscillator.SetFrequency(1000.0);
  oscillator.SetWaveform(TPolyBlepOscillator::kSine);
  for (int n = 0; n < 20; ++n)
    EXPECT_NEAR(oscillator.Next(), std::sin(2.0 * kPi * n / 48.0), 1e-5) << n;
  oscillator.Reset();
  oscillator.SetWaveform(TPolyBlepOscillator::kSaw);
  // The first sample after Reset sits on the wrap, where the jump is smoothed, so it is skipped.
  oscillator.Next();
  // Away from the wrap the saw is the plain ramp 2t - 1.
  EXPECT_NEAR(oscillator.Next(), 2.0 / 48.0 - 1.0, 1e-12);
}

TEST(ChorusLfoTest, FollowsTheSineOfItsPhase) {
  const double w = 2.0 * kPi * 0.37 / 44100.0, phase = 1.1;
  TChorusLfo lfo;
  lfo.Setup(w, phase);
  // One second of it: the recursion gathers only rounding error.
  for (int n = 0; n < 44100; ++n)
    ASSERT_NEAR(lfo.Next(), std::sin(phase + n * w), 1e-7) << n;
  TChorusLfo still;
  // With no step per sample the recursion must hold its starting value.
  still.Setup(0.0, 0.5);
  for (int n = 0; n < 10; ++n) EXPECT_NEAR(still.Next(), std::sin(0.5), 1e-15);
}

}  // namespace

}  // namespace velmora
