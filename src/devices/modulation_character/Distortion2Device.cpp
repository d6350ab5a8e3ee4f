/*
 * Creates the distortion's five parameters and its oversampling switch, and attaches the
 * converters that present their values as text. The audio side observes all six and does the
 * shaping. The type parameter's steps, its list of names and the shape enum share one numbering,
 * which has to be kept in step.
 */
#include "devices/modulation_character/Distortion2Device.h"

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr int kDistortionOptionFlags = kMemberWritten | kMemberUndoable;

// Shared form of the four 0 to 1 controls; the type parameter is built separately because it needs
// the range 0 to 3.
TFilterDeviceParameter* NewDistortionParameter(const char16_t* name, float value, int kind,
                                               int centred = 0) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, 1.0f}, value, kind, centred,
                                    TFilterDeviceParameter::kDeviceOnly);
}

}  // namespace

TString TDistortion2Device::ClassDisplayName() { return TString(u"Distortion 2"); }
TString TDistortion2Device::ClassFamilyName() { return TString(u"Distortion"); }

TDistortion2Device::TDistortion2Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpType(new TFilterDeviceParameter(TString(u"Type"), TRange<float>{0.0f, 3.0f}, 0.0f,
                                        TFilterDeviceParameter::kStepped, 0,
                                        TFilterDeviceParameter::kDeviceOnly)),
      mpDrive(NewDistortionParameter(u"Drive", 0.0f, TFilterDeviceParameter::kContinuousParameter)),
      mpTone(
          NewDistortionParameter(u"Tone", 0.5f, TFilterDeviceParameter::kContinuousParameter, 1)),
      mpWetOut(
          NewDistortionParameter(u"Wet Mix", 1.0f, TFilterDeviceParameter::kContinuousParameter)),
      mpDryOut(
          NewDistortionParameter(u"Dry Mix", 0.0f, TFilterDeviceParameter::kContinuousParameter)),
      mOversample(false) {
  TList<TString> shapes;
  // The position in this list is the stored value: 0 Razor, 1 Shape, 2 Fold, 3 Shift. Reordering
  // it would put wrong names on the curves.
  for (const char16_t* name : {u"Razor", u"Shape", u"Fold", u"Shift"}) shapes.Append(TString(name));
  mpType->SetValueConverter(new TEnumValueConverter<float>(shapes));
  // The middle position, 0.5, lies at the centre of this range, where the audio side computes 16 x
  // 0.5 - 8 = 0 dB.
  mpTone->SetValueConverter(
      new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  mpWetOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpDryOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpDrive.Get(), u"mpDrive");
  RegisterParameter(mpTone.Get(), u"mpTone");
  RegisterParameter(mpWetOut.Get(), u"mpWetOut");
  RegisterParameter(mpDryOut.Get(), u"mpDryOut");
  // A plain member, not a parameter, so it has its own flags for writing and undo, and the audio
  // side observes it directly.
  VELMORA_ADD_MEMBER(mOversample, kDistortionOptionFlags);
  UpdateElementName();
}

TDistortion2Device::~TDistortion2Device() = default;

}  // namespace velmora
