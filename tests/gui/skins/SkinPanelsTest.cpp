/*
 * Checks pixel by pixel how a skin paints focus marks, carets, shade lines, panels and outlined
 * text. The fixture holds a 320 by 240 text surface; a test fetches a skin by the name of its
 * texture set, draws into the surface, and then reads single pixels, counts changed ones or
 * compares the texts the surface noted. Theme colours are written through Colors(), which the skin
 * draws from, so a colour set before a draw shows up in it. Tests that need textures make the set
 * first and ask for the skin afterwards. Tests that narrow the clip widen it again before they go
 * on.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/skins/gallery/SkinGallery.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::MakeTextSurface;
using SkinRig::SkinFixture;
using SkinRig::TTextSurface;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Canvas colour for the paint tests: after a Fill with it, a pixel that still equals it was not
// painted.
const TColor kWhite(255, 255, 255);

// Adds a surface and pixel readers to the skin fixture. Googletest builds a new fixture object for
// each test, so no pixels, clip or noted texts of this surface carry over from one test to the
// next.
class SkinPanelsTest : public SkinFixture {
 protected:
  SkinPanelsTest() {
    Colors();
    mpSurface = MakeTextSurface(320, 240);
  }
  TColor At(int x, int y) const { return mpSurface->Pixel(TPoint{x, y}); }
  // Pixels of `area` that differ from `background`.
  int ChangedPixels(const TRect& area, const TColor& background) const {
    // Right and bottom bounds are exclusive, so a rect of width or height 0 counts nothing. A
    // painted pixel that happens to end up in the background colour is not counted, so callers
    // need a background the drawing cannot produce.
    int count = 0;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
        count += At(x, y) != background ? 1 : 0;
      }
    }
    return count;
  }

  // Collects row by row from the top left, so two vectors taken from the same area compare
  // position by position.
  std::vector<TColor> PixelsOf(const TRect& area) const {
    std::vector<TColor> pixels;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
        pixels.push_back(At(x, y));
      }
    }
    return pixels;
  }

  TPtr<TTextSurface> mpSurface;
};

// The smaller side picks the arm: 300x12 gets the shortest one although it is wide. The cases sit
// on both sides of two limits, 40 against 41 and 100 against 101. The longest arm needs both sides
// large, since 201x150 gets 19 where 201x201 gets 25.
TEST_F(SkinPanelsTest, FocusArmsGrowWithBothSidesOfTheRect) {
  const struct {
    TRect mRect;
    int mSide;  // arm length + 1
  } cases[] = {
      {{10, 20, 201, 201}, 25}, {{10, 20, 201, 150}, 19}, {{0, 0, 101, 101}, 19},
      {{0, 0, 100, 300}, 11},   {{5, 5, 41, 41}, 11},     {{5, 5, 40, 40}, 7},
      {{5, 5, 300, 12}, 7},
  };
  TSkin& skin = Skin("None");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mRect.mWidth << "x" << c.mRect.mHeight);
    const TList<TRect> rects = skin.FocusFrameRects(c.mRect);
    // An assertion that ends the test, because the checks below index all four rects.
    ASSERT_EQ(rects.Count(), 4);
    const int s = c.mSide;
    // Squares at the right and bottom end flush with the rect. For {10, 20, 201, 150} and side 19,
    // right is 10 + 201 - 19 = 192 and bottom is 20 + 150 - 19 = 151.
    const int right = c.mRect.mX + c.mRect.mWidth - s;
    const int bottom = c.mRect.mY + c.mRect.mHeight - s;
    // The order is part of the check: top left, bottom right, top right, bottom left.
    EXPECT_EQ(rects[0], (TRect{c.mRect.mX, c.mRect.mY, s, s}));
    EXPECT_EQ(rects[1], (TRect{right, bottom, s, s}));
    EXPECT_EQ(rects[2], (TRect{right, c.mRect.mY, s, s}));
    EXPECT_EQ(rects[3], (TRect{c.mRect.mX, bottom, s, s}));
  }
}

// Half opacity makes double painting visible: a pixel covered by two overlapping arms would come
// out darker than its neighbours. The arm length in the table is one less than the side of the
// square from FocusFrameRects, so 201x150 has length 18 in a square of 19.
TEST_F(SkinPanelsTest, TranslucentFocusCornersCoverEachPixelOnceInsideTheirSquares) {
  const struct {
    TRect mRect;
    int mLength;
    int mThickness;
  } cases[] = {
      {{10, 10, 201, 150}, 18, 3},
      {{230, 10, 40, 40}, 6, 2},
      {{230, 100, 60, 60}, 10, 3},
  };
  TSkin& skin = Skin("None");
  const TColor black(0, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mRect.mWidth << "x" << c.mRect.mHeight);
    mpSurface->Fill(kWhite);
    skin.DrawFocusCorners(*mpSurface, c.mRect, black, 0.5f);
    // Taken where the two arms of the top left bracket meet, the likeliest place for an overlap.
    // If the arms were both painted here, this shade would differ from the rest of the bracket and
    // the comparison below would fail.
    const TColor once = At(c.mRect.mX, c.mRect.mY);
    EXPECT_NE(once, kWhite);
    EXPECT_NE(once, black);
    // Every bracket: 2 d t - t² pixels, all of one shade, all inside the
    // invalidated squares.
    const int perBracket = 2 * c.mLength * c.mThickness - c.mThickness * c.mThickness;
    const TList<TRect> squares = skin.FocusFrameRects(c.mRect);
    int inSquares = 0;
    for (int i = 0; i < squares.Count(); ++i) {
      EXPECT_EQ(ChangedPixels(squares[i], kWhite), perBracket) << i;
      for (int y = squares[i].mY; y < squares[i].mY + squares[i].mHeight; ++y) {
        for (int x = squares[i].mX; x < squares[i].mX + squares[i].mWidth; ++x) {
          if (At(x, y) != kWhite) {
            EXPECT_EQ(At(x, y), once) << x << "," << y;
            ++inSquares;
          }
        }
      }
    }
    // The painted pixels of the whole surface must equal the sum over the squares, so nothing was
    // painted outside them. This holds because the squares of these rects do not overlap; a shared
    // pixel would be counted twice in the sum.
    EXPECT_EQ(ChangedPixels(TRect{0, 0, 320, 240}, kWhite), inSquares);
    // The arm ends and the thickness.
    const int x = c.mRect.mX;
    const int y = c.mRect.mY;
    const int d = c.mLength;
    const int t = c.mThickness;
    // The horizontal arm covers columns x to x + d - 1 and rows y to y + t - 1. Its last pixel is
    // painted, the next column is not, and x + t, y + t is the first pixel inside the elbow.
    EXPECT_EQ(At(x + d - 1, y + t - 1), once);
    EXPECT_EQ(At(x + d, y), kWhite);
    EXPECT_EQ(At(x + t - 1, y + d - 1), once);
    EXPECT_EQ(At(x + t, y + t), kWhite);
    EXPECT_EQ(At(x + c.mRect.mWidth - 1, y + c.mRect.mHeight - 1), once);
    EXPECT_EQ(At(x + c.mRect.mWidth - t - 1, y + c.mRect.mHeight - t - 1), kWhite);
  }
}

TEST_F(SkinPanelsTest, TheFocusFrameIsDrawnInTheSelectionColour) {
  TSkin& skin = Skin("None");
  const TColor selection(12, 200, 99);
  // Written after the skin was fetched, so the frame has to take the colour at the time of
  // drawing.
  Colors().MainColor(TSkinColors::kSelectionBack) = selection;
  mpSurface->Fill(kWhite);
  skin.DrawFocusFrame(*mpSurface, TRect{20, 20, 120, 110}, 1.0f);
  // The rect ends at column 20 + 120 - 1 = 139 and row 20 + 110 - 1 = 129, which gives the four
  // corners. Both sides are over 100, so the corner squares are 19 wide and span columns 20 to 38
  // and 121 to 139; column 80 lies in the gap.
  EXPECT_EQ(At(20, 20), selection);
  EXPECT_EQ(At(139, 129), selection);
  EXPECT_EQ(At(139, 20), selection);
  EXPECT_EQ(At(20, 129), selection);
  EXPECT_EQ(At(80, 20), kWhite);
}

// The caret takes the inverse of the background as a grey. An inverse near the middle would hardly
// stand out, so it is moved: 78 becomes 58 and 128 becomes 159, while the extremes stay at 0 and
// 255. The change from darkening to brightening therefore falls between 78 and 128.
TEST_F(SkinPanelsTest, TheCaretPushesMidGreysAwayFromTheBackground) {
  const struct {
    TColor mBack;
    int mGrey;
  } cases[] = {
      {TColor(127, 127, 127), 159},  // inverse 128, brightened by 1.25
      {TColor(177, 177, 177), 58},   // inverse 78, darkened by 0.75
      {TColor(255, 255, 255), 0},   {TColor(0, 0, 0), 255},
      {TColor(200, 40, 100), 171},   // inverse 55, 215, 155: grey 141, brightened
      {TColor(106, 106, 106), 185},  // inverse 149: the top of the band
  };
  TSkin& skin = Skin("None");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mBack.mRed << "," << c.mBack.mGreen);
    mpSurface->Fill(c.mBack);
    // The caret starts at row 10 and is 8 high, but the clip ends before row 15, so rows 10 to 14
    // may change and rows 15 to 17 are cut off.
    mpSurface->SetClipRect(TRect{0, 0, 320, 15});
    skin.DrawCaret(*mpSurface, TPoint{30, 10}, 8);
    mpSurface->SetClipRect(TRect{0, 0, 320, 240});
    const TColor grey(c.mGrey, c.mGrey, c.mGrey);
    // The caret is two pixels wide, columns 30 and 31, which is why 29 and 32 are checked as
    // untouched.
    EXPECT_EQ(At(30, 10), grey);
    EXPECT_EQ(At(31, 14), grey);
    // Rows below the clip, and the pixels beside the caret, stay.
    EXPECT_EQ(At(30, 15), c.mBack);
    EXPECT_EQ(At(29, 12), c.mBack);
    EXPECT_EQ(At(32, 12), c.mBack);
    EXPECT_EQ(At(30, 9), c.mBack);
  }
}

TEST_F(SkinPanelsTest, TheInvertingFrameMixesItsCornersTwiceAndKeepsToTheClip) {
  TSkin& skin = Skin("None");
  const TColor back(200, 40, 100);
  mpSurface->Fill(back);
  // The frame covers columns 10 to 49, the clip stops after column 39.
  mpSurface->SetClipRect(TRect{0, 0, 40, 240});
  skin.DrawInvertingFrame(*mpSurface, TRect{10, 10, 40, 20});
  mpSurface->SetClipRect(TRect{0, 0, 320, 240});
  // The numbers fit a half mix with the grey of the inverse. Back (200, 40, 100) has the inverse
  // (55, 215, 155) with mean 141, and (200 + 141) / 2 = 170, (40 + 141) / 2 = 90, (100 + 141) / 2
  // = 120.
  const TColor once(170, 90, 120);
  // A corner belongs to a horizontal and a vertical edge, so it is mixed a second time, starting
  // from the first result. The inverse of (170, 90, 120) has mean 128, and (170 + 128) / 2 = 149,
  // (90 + 128) / 2 = 109, (120 + 128) / 2 = 124.
  const TColor twice(149, 109, 124);
  EXPECT_EQ(At(20, 10), once);
  EXPECT_EQ(At(20, 29), once);
  EXPECT_EQ(At(10, 20), once);
  EXPECT_EQ(At(10, 10), twice);
  EXPECT_EQ(At(10, 29), twice);
  EXPECT_EQ(At(20, 20), back);
  // The right edge lies outside the clip.
  EXPECT_EQ(At(39, 10), once);
  EXPECT_EQ(At(40, 10), back);
  EXPECT_EQ(At(49, 20), back);
}

TEST_F(SkinPanelsTest, RotationZeroDrawsTheSameTextAsPlainText) {
  TSkin& skin = Skin("None");
  const TRect rect{10, 10, 120, 40};
  for (const int alignment : {0, 1, 2}) {
    mpSurface->mTexts.clear();
    skin.DrawText(*mpSurface, rect, Text("ab\ncd"), alignment, TColor(1, 2, 3),
                  TFontRole::kStandard);
    // Copied before the log is emptied for the rotated call, so both logs hold one drawing and
    // compare entry by entry, positions included.
    const std::vector<std::string> plain = mpSurface->mTexts;
    mpSurface->mTexts.clear();
    skin.DrawRotatedText(*mpSurface, rect, Text("ab\ncd"), alignment, TColor(1, 2, 3), 0,
                         TFontRole::kStandard);
    EXPECT_EQ(mpSurface->mTexts, plain) << alignment;
    // Without this, two drawings that both wrote nothing would pass as equal.
    EXPECT_FALSE(plain.empty());
  }
  mpSurface->mTexts.clear();
  skin.DrawRotatedText(*mpSurface, TRect{10, 10, 20, 100}, Text("ab"), 0, TColor(), 1,
                       TFontRole::kStandard);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"turned 13,12:ab"}));
}

// Which panels caption their text where, by size: the text rect's origin,
// or none.
TEST_F(SkinPanelsTest, PanelsCaptionOnlyWhenTheyAreBigEnough) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  using TDraw = void (*)(TSkin&, TSurface&, const TRect&);
  const TString text = Text("x");
  // The lambdas below must convert to plain function pointers, which rules out captures. A static
  // local can be used in them without being captured, so the text travels through it.
  static TString sText;
  sText = text;
  const struct {
    const char* mName;
    TDraw mDraw;
    TRect mRect;
    std::vector<std::string> mTexts;
  } cases[] = {
      {"back 4 high",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawBackPanel(s, r, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 40, 4},
       {}},
      {"back 5x5",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawBackPanel(s, r, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 5, 5},
       {"14,6:x"}},
      {"framed back 4 wide",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawFramedBackPanel(s, r, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 4, 30},
       {}},
      {"framed back",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawFramedBackPanel(s, r, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"14,12:x"}},
      {"sunken 3 wide",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawSunkenPanel(s, r, 0, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 3, 16},
       {"13,11:x"}},
      {"sunken 1 wide",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawSunkenPanel(s, r, 0, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 1, 20},
       {}},
      {"raised",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawRaisedPanel(s, r, 1, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"12,12:x"}},
      {"blended",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawBlendedPanel(s, r, 2, sText, 2, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"21,12:x"}},
      {"shaded",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawShadedPanel(s, r, sText, 1, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"31,12:x"}},
      {"strong body",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawStrongBodyPanel(s, r, 0, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"13,12:x"}},
      {"control bar",
       [](TSkin& k, TSurface& s, const TRect& r) {
         k.DrawControlBar(s, r, 0, sText, 0, TFontRole::kStandard);
       },
       {10, 10, 30, 18},
       {"13,12:x"}},
  };
  for (const auto& c : cases) {
    mpSurface->mTexts.clear();
    c.mDraw(skin, *mpSurface, c.mRect);
    // An empty list in the table demands that no text call was made at all, not merely that
    // nothing was visible.
    EXPECT_EQ(mpSurface->mTexts, c.mTexts) << c.mName;
  }
}

TEST_F(SkinPanelsTest, StatesOutsideTheTexturesDrawLikeStateZero) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  // Draws six panel kinds side by side, 50 columns apart, and samples a third of the columns and
  // rows. The fill at the start wipes the previous state, so a panel that paints nothing cannot
  // inherit old pixels.
  const auto sheet = [&](int state) {
    mpSurface->Fill(TColor());
    skin.DrawBodyPanel(*mpSurface, TRect{0, 0, 40, 30}, state, TString(), 0, TFontRole::kStandard);
    skin.DrawInnerBodyPanel(*mpSurface, TRect{50, 0, 40, 30}, state, TString(), 0,
                            TFontRole::kStandard);
    skin.DrawControlBar(*mpSurface, TRect{100, 0, 40, 30}, state, TString(), 0,
                        TFontRole::kStandard);
    skin.DrawBlendedPanel(*mpSurface, TRect{150, 0, 40, 30}, state, TString(), 0,
                          TFontRole::kStandard);
    skin.DrawSunkenPanel(*mpSurface, TRect{200, 0, 40, 30}, state, TString(), 0,
                         TFontRole::kStandard);
    skin.DrawRaisedPanel(*mpSurface, TRect{250, 0, 40, 30}, state, TString(), 0,
                         TFontRole::kStandard);
    std::vector<TColor> pixels;
    for (int x = 0; x < 300; x += 3) {
      for (int y = 0; y < 30; y += 3) {
        pixels.push_back(At(x, y));
      }
    }
    return pixels;
  };
  const std::vector<TColor> normal = sheet(0);
  // Shows that the state matters to at least one panel; otherwise the comparisons below would hold
  // whatever the skin did with an invalid state.
  EXPECT_NE(sheet(1), normal);
  for (const int state : {-1, 3, 7}) {
    EXPECT_EQ(sheet(state), normal) << state;
  }
}

TEST_F(SkinPanelsTest, ShadeLinesEdgeTheirPanels) {
  TSkin& skin = Skin("None");
  const TColor shade = skin.BodyShadeColor();
  mpSurface->Fill(kWhite);
  skin.DrawControlBarBottomLine(*mpSurface, TRect{10, 10, 50, 20});
  // The rect spans columns 10 to 59 and rows 10 to 29, so the line is on its last row and reaches
  // both ends; row 28 keeps the panel.
  EXPECT_EQ(At(10, 29), shade);
  EXPECT_EQ(At(59, 29), shade);
  EXPECT_NE(At(30, 28), shade);
  skin.DrawBodyPanelDoubleLine(*mpSurface, TRect{70, 10, 50, 20});
  // The double line takes the last two rows, 28 and 29, and leaves 27 alone.
  EXPECT_EQ(At(70, 29), shade);
  EXPECT_EQ(At(119, 28), shade);
  EXPECT_NE(At(90, 27), shade);
  skin.DrawFramedPanel(*mpSurface, TRect{130, 10, 50, 20});
  EXPECT_EQ(At(130, 10), shade);
  EXPECT_EQ(At(179, 29), shade);
  EXPECT_NE(At(131, 20), shade);
  skin.DrawShadeHLine(*mpSurface, TPoint{10, 50}, 30);
  skin.DrawShadeVLine(*mpSurface, TPoint{60, 50}, 30);
  // Lengths count pixels including the start: 30 from column 10 ends at 39, and 30 from row 50
  // ends at 79.
  EXPECT_EQ(At(39, 50), shade);
  EXPECT_EQ(At(40, 50), kWhite);
  EXPECT_EQ(At(60, 79), shade);
  EXPECT_EQ(At(60, 80), kWhite);
  // Edges stay on the rect's own rows.
  skin.DrawBodyPanelDoubleLine(*mpSurface, TRect{200, 100, 20, 1});
  skin.DrawControlBarBottomLine(*mpSurface, TRect{200, 120, 20, 0});
  EXPECT_EQ(At(210, 100), shade);
  EXPECT_EQ(At(210, 99), kWhite);
  EXPECT_EQ(At(210, 119), kWhite);
}

TEST_F(SkinPanelsTest, TheDarkPatternShowsOnlyBelowGrey64) {
  TSkin& skin = Skin("None");
  const TColor font(200, 160, 120);
  Colors().MainColor(TSkinColors::kMainFont) = font;
  const TRect rect{10, 10, 40, 30};
  {
    const TColor back(64, 64, 64);
    Colors().MainColor(TSkinColors::kMainBack) = back;
    skin.DrawDarkBackPattern(*mpSurface, rect);
    // Nothing filled the surface beforehand, so this also shows that the call paints the whole
    // rect in the back colour by itself.
    EXPECT_EQ(ChangedPixels(rect, back), 0);
  }
  // One step darker in one channel brings the mean from 64 down to 63 and turns the pattern on.
  const TColor back(64, 64, 63);
  Colors().MainColor(TSkinColors::kMainBack) = back;
  skin.DrawDarkBackPattern(*mpSurface, rect);
  // A quarter of the font: ((64 * 3 + 200) * 64) >> 8 = 98, then 88, 77.
  const TColor start(98, 88, 77);
  EXPECT_EQ(At(10, 10), start);
  EXPECT_EQ(At(11, 10), ScaleColor(start, 0.5f));
  EXPECT_EQ(At(12, 10), start);  // f(0) for the second dot too
  EXPECT_EQ(At(10, 11), back);   // odd rows keep the panel
  // The dots fade towards the back colour along the row and down.
  const auto sum = [](const TColor& c) { return c.mRed + c.mGreen + c.mBlue; };
  // The compared points all have even offsets from the rect's corner, so they are full dots and
  // not the half bright ones or the empty rows between them.
  EXPECT_GT(sum(At(20, 10)), sum(At(40, 10)));
  EXPECT_GT(sum(At(40, 10)), sum(back));
  EXPECT_GT(sum(At(10, 20)), sum(At(10, 30)));
  EXPECT_GE(sum(At(48, 38)), sum(back));
  EXPECT_EQ(At(50, 10), TColor());
}

TEST_F(SkinPanelsTest, TheDoubleFrameSoftensItsCornersAndSkipsAnInnerClip) {
  TSkin& skin = Skin("None");
  const TColor black(0, 0, 0);
  mpSurface->Fill(kWhite);
  // This clip lies wholly inside the frame's two lines, so the draw must leave the surface
  // unchanged.
  mpSurface->SetClipRect(TRect{20, 20, 20, 10});
  skin.DrawDoubleRoundedFrame(*mpSurface, TRect{10, 10, 60, 40}, black);
  mpSurface->SetClipRect(TRect{0, 0, 320, 240});
  EXPECT_EQ(ChangedPixels(TRect{0, 0, 320, 240}, kWhite), 0);

  skin.DrawDoubleRoundedFrame(*mpSurface, TRect{10, 10, 60, 40}, black);
  // The rect ends at column 69 and row 49. The lines are two pixels thick, so row 12 is already
  // inside.
  EXPECT_EQ(At(10, 10), kWhite);
  EXPECT_EQ(At(69, 49), kWhite);
  EXPECT_EQ(At(11, 11), black);
  EXPECT_EQ(At(30, 10), black);
  EXPECT_EQ(At(69, 30), black);
  EXPECT_EQ(At(30, 12), kWhite);
  EXPECT_EQ(At(13, 13), kWhite);
  // The pixel inside each corner at 0.75; the half-opaque pixels beside the
  // corner fall on the outer edges, which are opaque already.
  const TColor quarter = At(12, 12);
  // Three quarters of black over white leaves about 64. The range accepts rounding but rejects
  // both untouched and solid.
  EXPECT_LT(quarter.mRed, 128);
  EXPECT_GT(quarter.mRed, 0);
  for (const TPoint p : {TPoint{11, 10}, TPoint{10, 11}, TPoint{68, 10}, TPoint{69, 48}}) {
    EXPECT_EQ(At(p.mX, p.mY), black) << p.mX << "," << p.mY;
  }
  // The other three inner corners, mirrored in the rect: 12 becomes 10 + 69 - 12 = 67 across and
  // 10 + 49 - 12 = 47 down.
  for (const TPoint p : {TPoint{67, 12}, TPoint{12, 47}, TPoint{67, 47}}) {
    EXPECT_EQ(At(p.mX, p.mY), quarter) << p.mX << "," << p.mY;
  }
}

TEST_F(SkinPanelsTest, ZigZagAndSmearedBar) {
  TSkin& skin = Skin("None");
  const TColor red(255, 0, 0);
  mpSurface->Fill(kWhite);
  skin.DrawZigZagLine(*mpSurface, TPoint{10, 10}, 7, red);
  // Columns 10..16: top, middle, bottom, middle, top, middle, bottom.
  const int rows[] = {10, 11, 12, 11, 10, 11, 12};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(At(10 + i, rows[i]), red) << i;
  }
  EXPECT_EQ(ChangedPixels(TRect{0, 0, 320, 240}, kWhite), 8);  // column 17 is the last step's

  const TColor top(0, 0, 200);
  const TColor bottom(200, 100, 0);
  // The bar takes its colours from the surface two pixels outside its rect: row 100 - 2 = 98 above
  // and row 100 + 10 + 1 = 111 below. These rows must be painted before the draw.
  mpSurface->FillRect(TRect{100, 98, 30, 1}, top, 1.0f);
  mpSurface->FillRect(TRect{100, 111, 30, 1}, bottom, 1.0f);
  skin.DrawSmearedBar(*mpSurface, TRect{100, 100, 20, 10}, 0);
  // Each row mixes the two samples by its distance from the top. Row 105 is 5 / 10 of the way,
  // giving (100, 50, 100); row 109 is 9 / 10, giving (180, 90, 20). Columns 101 and 119 show the
  // bar stays inside its rect at the sides.
  EXPECT_EQ(At(102, 100), top);
  EXPECT_EQ(At(102, 105), TColor(100, 50, 100));
  EXPECT_EQ(At(118, 109), TColor(180, 90, 20));
  EXPECT_EQ(At(101, 105), kWhite);
  EXPECT_EQ(At(119, 105), kWhite);
  // Samples off the surface: nothing.
  skin.DrawSmearedBar(*mpSurface, TRect{200, 1, 20, 10}, 0);
  skin.DrawSmearedBar(*mpSurface, TRect{200, 230, 20, 10}, 0);
  EXPECT_EQ(At(205, 5), kWhite);
  EXPECT_EQ(At(205, 235), kWhite);
}

// The text and panel section of the gallery on both texture sets, light
// and dark, at 100 % and 200 %, for a person to look at; every rectangle
// doubles at 200 %.
TEST_F(SkinPanelsTest, GallerySectionAtBothScales) {
  // Remembers whether the engine was created, so that it is destroyed at the end only in that
  // case.
  bool fonts = true;
  try {
    TFontEngine::CreateInstance();
  } catch (const std::exception&) {
    fonts = false;  // the shots then show no labels
  }
  MakeTextureSet("Test");
  const struct {
    const char* mSet;
    const char* mTheme;
    TColor mMainBack;
    TColor mMainFont;
    TColor mBodyBack;
  } looks[] = {
      {"None", "light", TColor(210, 210, 210), TColor(20, 20, 20), TColor(196, 196, 196)},
      {"Test", "light", TColor(210, 210, 210), TColor(20, 20, 20), TColor(196, 196, 196)},
      {"Test", "dark", TColor(30, 32, 36), TColor(220, 220, 220), TColor(58, 60, 66)},
  };
  for (const auto& look : looks) {
    Colors().MainColor(TSkinColors::kMainBack) = look.mMainBack;
    Colors().MainColor(TSkinColors::kMainFont) = look.mMainFont;
    Colors().MainColor(TSkinColors::kBodyBack) = look.mBodyBack;
    Colors().MainColor(TSkinColors::kBodyFont) = look.mMainFont;
    Colors().MainColor(TSkinColors::kStrongBodyFont) = look.mMainFont;
    TSkin& skin = Skin(look.mSet);
    // Called once the colours of this look are written and before anything is drawn with them.
    skin.UpdateTextureColors();
    int heights[2] = {};
    for (const int scale : {1, 2}) {
      TPtr<TTextSurface> pSurface = MakeTextSurface(700 * scale, 1000 * scale);
      pSurface->Fill(look.mMainBack);
      // The section gets its top edge and returns its bottom edge, both in scaled pixels.
      const int bottom =
          SkinGallery::DrawTextPanelSection(*pSurface, 10 * scale, 700 * scale, scale);
      heights[scale - 1] = bottom - 10 * scale;
      EXPECT_LE(bottom, 1000 * scale);
      WriteScreenshot(*pSurface, std::string("text-panels-") + look.mSet + "-" + look.mTheme + "-" +
                                     std::to_string(scale * 100));
    }
    EXPECT_GT(heights[0], 0);
    // Exact doubling is required, so a single distance that is not scaled, or is rounded on its
    // own, shows up here.
    EXPECT_EQ(heights[1], 2 * heights[0]) << look.mSet << " " << look.mTheme;
  }
  if (fonts) {
    TFontEngine::DestroyInstance();
  }
}

TEST_F(SkinPanelsTest, APanelWhoseTextureCannotBeReadThrowsItsLoadMessage) {
  MakeTextureSet("Broken", "BodyTexture.bmp");
  const std::string path = WriteFile("Skin/Textures/Broken/BodyTexture.bmp", "not a bitmap");
  // The set counts as complete although one file holds no bitmap, so the failure has to appear at
  // drawing time.
  ASSERT_TRUE(TSkin::IsTextureSetComplete(Text("Broken")));
  TSkin& skin = Skin("Broken");
  try {
    skin.DrawBodyPanel(*mpSurface, TRect{10, 10, 60, 30}, 0, TString(), 0, TFontRole::kStandard);
    // Reached only if the draw returned normally.
    ADD_FAILURE() << "no exception";
  } catch (const TReadableException& exception) {
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(
        Utf8(exception.Message()).rfind("Failed to load the resource file: '" + path + "'", 0), 0u)
        << Utf8(exception.Message());
  }
  // Panels of the other textures still draw.
  skin.DrawControlBar(*mpSurface, TRect{10, 50, 60, 30}, 1, TString(), 0, TFontRole::kStandard);
  EXPECT_NE(At(40, 65), TColor());
}

// With the fonts of the role: the outline rings the text, turned text
// keeps its outline round it, and rotation 0 is the plain form.
TEST_F(SkinPanelsTest, OutlinedTextRingsItsGlyphsInsideTheRect) {
  TFontEngine::CreateInstance();
  TSkin& skin = Skin("None");
  const TColor red(255, 0, 0);
  const TColor green(0, 255, 0);
  // Bounding box as left, top, right, bottom of the pixels strong in one channel. Text is pure red
  // and outline pure green, so the channel tells them apart, and faint blended edge pixels stay
  // below 200.
  const auto box = [&](bool ofRed) {
    // Starts inverted, so if nothing matches, right stays below left and the assertion below
    // catches it.
    std::array<int, 4> b{1000, 1000, -1, -1};
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const TColor c = At(x, y);
        if ((ofRed ? c.mRed : c.mGreen) > 200) {
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        }
      }
    }
    return b;
  };
  const TRect rect{40, 40, 150, 150};
  for (const int rotation : {0, 1, 3}) {
    SCOPED_TRACE(rotation);
    mpSurface->Fill(TColor());
    skin.DrawOutlinedRotatedText(*mpSurface, rect, Text("Outline"), 2, red, green, rotation,
                                 TFontRole::kStandard);
    const std::array<int, 4> text = box(true);
    const std::array<int, 4> ring = box(false);
    ASSERT_GE(text[2], text[0]);
    // The outline must stand out equally far on opposite sides, by at least one pixel.
    EXPECT_EQ(text[0] - ring[0], ring[2] - text[2]);
    EXPECT_EQ(text[1] - ring[1], ring[3] - text[3]);
    EXPECT_GE(text[0] - ring[0], 1);
    EXPECT_GE(ring[0], rect.mX);
    EXPECT_LT(ring[3], rect.mY + rect.mHeight);
  }
  // The surface is wiped between the two drawings, so the second cannot pass on the pixels of the
  // first.
  mpSurface->Fill(TColor());
  skin.DrawOutlinedRotatedText(*mpSurface, rect, Text("Outline"), 0, red, green, 0,
                               TFontRole::kBold);
  const std::vector<TColor> turned = PixelsOf(TRect{40, 40, 150, 30});
  mpSurface->Fill(TColor());
  skin.DrawOutlinedText(*mpSurface, rect, Text("Outline"), 0, red, green, TFontRole::kBold);
  const std::vector<TColor> plain = PixelsOf(TRect{40, 40, 150, 30});
  EXPECT_EQ(turned, plain);
  TFontEngine::DestroyInstance();
}

}  // namespace

}  // namespace velmora
