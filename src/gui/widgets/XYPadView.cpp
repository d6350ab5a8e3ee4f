/*
 * Lets the user set two linked values at once by dragging a handle over a pad, x growing to the
 * right and y upwards. The press copies both values into drag copies, which feed reading and
 * drawing while the capture lasts; WriteValues updates them and passes the point on to the linked
 * values. A drag follows either the pointer's place on the pad or, where the pointer is warped,
 * its distance from the handle, after which the pointer is put back there. On release the pad
 * returns to the linked values or, with auto reset, to the snap back values. The grid is kept in
 * an offscreen surface until it is invalidated.
 */
#include "gui/widgets/XYPadView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/widgets/PointerWarp.h"

namespace velmora {

namespace {

// A press further than this from the handle on either axis jumps there.
constexpr int32_t kPadHandleReach = 8;
// With Control held a relative drag needs this many times the pixels for the same change.
constexpr int32_t kPadFineDragFactor = 20;
constexpr float kPadHandleRadius = 5.0f;
constexpr float kPadDraggedHandleRadius = 7.0f;
constexpr float kPadHandleDotRadius = 3.0f;

template <typename T>
TPtr<TValueConverter<T>> NewPadConverter(const TRange<T>& range) {
  return TPtr<TValueConverter<T>>(new TValueConverter<T>(
      range, TString(), TString(), DefaultFloatDisplayFormat(), FloatFormatString()));
}

// Where the handle lies along an axis of that extent.
template <typename T>
int32_t PadOffset(T value, const TRange<T>& range, int32_t extent) {
  const T width = range.mMax - range.mMin;
  // Written as a negated comparison so that a NaN width is caught along with an empty or reversed
  // range; the division below needs a positive width. A value of 0.25 in a range of 0 to 1 over
  // 108 pixels gives 27.
  if (!(width > T(0))) return 0;
  return static_cast<int32_t>(std::floor((value - range.mMin) / width * T(extent)));
}

}  // namespace

TColor ResponseGraphGridColors() {
  TSkinColors* colors = TSkinColors::Instance();
  const TColor grid =
      colors ? colors->AutomationColor(TSkinColors::kAutomationGrid).Value() : TColor();
  return BlendColors(grid, MainThemeColor(TSkinColors::kMainBack), 64);
}

// Returns null both without a graph port and when the surface can't be created. Draw copes with
// that: it paints the handle alone and tries again the next time.
TPtr<TSurface> NewGraphBackgroundSurface(const TSurfaceSize& size,
                                         const TRestoreCallback& restore) {
  TGraphPort* port = TGraphPort::Instance();
  if (!port) return TPtr<TSurface>();
  try {
    return port->CreateLockedOffscreenSurface(size, restore);
  } catch (const TReadableException&) {
    return TPtr<TSurface>();
  }
}

// The converters are built from mXRange and mYRange, so the class must declare the ranges before
// the converters: members are initialised in order of declaration.
template <typename T>
TXYPadView<T>::TXYPadView()
    : mpXConverter(NewPadConverter(mXRange)), mpYConverter(NewPadConverter(mYRange)) {
  SetSize(108, 108);
}

template <typename T>
TXYPadView<T>::~TXYPadView() {
  if (TValue<T>* value = mXValue.Get()) value->RemoveObserver(this, &TXYPadView::OnValueChanged);
  if (TValue<T>* value = mYValue.Get()) value->RemoveObserver(this, &TXYPadView::OnValueChanged);
  StopObservingSnapBackValues();
  // Dying in a warped drag ends no capture: the pointer would stay hidden.
  ShowPointerAfterDrag(mSavedCursor);
}

template <typename T>
void TXYPadView<T>::SetUp(TValue<T>* xValue, TValue<T>* yValue, const TRange<T>& xRange,
                          const TRange<T>& yRange, T xDefault, T yDefault) {
  // The old values have to be released before the links are overwritten, since afterwards they
  // could no longer be reached. Null is allowed for either new value; that axis then reads as its
  // default.
  if (TValue<T>* value = mXValue.Get()) value->RemoveObserver(this, &TXYPadView::OnValueChanged);
  if (TValue<T>* value = mYValue.Get()) value->RemoveObserver(this, &TXYPadView::OnValueChanged);
  mXRange = xRange;
  mYRange = yRange;
  mXDefault = xDefault;
  mYDefault = yDefault;
  mXValue = xValue;
  mYValue = yValue;
  if (xValue) xValue->AddObserver(this, &TXYPadView::OnValueChanged, kDeliverDirect);
  if (yValue) yValue->AddObserver(this, &TXYPadView::OnValueChanged, kDeliverDirect);
  mpXConverter = NewPadConverter(xRange);
  mpYConverter = NewPadConverter(yRange);
  Invalidate();
}

template <typename T>
void TXYPadView<T>::SetSnapBackValues(TObservableBaseType<T>* xSnapBack,
                                      TObservableBaseType<T>* ySnapBack) {
  StopObservingSnapBackValues();
  mXSnapBackValue = xSnapBack;
  mYSnapBackValue = ySnapBack;
  if (xSnapBack) xSnapBack->AddObserver(this, &TXYPadView::OnSnapBackValueChanged, kDeliverDirect);
  // One object may serve both axes. It is observed once, so that a change doesn't move the handle
  // twice.
  if (ySnapBack && ySnapBack != xSnapBack) {
    ySnapBack->AddObserver(this, &TXYPadView::OnSnapBackValueChanged, kDeliverDirect);
  }
}

// Leaves the weak links as they are, so a caller has to replace them afterwards or be on its way
// out, as the destructor is.
template <typename T>
void TXYPadView<T>::StopObservingSnapBackValues() {
  if (TObservableBaseType<T>* value = mXSnapBackValue.Get()) value->RemoveObserverObject(this);
  if (TObservableBaseType<T>* value = mYSnapBackValue.Get()) value->RemoveObserverObject(this);
}

template <typename T>
void TXYPadView<T>::SetAutoReset(bool on, TAutoResetMove move) {
  // Switching on what is already on moves nothing, even with kMoveToSnapBack. Switching off leaves
  // the handle where it is.
  if (on == mAutoReset) return;
  mAutoReset = on;
  if (on && move == kMoveToSnapBack) MoveToSnapBackValues();
}

template <typename T>
void TXYPadView<T>::MoveToSnapBackValues() {
  const TObservableBaseType<T>* xSnapBack = mXSnapBackValue.Get();
  const TObservableBaseType<T>* ySnapBack = mYSnapBackValue.Get();
  // The fallback works per axis: one without a snap back value goes to its default while the other
  // still follows its own.
  WriteValues(xSnapBack ? xSnapBack->Value() : mXDefault,
              ySnapBack ? ySnapBack->Value() : mYDefault);
  Invalidate();
}

template <typename T>
void TXYPadView<T>::OnSnapBackValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mAutoReset) return;
  // The check is optional; without one the pad follows the snap back values whenever auto reset is
  // on.
  if (!mSnapBackFollowCheck || mSnapBackFollowCheck()) MoveToSnapBackValues();
}

template <typename T>
void TXYPadView<T>::InvalidateBackground() {
  // Dropping the surface is enough, because Draw builds a new one when it finds none.
  mpBackground.Reset();
  Invalidate();
}

template <typename T>
T TXYPadView<T>::XValue() const {
  // During a drag the handle follows the user, so a change made to the linked value from elsewhere
  // doesn't pull it away.
  return HoldsMouseCapture(this) ? mXDragValue : LinkedValue(mXValue, mXDefault, mXRange);
}

template <typename T>
T TXYPadView<T>::YValue() const {
  return HoldsMouseCapture(this) ? mYDragValue : LinkedValue(mYValue, mYDefault, mYRange);
}

template <typename T>
T TXYPadView<T>::LinkedValue(const TWeakPtr<TValue<T>>& link, T fallback, const TRange<T>& range) {
  const TValue<T>* value = link.Get();
  return ClampToRange(value ? value->Value() : fallback, range);
}

template <typename T>
void TXYPadView<T>::WriteValues(T x, T y) {
  x = ClampToRange(x, mXRange);
  y = ClampToRange(y, mYRange);
  // The drag copies come before the linked values: an observer called from SetValue that asks for
  // XValue or YValue then already gets the new point.
  if (HoldsMouseCapture(this) && (x != mXDragValue || y != mYDragValue)) {
    mXDragValue = x;
    mYDragValue = y;
    Invalidate();
  }
  if (TValue<T>* value = mXValue.Get()) value->SetValue(x);
  if (TValue<T>* value = mYValue.Get()) value->SetValue(y);
}

template <typename T>
TPoint TXYPadView<T>::HandlePoint() const {
  const TRect rect = AbsoluteRect();
  // Screen rows grow downwards, so the y offset is taken from the bottom. For a pad at row 10 with
  // a height of 108, a value of 0.25 in 0 to 1 gives 10 + 108 - 27 = 91, and the maximum gives 10.
  return TPoint{rect.mX + PadOffset(XValue(), mXRange, rect.mWidth),
                rect.mY + rect.mHeight - PadOffset(YValue(), mYRange, rect.mHeight)};
}

template <typename T>
void TXYPadView<T>::PutPointerOnHandle() {
  const TPoint handle = HandlePoint();
  WarpPointerTo(*this, handle);
  // Taken from the handle and not from a fresh pointer reading, so the next relative step is
  // measured from the place the pointer was sent to.
  mDragStartCursor = WindowToScreen(*this, handle);
}

template <typename T>
void TXYPadView<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

template <typename T>
void TXYPadView<T>::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  // XValue won't do here: under the capture it returns the very copies that are being filled.
  mXDragValue = LinkedValue(mXValue, mXDefault, mXRange);
  mYDragValue = LinkedValue(mYValue, mYDefault, mYRange);
  if (WarpsPointerOnDrag()) HidePointerForDrag(mSavedCursor);
  mDragStartCursor = PointerScreenPosition();
  const TRect rect = AbsoluteRect();
  const int32_t ex =
      static_cast<int32_t>(mpXConverter->ValueToPosition(mXDragValue, mXRange, rect.mWidth));
  const int32_t ey =
      static_cast<int32_t>(mpYConverter->ValueToPosition(mYDragValue, mYRange, rect.mHeight));
  // A press close to the handle leaves the values alone in this step, so taking hold of it a
  // little off centre doesn't shift them. ey counts from the bottom, hence the height minus ey.
  if (std::abs(x - rect.mX - ex) > kPadHandleReach ||
      std::abs(y - rect.mY - (rect.mHeight - ey)) > kPadHandleReach) {
    DragAbsolute(x, y, flags);
  } else {
    // Kept in a member because OnCaptureEnded ignores its own flags and reports the end of the
    // drag with this one.
    mRightButtonDrag = (flags & kMouseFlagRightHeld) != 0;
    OnValuesChanged(mRightButtonDrag);
  }
  Invalidate();
}

template <typename T>
bool TXYPadView<T>::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  DragStep(x, y, flags);
  return true;
}

template <typename T>
bool TXYPadView<T>::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  DragStep(x, y, flags);
  return true;
}

template <typename T>
void TXYPadView<T>::DragStep(int32_t x, int32_t y, int32_t flags) {
  // Without the capture the drag copies may hold the point of an earlier drag, so no step may
  // start from them.
  if (!IsEnabled() || !HoldsMouseCapture(this)) return;
  if (WarpsPointerOnDrag()) {
    DragRelative(flags);
  } else {
    DragAbsolute(x, y, flags);
  }
}

template <typename T>
void TXYPadView<T>::DragAbsolute(int32_t x, int32_t y, int32_t flags) {
  const TRect rect = AbsoluteRect();
  // The pointer can leave the pad while the capture lasts; WriteValues clamps the result to the
  // ranges.
  WriteValues(
      mpXConverter->PositionToValue(float(x - rect.mX), rect.mWidth, mXRange),
      mpYConverter->PositionToValue(float(rect.mHeight - (y - rect.mY)), rect.mHeight, mYRange));
  mRightButtonDrag = (flags & kMouseFlagRightHeld) != 0;
  OnValuesChanged(mRightButtonDrag);
}

template <typename T>
void TXYPadView<T>::DragRelative(int32_t flags) {
  const int32_t pixels =
      (flags & kMouseFlagControl) ? mPixelsPerStep * kPadFineDragFactor : mPixelsPerStep;
  const TPoint pointer = PointerScreenPosition();
  const int32_t dx = mDragStartCursor.mX - pointer.mX;
  const int32_t dy = pointer.mY - mDragStartCursor.mY;
  // Half a pixel's share of the range for each pixel moved. With a range of 0 to 1 and 100 pixels,
  // moving 10 to the right gives dx = -10 and a = 0.05, which is added to x; with Control, a is
  // 0.0025. Moving up likewise gives a negative dy and raises y.
  const T a = T(std::abs(dx)) * T(0.5) * (mXRange.Width() / T(pixels));
  const T c = T(std::abs(dy)) * T(0.5) * (mYRange.Width() / T(pixels));
  T x = dx <= 0 ? mXDragValue + a : mXDragValue - a;
  T y = dy <= 0 ? mYDragValue + c : mYDragValue - c;
  // Catches the default when the new value lands within half a step of it, since steps would
  // otherwise pass over it. With a step of 0.05 and a default of 0.5, 0.48 becomes 0.5. An axis
  // that didn't move has a step of 0, and the strict comparison then leaves its value alone.
  if (std::abs(x - mXDefault) < a / T(2)) x = mXDefault;
  if (std::abs(y - mYDefault) < c / T(2)) y = mYDefault;
  WriteValues(x, y);
  // Has to follow WriteValues, as the handle's place comes from the new values. Putting the
  // pointer back makes the next step count only new movement.
  PutPointerOnHandle();
  mRightButtonDrag = (flags & kMouseFlagRightHeld) != 0;
  OnValuesChanged(mRightButtonDrag);
}

template <typename T>
void TXYPadView<T>::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // The writes and OnValuesChanged can run code that releases the pad, which is still used
  // afterwards.
  const TPtr<TView> keep(this);
  if (mAutoReset) {
    MoveToSnapBackValues();
  } else {
    // The linked values have the last word, as they may have been changed from elsewhere during
    // the drag. An axis without a link goes back to its default.
    WriteValues(LinkedValue(mXValue, mXDefault, mXRange), LinkedValue(mYValue, mYDefault, mYRange));
  }
  OnValuesChanged(mRightButtonDrag);
  mRightButtonDrag = false;
  Invalidate();
  // A saved cursor means the pointer was hidden for this drag. It is moved first and shown
  // afterwards, so it reappears on the handle.
  if (mSavedCursor != kNoSavedCursor) PutPointerOnHandle();
  ShowPointerAfterDrag(mSavedCursor);
}

template <typename T>
void TXYPadView<T>::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (HasMouseCapture() && !HoldsMouseCapture(this)) return;
  mHighlighted = true;
}

template <typename T>
void TXYPadView<T>::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // The highlight stays while a drag runs outside the pad.
  if (!HoldsMouseCapture(this)) mHighlighted = false;
}

template <typename T>
void TXYPadView<T>::OnMoved() {
  // The pad can move under a resting pointer, so the state is asked for and not taken from enter
  // and leave events.
  mHighlighted = IsMouseOver();
}

template <typename T>
void TXYPadView<T>::OnShowStateChanged() {
  mHighlighted = IsMouseOver();
}

template <typename T>
void TXYPadView<T>::OnResized() {
  TControl::OnResized();
  InvalidateBackground();
}

template <typename T>
void TXYPadView<T>::OnSkinChanged() {
  InvalidateBackground();
}

template <typename T>
void TXYPadView<T>::DrawBackground(TSurface& surface) {
  const int32_t width = Width();
  const int32_t height = Height();
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawBackPanel(surface, TRect{0, 0, width, height}, TString(), 2, TFontRole::kStandard);
  }
  const TColor grid = ResponseGraphGridColors();
  // The radius depends on the width alone, so the circles stay round on a pad that isn't square. A
  // width of 108 gives 27. Of the four corner circles only the quarter inside the pad shows.
  const float radius = float(width / 4);
  const TPointF centres[] = {{0.0f, 0.0f},
                             {float(width), 0.0f},
                             {0.0f, float(height)},
                             {float(width), float(height)},
                             {float(width / 2), float(height / 2)}};
  for (const TPointF& centre : centres) surface.DrawCircle(centre, radius, grid, 1.0f, 1.0f);
  surface.DrawVerticalLine(TPoint{width / 2, 0}, height, grid, 1.0f);
  surface.DrawHorizontalLine(TPoint{0, height / 2}, width, grid, 1.0f);
}

template <typename T>
void TXYPadView<T>::Draw(TSurface& surface) {
  if (!HasSize()) return;
  if (!mpBackground) {
    // The restore callback drops the surface, so the next Draw fills a new one.
    mpBackground =
        NewGraphBackgroundSurface(Size(), TRestoreCallback(this, &TXYPadView::InvalidateBackground));
    if (mpBackground) DrawBackground(*mpBackground);
  }
  if (mpBackground) {
    surface.Blit(AbsoluteOrigin(), mpBackground.Get(), TRect{0, 0, Width(), Height()}, 1.0f, false);
  }
  const TPoint handle = HandlePoint();
  const TPointF centre{float(handle.mX), float(handle.mY)};
  // The graph backgrounds' colour the device editors would give has no
  // theme entry; the main font stands out on the panel in every theme.
  const TColor color = MainFontColour();
  surface.DrawCircle(centre, HoldsMouseCapture(this) ? kPadDraggedHandleRadius : kPadHandleRadius,
                     color, 1.0f, 1.0f);
  surface.FillCircle(centre, kPadHandleDotRadius, color, 1.0f);
}

// The members are defined in this source file, so only the types instantiated here can be linked
// from elsewhere; another value type needs its own line.
template class TXYPadView<float>;

}  // namespace velmora
