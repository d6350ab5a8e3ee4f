/*
 * Checks the buffer routines against plain scalar loops, then the peak followers, the
 * floating-point mode scopes, the load meter and the start-up of the audio base. The element-wise
 * checks go through one helper, which fills four buffers with repeatable data, runs the routine on
 * them and a scalar loop on copies, and compares the bytes. The other tests use guard samples and
 * hand-computed values. Tests that change the processor's floating-point control register, or shut
 * the audio base down, put it back at the end, because that state outlives the test.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/AudioBase.h"
#include "audio_io/AudioTestSupport.h"
#include "audio_io/BufferOperations.h"
#include "audio_io/VectorLibrary.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/VACombDelayLinePool.h"

namespace velmora {

namespace {

// Sizes around the vector widths and the 64-frame block, at offsets that
// break every alignment.
constexpr int32_t kSizes[] = {0, 1, 3, 7, 8, 31, 32, 33, 64, 128, 256, 1027};
constexpr int32_t kOffsets[] = {0, 1, 3};

// Uses a linear congruential generator, so equal seeds give equal samples. The shift leaves a
// value below 2^24, which keeps the remainder non-negative; it lands in 0 to 80000, becomes -40000
// to 40000, and the factor widens that to about 54800 either way. The samples can thus pass both
// 16-bit limits, which the clipping check needs.
std::vector<float> Signal(size_t count, uint32_t seed) {
  std::vector<float> values(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    values[i] = float(int32_t(seed >> 8) % 80001 - 40000) * 1.37f;
  }
  return values;
}

// Runs a routine and its scalar reference on the same data in the audio
// mode and compares the outputs bit for bit.
void ExpectEqualToReference(const std::string& name,
                            const std::function<void(std::vector<float>&, std::vector<float>&,
                                                     std::vector<float>&, std::vector<float>&, int32_t)>& routine,
                            const std::function<void(std::vector<float>&, std::vector<float>&,
                                                     std::vector<float>&, std::vector<float>&, int32_t)>& reference) {
  for (int32_t size : kSizes) {
    for (int32_t offset : kOffsets) {
      // Eight spare elements cover the largest shift used in the lambdas, 5 in the copy check. The
      // offset only lengthens the vectors; the start addresses come from the shifts in the
      // lambdas, which receive the bare size.
      std::vector<float> a = Signal(size_t(size + offset + 8), 1);
      std::vector<float> b = Signal(size_t(size + offset + 8), 2);
      std::vector<float> c = Signal(size_t(size + offset + 8), 3);
      std::vector<float> d = Signal(size_t(size + offset + 8), 4);
      std::vector<float> ra = a, rb = b, rc = c, rd = d;
      routine(a, b, c, d, size);
      {
        // The reference needs the mode too, since without it a subnormal result could survive here
        // that the routine flushes to zero. The routine above is called outside this scope and has
        // to set the mode itself.
        TScopedAudioFloatingPointMode mode;
        reference(ra, rb, rc, rd, size);
      }
      // Whole vectors are compared, spare elements included, so a stray write next to the asked
      // range fails as well as a wrong result. Comparing bytes also tells -0.0 from 0.0.
      EXPECT_EQ(0, std::memcmp(a.data(), ra.data(), a.size() * sizeof(float))) << name << " " << size;
      EXPECT_EQ(0, std::memcmp(b.data(), rb.data(), b.size() * sizeof(float))) << name << " " << size;
      EXPECT_EQ(0, std::memcmp(c.data(), rc.data(), c.size() * sizeof(float))) << name << " " << size;
      EXPECT_EQ(0, std::memcmp(d.data(), rd.data(), d.size() * sizeof(float))) << name << " " << size;
    }
  }
}

// Adds from first to last and multiplies by the rounded reciprocal. The measuring test compares
// with EXPECT_EQ, so a change of rounding here, such as dividing instead, can make it fail. A
// count of zero or less gives 0.0 and avoids 1 / 0.
float ReferenceMean(const float* values, int32_t count) {
  if (count <= 0) return 0.0f;
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) sum += values[i];
  return sum * (1.0f / float(count));
}

using TBuffers = std::vector<float>;

TEST(BufferOperationsTest, ElementWiseRoutinesEqualScalarLoops) {
  ExpectEqualToReference(
      "add", [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) { AddFloatBuffer(a.data() + 1, b.data() + 3, n); },
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        for (int32_t i = 0; i < n; ++i) b[size_t(i + 3)] += a[size_t(i + 1)];
      });
  ExpectEqualToReference(
      "add stereo",
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        AddStereoFloatBuffers(a.data(), b.data(), c.data() + 1, d.data() + 2, n);
      },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
          c[size_t(i + 1)] += a[size_t(i)];
          d[size_t(i + 2)] += b[size_t(i)];
        }
      });
  // A host may hand one buffer for both sides.
  ExpectEqualToReference(
      "add stereo into one buffer",
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers&, int32_t n) {
        AddStereoFloatBuffers(a.data(), b.data(), c.data(), c.data(), n);
      },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers&, int32_t n) {
        // Finishing a before b gives (c + a) + b for each element. A routine that loaded both
        // destinations before storing either would lose what a added.
        for (int32_t i = 0; i < n; ++i) c[size_t(i)] += a[size_t(i)];
        for (int32_t i = 0; i < n; ++i) c[size_t(i)] += b[size_t(i)];
      });
  ExpectEqualToReference(
      "scale", [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) { ScaleFloatBuffer(a.data(), b.data() + 1, n, 0.3f); },
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        for (int32_t i = 0; i < n; ++i) b[size_t(i + 1)] = a[size_t(i)] * 0.3f;
      });
  ExpectEqualToReference(
      "scale stereo",
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        ScaleStereoFloatBuffers(a.data(), b.data(), c.data(), d.data(), n, -1.7f);
      },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
          c[size_t(i)] = a[size_t(i)] * -1.7f;
          d[size_t(i)] = b[size_t(i)] * -1.7f;
        }
      });
  ExpectEqualToReference(
      "scale in place",
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        // The two calls overlap on a: for a size of 3, a[0] is scaled by 1.5 alone, a[1] and a[2]
        // by 0.7 and then 1.5, and a[3] by 0.7 alone. The reference keeps this order because the
        // rounding depends on it.
        ScaleFloatBufferInPlace(a.data() + 1, n, 0.7f);
        ScaleStereoFloatBuffersInPlace(a.data(), b.data() + 2, n, 1.5f);
      },
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        for (int32_t i = 0; i < n; ++i) a[size_t(i + 1)] *= 0.7f;
        for (int32_t i = 0; i < n; ++i) {
          a[size_t(i)] *= 1.5f;
          b[size_t(i + 2)] *= 1.5f;
        }
      });
  ExpectEqualToReference(
      "mix",
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        MixStereoWithGain(a.data(), b.data(), c.data(), d.data(), n, 0.25f);
        // Accumulates on what the first call left in c and d. With d shifted by 3, d[3] takes b[3]
        // * 0.25 first and b[0] * -2.0 second, so merging the two reference loops into one would
        // change the order of rounding.
        MixStereoWithGains(a.data() + 1, b.data(), c.data(), d.data() + 3, n, 0.5f, -2.0f);
      },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
          c[size_t(i)] += a[size_t(i)] * 0.25f;
          d[size_t(i)] += b[size_t(i)] * 0.25f;
        }
        for (int32_t i = 0; i < n; ++i) {
          c[size_t(i)] += a[size_t(i + 1)] * 0.5f;
          d[size_t(i + 3)] += b[size_t(i)] * -2.0f;
        }
      });
  ExpectEqualToReference(
      "sum scaled", [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers&, int32_t n) { SumToScaledBuffer(a.data(), b.data() + 1, c.data(), n); },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers&, int32_t n) {
        // The factor is close to 1 / 65534: two samples of 32767 add up to 65534, and 65534 *
        // 32769 = 2147483646 falls just short of 2147483648. Full scale on both inputs therefore
        // gives almost exactly 1.0.
        for (int32_t i = 0; i < n; ++i) c[size_t(i)] = (a[size_t(i)] + b[size_t(i + 1)]) * float(32769.0 / 2147483648.0);
      });
  ExpectEqualToReference(
      "clip",
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        ClipToInt16Range(a.data() + 1, n);
        ClipStereoToInt16Range(a.data(), b.data(), n);
      },
      [](TBuffers& a, TBuffers& b, TBuffers&, TBuffers&, int32_t n) {
        const auto clip = [](float& v) { v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v); };
        for (int32_t i = 0; i < n; ++i) clip(a[size_t(i + 1)]);
        for (int32_t i = 0; i < n; ++i) {
          clip(a[size_t(i)]);
          clip(b[size_t(i)]);
        }
      });
  ExpectEqualToReference(
      "copy and clear",
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        CopyStereoFloatBuffers(a.data(), b.data() + 1, c.data() + 2, d.data(), n);
        // The order matters: the stereo copy above reads b before this line overwrites it from its
        // sixth element on, and a is cleared only after both copies have read it.
        CopyFloatBuffer(a.data(), b.data() + 5, n);
        ZeroFloatBuffer(a.data() + 1, n);
        ZeroStereoFloatBuffers(c.data() + 3, d.data() + 1, n / 2);
      },
      [](TBuffers& a, TBuffers& b, TBuffers& c, TBuffers& d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
          c[size_t(i + 2)] = a[size_t(i)];
          d[size_t(i)] = b[size_t(i + 1)];
        }
        for (int32_t i = 0; i < n; ++i) b[size_t(i + 5)] = a[size_t(i)];
        for (int32_t i = 0; i < n; ++i) a[size_t(i + 1)] = 0.0f;
        for (int32_t i = 0; i < n / 2; ++i) c[size_t(i + 3)] = d[size_t(i + 1)] = 0.0f;
      });
}

TEST(BufferOperationsTest, MeasuringRoutinesGiveTheMeansOfTheirSources) {
  for (int32_t size : kSizes) {
    const TBuffers left = Signal(size_t(size) + 1, 7);
    const TBuffers right = Signal(size_t(size) + 1, 8);
    const float meanLeft = ReferenceMean(left.data(), size);
    const float meanRight = ReferenceMean(right.data(), size);
    float mean = -1.0f, other = -1.0f;
    MeanOfFloatBuffer(left.data(), size, &mean);
    EXPECT_EQ(mean, meanLeft) << size;
    MeanOfStereoFloatBuffers(left.data(), right.data(), size, &mean, &other);
    EXPECT_EQ(mean, meanLeft);
    EXPECT_EQ(other, meanRight);

    TBuffers copyLeft(size_t(size) + 1, 9.0f), copyRight(size_t(size) + 1, 9.0f);
    CopyStereoAndMeasure(left.data(), right.data(), copyLeft.data(), copyRight.data(), size, &mean, &other);
    EXPECT_EQ(mean, meanLeft);
    EXPECT_EQ(other, meanRight);
    EXPECT_EQ(0, std::memcmp(copyLeft.data(), left.data(), sizeof(float) * size_t(size)));
    EXPECT_EQ(copyLeft[size_t(size)], 9.0f);

    TBuffers scaledLeft = left, scaledRight = right;
    ScaleStereoInPlaceAndMeasure(scaledLeft.data(), scaledRight.data(), size, 0.5f, &mean, &other);
    // Halving is exact for these samples, so the mean of the scaled ones equals the halved mean
    // bit for bit. A factor such as 0.3 would round each sample and could need a tolerance.
    EXPECT_EQ(mean, meanLeft * 0.5f);
    EXPECT_EQ(other, meanRight * 0.5f);
    if (size > 0) {
      EXPECT_EQ(scaledLeft[0], left[0] * 0.5f);
    }

    TBuffers unitLeft(size_t(size) + 1, 0.5f), unitRight(size_t(size) + 1, -0.25f);
    TBuffers int16Left(size_t(size) + 1), int16Right(size_t(size) + 1);
    ScaleStereoToInt16AndMeasure(unitLeft.data(), unitRight.data(), int16Left.data(), int16Right.data(), size,
                                 &mean, &other);
    EXPECT_EQ(mean, size > 0 ? 0.5f * 32767.0f : 0.0f);
    EXPECT_EQ(other, size > 0 ? -0.25f * 32767.0f : 0.0f);
    if (size > 0) {
      EXPECT_EQ(int16Left[size_t(size) - 1], 0.5f * 32767.0f);
    }
  }
}

TEST(BufferOperationsTest, EdgeValuesOfTheRoutines) {
  float clip[] = {-32768.0f, 32767.0f, 40000.0f, -40000.0f, 12.5f};
  ClipToInt16Range(clip, 5);
  EXPECT_EQ(std::vector<float>(clip, clip + 5), (std::vector<float>{-32768.0f, 32767.0f, 32767.0f, -32768.0f, 12.5f}));

  const float full[] = {32767.0f};
  float scaled = 0.0f;
  SumToScaledBuffer(full, full, &scaled, 1);
  EXPECT_NEAR(scaled, 1.0f, 1e-4f);

  float pair[] = {-0.0f, -3.5f};
  AbsFloat2(pair);
  EXPECT_FALSE(std::signbit(pair[0]));
  EXPECT_EQ(pair[1], 3.5f);

  // Results below the normal range are flushed in the audio mode, and the
  // caller's mode is left as it was.
  const uint32_t callers = _mm_getcsr();
  // In this register bit 15 flushes subnormal results to zero and bit 6 reads subnormal inputs as
  // zero; 0x8040 is both together. They are cleared first, so that the flush checked below can
  // only come from the routine's own mode.
  _mm_setcsr(callers & ~0x8040u);
  const float tiny[] = {1.0e-30f};
  float product = 1.0f;
  ScaleFloatBuffer(tiny, &product, 1, 1.0e-10f);
  // 1e-30 * 1e-10 is 1e-40, below the smallest normal float of about 1.18e-38. Without the flush
  // the product would be a nonzero subnormal.
  EXPECT_EQ(product, 0.0f);
  EXPECT_EQ(_mm_getcsr(), callers & ~0x8040u);
  _mm_setcsr(callers);

  double doubles[256];
  for (double& value : doubles) value = 1.5;
  ZeroDoubleBlocks128(doubles, doubles + 128);
  EXPECT_EQ(doubles[0], 0.0);
  EXPECT_EQ(doubles[255], 0.0);
  double copied[3] = {};
  const double source[3] = {1.0, 2.0, 3.0};
  CopyDoubleBuffer(source, copied, 3);
  EXPECT_EQ(copied[2], 3.0);
  ZeroDoubleBuffer(copied, 2);
  EXPECT_EQ(copied[1], 0.0);
  EXPECT_EQ(copied[2], 3.0);
}

// Only +0.0 everywhere counts as cleared: a -0.0, a value far down the
// subnormals or one in the last place of an odd-length tail does not.
TEST(BufferOperationsTest, AClearedBufferHoldsOnlyPositiveZeros) {
  struct TCase {
    int32_t mCount;
    int32_t mPlace;  // -1: nothing written
    float mValue;
    bool mCleared;
  };
  // Places count from the start of the buffer: 39 is 32 + 7, the last lane of the first eight in
  // the second thirty-two-sample step, and 66 is the last sample of 67, in the tail after two
  // whole steps. 1.0e-45f rounds to the smallest subnormal, which a float comparison takes for
  // zero while subnormal inputs are read as zero.
  const TCase cases[] = {
      {0, -1, 0.0f, true},        {67, -1, 0.0f, true},   {67, 66, -0.0f, false},
      {67, 0, 1.0e-45f, false},   {64, 31, 0.5f, false},  {67, 66, 0.0f, true},
      // Lanes of a sixteen-sample part, and a buffer shorter than one.
      {48, 21, -0.0f, false},     {48, 42, 2.0f, false},  {16, 15, -0.0f, false},
      {15, 14, 3.0f, false},      {48, -1, 0.0f, true},
      // The last lane of each eight of a thirty-two-sample step, and the
      // tail after whole steps.
      {64, 39, -0.0f, false},     {64, 47, 1.0f, false},  {64, 63, -0.0f, false},
      {96, 95, 1.0e-45f, false},  {40, 32, 4.0f, false},  {40, 39, -0.0f, false},
      {31, 30, 1.0f, false},      {96, -1, 0.0f, true},
  };
  for (const TCase& c : cases) {
    // At least two elements, so that a count of zero still has a sample before the guard. The
    // places in the table lie below their counts, so the guard is not overwritten.
    std::vector<float> buffer(size_t(std::max(c.mCount, 1)) + 1, 0.0f);
    // Past the count: never read.
    buffer.back() = 1.0f;
    if (c.mPlace >= 0) buffer[size_t(c.mPlace)] = c.mValue;
    EXPECT_EQ(IsFloatBufferCleared(buffer.data(), c.mCount), c.mCleared) << c.mCount << " " << c.mPlace;
  }
}

// Many buffers cleared in one call: each given one exactly over its count
// (whole 64-sample steps, ragged lengths and long ones take different
// stores), a null one passed over, the samples around each untouched.
TEST(BufferOperationsTest, ZeroingManyBuffersClearsEachGivenOneExactly) {
  // Samples kept on each side to reveal stray writes. Nine floats are 36 bytes, so in 16-byte
  // aligned storage the offsets 0, 1 and 3 put the start 4, 8 and 0 bytes past a 16-byte boundary.
  constexpr int32_t kGuard = 9;
  for (const int32_t count : {0, 1, 7, 63, 64, 65, 128, 200, 8128, 8192, 8256}) {
    for (const int32_t offset : {0, 1, 3}) {
      std::vector<std::vector<float>> memory;
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        memory.push_back(Signal(size_t(count + offset + 2 * kGuard), seed));
      }
      const std::vector<std::vector<float>> before = memory;
      // A null one, one given twice, one aligned differently, and the last
      // past the count given.
      float* const buffers[6] = {memory[0].data() + kGuard + offset, nullptr,
                                 memory[1].data() + kGuard + offset, memory[1].data() + kGuard + offset,
                                 memory[2].data() + kGuard,          memory[3].data() + kGuard + offset};
      ZeroFloatBuffers(buffers, 5, count);
      for (size_t m = 0; m < memory.size(); ++m) {
        // Where the cleared range of each vector starts: memory[3] has none, as it lies beyond the
        // five pointers passed, and memory[2] was given without the offset. With a count of 7 and
        // an offset of 3, samples 12 to 18 of memory[0] must be cleared.
        const int32_t start = m == 3 ? -1 : kGuard + (m == 2 ? 0 : offset);
        for (int32_t i = 0; i < int32_t(memory[m].size()); ++i) {
          const bool cleared = start >= 0 && i >= start && i < start + count;
          const float expected = cleared ? 0.0f : before[m][size_t(i)];
          ASSERT_EQ(std::bit_cast<uint32_t>(memory[m][size_t(i)]), std::bit_cast<uint32_t>(expected))
              << "count " << count << " offset " << offset << " buffer " << m << " sample " << i;
        }
      }
    }
  }
}

// Real and imaginary parts are interleaved. The inputs are small multiples of 0.25 and 0.5, so the
// products and sums are exact in a float and the byte comparison holds for any order of
// operations. At offset 0 the first pair is (-3.25, -2.25) times (1, 1.5), which adds 0.125 to the
// real part and -7.125 to the imaginary one.
TEST(BufferOperationsTest, ComplexValues) {
  for (int32_t count : {1, 8, 9, 10, 33}) {
    for (int32_t offset : {0, 1}) {
      alignas(16) float a[2 * 40 + 4];
      alignas(16) float b[2 * 40 + 4];
      alignas(16) float accumulator[2 * 40 + 4];
      for (int i = 0; i < 2 * 40 + 4; ++i) {
        a[i] = float(i % 7) - 3.25f;
        b[i] = float(i % 5) * 0.5f + 1.0f;
        accumulator[i] = float(i);
      }
      float expected[2 * 40 + 4];
      std::memcpy(expected, accumulator, sizeof(expected));
      for (int32_t i = 0; i < count; ++i) {
        const float* x = a + offset + 2 * i;
        const float* y = b + 2 * i;
        expected[offset + 2 * i] += x[0] * y[0] - x[1] * y[1];
        expected[offset + 2 * i + 1] += x[0] * y[1] + x[1] * y[0];
      }
      VectorComplexMultiplyAccumulate(a + offset, b, accumulator + offset, count);
      EXPECT_EQ(0, std::memcmp(expected, accumulator, sizeof(expected))) << count << " at " << offset;
    }
  }

  std::vector<float> real = Signal(8192, 11);
  std::vector<float> imaginary = Signal(8192, 12);
  std::vector<float> magnitudes(8193, -1.0f);
  ComplexMagnitude8192(real.data(), imaginary.data(), magnitudes.data());
  for (size_t i = 0; i < 8192; ++i) {
    ASSERT_EQ(magnitudes[i], std::sqrt(real[i] * real[i] + imaginary[i] * imaginary[i])) << i;
  }
  EXPECT_EQ(magnitudes[8192], -1.0f);
}

// The followers as described: sample by sample, or in aligned groups of
// four for long blocks.
void ReferencePeaks(const float* samples, int32_t count, float fallTime, float& fast, float& slow) {
  // The fall time is in samples: a level halves over that many silent ones, and the fast level
  // falls ten times as quickly. A group of four counts as one step with its largest sample and the
  // fall of four samples. Its result can differ from four single steps, so this function has to
  // split a block exactly as the routine does for the comparison to hold.
  const float hold = float(std::pow(0.5, 1.0 / fallTime));
  const float peak = float(std::pow(0.5, 1.0 / (0.1 * fallTime)));
  const float hold4 = float(std::pow(0.5, 4.0 / fallTime));
  const float peak4 = float(std::pow(0.5, 4.0 / (0.1 * fallTime)));
  const auto follow = [&](float level, float h, float p) {
    slow = level > slow ? level : slow * h;
    fast = level > fast ? level : fast * p;
  };
  int32_t i = 0;
  if (count >= 32) {
    // Single steps until the address is a multiple of 16, at most three for a float pointer. With
    // a start 4 bytes past the boundary, a count of 33 gives 3 single steps, 7 groups of four and
    // 2 single steps in the last loop.
    for (; (reinterpret_cast<uintptr_t>(samples + i) & 15u) != 0; ++i) follow(std::fabs(samples[i]), hold, peak);
    for (; i + 4 <= count; i += 4) {
      float m = 0.0f;
      for (int j = 0; j < 4; ++j) m = std::max(m, std::fabs(samples[i + j]));
      follow(m, hold4, peak4);
    }
  }
  for (; i < count; ++i) follow(std::fabs(samples[i]), hold, peak);
  // Applied once, after the whole block: infinity, NaN or a level above 1310680 becomes 32767, and
  // a level under 0.0001 becomes 0, so a long silence ends at exact zero.
  for (float* level : {&fast, &slow}) {
    if (!std::isfinite(*level) || *level > 1310680.0f) *level = 32767.0f;
    else if (*level < 0.0001f) *level = 0.0f;
  }
}

TEST(BufferOperationsTest, PeakFollowersFallAtTheirRates) {
  // A held level of 1.0 halves in T silent samples, the peak in T / 10.
  float fast = 1.0f, slow = 1.0f;
  const float silence = 0.0f;
  for (int i = 0; i < 4410; ++i) TrackPeakWithRelease(&silence, 1, 44100.0f, &fast, &slow);
  EXPECT_NEAR(fast, 0.5f, 1e-3f);
  for (int i = 4410; i < 44100; ++i) TrackPeakWithRelease(&silence, 1, 44100.0f, &fast, &slow);
  EXPECT_NEAR(slow, 0.5f, 1e-3f);
  EXPECT_NEAR(fast, 0.0009765625f, 1e-5f);  // ten halvings

  alignas(16) float samples[1030];
  for (int i = 0; i < 1030; ++i) samples[i] = float((i * 7919) % 2001 - 1000) * (i < 500 ? 20.0f : 0.01f);
  for (int32_t count : {5, 31, 32, 33, 1027}) {
    for (int32_t offset : {0, 1, 2, 3}) {
      float fastPeak = 100.0f, slowPeak = 50.0f;
      float expectedFast = 100.0f, expectedSlow = 50.0f;
      TrackPeakWithRelease(samples + offset, count, 2205.0f, &fastPeak, &slowPeak);
      ReferencePeaks(samples + offset, count, 2205.0f, expectedFast, expectedSlow);
      EXPECT_EQ(fastPeak, expectedFast) << count << " at " << offset;
      EXPECT_EQ(slowPeak, expectedSlow) << count << " at " << offset;
    }
  }

  const float loud[] = {std::numeric_limits<float>::infinity()};
  TrackPeakWithRelease(loud, 1, 100.0f, &fast, &slow);
  EXPECT_EQ(fast, 32767.0f);
  EXPECT_EQ(slow, 32767.0f);
}

// Scopes nest: the inner ones, the buffer operations' among them, leave
// the register as the outer one set it, and the outer one gives the
// caller's back. Another thread's scope is its own.
TEST(BufferOperationsTest, NestedModeScopesLeaveTheRegisterToTheOuterOne) {
  const uint32_t callers = _mm_getcsr();
  const uint32_t plain = callers & ~0x8040u;
  _mm_setcsr(plain);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      TScopedAudioFloatingPointMode outer;
      const uint32_t held = _mm_getcsr();
      EXPECT_EQ(held & 0x8040u, AudioFloatingPointModeMask());
      {
        TScopedAudioFloatingPointMode inner;
        std::vector<float> values(8, 1.0f);
        // 1.0 * 0.5 is exact and raises none of the register's sticky exception flags. An inexact
        // product could set one, and the whole register is compared with the held value below.
        ScaleFloatBufferInPlace(values.data(), 8, 0.5f);
        EXPECT_EQ(values[7], 0.5f);
        EXPECT_EQ(_mm_getcsr(), held);
      }
      EXPECT_EQ(_mm_getcsr(), held);
      std::thread other([plain] {
        _mm_setcsr(plain);
        {
          TScopedAudioFloatingPointMode mode;
          EXPECT_EQ(_mm_getcsr() & 0x8040u, AudioFloatingPointModeMask());
        }
        EXPECT_EQ(_mm_getcsr(), plain);
      });
      other.join();
    }
    EXPECT_EQ(_mm_getcsr(), plain);
  }
  _mm_setcsr(callers);
}

// The average spans 256 block loads and is given in percent, cut to one decimal. A load is the
// time spent divided by the block's duration: 441 frames at 44100 Hz last 10 ms, so 5 ms are a
// load of 0.5, and 0.5 / 256 = 0.195 % reads as 0.1.
TEST(DspLoadMeterTest, LoadsAndTheirAverage) {
  TDspLoadMeter meter;
  EXPECT_EQ(meter.AveragePercent(), 0.0f);
  meter.AddBlock(441, 44100, 5.0f);  // 0.5 of the block's time
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 0.1f);  // 0.5 / 256 in percent, cut
  meter.Reset();
  meter.AddBlock(441, 44100, 50.0f);  // 5.0, limited to 4.0
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 1.5f);  // 4.0 / 256 = 1.5625 %
  meter.AddBlock(0, 44100, 50.0f);
  meter.AddBlock(-3, 44100, 50.0f);
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 1.5f);

  meter.Reset();
  for (int i = 0; i < 256; ++i) meter.AddBlock(1000, 1000000, 0.123456f);
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 12.3f);
  for (int i = 0; i < 256; ++i) meter.AddBlock(1000, 1000000, 2.0f);
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 99.9f);
  meter.Reset();
  meter.Start();
  // 1 % / 256 is about 0.004 %, cut to 0.0. The result stays 0.0 while the total is under 256 ms,
  // so the test does not depend on how fast the machine is.
  meter.Stop(44100, 44100, 10.0f);  // a second's block: 10 ms and the little since Start
  EXPECT_FLOAT_EQ(meter.AveragePercent(), 0.0f);

  const float values[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 1.0e8f, -1.0e8f, 0.5f};
  // The expected value fixes the order of addition: four running sums, joined from left to right,
  // then the ninth value. Floats near 1e8 are 8 apart, so this order gives 16.5 / 9, while adding
  // straight through would give 24.5 / 9.
  EXPECT_EQ(TDspLoadMeter::MeanOfFloats(values, 9),
            ((1.0f + 5.0f) + (2.0f + 6.0f) + (3.0f + 1.0e8f) + (4.0f + -1.0e8f) + 0.5f) / 9.0f);
  EXPECT_EQ(TDspLoadMeter::MeanOfFloats(values, 0), 0.0f);
}

TEST(AudioBaseTest, StartUpLogsTheProcessorAndPreparesTheDspLibrary) {
  // The test program started the audio base as the plug-in does.
  char line[64];
  snprintf(line, sizeof(line), "IPP: Detected CPU type: 0x%x", VectorProcessorType());
  EXPECT_NE(AudioTest::LogText().find(line), std::string::npos);
  EXPECT_TRUE(VectorProcessorFeatures() & kVectorFeatureSse2);
  EXPECT_EQ(DspBufferRoutines().mCopyFloatBuffer, VectorDspBufferRoutines().mCopyFloatBuffer);
  EXPECT_EQ(DspBufferRoutines().mEnterFlushToZeroMode, &EnterAudioFloatingPointMode);
  EXPECT_EQ(DspBufferRoutines().mComplexMultiplyAccumulate, &VectorComplexMultiplyAccumulate);
  EXPECT_NE(TVACombFilterDelayLineAllocator::Instance(), nullptr);
  EXPECT_NEAR(ExpCurveLookup(0.5), 9.0 / 99.0, 1e-4);

  // Shutting down must drop the delay line pool and bring the plain routines back. The base is
  // started again because the program goes on using it; the checks in between are EXPECTs, so a
  // failing one does not skip the restart.
  ShutdownAudioBase();
  EXPECT_EQ(TVACombFilterDelayLineAllocator::Instance(), nullptr);
  EXPECT_EQ(DspBufferRoutines().mCopyFloatBuffer, PlainDspBufferRoutines().mCopyFloatBuffer);
  InitializeAudioBase();
  EXPECT_NE(TVACombFilterDelayLineAllocator::Instance(), nullptr);

  // The seam's guard is the audio mode.
  const uint32_t callers = _mm_getcsr();
  _mm_setcsr(callers & ~0x8040u);
  {
    TFlushToZeroScope mode;
    EXPECT_EQ(_mm_getcsr() & 0x8040u, AudioFloatingPointModeMask());
  }
  EXPECT_EQ(_mm_getcsr(), callers & ~0x8040u);
  _mm_setcsr(callers);
}

}  // namespace

}  // namespace velmora
