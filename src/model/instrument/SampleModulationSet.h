#pragma once

#include "model/instrument/SampleModulationDevice.h"

namespace velmora {

// The first device of every modulation set: the base value of each target.
// It shows as "Mixer" and has no target.
class TSampleMixerModulationDevice : public TSampleModulationDevice {
 public:
  TSampleMixerModulationDevice();
  ~TSampleMixerModulationDevice() override;

  // The parameter of the target; Volume for any that is not one.
  TFilterDeviceParameter* DomainParameter(int target) const;
  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  // The base reset, and a pitch range of 12 again.
  void ResetOptions() override;

  TPtr<TFilterDeviceParameter> mpVolume;
  TPtr<TFilterDeviceParameter> mpPanning;
  TPtr<TFilterDeviceParameter> mpPitch;
  // The span of the pitch target, in semitones.
  TObservableBaseType<float> mPitchModulationRange{12.0f};
  TPtr<TFilterDeviceParameter> mpCutoff;
  TPtr<TFilterDeviceParameter> mpResonance;
  TPtr<TFilterDeviceParameter> mpDrive;

 private:
  TDerivedScriptingHandle<TSampleMixerModulationDevice, TSampleModulationDevice> mHandle{this};
};

// A named chain of modulation devices that computes per voice the
// modulation of the six targets, and the voice filter it modulates. Its
// mixer comes first; every other device belongs to one target, and the
// devices of a target run together. Inserting and selecting work within the
// target the editor shows; a device moves only among its own target's.
class TSampleModulationSet : public TFilterDeviceContainer {
 public:
  // Empty and unnamed: the sample generator names it and inserts its mixer.
  TSampleModulationSet();
  ~TSampleModulationSet() override;

  TString Name() const { return mName.Value(); }
  TObservableBaseType<TString>& NameObservable() { return mName; }
  void SetName(const TString& name) { mName = name; }
  int FilterType() const { return mFilterType.Value(); }
  TObservableBaseType<int>& FilterTypeObservable() { return mFilterType; }
  int FilterBankVersion() const { return mFilterBankVersion.Value(); }
  TObservableBaseType<int>& FilterBankVersionObservable() { return mFilterBankVersion; }

  // The devices one target may hold.
  static constexpr int kMaxDevicesPerTarget = 12;

  // ---- queries

  int DeviceCountOfTarget(int target) const;
  // The n-th device of the target in chain order, or null.
  TSampleModulationDevice* DeviceOfTarget(int n, int target) const;
  // By display name within the target, or null.
  TSampleModulationDevice* FindDevice(const TString& name, int target) const;
  TSampleMixerModulationDevice* MixerDevice() const;
  bool HasCompatibilityDevices() const;
  // Only the mixer at volume 1, panning and pitch 0, and no filter.
  bool IsNeutral() const;
  // The target the editor shows; not stored.
  int SelectedTarget() const { return mSelectedTarget; }
  void SetSelectedTarget(int target) { mSelectedTarget = target; }

  // ---- editing

  // False with the first broken rule's message when the device may not
  // join the target.
  bool CanInsertDevice(const TFilterDevice* device, int target, TString* errorText) const;
  // A new device of the factory's "Modulation" category, inserted for the
  // target; null when the factory knows none of the name.
  static TSampleModulationDevice* CreateSampleModulationDevice(TSampleModulationSet* set,
                                                               const TString& typeName, int target);
  // Behind the target's run, or at the end when the target has none;
  // selected.
  void InsertDeviceForTarget(TSampleModulationDevice* device, int target);
  // One step: no devices but the mixer, the mixer reset, no filter.
  void Initialize();
  // One step: every compatibility device of the set is replaced by
  // current devices.
  void UpgradeModulationDevices();
  // Converts an older numbering of the filter type in one step.
  void UpgradeModulationFilters();

  // ---- preset document

  TString PresetTypeName() const override { return TString(u"Modulation Set"); }
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  void ResetToInitPreset() override { Initialize(); }
  // Through the file handler, with the set and its instrument selected for
  // the time of the call; a set outside a song reads and writes its own
  // document.
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;

  // ---- chain

  bool HasFixedFirstDevice() const override { return true; }
  bool IsFixedDeviceKind(const TFilterDevice* device) const override;
  bool CanMoveDeviceLeft(const TFilterDevice* device) const override;
  void MoveDeviceLeft(TFilterDevice* device) override;
  bool CanMoveDeviceRight(const TFilterDevice* device) const override;
  void MoveDeviceRight(TFilterDevice* device) override;
  void SelectPreviousDevice() override;
  void SelectNextDevice() override;
  void SelectFirstDevice() override;
  void SelectLastDevice() override;
  bool AcceptsDevice(const TFilterDevice* device) const override;
  void BeforeInsertDevice(TFilterDevice* device, int index) override;
  void BeforePasteDeviceSettings(TFilterDevice* source, TFilterDevice* target) override;
  // The instrument's macro mappings into the set stay on their devices.
  void DeviceIndicesShifted(const TIndexRange& range, int delta) override;
  void DeviceRemovedAt(int index) override;
  void DevicesSwappedAt(int a, int b) override;
  void AppendDevicesFrom(TFilterDeviceContainer* chain) override;
  // Also takes the other set's filter and mixer settings.
  void ReplaceAllDevicesWith(TFilterDeviceContainer* chain) override;
  TString ChainClipboardClassName() const override {
    return TString(u"TSampleModulationSetClipboard");
  }
  TString DeviceClipboardClassName() const override {
    return TString(u"TSampleModulationDeviceClipboard");
  }

  // A set loaded without its mixer gets a default one.
  void LoadingEnds(bool success) override;

 private:
  // The target's device before / after the place, past place 0; -1 when
  // none.
  int PreviousIndexOfTarget(int index, int target) const;
  int NextIndexOfTarget(int index, int target) const;

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mFilterType{0};
  TObservableBaseType<int> mFilterBankVersion{3};
  int mSelectedTarget = -1;
};

// The clipboard document of a whole modulation set.
class TSampleModulationSetClipboard : public TFilterDeviceContainerClipboard {
 public:
  TSampleModulationSetClipboard();
};

}  // namespace velmora
