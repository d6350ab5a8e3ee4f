/*
 * Builds the parameters of the chorus and their texts; no audio passes through here. The
 * constructor creates the parameters, gives those whose text differs from the raw value a
 * converter, registers them by name and then observes the filter type. Each change of that type
 * relabels the two filter controls and fires a bang for whoever shows them.
 */
#include "devices/compatibility/ChorusDevice.h"

#include "devices/compatibility/FilterBankDevice.h"
#include "devices/compatibility/ModulationConverters.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

// A stepped choice among twenty values, 0 to 19, starting at 3; the converter shows names from
// filter bank 2's list in place of the number.
TPtr<TFilterDeviceParameter> NewModulationFilterTypeParameter() {
  TPtr<TFilterDeviceParameter> pType = NewCompatibilityParameter(
      u"Filter Type", {0.0f, 19.0f}, 3.0f, TFilterDeviceParameter::kStepped);
  pType->SetValueConverter(
      new TEnumValueConverter<float>(FilterBankTypeNamesFrom(FilterBank2TypeNames())));
  return pType;
}

// No converter is set here, because the text depends on the chosen filter type and
// OnFilterTypeChanged supplies it.
TPtr<TFilterDeviceParameter> NewModulationFilterParameter(const char16_t* name,
                                                          float defaultValue) {
  return NewCompatibilityParameter(name, {0.0f, 127.0f}, defaultValue,
                                   TFilterDeviceParameter::kContinuousParameter);
}

TString TChorusDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TChorusDevice").mName);
}

TString TChorusDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TChorusDevice").mFamily);
}

TChorusDevice::TChorusDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TChorusDevice")),
      mpLfoRate(NewCompatibilityParameter(u"Rate", {0.01f, 10.0f}, 1.0f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpLfoDepth(NewCompatibilityParameter(u"Depth", {0.0f, 1.0f}, 0.4f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpFeedback(NewBipolarCompatibilityParameter(u"Feedback", 0.4f)),
      mpDelay(NewCompatibilityParameter(u"Delay", {0.0f, 1.0f}, 0.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpDryWetMix(NewCompatibilityParameter(u"Dry/Wet", {0.0f, 1.0f}, 0.5f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpPhase(NewCompatibilityParameter(u"Phase", {0.0f, 3.14159274f}, 3.14159274f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpFilterType(NewModulationFilterTypeParameter()),
      mpFilterFreq(NewModulationFilterParameter(u"Filter Freq.", 127.0f)),
      mpFilterResonance(NewModulationFilterParameter(u"Filter Reso.", 0.0f)) {
  mpLfoRate->SetValueConverter(NewModulationConverter({0.01f, 10.0f}, u"Hz", TString(u"%.4f")));
  mpFeedback->SetValueConverter(
      NewModulationConverter({-100.0f, 100.0f}, u"%", DefaultFloatDisplayFormat()));
  // The value is not proportional to the time: the audio side squares it, so 0.5 means 0.5 * 0.5 *
  // 1000 = 250 ms. A plain 0 to 1000 scale would show 500.
  mpDelay->SetValueConverter(new TChorusDelayConverter({0.0f, 1000.0f}, TString(u"ms"), TString()));
  mpDryWetMix->SetValueConverter(
      NewModulationConverter({0.0f, 100.0f}, u"%", DefaultFloatDisplayFormat()));
  // Held in radians but shown in degrees: the upper end, pi, reads 180.
  mpPhase->SetValueConverter(
      NewModulationConverter({0.0f, 180.0f}, u"\u00B0", DefaultFloatDisplayFormat()));
  // The names are literals of their own, so renaming a member leaves them as they are.
  RegisterParameter(mpLfoRate.Get(), u"mpLfoRate");
  RegisterParameter(mpLfoDepth.Get(), u"mpLfoDepth");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  RegisterParameter(mpDryWetMix.Get(), u"mpDryWetMix");
  RegisterParameter(mpPhase.Get(), u"mpPhase");
  RegisterParameter(mpFilterType.Get(), u"mpFilterType");
  RegisterParameter(mpFilterFreq.Get(), u"mpFilterFreq");
  RegisterParameter(mpFilterResonance.Get(), u"mpFilterResonance");
  // The handler takes the attach notification too, which labels the filter controls for the
  // initial type. It dereferences both of them, so they must exist by now.
  mpFilterType->GuiValueObservable().AddObserver(this, &TChorusDevice::OnFilterTypeChanged);
  UpdateElementName();
}

TChorusDevice::~TChorusDevice() = default;

void TChorusDevice::OnFilterTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  RelabelFilterBank2Parameters(*mpFilterFreq, *mpFilterResonance,
                               mpFilterType->GuiValueObservable().Value());
  // Fires after the relabelling, so that listeners read the new names and not the old ones.
  mRelabelBang.NotifyChange();
}

}  // namespace velmora
