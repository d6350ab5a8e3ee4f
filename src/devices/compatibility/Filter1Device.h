#pragma once

#include "devices/compatibility/FilterBankDevice.h"

namespace velmora {

// "Filter": the first multi-mode filter, on filter bank 1. Its cutoff
// shows in kHz.
class TFilter1Device : public TFilterBankEffectDevice {
 public:
  TFilter1Device();
  ~TFilter1Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // Tagged "Filter01" or "Filter00" (one layout), else the untagged oldest
  // layout with its stored type numbers. A layout is read whole before any
  // value is applied; the type group is set only here.
  void ReadLegacyChunk(TFile& file) override;
};

}  // namespace velmora
