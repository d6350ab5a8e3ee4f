#pragma once

#include "devices/registry/meta/InstrumentControlDevice.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TPlayerInstrumentMacroParameter;

// "*Instr. Macros": an instrument's eight macros and its pitch bend,
// modulation wheel and channel pressure as device parameters that follow
// the instrument both ways.
class TInstrumentMacroDevice : public TInstrumentControlDevice {
 public:
  static constexpr int kMacroCount = 8;
  // Access indices run from -3 (channel pressure) to 7.
  static constexpr int kFirstAccessIndex = -3;
  static constexpr int kControlCount = kMacroCount + 3;

  TInstrumentMacroDevice();
  ~TInstrumentMacroDevice() override;

  static TString ClassDisplayName();

  // "Init Parameters" unlinks.
  void ResetOptions() override;
  // A preset holds neither the link nor the values.
  void PrepareAsPresetCopy(bool flag) override;
  // "*IM>" and the instrument's name, "*IM>None" without one.
  void UpdateLink() override;

  // 0 .. 7 the macros, -1 pitch bend, -2 modulation, -3 channel pressure;
  // null for any other index.
  TFilterDeviceParameter* ControlParameter(int accessIndex) const;
  // Each parameter takes its instrument control's name: "Unmapped" for a
  // macro without mappings, the name and " (N/A)" for an unmapped
  // performance control, "(N/A)" everywhere without an instrument.
  void UpdateParameterNames();

 private:
  TPtr<TFilterDeviceParameter> mpParameterValues[kMacroCount];
  TPtr<TFilterDeviceParameter> mpPitchbendValue;
  TPtr<TFilterDeviceParameter> mpModulationValue;
  TPtr<TFilterDeviceParameter> mpChannelPressureValue;
};

// The macros device's audio side: device parameter changes move the
// instrument's controls; at each tick the instrument's values come back
// into the parameters.
class TInstrumentMacroDspDevice : public TDspDevice {
 public:
  explicit TInstrumentMacroDspDevice(TInstrumentMacroDevice* device);
  ~TInstrumentMacroDspDevice() override;

  void ActiveChanged() override;
  void TickStarted() override;

  TPlayerSongInstrument* PlayerInstrument() const;
  // The instrument's control of the access index at the chain's change
  // delay, when active.
  void SendValue(int32_t accessIndex, float value);

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  TPlayerInstrumentMacroParameter* Control(int32_t accessIndex) const;
  float& LastValue(int32_t accessIndex) {
    return mLastValues[accessIndex - TInstrumentMacroDevice::kFirstAccessIndex];
  }

  TInstrumentMacroDevice* mpModel;
  int32_t mLinkedInstrument;
  // The instrument's values last copied into the parameters; -1 none.
  float mLastValues[TInstrumentMacroDevice::kControlCount];
};

}  // namespace velmora
