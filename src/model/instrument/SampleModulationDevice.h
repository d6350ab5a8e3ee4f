#pragma once

#include <cstdint>

#include "model/devices/FilterDeviceContainer.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/PlaybackStateProvider.h"

namespace velmora {

// The target of a modulation device, stored by its name ("Volume"); -1 is
// none and stored empty. Numbers are read too.
class TObservableModulationTarget : public TObservableEnumBase {
 public:
  using TObservableEnumBase::TObservableEnumBase;
  using TObservableBaseType<int>::operator=;
  void ValueNames(TList<TString>& names) const override;
  void FromString(const TString& text) override;
};

// The live values the audio side of a modulation device reports.
using TSampleModulationStateProvider = TPlaybackStateProvider<float>;
using TSampleModulationStateSlot = TPlaybackStateSlot<float>;

// The base of every device in a modulation set: which target it modulates,
// how its output combines with the devices before it, its polarity and
// whether its times follow the song tempo. A device with a target is named
// after it ("Pitch AHDSR").
class TSampleModulationDevice : public TFilterDevice {
 public:
  TSampleModulationDevice(const TString& typeName, const TString& shortName);
  ~TSampleModulationDevice() override;

  int Target() const { return mTarget.Value(); }
  int TargetKind() const { return mTarget.Value(); }
  // Renames the device after the target; -1 keeps the name.
  void SetTarget(int target);
  TObservableModulationOperator& Operator() { return mOperator; }
  TObservableBaseType<bool>& Bipolar() { return mBipolar; }
  TObservableBaseType<bool>& TempoSynced() { return mTempoSynced; }
  // ConvertTimeParameters follows a change.
  void SetTempoSynced(bool synced);

  // Times in 256ths of a beat to milliseconds and back, at the current
  // song's tempo; unchanged without a song or tempo.
  float SyncedToMilliseconds(float value) const;
  float MillisecondsToSynced(float value) const;
  // The current song's beats per minute; 0 without a song.
  static float SongBeatsPerMinute();

  // The set's mixer has no target, operator, polarity or sync to store.
  void UnregisterBaseMembers();

  // ---- what concrete devices decide

  virtual TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() = 0;
  virtual bool CanTempoSync() const { return true; }
  // Keeps the shown times when the tempo sync was switched.
  virtual void ConvertTimeParameters() {}
  // The set is about to insert the device for the target; also the end of
  // ResetOptions.
  virtual void TargetAssigned(int /*target*/) {}

  // Operator "*", unipolar, not synced, then TargetAssigned.
  void ResetOptions() override;
  // Operator "+" and bipolar for the bipolar targets; nothing for others.
  void ApplyBipolarTargetDefaults(int target);
  void LoadingEnds(bool success) override;

  // One undo step "Copy modulation device": the destination loads what the
  // source saves. A failure is shown; the destination keeps what the load
  // left.
  static void CopyModulationDevice(TSampleModulationDevice* destination,
                                   TSampleModulationDevice* source);

 private:
  void ApplyTargetName();

  TObservableModulationTarget mTarget{TInstrumentTypes::kNoTarget};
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
