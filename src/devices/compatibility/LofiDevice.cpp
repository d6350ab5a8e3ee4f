/*
 * Sets up the six parameters of the bit and rate reducer and fills them from the older chunk
 * layout. The constructor creates them, gives three of them a value converter, registers each
 * under its member name and then updates the element's name. By default the output is fully wet,
 * at 8 bits and without noise.
 */
#include "devices/compatibility/LofiDevice.h"

#include "devices/compatibility/ModulationConverters.h"
#include "foundation/text/AudioValueConverters.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TLofiDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TLofiDevice").mName);
}

TString TLofiDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TLofiDevice").mFamily);
}

TLofiDevice::TLofiDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TLofiDevice")),
      mpBitCrunsh(NewCompatibilityParameter(u"Bit Crunch", {0.0f, 16.0f}, 8.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpQuality(NewCompatibilityParameter(u"Quality", {0.0f, 1.0f}, 0.5f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpNoise(NewCompatibilityParameter(u"Noise", {0.0f, 100.0f}, 0.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpWetOut(NewCompatibilityParameter(u"Wet Mix", {0.0f, 100.0f}, 100.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpDryOut(NewCompatibilityParameter(u"Dry Mix", {0.0f, 100.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpInterpolate(NewCompatibilityParameter(u"Smooth", {0.0f, 1.0f}, 0.0f,
                                              TFilterDeviceParameter::kSwitch)) {
  // The display starts at 1 bit although the parameter itself goes down to 0.
  mpBitCrunsh->SetValueConverter(
      NewModulationConverter({1.0f, 16.0f}, u"Bit", TString(u"%.0f"), 1.0f, 2.0f));
  // The mixes are stored as 0 to 100 while their converters work on 0 to 1; the audio side
  // multiplies by 0.01 to get the gain.
  mpWetOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpDryOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpBitCrunsh.Get(), u"mpBitCrunsh");
  RegisterParameter(mpQuality.Get(), u"mpQuality");
  RegisterParameter(mpNoise.Get(), u"mpNoise");
  RegisterParameter(mpWetOut.Get(), u"mpWetOut");
  RegisterParameter(mpDryOut.Get(), u"mpDryOut");
  RegisterParameter(mpInterpolate.Get(), u"mpInterpolate");
  UpdateElementName();
}

TLofiDevice::~TLofiDevice() = default;

// Without tags, the order and width of the reads are the format: two bytes, two floats, then three
// integers. The smoothing byte directly follows the active byte, although its parameter is
// registered last.
void TLofiDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  const uint8_t smooth = ReadLegacyChunkByte(file);
  const float bits = ReadLegacyChunkFloat(file);
  const float quality = ReadLegacyChunkFloat(file);
  const int32_t noise = ReadLegacyChunkInt(file);
  const int32_t wet = ReadLegacyChunkInt(file);
  const int32_t dry = ReadLegacyChunkInt(file);
  SetIsActive(active != 0);
  // Only the bit depth and the quality go through the unclamped setter; the other values are set
  // through SetValue.
  SetFromLegacyChunkUnclamped(*mpBitCrunsh, bits);
  SetFromLegacyChunkUnclamped(*mpQuality, quality);
  mpNoise->SetValue(float(noise));
  mpWetOut->SetValue(float(wet));
  mpDryOut->SetValue(float(dry));
  // The byte is passed on as a number. The audio side takes a value above 0.5 as on, so 1 switches
  // smoothing on and 0 off.
  mpInterpolate->SetValue(float(smooth));
}

}  // namespace velmora
