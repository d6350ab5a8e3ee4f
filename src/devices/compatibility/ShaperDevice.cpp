/*
 * Builds the document side of a per-sample compressor and reads its older chunk. The constructor
 * makes five parameters, gives four of them converters for their text and registers them all with
 * the base. ReadLegacyChunk takes the fields in file order and then writes them to the same
 * parameters without clamping, so values beyond the ranges can reach TShaperDspDevice, which holds
 * its divisors to at least 1.
 */
#include "devices/compatibility/ShaperDevice.h"

#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// Builds a converter and sets its steps before anyone else holds it. The display and parse formats
// are separate because the times print whole numbers but are parsed with "%f".
TPtr<TValueConverter<float>> NewShaperConverter(float displayMin, float displayMax,
                                                const char16_t* unit, const TString& displayFormat,
                                                const TString& parseFormat, float smallStep,
                                                float largeStep) {
  TPtr<TValueConverter<float>> pConverter(new TValueConverter<float>(
      TRange<float>{displayMin, displayMax}, TString(unit), TString(), displayFormat, parseFormat));
  pConverter->SetSteps(smallStep, largeStep);
  return pConverter;
}

}  // namespace

TString TShaperDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TShaperDevice").mName);
}

TString TShaperDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TShaperDevice").mFamily);
}

// The defaults here equal the initial values of the fields in TShaperDspDevice, so change both
// together.
TShaperDevice::TShaperDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TShaperDevice")),
      mpThreshold(NewCompatibilityParameter(u"Threshold", {1.0f, 16383.0f}, 8384.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpRatio(NewCompatibilityParameter(u"Ratio", {1.0f, 16.0f}, 3.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpAttack(NewCompatibilityParameter(u"Attack", {4.0f, 8820.0f}, 1000.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpRelease(NewCompatibilityParameter(u"Release", {1323.0f, 132300.0f}, 100000.0f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpGain(NewCompatibilityParameter(u"Gain", {0.0f, 4.0f}, 1.3f,
                                       TFilterDeviceParameter::kContinuousParameter)) {
  mpRatio->SetValueConverter(NewShaperConverter(1.0f, 16.0f, u"", DefaultFloatDisplayFormat(),
                                                FloatFormatString(), 1.0f, 2.0f));
  // The times count samples; their texts have always said "ms".
  mpAttack->SetValueConverter(
      NewShaperConverter(4.0f, 8820.0f, u"ms", TString(u"%.0f"), TString(u"%f"), 10.0f, 100.0f));
  mpRelease->SetValueConverter(NewShaperConverter(1323.0f, 132300.0f, u"ms", TString(u"%.0f"),
                                                  TString(u"%f"), 100.0f, 1000.0f));
  // The gain is a linear factor up to 4; this converter turns it into volume text, and the stored
  // 1.3 stays a factor.
  mpGain->SetValueConverter(new TVolumeValueConverter(0.0f, 4.0f));
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpRatio.Get(), u"mpRatio");
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpGain.Get(), u"mpGain");
  UpdateElementName();
}

TShaperDevice::~TShaperDevice() = default;

// The fields have no tags or lengths, so the order of the reads is the format: two bytes, int,
// float, two ints, float. Swapping two reads would shift or mix up the values after them.
void TShaperDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  // This byte is not used, but it has to be consumed for the threshold to start at the right
  // place.
  ReadLegacyChunkByte(file);
  const int32_t threshold = ReadLegacyChunkInt(file);
  const float ratio = ReadLegacyChunkFloat(file);
  const int32_t attack = ReadLegacyChunkInt(file);
  const int32_t release = ReadLegacyChunkInt(file);
  const float gain = ReadLegacyChunkFloat(file);
  // Any nonzero byte counts as active.
  SetIsActive(active != 0);
  // Values go in as the file has them, even outside the parameter's range. A release of 0, for
  // example, is kept in the model, and the audio side works with 1.
  SetFromLegacyChunkUnclamped(*mpGain, gain);
  SetFromLegacyChunkUnclamped(*mpRelease, float(release));
  SetFromLegacyChunkUnclamped(*mpAttack, float(attack));
  SetFromLegacyChunkUnclamped(*mpRatio, ratio);
  SetFromLegacyChunkUnclamped(*mpThreshold, float(threshold));
}

}  // namespace velmora
