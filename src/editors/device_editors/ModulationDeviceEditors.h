#pragma once

#include <cstdint>
#include <initializer_list>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TAudioMeterView;
class TButton;
class TChorus2Device;
class TFilterDeviceParameter;
class TFilterDeviceSwitchButtonField;
class TFilteredLfoEffectDevice;
class TFlanger2Device;
class TLfoEffectDevice;
class TObservable;
class TPhaser2Device;
class TRingMod2Device;
class TTextView;

// The parameter's auto label over its mini slider and indicator, the two
// lines overlapping by 2 pixels.
TPtr<TView> NewCompactParameterControl(TFilterDeviceParameter* parameter, int32_t width);

// A thin centre-zero meter of the device's LFO position, empty at -1 and
// full at +1; read on each refresh pass from the device's mirror value.
TPtr<TAudioMeterView> NewLfoMeter(TLfoEffectDevice* device, int32_t width);

// "Chorus 2" (and, by the flanger view, "Flanger 2"): the five main
// sliders and a side column with the LFO phase, reset and meter, and the
// filter type whose three controls show only while a type is chosen.
class TChorus2DeviceView : public TFilterDeviceView {
 public:
  explicit TChorus2DeviceView(TChorus2Device* device);
  ~TChorus2DeviceView() override;

  TView& SideColumn() const { return *mpSideColumn; }
  TButton& ResetButton() const { return *mpResetButton; }
  TAudioMeterView& LfoMeter() const { return *mpLfoMeter; }
  TView& FilterTypeMenu() const { return *mpFilterTypeMenu; }
  // Freq., Reso. and Drive, in this order.
  TView& FilterControl(int32_t index) const { return *mpFilterControls[index]; }

  // Shows the filter controls while the type is not "None".
  void UpdateFilterControls();
  // New controls with the parameters' current names and texts, in place.
  void RebuildFilterControls();

 protected:
  // `indicatorMargins` left, right, top, bottom of the filter type's
  // indicator rack.
  TChorus2DeviceView(TFilteredLfoEffectDevice* device,
                     std::initializer_list<TFilterDeviceParameter*> sliders,
                     TFilterDeviceParameter* dephase, TFilterDeviceParameter* reset,
                     const int32_t (&indicatorMargins)[4]);

 private:
  TFilteredLfoEffectDevice& Filtered() const;
  void OnFilterParametersChanged(TObservable* sender, TNotificationKind kind);
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TView> mpFilterControls[3];
  TPtr<TView> mpSideColumn;
  TPtr<TButton> mpResetButton;
  TPtr<TAudioMeterView> mpLfoMeter;
  TPtr<TView> mpFilterTypeMenu;
};

// "Flanger 2": the chorus view on the flanger's parameters.
class TFlanger2DeviceView : public TChorus2DeviceView {
 public:
  explicit TFlanger2DeviceView(TFlanger2Device* device);
};

// "Phaser 2": the five main sliders and a side column with the LFO phase,
// reset and meter, and the stage count.
class TPhaser2DeviceView : public TFilterDeviceView {
 public:
  explicit TPhaser2DeviceView(TPhaser2Device* device);

  TView& SideColumn() const { return *mpSideColumn; }
  TButton& ResetButton() const { return *mpResetButton; }
  TAudioMeterView& LfoMeter() const { return *mpLfoMeter; }
  TView& StagesBox() const { return *mpStagesBox; }

 private:
  TPtr<TView> mpSideColumn;
  TPtr<TButton> mpResetButton;
  TPtr<TAudioMeterView> mpLfoMeter;
  TPtr<TView> mpStagesBox;
};

// "RingMod 2": the waveform buttons with the chosen waveform's name beside
// them, then "Note", "Transpose", "Inertia" and "Dry/Wet".
class TRingMod2DeviceView : public TFilterDeviceView {
 public:
  explicit TRingMod2DeviceView(TRingMod2Device* device);

  TFilterDeviceSwitchButtonField& WaveformButtons() const { return *mpWaveforms; }
  TTextView& WaveformText() const { return *mpWaveformText; }

 private:
  TPtr<TFilterDeviceSwitchButtonField> mpWaveforms;
  TPtr<TTextView> mpWaveformText;
};

}  // namespace velmora
