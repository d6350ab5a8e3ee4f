#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "gui/views/RackView.h"

namespace velmora {

class TAudioMeterView;
class TButton;
class TDelayDevice;
class TFilterDeviceParameter;
class TMultitapDevice;
class TRowRack;

// A sync time in lines as whole milliseconds at a line length and rate:
// round(lines) lines, rounded, held to 1 .. maxMs. -1 without a rate.
int32_t SyncTimeMilliseconds(float syncLines, double framesPerLine, int32_t sampleRate,
                             int32_t maxMs);
// Sets the delay to the sync time's milliseconds at the running engine's
// straight line length (read race-free); nothing without an engine.
void SetDelayFromSyncTime(TFilterDeviceParameter* delay, TFilterDeviceParameter* syncTime,
                          int32_t maxMs);

// "Delay": the delay, feedback and send sliders and a fixed side panel
// with line sync, the sync times, output pans and the dry mute.
class TDelayDeviceView : public TFilterDeviceView {
 public:
  explicit TDelayDeviceView(TDelayDevice* device);
  ~TDelayDeviceView() override;

  TButton& SetButton(int side) const { return *mpSetButtons[size_t(side)]; }
  TView& SyncIndicatorRack(int side) const { return *mpSyncRacks[size_t(side)]; }
  TFilterDeviceSlider& DelaySlider(int side) const { return *mpDelaySliders[size_t(side)]; }
  TFilterDeviceSlider& OffsetSlider(int side) const { return *mpOffsetSliders[size_t(side)]; }

 private:
  TDelayDevice& Delay() const;
  void OnLineSyncChanged(TObservable* sender, TNotificationKind kind);
  void UpdateSync();

  std::array<TPtr<TButton>, 2> mpSetButtons;
  std::array<TPtr<TColumnRack>, 2> mpSyncRacks;
  std::array<TPtr<TFilterDeviceSlider>, 2> mpDelaySliders;
  std::array<TPtr<TFilterDeviceSlider>, 2> mpOffsetSliders;
};

// A mini slider whose tooltip names it by its own label when it has one.
class TMultitapMiniSlider : public TFilterDeviceMiniSlider {
 public:
  explicit TMultitapMiniSlider(TFilterDeviceParameter* parameter);
  ~TMultitapMiniSlider() override;

  void SetLabel(const TString& text) { mLabel = text; }
  TString ToolTip() const override;

 private:
  TString mLabel;
};

// The parameter's name over its mini slider and indicator, the rows
// overlapping by 2 pixels.
class TMultitapMiniSliderRack : public TColumnRack {
 public:
  explicit TMultitapMiniSliderRack(TFilterDeviceParameter* parameter);
  ~TMultitapMiniSliderRack() override;

  // The name label's text and the slider's tooltip name.
  void SetLabel(const TString& text);
  void SetValueConverter(const TPtr<TValueConverter<float>>& converter);

  TFilterDeviceSliderAutoLabel* NameLabel() const { return mpNameLabel.Get(); }
  TMultitapMiniSlider* MiniSlider() const { return mpMiniSlider.Get(); }

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
  TPtr<TFilterDeviceSliderAutoLabel> mpNameLabel;
  TPtr<TMultitapMiniSlider> mpMiniSlider;
};

// "Multitap": one tap at a time, its sliders left and its panel (sync,
// routing, filter, output) right of the tap selector and the four tap
// meters; the panel opens and closes. Which tap shows and whether the
// panel is open live in the device.
class TMultitapDeviceView : public TFilterDeviceView {
 public:
  static constexpr int kTaps = 4;
  static constexpr int32_t kClosedWidth = 410;
  static constexpr int32_t kOpenWidth = 710;

  explicit TMultitapDeviceView(TMultitapDevice* device);
  ~TMultitapDeviceView() override;

  TView& PanelColumn() const { return *mpPanelColumn; }
  TView& MeterRow() const { return *mpMeterRow; }
  TView& SliderColumn(int tap) const { return *mpSliderColumns[size_t(tap)]; }
  TView& TapPanel(int tap) const { return *mpTapPanels[size_t(tap)]; }
  TButton& SetButton(int tap, int side) const {
    return *(side == 0 ? mpLeftSetButtons : mpRightSetButtons)[size_t(tap)];
  }
  TView& SyncRack(int tap, int side) const {
    return *(side == 0 ? mpLeftSyncRacks : mpRightSyncRacks)[size_t(tap)];
  }
  TFilterDeviceSlider& DelaySlider(int tap, int side) const {
    return *(side == 0 ? mpLDelaySliders : mpRDelaySliders)[size_t(tap)];
  }
  TFilterDeviceSlider& OffsetSlider(int tap, int side) const {
    return *(side == 0 ? mpLOffsetSliders : mpROffsetSliders)[size_t(tap)];
  }
  TMultitapMiniSliderRack& FilterQRack(int tap) const { return *mpFilterQRacks[size_t(tap)]; }
  TAudioMeterView& TapMeter(int tap) const { return *mpTapMeters[size_t(tap)]; }
  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TButton& PanicButton() const { return *mpPanicButton; }
  TView& TapSelector() const { return *mpTapSelector; }

 private:
  TMultitapDevice& Multitap() const;
  TPtr<TColumnRack> NewTapPanel(int tap);
  void OnFilterConvertersChanged(TObservable* sender, TNotificationKind kind);
  void OnVisibleTapChanged(TObservable* sender, TNotificationKind kind);
  void OnVisiblePanelChanged(TObservable* sender, TNotificationKind kind);
  void OnLineSyncChanged(TObservable* sender, TNotificationKind kind);
  void RefreshFilterQ();
  void ShowTap();
  void UpdatePanel();
  void UpdateSync(int tap);
  void Panic(bool rightButton);

  TPtr<TColumnRack> mpPanelColumn;
  TPtr<TRowRack> mpMeterRow;
  std::array<TPtr<TColumnRack>, kTaps> mpSliderColumns;
  std::array<TPtr<TColumnRack>, kTaps> mpTapPanels;
  std::array<TPtr<TButton>, kTaps> mpLeftSetButtons;
  std::array<TPtr<TButton>, kTaps> mpRightSetButtons;
  std::array<TPtr<TColumnRack>, kTaps> mpLeftSyncRacks;
  std::array<TPtr<TColumnRack>, kTaps> mpRightSyncRacks;
  std::array<TPtr<TFilterDeviceSlider>, kTaps> mpLDelaySliders;
  std::array<TPtr<TFilterDeviceSlider>, kTaps> mpRDelaySliders;
  std::array<TPtr<TMultitapMiniSliderRack>, kTaps> mpFilterQRacks;
  std::array<TPtr<TFilterDeviceSlider>, kTaps> mpLOffsetSliders;
  std::array<TPtr<TFilterDeviceSlider>, kTaps> mpROffsetSliders;
  std::array<TPtr<TAudioMeterView>, kTaps> mpTapMeters;
  // What each tap meter reads: the device and the tap.
  std::array<std::pair<TMultitapDevice*, int>, kTaps> mTapMeterSources;
  TPtr<TButton> mpPanicButton;
  TPtr<TView> mpTapSelector;
  TPtr<TButton> mpLeftArrow;
  TPtr<TButton> mpRightArrow;
};

}  // namespace velmora
