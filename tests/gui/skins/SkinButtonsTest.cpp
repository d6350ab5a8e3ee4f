#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "gallery/SkinGallery.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::MakeFlatBitmap;
using SkinRig::SkinFixture;
using SkinRig::TTextSurface;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Notes the colour of every text and every circle drawn, beside the text
// surface's positions.
class TButtonRecordingSurface : public TTextSurface {
 public:
  struct TCircle {
    bool mFilled = false;
    TPointF mCentre;
    float mRadius = 0.0f;
    TColor mColor;
  };
  using TTextSurface::TTextSurface;

  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override {
    mTextColors.push_back(color);
    return TTextSurface::DrawText(position, text, color, role);
  }
  void DrawCircle(const TPointF& centre, float radius, const TColor& color, float opacity,
                  float lineWidth) override {
    mCircles.push_back(TCircle{false, centre, radius, color});
    TTextSurface::DrawCircle(centre, radius, color, opacity, lineWidth);
  }
  void FillCircle(const TPointF& centre, float radius, const TColor& color,
                  float opacity) override {
    mCircles.push_back(TCircle{true, centre, radius, color});
    TTextSurface::FillCircle(centre, radius, color, opacity);
  }
  void Forget() {
    mTexts.clear();
    mTextColors.clear();
    mCircles.clear();
  }

  std::vector<TColor> mTextColors;
  std::vector<TCircle> mCircles;
};

std::string ButtonColorText(const TColor& c) {
  return std::to_string(c.mRed) + "," + std::to_string(c.mGreen) + "," + std::to_string(c.mBlue);
}

class SkinButtonsTest : public SkinFixture {
 protected:
  SkinButtonsTest() {
    // Colours far apart, so that a wrong one shows.
    SetColor(TSkinColors::kBodyBack, TColor(90, 100, 110));
    SetColor(TSkinColors::kBodyFont, TColor(200, 200, 40));
    SetColor(TSkinColors::kStrongBodyFont, TColor(250, 240, 230));
    SetColor(TSkinColors::kButtonBack, TColor(60, 120, 180));
    SetColor(TSkinColors::kButtonFont, TColor(240, 20, 20));
    SetColor(TSkinColors::kButtonHighlightFont, TColor(20, 240, 20));
    SetColor(TSkinColors::kSelectedButtonBack, TColor(180, 90, 30));
    SetColor(TSkinColors::kSelectedButtonFont, TColor(10, 10, 250));
    SetColor(TSkinColors::kScrollbar, TColor(120, 130, 150));
    mpSurface = TPtr<TButtonRecordingSurface>(new TButtonRecordingSurface(240, 120));
    mpSurface->Lock();
    mpSurface->Fill(TColor());
  }
  void SetColor(int index, const TColor& color) { Colors().MainColor(index) = color; }
  TColor Main(int index) { return Colors().MainColor(index).Value(); }
  TColor At(int x, int y) const { return mpSurface->Pixel(TPoint{x, y}); }
  // A bitmap file of the skin's icons drawn in memory: flat white, so that
  // its place shows and a recolouring takes colour A.
  TPtr<TRecolorableBitmap> Icon(int width, int height) {
    const std::string path =
        WriteFile("Skin/Icons/Icon" + std::to_string(width) + "x" + std::to_string(height) + ".bmp",
                  "bitmap");
    mPort.AddBitmap(Text(path), MakeFlatBitmap(width, height, TColor(255, 255, 255)));
    return TPtr<TRecolorableBitmap>(new TRecolorableBitmap(Text(path)));
  }
  // Every button texture with the number of its loads, in the order of
  // the getters: button 0-2, pressed 0-2, coloured, round 0-2, pressed
  // round 0-2.
  std::vector<int> ButtonTextureLoads(const TSkin& skin) const {
    std::vector<int> loads;
    for (int state = 0; state < 3; ++state) loads.push_back(skin.ButtonTexture(state)->LoadCount());
    for (int state = 0; state < 3; ++state) {
      loads.push_back(skin.PressedButtonTexture(state)->LoadCount());
    }
    loads.push_back(skin.ColoredButtonTexture()->LoadCount());
    for (int state = 0; state < 3; ++state) {
      loads.push_back(skin.RoundButtonTexture(state)->LoadCount());
    }
    for (int state = 0; state < 3; ++state) {
      loads.push_back(skin.PressedRoundButtonTexture(state)->LoadCount());
    }
    return loads;
  }

  TPtr<TButtonRecordingSurface> mpSurface;
};

// Each look takes its texture, and a disabled look switched on the
// pressed texture of state 2; looks out of range draw like look 0.
TEST_F(SkinButtonsTest, EachLookDrawsItsTexture) {
  MakeTextureSet("Test");
  const struct {
    int mState;
    bool mEnabled;
    int mTexture;  // Index into ButtonTextureLoads.
  } cases[] = {
      {0, true, 3},  {1, true, 0},  {2, true, 1},  {3, true, 4},  {7, true, 3},  {-1, true, 3},
      {0, false, 5}, {1, false, 0}, {2, false, 1}, {3, false, 5}, {9, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mState) + (c.mEnabled ? " enabled" : " disabled"));
    TSkin& skin = Skin("Test");
    skin.DrawButton(*mpSurface, TRect{10, 10, 60, 22}, c.mState, 1, nullptr, TString(), 0,
                    TFontRole::kStandard, false, c.mEnabled);
    std::vector<int> expected(13, 0);
    expected[c.mTexture] = 1;
    EXPECT_EQ(ButtonTextureLoads(skin), expected);
  }
  const struct {
    int mState;
    int mTexture;
  } round[] = {{0, 10}, {1, 7}, {2, 8}, {3, 11}, {5, 10}};
  for (const auto& c : round) {
    SCOPED_TRACE("round " + std::to_string(c.mState));
    TSkin& skin = Skin("Test");
    skin.DrawRoundButton(*mpSurface, TRect{10, 10, 20, 20}, c.mState, nullptr, TString(), 0,
                         TFontRole::kStandard, false, true);
    std::vector<int> expected(13, 0);
    expected[c.mTexture] = 1;
    EXPECT_EQ(ButtonTextureLoads(skin), expected);
  }
}

// The text colour and the bitmap's two recolour colours of every look,
// highlighted or not, enabled or not.
TEST_F(SkinButtonsTest, ContentColoursFollowLookHighlightAndEnabledState) {
  TSkin& skin = Skin("None");
  const TColor back = Main(TSkinColors::kButtonBack);
  const TColor hoverBack = skin.AdjustColor(back, 1.5f);
  const TColor selected = Main(TSkinColors::kSelectedButtonBack);
  const TColor hoverSelected = skin.AdjustColor(selected, 1.5f);
  const TColor plain = Main(TSkinColors::kButtonFont);
  const TColor lit = Main(TSkinColors::kButtonHighlightFont);
  const TColor selectedFont = Main(TSkinColors::kSelectedButtonFont);
  const auto dim = [](const TColor& f, const TColor& b) {
    return TColor((f.mRed * 89 + b.mRed * 167) >> 8, (f.mGreen * 89 + b.mGreen * 167) >> 8,
                  (f.mBlue * 89 + b.mBlue * 167) >> 8);
  };
  const auto selectedDim = [](const TColor& face, const TColor& f) {
    return TColor((face.mRed * 141 + f.mRed * 115) >> 8, (face.mGreen * 141 + f.mGreen * 115) >> 8,
                  (face.mBlue * 141 + f.mBlue * 115) >> 8);
  };
  const struct {
    int mState;
    bool mHighlight;
    bool mEnabled;
    TColor mText;
    TColor mRecolorA;
    TColor mRecolorB;
  } cases[] = {
      {1, false, true, plain, plain, back},
      // A highlighted button with bitmap and text lights the bitmap only.
      {1, true, true, plain, lit, back},
      {2, true, true, plain, lit, hoverBack},
      {2, false, false, dim(plain, hoverBack), dim(plain, hoverBack), hoverBack},
      {1, true, false, dim(plain, back), dim(lit, back), back},
      {0, true, true, selectedFont, selectedFont, selected},
      {3, false, true, selectedFont, selectedFont, hoverSelected},
      // Disabled and switched on: the text mixed into the face, recolour B
      // the face dimmed over the button colour.
      {0, false, false, selectedDim(selected, selectedFont), selectedDim(selected, selectedFont),
       dim(selected, back)},
      {3, false, false, selectedDim(hoverSelected, selectedFont),
       selectedDim(hoverSelected, selectedFont), dim(hoverSelected, back)},
  };
  TPtr<TRecolorableBitmap> icon = Icon(8, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mState) + (c.mHighlight ? " lit" : "") +
                 (c.mEnabled ? "" : " disabled"));
    mpSurface->Forget();
    skin.DrawButton(*mpSurface, TRect{10, 10, 80, 22}, c.mState, 0, icon.Get(), Text("Go"), 0,
                    TFontRole::kStandard, c.mHighlight, c.mEnabled);
    ASSERT_EQ(mpSurface->mTextColors.size(), 1u);
    EXPECT_EQ(ButtonColorText(mpSurface->mTextColors[0]), ButtonColorText(c.mText));
    EXPECT_TRUE(icon->IsRecolored());
    EXPECT_EQ(ButtonColorText(icon->RecolorColorA()), ButtonColorText(c.mRecolorA));
    EXPECT_EQ(ButtonColorText(icon->RecolorColorB()), ButtonColorText(c.mRecolorB));
  }
  // Without a bitmap the highlight goes to the text.
  mpSurface->Forget();
  skin.DrawButton(*mpSurface, TRect{10, 10, 80, 22}, 1, 0, nullptr, Text("Go"), 0,
                  TFontRole::kStandard, true, true);
  ASSERT_EQ(mpSurface->mTextColors.size(), 1u);
  EXPECT_EQ(ButtonColorText(mpSurface->mTextColors[0]), ButtonColorText(lit));
}

// A bitmap alone is centred; with a text it sits 4 pixels in and the text
// follows it, shortened to the room left.
TEST_F(SkinButtonsTest, PlacesTheBitmapAndTheTextInTheFace) {
  Skin("None");
  TPtr<TRecolorableBitmap> icon = Icon(10, 6);
  const TColor white(255, 255, 255);
  const auto iconLeftTop = [&](const TRect& area) {
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
        if (At(x, y) == white) {
          return TPoint{x, y};
        }
      }
    }
    return TPoint{-1, -1};
  };
  // The recolouring paints the white icon in the text colour: make that
  // white to find it.
  SetColor(TSkinColors::kButtonFont, white);
  // Face (11, 11, 39, 20): centred at 11 + (39 - 10) / 2 = 25, 11 + 7 = 18.
  TSkin::Instance()->DrawButton(*mpSurface, TRect{10, 10, 41, 22}, 1, 0, icon.Get(), TString(), 0,
                                TFontRole::kStandard, false, true);
  EXPECT_EQ(iconLeftTop(TRect{10, 10, 41, 22}), (TPoint{25, 18}));
  EXPECT_TRUE(mpSurface->mTexts.empty());
  // With a text: the bitmap at 11 + 4, the text box from 11 + 10 + 4 (its
  // own margin 2 after that), 18 narrower than the face.
  TSkin::Instance()->DrawButton(*mpSurface, TRect{60, 10, 81, 22}, 1, 0, icon.Get(), Text("Open"),
                                0, TFontRole::kStandard, false, true);
  EXPECT_EQ(iconLeftTop(TRect{60, 10, 81, 22}), (TPoint{65, 18}));
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"77,14:Open"}));
  // Right aligned, the text ends 4 + 2 before the face's right edge.
  mpSurface->Forget();
  TSkin::Instance()->DrawButton(*mpSurface, TRect{60, 40, 81, 22}, 1, 0, icon.Get(), Text("Open"),
                                1, TFontRole::kStandard, false, true);
  EXPECT_EQ(mpSurface->mTexts,
            (std::vector<std::string>{std::to_string(61 + 79 - 4 - 2 - 28) + ",44:Open"}));
  // The plain button uses the rect itself.
  mpSurface->Forget();
  TSkin::Instance()->DrawPlainButton(*mpSurface, TRect{10, 80, 41, 22}, 1, nullptr, Text("Ok"), 2,
                                     TFontRole::kStandard, true);
  EXPECT_EQ(mpSurface->mTexts,
            (std::vector<std::string>{std::to_string(10 + (41 - 14) / 2) + ",84:Ok"}));
}

// The frame's corners by shape: 3-pixel radii leave the corner pixel
// open, square corners are the frame's colour.
TEST_F(SkinButtonsTest, ShapesRoundTheirCornersOnly) {
  TSkin& skin = Skin("None");
  const TColor frame = skin.AdjustColor(Main(TSkinColors::kButtonBack), 0.25f);
  const struct {
    int mShape;
    bool mRound[4];  // Top-left, top-right, bottom-left, bottom-right.
  } cases[] = {
      {1, {true, true, true, true}},      {2, {true, false, true, false}},
      {3, {false, true, false, true}},    {4, {true, true, false, false}},
      {5, {false, false, true, true}},    {6, {false, false, false, false}},
      {-3, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mShape);
    mpSurface->Fill(TColor());
    skin.DrawButton(*mpSurface, TRect{20, 20, 50, 24}, 1, c.mShape, nullptr, TString(), 0,
                    TFontRole::kStandard, false, true);
    // The face is (21, 21, 48, 22).
    const TPoint corners[4] = {{21, 21}, {68, 21}, {21, 42}, {68, 42}};
    for (int i = 0; i < 4; ++i) {
      const TColor pixel = At(corners[i].mX, corners[i].mY);
      if (c.mRound[i]) {
        EXPECT_EQ(pixel, TColor()) << i;
      } else {
        EXPECT_EQ(pixel, frame) << i;
      }
    }
    // The straight edges are the frame's colour either way.
    EXPECT_EQ(At(44, 21), frame);
    EXPECT_EQ(At(21, 31), frame);
    EXPECT_EQ(At(44, 42), frame);
  }
  // Shape 0 is nearly square: its corners are partly covered.
  mpSurface->Fill(TColor());
  skin.DrawButton(*mpSurface, TRect{20, 20, 50, 24}, 1, 0, nullptr, TString(), 0,
                  TFontRole::kStandard, false, true);
  EXPECT_NE(At(21, 21), TColor());
  EXPECT_NE(At(21, 21), frame);
  EXPECT_EQ(At(22, 21), frame);
}

// With the set "None" the faces get flat edges in place of the bitmaps'
// bevel; with a complete set the texture shows there unchanged.
TEST_F(SkinButtonsTest, FlatEdgesOnlyWithoutATextureSet) {
  TSkin& skin = Skin("None");
  const float f = 1.0f + 1.5f * std::log10(1.25f);
  const TColor back = Main(TSkinColors::kButtonBack);
  const TColor selected = Main(TSkinColors::kSelectedButtonBack);
  // Up: the face (11, 11, 58, 20), its texture and edges at (12, 12).
  skin.DrawButton(*mpSurface, TRect{10, 10, 60, 22}, 1, 6, nullptr, TString(), 0,
                  TFontRole::kStandard, false, true);
  const TColor light = ScaleColor(ScaleColor(back, f), f);
  EXPECT_EQ(At(12, 20), light);
  EXPECT_EQ(At(40, 12), light);
  EXPECT_EQ(At(40, 20), back);
  EXPECT_EQ(At(68, 20), skin.AdjustColor(back, 0.25f));
  // Down, disabled: the edges darken the face dimmed over the button
  // colour.
  const TColor edgeFace = DisabledMix(selected, back);
  skin.DrawButton(*mpSurface, TRect{10, 40, 60, 22}, 0, 6, nullptr, TString(), 0,
                  TFontRole::kStandard, false, false);
  const TColor dark1 = DivideColor(edgeFace, f);
  const TColor dark2 = DivideColor(dark1, f);
  EXPECT_EQ(At(40, 42), dark2);
  EXPECT_EQ(At(40, 43), dark1);
  EXPECT_EQ(At(12, 50), dark2);
  EXPECT_EQ(At(13, 50), dark1);
  EXPECT_EQ(At(40, 50), skin.AdjustColor(selected, 0.6666667f));

  // A complete set: the edge column is the texture's own.
  MakeTextureSet("Test");
  TSkin& textured = Skin("Test");
  for (const int state : {0, 1}) {
    SCOPED_TRACE(state);
    TPtr<TButtonRecordingSurface> alone(new TButtonRecordingSurface(100, 40));
    alone->Lock();
    alone->Fill(TColor());
    TTexture* texture = state == 0 ? textured.PressedButtonTexture(0) : textured.ButtonTexture(0);
    texture->Draw(*alone, TRect{12, 12, 56, 18});
    mpSurface->Fill(TColor());
    textured.DrawButton(*mpSurface, TRect{10, 10, 60, 22}, state, 6, nullptr, TString(), 0,
                        TFontRole::kStandard, false, true);
    for (const TPoint p : {TPoint{12, 20}, TPoint{40, 12}, TPoint{40, 13}, TPoint{13, 20}}) {
      EXPECT_EQ(At(p.mX, p.mY), alone->Pixel(p)) << p.mX << "," << p.mY;
    }
  }
}

// Thumbs show the scroll-bar blend of their direction, end caps the dark
// one; hovering takes state 1. The frame lies one pixel in across the bar.
TEST_F(SkinButtonsTest, ScrollThumbsAndCapsTakeTheirBlends) {
  MakeTextureSet("Test");
  enum { kThumb, kCap };
  const struct {
    bool mVertical;
    int mPart;
    bool mHovered;
    TTexture* (TSkin::*mTexture)(int) const;
    int mState;
  } cases[] = {
      {false, kThumb, false, &TSkin::HScrollBarTexture, 0},
      {false, kThumb, true, &TSkin::HScrollBarTexture, 1},
      {true, kThumb, false, &TSkin::VScrollBarTexture, 0},
      {true, kThumb, true, &TSkin::VScrollBarTexture, 1},
      {false, kCap, false, &TSkin::HScrollBarDarkTexture, 0},
      {false, kCap, true, &TSkin::HScrollBarDarkTexture, 1},
      {true, kCap, false, &TSkin::VScrollBarDarkTexture, 0},
      {true, kCap, true, &TSkin::VScrollBarDarkTexture, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mVertical ? "vertical " : "horizontal ") +
                 (c.mPart == kThumb ? "thumb" : "cap") + (c.mHovered ? " hovered" : ""));
    TSkin& skin = Skin("Test");
    mpSurface->Fill(TColor());
    const TRect rect{20, 20, 40, 40};
    if (c.mVertical) {
      (c.mPart == kThumb ? skin.DrawVerticalScrollThumb(*mpSurface, rect, c.mHovered)
                         : skin.DrawVerticalScrollThumbCap(*mpSurface, rect, c.mHovered));
    } else {
      (c.mPart == kThumb ? skin.DrawHorizontalScrollThumb(*mpSurface, rect, c.mHovered)
                         : skin.DrawHorizontalScrollThumbCap(*mpSurface, rect, c.mHovered));
    }
    int loads = 0;
    for (TTexture* texture : skin.Textures()) {
      loads += texture->LoadCount();
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ((skin.*c.mTexture)(c.mState)->LoadCount(), 1);
    const TColor frame = skin.AdjustColor(Main(TSkinColors::kScrollbar), 0.25f);
    if (c.mVertical) {
      EXPECT_EQ(At(21, 40), frame);
      EXPECT_EQ(At(58, 40), frame);
      EXPECT_EQ(At(20, 40), TColor());
      EXPECT_EQ(At(59, 40), TColor());
    } else {
      EXPECT_EQ(At(40, 21), frame);
      EXPECT_EQ(At(40, 58), frame);
      EXPECT_EQ(At(40, 20), TColor());
      EXPECT_EQ(At(40, 59), TColor());
    }
  }
}

// An unselected tab standing on its bar (side 1) reaches one pixel lower
// than a selected one; a tab hanging below a bar (side 0) does not. Looks
// out of range draw neither background nor frame, only the unselected text.
TEST_F(SkinButtonsTest, TabsReachOverTheirBarWhenUnselected) {
  TSkin& skin = Skin("None");
  const TColor frame = skin.ShadowColor(Main(TSkinColors::kBodyBack));
  const struct {
    int mState;
    int mSide;
    bool mFrameAtBottom;  // On the row y + height.
    bool mFrameAtLast;    // On the row y + height - 1.
  } cases[] = {
      {1, 1, true, false}, {2, 1, true, false}, {0, 1, false, true},
      {3, 1, false, true}, {1, 0, false, true}, {0, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mState) + " side " + std::to_string(c.mSide));
    mpSurface->Fill(TColor());
    skin.DrawTabButton(*mpSurface, TRect{20, 20, 60, 20}, c.mState, c.mSide, nullptr, TString(), 2,
                       TFontRole::kStandard, true);
    EXPECT_EQ(At(50, 40) == frame, c.mFrameAtBottom);
    EXPECT_EQ(At(50, 39) == frame, c.mFrameAtLast);
    // The outline starts one pixel in from the left.
    EXPECT_EQ(At(20, 30), TColor());
    EXPECT_EQ(At(21, 30), frame);
  }
  // The backgrounds: a selected tab brightened by 3.5 % white, an
  // unselected one darkened.
  mpSurface->Fill(TColor());
  skin.DrawTabButton(*mpSurface, TRect{20, 20, 60, 20}, 0, 0, nullptr, TString(), 2,
                     TFontRole::kStandard, true);
  const TColor body = Main(TSkinColors::kBodyBack);
  EXPECT_GT(At(50, 30).mRed, body.mRed);
  skin.DrawTabButton(*mpSurface, TRect{100, 20, 60, 20}, 1, 0, nullptr, TString(), 2,
                     TFontRole::kStandard, true);
  EXPECT_LT(At(130, 30).mRed, body.mRed);

  // Out of range: text only, unselected colour, side 0 content one pixel up.
  mpSurface->Fill(TColor());
  mpSurface->Forget();
  skin.DrawTabButton(*mpSurface, TRect{20, 20, 60, 20}, 9, 0, nullptr, Text("Tab"), 0,
                     TFontRole::kStandard, true);
  EXPECT_EQ(At(50, 39), TColor());
  EXPECT_EQ(At(21, 30), TColor());
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"22,22:Tab"}));
  ASSERT_EQ(mpSurface->mTextColors.size(), 1u);
  EXPECT_EQ(mpSurface->mTextColors[0], Main(TSkinColors::kBodyFont));
  // Side 1, selected and disabled, with a bitmap: the strong font dimmed,
  // the bitmap in the dimmed highlight font, content one pixel down.
  mpSurface->Forget();
  TPtr<TRecolorableBitmap> icon = Icon(8, 8);
  skin.DrawTabButton(*mpSurface, TRect{20, 50, 60, 20}, 0, 1, icon.Get(), Text("Tab"), 0,
                     TFontRole::kStandard, false);
  const TColor back = Main(TSkinColors::kBodyBack);
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"34,54:Tab"}));
  EXPECT_EQ(mpSurface->mTextColors[0], DisabledMix(Main(TSkinColors::kStrongBodyFont), back));
  EXPECT_EQ(icon->RecolorColorA(), DisabledMix(Main(TSkinColors::kButtonHighlightFont), back));
  EXPECT_EQ(icon->RecolorColorB(), back);
}

// The round button's ring and disc centre: an even width sits a quarter
// pixel up and left of the middle, the disc at the centre cut to pixels.
TEST_F(SkinButtonsTest, RoundButtonsCentreTheirRing) {
  TSkin& skin = Skin("None");
  const struct {
    TRect mRect;
    float mCx;
    float mCy;
    float mRadius;
  } cases[] = {
      // The faces are (11, 11, 20, 20), (11, 11, 19, 19), (51, 11, 19, 22).
      {{10, 10, 22, 22}, 20.75f, 20.75f, 10.0f},
      {{10, 10, 21, 21}, 20.5f, 20.5f, 9.5f},
      {{50, 10, 21, 24}, 60.5f, 21.75f, 9.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mRect.mWidth);
    mpSurface->Forget();
    skin.DrawRoundButton(*mpSurface, c.mRect, 2, nullptr, TString(), 0, TFontRole::kStandard, false,
                         true);
    ASSERT_EQ(mpSurface->mCircles.size(), 2u);
    const auto& disc = mpSurface->mCircles[0];
    const auto& ring = mpSurface->mCircles[1];
    EXPECT_TRUE(disc.mFilled);
    EXPECT_EQ(disc.mCentre.mX, std::floor(c.mCx));
    EXPECT_EQ(disc.mCentre.mY, std::floor(c.mCy));
    EXPECT_EQ(disc.mColor, skin.AdjustColor(Main(TSkinColors::kButtonBack), 1.5f));
    EXPECT_FALSE(ring.mFilled);
    EXPECT_EQ(ring.mCentre.mX, c.mCx);
    EXPECT_EQ(ring.mCentre.mY, c.mCy);
    EXPECT_EQ(ring.mRadius, c.mRadius);
    EXPECT_EQ(ring.mColor, skin.AdjustColor(Main(TSkinColors::kButtonBack), 0.25f));
  }
  // Switched on, the ring darkens the face itself; disabled text dims.
  mpSurface->Forget();
  skin.DrawRoundButton(*mpSurface, TRect{10, 40, 30, 30}, 3, nullptr, Text("R"), 2,
                       TFontRole::kStandard, false, false);
  const TColor face = skin.AdjustColor(Main(TSkinColors::kSelectedButtonBack), 1.5f);
  ASSERT_EQ(mpSurface->mCircles.size(), 2u);
  EXPECT_EQ(mpSurface->mCircles[1].mColor, skin.AdjustColor(face, 0.25f));
  ASSERT_EQ(mpSurface->mTextColors.size(), 1u);
  EXPECT_EQ(mpSurface->mTextColors[0], DisabledMix(Main(TSkinColors::kSelectedButtonFont), face));
}

// A coloured button takes the caller's colours while up and is a plain
// switched-on button while down.
TEST_F(SkinButtonsTest, ColouredButtonsUseTheCallersColoursWhileUp) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  const TColor face(30, 160, 90);
  const TColor text(250, 250, 0);
  skin.DrawColoredButton(*mpSurface, TRect{10, 10, 60, 22}, 2, 1, text, face, nullptr, Text("C"), 2,
                         TFontRole::kStandard, false);
  const TColor hover = skin.AdjustColor(face, 1.5f);
  EXPECT_EQ(skin.ColoredButtonTexture()->Color(), hover);
  EXPECT_EQ(skin.ColoredButtonTexture()->LoadCount(), 1);
  ASSERT_EQ(mpSurface->mTextColors.size(), 1u);
  EXPECT_EQ(mpSurface->mTextColors[0], TColor((hover.mRed * 167 + text.mRed * 89) >> 8,
                                              (hover.mGreen * 167 + text.mGreen * 89) >> 8,
                                              (hover.mBlue * 167 + text.mBlue * 89) >> 8));
  // The frame darkens the caller's face, not the hovered one.
  EXPECT_EQ(At(40, 11), skin.AdjustColor(face, 0.25f));

  mpSurface->Forget();
  skin.DrawColoredButton(*mpSurface, TRect{10, 40, 60, 22}, 0, 1, text, face, nullptr, Text("C"), 2,
                         TFontRole::kStandard, true);
  EXPECT_EQ(skin.PressedButtonTexture(0)->LoadCount(), 1);
  EXPECT_EQ(skin.ColoredButtonTexture()->LoadCount(), 1);
  EXPECT_EQ(mpSurface->mTextColors[0], Main(TSkinColors::kSelectedButtonFont));
  EXPECT_EQ(At(40, 41), skin.AdjustColor(Main(TSkinColors::kSelectedButtonBack), 0.25f));
}

// The choice mark's dot: three discs and a ring when checked (a quarter of
// the colour when disabled), a shaded disc when not; the label after the
// mark, in the body fonts.
TEST_F(SkinButtonsTest, ChoiceMarksShowTheirStateInColour) {
  TSkin& skin = Skin("None");
  const TColor strong = Main(TSkinColors::kStrongBodyFont);
  const TColor back = Main(TSkinColors::kBodyBack);
  const TColor quarter((back.mRed * 192 + strong.mRed * 64) >> 8,
                       (back.mGreen * 192 + strong.mGreen * 64) >> 8,
                       (back.mBlue * 192 + strong.mBlue * 64) >> 8);
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    mpSurface->Forget();
    skin.DrawChoiceMark(*mpSurface, TRect{10, 20, 100, 14}, Text("One"), true, enabled);
    const TColor c = enabled ? strong : quarter;
    ASSERT_EQ(mpSurface->mCircles.size(), 4u);
    const float radii[] = {3.0f, 2.0f, 1.0f, 3.5f};
    const TColor colors[] = {c, ScaleColor(c, 1.2f), ScaleColor(c, 1.5f), skin.ShadowColor(c)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(mpSurface->mCircles[i].mFilled, i < 3) << i;
      EXPECT_EQ(mpSurface->mCircles[i].mCentre.mX, 15.0f) << i;
      EXPECT_EQ(mpSurface->mCircles[i].mCentre.mY, 27.0f) << i;
      EXPECT_EQ(mpSurface->mCircles[i].mRadius, radii[i]) << i;
      EXPECT_EQ(ButtonColorText(mpSurface->mCircles[i].mColor), ButtonColorText(colors[i])) << i;
    }
    EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"24,20:One"}));
    EXPECT_EQ(mpSurface->mTextColors[0], enabled ? strong : DisabledMix(strong, back));

    mpSurface->Forget();
    skin.DrawChoiceMark(*mpSurface, TRect{10, 40, 100, 16}, Text("Two"), false, enabled);
    const TColor shade = skin.BodyShadeColor();
    ASSERT_EQ(mpSurface->mCircles.size(), 2u);
    EXPECT_TRUE(mpSurface->mCircles[0].mFilled);
    EXPECT_EQ(mpSurface->mCircles[0].mRadius, 2.5f);
    EXPECT_EQ(mpSurface->mCircles[0].mColor, shade);
    EXPECT_EQ(mpSurface->mCircles[1].mRadius, 2.5f);
    EXPECT_EQ(mpSurface->mCircles[1].mColor, skin.ShadowColor(shade));
    EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"26,40:Two"}));
    const TColor body = Main(TSkinColors::kBodyFont);
    EXPECT_EQ(mpSurface->mTextColors[0], enabled ? body : DisabledMix(body, back));
  }
  // The dot is drawn around (15, 27): the pixel left-above the centre is
  // lit, nothing outside the ring.
  EXPECT_NE(At(14, 26), TColor());
  EXPECT_EQ(At(10, 27), TColor());
}

// Rectangles too small for a face, or empty, draw within their bounds and
// load no texture; a texture that cannot be read throws its load message
// from the draw that needs it.
TEST_F(SkinButtonsTest, TinyRectanglesAndBrokenTexturesAreHandled) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  TPtr<TRecolorableBitmap> icon = Icon(8, 8);
  for (const TRect rect : {TRect{50, 50, 0, 0}, TRect{50, 50, 1, 1}, TRect{50, 50, 2, 2},
                           TRect{50, 50, -5, 3}, TRect{50, 50, 3, -4}}) {
    SCOPED_TRACE(std::to_string(rect.mWidth) + "x" + std::to_string(rect.mHeight));
    mpSurface->Fill(TColor());
    for (int state = 0; state < 4; ++state) {
      skin.DrawButton(*mpSurface, rect, state, 1, nullptr, TString(), 0, TFontRole::kStandard,
                      false, true);
      skin.DrawPlainButton(*mpSurface, rect, state, nullptr, TString(), 0, TFontRole::kStandard,
                           false);
      skin.DrawRoundButton(*mpSurface, rect, state, nullptr, TString(), 0, TFontRole::kStandard,
                           false, true);
      skin.DrawColoredButton(*mpSurface, rect, state, 1, TColor(), TColor(9, 9, 9), nullptr,
                             TString(), 0, TFontRole::kStandard, true);
      skin.DrawTabButton(*mpSurface, rect, state, state % 2, nullptr, TString(), 0,
                         TFontRole::kStandard, true);
    }
    skin.DrawHorizontalScrollThumb(*mpSurface, rect, true);
    skin.DrawVerticalScrollThumbCap(*mpSurface, rect, false);
    skin.DrawChoiceMark(*mpSurface, rect, TString(), true, true);
    for (int y = 0; y < 120; y += 3) {
      for (int x = 0; x < 240; x += 3) {
        if (x < 40 || x > 62 || y < 40 || y > 62) {
          ASSERT_EQ(At(x, y), TColor()) << x << "," << y;
        }
      }
    }
  }
  for (TTexture* texture : skin.Textures()) {
    EXPECT_EQ(texture->LoadCount(), 0) << Utf8(texture->Path());
  }

  // A set whose button blend is there but cannot be read (its platform
  // variant, which is taken first, is no bitmap).
  MakeTextureSet("Broken");
  WriteFile("Skin/Textures/Broken/ButtonBlendingWin.bmp", "not a bitmap");
  TSkin& broken = Skin("Broken");
  try {
    broken.DrawButton(*mpSurface, TRect{10, 10, 60, 22}, 1, 1, icon.Get(), Text("Go"), 0,
                      TFontRole::kStandard, false, true);
    FAIL() << "no exception";
  } catch (const TReadableException& exception) {
    const std::string message = Utf8(exception.Message());
    EXPECT_NE(message.find("Failed to load the resource file"), std::string::npos) << message;
    EXPECT_NE(message.find("Broken/ButtonBlendingWin.bmp"), std::string::npos) << message;
  }
}

// Once the textures are prepared for their sizes, a redraw of every
// button kind, with bitmaps and texts, allocates nothing.
TEST_F(SkinButtonsTest, ARedrawOfEveryKindAllocatesNothing) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  TPtr<TRecolorableBitmap> icon = Icon(8, 8);
  const TString text = Text("Text");
  // A plain surface: the recording one keeps what it sees.
  TPtr<TMemorySurface> surface = MakeLockedSurface(240, 120, TPixelFormatId::kBgra32);
  const auto drawAll = [&] {
    for (int state = 0; state < 4; ++state) {
      for (const int alignment : {0, 2}) {
        const int x = 10 + state * 50;
        const int y = alignment * 10;
        skin.DrawButton(*surface, TRect{x, y, 48, 20}, state, 1, icon.Get(), text, alignment,
                        TFontRole::kStandard, true, state != 1);
        skin.DrawPlainButton(*surface, TRect{x, y + 20, 48, 20}, state, nullptr, text, alignment,
                             TFontRole::kStandard, true);
        skin.DrawRoundButton(*surface, TRect{x, y + 40, 20, 20}, state, icon.Get(), TString(),
                             alignment, TFontRole::kStandard, false, true);
        // One colour: a new one prepares the coloured texture anew.
        skin.DrawColoredButton(*surface, TRect{x, y + 60, 48, 20}, state == 2 ? 1 : state, 2,
                               TColor(), TColor(200, 30, 30), nullptr, text, alignment,
                               TFontRole::kStandard, true);
        skin.DrawTabButton(*surface, TRect{x, y + 80, 48, 20}, state, state % 2, icon.Get(), text,
                           alignment, TFontRole::kStandard, true);
      }
      skin.DrawHorizontalScrollThumb(*surface, TRect{10, 100, 60, 14}, state % 2);
      skin.DrawVerticalScrollThumbCap(*surface, TRect{80, 100, 14, 14}, state % 2);
      skin.DrawChoiceMark(*surface, TRect{100, 100, 60, 14}, text, state % 2, state < 2);
    }
  };
  drawAll();
  const uint64_t before = AllocationCounter::ThreadCount();
  drawAll();
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
}

// The gallery's button section on a texture set drawn in memory and on
// "None", in the default and a dark theme, at 100 and 200 %, with the
// system's fonts: written below test-tmp to look at.
TEST_F(SkinButtonsTest, DrawsTheButtonSectionForEveryLook) {
  SetFontSkinFolder(TDirectory(Text(mFolder + "Skin/")));
  TFontEngine::CreateInstance();
  MakeTextureSet("Test");
  const std::string dark = WriteFile(
      "dark.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
      "<Body_Back>52,56,64</Body_Back><Main_Back>30,30,34</Main_Back>"
      "<Main_Font>210,210,214</Main_Font><Body_Font>200,202,208</Body_Font>"
      "<Strong_Body_Font>240,240,244</Strong_Body_Font><Button_Back>72,76,88</Button_Back>"
      "<Button_Font>220,222,228</Button_Font><Selected_Button_Back>40,110,170</"
      "Selected_Button_Back>"
      "<Selected_Button_Font>250,250,250</Selected_Button_Font><Scrollbar>90,94,104</Scrollbar>"
      "<TextureSet>Test</TextureSet></SkinColors>\n");
  for (const char* theme : {"default", "dark"}) {
    if (std::string(theme) == "dark") {
      Colors().LoadFromFile(Text(dark));
    } else {
      Colors().SetDefaultColors();
    }
    for (const char* set : {"Test", "None"}) {
      Skin(set);
      for (const int scale : {1, 2}) {
        TPtr<TTextSurface> surface = SkinRig::MakeTextSurface(900 * scale, 560 * scale);
        surface->Fill(Main(TSkinColors::kMainBack));
        const int bottom = SkinGallery::DrawButtonSection(*surface, 8 * scale, 900 * scale, scale);
        EXPECT_GT(bottom, 300 * scale);
        EXPECT_LE(bottom, 560 * scale);
        WriteScreenshot(*surface, std::string("buttons-") + theme + "-" + set + "-" +
                                      std::to_string(scale * 100));
      }
    }
  }
  TFontEngine::DestroyInstance();
  SetFontSkinFolder(TDirectory());
}

}  // namespace

}  // namespace velmora
