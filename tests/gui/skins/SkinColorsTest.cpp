#include "gui/skins/SkinColors.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(SkinColorsTest, AStoredGroupOfAnotherLengthComesBackToItsLength) {
  const TPtr<TSkinColors> pSaved(new TSkinColors());
  pSaved->MainColor(TSkinColors::kSelectionBack) = TColor(10, 20, 30);
  pSaved->PatternColor(TSkinColors::kPatternDefaultFontUnused) = TColor(1, 2, 3);
  pSaved->mMainColors.Append(TColor(9, 9, 9));
  pSaved->mPatternColors.RemoveAt(0);
  TMemoryStream stream;
  pSaved->SaveToMemory(stream);

  const TPtr<TSkinColors> pRead(new TSkinColors());
  pRead->LoadFromMemory(stream);
  ASSERT_EQ(pRead->mMainColors.Count(), int(TSkinColors::kMainColorCount));
  ASSERT_EQ(pRead->mPatternColors.Count(), int(TSkinColors::kPatternColorCount));
  EXPECT_EQ(pRead->MainColor(TSkinColors::kSelectionBack).Value(), TColor(10, 20, 30));
  // One entry fewer: every later colour moved up one place.
  EXPECT_EQ(pRead->mPatternColors.Value(TSkinColors::kPatternDefaultFontUnused - 1),
            TColor(1, 2, 3));
}

}  // namespace

}  // namespace velmora
