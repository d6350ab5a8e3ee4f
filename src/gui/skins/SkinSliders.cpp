// Sliders, knobs, meters, LEDs, value boxes, selections, dashed frames and
// the tooltip body of the skin.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Factor for the base colour of a disabled untextured knob; it equals 1 / 1.4. Fill and frame are
// both derived from the darkened base.
constexpr float kSliderDarken = 0.71428573f;
// Turns a knob's own colour into the colour of its outline; the rotary knob draws all of its dark
// lines with it too.
constexpr float kSliderShadow = 0.25f;

// Works without a skin colour table: 1.25 then stands in, so the bevel maths below has a positive
// value to work on.
float ButtonBevelAmount() {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->ButtonBevalAmount().Value() : 1.25f;
}

// A missing colour table counts as flat, so knobs drawn that early still get their raised edges
// from DrawKnobRaisedEdges.
bool IsFlatTextureSet() {
  TSkinColors* colors = TSkinColors::Instance();
  return !colors || colors->TextureSet().Value() == u"None";
}

// Every rounded outline here is one pixel wide; an empty rect has none.
void StrokeRounded(TSurface& surface, const TRect& rect, const TColor& color, float radius,
                   float opacity = 1.0f) {
  if (!rect.IsEmpty()) {
    surface.DrawRoundedRect(rect, color, opacity, 1.0f, radius, radius, radius, radius);
  }
}

// Textures prepare a surface per drawn size: never hand them an empty one.
void DrawTextureIn(TTexture* texture, TSurface& surface, const TRect& rect) {
  if (!rect.IsEmpty()) {
    texture->Draw(surface, rect);
  }
}

// 2 when disabled, else 1 when highlighted, else 0.
int ValueTextureState(bool highlighted, bool enabled) {
  return !enabled ? 2 : (highlighted ? 1 : 0);
}

// Slider offsets: the position over the length scaled to the travel.
int ScaledTravel(int position, int length, int travel) {
  // The result truncates toward zero and is not limited to the travel, so callers clamp it. With
  // length 36 and travel 18 the divisor is 2, and position 11 gives 5.5, hence 5. Travel and
  // length must not be zero, which is why the sliders return early on short rects.
  return TruncToInt(static_cast<float>(position) /
                    (static_cast<float>(length) / static_cast<float>(travel)));
}

// The fill sits one pixel inside the outline, and both use the same shadow colour, so they read as
// one rounded slot. The insets of 2 and 3 are part of the contract: callers that want the outline
// on the track's own edge pass a rect grown by 2.
void DrawSliderGroove(const TSkin& skin, TSurface& surface, const TRect& rect) {
  const TColor groove = skin.ShadowColor(MainThemeColor(TSkinColors::kBodyBack));
  surface.FillRect(ShrunkRect(rect, 3), groove, 1.0f);
  StrokeRounded(surface, ShrunkRect(rect, 2), groove, 2.0f);
}

// The groove of the full-size sliders, or a plain track when too small.
void DrawSliderTrack(const TSkin& skin, TSurface& surface, const TRect& rect) {
  if (rect.mWidth > 6 && rect.mHeight > 6) {
    DrawSliderGroove(skin, surface, ShrunkRect(rect, 3));
  } else {
    surface.FillRect(ShrunkRect(rect, 2), MainThemeColor(TSkinColors::kMainBack), 1.0f);
  }
}

// Draws the filled part of a full-size slider as a texture inside a frame. The caller must draw
// the knob afterwards, because the bar runs on underneath it.
void DrawSliderBar(const TSkin& skin, TSurface& surface, const TRect& rect, bool highlighted,
                   bool enabled, bool vertical) {
  // Five pixels is the least that leaves something to texture: an inset of 2 on both sides takes 4
  // and leaves 1.
  if (rect.mWidth < 5 || rect.mHeight < 5) {
    return;
  }
  const TColor button = MainThemeColor(TSkinColors::kButtonBack);
  const TColor slider = MainThemeColor(TSkinColors::kSlider);
  // The frame is derived from the darker of the two theme colours, so it stays visible when the
  // slider colour is much lighter than the buttons.
  const TColor frame = skin.ShadowColor(button.IsDarkerThan(slider) ? button : slider);
  const int state = ValueTextureState(highlighted, enabled);
  TTexture* texture = vertical ? skin.VSliderTexture(state) : skin.HSliderTexture(state);
  DrawTextureIn(texture, surface, ShrunkRect(rect, 2));
  StrokeRounded(surface, ShrunkRect(rect, 1), frame, 2.0f);
}

// The light edges a flat set draws instead of the bitmap's bevel.
void DrawKnobRaisedEdges(TSurface& surface, const TRect& rect, const TColor& face) {
  if (!IsFlatTextureSet()) {
    return;
  }
  // The bevel is damped by a logarithm and then applied twice. A bevel of 1 gives f = 1 and edges
  // in the face's own colour; 1.25 gives about 1.145, or roughly 1.31 after both scalings.
  const float f = 1.0f + 1.5f * std::log10(ButtonBevelAmount());
  const TColor light = ScaleColor(ScaleColor(face, f), f);
  surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight, light, 1.0f);
  // Starts one pixel in because the vertical line already holds the corner, and stops one pixel
  // short of the right edge.
  surface.DrawHorizontalLine(TPoint{rect.mX + 1, rect.mY}, rect.mWidth - 2, light, 1.0f);
}

// Shared by all straight sliders. The textured form takes its look from the button texture, the
// plain one from the slider colour; both end with an outline around the full rect, over the edge
// of the face.
void DrawSliderKnob(const TSkin& skin, TSurface& surface, const TRect& rect, bool highlighted,
                    bool textured, float radius, bool enabled) {
  // Caps the corner at a quarter of the width, so that small knobs keep straight edges. A knob 12
  // wide allows 3 and keeps a requested 2.5; one 5 wide is cut to 1.25.
  radius = std::min(radius, static_cast<float>(rect.mWidth) / 4.0f);
  const TRect face = ShrunkRect(rect, 1);
  TColor frame;
  if (textured) {
    const TColor button = MainThemeColor(TSkinColors::kButtonBack);
    // This colour serves the edges and the frame only. The face itself comes from the texture
    // state, so both have to follow the highlight.
    const TColor faceColor = highlighted ? skin.AdjustColor(button, 1.5f) : button;
    DrawTextureIn(skin.ButtonTexture(ValueTextureState(highlighted, enabled)), surface, face);
    DrawKnobRaisedEdges(surface, face, faceColor);
    frame = skin.AdjustColor(faceColor, kSliderShadow);
  } else {
    const TColor slider = MainThemeColor(TSkinColors::kSlider);
    const TColor base = enabled ? slider : skin.AdjustColor(slider, kSliderDarken);
    // Brightness is judged on the theme colour, not on the darkened base, so disabling a slider
    // cannot switch it to the other pair of factors. A slider of 200, 150, 100 averages 150 and
    // counts as bright.
    const bool bright = (slider.mRed + slider.mGreen + slider.mBlue) / 3 >= 127;
    // Sets the knob off from the bar in either direction: bright sliders get a factor below 1,
    // dark ones a factor above 1. Highlighting raises the factor in both cases, from 0.5 to 0.975
    // or from 1.5 to 2.25.
    const float factor = bright ? (highlighted ? 0.975f : 0.5f) : (highlighted ? 2.25f : 1.5f);
    surface.FillRect(face, skin.AdjustColor(base, factor), 1.0f);
    // Taken from the base and not from the adjusted fill, so the outline stays the same while the
    // highlight changes.
    frame = skin.AdjustColor(base, kSliderShadow);
  }
  StrokeRounded(surface, rect, frame, radius);
}

// The bar of a mini slider and its frame, skipped when a line or less.
void DrawMiniSliderBar(const TSkin& skin, TSurface& surface, const TRect& bar, bool highlighted,
                       bool enabled, bool vertical) {
  if (bar.mWidth <= 1 || bar.mHeight <= 1) {
    return;
  }
  const int state = ValueTextureState(highlighted, enabled);
  TTexture* texture = vertical ? skin.VSliderTexture(state) : skin.HSliderTexture(state);
  // Can go to the texture directly, without DrawTextureIn, since the check above has already
  // turned away empty bars.
  texture->Draw(surface, bar);
  // The frame lies one pixel outside the bar, unlike that of the full-size bar, because a mini bar
  // is too thin to give up pixels for it.
  StrokeRounded(surface, ShrunkRect(bar, -1),
                skin.ShadowColor(MainThemeColor(TSkinColors::kSlider)), 2.0f);
}

// Reused point buffers of the rotary knob: the skin draws in the GUI role
// only, one thread at a time, and a redraw must not allocate.
struct TKnobOutline {
  // The centre followed by the rim points of the filled sector; in bipolar mode, the wedge between
  // the top and the value.
  TPointList mValue;
  // The centre followed by the rim points after the value. Bipolar mode leaves this list alone.
  TPointList mRest;
};
// All rotary knobs share this one instance, so whoever fills a list must clear it first or the
// points of the previous knob are drawn again.
TKnobOutline& KnobOutline() {
  static TKnobOutline outline;
  return outline;
}

// Grows by doubling from a minimum of 16, so a list goes 16, 32, 64 and then stays large enough
// for every knob up to that size.
void AppendKnobPoint(TPointList& points, const TPointF& point) {
  if (points.Count() == points.Capacity()) {
    points.Reserve(std::max(16, 2 * points.Capacity()));
  }
  points.Append(point);
}

// Every layer is blended over the plain background with the brightness as its opacity, so a
// half-bright LED is an even mix of its colour and the background. Repainting the background first
// keeps repeated draws from adding up.
void DrawLedFace(TSurface& surface, const TRect& rect, const TColor& color,
                 const TColor& frameColor, float brightness) {
  surface.FillRect(rect, MainThemeColor(TSkinColors::kMainBack), 1.0f);
  // An LED this dim is treated as off and shows just the background, without a frame.
  if (brightness < 0.01f) {
    return;
  }
  const float bevel = ButtonBevelAmount();
  surface.DrawRect(rect, frameColor, brightness);
  surface.FillRect(ShrunkRect(rect, 1), color, brightness);
  // Two light lines below the frame suggest a lit upper edge: the outer one is brighter and the
  // inner one is a pixel shorter at both ends.
  surface.DrawHorizontalLine(TPoint{rect.mX + 1, rect.mY + 1}, rect.mWidth - 2,
                             ScaleColor(ScaleColor(color, bevel), 1.1f), brightness);
  surface.DrawHorizontalLine(TPoint{rect.mX + 2, rect.mY + 2}, rect.mWidth - 4,
                             ScaleColor(color, bevel), brightness);
}

// Uses the two-line layout of the LED face, but with fixed opacities: the outer line is scaled
// more and blended more weakly, the inner one scaled less and blended more strongly.
void DrawValueBoxHighlight(TSurface& surface, const TRect& rect, const TColor& color) {
  const float bevel = ButtonBevelAmount();
  surface.DrawHorizontalLine(TPoint{rect.mX + 1, rect.mY + 1}, rect.mWidth - 2,
                             ScaleColor(ScaleColor(color, 4.0f), bevel), 0.35f);
  surface.DrawHorizontalLine(TPoint{rect.mX + 2, rect.mY + 2}, rect.mWidth - 4,
                             ScaleColor(ScaleColor(color, 2.0f), bevel), 0.55f);
}

// The textured box and frame that value and chooser boxes share.
void DrawValueBoxFrame(const TSkin& skin, TSurface& surface, const TRect& rect) {
  // The texture is inset by 2 and the frame by 1, so they meet without the texture covering the
  // frame. Both helpers skip rects that become empty.
  DrawTextureIn(skin.ValueBackTexture(), surface, ShrunkRect(rect, 2));
  StrokeRounded(surface, ShrunkRect(rect, 1),
                skin.ShadowColor(MainThemeColor(TSkinColors::kValueBoxBack)), 2.0f);
}

TColor ValueBoxTextColor(bool enabled) {
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  return enabled ? font : DisabledMix(font, MainThemeColor(TSkinColors::kValueBoxBack));
}

// The two selection styles differ only in the theme colour indices passed here. The opacity
// applies to the fill and the outline; the text is drawn without it, so it stays readable on a
// faint selection.
void DrawSelectionIn(const TSkin& skin, TSurface& surface, const TRect& rect, const TString& text,
                     int alignment, float opacity, int backColor, int fontColor) {
  const TColor back = MainThemeColor(backColor);
  surface.FillRect(ShrunkRect(rect, 1), back, opacity);
  StrokeRounded(surface, rect, skin.DimColor(back), 2.5f, opacity);
  // The text area is inset by 2 on each side, so 5 pixels is the least that leaves room for it.
  if (rect.mWidth >= 5 && rect.mHeight >= 5) {
    DrawSkinText(surface, ShrunkRect(rect, 2), text, alignment, MainThemeColor(fontColor),
                 TFontRole::kStandard);
  }
}

// How the second stripe of a vertical pair ends.
enum TStripeEnd : int { kStripeEndAlways, kStripeEndBeforeLast, kStripeEndAtLast };

// Meters draw pairs of stripes from the clip's first column (row), moved
// back to the rect's parity so that partial redraws keep the pattern.
// `colorAt` (column or row, whether the pair's second, colour) answers
// false for a stripe left out.
template <typename TColorAt>
void DrawMeterStripes(TSurface& surface, const TRect& rect, bool vertical, TStripeEnd end,
                      TColorAt colorAt) {
  // Only the part inside the clip is drawn, which keeps the redraw of a moving meter level cheap.
  const TRect visible = IntersectRects(rect, surface.ClipRect());
  if (visible.IsEmpty()) {
    return;
  }
  const int origin = vertical ? rect.mY : rect.mX;
  int first = vertical ? visible.mY : visible.mX;
  // With the rect starting at 10 and the clip at 13, the distance is 3, so the loop starts at 12
  // and column 13 is again the second of its pair. Stepping back cannot leave the rect, since an
  // odd distance is at least 1.
  if ((first - origin) % 2 != 0) {
    --first;
  }
  // The last position at which a pair may start, so that its second stripe still lies in the rect.
  // A rect at 10 with width 20 gives 28, and the pairs run from 10/11 to 28/29. The clip's end is
  // one past its last pixel, so the pair there may reach beyond it.
  const int last = vertical ? std::min(visible.mY + visible.mHeight, rect.mY + rect.mHeight - 2)
                            : std::min(visible.mX + visible.mWidth, rect.mX + rect.mWidth - 2);
  const auto stripe = [&](int at, bool second) {
    TColor color;
    // A refused stripe leaves the pixels as they are, so a bar drawn over a meter back lets the
    // back show through.
    if (!colorAt(at, second, color)) {
      return;
    }
    if (vertical) {
      surface.DrawHorizontalLine(TPoint{visible.mX, at}, visible.mWidth, color, 1.0f);
    } else {
      surface.DrawVerticalLine(TPoint{at, visible.mY}, visible.mHeight, color, 1.0f);
    }
  };
  for (int at = first; at <= last; at += 2) {
    stripe(at, false);
    const int second = at + 1;
    // The two conditional endings differ when the second stripe falls exactly on the limit. For
    // rows from 0 and a height of 11 the limit is 9: row 9 is drawn with kStripeEndAtLast and left
    // out with kStripeEndBeforeLast. For a height of 10 the limit is 8, and both leave out row 9.
    if (end == kStripeEndAlways || (end == kStripeEndBeforeLast && second < last) ||
        (end == kStripeEndAtLast && second <= last)) {
      stripe(second, true);
    }
  }
}

// The back's two stripe colours, each (a * w + b * (256 - w)) >> 8.
struct TMeterBackColors {
  // Blends both colours once per draw rather than once per stripe. A weight of 192 is three
  // quarters: channels of 200 and 100 give (38400 + 6400) >> 8 = 175. The light variant leans
  // toward the body colour in both stripes.
  explicit TMeterBackColors(bool light) {
    const TColor main = MainThemeColor(TSkinColors::kMainBack);
    const TColor body = MainThemeColor(TSkinColors::kBodyBack);
    mFirst = light ? BlendColors(body, main, 192) : BlendColors(main, body, 192);
    mSecond = light ? BlendColors(body, main, 243) : BlendColors(body, main, 140);
  }
  // Accepts every stripe, as a back has no gaps.
  bool operator()(int /*at*/, bool second, TColor& color) const {
    color = second ? mSecond : mFirst;
    return true;
  }
  TColor mFirst;
  TColor mSecond;
};

// Lets a ramp be shorter than its meter: positions past its end are refused instead of read out of
// bounds.
bool IsInRamp(const TSkin::TMeterRamp& ramp, int index) {
  return index >= 0 && index < static_cast<int>(ramp.size());
}

// Pixels of an edge at these distances from its start are drawn: the
// first and last 4, and dashes of 2 between gaps of 2.
bool IsDashPixel(int i, int length) { return i < 4 || i >= length - 4 || (i & 2) == 0; }

// The frame's edges, each pixel once: rows whole, columns between them.
// Edge ends are the corners; `corner` is their opacity. `inner` also sets
// the pixel next to each drawn one on the line inside.
void DrawDashedEdges(TSurface& surface, const TRect& rect, const TColor& color, float corner,
                     bool inner) {
  // The corner arithmetic below needs at least one pixel in each direction.
  if (rect.IsEmpty()) {
    return;
  }
  const int right = rect.mX + rect.mWidth - 1;
  const int bottom = rect.mY + rect.mHeight - 1;
  const auto plot = [&](int x, int y, int i, int length, int innerX, int innerY) {
    // For an edge of 20 pixels this draws 0 to 5, 8 and 9, 12 and 13, and 16 to 19. The solid ends
    // make the corners stand out.
    if (!IsDashPixel(i, length)) {
      return;
    }
    // In practice only the rows reach their ends, since the column loop leaves out the first and
    // last pixel. The corner opacity is therefore applied once per corner.
    const bool isEnd = i == 0 || i == length - 1;
    surface.SetPixel(TPoint{x, y}, color, isEnd ? corner : 1.0f);
    if (inner) {
      surface.SetPixel(TPoint{innerX, innerY}, color, 1.0f);
    }
  };
  for (int i = 0; i < rect.mWidth; ++i) {
    plot(rect.mX + i, rect.mY, i, rect.mWidth, rect.mX + i, rect.mY + 1);
    // In a frame one pixel high both rows coincide; drawing the second would blend a translucent
    // corner twice.
    if (bottom != rect.mY) {
      plot(rect.mX + i, bottom, i, rect.mWidth, rect.mX + i, bottom - 1);
    }
  }
  // Skips the corners, which the rows have drawn, but still passes the distance from the corner so
  // the dash pattern is counted from there.
  for (int i = 1; i < rect.mHeight - 1; ++i) {
    plot(rect.mX, rect.mY + i, i, rect.mHeight, rect.mX + 1, rect.mY + i);
    if (right != rect.mX) {
      plot(right, rect.mY + i, i, rect.mHeight, right - 1, rect.mY + i);
    }
  }
}

}  // namespace

// The travel is the width less 18: the knob is 12 wide and keeps 3 pixels from either end of the
// track, which accounts for all 18. A rect 118 wide has 100 pixels of travel, and the knob's left
// edge moves from 3 to 103. Track, bar and knob are painted in that order, so the knob hides the
// end of the bar.
void TSkin::DrawHSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                        bool enabled, int bipolar) const {
  const int travel = rect.mWidth - 18;
  if (travel <= 0) {
    return;
  }
  // Positions below zero or beyond the length end up at the ends of the travel instead of pushing
  // the knob out of the track.
  const int offset = std::clamp(ScaledTravel(position, rect.mWidth, travel), 0, travel);
  DrawSliderTrack(*this, surface, rect);
  const int inset = rect.mHeight <= 10 ? 2 : 4;
  const int barTop = rect.mY + inset;
  const int barHeight = rect.mHeight - 2 * inset;
  // The bar joins the centre and the knob. With a travel of 100 and the centre at 50, offset 80
  // gives a bar from 57 to 87 under a knob from 83 to 95; offset 20 gives a bar from 31 to 61
  // under a knob from 23 to 35. At the centre itself there is no bar.
  if (bipolar == 1) {
    const int centre = travel / 2;
    TRect bar;
    if (offset > centre) {
      const int end = std::min(offset, travel - 1);
      bar = TRect{rect.mX + centre + 7, barTop, end - centre, barHeight};
    } else if (offset < centre) {
      bar = TRect{rect.mX + offset + 11, barTop, centre - offset, barHeight};
    }
    if (bar.mWidth >= 4) {
      DrawSliderBar(*this, surface, bar, highlighted, enabled, false);
    }
  } else {
    // The bar ends at offset + 7, a few pixels under the knob, which begins at offset + 3, so no
    // gap shows between them.
    DrawSliderBar(*this, surface, TRect{rect.mX + 2, barTop, offset + 5, barHeight}, highlighted,
                  enabled, false);
  }
  DrawSliderKnob(*this, surface, TRect{rect.mX + offset + 3, rect.mY + 3, 12, rect.mHeight - 6},
                 highlighted, true, 2.5f, enabled);
}

// Vertical counterpart of DrawHSlider with position 0 at the bottom, so offsets are subtracted
// from the lower edge. The knob's top runs from 15 above the bottom at offset 0 to 3 below the top
// at full travel. The bipolar setting has no effect here.
void TSkin::DrawVSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                        bool enabled, int /*bipolar*/) const {
  const int travel = rect.mHeight - 18;
  if (travel <= 0) {
    return;
  }
  const int offset = std::clamp(ScaledTravel(position, rect.mHeight, travel), 0, travel);
  DrawSliderTrack(*this, surface, rect);
  const int inset = rect.mWidth <= 10 ? 2 : 4;
  const int bottom = rect.mY + rect.mHeight;
  // Runs from beneath the knob down to 2 above the bottom: the top is at offset + 9 above the
  // bottom, and the height is offset + 7.
  DrawSliderBar(*this, surface,
                TRect{rect.mX + inset, bottom - offset - 9, rect.mWidth - 2 * inset, offset + 7},
                highlighted, enabled, true);
  // The knob keeps its enabled look.
  DrawSliderKnob(*this, surface, TRect{rect.mX + 3, bottom - offset - 15, rect.mWidth - 6, 12},
                 highlighted, true, 2.0f, true);
}

void TSkin::DrawHMiniSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                            bool enabled, int bipolar) const {
  // Growing the rect by 2 cancels the groove's own inset, so the outline falls on the rect's edge
  // and the fill one pixel inside.
  DrawSliderGroove(*this, surface, ShrunkRect(rect, -2));
  const int knob = rect.mHeight - 2;
  const int travel = rect.mWidth - knob;
  // Less travel leaves the knob no room between its bounds; a track under
  // 3 high has no knob.
  if (travel < 2 || knob < 1) {
    return;
  }
  TRect bar;
  int knobLeft = 0;
  // Bipolar positions are used as pixels along the track, without scaling to the travel. Within
  // half a knob of the middle the knob rests centred with no bar.
  if (bipolar == 1) {
    const int half = rect.mWidth / 2;
    const int halfKnob = knob / 2;
    if (position > half + halfKnob) {
      // For a track of 100 by 12 the knob is 10 and the half is 50. Position 80 gives a bar from
      // 50 to 80 and a knob from 70 to 80, both ending at the same pixel.
      const int end = std::min(position, rect.mWidth - 1);
      bar = TRect{rect.mX + half, rect.mY + 1, end - half, knob};
      knobLeft = rect.mX + end - knob;
    } else if (position < half - halfKnob) {
      // Same track at position 20: the bar runs from 24 to 54 and the knob starts with it at 24,
      // so the bar reaches a little past the middle.
      const int p = std::max(position, 0);
      bar = TRect{rect.mX + halfKnob + p - 1, rect.mY + 1, half - p, knob};
      knobLeft = bar.mX;
    } else {
      knobLeft = rect.mX + half - halfKnob;
    }
  } else {
    // A travel of at least 2 keeps the bounds in order, as std::clamp requires. On a track 100
    // wide with a knob of 10 the travel is 90, so c runs from 0 to 88 and the knob's left edge
    // from 1 to 89, one pixel inside the track at both ends. At c = 0 the bar is empty and is
    // skipped.
    const int c = std::clamp(ScaledTravel(position, rect.mWidth, travel), 1, travel - 1) - 1;
    bar = TRect{rect.mX + 1, rect.mY + 1, c, knob};
    knobLeft = rect.mX + 1 + c;
  }
  DrawMiniSliderBar(*this, surface, bar, highlighted, enabled, false);
  // The drawn knob is 2 pixels larger on each side than the space reserved for it, so it stands
  // out from the track by one pixel above and below. Repaint areas need to allow for that.
  DrawSliderKnob(*this, surface, TRect{knobLeft - 2, rect.mY - 1, knob + 4, knob + 4}, highlighted,
                 false, 2.5f, enabled);
}

// Positions count from the bottom edge, so larger values move the knob up. Only the plain,
// untextured knob is used, as in the horizontal version.
void TSkin::DrawVMiniSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                            bool enabled, int bipolar) const {
  DrawSliderGroove(*this, surface, ShrunkRect(rect, -2));
  const int knob = rect.mWidth - 2;
  const int travel = rect.mHeight - knob;
  // Less travel, or a track under 4 high, leaves the knob no room
  // between its bounds; a track under 3 wide has no knob.
  if (travel < 2 || rect.mHeight < 4 || knob < 1) {
    return;
  }
  TRect bar;
  int knobTop = 0;
  // For a track of 12 by 100 the knob is 10. Position 80 gives a bar from 20 to 50 with the knob
  // at its top; position 20 gives one from 49 to 79 with the knob at its lower end, at 69.
  if (bipolar == 1) {
    const int half = rect.mHeight / 2;
    const int halfKnob = knob / 2;
    if (position > half + halfKnob) {
      const int m = std::min(position, rect.mHeight - 1);
      bar = TRect{rect.mX + 1, rect.mY + rect.mHeight - m, knob, m - half};
      knobTop = rect.mY + rect.mHeight - m;
    } else if (position < half - halfKnob) {
      const int p = std::max(position, 0);
      bar = TRect{rect.mX + 1, rect.mY + half - 1, knob, half - p};
      knobTop = bar.mY + bar.mHeight - knob;
    } else {
      knobTop = rect.mY + half - halfKnob;
    }
  } else {
    // A height of at least 4 keeps these bounds in order. With a height of 100 and a knob of 10, c
    // = 2 puts the knob's top at 89 and its lower edge at 99; c = 90 puts its top at 1.
    const int c = std::clamp(ScaledTravel(position, rect.mHeight, travel), 2, rect.mHeight - 2);
    knobTop = rect.mY + rect.mHeight + 1 - knob - c;
    // From the knob's top down to the track's bottom, under the knob.
    bar = TRect{rect.mX + 1, knobTop, knob, std::max(knob + c - 2, 0)};
  }
  DrawMiniSliderBar(*this, surface, bar, highlighted, enabled, true);
  // Passing true keeps the knob from being darkened on a disabled slider; the bar alone shows that
  // state through its texture.
  DrawSliderKnob(*this, surface, TRect{rect.mX - 1, knobTop - 2, knob + 4, knob + 4}, highlighted,
                 false, 2.0f, true);
}

// Groove, bar and knob have fixed widths of 8, 10 and 16 and are centred, so a wider rect adds
// only empty space. Height and travel work as in DrawVSlider.
void TSkin::DrawVolumeSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                             bool enabled) const {
  if (rect.mHeight <= 18) {
    return;
  }
  const int travel = rect.mHeight - 18;
  const int offset = std::clamp(ScaledTravel(position, rect.mHeight, travel), 0, travel);
  const int middle = rect.mX + rect.mWidth / 2;
  const int bottom = rect.mY + rect.mHeight;
  DrawSliderGroove(*this, surface, TRect{middle - 4, rect.mY + 2, 8, rect.mHeight - 4});
  DrawSliderBar(*this, surface, TRect{middle - 5, bottom - offset - 9, 10, offset + 8}, highlighted,
                enabled, true);
  // A 22 pixel wide box centred on the track; the knob sits 3 inside it, which puts its top at
  // offset + 15 above the bottom.
  const TPoint box{rect.mX + (rect.mWidth - 22) / 2, bottom - offset - 18};
  DrawSliderKnob(*this, surface, TRect{box.mX + 3, box.mY + 3, 16, 12}, highlighted, true, 1.5f,
                 true);
}

// Draws the textured disc, then the sector that shows the value, and last a plain hub of half the
// radius over the middle of both. The value is a fraction of a full turn from 0 to 1.
void TSkin::DrawRotaryKnob(TSurface& surface, const TRect& rect, float value, bool highlighted,
                           bool enabled, int bipolar) const {
  // Leaves a pixel of margin around the dial: 32 by 40 gives a radius of 15. The dial keeps to the
  // upper left of a rect that is not square.
  const int r = (std::min(rect.mWidth, rect.mHeight) - 2) / 2;
  if (r <= 0) {
    return;
  }
  const float radius = static_cast<float>(r);
  const TPointF centre{static_cast<float>(rect.mX + 1 + r) - 0.5f,
                       static_cast<float>(rect.mY + 1 + r) - 0.5f};
  const TColor button = MainThemeColor(TSkinColors::kButtonBack);
  const TColor knob = highlighted ? AdjustColor(button, 1.5f) : button;
  RoundButtonTexture(highlighted ? 0 : 2)
      ->DrawDisc(surface, TPoint{TruncToInt(centre.mX), TruncToInt(centre.mY)}, radius);
  const TColor slider = MainThemeColor(TSkinColors::kSlider);
  // Disabled takes precedence over highlighted. The mix uses the knob colour, which is what the
  // sector lies on.
  const TColor valueColor = !enabled      ? DisabledMix(slider, knob)
                            : highlighted ? AdjustColor(slider, 1.5f)
                                          : slider;

  // From the bottom through the left, the top and the right back down.
  const int n = std::max(2, TruncToInt(radius * std::numbers::pi_v<float>));
  const TColor dark = AdjustColor(knob, kSliderShadow);
  TKnobOutline& outline = KnobOutline();
  if (bipolar == 1) {
    // The wedge between the top and the value, inside the whole dial's
    // outline.
    const float low = std::min(value, 0.5f);
    // One of the two limits is the top at 0.5, so the same loop covers values on either side of
    // it.
    const float high = std::max(value, 0.5f);
    outline.mValue.ClearCount();
    AppendKnobPoint(outline.mValue, centre);
    for (int i = 0; i <= n; ++i) {
      const float step = static_cast<float>(i) / static_cast<float>(n);
      if (step < low || step > high) continue;
      // Screen y grows downward, so the quarter turn added here places step 0 straight below the
      // centre.
      const float angle = (step + 0.25f) * 2.0f * std::numbers::pi_v<float>;
      AppendKnobPoint(outline.mValue, TPointF{centre.mX + radius * std::cos(angle),
                                              centre.mY + radius * std::sin(angle)});
    }
    // The centre and a single rim point enclose no area, which is what a value at or very near 0.5
    // leaves behind.
    if (outline.mValue.Count() > 2) {
      surface.FillPolygon(outline.mValue, valueColor, 1.0f);
      surface.DrawPolygon(outline.mValue, dark, 1.0f, 1.0f);
    }
    // The wedge outlines only its own part of the rim, so the full circle is added. The hub comes
    // last to cover the wedge's tip.
    surface.DrawCircle(centre, radius, dark, 1.0f, 1.0f);
    surface.FillCircle(centre, radius * 0.5f, knob, 1.0f);
    surface.DrawCircle(centre, radius * 0.5f, dark, 1.0f, 1.0f);
    return;
  }
  outline.mValue.ClearCount();
  outline.mRest.ClearCount();
  AppendKnobPoint(outline.mValue, centre);
  AppendKnobPoint(outline.mRest, centre);
  for (int i = 0; i <= n; ++i) {
    const float step = static_cast<float>(i) / static_cast<float>(n);
    const float angle = (step + 0.25f) * 2.0f * std::numbers::pi_v<float>;
    const TPointF point{centre.mX + radius * std::cos(angle), centre.mY + radius * std::sin(angle)};
    // At a value of 1 or more every rim point lands here and the rest keeps only its centre point,
    // so it is not drawn.
    if (value >= step) {
      AppendKnobPoint(outline.mValue, point);
      continue;
    }
    // The rest begins at the last rim point of the value, so the two outlines meet. With 3 steps
    // and a value of 0.5, the value takes points 0 and 1/3, and the rest takes 1/3, 2/3 and 1.
    if (outline.mRest.Count() == 1) {
      AppendKnobPoint(outline.mRest, outline.mValue.Last());
    }
    AppendKnobPoint(outline.mRest, point);
  }
  surface.FillPolygon(outline.mValue, valueColor, 1.0f);
  surface.DrawPolygon(outline.mValue, dark, 1.0f, 1.0f);
  // The rest is outlined but not filled, so the disc texture stays visible there. It can stay open
  // because its closing line, from the bottom to the centre, is already an edge of the value's
  // outline.
  if (outline.mRest.Count() > 1) {
    surface.DrawPolyline(outline.mRest, dark, 1.0f, 1.0f);
  }
  surface.FillCircle(centre, radius * 0.5f, knob, 1.0f);
  surface.DrawCircle(centre, radius * 0.5f, dark, 1.0f, 1.0f);
}

void TSkin::DrawHMeterBack(TSurface& surface, const TRect& rect) const {
  DrawMeterStripes(surface, rect, false, kStripeEndAlways, TMeterBackColors(false));
}

void TSkin::DrawLightHMeterBack(TSurface& surface, const TRect& rect) const {
  DrawMeterStripes(surface, rect, false, kStripeEndAlways, TMeterBackColors(true));
}

// Ramp entry 0 belongs to the leftmost column, and the ramp's length decides how far the bar may
// reach. The second stripe of each pair is darkened to 85 percent to keep the striped look of the
// back.
void TSkin::DrawHMeterBar(TSurface& surface, const TRect& rect, const TMeterRamp& ramp) const {
  DrawMeterStripes(surface, rect, false, kStripeEndAlways,
                   [&](int column, bool second, TColor& color) {
                     const int index = column - rect.mX;
                     if (!IsInRamp(ramp, index)) {
                       return false;
                     }
                     color = second ? ScaleColor(ramp[index], 0.85f) : ramp[index];
                     return true;
                   });
}

// Ends differently from the light back, which matters for odd heights, where this one leaves out
// the second stripe on the limit.
void TSkin::DrawVMeterBack(TSurface& surface, const TRect& rect) const {
  DrawMeterStripes(surface, rect, true, kStripeEndBeforeLast, TMeterBackColors(false));
}

void TSkin::DrawLightVMeterBack(TSurface& surface, const TRect& rect) const {
  DrawMeterStripes(surface, rect, true, kStripeEndAtLast, TMeterBackColors(true));
}

void TSkin::DrawVMeterBar(TSurface& surface, const TRect& rect, const TMeterRamp& ramp) const {
  DrawMeterStripes(surface, rect, true, kStripeEndAtLast, [&](int row, bool second, TColor& color) {
    // The ramp starts at the bottom: in a meter of height 100 at 0, row 99 reads entry 0 and row 0
    // reads entry 99.
    const int index = rect.mY + rect.mHeight - 1 - row;
    if (!IsInRamp(ramp, index)) {
      return false;
    }
    color = second ? ScaleColor(ramp[index], 0.85f) : ramp[index];
    return true;
  });
}

// Fills one colour per pixel of meter length, ready for DrawHMeterBar and DrawVMeterBar. A ramp
// that already has the right size is overwritten in place, so rebuilding it after a colour change
// does not resize it. A negative count gives an empty ramp.
void TSkin::BuildMeterRamp(TMeterRamp& ramp, TMeterRampKind kind, int count) const {
  count = std::max(count, 0);
  if (static_cast<int>(ramp.size()) != count) {
    ramp.assign(static_cast<size_t>(count), TColor());
  }
  TColor start;
  TColor middle;
  TColor end;
  switch (kind) {
    case kMeterRampPlain:
      // Equal start and middle colours keep the lower two thirds uniform; only the last third
      // brightens.
      start = middle = VuThemeColor(TSkinColors::kVuMeterMeter);
      end = AdjustColor(start, 1.4f);
      break;
    case kMeterRampClip:
      start = VuThemeColor(TSkinColors::kVuMeterMeterMiddle);
      // Reaches the clip colour after two thirds and holds it to the end.
      middle = end = VuThemeColor(TSkinColors::kVuMeterBackClipped);
      break;
    default:
      start = VuThemeColor(TSkinColors::kVuMeterMeterLow);
      middle = VuThemeColor(TSkinColors::kVuMeterMeterMiddle);
      end = VuThemeColor(TSkinColors::kVuMeterMeterHigh);
      break;
  }
  // Two thirds from the start to the middle colour, the rest to the end.
  const int firstPart = (2 * count) / 3;
  // For a count of 90 the first part and g are 60 and t is 30. Entry 0 has weight 256 and is the
  // pure start colour, entry 30 has 128, entry 60 is the pure middle colour, and entry 89 is left
  // with a weight of 8 and is almost the end colour.
  const float g = static_cast<float>(count) * 2.0f * 0.33333334f;
  const float t = static_cast<float>(count) * 0.33333334f;
  for (int i = 0; i < count; ++i) {
    const float at = static_cast<float>(i);
    if (i < firstPart) {
      ramp[i] = BlendColors(start, middle, TruncToInt((1.0f - at / g) * 256.0f));
    } else {
      ramp[i] = BlendColors(middle, end, TruncToInt((1.0f - (at - g) / t) * 256.0f));
    }
  }
}

void TSkin::DrawGreenLed(TSurface& surface, const TRect& rect, float brightness) const {
  DrawLedFace(surface, rect, TColor(60, 255, 40), TColor(), brightness);
}

void TSkin::DrawRedLed(TSurface& surface, const TRect& rect, float brightness) const {
  DrawLedFace(surface, rect, TColor(255, 60, 40), TColor(), brightness);
}

// Has no brightness parameter: the LED is fully lit, and the caller chooses both face and frame
// colours.
void TSkin::DrawLed(TSurface& surface, const TRect& rect, const TColor& color,
                    const TColor& frameColor) const {
  DrawLedFace(surface, rect, color, frameColor, 1.0f);
}

void TSkin::DrawValueBox(TSurface& surface, const TRect& rect, const TString& text,
                         int alignment) const {
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  surface.FillRect(ShrunkRect(rect, 1), back, 1.0f);
  StrokeRounded(surface, rect, ShadowColor(back), 2.0f);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kValueBoxFont),
               TFontRole::kMonospaced);
  // Drawn after the text, so the translucent lines pass over it like a reflection on glass.
  DrawValueBoxHighlight(surface, rect, back);
}

void TSkin::DrawTexturedValueBox(TSurface& surface, const TRect& rect, const TRect& textRect,
                                 const TString& text, int alignment, TFontRole font,
                                 bool enabled) const {
  // The frame is inset by 1, so it needs at least 3 pixels in each direction.
  if (rect.mWidth < 3 || rect.mHeight < 3) {
    return;
  }
  DrawValueBoxFrame(*this, surface, rect);
  // The text has a rect of its own, tested separately, so a box with no room for text still gets
  // its frame.
  if (textRect.mWidth >= 3 && textRect.mHeight >= 3) {
    DrawSkinText(surface, ShrunkRect(textRect, 1), text, alignment, ValueBoxTextColor(enabled),
                 font);
  }
}

void TSkin::DrawChooserBox(TSurface& surface, const TRect& rect, const TRect& textRect,
                           const TString& text, int alignment, bool enabled) const {
  DrawValueBoxFrame(*this, surface, rect);
  // Text here is inset by 2, one more than in DrawTexturedValueBox, hence the larger minimum.
  if (textRect.mWidth > 4 && textRect.mHeight > 4) {
    DrawSkinText(surface, ShrunkRect(textRect, 2), text, alignment, ValueBoxTextColor(enabled),
                 TFontRole::kStandard);
  }
}

void TSkin::DrawSelection(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                          float opacity) const {
  DrawSelectionIn(*this, surface, rect, text, alignment, opacity, TSkinColors::kSelectionBack,
                  TSkinColors::kSelectionFont);
}

void TSkin::DrawStandbySelection(TSurface& surface, const TRect& rect, const TString& text,
                                 int alignment, float opacity) const {
  DrawSelectionIn(*this, surface, rect, text, alignment, opacity,
                  TSkinColors::kStandBySelectionBack, TSkinColors::kStandBySelectionFont);
}

void TSkin::DrawDashedFrame(TSurface& surface, const TRect& rect) const {
  DrawDashedFrameInColor(surface, rect, MainThemeColor(TSkinColors::kMainFont));
}

// Adds a faint tint of the same colour inside the frame, which the rounded and double frames do
// not have, and draws the corners at full strength.
void TSkin::DrawDashedFrameInColor(TSurface& surface, const TRect& rect,
                                   const TColor& color) const {
  if (rect.mWidth > 1 && rect.mHeight > 1) {
    surface.FillRect(ShrunkRect(rect, 1), color, 0.2f);
  }
  DrawDashedEdges(surface, rect, color, 1.0f, false);
}

// Half opacity on the four corner pixels alone is what makes the frame look rounded.
void TSkin::DrawRoundedDashedFrame(TSurface& surface, const TRect& rect,
                                   const TColor& color) const {
  DrawDashedEdges(surface, rect, color, 0.5f, false);
}

void TSkin::DrawDoubleDashedFrame(TSurface& surface, const TRect& rect, const TColor& color) const {
  DrawDashedEdges(surface, rect, color, 0.5f, true);
}

// The outline is square and solid, and the text may use the whole rect, so any margin has to come
// from the caller's rect.
void TSkin::DrawToolTip(TSurface& surface, const TRect& rect, const TString& text,
                        int alignment) const {
  const TColor back = MainThemeColor(TSkinColors::kToolTipBack);
  surface.FillRect(ShrunkRect(rect, 1), back, 1.0f);
  surface.DrawRect(rect, DimColor(back), 1.0f);
  DrawSkinText(surface, rect, text, alignment, MainThemeColor(TSkinColors::kToolTipFont),
               TFontRole::kStandard);
}

}  // namespace velmora
