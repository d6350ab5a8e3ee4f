#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Gainer": a gain, an equal-power panning with unity at the centre, and a
// phase invert per channel.
class TGainerDevice : public TEffectDevice {
 public:
  TGainerDevice();
  ~TGainerDevice() override;

  // The name the registry shows for the class; an instance's DisplayName
  // may be a custom or numbered one.
  static TString ClassDisplayName();

  // "Init Parameters" clears the inverts and keeps the smoothing.
  void ResetOptions() override;
  // Tagged "Gainer02" (active byte, gain, panning, an unused float),
  // "Gainer01" (active byte, gain, panning) or untagged (gain only). The
  // values of a branch are applied once it was read whole, but for the
  // "Gainer02" active flag, applied as soon as it is read.
  void ReadLegacyChunk(TFile& file) override;

  // Linear 0 .. 4, shown in dB.
  TPtr<TFilterDeviceParameter> mpVolume;
  TPtr<TFilterDeviceParameter> mpPanning;
  TObservableBaseType<bool> mLPhaseInvert;
  TObservableBaseType<bool> mRPhaseInvert;
  TObservableBaseType<bool> mSmoothParameterChanges;
};

}  // namespace velmora
