/*
 * Builds the chorus's seven own parameters and registers them next to the filter section its base
 * class brings. No sound is handled here: the audio side observes these parameters and turns their
 * values into ramps, LFO settings and delay times. The constructor creates the parameters, gives
 * the delay its converter, registers them under their member names and finishes the filter section
 * last.
 */
#include "devices/modulation_character/Chorus2Device.h"

#include "model/devices/ParameterConverters.h"

namespace velmora {

TString TChorus2Device::ClassDisplayName() { return TString(u"Chorus 2"); }
TString TChorus2Device::ClassFamilyName() { return DeviceNameStringChorus(); }

TChorus2Device::TChorus2Device()
    : TFilteredLfoEffectDevice(ClassDisplayName(), ClassFamilyName()),
      mpRate(NewLfoRateParameter(10.0f, 1.0f)),
      mpDepth(new TFilterDeviceParameter(TString(u"Depth"), TRange<float>{0.0f, 1.0f}, 0.4f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpFeedback(NewSignedPercentParameter(TString(u"Feedback"), 0.0f)),
      mpDelay(new TFilterDeviceParameter(TString(u"Delay"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpDryWetMix(new TFilterDeviceParameter(TString(u"Dry/Wet"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                             TFilterDeviceParameter::kContinuousParameter, 0,
                                             TFilterDeviceParameter::kDeviceOnly)),
      mpDephase(NewLfoPhaseParameter(3.1415927f)),
      mpReset(NewLfoResetParameter()) {
  // The stored value stays 0 to 1 and the audio side computes value x value x 100 ms from it, so
  // this range has to agree with that 100: a stored 0.5 sounds as 25 ms.
  mpDelay->SetValueConverter(new TChorus2DelayConverter(TRange<float>{0.0f, 100.0f}));
  RegisterParameter(mpRate.Get(), u"mpRate");
  RegisterParameter(mpDepth.Get(), u"mpDepth");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  RegisterParameter(mpDryWetMix.Get(), u"mpDryWetMix");
  RegisterParameter(mpDephase.Get(), u"mpDephase");
  RegisterParameter(mpReset.Get(), u"mpReset");
  FinishFilterSection();
}

TChorus2Device::~TChorus2Device() = default;

}  // namespace velmora
