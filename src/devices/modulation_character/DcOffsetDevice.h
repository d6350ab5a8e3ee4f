#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "DC Offset": adds a constant offset in sample units to both channels, or
// with "Auto DC" removes their DC instead.
class TDcOffsetDevice : public TEffectDevice {
 public:
  TDcOffsetDevice();
  ~TDcOffsetDevice() override;

  // The name the registry shows for the class; an instance's DisplayName
  // may be a custom or numbered one.
  static TString ClassDisplayName();

  // Untagged: offset (float), auto flag (byte), active flag (byte); applied
  // only once all three were read.
  void ReadLegacyChunk(TFile& file) override;

  // -32768 .. 32768 shown as -100 .. 100 %.
  TPtr<TFilterDeviceParameter> mpDCOffset;
  TPtr<TFilterDeviceParameter> mpAutoDC;
};

}  // namespace velmora
