#pragma once

#include <atomic>

#include "foundation/text/ValueConverter.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The 22 names of the filter bank's types, in type order.
void FilterBank3TypeNames(TList<TString>& names);

// A base delay in milliseconds on a square law: the model's 0 .. 1 shows
// as lo + (hi - lo) x^2 of the display range with two decimals, so that
// the short delays get most of the slider.
class TChorus2DelayConverter : public TValueConverter<float> {
 public:
  explicit TChorus2DelayConverter(const TRange<float>& displayRange);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

class TFlanger2DelayConverter : public TChorus2DelayConverter {
 public:
  using TChorus2DelayConverter::TChorus2DelayConverter;
};

// An effect whose audio side sweeps it with an LFO pair: the editor shows
// where the sweep is. The audio side writes the position after every block
// and views read it, without a lock.
class TLfoEffectDevice : public TEffectDevice {
 public:
  using TEffectDevice::TEffectDevice;

  float LfoPosition() const { return mLfoPosition.load(std::memory_order_relaxed); }
  void SetLfoPosition(float position) { mLfoPosition.store(position, std::memory_order_relaxed); }

 private:
  std::atomic<float> mLfoPosition{0.0f};
};

// An LFO effect with a filter of the filter bank on its delay lines: the
// type's converters and names relabel the cutoff and resonance sliders.
class TFilteredLfoEffectDevice : public TLfoEffectDevice {
 public:
  TFilteredLfoEffectDevice(const TString& typeName, const TString& displayName);
  ~TFilteredLfoEffectDevice() override;

  // Fired once the filter sliders were relabelled; views rebuild them.
  TObservableBang& FilterParametersChanged() { return mFilterParametersChanged; }
  // Gives "Filter Freq." and "Filter Reso." the current type's converters
  // and names, "Filter Drive" its short name.
  void UpdateFilterParameters();

  TPtr<TFilterDeviceParameter> mpFilterType;
  TPtr<TFilterDeviceParameter> mpFilterFreq;
  TPtr<TFilterDeviceParameter> mpFilterResonance;
  TPtr<TFilterDeviceParameter> mpFilterDrive;

 protected:
  // The filter's four parameters go last in the list; then the element
  // name. The derived constructor calls it after its own parameters.
  void FinishFilterSection();

 private:
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mFilterParametersChanged;
};

// The filter type a value selects: rounded halves away from zero, within
// the bank's types.
int32_t FilterBank3TypeOfValue(float value);

// The parameters the LFO effects share: a rate in Hz ("%.4f"), a signed
// percent of -1 .. 1, the right LFO's lead in degrees, the phase trigger.
TFilterDeviceParameter* NewLfoRateParameter(float max, float defaultValue, float min = 0.01f);
TFilterDeviceParameter* NewSignedPercentParameter(const TString& name, float defaultValue);
TFilterDeviceParameter* NewLfoPhaseParameter(float defaultValue);
TFilterDeviceParameter* NewLfoResetParameter();

}  // namespace velmora
