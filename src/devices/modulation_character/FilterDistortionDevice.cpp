/*
 * Builds the parameters of the "Scream Filter" effect: a stepped filter type, three continuous
 * controls over 0 .. 1, an inertia value and a plain oversampling switch. The constructor creates
 * the parameters, gives three of them value converters and registers all five under their member
 * names; the switch is added as a member, not as a parameter. No audio is processed here: the
 * audio side observes these objects.
 */
#include "devices/modulation_character/FilterDistortionDevice.h"

#include "document/nodes/SerializableProxy.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr int kScreamOptionFlags = kMemberWritten | kMemberUndoable;
// Upper limit and default of the inertia at once, so a new device starts with the fastest glide.
constexpr float kInstantInertia = 1.0f / 64.0f;

// Serves the controls that share the range 0 .. 1; type and inertia are built separately, one
// being stepped and the other having its own limits.
TFilterDeviceParameter* NewScreamParameter(const char16_t* name, float value) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, 1.0f}, value,
                                    TFilterDeviceParameter::kContinuousParameter, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

}  // namespace

TString TFilterDistortionDevice::ClassDisplayName() { return TString(u"Scream Filter"); }

TFilterDistortionDevice::TFilterDistortionDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpFilterType(new TFilterDeviceParameter(TString(u"Type"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                              TFilterDeviceParameter::kStepped, 0,
                                              TFilterDeviceParameter::kDeviceOnly)),
      mpDrive(NewScreamParameter(u"Distortion", 0.0f)),
      mpCutoff(NewScreamParameter(u"Cutoff", 1.0f)),
      mpResonance(NewScreamParameter(u"Resonance", 0.0f)),
      mpInertia(new TFilterDeviceParameter(
          TString(u"Inertia"), TRange<float>{1.0f / 16384.0f, kInstantInertia}, kInstantInertia,
          TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly)),
      mOversample(false) {
  // The names must keep the order of TFilterType, index 0 for kLowPass and 1 for kHighPass, since
  // the audio side compares with these numbers.
  TList<TString> types;
  types.Append(TString(u"LowPass"));
  types.Append(TString(u"HighPass"));
  mpFilterType->SetValueConverter(new TEnumValueConverter<float>(types));
  mpCutoff->SetValueConverter(new TFilterDistortionCutoffConverter());
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  RegisterParameter(mpFilterType.Get(), u"mpFilterType");
  RegisterParameter(mpDrive.Get(), u"mpDrive");
  RegisterParameter(mpCutoff.Get(), u"mpCutoff");
  RegisterParameter(mpResonance.Get(), u"mpResonance");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  VELMORA_ADD_MEMBER(mOversample, kScreamOptionFlags);
  UpdateElementName();
}

TFilterDistortionDevice::~TFilterDistortionDevice() = default;

}  // namespace velmora
