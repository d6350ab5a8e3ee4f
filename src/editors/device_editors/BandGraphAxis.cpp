/*
 * Places frequencies and crossover values on a logarithmic pixel axis, and handles the dragging of
 * lines on it. FrequencyAxisColumn is the one mapping behind grid, labels and crossover columns,
 * so they stay aligned when drawn with the same width. A press goes through BandGraphHitTest to
 * find the line or band, DragCrossoverLine turns pixel steps into a new value, and
 * TBandGraphPointer supplies such steps from the screen position between Press and Release.
 */
#include "editors/device_editors/BandGraphAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/ValueText.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/widgets/XYPadView.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr double kAxisLowestFrequency = 10.0;
constexpr double kAxisHighestFrequency = 22040.0;
constexpr double kAxisGridFrequencies[] = {30,   40,   50,   60,   70,   80,   90,   100,  200,
                                           300,  400,  500,  600,  700,  800,  900,  1000, 2000,
                                           3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
constexpr double kAxisLabelledFrequencies[] = {100, 1000, 10000};
constexpr int32_t kLineGrip = 3;
constexpr int32_t kHandleSlack = 10;

TString FrequencyAxisLabel(double frequency) {
  if (frequency < 1000.0) return FormatIntegerValue(int(frequency), IntFormatString());
  return FormatFloatValue(float(frequency / 1000.0), "%.0fK");
}

}  // namespace

// The frequency must be above 0 for the logarithm. 10 Hz gives column 0 and 22040 Hz gives the
// width; 1000 Hz on 600 pixels is 2 / 3.343 = 0.598 of the way, column 359.
int32_t FrequencyAxisColumn(double frequency, int32_t width) {
  const double fraction = (std::log10(frequency) - std::log10(kAxisLowestFrequency)) /
                          (std::log10(kAxisHighestFrequency) - std::log10(kAxisLowestFrequency));
  return int32_t(std::lround(fraction * double(width)));
}

int32_t CrossoverAxisColumn(float value, int32_t width) {
  // The curve gives low frequencies more of the value range: 0.5 becomes (10 - 1) / 99 = 0.091,
  // about 2014 Hz, while 0 is 10 Hz.
  const double position = value != 0.0f ? (std::pow(100.0, double(value)) - 1.0) / 99.0 : 0.0;
  return FrequencyAxisColumn(position * kAxisHighestFrequency + kAxisLowestFrequency, width);
}

void DrawFrequencyAxisGrid(TSurface& surface, int32_t width, int32_t height) {
  const TColor grid = ResponseGraphGridColors();
  for (const double frequency : kAxisGridFrequencies)
    surface.DrawVerticalLine(TPoint{FrequencyAxisColumn(frequency, width), 0}, height, grid, 1.0f);
}

void DrawFrequencyAxisLabels(TSurface& surface, int32_t width) {
  const TColor label = AutomationGridColour();
  for (const double frequency : kAxisLabelledFrequencies) {
    const TString text = FrequencyAxisLabel(frequency);
    const int32_t textWidth = surface.TextWidth(text, TFontRole::kStandard);
    surface.DrawText(TPoint{FrequencyAxisColumn(frequency, width) - textWidth / 2, 0}, text, label,
                     TFontRole::kStandard);
  }
}

float DraggedCrossoverValue(float value, float other, int32_t index, int32_t dx, int32_t viewWidth,
                            bool fine) {
  // On a view 300 wide, 30 pixels move a value of 0.5 to 0.55, or to 0.50625 when fine. The max
  // and min around `other` keep the clamp's bounds in order even if it lies outside 0 to 1.
  const float moved = value + float(dx) / (float(viewWidth) * (fine ? 16.0f : 2.0f));
  return index == 0 ? std::clamp(moved, 0.0f, std::max(other, 0.0f))
                    : std::clamp(moved, std::min(other, 1.0f), 1.0f);
}

void DragCrossoverLine(TFilterDeviceParameter& line, const TFilterDeviceParameter& other,
                       int32_t index, int32_t dx, int32_t viewWidth, int32_t flags) {
  line.SetValue(DraggedCrossoverValue(line.Value(), other.Value(), index, dx, viewWidth,
                                      (flags & kMouseFlagShift) != 0));
}

TBandGraphHit BandGraphHitTest(int32_t x, int32_t low, int32_t high, TCrossedLineGrips crossed) {
  const int32_t g = kLineGrip;
  // With high = 100 and low = 200, columns 98 to 100 grab the high line and 201 to 203 the low
  // one; 101 to 200 grab nothing.
  if (high < low && crossed == TCrossedLineGrips::kOuterSides) {
    if (x <= high - g) return TBandGraphHit{kBandGraphBand, 0};
    if (x <= high) return TBandGraphHit{kBandGraphLine, 1};
    if (low < x && x <= low + g) return TBandGraphHit{kBandGraphLine, 0};
    if (x > low + g) return TBandGraphHit{kBandGraphBand, 2};
    return TBandGraphHit{};
  }
  if (x <= low - g && low <= high) return TBandGraphHit{kBandGraphBand, 0};
  if (x > low - g && x <= std::min(low + g, high)) return TBandGraphHit{kBandGraphLine, 0};
  if (low + g < x && x <= high - g) return TBandGraphHit{kBandGraphBand, 1};
  if (std::max(high - g, low) < x && x <= high + g) return TBandGraphHit{kBandGraphLine, 1};
  if (x > high + g) return TBandGraphHit{kBandGraphBand, 2};
  return TBandGraphHit{};
}

// ---- TBandGraphPointer

void TBandGraphPointer::Press(bool grabbed) {
  mLast = PointerScreenPosition();
  if (grabbed) HidePointerForDrag(mSavedCursor);
}

bool TBandGraphPointer::Moved(TPoint& delta) {
  const TPoint pointer = PointerScreenPosition();
  // `delta` is left untouched when nothing moved, so callers must check the result first.
  if (pointer == mLast) return false;
  delta = TPoint{pointer.mX - mLast.mX, pointer.mY - mLast.mY};
  mLast = pointer;
  return true;
}

void TBandGraphPointer::KeepNear(const TView& view, const TPoint& handle, const TPoint& event) {
  if (std::abs(handle.mX - event.mX) > kHandleSlack ||
      std::abs(handle.mY - event.mY) > kHandleSlack)
    PutOn(view, handle);
}

void TBandGraphPointer::Release(const TView& view, const TPoint& handle) {
  // Moved before it is shown, so that it does not flash up at its old place.
  PutOn(view, handle);
  ShowPointerAfterDrag(mSavedCursor);
}

void TBandGraphPointer::PutOn(const TView& view, const TPoint& handle) {
  WarpPointerTo(view, handle);
  mLast = PointerScreenPosition();
}

}  // namespace velmora
