#include "gui/skins/SkinColors.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(SkinColorsTest, AStoredGroupOfAnotherLengthComesBackToItsLength) {
  const TPtr<TSkinColors> pSaved(new TSkinColors());
  pSaved->MainColor(TSkinColors::kSelectionBack) = TColor(10, 20, 30);
  pSaved->PatternColor(TSkinColors::kPatternDefaultFontUnused) = TColor(1, 2, 3);
  // The last named colour of each group is stored like any other.
  pSaved->MainColor(TSkinColors::kFolder) = TColor(4, 5, 6);
  pSaved->PatternColor(TSkinColors::kPatternMuteState) = TColor(7, 8, 9);
  pSaved->mMainColors.Append(TColor(9, 9, 9));
  pSaved->mPatternColors.RemoveAt(0);
  TMemoryStream stream;
  pSaved->SaveToMemory(stream);

  const TPtr<TSkinColors> pRead(new TSkinColors());
  pRead->LoadFromMemory(stream);
  ASSERT_EQ(pRead->mMainColors.Count(), int(TSkinColors::kMainColorCount));
  ASSERT_EQ(pRead->mPatternColors.Count(), int(TSkinColors::kPatternColorCount));
  EXPECT_EQ(pRead->MainColor(TSkinColors::kSelectionBack).Value(), TColor(10, 20, 30));
  EXPECT_EQ(pRead->MainColor(TSkinColors::kFolder).Value(), TColor(4, 5, 6));
  // One entry fewer: every later colour moved up one place.
  EXPECT_EQ(pRead->mPatternColors.Value(TSkinColors::kPatternDefaultFontUnused - 1),
            TColor(1, 2, 3));
  EXPECT_EQ(pRead->mPatternColors.Value(TSkinColors::kPatternMuteState - 1), TColor(7, 8, 9));
  EXPECT_EQ(pRead->PatternColor(TSkinColors::kPatternMuteState).Value(), TColor());
}

}  // namespace

}  // namespace velmora
