/*
 * Describes the Distortion to the document side: its names, its six parameters with their ranges
 * and defaults, and the reading of its old chunk. The names come from the device's row in the
 * shared table. The audio side observes these parameters and does the sound, so nothing is
 * computed here.
 */
#include "devices/compatibility/DistortionDevice.h"

#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TDistortionDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TDistortionDevice").mName);
}

TString TDistortionDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TDistortionDevice").mFamily);
}

// The defaults match the initial values in TDistortionSettings, so model and audio side start out
// alike; change them together. The default wet mix of 13 is about a tenth of the full 128.
TDistortionDevice::TDistortionDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TDistortionDevice")),
      mpThreshold(NewCompatibilityParameter(u"Threshold", {0.0f, 32768.0f}, 5000.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpLpOrClamp(NewCompatibilityParameter(u"LP/Clamp", {0.0f, 32768.0f}, 16000.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpWetOut(NewCompatibilityParameter(u"Wet Mix", {0.0f, 128.0f}, 13.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpDryOut(NewCompatibilityParameter(u"Dry Mix", {0.0f, 128.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpGateOrFilter(NewCompatibilityParameter(u"Gate/Filter", {0.0f, 1.0f}, 0.0f,
                                               TFilterDeviceParameter::kSwitch)),
      mpType(
          NewCompatibilityParameter(u"Type", {0.0f, 1.0f}, 1.0f, TFilterDeviceParameter::kSwitch)) {
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpLpOrClamp.Get(), u"mpLpOrClamp");
  RegisterParameter(mpWetOut.Get(), u"mpWetOut");
  RegisterParameter(mpDryOut.Get(), u"mpDryOut");
  RegisterParameter(mpGateOrFilter.Get(), u"mpGateOrFilter");
  RegisterParameter(mpType.Get(), u"mpType");
  UpdateElementName();
}

TDistortionDevice::~TDistortionDevice() = default;

// The reads must keep this order, as each one takes the next bytes of the chunk. They all come
// before the first setter, and type precedes threshold although it was registered last.
void TDistortionDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  // The byte is taken as signed, so 255 becomes type -1, which the audio side treats as type 0.
  const int8_t type = int8_t(ReadLegacyChunkByte(file));
  const float threshold = ReadLegacyChunkFloat(file);
  const float lpOrClamp = ReadLegacyChunkFloat(file);
  const uint8_t gateOrFilter = ReadLegacyChunkByte(file);
  const int32_t wet = ReadLegacyChunkInt(file);
  const int32_t dry = ReadLegacyChunkInt(file);
  SetIsActive(active != 0);
  mpType->SetValue(float(type));
  SetFromLegacyChunkUnclamped(*mpThreshold, threshold);
  SetFromLegacyChunkUnclamped(*mpLpOrClamp, lpOrClamp);
  mpGateOrFilter->SetValue(float(gateOrFilter));
  mpWetOut->SetValue(float(wet));
  mpDryOut->SetValue(float(dry));
}

}  // namespace velmora
