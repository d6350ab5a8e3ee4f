/*
 * Paints a ruler's background, ticks and labels for the visible stretch. Draw takes the major and
 * minor steps from the converter, turns visible pixels into values by the zoom, which is value per
 * pixel, and walks them in minor steps. Each step goes to DrawTick, and a major one to DrawLabel
 * as well; both get an offset along the ruler and add the ruler's own origin.
 */
#include "gui/widgets/RulerView.h"

#include <algorithm>
#include <cmath>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Labels of horizontal rulers are this high; vertical ones this wide.
constexpr int32_t kRulerLabelHeight = 10;
constexpr int32_t kRulerLabelThickness = 14;
// The label row's distance from the far edge.
constexpr int32_t kRulerLabelInset = 12;

// Per component min(255, (grid × gridWeight + back × (256 − gridWeight)) >> 8).
TColor MixRulerColor(const TColor& grid, const TColor& back, int32_t gridWeight) {
  // With weight 140, grid 200 and back 40 give (28000 + 4640) >> 8 = 127.
  const auto mix = [gridWeight](int32_t g, int32_t b) {
    return std::min(255, (g * gridWeight + b * (256 - gridWeight)) >> 8);
  };
  return TColor(mix(grid.mRed, back.mRed), mix(grid.mGreen, back.mGreen),
                mix(grid.mBlue, back.mBlue));
}

int32_t RoundHalfAway(double value) { return int32_t(std::round(value)); }

}  // namespace

TRulerView::TRulerView(const TPtr<TPixelTimeConverter>& converter, TRulerOrientation orientation)
    : mpConverter(converter), mOrientation(orientation) {}

void TRulerView::Draw(TSurface& surface) {
  TSkinColors* colors = TSkinColors::Instance();
  if (!colors || !mpConverter) return;
  const TColor back = colors->MainColor(TSkinColors::kMainBack).Value();
  const TColor grid = colors->AutomationColor(TSkinColors::kAutomationGrid).Value();
  const TColor majorColor = MixRulerColor(grid, back, 140);
  const TColor minorColor = MixRulerColor(grid, back, 76);
  surface.FillRect(AbsoluteRect(), back, 1.0f);

  double major = 0.0;
  double minor = 0.0;
  mpConverter->GridSteps(major, minor);
  const double zoom = mpConverter->Zoom();
  // Written as negated comparisons so that a step or zoom that is no number also ends here, with
  // the background already filled.
  if (!(minor > 0.0) || !(zoom > 0.0)) return;
  const int32_t stepsPerLabel = int32_t(major / minor);
  const int32_t boxLength = mpConverter->LabelWidth() + 8;

  const TRect& visible = VisibleRect();
  const TPoint origin = AbsoluteOrigin();
  const bool horizontal = IsHorizontal();
  const int32_t from = horizontal ? visible.mX - origin.mX : visible.mY - origin.mY;
  const int32_t length = horizontal ? visible.mWidth : visible.mHeight;
  if (length <= 0) return;
  // Starts at the last whole step at or before the visible edge. With offset 130, zoom 0.5 and
  // minor step 10, 65 / 10 is cut to 6, so the walk begins at 60, which lies at pixel 120.
  const double first = std::trunc(from * zoom / minor) * minor;
  // One step beyond the far edge, so that rounding in the repeated additions does not lose a tick
  // at the edge.
  const double last = (from + length) * zoom + minor;
  // Counts steps from value zero and not from the visible edge, so scrolling leaves the labels on
  // the same values.
  int32_t index = RoundHalfAway(first / minor);
  for (double value = first; value <= last; value += minor, ++index) {
    const int32_t pixel = RoundHalfAway(value / zoom);
    // A major step below the minor one makes stepsPerLabel 0; the first test then avoids a
    // division by zero and every tick gets a label.
    if (stepsPerLabel != 0 && index % stepsPerLabel != 0) {
      DrawTick(surface, pixel, false, minorColor);
    } else {
      DrawTick(surface, pixel, true, majorColor);
      DrawLabel(surface, pixel, boxLength, mpConverter->LabelText(value), grid);
    }
  }
}

void TRulerView::DrawTick(TSurface& surface, int32_t pixel, bool major, const TColor& color) {
  const TRect rect = AbsoluteRect();
  if (IsHorizontal()) {
    const int32_t length = major ? rect.mHeight : rect.mHeight / 2;
    // Ticks from the bottom start higher up by their own length, so that they end on the lower
    // edge: at height 24 a minor tick starts at 12.
    const int32_t top =
        mOrientation == kRulerTicksFromTop ? rect.mY : rect.mY + rect.mHeight - length;
    surface.DrawVerticalLine(TPoint{rect.mX + pixel, top}, length, color, 1.0f);
  } else {
    const int32_t length = major ? rect.mWidth : rect.mWidth / 2;
    const int32_t left =
        mOrientation == kRulerTicksFromLeft ? rect.mX : rect.mX + rect.mWidth - length;
    surface.DrawHorizontalLine(TPoint{left, rect.mY + pixel}, length, color, 1.0f);
  }
}

void TRulerView::DrawLabel(TSurface& surface, int32_t pixel, int32_t boxLength, const TString& text,
                           const TColor& color) {
  const TRect rect = AbsoluteRect();
  switch (mOrientation) {
    case kRulerTicksFromTop:
    case kRulerTicksFromBottom: {
      // The label starts at the tick's pixel and sits at the edge opposite to the one the ticks
      // grow from, where only the full-length major ticks reach.
      const int32_t edge = mOrientation == kRulerTicksFromBottom
                               ? rect.mY
                               : rect.mY + rect.mHeight - kRulerLabelInset;
      DrawSkinText(surface, TRect{rect.mX + pixel, edge, boxLength, kRulerLabelHeight}, text, 2,
                   color, TFontRole::kStandard);
      break;
    }
    case kRulerTicksFromLeft:
    case kRulerTicksFromRight: {
      const int32_t edge =
          mOrientation == kRulerTicksFromRight ? rect.mX : rect.mX + rect.mWidth - kRulerLabelInset;
      // The text is rotated, so the box swaps its sides: the text's length runs down the ruler.
      DrawRotatedSkinText(surface,
                          TRect{edge + 2, rect.mY + pixel, kRulerLabelThickness, boxLength}, text,
                          0, color, 3, TFontRole::kStandard);
      break;
    }
  }
}

}  // namespace velmora
