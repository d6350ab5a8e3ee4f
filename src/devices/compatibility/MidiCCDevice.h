#pragma once

#include <cstdint>

#include "devices/registry/meta/InstrumentControlDevice.h"

namespace velmora {

// "*Instr. MIDI-CC": fourteen controller slots, each a controller number,
// a user name and a value 0 .. 127 that automation moves; a value change
// goes to the linked instrument's MIDI output and plug-in. Audio passes
// through.
class TMidiCCDevice : public TInstrumentControlDevice {
 public:
  static constexpr int kSlotCount = 14;

  TMidiCCDevice();
  ~TMidiCCDevice() override;

  static TString ClassDisplayName();

  TFilterDeviceParameter& ControllerValue(int slot) const { return *mpControllerValues[slot]; }
  TObservableBaseType<int>& ControllerNumber(int slot) { return mControllerNumbers[slot]; }
  TObservableBaseType<TString>& ControllerName(int slot) { return mControllerNames[slot]; }
  TObservableBaseType<int>& VisiblePages() { return mVisiblePages; }

  // "Init Parameters": link 0, every slot off and "Untitled".
  void ResetOptions() override;
  // Names missing from a document stay empty.
  void LoadingBegins() override;
  // A copy that joins a chain controls no instrument.
  void ClearDeviceLinks() override;
  // A preset holds the slots but no link.
  void PrepareAsPresetCopy(bool flag) override;
  // The link, slots 0 .. 3 and the active state of the older chunk; the
  // extras chunk's pages, link and all names and numbers. Nothing is set
  // when the chunk ends early.
  void ReadLegacyChunk(TFile& file) override;
  void ReadLegacyExtrasChunk(TFile& file) override;
  void UpdateLink() override { UpdateControllerNames(); }

  // Names every slot's parameter by its number.
  void UpdateControllerNames();

 private:
  void SlotChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceParameter> mpControllerValues[kSlotCount];
  TObservableBaseType<int> mControllerNumbers[kSlotCount];
  TObservableBaseType<TString> mControllerNames[kSlotCount];
  TObservableBaseType<int> mVisiblePages;
  TPtr<TValueConverter<float>> mpValueConverter;
};

// The controller and value each slot starts with in the older program; the
// audio side leaves a slot that still holds them alone at its first tick.
struct TMidiCCFactoryDefault {
  int32_t mNumber;
  int32_t mValue;
  const char16_t* mName;
};
extern const TMidiCCFactoryDefault MidiCCFactoryDefaults[TMidiCCDevice::kSlotCount];

}  // namespace velmora
