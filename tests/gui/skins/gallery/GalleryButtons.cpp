/*
 * Draws rows of buttons, tabs, scroll thumbs and choice marks with the current skin, each row
 * under a label. DrawButtonSection opens a row with TButtonRows::Row, then hands the rectangles
 * from Cell straight to the skin's draw calls. The row helper holds the shared position: Cell and
 * Skip move it right, Row and a wrap move it down, so the order of the calls is the layout. Sizes
 * are written in base pixels and scaled on the way out, while the top and the width are surface
 * pixels already. One icon made in memory serves the cells that show a bitmap.
 */
#include <string>

#include "SkinGallery.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora::SkinGallery {

namespace {

// A white-on-black play mark drawn in memory, recolourable like the
// skin's icons: no file behind it.
class TButtonGalleryIcon : public TRecolorableBitmap {
 public:
  // Load runs in the body, after mSide is set, because it sizes the surface from it.
  explicit TButtonGalleryIcon(int side) : TRecolorableBitmap(TString()), mSide(side) { Load(); }

  // The corners are fractions of the side, so the mark keeps its form at both scales: side 10
  // gives (2, 1), (8.5, 5) and (2, 9), side 20 twice that. The fill comes first because the
  // polygon covers only a part of the surface.
  void Load() override {
    TPtr<TMemorySurface> mask = MakeLockedSurface(mSide, mSide, TPixelFormatId::kBgra32);
    mask->Fill(TColor());
    const float s = static_cast<float>(mSide);
    TPointList points;
    points.Append(TPointF{0.2f * s, 0.1f * s});
    points.Append(TPointF{0.85f * s, 0.5f * s});
    points.Append(TPointF{0.2f * s, 0.9f * s});
    mask->FillPolygon(points, TColor(255, 255, 255), 1.0f);
    SetSurface(mask);
  }

 private:
  int mSide;
};

// Falls back to a light grey when there is no colour table, so a label still gets a colour.
TColor ButtonGalleryColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->MainColor(index).Value() : TColor(200, 200, 200);
}

// Lays out one labelled row after another: cells go left to right in base
// pixels (times the scale) and wrap within the width.
class TButtonRows {
 public:
  // Row must come before the first Cell: until then the row's top and height are 0.
  TButtonRows(TSurface& surface, int top, int width, int scale)
      : mSurface(surface), mTop(top), mWidth(width), mScale(scale) {}

  // Claims the whole row at once: mTop moves on to the next row, 60 pixels further for a height of
  // 22 at scale 2, while mRowTop stays behind for the cells.
  void Row(const char* label, int height) {
    mRowTop = mTop;
    mX = kLabelWidth;
    mHeight = height;
    mTop += (height + kGap) * mScale;
    DrawSkinText(mSurface, TRect{4 * mScale, mRowTop, (kLabelWidth - 8) * mScale, height * mScale},
                 TString(label), 0, ButtonGalleryColor(TSkinColors::kMainFont), TFontRole::kStandard);
  }
  // The next cell's rectangle; `gap` base pixels after it.
  TRect Cell(int width, int height, int gap = 6) {
    // Wraps when the cell would pass the right edge: at scale 1 and width 800, a 64 wide cell at
    // 750 would end at 814. The second test lets a cell that is too wide stay at the start of its
    // line, where a wrap would only leave a blank line.
    if ((mX + width) * mScale > mWidth && mX > kLabelWidth) {
      mRowTop = mTop;
      mTop += (mHeight + kGap) * mScale;
      mX = kLabelWidth;
    }
    // Centres the cell in the row. The halving comes before the scale, so both scales share one
    // layout: a 14 high cell in a 60 high row starts 23 base pixels down, a 23 high one in a 24
    // high row starts at 0.
    const TRect rect{mX * mScale, mRowTop + (mHeight - height) / 2 * mScale, width * mScale,
                     height * mScale};
    mX += width + gap;
    return rect;
  }
  // Tests no edge itself; the next Cell wraps if this went too far.
  void Skip(int width) { mX += width; }
  int Scale() const { return mScale; }
  // Already a gap below the last line, wrapped lines included.
  int Bottom() const { return mTop; }

 private:
  static constexpr int kLabelWidth = 120;
  static constexpr int kGap = 8;
  TSurface& mSurface;
  int mTop;
  int mRowTop = 0;
  int mWidth;
  int mScale;
  // In base pixels, unlike mTop and mWidth.
  int mX = kLabelWidth;
  int mHeight = 0;
};

// Indexed by the state, so only 0 to 3 may be looked up.
const char* const kButtonLookNames[] = {"Down", "Up", "Hover", "On hover"};

}  // namespace

int DrawButtonSection(TSurface& surface, int top, int width, int scale) {
  TSkin* skin = TSkin::Instance();
  // Without a skin the top comes back unchanged, as nothing was drawn.
  if (!skin) {
    return top;
  }
  // Sized in surface pixels, hence the scale. The calls below take its address, so it has to live
  // until the last of them.
  TButtonGalleryIcon icon(10 * scale);
  TButtonRows rows(surface, top, width, scale);
  const TFontRole font = TFontRole::kStandard;

  // Every look, enabled then disabled.
  rows.Row("Button", 22);
  for (const bool enabled : {true, false}) {
    for (int state = 0; state < 4; ++state) {
      skin->DrawButton(surface, rows.Cell(64, 22), state, TSkin::kButtonShapeRounded, nullptr,
                       TString(kButtonLookNames[state]), 2, font, false, enabled);
    }
    rows.Skip(12);
  }
  rows.Row("Bitmap, text", 22);
  for (int state = 0; state < 4; ++state) {
    skin->DrawButton(surface, rows.Cell(22, 22), state, TSkin::kButtonShapeRounded, &icon,
                     TString(), 0, font, false, true);
  }
  // Here state 1 is the disabled one; the other three stay enabled.
  for (int state = 0; state < 4; ++state) {
    skin->DrawButton(surface, rows.Cell(76, 22), state, TSkin::kButtonShapeRounded, &icon,
                     TString(u"Play"), 0, font, false, state != 1);
  }
  rows.Row("Highlight", 22);
  for (int state = 1; state < 3; ++state) {
    for (const bool enabled : {true, false}) {
      skin->DrawButton(surface, rows.Cell(64, 22), state, TSkin::kButtonShapeRounded, nullptr,
                       TString(u"Lit"), 2, font, true, enabled);
      skin->DrawButton(surface, rows.Cell(76, 22), state, TSkin::kButtonShapeRounded, &icon,
                       TString(u"Lit"), 0, font, true, enabled);
    }
  }
  // Shapes 0 to 6, then a segmented row of left, square and right.
  rows.Row("Shapes", 22);
  // Shape 3 is drawn down and the others up.
  for (int shape = 0; shape <= TSkin::kButtonShapeSquare; ++shape) {
    skin->DrawButton(surface, rows.Cell(40, 22), shape == 3 ? 0 : 1, shape, nullptr,
                     TString(std::to_string(shape).c_str()), 2, font, false, true);
  }
  rows.Skip(6);
  const int segments[] = {TSkin::kButtonShapeRoundedLeft, TSkin::kButtonShapeSquare,
                          TSkin::kButtonShapeRoundedRight};
  // The gap of -2 makes neighbours overlap: segments 40 wide start 38 apart. The middle one is
  // down.
  for (int i = 0; i < 3; ++i) {
    skin->DrawButton(surface, rows.Cell(40, 22, -2), i == 1 ? 0 : 1, segments[i], nullptr,
                     TString(i == 0   ? u"Left"
                             : i == 1 ? u"Mid"
                                      : u"Right"),
                     2, font, false, true);
  }
  rows.Row("Plain button", 20);
  for (const bool enabled : {true, false}) {
    for (int state = 0; state < 4; ++state) {
      skin->DrawPlainButton(surface, rows.Cell(64, 20), state, nullptr, TString(kButtonLookNames[state]),
                            2, font, enabled);
    }
    rows.Skip(12);
  }
  rows.Row("Round button", 24);
  for (const bool enabled : {true, false}) {
    for (int state = 0; state < 4; ++state) {
      skin->DrawRoundButton(surface, rows.Cell(24, 24), state, &icon, TString(), 0, font, false,
                            enabled);
    }
    rows.Skip(12);
  }
  for (int state = 0; state < 4; ++state) {
    skin->DrawRoundButton(surface, rows.Cell(23, 23), state, nullptr, TString(u"R"), 2, font,
                          state == 2, true);
  }
  rows.Row("Coloured button", 22);
  // One face per state, picked by the same index as the name.
  const TColor faces[] = {TColor(190, 60, 60), TColor(60, 150, 80), TColor(70, 90, 190),
                          TColor(210, 180, 60)};
  for (const bool enabled : {true, false}) {
    for (int state = 0; state < 4; ++state) {
      skin->DrawColoredButton(surface, rows.Cell(64, 22), state, TSkin::kButtonShapeRounded,
                              TColor(250, 250, 250), faces[state], state % 2 ? nullptr : &icon,
                              TString(kButtonLookNames[state]), 2, font, enabled);
    }
    rows.Skip(12);
  }
  // Tab bars: the selected tab first, then the others in their looks, and
  // one look out of range (text only) at the end.
  for (int side = 0; side < 2; ++side) {
    rows.Row(side == 0 ? "Tabs, side 0" : "Tabs, side 1", 20);
    for (const bool enabled : {true, false}) {
      // The gap of 0 lets the tabs touch. State 9 has no entry in the name table, hence the test
      // before the lookup.
      for (const int state : {0, 1, 2, 3, 9}) {
        skin->DrawTabButton(surface, rows.Cell(60, 20, 0), state, side,
                            state == 0 ? &icon : nullptr,
                            TString(state < 4 ? kButtonLookNames[state] : "Look 9"), 2, font, enabled);
      }
      rows.Skip(12);
    }
  }
  rows.Row("Scroll thumbs", 60);
  for (const bool hovered : {false, true}) {
    skin->DrawHorizontalScrollThumb(surface, rows.Cell(80, 14), hovered);
    skin->DrawHorizontalScrollThumbCap(surface, rows.Cell(14, 14), hovered);
    // A zoomable thumb: middle under its two caps.
    const TRect whole = rows.Cell(110, 14);
    // The whole rectangle is scaled already, so the cap and the overlap must be too. At scale 1
    // the middle spans 12 to 98 of the 110, the caps 0 to 14 and 96 to 110. Each cap covers 2
    // pixels of the middle, so the caps are drawn after it.
    const int cap = 14 * scale;
    skin->DrawHorizontalScrollThumb(surface,
                                    TRect{whole.mX + cap - 2 * scale, whole.mY,
                                          whole.mWidth - 2 * cap + 4 * scale, whole.mHeight},
                                    hovered);
    skin->DrawHorizontalScrollThumbCap(surface, TRect{whole.mX, whole.mY, cap, whole.mHeight},
                                       hovered);
    skin->DrawHorizontalScrollThumbCap(
        surface, TRect{whole.mX + whole.mWidth - cap, whole.mY, cap, whole.mHeight}, hovered);
    skin->DrawVerticalScrollThumb(surface, rows.Cell(14, 60), hovered);
    skin->DrawVerticalScrollThumbCap(surface, rows.Cell(14, 14), hovered);
    rows.Skip(12);
  }
  rows.Row("Choice marks", 14);
  for (const bool enabled : {true, false}) {
    for (const bool checked : {true, false}) {
      const char* name = checked ? (enabled ? "Checked" : "Checked, off")
                                 : (enabled ? "Unchecked" : "Unchecked, off");
      skin->DrawChoiceMark(surface, rows.Cell(100, 14), TString(name), checked, enabled);
    }
  }
  // Bad input: looks out of range, empty content, rectangles too small.
  rows.Row("Odd input", 22);
  skin->DrawButton(surface, rows.Cell(64, 22), 7, 9, nullptr, TString(u"Look 7"), 2, font, false,
                   true);
  skin->DrawButton(surface, rows.Cell(40, 22), 1, 1, nullptr, TString(), 2, font, false, true);
  skin->DrawButton(surface, rows.Cell(30, 22), 1, 1, nullptr, TString(u"Too long a text"), 0, font,
                   false, true);
  // The icon and the text are passed although a cell of 2 to 4 base pixels cannot hold them.
  for (const int side : {2, 3, 4}) {
    skin->DrawButton(surface, rows.Cell(side, side), 1, 1, &icon, TString(u"x"), 0, font, false,
                     true);
    skin->DrawRoundButton(surface, rows.Cell(side, side), 0, nullptr, TString(), 0, font, false,
                          true);
  }
  return rows.Bottom();
}

}  // namespace velmora::SkinGallery
