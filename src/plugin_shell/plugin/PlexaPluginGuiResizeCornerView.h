#pragma once

#include "gui/platform/surface/Geometry.h"
#include "gui/views/View.h"

namespace velmora {

class TPlexaPluginGui;
class TRecolorableBitmapView;

// The grip at the bottom right of the full editor: dragging it resizes the
// editor's window and asks the host to follow, never below the window's
// minimum size. GUI role.
class TPlexaPluginGuiResizeCornerView : public TView {
 public:
  static constexpr int32_t kResizeCursor = 20;
  static constexpr int32_t kDefaultSize = 12;

  explicit TPlexaPluginGuiResizeCornerView(TPlexaPluginGui& gui);
  ~TPlexaPluginGuiResizeCornerView() override;

  // Screen coordinates of the pointer the next step measures from.
  const TPoint& DragAnchor() const { return mDragAnchor; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnSkinChanged() override;

 private:
  // The frame owns the corner and the GUI the frame.
  TPlexaPluginGui& mGui;
  TPoint mDragAnchor{0, 0};
  // The client size the drag applied last: a host that pads the window it
  // was asked for must not add its padding at every step.
  TSurfaceSize mDragSize;
  TPtr<TRecolorableBitmapView> mpBitmapView;
};

}  // namespace velmora
