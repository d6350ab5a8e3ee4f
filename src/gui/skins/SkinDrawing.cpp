/*
 * Draws skin text, bevels, gradient boxes and textured panels on a surface, asking the TSkin and
 * TSkinColors instances for colours and textures at each call and falling back to plain values
 * when an instance is absent. The public text functions hand a line-drawing callback to
 * PlaceSkinText, which clips the surface, works out positions and calls back with each piece of
 * text. DrawTexturedPanel puts the parts together in painting order: texture, then bevel or frame,
 * then caption. Nothing is kept between calls, and the surface gets its former clip back once the
 * text is drawn.
 */
#include "gui/skins/SkinDrawing.h"

#include <cmath>
#include <vector>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

// Factors up to this count as no relief, and the bevel functions then draw a plain outline. With
// the formula below, the limit is reached at a bevel amount of about 1.008.
constexpr float kFlatBevel = 1.005f;

// 1 + 1.5 log10(body bevel amount): about 1.145 for the default.
float BodyBevelFactor() {
  // An amount of 1 gives exactly 1, and smaller positive amounts give less than 1; both bevel
  // functions treat these as flat, so they scale and divide only by factors above kFlatBevel.
  TSkinColors* colors = TSkinColors::Instance();
  const float amount = colors ? colors->BodyBevalAmount().Value() : 1.25f;
  return 1.0f + 1.5f * std::log10(amount);
}

// The instance's skin derives the colours; without one, a plain skin's
// rules.
TColor AdjustedColor(const TColor& color, float factor) {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->AdjustColor(color, factor) : TSkin::PlainAdjustColor(color, factor);
}

// Used for the flat sunken outline and for the inner body frame. Without a skin the plain rule
// gets the fixed factor 0.6060606, which is 1 / 1.65.
TColor DimmedColor(const TColor& color) {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->DimColor(color) : TSkin::PlainAdjustColor(color, 0.6060606f);
}

TColor ShadedColor(const TColor& color) {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->ShadowColor(color) : TSkin::PlainAdjustColor(color, 0.25f);
}

// Counts LF alone, so CR LF counts once: "a\r\nb" gives 1, which TextTopOffset turns into two
// lines.
int LineFeeds(const TString& text) {
  int count = 0;
  for (int i = 0, n = text.Length(); i < n; ++i) {
    if (text.CharAt(i) == u'\n') {
      ++count;
    }
  }
  return count;
}

// Looks for the same characters that SkinTextLines splits at, so false means that splitting would
// give back the text as one line.
bool HasLineBreak(const TString& text) {
  for (int i = 0, n = text.Length(); i < n; ++i) {
    const char16_t c = text.CharAt(i);
    if (c == u'\r' || c == u'\n') {
      return true;
    }
  }
  return false;
}

// Lines split at CR, LF or CR LF.
std::vector<TString> SkinTextLines(const TString& text) {
  // "a\r\nb" becomes "a" and "b", and "a\n" becomes "a" and an empty line. An empty text gives one
  // empty line, so the result holds at least one entry.
  std::vector<TString> lines;
  TString line;
  for (int i = 0, n = text.Length(); i < n; ++i) {
    const char16_t c = text.CharAt(i);
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line = TString();
      // Skips the LF of a CR LF pair; otherwise each such pair would add an empty line.
      if (c == u'\r' && i + 1 < n && text.CharAt(i + 1) == u'\n') {
        ++i;
      }
    } else {
      line += TString(&text.Chars()[i], 1);
    }
  }
  // The last line has no break behind it, so the loop has not stored it yet.
  lines.push_back(line);
  return lines;
}

// Clips the surface to the rect while it lives.
class TSkinTextClip {
 public:
  // The new clip is the overlap with the one already set, so text can't be drawn outside an area
  // that a caller has restricted. The former clip is copied into mSaved before it is replaced.
  TSkinTextClip(TSurface& surface, const TRect& rect)
      : mSurface(surface), mSaved(surface.ClipRect()) {
    mSurface.SetClipRect(IntersectRects(mSaved, rect));
  }
  ~TSkinTextClip() { mSurface.SetClipRect(mSaved); }
  // A copy would put the saved clip back a second time when it ends, so copying is ruled out.
  TSkinTextClip(const TSkinTextClip&) = delete;
  TSkinTextClip& operator=(const TSkinTextClip&) = delete;

  bool IsOpen() const {
    const TRect clip = mSurface.ClipRect();
    return clip.mWidth > 0 || clip.mHeight > 0;
  }

 private:
  TSurface& mSurface;
  const TRect mSaved;
};

// Cuts the fraction off each channel, so 127.9 becomes 127. The gradients keep their running
// colour in floats and convert only for drawing, which keeps small steps from being lost.
TColor TruncatedColor(const float c[3]) {
  return TColor(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
}

}  // namespace

TColor MainThemeColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->MainColor(index).Value() : TColor();
}

TColor MainFontColour() { return MainThemeColor(TSkinColors::kMainFont); }

TColor AutomationGridColour() { return AutomationThemeColor(TSkinColors::kAutomationGrid); }

TColor AutomationThemeColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->AutomationColor(index).Value() : TColor();
}

TColor PatternThemeColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->PatternColor(index).Value() : TColor();
}

TColor VuThemeColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->VuMeterColor(index).Value() : TColor();
}

// Centres the whole block of lines: one line in a height of 20 starts at (20 - 14) / 2 = 3, two
// lines in 40 at 6. A box lower than the text gives a negative offset, and the text then sticks
// out on both sides and is clipped.
int TextTopOffset(const TString& text, int height, TFontRole role) {
  const int offset = (height - kSkinTextLineHeight * (LineFeeds(text) + 1)) / 2;
  return role == TFontRole::kStandardBig ? offset - 1 : offset;
}

// For a text 30 wide in a width of 100 the offsets are 2, 68 and 35 for alignments 0, 1 and 2. The
// whole string is measured, so text of several lines has to be passed line by line. Text wider
// than the box gets a negative offset when right-aligned or centred.
int TextLeftOffset(const TSurface& surface, const TString& text, int alignment, int width,
                   TFontRole role) {
  switch (alignment) {
    case 0: return 2;
    case 1: return width - surface.TextWidth(text, role) - 2;
    case 2: return (width - surface.TextWidth(text, role)) / 2;
    default: return 0;
  }
}

namespace {

// Places the text's lines in the rect, turned when `rotation` is not 0, and
// hands each line with its position to `drawLine` (point, line, direction);
// left-aligned text goes as one piece.
template <typename TDrawLine>
void PlaceSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                   int rotation, TFontRole role, const TDrawLine& drawLine) {
  if (text.IsEmpty()) {
    return;
  }
  const TSkinTextClip clip(surface, rect);
  if (!clip.IsOpen()) {
    return;
  }
  const TTextDirection direction = static_cast<TTextDirection>(rotation);
  const bool turned = rotation != 0;
  // Turned text runs along the rect's height and stacks its lines across the width, so the two
  // sizes swap their roles here and in the next line.
  const int across = turned ? rect.mHeight : rect.mWidth;
  const int top = TextTopOffset(text, turned ? rect.mWidth : rect.mHeight, role);
  const auto place = [&](const TString& line, int index) {
    const int along = TextLeftOffset(surface, line, alignment, across, role);
    const int shift = kSkinTextLineHeight * index;
    drawLine(turned ? TPoint{rect.mX + top - shift, rect.mY + along}
                    : TPoint{rect.mX + along, rect.mY + top + shift},
             line, direction);
  };
  // Only text of several lines is split; a single line goes as it is,
  // without allocating.
  if ((alignment == 1 || alignment == 2) && HasLineBreak(text)) {
    const std::vector<TString> lines = SkinTextLines(text);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      place(lines[i], i);
    }
  } else {
    // Other alignments pass the text in a single call, with any line breaks still in it.
    place(text, 0);
  }
}

void PlaceOutlinedSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                           const TColor& color, const TColor& outline, int rotation,
                           TFontRole role) {
  // The stroked drawing calls belong to the font and not to the surface, so the font is looked up
  // here; without a graph port or a font for the role nothing is drawn.
  const TGraphPort* port = TGraphPort::Instance();
  TFont* font = port ? port->FontOfRole(role) : nullptr;
  if (!font) {
    return;
  }
  PlaceSkinText(surface, rect, text, alignment, rotation, role,
                [&](const TPoint& at, const TString& line, TTextDirection direction) {
                  // The font calls want a point as their first argument; its value is not used
                  // afterwards.
                  TPoint end;
                  if (rotation == 0) {
                    // The outline goes first, so that the fill covers the part of the stroke that
                    // lies inside the glyphs.
                    font->DrawStrokedText(end, surface, at, line, outline, 1, 1.0f,
                                          TGlyphMaskMode::kIgnore, 1.0f);
                    font->DrawText(end, surface, at, line, color, 1.0f, TGlyphMaskMode::kIgnore,
                                   1.0f);
                  } else {
                    font->DrawStrokedRotatedText(end, surface, at, line, outline, 1, direction,
                                                 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
                    font->DrawRotatedText(end, surface, at, line, color, direction, 1.0f,
                                          TGlyphMaskMode::kIgnore, 1.0f);
                  }
                });
}

}  // namespace

void DrawSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                  const TColor& color, TFontRole role) {
  PlaceSkinText(surface, rect, text, alignment, 0, role,
                [&](const TPoint& at, const TString& line, TTextDirection /*direction*/) {
                  surface.DrawText(at, line, color, role);
                });
}

void DrawRotatedSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                         const TColor& color, int rotation, TFontRole role) {
  PlaceSkinText(surface, rect, text, alignment, rotation, role,
                [&](const TPoint& at, const TString& line, TTextDirection direction) {
                  // Rotation 0 means upright text, which has its own call on the surface.
                  if (rotation == 0) {
                    surface.DrawText(at, line, color, role);
                  } else {
                    surface.DrawRotatedText(at, line, color, direction, role);
                  }
                });
}

void DrawOutlinedSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                          const TColor& color, const TColor& outline, TFontRole role) {
  PlaceOutlinedSkinText(surface, rect, text, alignment, color, outline, 0, role);
}

void DrawOutlinedRotatedSkinText(TSurface& surface, const TRect& rect, const TString& text,
                                 int alignment, const TColor& color, const TColor& outline,
                                 int rotation, TFontRole role) {
  PlaceOutlinedSkinText(surface, rect, text, alignment, color, outline, rotation, role);
}

void DrawBitmapAndText(TSurface& surface, const TRect& rect, const TColor& recolorA,
                       const TColor& textColor, const TColor& recolorB, TBitmap* bitmap,
                       const TString& text, int alignment, TFontRole role, int rotation) {
  TRect textRect = rect;
  if (bitmap) {
    // Only a recolourable bitmap takes the two colours, and it needs them before it is drawn; any
    // other bitmap is drawn as it is.
    if (auto* recolorable = dynamic_cast<TRecolorableBitmap*>(bitmap)) {
      recolorable->SetRecolorColors(recolorA, recolorB);
    }
    const TSurfaceSize size = bitmap->Size();
    // In a rect 100 wide at x 0, a bitmap 12 wide sits at 44 when alone and at 4 beside a text.
    // The text's rect then runs from 16 to 96, which leaves 4 pixels free on the right.
    const int left = text.IsEmpty() ? rect.mX + (rect.mWidth - size.mWidth) / 2 : rect.mX + 4;
    bitmap->DrawWhole(&surface, TPoint{left, rect.mY + (rect.mHeight - size.mHeight) / 2}, 1.0f);
    textRect.mX = rect.mX + size.mWidth + 4;
    textRect.mWidth -= size.mWidth + 8;
  }
  if (text.IsEmpty()) {
    return;
  }
  if (rotation != 0) {
    // Turned glyphs land two pixels nearer the line's top than upright
    // ones; moved back they sit centred across the rect like upright text.
    if (rotation == static_cast<int>(TTextDirection::kUp)) textRect.mX += 2;
    // Turned text runs along the height, so it is shortened to the height and not to the width
    // left beside the bitmap.
    DrawRotatedSkinText(surface, textRect, FitTextToWidth(text, textRect.mHeight, role), alignment,
                        textColor, rotation, role);
    return;
  }
  // Shortened before it is placed, because right and centre alignment measure the string they are
  // given.
  DrawSkinText(surface, textRect, FitTextToWidth(text, textRect.mWidth, role), alignment, textColor,
               role);
}

void DrawRaisedBevel(TSurface& surface, const TRect& rect, const TColor& color) {
  // No rows, no edges: its lines would land outside the rect.
  if (rect.IsEmpty()) {
    return;
  }
  const float f = BodyBevelFactor();
  // Without relief, light and dark sides would look alike, so one outline, darker than the panel
  // by a divisor of 1.25, marks the edge instead.
  if (f <= kFlatBevel) {
    surface.DrawRect(rect, DivideColor(color, 1.25f), 1.0f);
    return;
  }
  const TColor light = ScaleColor(color, f);
  const TColor dark = DivideColor(color, f);
  // The order decides the corners: the bottom line is dark over its full width, both upright lines
  // stop one pixel above it, and the dark right line is drawn after the light top one. So only the
  // top left corner is light.
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY}, rect.mWidth, light, 1.0f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth, dark, 1.0f);
  surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight - 1, light, 1.0f);
  surface.DrawVerticalLine(TPoint{rect.mX + rect.mWidth - 1, rect.mY}, rect.mHeight - 1, dark,
                           1.0f);
}

void DrawSunkenBevel(TSurface& surface, const TRect& rect, const TColor& color) {
  if (rect.IsEmpty()) {
    return;
  }
  const float f = BodyBevelFactor();
  if (f <= kFlatBevel) {
    surface.DrawRect(rect, DimmedColor(color), 1.0f);
    return;
  }
  const TColor dark = DivideColor(color, f);
  const TColor light = ScaleColor(color, f);
  // Here the upright lines go first at full height and the horizontal ones cover their ends: the
  // top right corner turns dark and the bottom left one light.
  surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight, dark, 1.0f);
  surface.DrawVerticalLine(TPoint{rect.mX + rect.mWidth - 1, rect.mY}, rect.mHeight, light, 1.0f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY}, rect.mWidth, dark, 1.0f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth, light, 1.0f);
}

void DrawGradientBoxV(TSurface& surface, const TRect& rect, const TColor& color, float factor) {
  // Saves the row loop for a box that lies wholly outside the clip.
  if (IntersectRects(surface.ClipRect(), rect).IsEmpty()) {
    return;
  }
  const TColor end = DivideColor(color, factor);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    // The rows inside the one-pixel frame. With a height of 22, a channel of 200 and factor 2, n
    // is 20 and the step (100 - 200) / 20 = -5.
    const int n = rect.mHeight - 2;
    float c[3] = {float(color.mRed), float(color.mGreen), float(color.mBlue)};
    const float s[3] = {float(end.mRed - color.mRed) / n, float(end.mGreen - color.mGreen) / n,
                        float(end.mBlue - color.mBlue) / n};
    for (int i = 0; i < n; ++i) {
      surface.DrawHorizontalLine(TPoint{rect.mX + 1, rect.mY + 1 + i}, rect.mWidth - 2,
                                 TruncatedColor(c), 1.0f);
      // The first half steps towards the end colour and the second half back again. In the example
      // row 0 is 200, row 10 is 150 and row 19 is 195, so the middle gets half of the way to the
      // end colour.
      const float sign = i < n / 2 ? 1.0f : -1.0f;
      for (int k = 0; k < 3; ++k) {
        c[k] += sign * s[k];
      }
    }
  }
  // Drawn after the rows so that the frame lies on top; a box too small for a gradient still gets
  // it.
  surface.DrawRoundedRect(rect, ShadedColor(color), 1.0f, 1.0f, 1.5f, 1.5f, 1.5f, 1.5f);
}

void DrawGradientBoxH(TSurface& surface, const TRect& rect, const TColor& color, float factor) {
  // Runs one way, from the divided colour on the left to nearly the full one on the right: with a
  // width of 100, a channel of 200 and factor 2, column 0 is 100 and column 99 is 199.
  const TColor start = DivideColor(color, factor);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    float c[3] = {float(start.mRed), float(start.mGreen), float(start.mBlue)};
    const float s[3] = {float(color.mRed - start.mRed) / rect.mWidth,
                        float(color.mGreen - start.mGreen) / rect.mWidth,
                        float(color.mBlue - start.mBlue) / rect.mWidth};
    for (int i = 0; i < rect.mWidth; ++i) {
      surface.DrawVerticalLine(TPoint{rect.mX + i, rect.mY}, rect.mHeight, TruncatedColor(c), 1.0f);
      for (int k = 0; k < 3; ++k) {
        c[k] += s[k];
      }
    }
  }
  surface.DrawRoundedRect(rect, ScaleColor(DivideColor(color, 2.0f), factor), 1.0f, 1.0f, 1.5f,
                          1.5f, 1.5f, 1.5f);
}

// The insets follow what DrawTexturedPanel covers: body and control bar fill their rect up to the
// edge, while the inner body has a rounded frame around a texture set 2 pixels in. A test rect at
// offset (1, 1) is thus covered by a body but not by an inner body. Unknown kinds count as not
// covering.
bool IsPanelOpaqueInRect(int kind, const TRect& panel, const TRect& test) {
  int inset = 0;
  switch (kind) {
    case kSkinPanelBody:
    case kSkinPanelControlBar: inset = 0; break;
    case kSkinPanelInnerBody: inset = 2; break;
    default: return false;
  }
  return IsInsideInset(panel, test, inset);
}

void DrawTexturedPanel(TSurface& surface, const TRect& rect, int kind, int state,
                       const TString& text, const TColor& textColor, int alignment,
                       TFontRole role) {
  const TSkin* skin = TSkin::Instance();
  TSkinColors* colors = TSkinColors::Instance();
  const TColor body = colors ? colors->MainColor(TSkinColors::kBodyBack).Value() : TColor();
  if (kind == kSkinPanelBody || kind == kSkinPanelControlBar) {
    // Above 2 pixels each way, the rect shrunk by 1 still has at least one pixel: 3 x 3 leaves 1 x
    // 1. Without a skin there is no texture, but the bevel is still drawn.
    if (skin && rect.mHeight > 2 && rect.mWidth > 2) {
      TTexture* texture =
          kind == kSkinPanelBody ? skin->BodyTexture(state) : skin->ControlBarTexture(state);
      texture->Draw(surface, ShrunkRect(rect, 1));
    }
    // The two factors are reciprocals, 1.4 and 1 / 1.4, for the highlighted and the dimmed state;
    // any other state keeps the body colour.
    const TColor bevel = state == 1   ? AdjustedColor(body, 1.4f)
                         : state == 2 ? AdjustedColor(body, 0.71428573f)
                                      : body;
    DrawRaisedBevel(surface, rect, bevel);
  } else if (kind == kSkinPanelInnerBody) {
    if (skin && rect.mHeight > 4 && rect.mWidth > 4) {
      skin->InnerBodyTexture(state)->Draw(surface, ShrunkRect(rect, 2));
    }
    // The inner body starts one step darker than the body, and the state then moves it one step up
    // or down from there.
    TColor base = AdjustedColor(body, 0.71428573f);
    if (state == 1) {
      base = AdjustedColor(base, 1.4f);
    } else if (state == 2) {
      base = AdjustedColor(base, 0.71428573f);
    }
    surface.DrawRoundedRect(rect, DimmedColor(base), 1.0f, 2.0f, 4.0f, 4.0f, 4.0f, 4.0f);
  }
  // A caption needs a pixel left inside the margin of 1. This runs for every kind, so a kind
  // without a branch above draws its text alone.
  if (rect.mHeight >= 3 && rect.mWidth >= 3) {
    DrawSkinText(surface, ShrunkRect(rect, 1), text, alignment, textColor, role);
  }
}

}  // namespace velmora
