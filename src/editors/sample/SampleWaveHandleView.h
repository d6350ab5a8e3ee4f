#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

class TSampleWaveView;

// What the loop and slice handles share: the waveform view they lie on,
// and the wheel, which while a handle is dragged goes to the waveform
// view; when the view used it, the handle takes its drag step at the same
// point, so that it stays under the mouse as the view zooms or scrolls.
// GUI role.
class TSampleWaveHandleView : public TView {
 public:
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) override;

 protected:
  explicit TSampleWaveHandleView(TSampleWaveView* waveView) : mpWaveView(waveView) {}

  TSampleWaveView* mpWaveView;

 private:
  bool ForwardWheel(int32_t wheel, int32_t x, int32_t y, int32_t flags);
};

}  // namespace velmora
