#pragma once

#include "model/devices/FilterDevice.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// "Stereo Expander": narrows the image towards mono (by one channel or both)
// or widens it beyond the original, and inverts the left channel's highs
// for a pseudo-surround.
class TStereoExpanderDevice : public TEffectDevice {
 public:
  TStereoExpanderDevice();
  ~TStereoExpanderDevice() override;

  static TString ClassDisplayName();

  // Untagged: active flag (byte), then "Expand"; applied once both were
  // read.
  void ReadLegacyChunk(TFile& file) override;

  // Which channels make the mono signal below "Normal".
  TObservableChannelMixMode mMonoMixMode{TAudioTypes::kChannelLeftAndRight};
  // 0 mono, 0.5 unchanged, 1 side signal doubled.
  TPtr<TFilterDeviceParameter> mpStereoWidth;
  TPtr<TFilterDeviceParameter> mpSurroundWidth;
};

}  // namespace velmora
