/*
 * Checks the plug-in skin's flat drawing pixel by pixel on an in-memory surface. Most expectations
 * are pictures too: a second surface gets the fills and frames that an element should consist of,
 * and the same area of both is compared, with a margin that catches stray pixels. Captions are
 * recorded as text instead of being drawn, so they never disturb the pixels. The colours come from
 * the instance's shared colour document, which one test changes to see that the elements follow
 * it.
 */
#include "plugin_shell/plugin/PlexaSkin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlexaTestSupport.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinColors.h"
#include "plugin_shell/plugin/PlexaSkinModule.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;

// Notes where captions go ("x,y:text"), so that they show without fonts.
class TCaptionSurface : public TMemorySurface {
 public:
  // The size has to hold the rects that the tests draw; the one furthest right, 30 wide at x 120,
  // ends at 150 of 160.
  TCaptionSurface() : TMemorySurface(TSurfaceSize{160, 120}, TPixelFormatId::kBgra32) {}
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& /*color*/,
                  TFontRole /*role*/) override {
    mCaptions.push_back(std::to_string(position.mX) + "," + std::to_string(position.mY) + ":" +
                        PlexaTest::Utf8(text));
    return position;
  }
  // Goes row by row, so two surfaces give equal lists for a rect exactly when its pixels match.
  // There is no clipping here: callers keep the rect inside the surface.
  std::vector<TColor> PixelsOf(const TRect& rect) const {
    std::vector<TColor> pixels;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
        pixels.push_back(Pixel(TPoint{x, y}));
      }
    }
    return pixels;
  }

  std::vector<std::string> mCaptions;
};

// The fill makes TColor() mean "nothing drawn here", which the tests rely on when they compare a
// pixel with TColor().
TPtr<TCaptionSurface> NewCaptionSurface() {
  TPtr<TCaptionSurface> surface(new TCaptionSurface());
  surface->Lock();
  surface->Fill(TColor());
  return surface;
}

class PlexaSkinTest : public PlexaInstanceTest {
 protected:
  TPlexaSkin& Skin() const { return *dynamic_cast<TPlexaSkin*>(TSkin::Instance()); }
  static TColor Main(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }

  // Declared before the reference below, because members are initialized in declaration order and
  // the reference binds to what this pointer holds.
  TPtr<TCaptionSurface> mpSurface = NewCaptionSurface();
  TCaptionSurface& mSurface = *mpSurface;
};

// Taking the module down and up again must leave an instance with the plug-in's skin, not the
// plain one that it derives from. Skin() relies on that type in the other tests.
TEST_F(PlexaSkinTest, EveryInstanceDrawsWithThePlugInSkin) {
  EXPECT_TRUE(dynamic_cast<TPlexaSkin*>(TSkin::Instance()));
  PlexaSkinModuleExit();
  PlexaSkinModuleInit();
  EXPECT_TRUE(dynamic_cast<TPlexaSkin*>(TSkin::Instance()));
}

TEST_F(PlexaSkinTest, AFramedBackPanelFillsAndCaptionsInsideOnePixel) {
  const TString text = Text("x");
  // 3 x 3: a 1 x 1 fill, the corner outline and the caption.
  Skin().DrawFramedBackPanel(mSurface, TRect{10, 10, 3, 3}, text, 0, TFontRole::kStandard);
  // The expected picture, built from the skin's own parts: the fill is the rect less one pixel on
  // each side, so 10 + 1 = 11 and 3 - 2 = 1. The compared area reaches two pixels beyond the panel
  // on every side.
  TPtr<TCaptionSurface> pFilled = NewCaptionSurface();
  TCaptionSurface& filled = *pFilled;
  filled.FillRect(TRect{11, 11, 1, 1}, Main(TSkinColors::kMainBack), 1.0f);
  Skin().DrawRoundedFrame(filled, TRect{10, 10, 3, 3}, Skin().BodyFrameColor());
  EXPECT_EQ(mSurface.PixelsOf(TRect{8, 8, 7, 7}), filled.PixelsOf(TRect{8, 8, 7, 7}));
  EXPECT_NE(mSurface.Pixel(TPoint{11, 10}), TColor());
  EXPECT_EQ(mSurface.mCaptions, (std::vector<std::string>{"13,5:x"}));
  // 2 wide: only the outline.
  mSurface.mCaptions.clear();
  // Taking one pixel from each side of a width of 2 leaves 0, so neither the fill nor the caption
  // has room, however tall the panel is.
  Skin().DrawFramedBackPanel(mSurface, TRect{30, 10, 2, 20}, text, 0, TFontRole::kStandard);
  EXPECT_TRUE(mSurface.mCaptions.empty());
  TPtr<TCaptionSurface> pOutline = NewCaptionSurface();
  TCaptionSurface& outline = *pOutline;
  Skin().DrawRoundedFrame(outline, TRect{30, 10, 2, 20}, Skin().BodyFrameColor());
  EXPECT_EQ(mSurface.PixelsOf(TRect{28, 8, 6, 24}), outline.PixelsOf(TRect{28, 8, 6, 24}));
  // The plain skin leaves a 3 x 3 panel without fill and caption.
  mSurface.mCaptions.clear();
  TPtr<TCaptionSurface> pPlain = NewCaptionSurface();
  TCaptionSurface& plain = *pPlain;
  // The qualified name bypasses the override and runs the base class's drawing on the same object,
  // so both versions use the same colours and differ in their size limits alone.
  Skin().TSkin::DrawFramedBackPanel(plain, TRect{10, 10, 3, 3}, text, 0, TFontRole::kStandard);
  EXPECT_NE(plain.Pixel(TPoint{11, 11}), Main(TSkinColors::kMainBack));
  EXPECT_TRUE(plain.mCaptions.empty());
}

// Passes a caption that would easily fit and expects none in any of the three states. The sampled
// pixel is the middle of the panel, where the body colour is first darkened by the factor and then
// adjusted for the state.
TEST_F(PlexaSkinTest, InnerBodyPanelsNeverCaption) {
  const TColor body = Main(TSkinColors::kBodyBack);
  for (int state = 0; state < 3; ++state) {
    Skin().DrawInnerBodyPanel(mSurface, TRect{10, 10, 60, 30}, state, Text("caption"), 2,
                              TFontRole::kStandard);
    EXPECT_EQ(mSurface.Pixel(TPoint{40, 25}),
              Skin().StateColor(Skin().AdjustColor(body, 0.8333333f), state))
        << state;
  }
  EXPECT_TRUE(mSurface.mCaptions.empty());
}

TEST_F(PlexaSkinTest, ANarrowResizeSeparatorGetsItsFlatFrameOnly) {
  const TColor body = Main(TSkinColors::kBodyBack);
  Skin().DrawRaisedPanel(mSurface, TRect{20, 10, 2, 40}, 1, TString(), 0, TFontRole::kStandard);
  TPtr<TCaptionSurface> pFrame = NewCaptionSurface();
  TCaptionSurface& frame = *pFrame;
  // The frame alone has to give the same picture over an area four pixels larger on each side,
  // which rules out a shadow or a fill next to it.
  Skin().DrawFlatFrame(frame, TRect{20, 10, 2, 40}, Skin().StateColor(body, 1));
  EXPECT_EQ(mSurface.PixelsOf(TRect{16, 6, 10, 48}), frame.PixelsOf(TRect{16, 6, 10, 48}));
  // 3 wide: the middle column is the fill.
  Skin().DrawRaisedPanel(mSurface, TRect{40, 10, 3, 40}, 1, TString(), 0, TFontRole::kStandard);
  // The panel covers the columns 40 to 42, so 41 is the only one that the frame's two sides leave
  // free.
  EXPECT_EQ(mSurface.Pixel(TPoint{41, 30}), Skin().StateColor(body, 1));
}

TEST_F(PlexaSkinTest, StripAndTextFieldEdges) {
  const TColor shade = Skin().BodyShadeColor();
  // The line lies in the rect's top row: y 10 has the shade colour, while y 20, further down in
  // the rect, does not.
  Skin().DrawControlBarBottomLine(mSurface, TRect{10, 10, 60, 20});
  EXPECT_EQ(mSurface.Pixel(TPoint{40, 10}), shade);
  EXPECT_NE(mSurface.Pixel(TPoint{40, 20}), shade);
  // The field reaches 4 above its rect and ends in the bottom line.
  Skin().DrawBodyPanelDoubleLine(mSurface, TRect{10, 60, 60, 20});
  // The rect covers the rows 60 to 79, so the line is its last row. Above it the field starts at
  // 60 - 4 = 56, and row 55 must stay untouched.
  EXPECT_EQ(mSurface.Pixel(TPoint{40, 79}), shade);
  EXPECT_NE(mSurface.Pixel(TPoint{40, 56}), TColor());
  EXPECT_EQ(mSurface.Pixel(TPoint{40, 55}), TColor());
  EXPECT_EQ(mSurface.Pixel(TPoint{40, 70}), Main(TSkinColors::kBodyBack));
}

TEST_F(PlexaSkinTest, OpacityTestsUseTheFlatInsets) {
  const TRect panel{0, 0, 20, 20};
  using TTest = bool (TSkin::*)(const TRect&, const TRect&) const;
  // The inset is how far the opaque area keeps away from the panel's edge: one pixel for the first
  // two kinds, two for the others.
  const struct {
    TTest mTest;
    int mInset;
  } cases[] = {
      {&TSkin::IsFramedBackPanelOpaque, 1},
      {&TSkin::IsInnerBodyPanelOpaque, 1},
      {&TSkin::IsBlendedPanelOpaque, 2},
      {&TSkin::IsControlBarOpaque, 2},
  };
  const TSkin& skin = Skin();
  for (const auto& c : cases) {
    const int n = c.mInset;
    const int side = 20 - 2 * n;
    // With an inset of 1 the largest opaque rect is 18 x 18 at 1,1, and with 2 it is 16 x 16 at
    // 2,2. The three rects after it each pass that area by a single pixel, to the left, to the
    // right and at the bottom, and must fail.
    EXPECT_TRUE((skin.*c.mTest)(panel, TRect{n, n, side, side})) << n;
    EXPECT_FALSE((skin.*c.mTest)(panel, TRect{n - 1, n, side, side})) << n;
    EXPECT_FALSE((skin.*c.mTest)(panel, TRect{n, n, side + 1, side})) << n;
    EXPECT_FALSE((skin.*c.mTest)(panel, TRect{n, n, side, side + 1})) << n;
  }
}

TEST_F(PlexaSkinTest, ANewBodyColourChangesEveryFlatElement) {
  const auto draw = [&](TCaptionSurface& surface) {
    TPlexaSkin& skin = Skin();
    // Runs before each drawing, so that the textures take up a colour that was changed in the
    // document since the last one.
    skin.UpdateTextureColors();
    skin.DrawFramedBackPanel(surface, TRect{0, 0, 30, 20}, TString(), 0, TFontRole::kStandard);
    skin.DrawInnerBodyPanel(surface, TRect{40, 0, 30, 20}, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawBlendedPanel(surface, TRect{80, 0, 30, 20}, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawControlBar(surface, TRect{120, 0, 30, 20}, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawRaisedPanel(surface, TRect{0, 40, 30, 20}, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawControlBarBottomLine(surface, TRect{40, 40, 30, 20});
    skin.DrawBodyPanelDoubleLine(surface, TRect{80, 40, 30, 20});
  };
  TPtr<TCaptionSurface> pBefore = NewCaptionSurface();
  TCaptionSurface& before = *pBefore;
  draw(before);
  // Written straight into the instance's colour document; nothing is redrawn until draw() runs
  // again.
  TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack) = TColor(90, 40, 140);
  TPtr<TCaptionSurface> pAfter = NewCaptionSurface();
  TCaptionSurface& after = *pAfter;
  draw(after);
  // A frame pixel and an inside pixel of each.
  const TPoint samples[] = {{15, 0},  {55, 0},  {55, 10}, {95, 0},  {95, 10}, {135, 0}, {135, 10},
                            {15, 40}, {15, 50}, {55, 40}, {55, 50}, {95, 59}, {95, 50}};
  // The framed back panel has one sample only, on its frame at 15,0: its inside uses the main back
  // colour, which this test leaves alone. The last pair belongs to the text field, whose line is
  // in row 59.
  for (const TPoint& p : samples) {
    EXPECT_NE(before.Pixel(p), after.Pixel(p)) << p.mX << "," << p.mY;
  }
}

// Rects too small for a fill or caption lose them without drawing outside
// what they may cover: empty ones draw nothing, others no more than the
// corner outline's edge pixel around them (the text field reaches 4 pixels
// above its rect).
TEST_F(PlexaSkinTest, TinyFlatPanelsStayInsideTheirRects) {
  using TDraw = void (*)(const TPlexaSkin&, TSurface&, const TRect&);
  // The order matters: the loop below recognizes the text field by its index, 6, so a new entry
  // has to go after it or that index must change.
  const TDraw draws[] = {
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) {
        k.DrawFramedBackPanel(s, r, Text("x"), 0, TFontRole::kStandard);
      },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) {
        k.DrawInnerBodyPanel(s, r, 1, Text("x"), 0, TFontRole::kStandard);
      },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) {
        k.DrawBlendedPanel(s, r, 2, Text("x"), 0, TFontRole::kStandard);
      },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) {
        k.DrawControlBar(s, r, 7, Text("x"), 0, TFontRole::kStandard);
      },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) {
        k.DrawRaisedPanel(s, r, -1, Text("x"), 0, TFontRole::kStandard);
      },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) { k.DrawControlBarBottomLine(s, r); },
      [](const TPlexaSkin& k, TSurface& s, const TRect& r) { k.DrawBodyPanelDoubleLine(s, r); },
  };
  // Iterates by reference, because the index is worked out from the entry's address; a copy would
  // have an unrelated one.
  for (const TDraw& draw : draws) {
    for (int w = 0; w < 4; ++w) {
      for (int h = 0; h < 4; ++h) {
        mSurface.Fill(TColor());
        const TRect rect{20, 20, w, h};
        draw(Skin(), mSurface, rect);
        const bool isTextField = &draw == &draws[6];
        // The upward reach gives the text field an area even at height 0: a 2 x 0 rect may cover 2
        // x 4 pixels from y 16, and 4 x 6 from 19,15 once the edge is added. For the other
        // elements such a rect stays empty and allows no pixel at all.
        TRect cover = isTextField ? TRect{20, 16, w, h + 4} : rect;
        if (!cover.IsEmpty()) {
          cover = TRect{cover.mX - 1, cover.mY - 1, cover.mWidth + 2, cover.mHeight + 2};
        }
        int outside = 0;
        // The window from 10 to 29 leaves room around the largest allowed area, the 3 x 3 text
        // field's, which spans 19 to 23 across and 15 to 23 down.
        for (int y = 10; y < 30; ++y) {
          for (int x = 10; x < 30; ++x) {
            const bool mayCover = !cover.IsEmpty() && x >= cover.mX &&
                                  x < cover.mX + cover.mWidth && y >= cover.mY &&
                                  y < cover.mY + cover.mHeight;
            outside += !mayCover && mSurface.Pixel(TPoint{x, y}) != TColor() ? 1 : 0;
          }
        }
        EXPECT_EQ(outside, 0) << &draw - draws << ": " << w << "x" << h;
      }
    }
  }
}

}  // namespace

}  // namespace velmora
