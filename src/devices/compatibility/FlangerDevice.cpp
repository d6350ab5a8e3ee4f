/*
 * Sets up the flanger's document side: nine parameters, their display converters and the reading
 * of older binary chunks. A change of filter type relabels the two filter controls and then
 * signals listeners. Chunk data goes into locals in stream order, is then set on the parameters,
 * and the rate is rescaled at the end.
 */
#include "devices/compatibility/FlangerDevice.h"

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ModulationConverters.h"
#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TFlangerDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TFlangerDevice").mName);
}

TString TFlangerDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TFlangerDevice").mFamily);
}

TFlangerDevice::TFlangerDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TFlangerDevice")),
      mpAmount(NewBipolarCompatibilityParameter(u"Amount", -1.0f)),
      mpRate(NewCompatibilityParameter(u"Rate", {0.000001f, 1.5f}, 1.0f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mpAmplitude(NewCompatibilityParameter(u"Amplitude", {0.0f, 0.04f}, 0.04f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpFeedBack(NewBipolarCompatibilityParameter(u"Feedback", 0.5f)),
      mpDelay(NewCompatibilityParameter(u"Delay", {0.0f, 100.0f}, 1.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpDephase(NewCompatibilityParameter(u"Phase", {0.0f, 3.1415927f}, 0.7853982f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpFilterType(NewModulationFilterTypeParameter()),
      mpFilterFreq(NewModulationFilterParameter(u"Filter Freq.", 127.0f)),
      mpFilterResonance(NewModulationFilterParameter(u"Filter Reso.", 0.0f)) {
  mpAmount->SetValueConverter(
      NewModulationConverter({-100.0f, 100.0f}, u"%", DefaultFloatDisplayFormat()));
  mpRate->SetValueConverter(NewModulationConverter({0.000001f, 1.5f}, u"Hz", TString(u"%.4f")));
  mpFeedBack->SetValueConverter(
      NewModulationConverter({-100.0f, 100.0f}, u"%", DefaultFloatDisplayFormat()));
  mpDelay->SetValueConverter(
      NewModulationConverter({0.0f, 100.0f}, u"ms", TString(u"%.2f"), 1.0f, 10.0f));
  // The value is an angle in radians shown in degrees: 0 .. 3.1415927 appears as 0 .. 180, so the
  // default 0.7853982 reads 45.
  mpDephase->SetValueConverter(
      NewModulationConverter({0.0f, 180.0f}, u"\u00B0", DefaultFloatDisplayFormat()));
  RegisterParameter(mpAmount.Get(), u"mpAmount");
  RegisterParameter(mpRate.Get(), u"mpRate");
  RegisterParameter(mpAmplitude.Get(), u"mpAmplitude");
  RegisterParameter(mpFeedBack.Get(), u"mpFeedBack");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  RegisterParameter(mpDephase.Get(), u"mpDephase");
  RegisterParameter(mpFilterType.Get(), u"mpFilterType");
  RegisterParameter(mpFilterFreq.Get(), u"mpFilterFreq");
  RegisterParameter(mpFilterResonance.Get(), u"mpFilterResonance");
  mpFilterType->GuiValueObservable().AddObserver(this, &TFlangerDevice::OnFilterTypeChanged);
  UpdateElementName();
}

TFlangerDevice::~TFlangerDevice() = default;

void TFlangerDevice::OnFilterTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The attach notification counts too, so the labels can follow the type already set and not just
  // later changes. Other kinds are ignored.
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  RelabelFilterBank2Parameters(*mpFilterFreq, *mpFilterResonance,
                               mpFilterType->GuiValueObservable().Value());
  // Signalled after the relabelling, so a listener that reads the names gets the new ones.
  mRelabelBang.NotifyChange();
}

void TFlangerDevice::ReadLegacyChunk(TFile& file) {
  // The tag decides just how the delay field is read; the other fields have the same order and
  // size in both layouts.
  const bool tagged = ReadAndMatchChunkTag("Flanger01", file);
  const uint8_t active = ReadLegacyChunkByte(file);
  const float amount = ReadLegacyChunkFloat(file);
  // Four bytes lie between amount and rate. They have to be consumed, or each later field would be
  // read from the wrong offset.
  SkipLegacyChunkBytes(file, 4);
  const float rate = ReadLegacyChunkFloat(file);
  const float amplitude = ReadLegacyChunkFloat(file);
  const float feedback = ReadLegacyChunkFloat(file);
  float delay = 0.0f;
  if (tagged) {
    delay = ReadLegacyChunkFloat(file);
  } else {
    // Frames at 44.1 kHz, held to the parameter's range.
    delay = float(ReadLegacyChunkInt(file)) * 0.022675738f;
    delay = delay > 100.0f ? 100.0f : (delay >= 0.0f ? delay : 0.0f);
  }
  const float phase = ReadLegacyChunkFloat(file);
  SetIsActive(active != 0);
  // From here on the stream is no longer read. A tagged delay arrives as stored, while a converted
  // one has been limited above.
  SetFromLegacyChunkUnclamped(*mpAmount, amount);
  SetFromLegacyChunkUnclamped(*mpDephase, phase);
  SetFromLegacyChunkUnclamped(*mpRate, rate);
  SetFromLegacyChunkUnclamped(*mpAmplitude, amplitude);
  SetFromLegacyChunkUnclamped(*mpFeedBack, feedback);
  SetFromLegacyChunkUnclamped(*mpDelay, delay);
  // The older files kept the rate on another scale.
  const float converted = mpRate->Value() * 1.5f * 7365.5288f;
  // The conversion reads the parameter back, so it has to follow the setting of the rate, and it
  // runs for both layouts. The factors make about 11048.3: a stored 0.00005 becomes about 0.55,
  // and anything above roughly 0.000136 ends at 1.5.
  mpRate->SetValue(converted > 1.5f ? 1.5f : converted);
}

}  // namespace velmora
