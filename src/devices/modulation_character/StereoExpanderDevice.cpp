/*
 * Sets up a width control that starts at its neutral middle and a surround amount that starts at
 * zero, so a new device passes its input on unchanged. The choice of mono channels is an
 * observable member instead of a registered parameter, so it is added separately with its own
 * flags for writing and undo.
 */
#include "devices/modulation_character/StereoExpanderDevice.h"

#include "document/nodes/SerializableProxy.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

TString TStereoExpanderDevice::ClassDisplayName() { return TString(u"Stereo Expander"); }

TStereoExpanderDevice::TStereoExpanderDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString(u"Stereo X")),
      mpStereoWidth(new TFilterDeviceParameter(TString(u"Expand"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                               TFilterDeviceParameter::kContinuousParameter, 1,
                                               TFilterDeviceParameter::kDeviceOnly)),
      mpSurroundWidth(new TFilterDeviceParameter(TString(u"Surround"), TRange<float>{0.0f, 1.0f},
                                                 0.0f, TFilterDeviceParameter::kContinuousParameter,
                                                 0, TFilterDeviceParameter::kDeviceOnly)) {
  mpStereoWidth->SetValueConverter(new TStereoExpanderConverter());
  VELMORA_ADD_MEMBER(mMonoMixMode, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpStereoWidth.Get(), u"mpStereoWidth");
  RegisterParameter(mpSurroundWidth.Get(), u"mpSurroundWidth");
  UpdateElementName();
}

TStereoExpanderDevice::~TStereoExpanderDevice() = default;

// Without tags, the order of the two reads is the format. Any byte other than 0 means active; the
// surround amount and the mono mix choice keep their values.
void TStereoExpanderDevice::ReadLegacyChunk(TFile& file) {
  const uint8_t active = ReadLegacyChunkByte(file);
  const float width = ReadLegacyChunkFloat(file);
  SetIsActive(active != 0);
  SetFromLegacyChunk(*mpStereoWidth, width);
}

}  // namespace velmora
