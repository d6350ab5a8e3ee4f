/*
 * Builds the parameters of the "Flanger 2" effect on top of the shared base for LFO effects with a
 * filter. The constructor creates seven parameters of its own, registers them under their member
 * names and then lets the base finish the filter section.
 */
#include "devices/modulation_character/Flanger2Device.h"

#include "model/devices/ParameterConverters.h"

namespace velmora {

TString TFlanger2Device::ClassDisplayName() { return TString(u"Flanger 2"); }
TString TFlanger2Device::ClassFamilyName() { return DeviceNameStringFlanger(); }

TFlanger2Device::TFlanger2Device()
    : TFilteredLfoEffectDevice(ClassDisplayName(), ClassFamilyName()),
      mpAmount(NewSignedPercentParameter(TString(u"Amount"), 1.0f)),
      mpRate(NewLfoRateParameter(1.5f, 0.2f, 0.000001f)),
      mpAmplitude(new TFilterDeviceParameter(TString(u"Amplitude"), TRange<float>{0.0f, 80.0f},
                                             80.0f, TFilterDeviceParameter::kContinuousParameter, 0,
                                             TFilterDeviceParameter::kDeviceOnly)),
      mpFeedBack(NewSignedPercentParameter(TString(u"Feedback"), 0.0f)),
      mpDelay(new TFilterDeviceParameter(TString(u"Delay"), TRange<float>{0.0f, 1.0f}, 0.01f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpDephase(NewLfoPhaseParameter(0.0f)),
      mpReset(NewLfoResetParameter()) {
  // The stored value stays within 0 .. 1. The audio side squares it and multiplies by 100 to get
  // milliseconds, so 0.5 means 25 ms and the default 0.01 means 0.01 ms; the range given here has
  // to agree with that factor.
  mpDelay->SetValueConverter(new TFlanger2DelayConverter(TRange<float>{0.0f, 100.0f}));
  RegisterParameter(mpAmount.Get(), u"mpAmount");
  RegisterParameter(mpRate.Get(), u"mpRate");
  RegisterParameter(mpAmplitude.Get(), u"mpAmplitude");
  RegisterParameter(mpFeedBack.Get(), u"mpFeedBack");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  RegisterParameter(mpDephase.Get(), u"mpDephase");
  RegisterParameter(mpReset.Get(), u"mpReset");
  // Called after the parameters above, so whatever the base adds for the filter follows them.
  FinishFilterSection();
}

TFlanger2Device::~TFlanger2Device() = default;

}  // namespace velmora
