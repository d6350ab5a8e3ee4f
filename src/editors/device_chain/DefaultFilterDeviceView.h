#pragma once

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TColumnRack;
class TFocusRootView;
class TControl;

// The view of a device without an editor of its own: one control per
// parameter but the active one, sliders and switch rows in wrapping
// columns; a device of exactly seven parameters puts its last one in the
// header row.
class TDefaultFilterDeviceView : public TFilterDeviceView {
 public:
  explicit TDefaultFilterDeviceView(TFilterDevice* device);

  TColumnRack& Rack() const { return *mpRack; }
  // The control in the header row, when there is one.
  TView* HeaderRowView() const { return mpHeaderRowView.Get(); }

 private:
  TPtr<TColumnRack> mpRack;
  TPtr<TView> mpHeaderRowView;
};

// The outermost control (focus root) under an absolute point, topmost
// first; null when there is none.
TControl* FindControlAt(TView* view, const TPoint& point);
TFocusRootView* FindFocusRootAt(TView* view, const TPoint& point);

}  // namespace velmora
