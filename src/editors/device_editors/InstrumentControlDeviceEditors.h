#pragma once

#include <array>
#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TFilterDeviceMiniSlider;
class TFilterDeviceRotary;
class TInstrumentMacroDevice;
class TInstrumentMacroParameter;
class TRowRack;
class TTextView;
class TVelmoraInstrument;
template <typename T>
class TValueField;

// "*Instr. Macros": the modulation wheel, channel pressure and pitch bend,
// then one knob per macro named after the linked instrument's macros.
// While some macros are mapped, the unmapped ones are greyed out; without
// a link every knob works and no value field shows. Looks again every
// second and whenever the link changes.
class TInstrumentMacroDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kRefreshMs = 1000;

  explicit TInstrumentMacroDeviceView(TInstrumentMacroDevice* device);
  ~TInstrumentMacroDeviceView() override;

  void RefreshMacros();
  // Null inside a sample FX chain, where the owning instrument is linked.
  TRowRack* LinkedInstrumentRow() const { return mpLinkedRow.Get(); }
  TFilterDeviceMiniSlider& ModulationSlider() const { return *mpModulationSlider; }
  TFilterDeviceMiniSlider& PitchbendSlider() const { return *mpPitchbendSlider; }
  TView& ChannelPressureLed() const { return *mpChannelPressureLed; }
  TFilterDeviceRotary& Knob(int32_t index) const { return *mKnobs[size_t(index)]; }
  TTextView& NameText(int32_t index) const { return *mNameTexts[size_t(index)]; }
  TValueField<float>& ValueField(int32_t index) const { return *mValueFields[size_t(index)]; }

  void OnTimer() override;

 private:
  TInstrumentMacroDevice& Macros() const;
  TVelmoraInstrument* LinkedInstrument() const;
  TString LinkedInstrumentName() const;
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void UpdateMacroControls();

  TPtr<TFilterDeviceMiniSlider> mpModulationSlider;
  TPtr<TFilterDeviceMiniSlider> mpPitchbendSlider;
  std::array<TPtr<TFilterDeviceRotary>, 8> mKnobs;
  std::array<TPtr<TTextView>, 8> mNameTexts;
  std::array<TPtr<TValueField<float>>, 8> mValueFields;
  TPtr<TView> mpChannelPressureLed;
  TPtr<TRowRack> mpLinkedRow;
  // The macros whose converters the fields hold, so a refresh that finds
  // the same macros keeps them.
  std::array<const TInstrumentMacroParameter*, 8> mConvertedMacros{};
};

}  // namespace velmora
