/*
 * Defines the five 0 .. 1 parameters of the first reverb, their defaults and registration keys,
 * and the reading of its untagged legacy chunk. The chunk is read into locals first and applied
 * afterwards, since its order differs from the order of the parameters.
 */
#include "devices/time_dynamics/ReverbDevice.h"

#include "foundation/text/AudioValueConverters.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewReverbParameter(const char16_t* name, float defaultValue) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, 1.0f}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

}  // namespace

TString TReverbDevice::ClassDisplayName() { return TString(u"Reverb"); }

TReverbDevice::TReverbDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpSend(NewReverbParameter(u"Wet Mix", 1.0f)),
      mpRoomSize(NewReverbParameter(u"Room Size", 0.4f)),
      mpWidth(NewReverbParameter(u"Width", 0.7f)),
      mpDamp(NewReverbParameter(u"Damp", 0.2f)),
      mpDryMix(NewReverbParameter(u"Dry Mix", 1.0f)) {
  // Only the two gains get a volume converter; Room Size, Width and Damp are left without one
  // here.
  mpSend->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpDryMix->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpSend.Get(), u"mpSend");
  RegisterParameter(mpRoomSize.Get(), u"mpRoomSize");
  RegisterParameter(mpWidth.Get(), u"mpWidth");
  RegisterParameter(mpDamp.Get(), u"mpDamp");
  RegisterParameter(mpDryMix.Get(), u"mpDryMix");
  UpdateElementName();
}

TReverbDevice::~TReverbDevice() = default;

// The chunk has no tags, so the sequence of reads alone gives each value its meaning. Separate
// statements fix that sequence, which C++ would not do for the arguments of a single call. The
// last float, the wet gain, goes to mpSend, the first parameter.
void TReverbDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  const float roomSize = ReadLegacyChunkFloat(file);
  const float damp = ReadLegacyChunkFloat(file);
  const float width = ReadLegacyChunkFloat(file);
  const float dry = ReadLegacyChunkFloat(file);
  const float wet = ReadLegacyChunkFloat(file);
  // Any byte other than 0 counts as active.
  SetIsActive(active != 0);
  SetFromLegacyChunk(*mpSend, wet);
  SetFromLegacyChunk(*mpRoomSize, roomSize);
  SetFromLegacyChunk(*mpWidth, width);
  SetFromLegacyChunk(*mpDamp, damp);
  SetFromLegacyChunk(*mpDryMix, dry);
}

}  // namespace velmora
