/*
 * Builds the seven parameters of the phaser and reads their older stored form. The constructor
 * sets ranges and start values, gives five of the parameters a converter and registers each under
 * its member name. The sweep limits are crossed: mpCeilling holds the low end and mpFloor the high
 * end, and their display names are swapped to match. Code that touches either limit has to go by
 * this role, not by the member name.
 */
#include "devices/compatibility/PhaserDevice.h"

#include "devices/compatibility/ModulationConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// Each call makes a new converter, so the two limits do not share one.
TPtr<TValueConverter<float>> NewPhaserFrequencyConverter() {
  return NewModulationConverter({20.0f, 20000.0f}, u"Hz", TString(u"%.0f"), 10.0f, 100.0f);
}

}  // namespace

TString TPhaserDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TPhaserDevice").mName);
}

TString TPhaserDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TPhaserDevice").mFamily);
}

TPhaserDevice::TPhaserDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TPhaserDevice")),
      mpCeilling(NewCompatibilityParameter(u"Ceiling", {20.0f, 20000.0f}, 20.0f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpFloor(NewCompatibilityParameter(u"Floor", {20.0f, 20000.0f}, 2000.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpLFORate(NewCompatibilityParameter(u"LFO Rate", {0.01f, 4.0f}, 0.5f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpDepth(NewCompatibilityParameter(u"Depth", {0.0f, 8.0f}, 4.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpFeedback(NewCompatibilityParameter(u"Feedback", {0.0f, 1.0f}, 0.7f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpPhase(NewCompatibilityParameter(u"Phase", {0.0f, 6.28318f}, 3.14159f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpStages(NewCompatibilityParameter(u"Stages", {1.0f, 24.0f}, 6.0f,
                                         TFilterDeviceParameter::kStepped)) {
  mpCeilling->SetValueConverter(NewPhaserFrequencyConverter());
  // Overrides the construction name "Ceiling" for display only; the registered name below stays
  // mpCeilling.
  mpCeilling->DisplayNameObservable() = TString(u"Floor");
  mpFloor->SetValueConverter(NewPhaserFrequencyConverter());
  mpFloor->DisplayNameObservable() = TString(u"Ceiling");
  mpLFORate->SetValueConverter(NewModulationConverter({0.01f, 4.0f}, u"Hz", TString(u"%.4f")));
  // The value is held in radians and shown in degrees: the start value 3.14159 of 6.28318 reads as
  // 180.
  mpPhase->SetValueConverter(
      NewModulationConverter({0.0f, 360.0f}, u"\u00B0", DefaultFloatDisplayFormat()));
  // The format prints no decimals, which suits a stepped count.
  mpStages->SetValueConverter(NewModulationConverter({1.0f, 24.0f}, u"", TString(u"%.f")));
  // These strings are the member names that stored documents use, so they must keep their spelling
  // even where it differs from the display name.
  RegisterParameter(mpCeilling.Get(), u"mpCeilling");
  RegisterParameter(mpFloor.Get(), u"mpFloor");
  RegisterParameter(mpLFORate.Get(), u"mpLFORate");
  RegisterParameter(mpDepth.Get(), u"mpDepth");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpPhase.Get(), u"mpPhase");
  RegisterParameter(mpStages.Get(), u"mpStages");
  UpdateElementName();
}

TPhaserDevice::~TPhaserDevice() = default;

void TPhaserDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  // The phase is stored right after the active byte, ahead of the sweep limits, although it is
  // applied last. The reads must keep this order because the layout has no tags to find a field
  // by.
  const float phase = ReadLegacyChunkFloat(file);
  const int32_t low = ReadLegacyChunkInt(file);
  const int32_t high = ReadLegacyChunkInt(file);
  const float rate = ReadLegacyChunkFloat(file);
  const float depth = ReadLegacyChunkFloat(file);
  const float feedback = ReadLegacyChunkFloat(file);
  SetIsActive(active != 0);
  // The limits are stored as integers, low end first, so the first one belongs to mpCeilling and
  // the second to mpFloor.
  mpCeilling->SetValue(float(low));
  mpFloor->SetValue(float(high));
  SetFromLegacyChunkUnclamped(*mpLFORate, rate);
  SetFromLegacyChunkUnclamped(*mpDepth, depth);
  SetFromLegacyChunkUnclamped(*mpFeedback, feedback);
  SetFromLegacyChunkUnclamped(*mpPhase, phase);
}

}  // namespace velmora
