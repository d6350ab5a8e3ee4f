#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// What "Filter" and "Filter 2" share: a filter bank type (0 .. 19 for the
// bank's types 1 .. 20) and a cutoff and resonance (0 .. 127) that glide
// at the inertia's speed.
class TFilterBankEffectDevice : public TCompatibilityEffectDevice {
 public:
  // 0 .. 127.
  TPtr<TFilterDeviceParameter> mpCutoff;
  TPtr<TFilterDeviceParameter> mpResonance;
  // The ramps' step; the member keeps the double n documents store.
  TPtr<TFilterDeviceParameter> mpInnertia;
  TPtr<TFilterDeviceParameter> mpType;
  // The editor's group of five types (0 .. 3). Not saved.
  TObservableBaseType<int> mTypeGroup;

 protected:
  // Registers the four parameters; typeNames are the bank's types 1 .. 20.
  TFilterBankEffectDevice(const TCompatibilityDeviceRow& row, const TList<TString>& typeNames);
};

// The names of a bank's types 1 .. 20, without its type 0 ("None").
TList<TString> FilterBankTypeNamesFrom(const TList<TString>& bankNames);

}  // namespace velmora
