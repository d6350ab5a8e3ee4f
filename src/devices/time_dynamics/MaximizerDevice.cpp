/*
 * Builds the model of a peak limiter: five float parameters, each paired with a converter that
 * carries its range, unit and text formats. The constructor makes them in its initialiser list,
 * then sets editing steps through the attached converters, and lastly registers each one under a
 * member name. The audio side observes these same parameter objects and writes its meter levels
 * and the transient flag back into the device.
 */
#include "devices/time_dynamics/MaximizerDevice.h"

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewMaximizerParameter(const char16_t* name, float min, float max,
                                              float defaultValue, int visualization,
                                              const char16_t* unit, const TString& displayFormat,
                                              const char16_t* parseFormat) {
  // Returned as a raw pointer; the constructor's TPtr members take hold of it.
  auto* pParameter =
      new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                 TFilterDeviceParameter::kContinuousParameter, 0, visualization);
  // Parameter and converter get the same min and max, so the text shows the stored value itself
  // and not a rescaled one.
  pParameter->SetValueConverter(new TValueConverter<float>(
      TRange<float>{min, max}, TString(unit), TString(), displayFormat, TString(parseFormat)));
  return pParameter;
}

TFilterDeviceParameter* NewMaximizerDbParameter(const char16_t* name, float min, float max,
                                                float defaultValue, int visualization) {
  // Three decimals are needed to show the threshold's default, -0.02 dB, as -0.020; with one
  // decimal it would read as zero.
  return NewMaximizerParameter(name, min, max, defaultValue, visualization, u"dB", TString(u"%.3f"),
                               u"%f");
}

TFilterDeviceParameter* NewMaximizerMsParameter(const char16_t* name, float min, float max,
                                                float defaultValue) {
  return NewMaximizerParameter(name, min, max, defaultValue, TFilterDeviceParameter::kDeviceOnly,
                               u"ms", DefaultFloatDisplayFormat(), u"%g");
}

void SetMaximizerSteps(TFilterDeviceParameter& parameter, float smallStep, float largeStep) {
  // Goes through the converter without a null check, so it may only be called on a parameter whose
  // converter is already set, as the helpers above do.
  parameter.ValueConverter()->SetSteps(smallStep, largeStep);
}

}  // namespace

TString TMaximizerDevice::ClassDisplayName() { return TString(u"Maximizer"); }

TMaximizerDevice::TMaximizerDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpInputGain(NewMaximizerDbParameter(u"Boost", 0.0f, 18.0f, 0.0f,
                                          TFilterDeviceParameter::kDeviceOnly)),
      mpThreshold(NewMaximizerDbParameter(u"Threshold", -60.0f, 0.0f, -0.02f,
                                          TFilterDeviceParameter::kDeviceOnly)),
      mpTransientRelease(NewMaximizerMsParameter(u"Peak Rel.", 1.0f, 160.0f, 1.0f)),
      mpLongTermRelease(NewMaximizerMsParameter(u"Slow Rel.", 60.0f, 400.0f, 80.0f)),
      mpCeiling(NewMaximizerDbParameter(u"Ceiling", -6.0f, 3.0f, 0.0f,
                                        TFilterDeviceParameter::kMixerAndDevice)) {
  // Each parameter has a converter of its own, so steps set on one leave the others alone. The
  // ceiling gets none here and keeps those its converter starts with.
  SetMaximizerSteps(*mpInputGain, 0.2f, 1.0f);
  SetMaximizerSteps(*mpThreshold, 0.2f, 1.0f);
  SetMaximizerSteps(*mpTransientRelease, 0.1f, 1.0f);
  SetMaximizerSteps(*mpLongTermRelease, 0.1f, 1.0f);
  RegisterParameter(mpInputGain.Get(), u"mpInputGain");
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpTransientRelease.Get(), u"mpTransientRelease");
  RegisterParameter(mpLongTermRelease.Get(), u"mpLongTermRelease");
  RegisterParameter(mpCeiling.Get(), u"mpCeiling");
  UpdateElementName();
}

TMaximizerDevice::~TMaximizerDevice() = default;

}  // namespace velmora
