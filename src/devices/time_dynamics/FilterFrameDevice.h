#pragma once

#include <cstdint>

#include "dsp/library/fir/Oversamplers.h"
#include "foundation/text/ValueConverter.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// "1x", "2x", "4x", "8x".
struct TOversamplingFactorNames {
  static void Names(TList<TString>& names);
};
using TObservableOversamplingFactor =
    TObservableEnum<TOversampler::TFactor, TOversamplingFactorNames>;

// A cutoff of 0 .. 1 on the curve (100^x - 1) / 99, shown in kHz over the
// display range with two decimals; typed kilohertz map back onto the curve.
class TFilterCutoffValueConverter : public TValueConverter<float> {
 public:
  TFilterCutoffValueConverter(float lowestKHz, float highestKHz);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The model side the analogue-model and the digital filter share: the
// oversampling factor and the response view's options, each device adding
// its own filter model and parameters between them.
class TOversampledFilterDevice : public TEffectDevice {
 public:
  // "Init Parameters": the factor "2x" and the view's defaults; the filter
  // model stays.
  void ResetOptions() override;

  TObservableOversamplingFactor mOversamplingFactor;
  TObservableBaseType<bool> mShowResponseView;
  // The top of the response graph's gain scale, in dB.
  TObservableBaseType<float> mResponseViewMaxGain;

 protected:
  explicit TOversampledFilterDevice(const TString& name);

  // The rate the response graph designs for: the running engine's rate
  // times the oversampling factor.
  double ResponseSampleRate() const;
  // After the parameters.
  void RegisterViewOptions();
};

// A parameter of the filter devices: not centred, shown on the device.
TFilterDeviceParameter* NewFilterFrameParameter(const char16_t* name, float min, float max,
                                                float defaultValue, int kind);

// The glide coefficient of an "Inertia" value v of a device whose range
// ends at 1 / k: (k v)^4 / k + 2^-14, at most 1 / k.
float InertiaCoefficient(float value, float k);

// A whole-number setting from a parameter value: rounded half away from
// zero, held to 0 .. highest.
int32_t WholeSettingOfValue(float value, int32_t highest);

}  // namespace velmora
