/*
 * Draws a float observable as a vertical bar over a meter background. A change of value or mode
 * only invalidates the view, and Draw reads the value anew. The colour ramp is kept between draws
 * and rebuilt when the height or the skin changes.
 */
#include "editors/instrument/modulation/SampleModulationMeterView.h"

#include <algorithm>

#include "gui/platform/surface/Surface.h"

namespace velmora {

namespace {

constexpr int32_t kMeterWidth = 8;
constexpr int32_t kMeterHeight = 82;

}  // namespace

TSampleModulationMeterView::TSampleModulationMeterView(TConstValue<float>& value,
                                                       TModulationMeterMode mode)
    : mValue(&value), mMode(mode) {
  value.AddObserver(this, &TSampleModulationMeterView::OnValueChanged);
  SetSize(kMeterWidth, kMeterHeight);
}

TSampleModulationMeterView::~TSampleModulationMeterView() {
  // The value is held weakly and may be gone before the meter, so there may be nothing left to
  // unregister from.
  if (TConstValue<float>* value = mValue.Get()) value->RemoveObserverObject(this);
}

void TSampleModulationMeterView::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TSampleModulationMeterView::SetMode(TModulationMeterMode mode) {
  if (mode == mMode) return;
  mMode = mode;
  Invalidate();
}

void TSampleModulationMeterView::OnResized() {
  TView::OnResized();
  UpdateGradient();
}

void TSampleModulationMeterView::UpdateGradient() {
  const TSkin* skin = TSkin::Instance();
  if (!skin || Width() <= 0 || Height() <= 0) return;
  skin->BuildMeterRamp(mGradient, TSkin::kMeterRampPlain, Height());
}

void TSampleModulationMeterView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  skin->DrawVMeterBack(surface, rect);
  const TConstValue<float>* value = mValue.Get();
  if (!value) return;
  const int32_t h = rect.mHeight;
  // Truncated toward zero: a value below one row draws nothing. No number
  // draws nothing either.
  const double scaled = double(h) * double(value->Value());
  // NaN differs from itself and becomes 0. Clamping comes before the cast because converting an
  // out-of-range double to int is undefined.
  const int32_t c = scaled == scaled ? int32_t(std::clamp(scaled, -double(h), double(h))) : 0;
  TRect bar;
  if (mMode == kModulationMeterBottomUp) {
    const int32_t d = std::clamp(c, 0, h);
    if (d < 1) return;
    bar = TRect{rect.mX, rect.mY + h - d, rect.mWidth, d};
  } else {
    const int32_t half = h / 2;
    // At height 82 half is 41, so 0.25 scales to 20.5 and gives 20 rows upward, and 0.5 already
    // fills the upper half.
    const int32_t d = std::clamp(c, -half, half);
    if (d == 0) return;
    // The upward bar ends on the row above the middle row, the downward
    // one starts on it, so that both reach their edge at full scale.
    bar = d > 0 ? TRect{rect.mX, rect.mY + half - d, rect.mWidth, d}
                : TRect{rect.mX, rect.mY + half, rect.mWidth, -d};
  }
  // The bar is confined to the meter within the caller's clip, which is restored afterwards.
  const TRect clip = surface.ClipRect();
  surface.SetClipRect(IntersectRects(clip, rect));
  skin->DrawVMeterBar(surface, bar, mGradient);
  surface.SetClipRect(clip);
}

}  // namespace velmora
