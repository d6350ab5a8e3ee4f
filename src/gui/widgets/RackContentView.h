#pragma once

#include <cstdint>

#include "gui/views/RackView.h"
#include "gui/views/ScrollableContentView.h"

namespace velmora {

// A scroller's content that stacks its visible children top to bottom
// (column) or left to right (row), stretches them across and sizes itself
// to them, so that a scroller scrolls a growing list of panels. GUI role.
class TRackContentView : public TScrollableContentView {
 public:
  // Any other value than kRackColumn stacks in a row.
  explicit TRackContentView(int32_t orientation);
  ~TRackContentView() override;

  void Arrange();
  void FitChildrenAcross();
  bool IsColumn() const { return mOrientation == kRackColumn; }

  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;
  void OnContentRefitted() override;
  void OnChildAdded(TView* child) override;
  void OnChildRemoved(TView* child) override;
  void OnChildrenSwapped(TView* first, TView* second) override;
  void OnResized() override;
  void OnChildResized(TView* child) override;
  void OnChildVisibilityChanged(TView* child) override;

 private:
  int32_t mOrientation;
  // Above 0 while the rack places its children: the resizes it causes
  // start no second layout.
  int32_t mLayoutDepth = 0;
};

}  // namespace velmora
