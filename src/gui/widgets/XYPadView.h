#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Colour.h"
#include "foundation/text/ValueConverter.h"
#include "gui/platform/surface/Surface.h"
#include "gui/views/Control.h"

namespace velmora {

// The grid colour of response and shape graphs in the current theme: a
// quarter of "Automation_Grid" over "Main_Back".
TColor ResponseGraphGridColors();

// A graph's cached background surface of the size, which the restore
// callback drops when the device loses it; null without a graph port or
// when the port cannot make one.
TPtr<TSurface> NewGraphBackgroundSurface(const TSurfaceSize& size,
                                         const TRestoreCallback& restore);

// A square pad that edits two values with one handle: x grows to the
// right, y upwards. Without pointer warping every press is the first drag
// step, so the values follow the pointer; with warping the hidden pointer
// moves them by half its displacement per 100 pixels of range (a twentieth
// of that with Control), snapping to the defaults. Its background is drawn
// once into a surface of its own until a resize or a skin change. 108 by
// 108. GUI role.
template <typename T>
class TXYPadView : public TControl {
 public:
  TXYPadView();
  ~TXYPadView() override;

  // Observes both values; a converter per axis over its range.
  void SetUp(TValue<T>* xValue, TValue<T>* yValue, const TRange<T>& xRange, const TRange<T>& yRange,
             T xDefault, T yDefault);
  // Where a release goes back to while auto reset is on; dead links give
  // the defaults. While it is on, a change of either moves the pad there.
  void SetSnapBackValues(TObservableBaseType<T>* xSnapBack, TObservableBaseType<T>* ySnapBack);
  // Turning it on moves both values to the snap-back values at once, unless
  // the caller only mirrors a stored state (kKeepValues).
  enum TAutoResetMove { kMoveToSnapBack, kKeepValues };
  void SetAutoReset(bool on, TAutoResetMove move = kMoveToSnapBack);
  // Asked before a snap-back change moves the pad; a document being
  // restored has the values it needs already.
  void SetSnapBackFollowCheck(const std::function<bool()>& check) { mSnapBackFollowCheck = check; }
  bool IsAutoReset() const { return mAutoReset; }
  // For subclasses whose background changes.
  void InvalidateBackground();

  const TPtr<TValueConverter<T>>& XValueConverter() const { return mpXConverter; }
  const TPtr<TValueConverter<T>>& YValueConverter() const { return mpYConverter; }
  // The drag values while capturing, else the links (the defaults when
  // dead), clamped.
  T XValue() const;
  T YValue() const;
  bool IsHighlighted() const { return mHighlighted; }

  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;
  void OnMoved() override;
  void OnShowStateChanged() override;

 protected:
  // Draws the panel, the circles and the cross at (0, 0) of the surface.
  virtual void DrawBackground(TSurface& surface);
  virtual void OnValuesChanged(bool /*rightButtonHeld*/) {}

 private:
  // The link's value clamped, the fallback once it died.
  static T LinkedValue(const TWeakPtr<TValue<T>>& link, T fallback, const TRange<T>& range);
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnSnapBackValueChanged(TObservable* sender, TNotificationKind kind);
  void MoveToSnapBackValues();
  void StopObservingSnapBackValues();
  void DragStep(int32_t x, int32_t y, int32_t flags);
  void DragAbsolute(int32_t x, int32_t y, int32_t flags);
  void DragRelative(int32_t flags);
  // Clamped, kept as drag values while capturing, then written.
  void WriteValues(T x, T y);
  // The handle's centre in window coordinates.
  TPoint HandlePoint() const;
  void PutPointerOnHandle();

  TWeakPtr<TValue<T>> mXValue;
  TWeakPtr<TValue<T>> mYValue;
  TWeakPtr<TObservableBaseType<T>> mXSnapBackValue;
  TWeakPtr<TObservableBaseType<T>> mYSnapBackValue;
  TRange<T> mXRange{T(0), T(1)};
  TRange<T> mYRange{T(0), T(1)};
  bool mHighlighted = false;
  bool mAutoReset = false;
  std::function<bool()> mSnapBackFollowCheck;
  bool mRightButtonDrag = false;
  TPoint mDragStartCursor;
  int32_t mPixelsPerStep = 100;
  T mXDefault = T(0);
  T mYDefault = T(0);
  T mXDragValue = T(0);
  T mYDragValue = T(0);
  int32_t mSavedCursor = -1;
  TPtr<TValueConverter<T>> mpXConverter;
  TPtr<TValueConverter<T>> mpYConverter;
  TPtr<TSurface> mpBackground;
};

extern template class TXYPadView<float>;

}  // namespace velmora
