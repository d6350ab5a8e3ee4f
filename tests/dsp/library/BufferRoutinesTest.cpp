/*
 * Runs the buffer routines on small known inputs, with values past the count to catch overruns. It
 * also checks that a scope object switches denormal flushing on and off, and that an installed
 * routine table takes over the calls until it is removed.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <vector>

#include "dsp/library/BufferRoutines.h"

namespace velmora {

namespace {

TEST(BufferRoutinesTest, PlainLoopsDoTheirWork) {
  std::vector<float> left(37, 1.0f), right(37, -2.0f), copy(37, 0.0f);
  CopyFloatBuffer(right.data(), copy.data(), 37);
  EXPECT_EQ(copy, right);
  ZeroStereoFloatBuffers(left.data(), right.data(), 37);
  EXPECT_EQ(left, std::vector<float>(37, 0.0f));
  EXPECT_EQ(right, std::vector<float>(37, 0.0f));

  // One element more than the routine covers: index 8192 must keep its -1.
  std::vector<float> real(8193, 3.0f), imaginary(8193, 4.0f), magnitudes(8193, -1.0f);
  ComplexMagnitude8192(real.data(), imaginary.data(), magnitudes.data());
  EXPECT_EQ(magnitudes[0], 5.0f);
  EXPECT_EQ(magnitudes[8191], 5.0f);
  EXPECT_EQ(magnitudes[8192], -1.0f);

  // (1 + 2i)(3 - i) = 5 + 5i and (-2 + 0.5i)(4i) = -2 - 8i, added; the
  // value after the count stays.
  const float a[] = {1.0f, 2.0f, -2.0f, 0.5f, 9.0f, 9.0f};
  const float b[] = {3.0f, -1.0f, 0.0f, 4.0f, 9.0f, 9.0f};
  float sum[] = {1.0f, 1.0f, 1.0f, 1.0f, 7.0f, 7.0f};
  // The count is in complex numbers, so 2 covers four floats, each added to the 1 already there: 1
  // + 5 = 6, 1 - 8 = -7.
  ComplexMultiplyAccumulate(a, b, sum, 2);
  EXPECT_EQ(std::vector<float>(sum, sum + 6),
            (std::vector<float>{6.0f, 6.0f, -1.0f, -7.0f, 7.0f, 7.0f}));
}

TEST(BufferRoutinesTest, FlushToZeroHoldsOnlyForItsScope) {
  // Volatile keeps the multiplication at run time, where the control register applies; the
  // product, about 1e-41, is denormal.
  volatile float tiny = 1e-38f;
  const uint32_t before = _mm_getcsr();
  {
    TFlushToZeroScope scope;
    EXPECT_EQ(tiny * 0.001f, 0.0f);
  }
  EXPECT_EQ(_mm_getcsr(), before);
  EXPECT_GT(tiny * 0.001f, 0.0f);
}

// The audio layer's routines replace the plain loops once installed.
int gCopies = 0;
void CountingCopy(const float* source, float* destination, int32_t count) {
  ++gCopies;
  // Goes to the plain table directly, since CopyFloatBuffer would lead back here while this
  // routine is installed.
  PlainDspBufferRoutines().mCopyFloatBuffer(source, destination, count);
}

TEST(BufferRoutinesTest, InstalledRoutinesAreCalled) {
  // Counted from zero on every run of the test, repeated ones too.
  gCopies = 0;
  static TDspBufferRoutines routines = PlainDspBufferRoutines();
  routines.mCopyFloatBuffer = &CountingCopy;
  SetDspBufferRoutines(&routines);
  float a[3] = {1, 2, 3}, b[3] = {};
  CopyFloatBuffer(a, b, 3);
  // Null brings the plain loops back, so the second copy is not counted.
  SetDspBufferRoutines(nullptr);
  CopyFloatBuffer(a, b, 3);
  EXPECT_EQ(gCopies, 1);
  EXPECT_EQ(b[2], 3.0f);
}

}  // namespace

}  // namespace velmora
