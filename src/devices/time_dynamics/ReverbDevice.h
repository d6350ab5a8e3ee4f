#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Reverb": eight damped combs and four all-passes per channel, the right
// network a little longer than the left, cross-mixed by the width.
class TReverbDevice : public TEffectDevice {
 public:
  TReverbDevice();
  ~TReverbDevice() override;

  static TString ClassDisplayName();

  // Untagged: active flag (byte), Room Size, Damp, Width, Dry Mix, Wet Mix;
  // applied once all six were read.
  void ReadLegacyChunk(TFile& file) override;

  // The wet gain; documents carry it as "Send".
  TPtr<TFilterDeviceParameter> mpSend;
  TPtr<TFilterDeviceParameter> mpRoomSize;
  TPtr<TFilterDeviceParameter> mpWidth;
  TPtr<TFilterDeviceParameter> mpDamp;
  TPtr<TFilterDeviceParameter> mpDryMix;
};

}  // namespace velmora
