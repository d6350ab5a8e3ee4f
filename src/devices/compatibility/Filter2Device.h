#pragma once

#include "devices/compatibility/FilterBankDevice.h"

namespace velmora {

// "Filter 2": one of filter bank 2's twenty types with a gliding cutoff and
// resonance whose names and texts follow the type, and a limit on the Moog
// types' output.
class TFilter2Device : public TFilterBankEffectDevice {
 public:
  TFilter2Device();
  ~TFilter2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied; the limit is
  // off afterwards.
  void ReadLegacyChunk(TFile& file) override;
  // "Filter2DeviceExtras00" and a byte for the limit; without the tag the
  // limit is off and nothing is read.
  void ReadLegacyExtrasChunk(TFile& file) override;

  TObservable& RelabelBang() { return mRelabelBang; }

  TObservableBaseType<bool> mLimitMoogFilterOutput;

 private:
  void OnTypeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mRelabelBang;
};

}  // namespace velmora
