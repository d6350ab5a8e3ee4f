#pragma once

#include <cstdint>
#include <functional>

#include "gui/views/Control.h"

namespace velmora {

enum TResizeSeparatorLook : int32_t {
  kSeparatorRaised = 0,
  kSeparatorShaded = 1,
  kSeparatorBodyShade = 2,
  // Other values draw nothing.
};

// The draggable vertical bar between two panes side by side: it reports
// how far it was dragged and leaves the resizing to its owner. Steps that
// pull away from the pointer once it went past the bar's edge are
// swallowed, so a pane at its limit does not follow back until the pointer
// returns. GUI role.
class TResizeSeparator : public TControl {
 public:
  // (pixel delta, y, mouse flags) of each reported drag step.
  using TDragHandler = std::function<void(int32_t delta, int32_t y, int32_t flags)>;

  explicit TResizeSeparator(TResizeSeparatorLook look);

  TResizeSeparatorLook Look() const { return mLook; }
  void SetLook(TResizeSeparatorLook look);
  // A bar 2 pixels wide, centred in the view.
  void UseThinLine();
  // -1: the bar fills the view.
  int32_t Thickness() const { return mThickness; }
  void SetDragHandler(const TDragHandler& handler) { mDragHandler = handler; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  TResizeSeparatorLook mLook;
  int32_t mThickness = -1;
  int32_t mLastDragCoordinate = 0;
  TDragHandler mDragHandler;
};

}  // namespace velmora
