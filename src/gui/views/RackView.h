#pragma once

#include <cstdint>

#include "gui/views/View.h"
#include "gui/views/ViewMargins.h"

namespace velmora {

class TBackgroundView;

// Which way a rack stacks its children.
enum TRackOrientation : int32_t { kRackRow = 0, kRackColumn = 1 };

// Stacks its visible children in a column or a row with margins and gaps,
// optionally wrapping into further columns (rows) at a length and giving
// all children the largest width (height); then takes the size of what it
// holds. The children decide the rack's size.
class TRackView : public TView {
 public:
  // `individualSizes` 0 makes every child as wide (high) as the largest;
  // `wrap` 1 starts a new column (row) past `wrapLength`, margins included.
  TRackView(int32_t orientation, int32_t individualSizes, int32_t wrap, int32_t wrapLength);
  ~TRackView() override;

  void SetMargin(int32_t margin);
  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void SetSpacing(int32_t horizontal, int32_t vertical);
  void SetBackgroundStyle(int32_t style);
  TBackgroundView& Background() const { return *mpBackground; }

  int32_t Orientation() const { return mOrientation; }
  int32_t WrapLength() const { return mWrapLength; }

  // Places the children and takes their size; a child resized here starts
  // no second layout.
  virtual void Layout();

  void Draw(TSurface& surface) override;
  bool IsOpaqueInRect(const TRect& rect) const override;
  void OnChildAdded(TView* child) override;
  void OnChildRemoved(TView* child) override;
  void OnChildrenSwapped(TView* first, TView* second) override;
  void OnChildVisibilityChanged(TView* child) override;
  void OnChildResized(TView* child) override;

 private:
  int32_t mMargin = 4;
  TViewMargins mMargins{4, 4, 4, 4};
  int32_t mSpacing = 0;
  int32_t mHorizontalSpacing = 0;
  int32_t mVerticalSpacing = 0;
  int32_t mOrientation;
  int32_t mIndividualSizes;
  int32_t mWrap;
  int32_t mWrapLength;
  TPtr<TBackgroundView> mpBackground;
  bool mIsLayouting = false;
};

class TColumnRack : public TRackView {
 public:
  explicit TColumnRack(int32_t wrap = 0, int32_t wrapLength = 0)
      : TRackView(kRackColumn, 1, wrap, wrapLength) {}
};

class TUniformedColumnRack : public TRackView {
 public:
  TUniformedColumnRack() : TRackView(kRackColumn, 0, 0, 0) {}
};

class TRowRack : public TRackView {
 public:
  explicit TRowRack(int32_t wrap = 0, int32_t wrapLength = 0)
      : TRackView(kRackRow, 1, wrap, wrapLength) {}
};

class TUniformedRowRack : public TRackView {
 public:
  TUniformedRowRack() : TRackView(kRackRow, 0, 0, 0) {}
};

}  // namespace velmora
