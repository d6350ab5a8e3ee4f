/*
 * Checks the background view in two ways: by drawing a style straight onto a small canvas and
 * counting or probing pixels, and by placing the view in a main frame and watching what gets
 * repainted. Expected colours come from the current theme, not from fixed values, so the tests
 * hold for whatever colours it has. Canvases start in the paper colour (1, 2, 3), which stands for
 * "not drawn here". The tests in a frame depend on a first paint that leaves nothing dirty, so
 * that a later paint shows the effect of one change.
 */
#include <gtest/gtest.h>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using BasicViewsTest::Canvas;
using BasicViewsTest::CountPixels;
using BasicViewsTest::TBasicViewsRig;
using ViewsTest::TLog;
using ViewsTest::TTestMainFrame;

class BackgroundViewTest : public testing::Test {
 protected:
  static TColor Main(int index) { return TBasicViewsRig::Main(index); }
  // A view in a main frame, painted once so that nothing is dirty.
  TPtr<TBackgroundView> InFrame(int32_t style, const TRect& rect) {
    // Replaces the frame of an earlier call, so a test that loops over cases gets a new frame and
    // view each time.
    mpFrame = mRig.MainFrame(100, 60);
    TPtr<TBackgroundView> view = AddBackgroundView(mpFrame.Get(), TPoint{rect.mX, rect.mY},
                                                   TSurfaceSize{rect.mWidth, rect.mHeight}, style);
    Paint();
    return view;
  }
  // Answers the rectangles that were painted; an empty list means that nothing was dirty.
  TList<TRect> Paint() { return ViewsTest::PaintInto(*mpFrame, *mpSurface); }

  // Declared first and therefore destroyed last, after the frame and the surface that the tests
  // work with.
  TBasicViewsRig mRig;
  TPtr<TTestMainFrame> mpFrame;
  TPtr<TMemorySurface> mpSurface = Canvas(100, 60, TColor(1, 2, 3));
};

TEST_F(BackgroundViewTest, CaptionColorFollowsTheStyleInTheTheme) {
  const TColor bodyFont = Main(TSkinColors::kBodyFont);
  const TColor mainFont = Main(TSkinColors::kMainFont);
  const TColor valueBoxFont = Main(TSkinColors::kValueBoxFont);
  const TColor back = Main(TSkinColors::kBodyBack);
  // Halfway between background and font, channel by channel and truncated: 40 and 201 give 120.
  const TColor mean((back.mRed + bodyFont.mRed) / 2, (back.mGreen + bodyFont.mGreen) / 2,
                    (back.mBlue + bodyFont.mBlue) / 2);
  const struct {
    int32_t mStyle;
    TColor mColor;
  } cases[] = {
      {0, bodyFont},      {1, mainFont},
      {2, mainFont},      {3, bodyFont},
      {11, bodyFont},     {15, bodyFont},
      {18, bodyFont},     {19, mean},
      {20, valueBoxFont}, {21, valueBoxFont},
      {22, bodyFont},     {23, bodyFont},
      {24, mainFont},     {25, mainFont},
      {26, bodyFont},     {27, Main(TSkinColors::kStrongBodyFont)},
      {28, mainFont},     {29, mainFont},
      {-1, mainFont},
  };
  // The style -1 in the table shows that a number below the range still answers a colour, the main
  // font's.
  for (const auto& c : cases) {
    EXPECT_EQ(TBackgroundView(c.mStyle).CaptionColor(), c.mColor) << c.mStyle;
  }
  TBackgroundView themed(28);
  themed.SetCaptionColor(0, TSkinColors::kFolder);
  EXPECT_EQ(themed.CaptionColor(), Main(TSkinColors::kFolder));
  // The count is one past the last valid index, so it is the nearest value that must be turned
  // down.
  themed.SetCaptionColor(0, TSkinColors::kMainColorCount);  // outside the group: no colour
  EXPECT_EQ(themed.CaptionColor(), TColor());
}

TEST_F(BackgroundViewTest, AnOpaqueStyleSparesTheParentItsPaint) {
  const struct {
    int32_t mStyle;
    TRect mDirty;  // in the child, at (10, 10)
    bool mParentDrawn;
  } cases[] = {
      {3, TRect{5, 5, 10, 10}, false},
      {22, TRect{5, 5, 10, 10}, true},  // a line covers nothing
      {0, TRect{5, 5, 10, 10}, true},
      {6, TRect{0, 0, 10, 10}, true},  // the inner body's frame is not opaque
      {6, TRect{2, 2, 10, 10}, false},
  };
  for (const auto& c : cases) {
    TPtr<TBackgroundView> child = InFrame(c.mStyle, TRect{10, 10, 50, 30});
    // Drops what the first paint in InFrame logged; its "frame draw" would otherwise be counted
    // below.
    mRig.TakeViewLog();
    // In the child's own coordinates: {5, 5, 10, 10} is {15, 15, 10, 10} in the frame. Whether the
    // frame has to draw beneath depends on the style covering this part, so style 6 appears twice,
    // once touching its border and once starting two pixels inside.
    child->InvalidateRect(c.mDirty);
    Paint();
    const TLog log = mRig.TakeViewLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "frame draw"), c.mParentDrawn ? 1 : 0) << c.mStyle;
  }
}

TEST_F(BackgroundViewTest, TheSeparatorLineRunsAlongTheLongerSide) {
  // The line is the body background darkened to three quarters, so it follows the theme too.
  const TColor line = ScaleColor(Main(TSkinColors::kBodyBack), 0.75f);
  const TColor paper(1, 2, 3);
  const struct {
    TRect mRect;
    TPoint mOnLine;
    TPoint mOffLine;
    int mLength;
  } cases[] = {
      {TRect{5, 7, 3, 18}, TPoint{6, 7}, TPoint{5, 7}, 18},
      {TRect{5, 7, 100, 3}, TPoint{5, 8}, TPoint{5, 7}, 100},
      {TRect{5, 7, 20, 20}, TPoint{15, 7}, TPoint{14, 7}, 20},  // square: vertical
  };
  for (const auto& c : cases) {
    TPtr<TMemorySurface> surface = Canvas(120, 40, paper);
    TBackgroundView(kBackgroundSeparatorLine).DrawStyle(*surface, c.mRect);
    // The line sits at half the shorter side, truncated: a width of 3 puts it at x = 5 + 1 = 6, a
    // height of 3 at y = 7 + 1 = 8, and the square of 20 at x = 5 + 10 = 15.
    EXPECT_EQ(surface->Pixel(c.mOnLine), line) << c.mRect.mWidth;
    EXPECT_EQ(surface->Pixel(c.mOffLine), paper) << c.mRect.mWidth;
    // The count equals the longer side, which shows that the line is one pixel thick and runs from
    // end to end.
    EXPECT_EQ(CountPixels(*surface, line), c.mLength) << c.mRect.mWidth;
  }
}

TEST_F(BackgroundViewTest, PlainCaptionsDimWhenDisabledExceptTheThemeColourOne) {
  const TColor back = Main(TSkinColors::kBodyBack);
  const auto dimmed = [&](int index) {
    const TColor font = Main(index);
    // The weights add up to 256, about 65 percent background and 35 percent font. A background of
    // 40 and a font of 200 give (6680 + 17800) / 256 = 95, truncated.
    return TColor((167 * back.mRed + 89 * font.mRed) / 256,
                  (167 * back.mGreen + 89 * font.mGreen) / 256,
                  (167 * back.mBlue + 89 * font.mBlue) / 256);
  };
  const struct {
    int32_t mStyle;
    bool mEnabled;
    TColor mDrawn;
    TColor mNotDrawn;
  } cases[] = {
      {26, true, Main(TSkinColors::kBodyFont), dimmed(TSkinColors::kBodyFont)},
      {26, false, dimmed(TSkinColors::kBodyFont), Main(TSkinColors::kBodyFont)},
      {27, false, dimmed(TSkinColors::kStrongBodyFont), Main(TSkinColors::kStrongBodyFont)},
      {28, false, Main(TSkinColors::kMainFont), dimmed(TSkinColors::kMainFont)},
  };
  for (const auto& c : cases) {
    TPtr<TMemorySurface> surface = Canvas(80, 18, TColor(1, 2, 3));
    TBackgroundView view(c.mStyle);
    view.SetCaption(TString(u"HHIIHH"));
    view.SetEnabled(c.mEnabled);
    view.DrawStyle(*surface, TRect{0, 0, 80, 18});
    // Both counts look for exact colours: enough pixels in the expected one, and none in the
    // other, so a caption drawn in the wrong state can't pass.
    EXPECT_GT(CountPixels(*surface, c.mDrawn), 10) << c.mStyle << " " << c.mEnabled;
    EXPECT_EQ(CountPixels(*surface, c.mNotDrawn), 0) << c.mStyle << " " << c.mEnabled;
  }
}

TEST_F(BackgroundViewTest, StylesPastTheTableDrawNothingButTheirBitmap) {
  const std::string folder = VelmoraTest::CurrentTestFolder("views-");
  const std::string path = folder + "mark.bmp";
  VelmoraTest::WriteFileText(path, "bitmap");
  // The pixels come from this entry of the test platform, not from the file, whose content is no
  // image at all.
  mRig.Platform().mImages[path] = Canvas(6, 4, TColor(255, 255, 255));
  for (const int32_t style : {29, 1000, -1}) {
    TPtr<TMemorySurface> surface = Canvas(40, 30, TColor(1, 2, 3));
    TBackgroundView view(style);
    view.SetCaption(TString(u"HHIIHH"));
    view.DrawStyle(*surface, TRect{0, 0, 40, 30});
    // A caption is set as well, so the untouched 1200 pixels show that these styles leave out the
    // text along with the background.
    EXPECT_EQ(CountPixels(*surface, TColor(1, 2, 3)), 40 * 30) << style;

    view.SetBitmap(TPtr<TBitmap>(new TBitmap(VelmoraTest::Text(path))));
    view.DrawStyle(*surface, TRect{0, 0, 40, 30});
    // A plain TBitmap keeps its own white, unlike the recolourable one in the next test.
    EXPECT_EQ(CountPixels(*surface, TColor(255, 255, 255)), 6 * 4) << style;
  }
}

TEST_F(BackgroundViewTest, TheBitmapIsCentredAndRecolouredInTheCaptionColour) {
  const std::string folder = VelmoraTest::CurrentTestFolder("views-");
  const std::string path = folder + "icon.bmp";
  VelmoraTest::WriteFileText(path, "bitmap");
  mRig.Platform().mImages[path] = Canvas(6, 4, TColor(255, 255, 255));
  const TColor paper(1, 2, 3);
  TPtr<TMemorySurface> surface = Canvas(60, 40, paper);
  TBackgroundView view(kBackgroundNone);
  view.SetBitmap(TPtr<TBitmap>(new TRecolorableBitmap(VelmoraTest::Text(path))));
  view.DrawStyle(*surface, TRect{10, 10, 21, 13});
  // (21 - 6) / 2 and (13 - 4) / 2, truncated.
  const TColor caption = Main(TSkinColors::kBodyFont);
  // The 6x4 bitmap starts at (10 + 7, 10 + 4) and covers x 17 to 22 and y 14 to 17. These are its
  // first and last pixels; the two after them lie just outside.
  EXPECT_EQ(surface->Pixel(TPoint{17, 14}), caption);
  EXPECT_EQ(surface->Pixel(TPoint{22, 17}), caption);
  EXPECT_EQ(surface->Pixel(TPoint{16, 14}), paper);
  EXPECT_EQ(surface->Pixel(TPoint{23, 18}), paper);
  EXPECT_EQ(CountPixels(*surface, caption), 6 * 4);
}

TEST_F(BackgroundViewTest, AMissingBitmapIsLeftOutAndTriedOnce) {
  const std::string folder = VelmoraTest::CurrentTestFolder("views-");
  // Failed loads are remembered by path, so the name has to be one that nothing has tried before,
  // or the load count at the end would be wrong.
  const std::string path = folder + ViewsTest::FreshFileName("broken", ".bmp");
  VelmoraTest::WriteFileText(path, "not an image");  // the port cannot load it
  TPtr<TBackgroundView> view = InFrame(kBackgroundBodyShade, TRect{10, 10, 50, 30});
  view->SetBitmap(TPtr<TBitmap>(new TBitmap(VelmoraTest::Text(path))));
  for (int paint = 0; paint < 3; ++paint) {
    // Without this the view would be clean after the first round, and the later paints wouldn't
    // reach the bitmap.
    view->Invalidate();
    EXPECT_NO_THROW(Paint());
  }
  // A new bitmap of the same path is not tried either: failures are kept
  // by path, the same for every view.
  view->SetBitmap(TPtr<TBitmap>(new TBitmap(VelmoraTest::Text(path))));
  EXPECT_NO_THROW(Paint());
  // One load for four paints and two bitmap objects.
  EXPECT_EQ(mRig.Platform().mLoads[path], 1);
  // The middle of the view, where the bitmap would be centred, shows the plain shade instead.
  EXPECT_EQ(mpSurface->Pixel(TPoint{35, 25}), TSkin::Instance()->BodyShadeColor());
}

TEST_F(BackgroundViewTest, OnlyAChangeInvalidates) {
  TPtr<TBackgroundView> view = InFrame(kBackgroundBodyPanel, TRect{10, 10, 50, 30});
  view->SetCaption(TString(u"Volume"));
  view->SetCaptionAlignment(2);
  // Clears what the two setters above made dirty, so that the first step starts clean.
  Paint();
  const struct {
    const char* mWhat;
    std::function<void()> mStep;
    bool mInvalidates;
  } steps[] = {
      {"same caption", [&] { view->SetCaption(TString(u"Volume")); }, false},
      {"same style", [&] { view->SetStyle(kBackgroundBodyPanel); }, false},
      {"same alignment", [&] { view->SetCaptionAlignment(2); }, false},
      {"same font role", [&] { view->SetCaptionFontRole(TFontRole::kStandard); }, false},
      {"new caption", [&] { view->SetCaption(TString(u"Pan")); }, true},
      {"new style", [&] { view->SetStyle(kBackgroundSunkenPanel); }, true},
      {"new alignment", [&] { view->SetCaptionAlignment(1); }, true},
      {"new font role", [&] { view->SetCaptionFontRole(TFontRole::kBold); }, true},
      {"disabled", [&] { view->SetEnabled(false); }, true},
  };
  // The steps build on each other: those that set the same value come first, while the starting
  // state still holds, and the paint in each round cleans up for the next.
  for (const auto& step : steps) {
    step.mStep();
    EXPECT_EQ(!Paint().IsEmpty(), step.mInvalidates) << step.mWhat;
  }
  EXPECT_EQ(view->Caption(), TString(u"Pan"));
}

TEST_F(BackgroundViewTest, ConstructionFunctionsPlaceAndSizeTheirViews) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(100, 60);
  TPtr<TBackgroundView> box = AddBackgroundView(frame.Get(), TPoint{7, 9}, TSurfaceSize{40, 18},
                                                kBackgroundTexturedValueBox);
  EXPECT_EQ(box->Parent(), frame.Get());
  EXPECT_EQ(box->AbsoluteRect(), (TRect{7, 9, 40, 18}));
  EXPECT_EQ(box->Style(), kBackgroundTexturedValueBox);
  // Made as another style first: no monospaced caption.
  EXPECT_EQ(box->CaptionFontRole(), TFontRole::kStandard);
  // The same style given to the constructor does get the monospaced role, so the two ways of
  // making a view differ here.
  EXPECT_EQ(TBackgroundView(kBackgroundTexturedValueBox).CaptionFontRole(), TFontRole::kMonospaced);

  TPtr<TBackgroundView> separator = AddVerticalSeparator(frame.Get());
  EXPECT_EQ(separator->AbsoluteRect(), (TRect{0, 0, 3, 18}));
  EXPECT_EQ(separator->Style(), kBackgroundSeparatorLine);
  // Both functions add the view to the frame themselves; the test never does.
  EXPECT_EQ(frame->Children().Count(), 2);
}

}  // namespace

}  // namespace velmora
