/*
 * Draws the buttons, tabs, choice marks and scroll thumbs of a skin. Most public methods only
 * settle the rect and pass themselves on to a free function as the skin, while choice marks and
 * tabs are drawn in place. The button functions first split the state into up and pressed looks,
 * then paint in layers whose order matters: texture, edges or ring, then bitmap and text on top.
 * Base colours are read from the theme on each call, and hover and frame tones go through the
 * virtual AdjustColor, so a derived skin that overrides it changes them here too. The button and
 * tab textures are used without a null test and have to exist before drawing starts.
 */
#include <cmath>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Both values are factors for AdjustColor, not plain multipliers, so the theme's contrast also
// decides how strong the hover and the frame look.
constexpr float kButtonHoverBrighten = 1.5f;
constexpr float kButtonFrameDarken = 0.25f;

// Only the set "None" replaces the bitmaps' bevel by flat edges; a broken
// set falls back to plain colour without them.
bool DrawsFlatEdges() {
  // Without a colours object the answer is false, so the edges are left out rather than drawn from
  // guessed settings.
  TSkinColors* colors = TSkinColors::Instance();
  return colors && colors->TextureSet().Value() == u"None";
}

// 1 + 1.5 log10(button bevel amount).
float ButtonBevelFactor() {
  TSkinColors* colors = TSkinColors::Instance();
  // The fallback 1.25 gives 1 + 1.5 * 0.097, about 1.15. An amount of 1 gives exactly 1, which
  // leaves the edges in the face colour; amounts below 1 swap light and dark. The amount has to be
  // above 0 for the logarithm to be finite.
  const float amount = colors ? colors->ButtonBevalAmount().Value() : 1.25f;
  return 1.0f + 1.5f * std::log10(amount);
}

// Callers treat whatever fails this test as pressed, numbers outside the enum included.
// DrawTabButton is the exception: it tests the down looks separately.
bool IsUpLook(int state) {
  return state == TSkin::kButtonLookUp || state == TSkin::kButtonLookUpHovered;
}

void ButtonFrame(TSurface& surface, const TRect& rect, const TColor& color, int shape) {
  // Top-left, top-right, bottom-left, bottom-right.
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The radii are picked by index, so the left side is 0 and 2 and the top is 0 and 1.
  // kButtonShapeSquare and unknown values fall to the default and keep all four at zero.
  switch (shape) {
    case TSkin::kButtonShapeNearlySquare: r[0] = r[1] = r[2] = r[3] = 0.5f; break;
    case TSkin::kButtonShapeRounded: r[0] = r[1] = r[2] = r[3] = 3.0f; break;
    case TSkin::kButtonShapeRoundedLeft: r[0] = r[2] = 3.0f; break;
    case TSkin::kButtonShapeRoundedRight: r[1] = r[3] = 3.0f; break;
    case TSkin::kButtonShapeRoundedTop: r[0] = r[1] = 3.0f; break;
    case TSkin::kButtonShapeRoundedBottom: r[2] = r[3] = 3.0f; break;
    default: break;
  }
  surface.DrawRoundedRect(rect, color, 1.0f, 1.0f, r[0], r[1], r[2], r[3]);
}

void DrawFlatRaisedEdges(TSurface& surface, const TRect& rect, const TColor& face) {
  if (!DrawsFlatEdges()) {
    return;
  }
  const float f = ButtonBevelFactor();
  // The factor is applied twice, so at the fallback amount the edge is about 1.15 * 1.15 = 1.31
  // times the face.
  const TColor light = ScaleColor(ScaleColor(face, f), f);
  surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight, light, 1.0f);
  // Starts one pixel in because the vertical line already holds the corner, and stops one pixel
  // short of the right border.
  surface.DrawHorizontalLine(TPoint{rect.mX + 1, rect.mY}, rect.mWidth - 2, light, 1.0f);
}

void DrawFlatPressedEdges(TSurface& surface, const TRect& rect, const TColor& face) {
  if (!DrawsFlatEdges()) {
    return;
  }
  const float f = ButtonBevelFactor();
  const TColor dark1 = DivideColor(face, f);
  // Two steps of darkness make the face look sunk: the outermost line is divided twice, the one
  // inside it once.
  const TColor dark2 = DivideColor(dark1, f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY}, rect.mWidth, dark2, 1.0f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + 1}, rect.mWidth, dark1, 1.0f);
  // Has to come after the horizontal lines: the inner one also starts at the left border, and this
  // line paints over its first pixel so that the outer column stays dark2 all the way down.
  surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight, dark2, 1.0f);
  // Starts a row lower, and is a pixel shorter for it, so that the dark2 top row is not cut.
  surface.DrawVerticalLine(TPoint{rect.mX + 1, rect.mY + 1}, rect.mHeight - 1, dark1, 1.0f);
}

// The pressed face of the down looks (and of every look out of range).
void DrawSelectedButtonFace(const TSkin& skin, TSurface& surface, const TRect& rect, int state,
                            int shape, TBitmap* bitmap, const TString& text, int alignment,
                            TFontRole font, bool enabled, int rotation) {
  const TColor back = MainThemeColor(TSkinColors::kSelectedButtonBack);
  const bool hovered = state == TSkin::kButtonLookDownHovered;
  const TColor face = hovered ? skin.AdjustColor(back, kButtonHoverBrighten) : back;
  // Disabled, the edges move towards the face of a button that is not switched on. The same colour
  // is handed to DrawBitmapAndText below.
  const TColor edgeFace =
      enabled ? face : DisabledMix(face, MainThemeColor(TSkinColors::kButtonBack));
  // Texture 2 is the disabled one and wins over hovering, although `face` is still brightened
  // under the mouse and so still affects the disabled text colour.
  skin.PressedButtonTexture(enabled ? (hovered ? 1 : 0) : 2)->Draw(surface, ShrunkRect(rect, 1));
  DrawFlatPressedEdges(surface, ShrunkRect(rect, 1), edgeFace);
  // Derived from `back`, not from `face`, so the outline does not change when the mouse enters.
  ButtonFrame(surface, rect, skin.AdjustColor(back, kButtonFrameDarken), shape);
  const TColor selectedFont = MainThemeColor(TSkinColors::kSelectedButtonFont);
  // Disabled, the text keeps more of itself (115 / 256) than the usual mix.
  const TColor textColor = enabled ? selectedFont : BlendColors(selectedFont, face, 115);
  DrawBitmapAndText(surface, rect, textColor, textColor, edgeFace, bitmap, text, alignment, font,
                    rotation);
}

void DrawButtonFace(const TSkin& skin, TSurface& surface, const TRect& rect, int state, int shape,
                    TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                    bool highlight, bool enabled, int rotation) {
  // The highlight ends here: the pressed face takes no such flag and uses the selected font colour
  // throughout.
  if (!IsUpLook(state)) {
    DrawSelectedButtonFace(skin, surface, rect, state, shape, bitmap, text, alignment, font,
                           enabled, rotation);
    return;
  }
  const TColor back = MainThemeColor(TSkinColors::kButtonBack);
  const bool hovered = state == TSkin::kButtonLookUpHovered;
  const TColor face = hovered ? skin.AdjustColor(back, kButtonHoverBrighten) : back;
  // A disabled up button keeps its normal or hovered texture; only its bitmap and text colours are
  // mixed down. The pressed face differs, having a disabled texture of its own.
  skin.ButtonTexture(hovered ? 1 : 0)->Draw(surface, ShrunkRect(rect, 1));
  DrawFlatRaisedEdges(surface, ShrunkRect(rect, 1), face);
  ButtonFrame(surface, rect, skin.AdjustColor(back, kButtonFrameDarken), shape);
  const TColor plain = MainThemeColor(TSkinColors::kButtonFont);
  const TColor highlighted = MainThemeColor(TSkinColors::kButtonHighlightFont);
  const auto shown = [&](const TColor& color) {
    return enabled ? color : DisabledMix(color, face);
  };
  // With both a bitmap and a text, the highlight goes to the bitmap only.
  const bool both = bitmap && !text.IsEmpty();
  const TColor textColor = shown(highlight && !both ? highlighted : plain);
  // With only a bitmap or only a text, `textColor` already carries the highlight, so both colours
  // are the same. With both and the highlight on, this one is the highlight colour and `textColor`
  // stays plain.
  const TColor recolorA = highlight && both ? shown(highlighted) : textColor;
  DrawBitmapAndText(surface, rect, recolorA, textColor, face, bitmap, text, alignment, font,
                    rotation);
}

void DrawColoredButtonFace(const TSkin& skin, TSurface& surface, const TRect& rect, int state,
                           int shape, const TColor& textColor, const TColor& faceColor,
                           TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                           bool enabled, int rotation) {
  // The caller's text and face colours are dropped here; a pressed coloured button looks like any
  // other pressed one.
  if (!IsUpLook(state)) {
    DrawSelectedButtonFace(skin, surface, rect, state, shape, bitmap, text, alignment, font,
                           enabled, rotation);
    return;
  }
  const TColor face = state == TSkin::kButtonLookUpHovered
                          ? skin.AdjustColor(faceColor, kButtonHoverBrighten)
                          : faceColor;
  TTexture* texture = skin.ColoredButtonTexture();
  // One texture serves all coloured buttons, so it still holds the colour of the last one drawn.
  // It must be set right before each Draw, even if this button's colour has not changed.
  texture->SetColor(face);
  texture->Draw(surface, ShrunkRect(rect, 1));
  DrawFlatRaisedEdges(surface, ShrunkRect(rect, 1), face);
  ButtonFrame(surface, rect, skin.AdjustColor(faceColor, kButtonFrameDarken), shape);
  const TColor shown = enabled ? textColor : DisabledMix(textColor, face);
  DrawBitmapAndText(surface, rect, shown, shown, face, bitmap, text, alignment, font, rotation);
}

void DrawRoundButtonFace(const TSkin& skin, TSurface& surface, const TRect& rect, int state,
                         TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                         bool highlight, bool enabled) {
  // An even size has no middle pixel: a quarter up and left keeps the
  // ring off the far edge.
  const float cx = rect.mX + rect.mWidth * 0.5f - (rect.mWidth % 2 == 0 ? 0.25f : 0.0f);
  const float cy = rect.mY + rect.mHeight * 0.5f - (rect.mHeight % 2 == 0 ? 0.25f : 0.0f);
  // Taken from the width alone, while the height only moves the centre, so the rect is expected to
  // be square.
  const float radius = rect.mWidth * 0.5f;
  // The disc takes whole pixels, so the fraction is cut off: at x 10 a width of 20 gives cx 19.75
  // and disc centre 19, a width of 21 gives 20.5 and 20. The ring keeps the fractional centre.
  const TPoint discCentre{static_cast<int>(cx), static_cast<int>(cy)};
  TColor face;
  TColor ring;
  TColor textColor;
  if (IsUpLook(state)) {
    const TColor back = MainThemeColor(TSkinColors::kButtonBack);
    const bool hovered = state == TSkin::kButtonLookUpHovered;
    face = hovered ? skin.AdjustColor(back, kButtonHoverBrighten) : back;
    ring = skin.AdjustColor(back, kButtonFrameDarken);
    skin.RoundButtonTexture(hovered ? 1 : 0)->DrawDisc(surface, discCentre, radius);
    textColor =
        MainThemeColor(highlight ? TSkinColors::kButtonHighlightFont : TSkinColors::kButtonFont);
  } else {
    const TColor back = MainThemeColor(TSkinColors::kSelectedButtonBack);
    const bool hovered = state == TSkin::kButtonLookDownHovered;
    face = hovered ? skin.AdjustColor(back, kButtonHoverBrighten) : back;
    // Unlike the up looks, the ring follows the hovered face here, so it brightens along with it.
    ring = skin.AdjustColor(face, kButtonFrameDarken);
    skin.PressedRoundButtonTexture(hovered ? 1 : 0)->DrawDisc(surface, discCentre, radius);
    textColor = MainThemeColor(TSkinColors::kSelectedButtonFont);
  }
  // Being disabled shows in the text colour only; disc and ring are already drawn as for an
  // enabled button.
  if (!enabled) {
    textColor = DisabledMix(textColor, face);
  }
  surface.DrawCircle(TPointF{cx, cy}, radius, ring, 1.0f, 1.0f);
  DrawBitmapAndText(surface, rect, textColor, textColor, face, bitmap, text, alignment, font);
}

// Kinds 1 and 2 (hovered) show the scroll-bar blend, 0 and 3 (hovered) the
// dark blend of the thumb's end caps.
void DrawScrollThumbFace(const TSkin& skin, TSurface& surface, const TRect& rect, int kind,
                         bool vertical) {
  // Stays null for a kind outside 0 to 3, and then only the outline is drawn.
  TTexture* texture = nullptr;
  if (kind == 1 || kind == 2) {
    const int state = kind == 2 ? 1 : 0;
    texture = vertical ? skin.VScrollBarTexture(state) : skin.HScrollBarTexture(state);
  } else if (kind == 0 || kind == 3) {
    const int state = kind == 3 ? 1 : 0;
    texture = vertical ? skin.VScrollBarDarkTexture(state) : skin.HScrollBarDarkTexture(state);
  }
  if (texture) {
    texture->Draw(surface, ShrunkRect(rect, 1));
  }
  // The outline uses the plain scroll-bar colour for all kinds, so thumb and caps share one frame
  // colour whether hovered or not.
  surface.DrawRoundedRect(
      rect, skin.AdjustColor(MainThemeColor(TSkinColors::kScrollbar), kButtonFrameDarken), 1.0f,
      1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
}

// Trims one pixel on each long side, so height 12 at y 0 becomes height 10 at y 1. Position and
// length along the bar stay as given, and the caps use the same rect so that they line up with the
// thumb.
TRect HorizontalThumbRect(const TRect& rect) {
  return TRect{rect.mX, rect.mY + 1, rect.mWidth, rect.mHeight - 2};
}

TRect VerticalThumbRect(const TRect& rect) {
  return TRect{rect.mX + 1, rect.mY, rect.mWidth - 2, rect.mHeight};
}

}  // namespace

void TSkin::DrawChoiceMark(TSurface& surface, const TRect& rect, const TString& text, bool checked,
                           bool enabled) {
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  // A fixed offset from the top-left corner: the mark neither grows nor moves when the rect gets
  // taller.
  const TPointF centre{static_cast<float>(rect.mX + 5), static_cast<float>(rect.mY + 7)};
  TColor label;
  if (checked) {
    const TColor strong = MainThemeColor(TSkinColors::kStrongBodyFont);
    // The dot fades further than the label: it keeps 64 / 256, a quarter, of its colour, while the
    // label goes through DisabledMix below.
    const TColor dot = enabled ? strong : BlendColors(strong, back, 64);
    // Drawn from the largest circle to the smallest, each brighter than the last, which gives a
    // lit centre. In the reverse order the big disc would cover the others.
    surface.FillCircle(centre, 3.0f, dot, 1.0f);
    surface.FillCircle(centre, 2.0f, ScaleColor(dot, 1.2f), 1.0f);
    surface.FillCircle(centre, 1.0f, ScaleColor(dot, 1.5f), 1.0f);
    surface.DrawCircle(centre, 3.5f, ShadowColor(dot), 1.0f, 1.0f);
    label = strong;
  } else {
    // The unchecked mark looks the same enabled or disabled; only its label is dimmed.
    const TColor shade = BodyShadeColor();
    surface.FillCircle(centre, 2.5f, shade, 1.0f);
    surface.DrawCircle(centre, 2.5f, ShadowColor(shade), 1.0f, 1.0f);
    label = MainThemeColor(TSkinColors::kBodyFont);
  }
  if (!enabled) {
    label = DisabledMix(label, back);
  }
  if (!text.IsEmpty()) {
    // The label starts one rect height in, leaving a square for the mark: at x 20 with height 14
    // the mark is centred on 25 and the text begins at 34.
    surface.DrawText(TPoint{rect.mX + rect.mHeight, rect.mY}, text, label, TFontRole::kStandard);
  }
}

void TSkin::DrawButton(TSurface& surface, const TRect& rect, int state, int shape, TBitmap* bitmap,
                       const TString& text, int alignment, TFontRole font, bool highlight,
                       bool enabled, int rotation) {
  // The frame lies on this shrunk rect, and the face shrinks it once more for the texture, so the
  // texture stays inside the frame.
  DrawButtonFace(*this, surface, ShrunkRect(rect, 1), state, shape, bitmap, text, alignment, font,
                 highlight, enabled, rotation);
}

void TSkin::DrawRoundButton(TSurface& surface, const TRect& rect, int state, TBitmap* bitmap,
                            const TString& text, int alignment, TFontRole font, bool highlight,
                            bool enabled) {
  DrawRoundButtonFace(*this, surface, ShrunkRect(rect, 1), state, bitmap, text, alignment, font,
                      highlight, enabled);
}

void TSkin::DrawColoredButton(TSurface& surface, const TRect& rect, int state, int shape,
                              const TColor& textColor, const TColor& faceColor, TBitmap* bitmap,
                              const TString& text, int alignment, TFontRole font, bool enabled,
                              int rotation) {
  DrawColoredButtonFace(*this, surface, ShrunkRect(rect, 1), state, shape, textColor, faceColor,
                        bitmap, text, alignment, font, enabled, rotation);
}

void TSkin::DrawPlainButton(TSurface& surface, const TRect& rect, int state, TBitmap* bitmap,
                            const TString& text, int alignment, TFontRole font, bool enabled) {
  // Passing the rect unshrunk puts the frame on the rect's own border, so adjoining plain buttons
  // have no gap between them.
  DrawButtonFace(*this, surface, rect, state, kButtonShapeNearlySquare, bitmap, text, alignment,
                 font, false, enabled, 0);
}

void TSkin::DrawTabButton(TSurface& surface, const TRect& rect, int state, int side,
                          TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                          bool enabled) {
  const bool standing = side == 1;
  // Not simply the opposite of IsUpLook: a state outside the enum is neither, and then only bitmap
  // and text are drawn, in the unselected colours.
  const bool selected = state == kButtonLookDown || state == kButtonLookDownHovered;
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  // The leftmost column stays free, which separates neighbouring tabs by a pixel.
  TRect outline{rect.mX + 1, rect.mY, rect.mWidth - 1, rect.mHeight};
  if (selected) {
    // The outline less its one-pixel border: a rect of 80 by 20 at 0, 0 has the outline 1, 0, 79,
    // 20 and the inside 2, 1, 77, 18.
    const TRect inner{rect.mX + 2, rect.mY + 1, rect.mWidth - 3, rect.mHeight - 2};
    ControlBarTexture(0)->Draw(surface, inner);
    surface.FillRect(inner, TColor(255, 255, 255), 0.035f);
  } else if (IsUpLook(state)) {
    // An unselected tab standing on its bar reaches over the bar's edge.
    if (standing) {
      // Has to happen before the texture, the shading and the frame, since all three are placed by
      // `outline`.
      ++outline.mHeight;
    }
    ControlBarTexture(0)->Draw(surface, ShrunkRect(outline, 1));
    // The overlay is weaker under the mouse, so more of the control bar texture shows through; no
    // second texture is needed for hovering.
    surface.FillRect(ShrunkRect(outline, 1), TColor(), state == kButtonLookUp ? 0.25f : 0.15f);
  }
  if (selected || IsUpLook(state)) {
    // The rounded corners are on the side away from the bar, so the tab seems to grow out of it.
    ButtonFrame(surface, outline, ShadowColor(back),
                standing ? kButtonShapeRoundedTop : kButtonShapeRoundedBottom);
  }
  const auto shown = [&](const TColor& color) {
    return enabled ? color : DisabledMix(color, back);
  };
  const TColor textColor =
      shown(MainThemeColor(selected ? TSkinColors::kStrongBodyFont : TSkinColors::kBodyFont));
  // A selected tab with both a bitmap and a text gets the highlight colour for the bitmap, without
  // the caller asking for it; there is no highlight parameter.
  const TColor recolorA = selected && bitmap && !text.IsEmpty()
                              ? shown(MainThemeColor(TSkinColors::kButtonHighlightFont))
                              : textColor;
  // Moves the content one pixel towards the bar: down for a standing tab, up for a hanging one.
  const TRect content{rect.mX, standing ? rect.mY + 1 : rect.mY - 1, rect.mWidth, rect.mHeight};
  DrawBitmapAndText(surface, content, recolorA, textColor, back, bitmap, text, alignment, font);
}

void TSkin::DrawHorizontalScrollThumb(TSurface& surface, const TRect& rect, bool hovered) {
  // Kinds 1 and 2 pick the normal blend; the caps pass 0 and 3 for the dark one, so the hovered
  // kind is 2 here but 3 there.
  DrawScrollThumbFace(*this, surface, HorizontalThumbRect(rect), hovered ? 2 : 1, false);
}

void TSkin::DrawVerticalScrollThumb(TSurface& surface, const TRect& rect, bool hovered) {
  DrawScrollThumbFace(*this, surface, VerticalThumbRect(rect), hovered ? 2 : 1, true);
}

void TSkin::DrawHorizontalScrollThumbCap(TSurface& surface, const TRect& rect, bool hovered) {
  DrawScrollThumbFace(*this, surface, HorizontalThumbRect(rect), hovered ? 3 : 0, false);
}

void TSkin::DrawVerticalScrollThumbCap(TSurface& surface, const TRect& rect, bool hovered) {
  DrawScrollThumbFace(*this, surface, VerticalThumbRect(rect), hovered ? 3 : 0, true);
}

}  // namespace velmora
