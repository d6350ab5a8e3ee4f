/*
 * Paints the skin's panels, text, frames, lines and caret straight onto the surface the caller
 * passes in. Panels build up in layers: background or texture first, then the bevel or frame, then
 * the text, so the order of calls decides what ends on top. Most colours are looked up in the
 * theme at the moment of drawing, some of them adjusted for a state number, while the plain frame
 * and line methods take theirs from the caller. The caret, the inverting frame and the smeared bar
 * work out their colours from pixels already on the surface, so whatever lies beneath or beside
 * them must be painted first.
 */
#include <algorithm>
#include <cmath>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Arm length and thickness of the focus brackets: longer arms on bigger
// views, so the mark stays in proportion.
struct TFocusArms {
  // DrawFocusCorners unpacks this struct by position, length first and thickness second, so
  // swapping the two fields would silently swap their meaning there.
  int mLength;
  int mThickness;
};

// Both sides must pass a threshold for a longer arm, so the shorter side decides: 300 x 90 fails
// the 200 and 100 tests and gets arms of 10, while 201 x 201 gets 24. The thresholds are strict,
// so 100 x 100 also gets 10. Only the smallest arm, 6, is 2 thick; the others are 3.
TFocusArms FocusArmsOf(const TRect& rect) {
  const int w = rect.mWidth;
  const int h = rect.mHeight;
  const int d = w > 200 && h > 200 ? 24 : w > 100 && h > 100 ? 18 : w > 40 && h > 40 ? 10 : 6;
  return TFocusArms{d, d > 6 ? 3 : 2};
}

// The dark pattern's fade: 0 at 0, 1 at 1.
float PatternFade(float t) { return std::exp2(t) - 1.0f; }

// a + (b - a) * f per component, truncated and clamped.
TColor PatternMix(const TColor& a, const TColor& b, float f) {
  // The cast cuts the fraction off instead of rounding: from 10 to 7 at 0.5 is 8.5 and gives 8.
  // For fractions within 0 to 1 the result stays between the two components, so the clamp matters
  // only outside that range.
  const auto mix = [f](int from, int to) {
    return std::clamp(static_cast<int>(from + (to - from) * f), 0, 255);
  };
  return TColor(mix(a.mRed, b.mRed), mix(a.mGreen, b.mGreen), mix(a.mBlue, b.mBlue));
}

// The plain mean of the three components with no weighting for brightness, rounded down: 255, 255,
// 254 gives 254.
int GreyOf(const TColor& color) { return (color.mRed + color.mGreen + color.mBlue) / 3; }

}  // namespace

// Gives four squares that cover the brackets DrawFocusCorners draws for the same rect, in the
// order top left, bottom right, top right, bottom left. Both methods take the arm length from
// FocusArmsOf and must go on doing so, or the squares no longer match the marks. Each side is one
// pixel longer than the arm: a 100 x 100 rect at 0, 0 has arms of 10, so the squares are 11 wide
// and the right ones start at 89.
TList<TRect> TSkin::FocusFrameRects(const TRect& rect) const {
  const int side = FocusArmsOf(rect).mLength + 1;
  const int right = rect.mX + rect.mWidth - side;
  const int bottom = rect.mY + rect.mHeight - side;
  TList<TRect> rects;
  rects.Reserve(4);
  rects.Append(TRect{rect.mX, rect.mY, side, side});
  rects.Append(TRect{right, bottom, side, side});
  rects.Append(TRect{right, rect.mY, side, side});
  rects.Append(TRect{rect.mX, bottom, side, side});
  return rects;
}

// Each corner is made of two bars: a horizontal one of full arm length and a vertical one
// shortened by the thickness. With an arm of 10 and a thickness of 3 that is 10 x 3 plus 3 x 7.
// The two bars of a corner meet without overlapping, because a shared block would be blended twice
// and look stronger when the opacity is below 1.
void TSkin::DrawFocusCorners(TSurface& surface, const TRect& rect, const TColor& color,
                             float opacity) const {
  const auto [d, t] = FocusArmsOf(rect);
  const int x = rect.mX;
  const int y = rect.mY;
  const int right = rect.mX + rect.mWidth;
  const int bottom = rect.mY + rect.mHeight;
  const TRect bars[] = {
      {x, y, d, t},
      {x, y + t, t, d - t},
      {right - d, y, d, t},
      {right - t, y + t, t, d - t},
      {x, bottom - t, d, t},
      {x, bottom - d, t, d - t},
      {right - d, bottom - t, d, t},
      {right - t, bottom - d, t, d - t},
  };
  for (const TRect& bar : bars) {
    surface.FillRect(bar, color, opacity);
  }
}

void TSkin::DrawFocusFrame(TSurface& surface, const TRect& rect, float opacity) const {
  DrawFocusCorners(surface, rect, MainThemeColor(TSkinColors::kSelectionBack), opacity);
}

}  // namespace velmora

namespace velmora {

// Draws a caret two pixels wide that contrasts with whatever is under it, row by row. Both pixels
// of a row take their grey from the left one, so the right column's own content plays no part.
void TSkin::DrawCaret(TSurface& surface, const TPoint& top, int height) const {
  const TRect clip = surface.ClipRect();
  for (int i = 0; i < height; ++i) {
    const TPoint at{top.mX, top.mY + i};
    // Rows outside the clip are left out before their pixel is read, so a partly clipped caret
    // still draws its visible rows.
    if (!RectContains(clip, at)) {
      continue;
    }
    TColor inverse = surface.Pixel(at);
    inverse.Invert();
    const int g = GreyOf(inverse);
    // The inverse of a middle grey is almost the same grey, so the caret would vanish on it. Such
    // values are pushed away from the middle: a pixel of 120 inverts to 135 and is scaled up to
    // about 168, one of 155 inverts to 100 and is scaled down to 75.
    if (g >= 78 && g <= 149) {
      inverse.Scale(g >= 128 ? 1.25f : 0.75f);
    }
    // The grey is taken again because the scaling above may have changed the colour; using it for
    // all three components keeps the caret neutral on coloured backgrounds.
    const int h = GreyOf(inverse);
    surface.SetPixel(at, TColor(h, h, h), 1.0f);
    surface.SetPixel(TPoint{at.mX + 1, at.mY}, TColor(h, h, h), 1.0f);
  }
}

void TSkin::DrawText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                     const TColor& color, TFontRole role) const {
  DrawSkinText(surface, rect, text, alignment, color, role);
}

void TSkin::DrawOutlinedText(TSurface& surface, const TRect& rect, const TString& text,
                             int alignment, const TColor& color, const TColor& outline,
                             TFontRole role) const {
  DrawOutlinedSkinText(surface, rect, text, alignment, color, outline, role);
}

void TSkin::DrawRotatedText(TSurface& surface, const TRect& rect, const TString& text,
                            int alignment, const TColor& color, int rotation,
                            TFontRole role) const {
  DrawRotatedSkinText(surface, rect, text, alignment, color, rotation, role);
}

void TSkin::DrawOutlinedRotatedText(TSurface& surface, const TRect& rect, const TString& text,
                                    int alignment, const TColor& color, const TColor& outline,
                                    int rotation, TFontRole role) const {
  DrawOutlinedRotatedSkinText(surface, rect, text, alignment, color, outline, rotation, role);
}

void TSkin::DrawBackPanel(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                          TFontRole role) const {
  surface.FillRect(rect, MainThemeColor(TSkinColors::kMainBack), 1.0f);
  // The text area loses 2 pixels on every side, so 5 is the smallest size that leaves it a pixel:
  // 5 - 4 = 1.
  if (rect.mWidth >= 5 && rect.mHeight >= 5) {
    DrawSkinText(surface, ShrunkRect(rect, 2), text, alignment,
                 MainThemeColor(TSkinColors::kMainFont), role);
  }
}

void TSkin::DrawFramedBackPanel(TSurface& surface, const TRect& rect, const TString& text,
                                int alignment, TFontRole role) const {
  // Only the inside is filled, so the outer ring of 2 pixels shows just what the frame paints
  // there and the background stays visible outside its rounded corners.
  if (rect.mWidth > 4 && rect.mHeight > 4) {
    surface.FillRect(ShrunkRect(rect, 2), MainThemeColor(TSkinColors::kMainBack), 1.0f);
  }
  DrawThickRoundedFrame(surface, rect, BodyFrameColor());
  if (rect.mWidth >= 5 && rect.mHeight >= 5) {
    DrawSkinText(surface, ShrunkRect(rect, 2), text, alignment,
                 MainThemeColor(TSkinColors::kMainFont), role);
  }
}

void TSkin::DrawBodyPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                          int alignment, TFontRole role) const {
  DrawTexturedPanel(surface, rect, kSkinPanelBody, TextureState(state), text,
                    MainThemeColor(TSkinColors::kBodyFont), alignment, role);
}

void TSkin::DrawInnerBodyPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                               int alignment, TFontRole role) const {
  DrawTexturedPanel(surface, rect, kSkinPanelInnerBody, TextureState(state), text,
                    MainThemeColor(TSkinColors::kBodyFont), alignment, role);
}

void TSkin::DrawControlBar(TSurface& surface, const TRect& rect, int state, const TString& text,
                           int alignment, TFontRole role) const {
  DrawTexturedPanel(surface, rect, kSkinPanelControlBar, TextureState(state), text,
                    MainThemeColor(TSkinColors::kStrongBodyFont), alignment, role);
}

void TSkin::DrawSunkenPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                            int alignment, TFontRole role) const {
  const TColor color = StateColor(MainThemeColor(TSkinColors::kBodyBack), state);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    surface.FillRect(ShrunkRect(rect, 1), color, 1.0f);
  }
  // The bevel gets the same state colour as the fill, so edge and face change together. The
  // qualifier picks the free function; a bare name would find the member of that name first.
  velmora::DrawSunkenBevel(surface, rect, color);
  if (rect.mWidth >= 2 && rect.mHeight >= 2) {
    DrawSkinText(surface, ShrunkRect(rect, 1), text, alignment,
                 MainThemeColor(TSkinColors::kBodyFont), role);
  }
}

void TSkin::DrawBlendedPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                             int alignment, TFontRole role) const {
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    PanelTexture(TextureState(state))->Draw(surface, ShrunkRect(rect, 1));
  }
  velmora::DrawRaisedBevel(surface, rect,
                           StateColor(MainThemeColor(TSkinColors::kBodyBack), state));
  // The text gets the whole rect, bevel included, unlike the sunken panel, which insets it by 1.
  // Text in the two therefore does not line up for equal rects.
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kBodyFont), role);
}

void TSkin::DrawRaisedPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                            int alignment, TFontRole role) const {
  const TColor color = StateColor(MainThemeColor(TSkinColors::kBodyBack), state);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    surface.FillRect(ShrunkRect(rect, 1), color, 1.0f);
  }
  velmora::DrawRaisedBevel(surface, rect, color);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kBodyFont), role);
}

void TSkin::DrawShadedPanel(TSurface& surface, const TRect& rect, const TString& text,
                            int alignment, TFontRole role) const {
  surface.FillRect(rect, BodyShadeColor(), 1.0f);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kBodyFont), role);
}

void TSkin::DrawStrongBodyPanel(TSurface& surface, const TRect& rect, int state,
                                const TString& text, int alignment, TFontRole role) const {
  // The panel is drawn with an empty text because DrawBodyPanel would use the ordinary body font
  // colour; the real text follows below in its own colour.
  DrawBodyPanel(surface, rect, state, TString(), alignment, role);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  const TColor font = MainThemeColor(TSkinColors::kStrongBodyFont);
  // Halfway between background and strong font, per component and rounded down: 40 and 201 give
  // 120.
  const TColor half((back.mRed + font.mRed) / 2, (back.mGreen + font.mGreen) / 2,
                    (back.mBlue + font.mBlue) / 2);
  DrawSkinText(surface, ShrunkRect(rect, 1), text, alignment, half, role);
}

void TSkin::DrawFramedPanel(TSurface& surface, const TRect& rect) const {
  // The panel is inset by 1 so that its bevel lies inside the shade line, which takes the
  // outermost ring.
  DrawBlendedPanel(surface, ShrunkRect(rect, 1), 0, TString(), 0, TFontRole::kStandard);
  surface.DrawRect(rect, BodyShadeColor(), 1.0f);
}

void TSkin::DrawControlBarBottomLine(TSurface& surface, const TRect& rect) const {
  DrawControlBar(surface, rect, 0, TString(), 0, TFontRole::kStandard);
  // The line lies on the rect's last row and must come after the bar, which would cover it.
  // Without the test, a rect of height 0 would get a line at mY - 1, above itself.
  if (!rect.IsEmpty()) {
    surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth,
                               BodyShadeColor(), 1.0f);
  }
}

void TSkin::DrawBodyPanelDoubleLine(TSurface& surface, const TRect& rect) const {
  DrawBodyPanel(surface, rect, 0, TString(), 0, TFontRole::kStandard);
  // Lines on the rect's own rows only: a 1-high rect gets one.
  const TColor shade = BodyShadeColor();
  // A height of 20 gives rows 18 and 19. For a height of 1 the start would be -1, and the maximum
  // lifts it to 0; a height or width of 0 draws no line.
  for (int row = std::max(rect.mHeight - 2, 0); row < rect.mHeight && rect.mWidth > 0; ++row) {
    surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + row}, rect.mWidth, shade, 1.0f);
  }
}

void TSkin::DrawShadeHLine(TSurface& surface, const TPoint& start, int length) const {
  surface.DrawHorizontalLine(start, length, BodyShadeColor(), 1.0f);
}

void TSkin::DrawShadeVLine(TSurface& surface, const TPoint& start, int length) const {
  surface.DrawVerticalLine(start, length, BodyShadeColor(), 1.0f);
}

// Lays a grid of dots over the back panel, on every second row and column, brightest at the top
// left and fading into the background towards the right and the bottom. Each dot is followed by
// one of half its brightness. A background that is not darker than 64, 64, 64 keeps the plain
// panel.
void TSkin::DrawDarkBackPattern(TSurface& surface, const TRect& rect) const {
  DrawBackPanel(surface, rect, TString(), 2, TFontRole::kStandard);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  if (!back.IsDarkerThan(TColor(64, 64, 64))) {
    return;
  }
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  // Three parts background to one part font colour, since 64 / 256 is a quarter: 20 and 220 give
  // (60 + 220) * 64 >> 8 = 70.
  const auto quarter = [](int b, int f) { return std::clamp(((b * 3 + f) * 64) >> 8, 0, 255); };
  const TColor start(quarter(back.mRed, font.mRed), quarter(back.mGreen, font.mGreen),
                     quarter(back.mBlue, font.mBlue));
  // Row 0 is handled apart, so the division runs only from row 2 on, where the height is at least
  // 3 and the divisor at least 2. Row 2 has fade 0 and repeats the start colour. At height 101,
  // row 52 has t = 0.5 and a fade of about 0.41, which takes 70 towards 20 as far as 49. The
  // columns below follow the same scheme, starting from the row's colour.
  for (int i = 0; i < rect.mHeight; i += 2) {
    const TColor row =
        i == 0 ? start
               : PatternMix(start, back, PatternFade(float(i - 2) / float(rect.mHeight - 1)));
    for (int j = 0; j < rect.mWidth; j += 2) {
      const TColor dot =
          j == 0 ? row : PatternMix(row, back, PatternFade(float(j - 2) / float(rect.mWidth - 1)));
      surface.SetPixel(TPoint{rect.mX + j, rect.mY + i}, dot, 1.0f);
      surface.SetPixel(TPoint{rect.mX + j + 1, rect.mY + i}, ScaleColor(dot, 0.5f), 1.0f);
    }
  }
}

void TSkin::DrawRaisedBevel(TSurface& surface, const TRect& rect, const TColor& color) const {
  // The qualifier is essential: a bare DrawRaisedBevel would find this member and call itself
  // without end. The same holds for the sunken bevel below.
  velmora::DrawRaisedBevel(surface, rect, color);
}

void TSkin::DrawSunkenBevel(TSurface& surface, const TRect& rect, const TColor& color) const {
  velmora::DrawSunkenBevel(surface, rect, color);
}

void TSkin::DrawRoundedFrame(TSurface& surface, const TRect& rect, const TColor& color) const {
  surface.DrawRoundedRect(rect, color, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
}

void TSkin::DrawThickRoundedFrame(TSurface& surface, const TRect& rect, const TColor& color) const {
  surface.DrawRoundedRect(rect, color, 1.0f, 2.0f, 4.0f, 4.0f, 4.0f, 4.0f);
}

void TSkin::DrawDoubleRoundedFrame(TSurface& surface, const TRect& rect,
                                   const TColor& color) const {
  const int x = rect.mX;
  const int y = rect.mY;
  const int w = rect.mWidth;
  const int h = rect.mHeight;
  const TRect clip = surface.ClipRect();
  // Everything the frame paints lies within 3 pixels of an edge, the inner corner dots at offset 2
  // being the deepest. A clip that touches none of these strips, such as one wholly in the middle
  // of a large view, therefore needs no drawing. Anything drawn deeper would need wider strips.
  const TRect strips[] = {{x, y, w, 3}, {x, y, 3, h}, {x, y + h - 3, w, 3}, {x + w - 3, y, 3, h}};
  if (std::none_of(std::begin(strips), std::end(strips),
                   [&](const TRect& strip) { return RectsOverlap(clip, strip); })) {
    return;
  }
  surface.DrawVerticalLine(TPoint{x + 1, y + 1}, h - 2, color, 1.0f);
  surface.DrawVerticalLine(TPoint{x + w - 2, y + 1}, h - 2, color, 1.0f);
  surface.DrawHorizontalLine(TPoint{x + 1, y + 1}, w - 2, color, 1.0f);
  surface.DrawHorizontalLine(TPoint{x + 1, y + h - 2}, w - 2, color, 1.0f);
  // The outer ring starts and ends one pixel short, so the rect's four corner pixels stay
  // untouched and the frame looks rounded. The ring drawn before it, one pixel further in, has its
  // corners.
  surface.DrawHorizontalLine(TPoint{x + 1, y}, w - 2, color, 1.0f);
  surface.DrawHorizontalLine(TPoint{x + 1, y + h - 1}, w - 2, color, 1.0f);
  surface.DrawVerticalLine(TPoint{x, y + 1}, h - 2, color, 1.0f);
  surface.DrawVerticalLine(TPoint{x + w - 1, y + 1}, h - 2, color, 1.0f);
  const TPoint inner[] = {
      {x + 2, y + 2}, {x + 2, y + h - 3}, {x + w - 3, y + 2}, {x + w - 3, y + h - 3}};
  for (const TPoint& p : inner) {
    // A partly opaque dot inside each corner of the inner ring softens the angle there.
    surface.SetPixel(p, color, 0.75f);
  }
  const TPoint outer[] = {
      {x, y + 1},     {x + 1, y},         {x, y + h - 2},         {x + 1, y + h - 1},
      {x + w - 2, y}, {x + w - 1, y + 1}, {x + w - 2, y + h - 1}, {x + w - 1, y + h - 2}};
  for (const TPoint& p : outer) {
    surface.SetPixel(p, color, 0.5f);
  }
}

void TSkin::DrawVGradientBox(TSurface& surface, const TRect& rect, const TColor& color,
                             float factor) const {
  DrawGradientBoxV(surface, rect, color, factor);
}

void TSkin::DrawHGradientBox(TSurface& surface, const TRect& rect, const TColor& color,
                             float factor) const {
  DrawGradientBoxH(surface, rect, color, factor);
}

void TSkin::DrawZigZagLine(TSurface& surface, const TPoint& start, int width,
                           const TColor& color) const {
  // The line repeats every four columns and is three rows high: the rows run 0, 1, 2, 1 and then
  // start again at 0.
  bool up = true;
  for (int i = 0; i < width; i += 2) {
    surface.SetPixel(TPoint{start.mX + i, start.mY + (up ? 0 : 2)}, color, 1.0f);
    surface.SetPixel(TPoint{start.mX + i + 1, start.mY + 1}, color, 1.0f);
    up = !up;
  }
}

// Mixes each edge pixel half and half with the grey of its inverse, so the frame's colour depends
// on what is already on the surface.
void TSkin::DrawInvertingFrame(TSurface& surface, const TRect& rect) const {
  const TRect area = IntersectRects(surface.ClipRect(), rect);
  const auto mix = [&](int x, int y) {
    const TPoint at{x, y};
    // Pixels are read as well as written, so only those inside both clip and rect are touched.
    // This also drops the row at mY - 1 that the loop below would reach for a rect of height 0.
    if (!RectContains(area, at)) {
      return;
    }
    const TColor c = surface.Pixel(at);
    // The inverse grey is already multiplied by 128, its half of the 256 that the shift below
    // divides by. For 200, 100, 0 the inverse grey is 155, and the mix gives 177, 127, 77.
    const int g = ((255 - c.mRed) + (255 - c.mGreen) + (255 - c.mBlue)) / 3 * 128;
    const auto half = [g](int component) { return std::clamp((component * 128 + g) >> 8, 0, 255); };
    surface.SetPixel(at, TColor(half(c.mRed), half(c.mGreen), half(c.mBlue)), 1.0f);
  };
  for (int i = 0; i < rect.mWidth; ++i) {
    mix(rect.mX + i, rect.mY);
    mix(rect.mX + i, rect.mY + rect.mHeight - 1);
  }
  for (int j = 0; j < rect.mHeight; ++j) {
    mix(rect.mX, rect.mY + j);
    mix(rect.mX + rect.mWidth - 1, rect.mY + j);
  }
}

// Fills the bar with a vertical blend between two colours sampled from the surface, one 2 pixels
// above the rect and one below it. With flag 0 the lower sample lies 2 pixels past the last row;
// otherwise it is the last row itself.
void TSkin::DrawSmearedBar(TSurface& surface, const TRect& rect, int flag) const {
  const TSurfaceSize size = surface.Size();
  const TRect whole{0, 0, size.mWidth, size.mHeight};
  const TPoint top{rect.mX + 2, rect.mY - 2};
  const TPoint bottom{rect.mX + 2,
                      flag == 0 ? rect.mY + rect.mHeight + 1 : rect.mY + rect.mHeight - 1};
  // Tested against the whole surface and not the clip, because the samples may lie outside the
  // area being painted. If either is off the surface, as the upper one is for a rect at y = 0,
  // nothing is drawn.
  if (!RectContains(whole, top) || !RectContains(whole, bottom)) {
    return;
  }
  // Both samples must be taken before the loop, since with a flag other than 0 the lower one lies
  // on a row the loop paints over.
  const TColor t = surface.Pixel(top);
  const TColor b = surface.Pixel(bottom);
  for (int i = 0; i < rect.mHeight; ++i) {
    // The fraction starts at 0 and stays below 1, so the last row stops short of the lower colour:
    // from 100 to 200 over 4 rows gives 100, 125, 150, 175.
    const float f = float(i) / float(rect.mHeight);
    const auto blend = [f](int from, int to) { return int(from * (1.0f - f) + to * f); };
    surface.DrawHorizontalLine(
        TPoint{rect.mX + 2, rect.mY + i}, rect.mWidth - 3,
        TColor(blend(t.mRed, b.mRed), blend(t.mGreen, b.mGreen), blend(t.mBlue, b.mBlue)), 1.0f);
  }
}

}  // namespace velmora
