/*
 * Checks an opacity mask that keeps one byte per pixel: storing and reading opacities, sampling
 * between pixels, and copying or stretching rectangles out of another mask. Fractions are cut off,
 * not rounded, so expected bytes sit just below the exact products.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/platform/surface/AlphaMask.h"

namespace velmora {

TEST(AlphaMaskTest, OpacitiesAreStoredAsTruncatedBytes) {
  TPixelCopyAlphaMask mask({3, 2}, 1.0f);
  mask.Fill(0.5f);
  // 0.5 * 255 = 127.5 is cut to 127, so reading it back gives 127 / 255, about 0.498, and not the
  // 0.5 that went in.
  EXPECT_EQ(mask.AlphaByte({2, 1}), 127);
  EXPECT_FLOAT_EQ(mask.AlphaAt({0, 0}), 127.0f / 255.0f);
  mask.SetAlpha({1, 0}, 1.0f);
  EXPECT_EQ(mask.AlphaByte({1, 0}), 255);
  mask.SetAlpha({1, 1}, std::nanf(""));
  EXPECT_EQ(mask.AlphaByte({1, 1}), 0);
  const std::vector<uint8_t> before(mask.Bytes().begin(), mask.Bytes().end());
  // Each point lies one step past a different side of the 3x2 mask. Comparing the whole buffer
  // also catches a write that wraps onto another pixel.
  for (const TPoint outside : {TPoint{-1, 0}, TPoint{3, 0}, TPoint{0, -1}, TPoint{0, 2}}) {
    mask.SetAlpha(outside, 0.0f);
  }
  EXPECT_EQ(std::vector<uint8_t>(mask.Bytes().begin(), mask.Bytes().end()), before);
}

TEST(AlphaMaskTest, InterpolationIsBilinearAndClampsAtTheEdges) {
  TPixelCopyAlphaMask mask({2, 2}, 0.0f);
  mask.SetAlphaByte({1, 0}, 255);
  mask.SetAlphaByte({1, 1}, 255);
  EXPECT_EQ(mask.InterpolatedAlphaByte({0.5f, 0.0f}), 127);
  EXPECT_FLOAT_EQ(mask.InterpolatedAlphaAt({0.5f, 0.0f}), 127.0f / 255.0f);
  EXPECT_EQ(mask.InterpolatedAlphaByte({1.0f, 0.0f}), 255);
  // The last column's right neighbour is itself.
  EXPECT_EQ(mask.InterpolatedAlphaByte({1.0f, 0.5f}), 255);
  // Both rows are equal, so the 0.75 down changes nothing: 0.25 * 255 = 63.75, cut to 63.
  EXPECT_EQ(mask.InterpolatedAlphaByte({0.25f, 0.75f}), 63);
}

TEST(AlphaMaskTest, CopiesAndStretchesRectangles) {
  TPixelCopyAlphaMask source({2, 2}, 0.0f);
  source.SetAlphaByte({0, 0}, 10);
  source.SetAlphaByte({1, 0}, 20);
  source.SetAlphaByte({0, 1}, 30);
  source.SetAlphaByte({1, 1}, 40);

  TPixelCopyAlphaMask copy({4, 3}, 1.0f);
  copy.CopyFrom({2, 1}, source, {0, 1, 2, 1});
  EXPECT_EQ(copy.AlphaByte({2, 1}), 30);
  EXPECT_EQ(copy.AlphaByte({3, 1}), 40);
  EXPECT_EQ(copy.AlphaByte({1, 1}), 255);
  EXPECT_EQ(copy.AlphaByte({2, 0}), 255);

  TPixelCopyAlphaMask stretched({3, 1}, 1.0f);
  stretched.StretchCopyFrom({0, 0, 3, 1}, source, {0, 0, 2, 1}, false);
  EXPECT_EQ(stretched.AlphaByte({0, 0}), 10);
  EXPECT_EQ(stretched.AlphaByte({1, 0}), 20);
  EXPECT_EQ(stretched.AlphaByte({2, 0}), 20);
  // Smoothing puts the middle column halfway between 10 and 20, where the plain stretch above had
  // to pick 20.
  stretched.StretchCopyFrom({0, 0, 3, 1}, source, {0, 0, 2, 1}, true);
  EXPECT_EQ(stretched.AlphaByte({1, 0}), 15);
}

}  // namespace velmora
