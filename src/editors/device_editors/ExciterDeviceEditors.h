#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

class TDynamicRowLayoutView;
class TExciterDevice;
class TFilterDeviceParameter;
class TFilterDeviceSwitchButtonField;
class TSurface;
template <typename T>
class TSwitchButtonField;

// The exciter's three bands over the logarithmic 10 .. 22040 Hz axis, the
// visible one shaded darker, the crossovers as lines: a click on a band
// shows it, a drag on a line moves that crossover with the pointer hidden
// and kept near the line. The grid is drawn once into a surface of its own
// until a resize or a skin change. Points are window coordinates; the
// plot is the view inset by 3. GUI role.
class TExciterResponseView : public TView {
 public:
  using TPressKind = TBandGraphPart;
  using THit = TBandGraphHit;
  static constexpr TPressKind kPressNone = kBandGraphNothing;
  static constexpr TPressKind kPressBand = kBandGraphBand;
  static constexpr TPressKind kPressCrossover = kBandGraphLine;
  static constexpr int32_t kResizeEdgeHorizontalCursor = 19;

  explicit TExciterResponseView(TExciterDevice* device);
  ~TExciterResponseView() override;

  TRect PlotRect() const;
  // Relative to the plot's left edge.
  int32_t CrossoverX(int32_t index) const;
  TPoint HandlePosition(int32_t index) const;
  THit HitTest(int32_t x) const;

  TPressKind PressKind() const { return mPressKind; }
  int32_t DraggedCrossover() const { return mDraggedCrossover; }
  const TSurface* BackgroundCache() const { return mpBackground.Get(); }

  // The ring colour around a centre, a quarter of the size thick.
  static void FillBandRect(TSurface& surface, const TRect& rect, const TColor& centre,
                           const TColor& ring, float opacity);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;

 private:
  void DropBackground();
  void BuildBackground();
  void OnValueChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TExciterDevice> mpDevice;
  TPtr<TSurface> mpBackground;
  TBandGraphPointer mPointer;
  TPressKind mPressKind = kPressNone;
  int32_t mDraggedCrossover = -1;
};

// A name 78 wide, the parameter's mini slider and its indicator, centred
// in a row of their size.
TPtr<TDynamicRowLayoutView> NewLabelledMiniSlider(const TString& text,
                                                  TFilterDeviceParameter* parameter);

// "Exciter": the band display, the two crossover boxes, the band selector
// and the controls of the band the device shows, in stereo or mid/side.
class TExciterDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kBands = 3;

  explicit TExciterDeviceView(TExciterDevice* device);
  ~TExciterDeviceView() override;

  TExciterResponseView& ResponseView() const { return *mpResponseView; }
  TSwitchButtonField<int>& BandSelector() const { return *mpBandSelector; }
  TView& BandColumn(int32_t band) const { return *mpBandColumns[band]; }
  TView& ModePair(int32_t band) const { return *mpModePairs[band]; }
  TFilterDeviceSwitchButtonField& ModeButtons(int32_t band) const { return *mpModeButtons[band]; }
  TView& StereoRow(int32_t band) const { return *mpStereoRows[band]; }
  TView& MidSideRow(int32_t band) const { return *mpMidSideRows[band]; }

  void UpdateVisibleBand();
  void UpdateBandMode(int32_t band);

 private:
  TExciterDevice& Exciter() const;
  int SelectorIndex() const;
  void SelectBand(int index);
  void OnVisibleBandChanged(TObservable* sender, TNotificationKind kind);
  void OnBandModeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TViewPair> mpModePairs[kBands];
  TPtr<TColumnRack> mpBandColumns[kBands];
  TPtr<TRowRack> mpStereoRows[kBands];
  TPtr<TRowRack> mpMidSideRows[kBands];
  TPtr<TFilterDeviceSwitchButtonField> mpModeButtons[kBands];
  TPtr<TExciterResponseView> mpResponseView;
  TPtr<TSwitchButtonField<int>> mpBandSelector;
};

}  // namespace velmora
