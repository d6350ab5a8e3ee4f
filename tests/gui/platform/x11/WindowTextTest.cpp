/*
 * Checks two pure helpers of the X11 window, the place of a new frame and the text of its title.
 * Neither test opens a window.
 */
#include <gtest/gtest.h>

#include "gui/platform/x11/WindowImplX11.h"

namespace velmora {
namespace {

// The spare width is halved, and the expected tops are three eighths of the spare height, rounded
// down: (738 - 300) * 3 / 8 = 164. A frame larger than the area starts at its corner.
TEST(WindowPlacementTest, FramesSitCentredAboveTheMiddleOrAtTheCorner) {
  struct TCase {
    TRect mArea;
    TSurfaceSize mFrame;
    TPoint mExpected;
  } const cases[] = {
      {{0, 0, 1024, 738}, {400, 300}, {312, 164}},
      {{0, 0, 1024, 738}, {2000, 1000}, {0, 0}},
      {{100, 50, 800, 600}, {200, 100}, {400, 237}},
      {{1024, 0, 1280, 1024}, {1280, 1024}, {1024, 0}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TX11WindowImpl::CenteredFramePosition(c.mArea, c.mFrame), c.mExpected)
        << c.mFrame.mWidth;
  }
}

TEST(WindowPlacementTest, TitlesShowTheFileNameAndTheSubtitle) {
  struct TCase {
    const char16_t* mTitle;
    const char16_t* mSubTitle;
    const char16_t* mExpected;
  } const cases[] = {
      {u"/music/Lead.xvms", u"Edit", u"Lead.xvms - Edit"},
      {u"/music/Lead.xvms", u"", u"Lead.xvms"},
      {u"", u"Edit", u"Edit"},
      {u"Plexa", u"", u"Plexa"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TX11WindowImpl::TitleText(TString(c.mTitle), TString(c.mSubTitle)),
              TString(c.mExpected));
  }
}

}  // namespace
}  // namespace velmora
