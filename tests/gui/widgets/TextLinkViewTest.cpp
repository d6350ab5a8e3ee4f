/*
 * Drives a text link with simulated mouse events and checks its click count, mouse capture, hover
 * state and text colour. The fixture places one link in the frame and gives it a callback that
 * counts clicks, so a test sends a press, move and release and then reads the counter or the
 * link's state. Expected colours are read from the running theme or worked out from it, except for
 * the custom colour, which the test supplies itself.
 */
#include <gtest/gtest.h>

#include "foundation/system/Colour.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/TextView.h"
#include "gui/widgets/TextLinkView.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// A link at (10, 10) of 60 x 16 that counts its clicks.
class TextLinkViewTest : public ControlsFixture {
 protected:
  TextLinkViewTest() {
    // The link covers x 10 to 70 and y 10 to 26, so the tests' point (30, 15) is inside, while x
    // 80 and the point (100, 50) are outside.
    mpLink = Place(TPtr<TTextLinkView>(new TTextLinkView(TString(u"Open"))), TRect{10, 10, 60, 16});
    mpLink->SetClickedCallback([this] { ++mClicks; });
  }
  static TColor Theme(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }

  TPtr<TTextLinkView> mpLink;
  int mClicks = 0;
};

TEST_F(TextLinkViewTest, EveryButtonClicksOnceOnReleaseInside) {
  struct TCase {
    TMouseAction mDown, mUp;
    int32_t mUpX;
    int32_t mFlags;
    int mClicks;
  };
  const TCase cases[] = {
      {kMouseLeftDown, kMouseLeftUp, 30, 0, 1},
      {kMouseRightDown, kMouseRightUp, 30, 0, 1},
      {kMouseMiddleDown, kMouseMiddleUp, 30, 0, 1},
      // Released outside the link.
      {kMouseRightDown, kMouseRightUp, 80, 0, 0},
      // A repeated release while the button stays held.
      {kMouseLeftDown, kMouseLeftUp, 30, kMouseFlagRepeated, 0},
  };
  for (const TCase& c : cases) {
    mClicks = 0;
    Mouse(30, 15, c.mDown);
    // The press takes the capture for every button, which lets the link still see a release at x
    // 80.
    EXPECT_TRUE(HoldsMouseCapture(mpLink.Get()));
    Mouse(c.mUpX, 15, kMouseMove);
    Mouse(c.mUpX, 15, c.mUp, c.mFlags);
    EXPECT_EQ(mClicks, c.mClicks) << c.mDown << " at " << c.mUpX;
    // The link and its counter outlive each row, so the capture is dropped here and the counter is
    // zeroed above; otherwise one row's held button would carry over into the next.
    ReleaseMouseCapture(0, 0, 0);
  }
}

TEST_F(TextLinkViewTest, ADisabledLinkTakesNoClick) {
  mpLink->SetEnabled(false);
  Mouse(30, 15, kMouseRightDown);
  Mouse(30, 15, kMouseRightUp);
  EXPECT_EQ(mClicks, 0);
}

TEST_F(TextLinkViewTest, OnlyAnEnabledLinkWithAHandlerBrightensOnHover) {
  const TColor font = Theme(TSkinColors::kBodyFont);
  const TColor back = Theme(TSkinColors::kBodyBack);
  EXPECT_EQ(mpLink->TextColor(), font);
  Mouse(30, 15, kMouseMove);
  EXPECT_TRUE(mpLink->IsLinkHovered());
  EXPECT_EQ(mpLink->TextColor(), ScaleColor(font, 1.5f));
  Mouse(100, 50, kMouseMove);
  EXPECT_FALSE(mpLink->IsLinkHovered());
  EXPECT_EQ(mpLink->TextColor(), font);

  // Without a handler it hovers but keeps its colour.
  mpLink->SetClickedCallback({});
  Mouse(30, 15, kMouseMove);
  EXPECT_EQ(mpLink->TextColor(), font);
  // Moves off the link before it is disabled, so the later move onto it is a new entry and not a
  // leftover hover.
  Mouse(100, 50, kMouseMove);

  // Disabled: never hovered, the text halfway to the background.
  mpLink->SetClickedCallback([this] { ++mClicks; });
  mpLink->SetEnabled(false);
  Mouse(30, 15, kMouseMove);
  Mouse(30, 15, kMouseLeftDown);
  EXPECT_FALSE(mpLink->IsLinkHovered());
  EXPECT_EQ(mpLink->TextColor(), BlendColors(font, back, 128));
}

TEST_F(TextLinkViewTest, ColourModesPickTheirThemeColours) {
  struct TCase {
    int32_t mMode;
    TColor mText;
  };
  const TColor custom(40, 200, 90);
  const TCase cases[] = {
      {kTextColorMain, Theme(TSkinColors::kMainFont)},
      {kTextColorBody, Theme(TSkinColors::kBodyFont)},
      {kTextColorStrongBody, Theme(TSkinColors::kStrongBodyFont)},
      {kTextColorDimmedBody,
       BlendColors(Theme(TSkinColors::kBodyBack), Theme(TSkinColors::kBodyFont), 128)},
      {kTextColorCustom, custom},
  };
  // Set once before the loop: the rows ahead of the last one also show that a stored custom colour
  // has no effect in another mode.
  mpLink->Label()->SetCustomColor(custom);
  for (const TCase& c : cases) {
    mpLink->Label()->SetColorMode(c.mMode);
    EXPECT_EQ(mpLink->TextColor(), c.mText) << c.mMode;
  }
  // Disabled custom: halfway to the inverted colour.
  mpLink->SetEnabled(false);
  // Inverting subtracts each channel from 255: 40, 200, 90 gives 215, 55, 165.
  EXPECT_EQ(mpLink->TextColor(), BlendColors(custom, TColor(215, 55, 165), 128));
  mpLink->ResetColorMode();
  EXPECT_EQ(mpLink->Label()->ColorMode(), kTextColorMain);
}

}  // namespace

}  // namespace velmora
