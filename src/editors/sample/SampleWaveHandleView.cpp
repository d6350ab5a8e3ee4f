/*
 * Routes the four wheel directions of a handle through ForwardWheel, which passes them to the
 * waveform view and then repeats the handle's own drag step.
 */
#include "editors/sample/SampleWaveHandleView.h"

#include "editors/sample/SampleWaveView.h"

namespace velmora {

bool TSampleWaveHandleView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  return ForwardWheel(TSampleWaveView::kWheelUp, x, y, flags);
}

bool TSampleWaveHandleView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  return ForwardWheel(TSampleWaveView::kWheelDown, x, y, flags);
}

bool TSampleWaveHandleView::OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) {
  return ForwardWheel(TSampleWaveView::kWheelLeft, x, y, flags);
}

bool TSampleWaveHandleView::OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) {
  return ForwardWheel(TSampleWaveView::kWheelRight, x, y, flags);
}

bool TSampleWaveHandleView::ForwardWheel(int32_t wheel, int32_t x, int32_t y, int32_t flags) {
  // The capture test comes first, so without a drag the waveform view isn't called. The direction
  // travels as an integer because the header only forward-declares the view.
  if (!HoldsMouseCapture(this) ||
      !mpWaveView->ForwardWheel(TSampleWaveView::TWheel(wheel), x, y, flags)) {
    return false;
  }
  OnMouseDrag(x, y, flags);
  return true;
}

}  // namespace velmora
