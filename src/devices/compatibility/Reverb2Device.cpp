/*
 * Builds the document side of a reverb: five ranged parameters and one plain int for the density.
 * The constructor creates the parameters, gives those shown in ms or Hz a converter for their
 * text, then registers them with the base. Converters shape the text, while TReverb2DspDevice
 * receives the stored values in their own units. Legacy documents can set the density through
 * ReadLegacyExtrasChunk.
 */
#include "devices/compatibility/Reverb2Device.h"

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// Texts are printed without decimals, so 12.4 reads as 12; typed text goes through
// FloatFormatString() instead.
TPtr<TValueConverter<float>> NewReverb2Converter(float displayMin, float displayMax,
                                                 const char16_t* unit) {
  return TPtr<TValueConverter<float>>(
      new TValueConverter<float>(TRange<float>{displayMin, displayMax}, TString(unit), TString(),
                                 TString(u"%.0f"), FloatFormatString()));
}

}  // namespace

// Reads the same table row the constructor hands to the base, so the name can be had without an
// instance.
TString TReverb2Device::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TReverb2Device").mName);
}

TString TReverb2Device::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TReverb2Device").mFamily);
}

TReverb2Device::TReverb2Device()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TReverb2Device")),
      mpReverbTime(NewCompatibilityParameter(u"Duration", {1.0f, 99.0f}, 15.0f,
                                             TFilterDeviceParameter::kContinuousParameter)),
      mpLPFilter(NewCompatibilityParameter(u"LP Filter", {10.0f, 4999.0f}, 4000.0f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpPreDelay(NewCompatibilityParameter(u"Predelay", {0.0f, 249.0f}, 10.0f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpDryMix(NewCompatibilityParameter(u"Dry Mix", {0.0f, 1.0f}, 1.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpSend(NewCompatibilityParameter(u"Wet Mix", {0.0f, 1.0f}, 0.4f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mQualitySetup(1) {
  // The stored 1 .. 99 is shown as 100 .. 10000 ms, so the number in a document is not the one on
  // screen.
  TPtr<TValueConverter<float>> pDuration = NewReverb2Converter(100.0f, 10000.0f, u"ms");
  pDuration->SetSteps(10.0f, 100.0f);
  mpReverbTime->SetValueConverter(pDuration.Get());
  mpLPFilter->SetValueConverter(NewReverb2Converter(10.0f, 4999.0f, u"Hz"));
  TPtr<TValueConverter<float>> pPreDelay = NewReverb2Converter(0.0f, 250.0f, u"ms");
  pPreDelay->SetSteps(1.0f, 10.0f);
  mpPreDelay->SetValueConverter(pPreDelay.Get());
  RegisterParameter(mpReverbTime.Get(), u"mpReverbTime");
  RegisterParameter(mpLPFilter.Get(), u"mpLPFilter");
  RegisterParameter(mpPreDelay.Get(), u"mpPreDelay");
  RegisterParameter(mpDryMix.Get(), u"mpDryMix");
  RegisterParameter(mpSend.Get(), u"mpSend");
  // The density is no parameter, so it is declared as a member here to be written with the
  // document and undone.
  VELMORA_ADD_MEMBER(mQualitySetup, kMemberWritten | kMemberUndoable);
  ObserveParameterValue(mQualitySetup);
  UpdateElementName();
}

TReverb2Device::~TReverb2Device() = default;

void TReverb2Device::ReadLegacyExtrasChunk(TFile& file) {
  if (ReadAndMatchChunkTag("AReverb2DocumentExtras00", file)) {
    // TReverb2DspDevice observes this member, so the density reaches the cores through
    // OnQualityChanged.
    mQualitySetup = ReadLegacyChunkInt(file);
  }
}

}  // namespace velmora
