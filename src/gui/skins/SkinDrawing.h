#pragma once

#include <algorithm>

#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

class TBitmap;
class TSurface;
enum class TFontRole : int;

// Panel kinds that draw a textured panel.
enum TSkinPanelKind : int {
  kSkinPanelBody = 3,
  kSkinPanelInnerBody = 6,
  kSkinPanelControlBar = 16
};

// The rect shrunk by `by` pixels on every side, no less than empty.
inline TRect ShrunkRect(const TRect& rect, int by) {
  return TRect{rect.mX + by, rect.mY + by, std::max(0, rect.mWidth - 2 * by),
               std::max(0, rect.mHeight - 2 * by)};
}

// Both corners of `test` inside `panel` shrunk by the inset: whether a
// panel opaque within that margin covers it.
inline bool IsInsideInset(const TRect& panel, const TRect& test, int inset) {
  return test.mX >= panel.mX + inset && test.mY >= panel.mY + inset &&
         test.mX + test.mWidth - 1 < panel.mX + panel.mWidth - inset &&
         test.mY + test.mHeight - 1 < panel.mY + panel.mHeight - inset;
}

// The textures know states 0 to 2; any other state draws like 0.
inline int TextureState(int state) { return state >= 0 && state <= 2 ? state : 0; }

// Skin text lines are this far apart.
constexpr int kSkinTextLineHeight = 14;

// The main colour of the instance's theme; black while there is none.
TColor MainThemeColor(int index);
// The automation colour of the instance's theme; black while there is none.
TColor AutomationThemeColor(int index);
// The VU meter colour of the instance's theme; black while there is none.
TColor VuThemeColor(int index);
// The pattern colour of the instance's theme; black while there is none.
TColor PatternThemeColor(int index);
// What graphs draw their curves, handles and value texts in ("Main_Font").
TColor MainFontColour();
// What graphs draw their texts and marks in ("Automation_Grid").
TColor AutomationGridColour();

// A disabled element's foreground: about 35 % of it over the background.
inline TColor DisabledMix(const TColor& foreground, const TColor& background) {
  return BlendColors(foreground, background, 89);
}

// Where text starts inside a box of the height (lines of 14 pixels,
// centred; the big font one pixel higher) and of the width (alignment 0
// left, 1 right, 2 centred, with 2 pixels of margin).
int TextTopOffset(const TString& text, int height, TFontRole role);
int TextLeftOffset(const TSurface& surface, const TString& text, int alignment, int width,
                   TFontRole role);

// The themed primitives; each reads the current theme and keeps nothing.
// Text is clipped to the rect; the surface's clip comes back afterwards.
void DrawSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                  const TColor& color, TFontRole role);
void DrawRotatedSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                         const TColor& color, int rotation, TFontRole role);
// The same places; each line first as a one-pixel outline in the outline
// colour, then filled in the text colour, with the role's font.
void DrawOutlinedSkinText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                          const TColor& color, const TColor& outline, TFontRole role);
void DrawOutlinedRotatedSkinText(TSurface& surface, const TRect& rect, const TString& text,
                                 int alignment, const TColor& color, const TColor& outline,
                                 int rotation, TFontRole role);
// A face's content: the bitmap (a recolourable one in colours A and B)
// centred, or 4 pixels in with the text 4 pixels after it; the text
// shortened to the room left. A text turned by `rotation` (a
// TTextDirection) runs along the rect's height.
void DrawBitmapAndText(TSurface& surface, const TRect& rect, const TColor& recolorA,
                       const TColor& textColor, const TColor& recolorB, TBitmap* bitmap,
                       const TString& text, int alignment, TFontRole role, int rotation = 0);
// The bevels follow the body bevel amount; flat ones are plain outlines.
void DrawRaisedBevel(TSurface& surface, const TRect& rect, const TColor& color);
void DrawSunkenBevel(TSurface& surface, const TRect& rect, const TColor& color);
void DrawGradientBoxV(TSurface& surface, const TRect& rect, const TColor& color, float factor);
void DrawGradientBoxH(TSurface& surface, const TRect& rect, const TColor& color, float factor);
bool IsPanelOpaqueInRect(int kind, const TRect& panel, const TRect& test);
// A body, inner body or control bar panel of the state (0 normal, 1
// highlighted, 2 dimmed) with its bevel or frame and caption.
void DrawTexturedPanel(TSurface& surface, const TRect& rect, int kind, int state,
                       const TString& text, const TColor& textColor, int alignment, TFontRole role);

}  // namespace velmora
