#pragma once

#include "model/devices/FilterDeviceContainer.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// The base of every device in a modulation set: which target it modulates,
// how its output combines with the devices before it, its polarity and
// whether its times follow the song tempo. A device with a target is named
// after it ("Pitch AHDSR").
class TSampleModulationDevice : public TFilterDevice {
 public:
  TSampleModulationDevice(const TString& typeName, const TString& shortName);
  ~TSampleModulationDevice() override;

  int Target() const { return mTarget.Value(); }
  // Renames the device after the target; -1 keeps the name.
  void SetTarget(int target);
  TObservableModulationOperator& Operator() { return mOperator; }
  TObservableBaseType<bool>& Bipolar() { return mBipolar; }
  TObservableBaseType<bool>& TempoSynced() { return mTempoSynced; }
  // TempoSyncChanged follows a change.
  void SetTempoSynced(bool synced);

  // Times in 256ths of a beat to milliseconds and back, at the current
  // song's tempo; unchanged without a song or tempo.
  float SyncedToMilliseconds(float value) const;
  float MillisecondsToSynced(float value) const;

  // The set's mixer has no target, operator, polarity or sync to store.
  void UnregisterBaseMembers();

  // ---- what concrete devices decide

  virtual bool CanTempoSync() const { return true; }
  virtual void TempoSyncChanged() {}
  // Target specific defaults, at the end of ResetOptions.
  virtual void ResetForTarget(int /*target*/) {}
  // The set is about to insert the device for the target.
  virtual void TargetAssigned(int /*target*/) {}

  // Operator "*", unipolar, not synced, then the target's defaults.
  void ResetOptions() override;
  void LoadingEnds(bool success) override;

  // One undo step "Copy modulation device": the destination loads what the
  // source saves. A failure is shown; the destination keeps what the load
  // left.
  static void CopyModulationDevice(TSampleModulationDevice* destination,
                                   TSampleModulationDevice* source);

 private:
  void ApplyTargetName();

  TObservableBaseType<int> mTarget{-1};
  TObservableModulationOperator mOperator{TInstrumentTypes::TModulationOperator::kMultiply};
  TObservableBaseType<bool> mBipolar{false};
  TObservableBaseType<bool> mTempoSynced{false};
};

// The clipboard document of one modulation device.
class TSampleModulationDeviceClipboard : public TFilterDeviceClipboard {
 public:
  TSampleModulationDeviceClipboard();
};

}  // namespace velmora
