/*
 * Draws the plug-in's flat panels, bars and frames in the colours of the main theme. The drawing
 * methods share one pattern: fill the inside, draw the frame over its edge, then put the text on
 * top where there is one. The opacity tests at the end have to agree with how far in those fills
 * begin.
 */
#include "plugin_shell/plugin/PlexaSkin.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

constexpr float kInnerBodyShade = 0.8333333f;

}  // namespace

TSkin* CreatePlexaSkin() { return new TPlexaSkin(); }

// The callers paint their fill or texture first, so this may only touch the edge: a square outline
// in the shade colour, then the rounded frame over it.
void TPlexaSkin::DrawFlatFrame(TSurface& surface, const TRect& rect, const TColor& color) const {
  surface.DrawRect(rect, BodyShadeColor(), 1.0f);
  DrawRoundedFrame(surface, rect, DimColor(color));
}

void TPlexaSkin::DrawFramedBackPanel(TSurface& surface, const TRect& rect, const TString& text,
                                     int alignment, TFontRole role) const {
  // The fill leaves out one pixel on each side for the frame. A rect of 3 by 3 still has a single
  // pixel inside, one of 2 by 2 has none and gets only the frame.
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    surface.FillRect(ShrunkRect(rect, 1), MainThemeColor(TSkinColors::kMainBack), 1.0f);
  }
  DrawRoundedFrame(surface, rect, BodyFrameColor());
  if (rect.mWidth >= 3 && rect.mHeight >= 3) {
    DrawSkinText(surface, ShrunkRect(rect, 1), text, alignment,
                 MainThemeColor(TSkinColors::kMainFont), role);
  }
}

void TPlexaSkin::DrawInnerBodyPanel(TSurface& surface, const TRect& rect, int state,
                                    const TString& /*text*/, int /*alignment*/,
                                    TFontRole /*role*/) const {
  // The body colour is shaded first and the state applied to the result, so the frame, dimmed from
  // that same colour, follows the state as well.
  const TColor color =
      StateColor(AdjustColor(MainThemeColor(TSkinColors::kBodyBack), kInnerBodyShade), state);
  surface.FillRect(ShrunkRect(rect, 1), color, 1.0f);
  DrawRoundedFrame(surface, rect, DimColor(color));
}

void TPlexaSkin::DrawBlendedPanel(TSurface& surface, const TRect& rect, int state,
                                  const TString& text, int alignment, TFontRole role) const {
  const TColor color = StateColor(MainThemeColor(TSkinColors::kBodyBack), state);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    // The state acts twice: here it selects the texture, while the colour derived from it above
    // reaches only the frame.
    PanelTexture(TextureState(state))->Draw(surface, ShrunkRect(rect, 1));
  }
  DrawFlatFrame(surface, rect, color);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kBodyFont), role);
}

void TPlexaSkin::DrawControlBar(TSurface& surface, const TRect& rect, int state,
                                const TString& text, int alignment, TFontRole role) const {
  const TColor color = StateColor(MainThemeColor(TSkinColors::kBodyBack), state);
  if (rect.mWidth > 2 && rect.mHeight > 2) {
    ControlBarTexture(TextureState(state))->Draw(surface, ShrunkRect(rect, 1));
  }
  DrawFlatFrame(surface, rect, color);
  if (rect.mWidth >= 3 && rect.mHeight >= 3) {
    // The text gets the rect without its frame pixels, unlike in DrawBlendedPanel and
    // DrawRaisedPanel, which pass the whole rect.
    DrawSkinText(surface, ShrunkRect(rect, 1), text, alignment,
                 MainThemeColor(TSkinColors::kBodyFont), role);
  }
}

void TPlexaSkin::DrawRaisedPanel(TSurface& surface, const TRect& rect, int state,
                                 const TString& text, int alignment, TFontRole role) const {
  const TColor color = StateColor(MainThemeColor(TSkinColors::kBodyBack), state);
  if (rect.mWidth > 1 && rect.mHeight > 1) {
    surface.FillRect(ShrunkRect(rect, 1), color, 1.0f);
  }
  DrawFlatFrame(surface, rect, color);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kBodyFont), role);
}

void TPlexaSkin::DrawControlBarBottomLine(TSurface& surface, const TRect& rect) const {
  const TColor shade = BodyShadeColor();
  if (rect.mWidth > 1 && rect.mHeight > 1) {
    ControlBarTexture(0)->Draw(surface, ShrunkRect(rect, 1));
  }
  if (!rect.IsEmpty()) {
    // The line runs along the top row of the rect. The rounded frame takes the same shade, so the
    // two blend together.
    surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY}, rect.mWidth, shade, 1.0f);
  }
  DrawRoundedFrame(surface, rect, shade);
}

void TPlexaSkin::DrawBodyPanelDoubleLine(TSurface& surface, const TRect& rect) const {
  // The raised field reaches above the rect, so its top edge hides under
  // the view above and only the bottom line shows as a frame.
  DrawRaisedPanel(surface, TRect{rect.mX, rect.mY - 4, rect.mWidth, rect.mHeight + 3}, 0, TString(),
                  0, TFontRole::kStandard);
  // For a rect at y 100 with height 20 the raised field covers rows 96 to 118, and this line fills
  // row 119 right below it.
  if (!rect.IsEmpty()) {
    surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth,
                               BodyShadeColor(), 1.0f);
  }
}

bool TPlexaSkin::IsFramedBackPanelOpaque(const TRect& view, const TRect& rect) const {
  // The inset of 1 matches the fill in DrawFramedBackPanel. If that fill starts further in, this
  // number has to grow too, or views behind could be skipped where the panel doesn't cover them.
  return IsInsideInset(view, rect, 1);
}

bool TPlexaSkin::IsInnerBodyPanelOpaque(const TRect& view, const TRect& rect) const {
  return IsInsideInset(view, rect, 1);
}

bool TPlexaSkin::IsBlendedPanelOpaque(const TRect& view, const TRect& rect) const {
  return IsInsideInset(view, rect, 2);
}

bool TPlexaSkin::IsControlBarOpaque(const TRect& view, const TRect& rect) const {
  return IsInsideInset(view, rect, 2);
}

}  // namespace velmora
