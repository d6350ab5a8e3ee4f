/*
 * Builds the comb filter's parameters: the constructor creates them, gives each a converter for
 * its text and registers it by name. The values stay in the parameters' own scales; the audio side
 * turns them into a delay in frames, a loop gain and a glide step.
 */
#include "devices/compatibility/CombDevice.h"

#include "foundation/text/AudioValueConverters.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

TString TCombDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TCombDevice").mName);
}

TString TCombDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TCombDevice").mFamily);
}

TCombDevice::TCombDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TCombDevice")),
      mpFrequency(NewCompatibilityParameter(u"Frequency", {0.0f, 1.0f}, 0.2f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpFeedback(NewBipolarCompatibilityParameter(u"Feedback", 0.75f)),
      mpInertia(NewCompatibilityParameter(u"Inertia", {1.0f / 16384.0f, 1.0f / 64.0f}, 1.0f / 64.0f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpWetOut(NewCompatibilityParameter(u"Wet Mix", {0.0f, 1.0f}, 1.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpDryOut(NewCompatibilityParameter(u"Dry Mix", {0.0f, 1.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter)) {
  mpFrequency->SetValueConverter(new TCombFrequencyValueConverter());
  // The text runs to 100 %, while the audio side still scales the value by 0.92 before it enters
  // the loop.
  mpFeedback->SetValueConverter(new TValueConverter<float>(
      TRange<float>{-100.0f, 100.0f}, TString(u"%"), TString(), TString(u"%.3f"), TString(u"%f")));
  // A larger value glides faster, not slower: the audio side derives the ramp step from it, and
  // the default at the top of the range gives the largest step, 1/64.
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  mpWetOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpDryOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpFrequency.Get(), u"mpFrequency");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  RegisterParameter(mpWetOut.Get(), u"mpWetOut");
  RegisterParameter(mpDryOut.Get(), u"mpDryOut");
  UpdateElementName();
}

TCombDevice::~TCombDevice() = default;

}  // namespace velmora
