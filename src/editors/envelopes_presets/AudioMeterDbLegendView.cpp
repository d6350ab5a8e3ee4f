/*
 * Draws the decibel labels and ticks beside a level meter. Drawing first asks Markers for the
 * levels that fit the current scale and height, then paints a tick and a number for each. Zero has
 * a fixed place, and other levels give way when they would come too close to it or to the label
 * above.
 */
#include "editors/envelopes_presets/AudioMeterDbLegendView.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Must stay in descending order with 0 included: Markers walks it once from top to bottom and
// splits it at zero.
constexpr float kLegendLevels[] = {3, 0, -3, -6, -9, -12, -18, -24, -36, -48, -64, -72, -96};
// Labels keep this much room between them.
constexpr int32_t kLabelHalfHeight = 5;
constexpr int32_t kLabelGap = 9;

}  // namespace

TAudioMeterDbLegendView::TAudioMeterDbLegendView() = default;

TAudioMeterDbLegendView::~TAudioMeterDbLegendView() = default;

void TAudioMeterDbLegendView::SetScale(const TMeterScale& scale) {
  mScale = scale;
  Invalidate();
}

void TAudioMeterDbLegendView::SetMeterHeight(int32_t height) {
  if (mMeterHeight != height) {
    mMeterHeight = height;
    Invalidate();
  }
}

void TAudioMeterDbLegendView::Markers(TList<TDbMarker>& markers) const {
  markers.ClearCount();
  const int32_t meter = MeterHeight();
  const int32_t h = meter - 1;
  const int32_t top = (Height() - meter) / 2;
  // Turns a level into a row, counted down from the meter's top. With h at 100 and top at 0, a
  // mapped level of 0.75 lands on row 25.
  const auto y = [&](float db) {
    return top + h - int32_t(float(h) * MapLevelByMeterScale(db, mScale));
  };
  const int32_t zero = y(0.0f);
  // Halved so that subtracting it in roomBelowLast cannot overflow; the first label then has room.
  int32_t last = std::numeric_limits<int32_t>::min() / 2;
  // Needs at least 15 rows between labels: 15 - 5 = 10 passes the limit of 9, while 14 does not.
  const auto roomBelowLast = [&](int32_t at) { return at - kLabelHalfHeight - last > kLabelGap; };
  const float* next = std::begin(kLegendLevels);
  if (mScale.mMax > 0.0f) {
    const auto above = [&](float db) {
      const int32_t at = y(db);
      if (roomBelowLast(at) && at + kLabelHalfHeight < zero - kLabelGap) {
        markers.Append(TDbMarker{db, at});
        last = at;
      }
    };
    // The scale's maximum goes first, so a table level at or too near the same row is dropped.
    above(mScale.mMax);
    for (; next != std::end(kLegendLevels) && *next > 0.0f; ++next) {
      above(*next);
    }
  }
  markers.Append(TDbMarker{0.0f, zero});
  last = zero;
  // May start at 0, or at 3 when the scale ends at zero or below; these lie on or above the zero
  // row and fail the room test, so nothing is added twice.
  for (; next != std::end(kLegendLevels) && *next >= mScale.mMin; ++next) {
    const int32_t at = y(*next);
    if (roomBelowLast(at) && at <= top + h) {
      markers.Append(TDbMarker{*next, at});
      last = at;
    }
  }
}

void TAudioMeterDbLegendView::Draw(TSurface& surface) {
  if (!HasSize()) {
    return;
  }
  Markers(mMarkers);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const TColor tick = BlendColors(back, font, 128);
  const TColor label = BlendColors(back, font, 167);
  const TRect area = AbsoluteRect();
  const int32_t right = area.mX + area.mWidth;
  char text[16];
  for (int32_t i = 0; i < mMarkers.Count(); ++i) {
    // Rounds down to an even row, 25 to 24, to match ticks that are 2 pixels high.
    const int32_t at = area.mY + 2 * (mMarkers[i].mY / 2);
    surface.FillRect(TRect{right - 4, at, 3, 2}, tick, 1.0f);
    std::snprintf(text, sizeof(text), "%d", int(mMarkers[i].mDb));
    const TString caption(text);
    const int32_t height = surface.TextHeight(caption, TFontRole::kStandard);
    // Moves the topmost label down a little. The inner max below keeps the upper bound from
    // falling under the lower one when the text is taller than the view, as std::clamp requires.
    const int32_t shift = i == 0 ? 3 : 0;
    // The outer labels sit against the view's edges rather than past them.
    const int32_t top = std::clamp(at - height / 2 + shift, area.mY,
                                   std::max(area.mY, area.mY + area.mHeight - height));
    DrawSkinText(surface, TRect{area.mX, top, area.mWidth - 5, height}, caption, 1, label,
                 TFontRole::kStandard);
  }
}

}  // namespace velmora
