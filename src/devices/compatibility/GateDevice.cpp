/*
 * Sets up the gate's five parameters with their ranges, defaults and value displays, and fills
 * them from the older chunk layout. The constructor creates the parameters, attaches the
 * converters, registers each parameter under its member name and then updates the element's name.
 * Levels are kept as linear gains and times as milliseconds; the audio side turns both into its
 * own units.
 */
#include "devices/compatibility/GateDevice.h"

#include <cmath>

#include "foundation/text/AudioValueConverters.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// Serves the three time parameters, which differ only in the display range. Each caller passes the
// same bounds as its parameter's own range, so the two must be changed together.
TPtr<TValueConverter<float>> NewGateTimeConverter(float displayMin, float displayMax) {
  TPtr<TValueConverter<float>> pConverter(
      new TValueConverter<float>(TRange<float>{displayMin, displayMax}, TString(u"ms"), TString(),
                                 TString(u"%.1f"), TString(u"%g")));
  pConverter->SetSteps(1.0f, 10.0f);
  return pConverter;
}

}  // namespace

// Computes 10^(decibels / 20) through the natural logarithm: -6 gives about 0.501 and -36, the
// default threshold, about 0.0158.
float GateDecibelsToGain(double decibels) {
  return float(std::exp(std::log(10.0) * 0.05 * decibels));
}

TString TGateDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TGateDevice").mName);
}

TString TGateDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TGateDevice").mFamily);
}

TGateDevice::TGateDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TGateDevice")),
      mpThreshold(NewCompatibilityParameter(u"Threshold", {0.0f, 1.0f}, GateDecibelsToGain(-36.0),
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpAttackInMs(NewCompatibilityParameter(u"Attack", {1.0f, 200.0f}, 5.0f,
                                             TFilterDeviceParameter::kContinuousParameter)),
      mpHoldInMs(NewCompatibilityParameter(u"Hold", {0.0f, 250.0f}, 20.0f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpReleaseInMs(NewCompatibilityParameter(u"Release", {5.0f, 1500.0f}, 200.0f,
                                              TFilterDeviceParameter::kContinuousParameter)),
      mpGatedVolume(NewCompatibilityParameter(u"Floor Vol.", {0.0f, 1.0f}, 0.0f,
                                              TFilterDeviceParameter::kContinuousParameter)) {
  // The threshold's converter is built with about 0.501 as its upper gain, while the floor
  // volume's gets 1, although both parameters run from 0 to 1.
  mpThreshold->SetValueConverter(new TVolumeValueConverter(0.0f, GateDecibelsToGain(-6.0)));
  mpAttackInMs->SetValueConverter(NewGateTimeConverter(1.0f, 200.0f));
  mpHoldInMs->SetValueConverter(NewGateTimeConverter(0.0f, 250.0f));
  mpReleaseInMs->SetValueConverter(NewGateTimeConverter(5.0f, 1500.0f));
  mpGatedVolume->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpAttackInMs.Get(), u"mpAttackInMs");
  RegisterParameter(mpHoldInMs.Get(), u"mpHoldInMs");
  RegisterParameter(mpReleaseInMs.Get(), u"mpReleaseInMs");
  RegisterParameter(mpGatedVolume.Get(), u"mpGatedVolume");
  UpdateElementName();
}

TGateDevice::~TGateDevice() = default;

// The layout has no tags, so the order and width of these reads are the format. Release comes
// before hold here, unlike in the registration order, and attack and release are whole
// milliseconds while hold is a float.
void TGateDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  const float threshold = ReadLegacyChunkFloat(file);
  const int32_t attack = ReadLegacyChunkInt(file);
  const int32_t release = ReadLegacyChunkInt(file);
  const float hold = ReadLegacyChunkFloat(file);
  const float floor = ReadLegacyChunkFloat(file);
  SetIsActive(active != 0);
  SetFromLegacyChunkUnclamped(*mpGatedVolume, floor);
  SetFromLegacyChunkUnclamped(*mpThreshold, threshold);
  SetFromLegacyChunkUnclamped(*mpAttackInMs, float(attack));
  SetFromLegacyChunkUnclamped(*mpReleaseInMs, float(release));
  SetFromLegacyChunkUnclamped(*mpHoldInMs, hold);
}

}  // namespace velmora
