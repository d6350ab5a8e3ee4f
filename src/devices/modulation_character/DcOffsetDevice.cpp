/*
 * Sets up the two controls, a constant offset in sample units and an automatic mode, and reads
 * their values from the older chunk format. The audio side observes both parameters, so values set
 * by the chunk reader take the same route as later edits.
 */
#include "devices/modulation_character/DcOffsetDevice.h"

#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TDcOffsetDevice::ClassDisplayName() { return TString(u"DC Offset"); }

TDcOffsetDevice::TDcOffsetDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpDCOffset(new TFilterDeviceParameter(TString(u"DC Offset"), TRange<float>{-32768.0f, 32768.0f},
                                            0.0f, TFilterDeviceParameter::kContinuousParameter, 1,
                                            TFilterDeviceParameter::kDeviceOnly)),
      mpAutoDC(new TFilterDeviceParameter(TString(u"Auto DC"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                          TFilterDeviceParameter::kSwitch, 0,
                                          TFilterDeviceParameter::kDeviceOnly)) {
  mpDCOffset->SetValueConverter(new TValueConverter<float>(TRange<float>{-100.0f, 100.0f},
                                                           TString(u"%"), TString(),
                                                           DefaultFloatDisplayFormat(),
                                                           FloatFormatString()));
  RegisterParameter(mpDCOffset.Get(), u"mpDCOffset");
  RegisterParameter(mpAutoDC.Get(), u"mpAutoDC");
  UpdateElementName();
}

TDcOffsetDevice::~TDcOffsetDevice() = default;

// The fields carry no tags, so the order of these reads is the format itself and must not change.
void TDcOffsetDevice::ReadLegacyChunk(TFile& file) {
  const float offset = ReadLegacyChunkFloat(file);
  const uint8_t automatic = ReadLegacyChunkByte(file);
  const uint8_t active = ReadLegacyChunkByte(file);
  SetIsActive(active != 0);
  SetFromLegacyChunk(*mpDCOffset, offset);
  // The byte becomes 0.0 or a larger whole number; the audio side switches on above 0.5, so 1 or
  // more means automatic.
  SetFromLegacyChunk(*mpAutoDC, float(automatic));
}

}  // namespace velmora
