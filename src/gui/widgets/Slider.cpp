/*
 * Turns pointer motion, double clicks and arrow clicks into changes of a linked value, and draws
 * the three kinds of slider. A capture copies the link into a drag value; motion computes a new
 * value, WriteValue clamps it and stores it in both, and AnnounceUserChange then tells the handler
 * and the subclass. The end of the capture settles on the link's value or the default. Subclasses
 * supply BarRect and KnobSize, from which the base derives the knob's track, so the pointer logic
 * is written once. A vertical slider counts from the bottom while y grows downwards, hence the
 * flipped differences.
 */
#include "gui/widgets/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "foundation/text/ValueText.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/MainFrameView.h"
#include "gui/widgets/PointerWarp.h"

namespace velmora {

namespace {

constexpr int32_t kSliderStepButtonsWidth = 27;
constexpr int32_t kSliderStepButtonsHeight = 18;
constexpr int32_t kMiniSliderInset = 4;
// Relative drags move the whole range over at least this many pixels, 25
// times as many with Control.
constexpr int32_t kRelativeDragExtent = 250;
constexpr int32_t kFineDragFactor = 25;
// Int ranges up to this width move one unit a pixel; with Control an int
// drag waits for this many pixels, so that single units can be hit.
constexpr int32_t kIntPixelRangeLimit = 1000;
constexpr int32_t kIntFineDragThreshold = 8;

bool IsRightHeld(int32_t flags) { return (flags & kMouseFlagRightHeld) != 0; }

}  // namespace

// ---- TSliderBase

template <typename T>
TSliderBase<T>::TSliderBase(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar)
    : mValue(value),
      mDragValue(defaultValue),
      mRange(range),
      mDefaultValue(defaultValue),
      mBipolar(bipolar),
      mpConverter(new TValueConverter<T>(
          TRange<T>{T(0), T(100)}, TString(u"%"), TString(),
          std::is_integral_v<T> ? IntFormatString() : DefaultFloatDisplayFormat(),
          std::is_integral_v<T> ? IntFormatString() : FloatFormatString())) {
  if (value) value->AddObserver(this, &TSliderBase::OnValueChanged, kDeliverDirect);
}

template <typename T>
TSliderBase<T>::~TSliderBase() {
  if (TValue<T>* value = mValue.Get()) value->RemoveObserver(this, &TSliderBase::OnValueChanged);
  // A slider dying in a warped drag ends no capture: the pointer would
  // stay hidden.
  ShowPointerAfterDrag(mSavedCursor);
}

// A null converter is ignored because drawing, dragging and stepping use mpConverter without a
// check.
template <typename T>
void TSliderBase<T>::SetValueConverter(const TPtr<TValueConverter<T>>& converter) {
  if (!converter) return;
  mpConverter = converter;
  this->Invalidate();
}

// During a drag the knob follows the drag value, so a link changed or lost meanwhile doesn't make
// it jump.
template <typename T>
T TSliderBase<T>::Value() const {
  if (HoldsMouseCapture(this)) return mDragValue.Value();
  const TValue<T>* value = mValue.Get();
  return value ? value->Value() : mDefaultValue;
}

// A full slider 146 wide has a bar of 146 - 27 = 119; with a knob of 18 the track starts 9 further
// in and is 101 long.
template <typename T>
TRect TSliderBase<T>::KnobTrackRect() const {
  TRect track = BarRect();
  const int32_t knob = KnobSize();
  if (IsVertical()) {
    track.mY += knob / 2;
    track.mHeight -= knob;
  } else {
    track.mX += knob / 2;
    track.mWidth -= knob;
  }
  return track;
}

template <typename T>
int32_t TSliderBase<T>::KnobPosition(int32_t extent) const {
  return static_cast<int32_t>(
      mpConverter->ValueToPosition(ClampToRange(Value(), mRange), mRange, extent));
}

template <typename T>
void TSliderBase<T>::DrawBar(TSurface& surface, TSkinDraw vertical, TSkinDraw horizontal) const {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect bar = BarRect();
  const bool isVertical = IsVertical();
  const int32_t position = KnobPosition(isVertical ? bar.mHeight : bar.mWidth);
  (skin->*(isVertical ? vertical : horizontal))(surface, bar, position, mHighlighted,
                                                this->IsEnabled(), mBipolar ? 1 : 0);
}

// The drag value goes first: while capturing, Value() reads it, so observers woken by the link's
// SetValue already find the new value. The link is written even if the drag value stayed the same.
template <typename T>
void TSliderBase<T>::WriteValue(T value) {
  value = ClampToRange(value, mRange);
  if (HoldsMouseCapture(this) && mDragValue.Value() != value) {
    mDragValue = value;
    this->Invalidate();
  }
  if (TValue<T>* link = mValue.Get()) link->SetValue(value);
}

// The handler may drop the last reference to the slider; keep holds it until OnUserChange has run.
// Callers announce as their last step, since the slider may be gone afterwards.
template <typename T>
void TSliderBase<T>::AnnounceUserChange(bool rightButtonHeld) {
  const TPtr<TView> keep(this);
  if (mStateHandler) mStateHandler(rightButtonHeld);
  OnUserChange(rightButtonHeld);
}

template <typename T>
void TSliderBase<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) this->Invalidate();
}

template <typename T>
void TSliderBase<T>::SetBipolar(bool bipolar) {
  if (bipolar == mBipolar) return;
  mBipolar = bipolar;
  this->Invalidate();
}

template <typename T>
void TSliderBase<T>::SetHighlighted(bool highlighted) {
  if (highlighted == mHighlighted) return;
  mHighlighted = highlighted;
  this->Invalidate();
}

template <typename T>
void TSliderBase<T>::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  const TValue<T>* link = mValue.Get();
  // Read from the link and not through Value(), which returns the old drag value while the capture
  // is held. It must come before KnobPosition, which depends on it.
  mDragValue = link ? link->Value() : mDefaultValue;
  mResetByDoubleClick = false;
  mDraggedRelative = false;
  if (WarpsPointerOnDrag()) HidePointerForDrag(mSavedCursor);
  mCapturePoint = TPoint{x, y};
  const TRect track = KnobTrackRect();
  TPoint grab;
  int32_t offset = 0;
  if (IsVertical()) {
    // Take a track 100 high and a knob position of 30: the knob's centre lies 70 below the top. A
    // press at 75 gives offset 5, and DragAbsolute computes 100 - 75 + 5 = 30, so the knob doesn't
    // jump on the first motion.
    offset = (y - track.mY) - (track.mHeight - KnobPosition(track.mHeight));
    grab = TPoint{0, offset};
  } else {
    offset = x - KnobPosition(track.mWidth) - track.mX;
    grab = TPoint{offset, 0};
  }
  // A press on the knob keeps the value; one beside it jumps there.
  if (std::abs(offset) < KnobSize() / 2) {
    mGrabOffset = grab;
    AnnounceUserChange(IsRightHeld(flags));
  } else {
    // With a KnobSize of 0, as the lamp has, no offset is small enough, so every press lands here.
    mGrabOffset = TPoint{};
    DragAbsolute(x, y, flags);
  }
}

template <typename T>
void TSliderBase<T>::DragAbsolute(int32_t x, int32_t y, int32_t flags) {
  const TRect track = KnobTrackRect();
  T value;
  if (IsVertical()) {
    const float position = float(track.mHeight - (y - track.mY) + mGrabOffset.mY);
    value = mpConverter->PositionToValue(position, track.mHeight, mRange);
  } else {
    const float position = float((x - track.mX) - mGrabOffset.mX);
    value = mpConverter->PositionToValue(position, track.mWidth, mRange);
  }
  WriteValue(value);
  AnnounceUserChange(IsRightHeld(flags));
}

// Adds the motion since the anchor to the drag value, then puts pointer and anchor back on the
// knob, so each step counts only new motion.
template <typename T>
void TSliderBase<T>::DragRelative(int32_t x, int32_t y, int32_t flags) {
  mDraggedRelative = true;
  const bool vertical = IsVertical();
  const int32_t displacement = vertical ? mCapturePoint.mY - y : x - mCapturePoint.mX;
  const TRect track = KnobTrackRect();
  const int32_t length = std::max(vertical ? track.mHeight : track.mWidth, kRelativeDragExtent);
  int32_t extent = length;
  int32_t threshold = 1;
  if constexpr (std::is_integral_v<T>) {
    // An int range of 0 to 127 uses an extent of 127, while one of 0 to 2000 falls back to length.
    // Control leaves the extent alone here and raises the threshold to 8.
    extent = mRange.mMax - mRange.mMin;
    if (extent > kIntPixelRangeLimit) extent = length;
    if (flags & kMouseFlagControl) threshold = kIntFineDragThreshold;
  } else {
    if (flags & kMouseFlagControl) extent *= kFineDragFactor;
  }
  // Smaller motions stay pending: the anchor keeps its place.
  if (std::abs(displacement) < threshold) return;
  T value = mDragValue.Value() +
            mpConverter->PixelDeltaToValueDelta(displacement, extent, mRange, mDragValue.Value());
  if (mBipolar) {
    // A bipolar value closer to the middle than one pixel's worth lands exactly on it, which float
    // steps could otherwise miss. For ints the middle is truncated: 0 to 127 gives 63.
    const T middle = T(mRange.mMin + (mRange.mMax - mRange.mMin) * 0.5f);
    const T onePixel = mpConverter->PixelDeltaToValueDelta(1, extent, mRange);
    if (std::abs(value - middle) < std::abs(onePixel)) value = middle;
  }
  WriteValue(ClampToRange(value, mRange));
  PutPointerOnKnob();
  AnnounceUserChange(IsRightHeld(flags));
}

// Moves the anchor along with the pointer; left behind, it would make the next event count the
// warp itself as motion. After a double click the pointer stays put, though the knob has gone to
// the default.
template <typename T>
void TSliderBase<T>::PutPointerOnKnob() {
  if (!WarpsPointerOnDrag() || !mDraggedRelative || mResetByDoubleClick) return;
  const TRect bar = BarRect();
  const TRect track = KnobTrackRect();
  TPoint knob;
  if (IsVertical()) {
    knob = TPoint{bar.mX + bar.mWidth / 2, track.mY + track.mHeight - KnobPosition(track.mHeight)};
  } else {
    knob = TPoint{track.mX + KnobPosition(track.mWidth), bar.mY + bar.mHeight / 2};
  }
  WarpPointerTo(*this, knob);
  mCapturePoint = knob;
  mGrabOffset = TPoint{};
}

template <typename T>
bool TSliderBase<T>::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) return false;
  if (WarpsPointerOnDrag()) {
    DragRelative(x, y, flags);
  } else {
    DragAbsolute(x, y, flags);
  }
  return true;
}

// A double click after relative motion in the same capture is taken but resets nothing, so the
// dragged value stays.
template <typename T>
bool TSliderBase<T>::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) return false;
  if (mDraggedRelative) return true;
  // Set before the release, because PutPointerOnKnob checks it when the capture ends.
  mResetByDoubleClick = true;
  WriteValue(mDefaultValue);
  ReleaseMouseCapture(x, y, flags);
  return true;
}

// The link has the last word: if it changed the value during the drag, the slider takes that over.
// With spring-back on or the link gone, the default is used. In a range of 0 to 10, a link holding
// 12 is written back as 10.
template <typename T>
void TSliderBase<T>::OnCaptureEnded(int32_t x, int32_t y, int32_t /*flags*/) {
  const TPtr<TView> keep(this);
  mHighlighted = RectContains(BarRect(), TPoint{x, y});
  const TValue<T>* link = mValue.Get();
  const T kept = mReturnToDefaultOnRelease || !link ? mDefaultValue : link->Value();
  WriteValue(kept);
  // WriteValue updates the drag value just while the capture is held, so it is set here for either
  // case, ahead of PutPointerOnKnob.
  mDragValue = ClampToRange(kept, mRange);
  PutPointerOnKnob();
  ShowPointerAfterDrag(mSavedCursor);
  this->Invalidate();
}

template <typename T>
bool TSliderBase<T>::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!this->IsEnabled() || HasMouseCapture()) return false;
  SetHighlighted(RectContains(BarRect(), TPoint{x, y}));
  return mHighlighted;
}

template <typename T>
void TSliderBase<T>::OnMouseEnter(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!this->IsEnabled() || HasMouseCapture()) return;
  SetHighlighted(RectContains(BarRect(), TPoint{x, y}));
}

template <typename T>
void TSliderBase<T>::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!HoldsMouseCapture(this)) SetHighlighted(false);
}

template <typename T>
void TSliderBase<T>::OnMoved() {
  OnShowStateChanged();
}

// The slider can move or appear under a resting pointer, so the highlight is worked out from the
// frame's last mouse point instead of waiting for the next mouse event.
template <typename T>
void TSliderBase<T>::OnShowStateChanged() {
  if (!this->IsShownInTree() || !this->HasSize()) return;
  if (HoldsMouseCapture(this)) {
    SetHighlighted(true);
    return;
  }
  const TMainFrameView* frame = this->MainFrame();
  SetHighlighted(frame && !HasMouseCapture() && RectContains(BarRect(), frame->LastMousePoint()));
}

// ---- TSlider

template <typename T>
TSlider<T>::TSlider(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar)
    : TSliderBase<T>(value, range, defaultValue, bipolar), mpStepButtons(new TIncDecButtonPair()) {
  mpStepButtons->SetSize(kSliderStepButtonsWidth, kSliderStepButtonsHeight);
  mpStepButtons->SetClickHandlers([this] { Step(true, false); }, [this] { Step(false, false); });
  mpStepButtons->SetRightClickHandlers([this] { Step(true, true); }, [this] { Step(false, true); });
  this->AddChild(mpStepButtons);
  // Sized last, since OnResized places the buttons and needs them to exist.
  this->SetSize(146, 18);
}

template <typename T>
TSlider<T>::~TSlider() = default;

// Down steps are asked for separately, so a converter can size them differently at the same value;
// the minus sign is added here. An overshoot is clamped: 98 + 5 in 0 to 100 gives 100. The
// announcement says false even when a right click took the large step.
template <typename T>
void TSlider<T>::Step(bool up, bool large) {
  const TValueConverter<T>& converter = *this->ValueConverter();
  const T value = this->Value();
  const TRange<T>& range = this->Range();
  T step;
  if (up) {
    step = large ? converter.LargeStepFor(value, range) : converter.SmallStepFor(value, range);
  } else {
    step = -(large ? converter.LargeStepDownFor(value, range)
                   : converter.SmallStepDownFor(value, range));
  }
  this->WriteValue(value + step);
  this->AnnounceUserChange(false);
}

// At 18 by 146 the arrows take the bottom 18 rows and BarRect leaves 128 above them; in a
// horizontal slider they take the left 27 columns.
template <typename T>
void TSlider<T>::OnResized() {
  TSliderBase<T>::OnResized();
  if (this->IsVertical()) {
    mpStepButtons->SetPosition(0, this->Height() - kSliderStepButtonsHeight);
    mpStepButtons->SetSize(this->Width(), kSliderStepButtonsHeight);
  } else {
    mpStepButtons->SetPosition(0, 0);
    mpStepButtons->SetSize(kSliderStepButtonsWidth, this->Height());
  }
}

template <typename T>
void TSlider<T>::OnEnabledChanged() {
  mpStepButtons->SetEnabled(this->IsEnabled());
  this->Invalidate();
}

template <typename T>
TRect TSlider<T>::BarRect() const {
  TRect bar = this->AbsoluteRect();
  if (!mpStepButtons->IsVisible()) return bar;
  if (this->IsVertical()) {
    bar.mHeight -= mpStepButtons->Height();
  } else {
    bar.mX += mpStepButtons->Width();
    bar.mWidth -= mpStepButtons->Width();
  }
  return bar;
}

template <typename T>
void TSlider<T>::Draw(TSurface& surface) {
  this->DrawBar(surface, &TSkin::DrawVSlider, &TSkin::DrawHSlider);
}

// ---- TMiniSlider

template <typename T>
TMiniSlider<T>::TMiniSlider(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar)
    : TSliderBase<T>(value, range, defaultValue, bipolar) {
  this->SetSize(60, 14);
}

template <typename T>
TRect TMiniSlider<T>::BarRect() const {
  const TRect view = this->AbsoluteRect();
  return TRect{view.mX + kMiniSliderInset, view.mY + kMiniSliderInset,
               view.mWidth - 2 * kMiniSliderInset, view.mHeight - 2 * kMiniSliderInset};
}

// A view of 60 by 14 leaves a bar of 52 by 6, so the knob is 6 and its track 46 long.
template <typename T>
int32_t TMiniSlider<T>::KnobSize() const {
  const TRect bar = BarRect();
  return this->IsVertical() ? bar.mWidth : bar.mHeight;
}

template <typename T>
void TMiniSlider<T>::Draw(TSurface& surface) {
  this->DrawBar(surface, &TSkin::DrawVMiniSlider, &TSkin::DrawHMiniSlider);
}

// ---- TLedSliderView

template <typename T>
TLedSliderView<T>::TLedSliderView(TValue<T>* value, const TRange<T>& range, T defaultValue,
                                  bool bipolar)
    : TSliderBase<T>(value, range, defaultValue, bipolar) {
  this->SetSize(12, 12);
}

template <typename T>
void TLedSliderView<T>::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRange<T>& range = this->Range();
  const double width = double(range.mMax) - double(range.mMin);
  const T value = ClampToRange(this->Value(), range);
  // Runs from 0 at the minimum to 256 at the maximum: 0.25 in a range of 0 to 1 gives 64. An empty
  // range gives 0 and avoids a division by zero.
  const int32_t weight =
      width > 0.0 ? static_cast<int32_t>(256.0 * (double(value) - double(range.mMin)) / width) : 0;
  const TColor line = skin->BodyFrameColor();
  TColor color = BlendColors(MainThemeColor(TSkinColors::kSlider), line, weight);
  if (this->IsHighlighted()) color = ScaleColor(color, 1.2f);
  const TRect rect = this->AbsoluteRect();
  const TPointF centre{float(rect.mX + rect.mWidth / 2), float(rect.mY + rect.mHeight / 2)};
  const float radius = float(rect.mWidth) * 0.5f - 1.0f;
  surface.FillCircle(centre, radius, color, 1.0f);
  surface.DrawCircle(centre, radius, ScaleColor(line, 0.8f), 1.0f, 1.0f);
}

// The header declares these instances extern, so a new value type needs a line here and one there.
template class TSliderBase<float>;
template class TSliderBase<int>;
template class TSlider<float>;
template class TSlider<int>;
template class TMiniSlider<float>;
template class TMiniSlider<int>;
template class TLedSliderView<float>;

}  // namespace velmora
