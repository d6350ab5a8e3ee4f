/*
 * Checks the views that the page factories build, by their properties, by where added children
 * land, and by one drawing. The fixture supplies a window to draw in and fonts for the text views.
 */
#include <gtest/gtest.h>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

class ConfigsPageFactoriesTest : public ControlsFixture {
 protected:
  ControlsTest::TScopedFonts mFonts;
};

// The expected numbers follow from the margin: the second child starts at 4 + 10 = 14, and the
// rack measures 4 + 40 + 4 by 4 + 10 + 12 + 4.
TEST_F(ConfigsPageFactoriesTest, TheColumnRackDrawsTheInnerBodyPanelWithMargin4AndNoSpacing) {
  const TPtr<TRackView> rack = NewConfigsPageColumnRack();
  EXPECT_EQ(rack->Background().Style(), kBackgroundInnerBodyPanel);
  TView* first = AddSpacer(*rack, TSurfaceSize{40, 10}).Get();
  TView* second = AddSpacer(*rack, TSurfaceSize{20, 12}).Get();
  EXPECT_EQ(first->Position(), (TPoint{4, 4}));
  EXPECT_EQ(second->Position(), (TPoint{4, 14}));
  // Uniformed: as wide as the widest.
  EXPECT_EQ(second->Width(), 40);
  EXPECT_EQ(rack->Size(), (TSurfaceSize{48, 30}));
  // Placed at 10, so the margin covers 10 to 13: the pixel at 11 shows the bare panel, the one at
  // 5 the window.
  Place(rack, TRect{10, 10, rack->Width(), rack->Height()});
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  // Stops the test here, as the next check dereferences the surface.
  ASSERT_NE(surface, nullptr);
  // The panel behind the margin differs from the window's own colour.
  EXPECT_NE(surface->Pixel(TPoint{11, 11}), surface->Pixel(TPoint{5, 5}));

  const TPtr<TRackView> spaced = NewConfigsPageSpacedColumnRack();
  EXPECT_EQ(spaced->Background().Style(), kBackgroundNone);
  AddSpacer(*spaced, TSurfaceSize{40, 10});
  TView* below = AddSpacer(*spaced, TSurfaceSize{40, 10}).Get();
  // No margin, but a spacing of 4 after the first child's 10.
  EXPECT_EQ(below->Position(), (TPoint{0, 14}));

  const TPtr<TDynamicColumnLayoutView> layout = NewConfigsPageColumnLayout();
  EXPECT_EQ(layout->Spacing(), 4);
  EXPECT_EQ(layout->LeftMargin() + layout->TopMargin() + layout->RightMargin(), 0);
}

TEST_F(ConfigsPageFactoriesTest, ACaptionIsBoldCentredAnd330WideAlsoForAnEmptyText) {
  for (const char16_t* text : {u"Color Settings", u""}) {
    const TPtr<TTextView> caption = NewConfigsPageCaption(TString(text));
    // A plain view of the same text gives the expected height, so no font size is written down
    // here.
    const TTextView plain{TString(text)};
    EXPECT_EQ(caption->Width(), 330);
    EXPECT_EQ(caption->Height(), plain.Height());
    EXPECT_EQ(caption->FontRole(), TFontRole::kBold);
    EXPECT_EQ(caption->Alignment(), 2);
    EXPECT_EQ(caption->ColorMode(), kTextColorStrongBody);
    EXPECT_EQ(caption->FullText(), TString(text));
  }
}

}  // namespace

}  // namespace velmora
