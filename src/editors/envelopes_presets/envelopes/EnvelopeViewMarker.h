#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "gui/views/View.h"

namespace velmora {

class TEnvelopeView;

// A time position of an envelope (a loop start or end, a sustain point)
// laid over its graph as a line with a handle the user drags. A pair's
// start handle shows an S, the end handle an E.
class TEnvelopeViewMarker : public TView {
 public:
  enum TStyle : int32_t { kPairStart = 0, kPairEnd = 1, kSingle = 2 };

  TEnvelopeViewMarker(TObservableBaseType<int>* position, TStyle style);
  // A copy with the same style, position, partner, visibility and size.
  explicit TEnvelopeViewMarker(const TEnvelopeViewMarker& other);
  ~TEnvelopeViewMarker() override;

  TStyle Style() const { return mStyle; }
  // With none the marker follows its own visibility; otherwise it shows
  // only while the functor answers true.
  void SetVisibilityFunctor(const std::function<bool()>& functor);
  void SetPartner(TEnvelopeViewMarker* partner) { mPartner = partner; }
  TEnvelopeViewMarker* Partner() const { return mPartner.Get(); }
  void SetEnvelopeView(TEnvelopeView* view) { mEnvelopeView = view; }
  TObservableBaseType<int>* PositionValue() const { return mPosition.Get(); }
  int32_t Position() const;
  // Where the position's pixel lies from the marker's left edge.
  int32_t HandleOffset() const;
  bool IsShown() const;
  bool IsHandleHovered() const { return mHovered; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  bool ContainsPoint(int32_t x, int32_t y) const override;
  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  void OnPositionChanged(TObservable* sender, TNotificationKind kind);
  void SetHovered(bool hovered);
  // The handle, in window coordinates.
  TRect HandleRect() const;

  TStyle mStyle;
  TWeakPtr<TObservableBaseType<int>> mPosition;
  std::function<bool()> mVisibilityFunctor;
  TWeakPtr<TEnvelopeViewMarker> mPartner;
  bool mHovered = false;
  int32_t mHandleSize = 8;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
};

}  // namespace velmora
