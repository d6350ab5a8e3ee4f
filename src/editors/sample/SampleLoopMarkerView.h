#pragma once

#include <cstdint>

#include "editors/sample/SampleWaveHandleView.h"

namespace velmora {

// A draggable handle over the waveform for the loop start (index 0, its
// tab at the top) or the loop end (index 1, its tab at the bottom). Its
// line lies on the loop point; it shows while the loop is on and the point
// is in the display. Dragging moves the point through the waveform view,
// which clamps and snaps it; Shift moves the whole loop. GUI role.
class TSampleLoopMarkerView : public TSampleWaveHandleView {
 public:
  static constexpr int kWidth = 14;
  enum TMarker : int32_t { kLoopStart = 0, kLoopEnd = 1 };

  TSampleLoopMarkerView(TMarker marker, TSampleWaveView* waveView);

  TMarker Marker() const { return mMarker; }
  bool IsShown() const { return mIsShown; }
  bool IsHoveredTab() const { return mIsHovered; }
  // Puts the line on the loop point (view coordinates of the waveform).
  void Layout();

  bool ContainsPoint(int32_t x, int32_t y) const override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  // Each paint pass, from the waveform view (a hidden view gets no pass of
  // its own): shows, hides and moves the handle as the loop says.
  void RefreshShown();

 private:
  bool IsPointShown() const;
  // The loop point's pixel, in window coordinates.
  int LinePixel() const;
  // Where the handle's line lies from its left edge.
  int LineOffset() const { return mMarker == kLoopStart ? 1 : 12; }
  void SetHovered(bool hovered);

  TMarker mMarker;
  bool mIsHovered = false;
  bool mIsShown = false;
  int mGrabOffset = 0;
  int mLaidOutPixel = -1;
};

}  // namespace velmora
