#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"

namespace velmora {

class TFilterDeviceSlider;
class TMixerVolumeMeter;
class TMixerVolumeSlider;
class TSampleFilterDeviceChain;
class TSampleMixerDevice;

// The mixer at the front of a sample effect chain: the chain's name, its
// output routing, panning and volume. No frame buttons; it is not
// minimised.
class TSampleMixerDeviceView : public TFilterDeviceView {
 public:
  // Chain names are cut to this length.
  static constexpr int32_t kMaxNameLength = 27;

  explicit TSampleMixerDeviceView(TSampleMixerDevice* device);
  ~TSampleMixerDeviceView() override;

  // Null for a mixer outside a chain.
  TSampleFilterDeviceChain* OwnerChain() const;
  TTextField& NameField() const { return *mpNameField; }
  TPopUpMenu& RoutingPopup() const { return *mpRoutingPopup; }
  TFilterDeviceSlider& PanningSlider() const { return *mpPanningSlider; }
  TFilterDeviceSlider& VolumeSlider() const { return *mpVolumeSlider; }

  int RoutingEntry() const;
  void SetRoutingEntry(int entry);
  TString ChainName() const;
  void SetChainName(const TString& name);

  bool HasFrameControls() const override { return false; }
  bool CanMinimize() const override { return false; }
  TString DeviceDisplayName() const override { return TString(); }

 private:
  void UpdateRoutingEntries();
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpPanningSlider;
  TPtr<TFilterDeviceSlider> mpVolumeSlider;
  TPtr<TPopUpMenu> mpRoutingPopup;
  TPtr<TTextField> mpNameField;
};

// The mixer's post stage at the end of a sample effect chain: post panning
// and post volume with the fader, the chain's level meter and two edit
// fields.
class TSampleMixerPostDeviceView : public TFilterDeviceView {
 public:
  explicit TSampleMixerPostDeviceView(TSampleMixerDevice* device);
  ~TSampleMixerPostDeviceView() override;

  TMixerVolumeSlider& Fader() const { return *mpFader; }
  TMixerVolumeMeter& Meter() const { return *mpMeter; }

  bool HasFrameControls() const override { return false; }
  bool SelectsOnClickAt(const TPoint& /*point*/, int32_t /*flags*/) const override {
    return false;
  }
  bool CanMinimize() const override { return false; }
  TString DeviceDisplayName() const override { return TString(); }

 private:
  TPtr<TMixerVolumeSlider> mpFader;
  TPtr<TMixerVolumeMeter> mpMeter;
};

// The device view factory's creators: views of sample mixers only.
TFilterDeviceView* NewSampleMixerDeviceView(TFilterDevice* device);
TFilterDeviceView* NewSampleMixerPostDeviceView(TFilterDevice* device);

}  // namespace velmora
