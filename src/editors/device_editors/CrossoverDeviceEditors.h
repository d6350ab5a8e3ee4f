#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/RackView.h"

namespace velmora {

class TButton;
class TCrossoverDevice;
class TObservable;
class TReceiverMenu;
class TSurface;

// The three bands of a multiband send over a logarithmic 10 .. 22040 Hz
// axis and the shown dB range: the splits drag sideways, the band levels up
// and down, the pointer hidden and kept on the handle. The grid is drawn
// once into a surface of its own until a resize, a skin change or a range
// change. Geometry is relative to the graph area, the view inset by 3.
// GUI role.
class TCrossoverResponseView : public TView {
 public:
  using TDragKind = TBandGraphPart;
  using THit = TBandGraphHit;
  static constexpr TDragKind kDragNone = kBandGraphNothing;
  static constexpr TDragKind kDragBandLevel = kBandGraphBand;
  static constexpr TDragKind kDragSplit = kBandGraphLine;
  static constexpr int32_t kResizeEdgeVerticalCursor = 18;
  static constexpr int32_t kResizeEdgeHorizontalCursor = 19;

  explicit TCrossoverResponseView(TCrossoverDevice* device);
  ~TCrossoverResponseView() override;

  int32_t SplitX(int32_t split) const;
  int32_t BandLevelY(int32_t band) const;
  TPoint BandHandle(int32_t band) const;
  TPoint SplitHandle(int32_t split) const;
  THit HitTest(int32_t x) const;
  // The graph area's size.
  int32_t GraphWidth() const { return Width() - 6; }
  int32_t GraphHeight() const { return Height() - 6; }

  TDragKind DragKind() const { return mDragKind; }
  int32_t DraggedBand() const { return mDraggedBand; }
  int32_t DraggedSplit() const { return mDraggedSplit; }
  const TSurface* BackgroundCache() const { return mpBackground.Get(); }
  TButton& OptionsButton() const { return *mpOptionsButton; }
  // The five ranges, the one in force ticked.
  TMenuEntry::TEntries OptionsMenuEntries();
  void OpenOptionsMenu();
  // The grid's dB step for a range.
  static int32_t GridStepDb(float range);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;

 private:
  float Range() const;
  // The handle of the drag in window coordinates.
  TPoint DraggedHandleInWindow() const;
  void DropBackground();
  void RenderBackground(TSurface& surface);
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnRangeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TButton> mpOptionsButton;
  TPtr<TCrossoverDevice> mpDevice;
  TPtr<TSurface> mpBackground;
  TBandGraphPointer mPointer;
  TDragKind mDragKind = kDragNone;
  int32_t mDraggedBand = -1;
  int32_t mDraggedSplit = -1;
};

// "Multiband Send": per band its level, mute or keep and receiver, the two
// splits, the filter type and the band graph, which hides to narrow the
// view.
class TCrossoverDeviceView : public TFilterDeviceView {
 public:
  explicit TCrossoverDeviceView(TCrossoverDevice* device);
  ~TCrossoverDeviceView() override;

  TCrossoverResponseView& ResponseView() const { return *mpResponseView; }
  TButton& ShowGraphButton() const { return *mpShowGraphButton; }
  TButton& HideGraphButton() const { return *mpHideGraphButton; }
  TView& BandRack() const { return *mpBandRack; }
  TReceiverMenu& ReceiverMenu(int32_t band) const { return *mpReceiverMenus[band]; }
  TView& TypePair() const { return *mpTypePair; }

  // Shows or hides the graph by "mGraphVisible" and sizes the frame.
  void LayoutGraph();

 private:
  TCrossoverDevice& Crossover() const;
  void OnGraphVisibleChanged(TObservable* sender, TNotificationKind kind);
  void OnReceiversChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TButton> mpShowGraphButton;
  TPtr<TButton> mpHideGraphButton;
  TPtr<TColumnRack> mpBodyRack;
  TPtr<TColumnRack> mpBandRack;
  TPtr<TCrossoverResponseView> mpResponseView;
  TPtr<TReceiverMenu> mpReceiverMenus[3];
  TPtr<TView> mpTypePair;
};

}  // namespace velmora
