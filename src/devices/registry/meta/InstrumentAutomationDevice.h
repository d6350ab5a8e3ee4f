#pragma once

#include <atomic>

#include "devices/registry/meta/InstrumentControlDevice.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TAudioPluginDspDevice;

// "*Instr. Automation": 35 slots, each passing its value to one parameter
// of the controlled instrument's hosted plug-in and following that
// parameter back.
class TInstrumentAutomationDevice : public TInstrumentControlDevice {
 public:
  static constexpr int kSlotCount = 35;
  // Older documents knew this many slots.
  static constexpr int kLegacySlotCount = 14;

  TInstrumentAutomationDevice();
  ~TInstrumentAutomationDevice() override;

  static TString ClassDisplayName();

  // "Init Parameters": link 0, slot i on plug-in parameter i.
  void ResetOptions() override;
  // A preset holds the slots' numbers and pages, neither the link nor the
  // values.
  void PrepareAsPresetCopy(bool flag) override;
  // "*AM>" and the instrument's name while it hosts a plug-in, else
  // "*AM>None".
  void UpdateLink() override;
  void ReadLegacyChunk(TFile& file) override;
  void ReadLegacyExtrasChunk(TFile& file) override;

  TFilterDeviceParameter& SlotParameter(int slot) const { return *mpParameterValues[slot]; }
  // The plug-in's parameter number of the slot, counted from 0 as the
  // plug-in counts.
  TObservableBaseType<int>& ParameterNumber(int slot) { return mParameterNumbers[slot]; }
  TObservableBaseType<int>& VisiblePages() { return mVisiblePages; }
  // Each slot takes the name of its plug-in parameter, or "No Parameter".
  void UpdateParameterNames();

 private:
  TPtr<TFilterDeviceParameter> mpParameterValues[kSlotCount];
  TObservableBaseType<int> mParameterNumbers[kSlotCount];
  TObservableBaseType<int> mVisiblePages;
};

class TInstrumentAutomationDspDevice;

// Sets a slot's plug-in parameter when the plug-in device's scheduler
// reaches it. A command that never runs (dropped by a reset or with its
// device) still lets the slot follow the plug-in again.
class TInstrumentAutomationParameterChangeCommand : public TCommand {
 public:
  TInstrumentAutomationParameterChangeCommand(TInstrumentAutomationDspDevice* device, int32_t slot,
                                              float value);
  ~TInstrumentAutomationParameterChangeCommand() override;
  void Execute() override;

 private:
  TPtr<TInstrumentAutomationDspDevice> mpDevice;
  int32_t mSlot;
  float mValue;
  bool mExecuted = false;
};

// The automation device's audio side: a slot's change goes to the plug-in
// at the chain's change delay; at each tick the slots take the plug-in's
// values, but not while a change of theirs is on its way.
class TInstrumentAutomationDspDevice : public TDspDevice {
 public:
  explicit TInstrumentAutomationDspDevice(TInstrumentAutomationDevice* device);
  ~TInstrumentAutomationDspDevice() override;

  void ActiveChanged() override;
  void TickStarted() override;

  TAudioPluginDspDevice* PluginDspDevice() const;
  void SendParameter(int32_t slot, float value);
  void ApplyParameterChange(int32_t slot, float value);
  // Changes of the slot on their way to the plug-in.
  int64_t PendingCount(int32_t slot) const { return mPendingCount[slot].load(); }
  // A change the command did not make after all.
  void DropParameterChange(int32_t slot) { mPendingCount[slot].fetch_sub(1); }

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnMemberChanged(TObservable* sender, TNotificationKind kind);
  // The plug-in's parameter of the slot when it has one.
  bool PluginParameter(int32_t slot, TAudioPluginDspDevice*& device, int32_t& number) const;

  TInstrumentAutomationDevice* mpModel;
  int32_t mLinkedInstrument;
  int32_t mParameterNumbers[TInstrumentAutomationDevice::kSlotCount];
  std::atomic<int64_t> mPendingCount[TInstrumentAutomationDevice::kSlotCount];
  std::atomic<int64_t> mReadGuard[TInstrumentAutomationDevice::kSlotCount];
  // The plug-in's value a tick last wrote into each slot: that write's
  // notification comes round later and goes no further.
  float mLastRead[TInstrumentAutomationDevice::kSlotCount];
};

}  // namespace velmora
