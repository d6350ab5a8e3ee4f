/*
 * Checks the drawing helpers of the skin: text placement, bevels, gradient boxes and textured
 * panels. Most tests draw on a TTextSurface and then read single pixels through At or the list
 * mTexts, where each text call is recorded with its position. The helpers take amounts and colours
 * from the current theme and textures from the current skin, so a test sets those up before it
 * draws. DrawPanelSheet gives the stored-image test and the screenshot test the same picture, and
 * the last test counts allocations over a full frame.
 */
#include "gui/skins/SkinDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::MakeTextSurface;
using SkinRig::SkinFixture;
using SkinRig::TTextSurface;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using ViewTest::MatchesGolden;

class SkinDrawingTest : public SkinFixture {
 protected:
  // The theme is needed before anything is drawn, since the bevels read BodyBevalAmount from it.
  SkinDrawingTest() {
    Colors();
    mpSurface = MakeTextSurface(200, 120);
  }
  TColor At(int x, int y) { return mpSurface->Pixel(TPoint{x, y}); }

  TPtr<TTextSurface> mpSurface;
};

TEST_F(SkinDrawingTest, PlacesTextInLinesOfFourteen) {
  // The top is (height - 14 * lines) / 2, and one less for kStandardBig. One line in 18 gives 2,
  // two lines give (18 - 28) / 2 = -5, so text that is too tall starts above its box. In 13 the
  // result -0.5 becomes 0. The line end \r\n counts once: three lines in 60 give 9.
  const struct {
    const char* mText;
    int mHeight;
    TFontRole mRole;
    int mTop;
  } cases[] = {
      {"A", 18, TFontRole::kStandard, 2},     {"A", 18, TFontRole::kStandardBig, 1},
      {"A\nB", 18, TFontRole::kStandard, -5}, {"A\nB", 18, TFontRole::kStandardBig, -6},
      {"A", 13, TFontRole::kBold, 0},         {"A\r\nB\nC", 60, TFontRole::kStandard, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mText);
    EXPECT_EQ(TextTopOffset(Text(c.mText), c.mHeight, c.mRole), c.mTop);
  }
  const TString text = Text("abc");
  // The text is 21 wide here. Mode 0 leaves a margin of 2, mode 1 gives 100 - 21 - 2 = 77 on the
  // right, mode 2 centres at 79 / 2 = 39, and the unknown mode 3 gives 0.
  EXPECT_EQ(TextLeftOffset(*mpSurface, text, 0, 100, TFontRole::kStandard), 2);
  EXPECT_EQ(TextLeftOffset(*mpSurface, text, 1, 100, TFontRole::kStandard), 77);
  EXPECT_EQ(TextLeftOffset(*mpSurface, text, 2, 100, TFontRole::kStandard), 39);
  EXPECT_EQ(TextLeftOffset(*mpSurface, text, 3, 100, TFontRole::kStandard), 0);
}

TEST_F(SkinDrawingTest, DrawsCentredLinesAndLeftTextInOneCall) {
  // Differs from the full surface, so the checks after the calls can tell a restored clip from a
  // reset one.
  const TRect clip{5, 5, 150, 100};
  mpSurface->SetClipRect(clip);
  // Centred lines are drawn one call each, as each has its own left edge: 10 + (100 - 7) / 2 = 56.
  // The first top is 20 + (40 - 28) / 2 = 26 and the second is 14 lower.
  DrawSkinText(*mpSurface, TRect{10, 20, 100, 40}, Text("A\nB"), 2, TColor(), TFontRole::kStandard);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"56,26:A", "56,40:B"}));
  EXPECT_EQ(mpSurface->ClipRect(), clip);
  mpSurface->mTexts.clear();
  // Left-aligned lines share their left edge, 10 + 2 = 12, so the whole text goes out in one call
  // with the line break inside.
  DrawSkinText(*mpSurface, TRect{10, 20, 100, 40}, Text("A\nB"), 0, TColor(), TFontRole::kStandard);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"12,26:A\nB"}));
  mpSurface->mTexts.clear();
  // Outside the clip, or empty: nothing.
  DrawSkinText(*mpSurface, TRect{170, 110, 10, 10}, Text("A"), 0, TColor(), TFontRole::kStandard);
  DrawSkinText(*mpSurface, TRect{10, 20, 100, 40}, TString(), 0, TColor(), TFontRole::kStandard);
  // The first rectangle starts at 170,110, beyond the clip's right end at 155 and its bottom at
  // 105. The second lies inside the clip but has no text.
  EXPECT_TRUE(mpSurface->mTexts.empty());
  EXPECT_EQ(mpSurface->ClipRect(), clip);
  // For turned text the lines run along the height: 20 + (100 - 7) / 2 = 66. The next line lies 14
  // to the left of the first, so x goes from 16 to 2.
  DrawRotatedSkinText(*mpSurface, TRect{10, 20, 40, 100}, Text("A\nB"), 2, TColor(), 1,
                      TFontRole::kStandard);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"turned 16,66:A", "turned 2,66:B"}));
}

TEST_F(SkinDrawingTest, RaisedAndSunkenBevelsFollowTheBodyBevelAmount) {
  const TColor c(100, 120, 140);
  const TRect r{10, 10, 20, 10};
  // At an amount of 1 there is no light and dark side: the frame is one colour, the base divided
  // by 1.25, and the inside stays untouched.
  Colors().BodyBevalAmount() = 1.0f;
  DrawRaisedBevel(*mpSurface, r, c);
  for (const TPoint p : {TPoint{10, 10}, TPoint{29, 19}, TPoint{10, 19}, TPoint{29, 10}}) {
    EXPECT_EQ(At(p.mX, p.mY), DivideColor(c, 1.25f));
  }
  EXPECT_EQ(At(15, 15), TColor());

  Colors().BodyBevalAmount() = 1.25f;
  // The amount is logarithmic. For 1.25 the factor is 1 + 1.5 * 0.0969, about 1.145; light edges
  // are scaled by it and dark edges divided by it.
  const float f = 1.0f + 1.5f * std::log10(1.25f);
  const TColor light = ScaleColor(c, f);
  const TColor dark = DivideColor(c, f);
  DrawRaisedBevel(*mpSurface, r, c);
  // The rectangle covers x 10 to 29 and y 10 to 19, so the far edges are at x + width - 1 and y +
  // height - 1. Raised means light at the top and left, dark at the bottom and right.
  EXPECT_EQ(At(15, 10), light);
  EXPECT_EQ(At(10, 15), light);
  EXPECT_EQ(At(15, 19), dark);
  EXPECT_EQ(At(29, 15), dark);
  // The vertical edges stop one pixel short: the bottom line keeps its
  // corner.
  EXPECT_EQ(At(10, 18), light);
  EXPECT_EQ(At(10, 19), dark);

  // Placed clear of the first bevel, so no pixel read below can come from it. The sides swap: dark
  // at the top and left, light at the bottom and right.
  const TRect s{50, 10, 20, 10};
  DrawSunkenBevel(*mpSurface, s, c);
  EXPECT_EQ(At(50, 15), dark);
  EXPECT_EQ(At(69, 15), light);
  EXPECT_EQ(At(60, 10), dark);
  EXPECT_EQ(At(60, 19), light);
  // Full-height verticals: the right one reaches the top corner, where the
  // top line then draws.
  EXPECT_EQ(At(69, 11), light);
}

TEST_F(SkinDrawingTest, AGradientBoxDarkensTowardsItsMiddleLine) {
  const TColor c(200, 100, 50);
  DrawGradientBoxV(*mpSurface, TRect{10, 10, 30, 10}, c, 2.0f);
  std::vector<TColor> lines;
  // Reads the eight lines between the frame lines at y 10 and 19, in a column well away from the
  // left and right frame.
  for (int y = 11; y < 19; ++y) {
    lines.push_back(At(25, y));
  }
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], c);
  const TColor end = DivideColor(c, 2.0f);
  // Sum of the channel differences to the darkest colour, so one number ranks the lines by how far
  // they have darkened.
  const auto distance = [&](const TColor& a) {
    return std::abs(a.mRed - end.mRed) + std::abs(a.mGreen - end.mGreen) +
           std::abs(a.mBlue - end.mBlue);
  };
  for (int i = 0; i < 8; ++i) {
    if (i != 4) {
      EXPECT_LT(distance(lines[4]), distance(lines[i])) << i;
    }
  }
  EXPECT_EQ(lines[3], lines[5]);
  EXPECT_EQ(lines[1], lines[7]);
  // Outside the clip: nothing at all, no frame either.
  mpSurface->SetClipRect(TRect{0, 0, 5, 5});
  DrawGradientBoxV(*mpSurface, TRect{100, 50, 30, 10}, c, 2.0f);
  mpSurface->SetClipRect(TRect{0, 0, 200, 120});
  EXPECT_EQ(At(100, 55), TColor());
}

TEST_F(SkinDrawingTest, PanelKindsAreOpaqueInsideTheirMargins) {
  const TRect p{0, 0, 20, 20};
  // A body is opaque up to its edges, so a width of 21 in a panel of 20 fails. An inner body has a
  // margin of 2 and covers 2 to 18: starting at 1 fails, and so does 2 + 17 = 19. Kind 4 is none
  // of the three panels and counts as not opaque.
  const struct {
    int mKind;
    TRect mTest;
    bool mOpaque;
  } cases[] = {
      {kSkinPanelBody, {0, 0, 20, 20}, true},
      {kSkinPanelBody, {0, 0, 21, 20}, false},
      {kSkinPanelControlBar, {5, 5, 15, 15}, true},
      {kSkinPanelInnerBody, {2, 2, 16, 16}, true},
      {kSkinPanelInnerBody, {1, 2, 5, 5}, false},
      {kSkinPanelInnerBody, {2, 2, 17, 16}, false},
      {4, {5, 5, 1, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPanelOpaqueInRect(c.mKind, p, c.mTest), c.mOpaque)
        << c.mKind << " " << c.mTest.mX << "," << c.mTest.mWidth;
  }
}

TEST_F(SkinDrawingTest, SmallPanelsSkipTheirTextureAndCaption) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  DrawTexturedPanel(*mpSurface, TRect{10, 10, 4, 4}, kSkinPanelInnerBody, 0, Text("x"), TColor(), 0,
                    TFontRole::kStandard);
  // A count of 0 shows that the 4 x 4 panel was drawn without asking for its texture. Its frame
  // and caption are still there; the caption's top is 10 + (4 - 14) / 2 = 5.
  EXPECT_EQ(skin.InnerBodyTexture(0)->LoadCount(), 0);
  EXPECT_NE(At(10, 12), TColor());
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"13,5:x"}));
  mpSurface->mTexts.clear();
  DrawTexturedPanel(*mpSurface, TRect{30, 10, 2, 2}, kSkinPanelBody, 0, Text("x"), TColor(), 0,
                    TFontRole::kStandard);
  EXPECT_EQ(skin.BodyTexture(0)->LoadCount(), 0);
  // At 2 x 2 the caption is dropped as well.
  EXPECT_TRUE(mpSurface->mTexts.empty());
  DrawTexturedPanel(*mpSurface, TRect{40, 10, 50, 30}, kSkinPanelBody, 1, Text("x"), TColor(), 0,
                    TFontRole::kStandard);
  // The state picks the texture, so state 1 loads texture 1, and this panel is large enough to
  // need it. The caption sits at 10 + (30 - 14) / 2 = 18.
  EXPECT_EQ(skin.BodyTexture(1)->LoadCount(), 1);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"43,18:x"}));
}

// A sheet of body, inner body and control bar panels in the three states,
// with bevels and gradient boxes below, in the current theme.
void DrawPanelSheet(TSurface& surface, int scale) {
  TSkinColors& colors = *TSkinColors::Instance();
  surface.Fill(colors.MainColor(TSkinColors::kMainBack).Value());
  // The layout is written in units of a 320 x 200 sheet and multiplied here, so the surface must
  // be 320 x 200 times the scale or the sheet is cut off.
  const auto r = [&](int x, int y, int w, int h) {
    return TRect{x * scale, y * scale, w * scale, h * scale};
  };
  const int kinds[] = {kSkinPanelBody, kSkinPanelInnerBody, kSkinPanelControlBar};
  for (int k = 0; k < 3; ++k) {
    for (int state = 0; state < 3; ++state) {
      // One row for each kind and one column for each state. The captions are empty, which keeps
      // text out of the picture.
      DrawTexturedPanel(surface, r(10 + state * 100, 10 + k * 50, 90, 40), kinds[k], state,
                        TString(), TColor(), 0, TFontRole::kStandard);
    }
  }
  const TColor body = colors.MainColor(TSkinColors::kBodyBack).Value();
  DrawRaisedBevel(surface, r(10, 160, 60, 30), body);
  DrawSunkenBevel(surface, r(80, 160, 60, 30), body);
  DrawGradientBoxV(surface, r(150, 160, 60, 30), colors.MainColor(TSkinColors::kSlider).Value(),
                   1.6f);
  DrawGradientBoxH(surface, r(220, 160, 90, 30), colors.MainColor(TSkinColors::kButtonBack).Value(),
                   1.6f);
}

TEST_F(SkinDrawingTest, APanelSheetMatchesItsStoredImage) {
  MakeTextureSet("Test");
  Skin("Test");
  TPtr<TTextSurface> surface = MakeTextSurface(320, 200);
  DrawPanelSheet(*surface, 1);
  // The folder macro has to be a string literal, since it is joined with the file name at compile
  // time. A change to the layout, the default colours or the test textures needs a new stored
  // image.
  EXPECT_TRUE(MatchesGolden(*surface, VELMORA_SKIN_GOLDEN_FOLDER "skin-panel-sheet.png"));
}

// Body, inner body and control bar panels in the three states, with a
// texture set and without, in the default and a dark theme, at 100 and
// 200 %: written below test-tmp to look at.
TEST_F(SkinDrawingTest, DrawsScreenshotsOfPanelsAndPrimitives) {
  MakeTextureSet("Test");
  const std::string dark =
      WriteFile("dark.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
                "<Body_Back>52,56,64</Body_Back><Main_Back>30,30,34</Main_Back>"
                "<Button_Back>80,84,96</Button_Back><Slider>200,120,40</Slider>"
                "<TextureSet>Test</TextureSet></SkinColors>\n");
  // The default theme has to come first: the dark one is loaded in the second round and is not
  // taken back.
  for (const char* theme : {"default", "dark"}) {
    for (const char* set : {"Test", "None"}) {
      // Loaded again for each set and before Skin(set), because the dark theme names the set
      // "Test" itself and the round with "None" must have the last word.
      if (std::string(theme) == "dark") {
        Colors().LoadFromFile(Text(dark));
      }
      Skin(set);
      for (const int scale : {1, 2}) {
        TPtr<TTextSurface> surface = MakeTextSurface(320 * scale, 200 * scale);
        DrawPanelSheet(*surface, scale);
        const std::string name =
            std::string("panels-") + theme + "-" + set + "-" + std::to_string(scale * 100);
        // Checks that a name came back for the written picture; the pixels are not compared with
        // anything.
        EXPECT_FALSE(WriteScreenshot(*surface, name).empty());
      }
    }
  }
}

// A 1920 x 1080 frame of panels of every kind and state: once each size
// is prepared, a redraw allocates nothing.
TEST_F(SkinDrawingTest, AFrameOfPanelsAllocatesNothingOncePrepared) {
  MakeTextureSet("Test");
  Skin("Test");
  TPtr<TTextSurface> frame = MakeTextSurface(1920, 1080);
  // The grid has 18 rows of 12 panels. The row picks the kind and the column the state, so each of
  // the nine combinations appears 24 times, all at 156 x 56.
  const int kinds[] = {kSkinPanelBody, kSkinPanelInnerBody, kSkinPanelControlBar};
  const auto drawFrame = [&] {
    for (int row = 0; row < 1080 / 60; ++row) {
      for (int column = 0; column < 1920 / 160; ++column) {
        DrawTexturedPanel(*frame, TRect{column * 160, row * 60, 156, 56}, kinds[row % 3],
                          column % 3, TString(), TColor(), 0, TFontRole::kStandard);
      }
    }
  };
  drawFrame();
  // Read after the first frame, which may allocate while it prepares the panels. The count belongs
  // to this thread, so work on other threads does not disturb it.
  const uint64_t before = AllocationCounter::ThreadCount();
  drawFrame();
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  // Comes after the count is checked, so whatever writing the picture allocates stays out of it.
  WriteScreenshot(*frame, "frame-1920x1080");
}

}  // namespace

}  // namespace velmora
