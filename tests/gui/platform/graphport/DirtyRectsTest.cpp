/*
 * Checks how changed areas are gathered into few rectangles to redraw. TDirtyScanlines takes
 * rectangles and points, keeps one horizontal span for each band of four scanlines, and GetRects
 * joins touching dirty bands into one rectangle cut to the area. The tests pin the rounding at the
 * edges, the reset of both the object and the output list, and the way UniteRects treats empty
 * rectangles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/platform/graphport/DirtyRects.h"

namespace velmora {

namespace {

// Copied into a vector, which can be compared as a whole and printed on failure.
std::vector<TRect> MergedRects(const TDirtyScanlines& dirty) {
  TList<TRect> list;
  dirty.GetRects(list);
  std::vector<TRect> rects;
  for (int index = 0; index < list.Count(); ++index) rects.push_back(list[index]);
  return rects;
}

struct TDirtyCase {
  const char* mName;
  TRect mArea;
  std::vector<TRect> mAdded;
  std::vector<TRect> mMerged;
};

class DirtyScanlinesTest : public testing::TestWithParam<TDirtyCase> {};

TEST_P(DirtyScanlinesTest, MergesIntoBandsOfFourScanlines) {
  const TDirtyCase& c = GetParam();
  TDirtyScanlines dirty(c.mArea);
  for (const TRect& rect : c.mAdded) dirty.AddRect(rect);
  EXPECT_EQ(MergedRects(dirty), c.mMerged);
  // A case with an empty result makes no claim about IsDirty.
  if (!c.mMerged.empty()) {
    EXPECT_TRUE(dirty.IsDirty());
  }
}

// Rectangles are x, y, width, height. In OneBand, x 2 with width 3 has its right edge at 5, read
// as the last column, so columns 2 to 5 give width 4, and rows 1 to 3 fill the band from 0 to 4.
// In RunMergesSpans, the second rectangle touches bands 0 and 1, so both join into one rectangle
// with columns 1 to 10. In GapBetweenBands, the clean band from 4 to 8 keeps the two apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyScanlinesTest,
    testing::Values(
        // The exclusive right edge is read as inclusive: one pixel wider.
        TDirtyCase{"OneBand", {0, 0, 10, 10}, {{2, 1, 3, 2}}, {{2, 0, 4, 4}}},
        // The bottom edge on a band boundary touches the band below; the
        // result is cut to the area.
        TDirtyCase{"CutToArea", {0, 0, 10, 10}, {{0, 0, 10, 8}}, {{0, 0, 10, 10}}},
        TDirtyCase{"GapBetweenBands",
                   {0, 0, 20, 20},
                   {{1, 0, 2, 2}, {5, 9, 2, 2}},
                   {{1, 0, 3, 4}, {5, 8, 3, 4}}},
        TDirtyCase{"RunMergesSpans", {0, 0, 20, 20}, {{1, 0, 2, 2}, {8, 3, 2, 2}}, {{1, 0, 10, 8}}},
        // Left of the area: clamped to a one pixel wide span at x 0.
        TDirtyCase{"LeftOfArea", {0, 0, 20, 20}, {{-9, 5, 3, 1}}, {{0, 4, 1, 4}}},
        TDirtyCase{"NothingAdded", {0, 0, 10, 10}, {}, {}},
        TDirtyCase{"ZeroHeightArea", {0, 0, 10, 0}, {{0, 0, 4, 4}}, {}}),
    [](const testing::TestParamInfo<TDirtyCase>& info) { return info.param.mName; });

TEST(DirtyScanlinesPointTest, PointsMarkTheirBandAndOutsidePointsAreIgnored) {
  TDirtyScanlines dirty(TRect{0, 0, 10, 10});
  dirty.AddPoint(TPoint{7, 5});
  // One step beyond each side, where x 10 and y 10 are already outside, and one point far away.
  for (const TPoint& outside :
       {TPoint{-1, 0}, TPoint{0, -1}, TPoint{10, 0}, TPoint{0, 10}, TPoint{1000, 100000}}) {
    dirty.AddPoint(outside);
  }
  // A point is not widened as a rectangle is: (7, 5) gives width 1 in the band that starts at 4.
  EXPECT_EQ(MergedRects(dirty), (std::vector<TRect>{{7, 4, 1, 4}}));

  dirty.Clear();
  EXPECT_FALSE(dirty.IsDirty());
  EXPECT_TRUE(MergedRects(dirty).empty());
}

TEST(DirtyScanlinesPointTest, GetRectsEmptiesTheListFirst) {
  TDirtyScanlines dirty(TRect{0, 0, 8, 8});
  dirty.AddRect(TRect{0, 0, 2, 2});
  TList<TRect> list;
  // A leftover that must be gone after GetRects.
  list.Append(TRect{9, 9, 9, 9});
  dirty.GetRects(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], (TRect{0, 0, 3, 4}));
}

TEST(UniteRectsTest, GrowsToTheBoundingBoxAndTakesTheOtherWhenEmpty) {
  struct TUniteCase {
    TRect mRect;
    TRect mOther;
    TRect mResult;
  };
  // The first argument is changed in place. In the first case the right edges are 2 and 6, so the
  // box becomes 6 wide. An empty second rectangle changes nothing unless the first is empty as
  // well.
  const TUniteCase cases[] = {
      {{0, 0, 2, 2}, {5, 5, 1, 1}, {0, 0, 6, 6}},
      {{0, 0, 0, 0}, {5, 5, 1, 1}, {5, 5, 1, 1}},
      {{1, 1, 2, 2}, {5, 5, 0, 3}, {1, 1, 2, 2}},
      // An empty one with a negative size still replaces an empty rectangle.
      {{0, 0, 0, 0}, {3, 3, -2, 4}, {3, 3, -2, 4}},
  };
  for (const TUniteCase& c : cases) {
    TRect rect = c.mRect;
    UniteRects(rect, c.mOther);
    EXPECT_EQ(rect, c.mResult);
  }
}

}  // namespace

}  // namespace velmora
