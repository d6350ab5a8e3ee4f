#pragma once

#include <cstdint>

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentSlotTemplate.h"
#include "foundation/threads/Lock.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/FilterDevicePort.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

class TFile;
class TFilterDevice;
class TFilterDeviceContainer;
class TFilterDevicePreset;

// The event that tells a device's audio side that parameters were added or
// removed: it carries the device and the parameters it holds now.
class TParameterSetChangedObservable : public TObservableOneShotBang {
 public:
  TParameterSetChangedObservable(TFilterDevice* device,
                                 const TList<TPtr<TFilterDeviceParameter>>& parameters);
  ~TParameterSetChangedObservable() override;

  // Null for the device's permanent observable and once the device died.
  TFilterDevice* Device() const;
  const TList<TPtr<TFilterDeviceParameter>>& Parameters() const { return mParameters; }

 private:
  TWeakPtr<TFilterDevice> mDevice;
  TList<TPtr<TFilterDeviceParameter>> mParameters;
};

// The document side of every device: its names, its parameters (the on/off
// parameter "IsActive" always first), the flags its views show, its preset
// state with the two compare presets, and the operations through which
// chains, the song and the instrument tell it about structural changes, so
// that devices that refer to others by index can follow.
class TFilterDevice : public TDocumentNode {
 public:
  enum TLinkType : int { kLinkNone = 0, kLinkIncoming = 1, kLinkOutgoing = 2 };
  struct TLinkTypeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableLinkType = TObservableEnum<TLinkType, TLinkTypeNames>;

  // Through this record the audio side of the device is found. The audio
  // side installs it while it exists; it is read and written under the
  // device's lock.
  struct TDspLink {
    using TFunction = intptr_t (*)(const TDspLink& link);
    TFunction mpFunction = &NoDspLink;
    uintptr_t mContext[3] = {0, 0, 0};

    static intptr_t NoDspLink(const TDspLink&) { return 0; }
  };

  using TIndexRange = TRange<int>;
  using TPresetInfo = TPresetDocumentNode::TPresetInfo;

  // Empty display and short names follow the type name (the short name
  // the display name first).
  TFilterDevice(const TString& typeName, const TString& displayName, const TString& shortName);
  ~TFilterDevice() override;

  // ---- document node operations

  void SavingBegins() override;
  void NodeHookA() override;
  using TDocumentNode::CopiedFrom;

  // ---- the device's own operations; what the defaults do is said where
  // it is more than nothing

  virtual bool HasEditor() const { return false; }
  virtual bool IsEditorOpen() const { return false; }
  virtual void ShowEditor(bool /*show*/) {}
  // After InitParameters reset the parameters.
  virtual void ResetOptions() {}
  // On a copy CloneDevice made.
  virtual void CopiedFrom(TFilterDevice* /*source*/) {}
  // Before a device copied from elsewhere joins a chain, in this order.
  virtual void ClearDeviceLinks() {}
  virtual void ClearExternalLinks() {}
  // Tracks of the song or effect chains of the instrument moved.
  virtual void ChainsShifted(const TIndexRange& /*chains*/, int /*delta*/) {}
  virtual void ChainRemoved(int /*chain*/) {}
  virtual void ChainsSwapped(int /*chainA*/, int /*chainB*/) {}
  // Devices of the device's own chain moved.
  virtual void DevicesShifted(const TIndexRange& /*devices*/, int /*delta*/) {}
  virtual void DeviceRemoved(int /*device*/) {}
  virtual void DevicesSwapped(int /*deviceA*/, int /*deviceB*/) {}
  // Devices of another chain moved.
  virtual void DevicesShiftedInChain(int /*chain*/, const TIndexRange& /*devices*/,
                                     int /*delta*/) {}
  virtual void DeviceRemovedInChain(int /*chain*/, int /*device*/) {}
  virtual void DevicesSwappedInChain(int /*chain*/, int /*deviceA*/, int /*deviceB*/) {}
  // Samples of the instrument, or instruments of the song, moved.
  virtual void SamplesShifted(const TIndexRange& /*samples*/, int /*delta*/) {}
  virtual void SampleRemoved(int /*sample*/) {}
  virtual void SamplesSwapped(int /*sampleA*/, int /*sampleB*/) {}
  // The settings from an older binary chunk, and its optional second one.
  virtual void ReadLegacyChunk(TFile& /*file*/) {}
  virtual void ReadLegacyExtrasChunk(TFile& /*file*/) {}
  virtual void EnsureParameterCount(int /*count*/) {}
  // Older versions numbered parameters without "IsActive": a device that
  // maps parameters of devices it holds moves those indices up by one.
  virtual void ShiftOwnParameterMappings() {}
  virtual void PrepareAsPresetCopy(bool /*flag*/) {}
  // The preset operations: where the presets live and what one preset
  // operation does; the non-virtual operations below wrap them.
  virtual TString PresetFileWildcard() const { return TString(u"*.xml"); }
  // "Bundled Content" with the factory library's folder of the type name.
  virtual TList<TPresetDocumentNode::TPresetLibrary> PresetLibraries() const;
  virtual TDirectory UserPresetFolder() const;
  // "Init" first, then the files of the libraries; the user's files. Valid
  // until the listing is next rebuilt.
  virtual const TList<TPresetInfo>& LibraryPresets() const;
  virtual const TList<TPresetInfo>& UserPresets() const;
  virtual bool HasPresets() const { return true; }
  // Whether the presets come from the preset libraries, the default preset
  // first.
  virtual bool UsesPresetLibraries() const { return true; }
  virtual bool HasPresetBanks() const { return false; }
  virtual TString SelectedPresetName() const { return mSelectedPresetName.Value(); }
  virtual TString SelectedPresetLibrary() const { return mSelectedPresetLibrary.Value(); }
  // Devices whose title shows the preset watch it.
  TObservable& SelectedPresetNameObservable() { return mSelectedPresetName; }
  TObservable& SelectedPresetLibraryObservable() { return mSelectedPresetLibrary; }
  virtual int SelectedPresetIndex() const;
  virtual TObservable& PresetsChangedObservable() { return mPresetsChangedBang; }
  // Index 0 resets the parameters; any other loads the preset's file.
  virtual bool ApplyPreset(int index);
  virtual bool RenamePreset(int index, const TString& newName);
  virtual bool DeletePreset(int index, bool ask);
  // Writes a user preset file.
  virtual bool StorePreset(const TString& name, bool askBeforeOverwriting);
  virtual bool ImportPreset();
  virtual bool ExportPreset();
  virtual bool ImportPresetBank() { return false; }
  virtual bool ExportPresetBank() { return false; }

  // ---- names

  // The registered type name of the device's kind ("InstrumentVolPan"),
  // fixed at construction. (TypeName is the document's class registry name.)
  TString DeviceTypeName() const { return mTypeName; }
  // The run-time class name of a device ("TFilterDevice" for null).
  static TString ClassNameOf(const TFilterDevice* device);

  // The custom name when there is one, else the numbered name.
  TString DisplayName() const;
  TString ShortDisplayName() const;
  // The numbered display name.
  TString DisplayNameCopy() const { return mNumberedDisplayName.Value(); }
  TString CustomName() const { return mCustomDeviceName.Value(); }
  void SetCustomName(const TString& name) { mCustomDeviceName = name; }
  TObservableBaseType<TString>& CustomNameObservable() { return mCustomDeviceName; }
  // Renames inside the numbered display name too.
  void SetDisplayName(const TString& name);
  // Empty: the short names become the display names again.
  void SetShortName(const TString& name);
  // The chain numbers the display and short names of devices that share a
  // name: "Filter (2)".
  void SetNumberedNames(const TString& displayName, const TString& shortName);
  TObservable& ShortNameObservable() { return mNumberedShortName; }
  // The names before numbering, which chains number by.
  TString BaseDisplayName() const { return mDisplayName.Value(); }
  TString BaseShortName() const { return mShortName.Value(); }
  TObservable& BaseDisplayNameObservable() { return mDisplayName; }
  TObservable& BaseShortNameObservable() { return mShortName; }
  // Fires when the numbered names or the custom name change.
  TObservable& TitleChangedBang() { return mTitleChangedBang; }

  // ---- parameters

  // AddParameter, then saves it under the member name.
  void RegisterParameter(TFilterDeviceParameter* parameter, const TString& memberName);
  // Numbers and appends the parameter; user edits of a continuous one mark
  // the preset modified.
  void AddParameter(TFilterDeviceParameter* parameter);
  void RemoveParameter(TFilterDeviceParameter* parameter);
  int ParameterCount() const { return mParameters.Count(); }
  TFilterDeviceParameter* Parameter(int index) const { return mParameters[index].Get(); }
  const TList<TPtr<TFilterDeviceParameter>>& Parameters() const { return mParameters; }
  // The first parameter of the fixed name, or null.
  TFilterDeviceParameter* ParameterByName(const TString& name) const;
  // The parameter of the command index (pattern effect commands), or null.
  TFilterDeviceParameter* ParameterByCommandIndex(int commandIndex) const;
  // User edits of the value mark the preset modified as parameter edits do.
  void ObserveParameterValue(TObservable& value);
  void ClearAllMidiMappings();
  // Init values everywhere but on "IsActive", the init preset selected.
  void InitParameters();

  // Observers learn that parameters were added or removed: devices whose
  // parameters change at run time call the pair around the change.
  TObservable& ParameterSetChangedObservable() { return *mpParameterSetChangedObservable; }
  void NotifyParameterSetChanging();
  void NotifyParameterSetChanged();

  // Fires when a user edit marked the preset modified.
  TObservable& ParameterValueChangedBang() { return mParameterValueChangedBang; }
  // Fires when the user presets of the device's class changed.
  TObservable& ClassPresetsChangedBang() { return mClassPresetsChangedBang; }

  // ---- active state

  bool IsActive() const { return mpIsActive->Value() > 0.5f; }
  void SetIsActive(bool active) { mpIsActive->SetValue(active ? 1.0f : 0.0f); }
  TFilterDeviceIsActiveParameter* IsActiveParameter() const { return mpIsActive.Get(); }

  // ---- flags for views

  bool IsSelected() const { return mIsSelected.Value(); }
  TObservableBaseType<bool>& IsSelectedObservable() { return mIsSelected; }
  void SetSelected(bool selected) { mIsSelected = selected; }
  TObservableBaseType<bool>& IsMaximizedObservable() { return mIsMaximized; }
  TObservableLinkType& LinkTypeObservable() { return mLinkType; }

  // ---- presets

  bool SelectedPresetIsModified() const { return mSelectedPresetIsModified.Value(); }
  TObservableBaseType<bool>& SelectedPresetIsModifiedObservable() {
    return mSelectedPresetIsModified;
  }
  void ClearPresetModified() { mSelectedPresetIsModified = false; }
  // The device held by a compare preset, or null.
  TFilterDevice* ComparePresetDeviceA() const;
  TFilterDevice* ComparePresetDeviceB() const;
  TDocumentSlot<TFilterDevicePreset>& RunTimePresetA() const { return *mpRunTimePresetA; }
  TDocumentSlot<TFilterDevicePreset>& RunTimePresetB() const { return *mpRunTimePresetB; }
  bool IsPresetCopy() const { return mIsPresetCopy; }
  // Whether the device sits in the device slot of a preset.
  bool IsInDevicePreset() const;
  // Strips a device that sits in a preset and is not stripped yet, so that
  // a preset saved from anywhere holds stripped devices.
  void StripIfInDevicePreset();
  // Leaves out what a preset does not hold: the bypass state, names,
  // selection, preset state, compare presets and MIDI mappings.
  void StripForPreset(bool flag);

  // ---- preset listing and operations (the index space: the library
  // presets, "Init" at 0, then the user presets; -1 for none)

  int PresetCount() const { return LibraryPresets().Count() + UserPresets().Count(); }
  TList<TPresetInfo> PresetNames() const;
  // Three empty texts outside the listing.
  TPresetInfo PresetEntryAt(int index) const;
  // An empty library finds a user preset first, then a library preset of
  // that name in any library.
  int IndexOfPreset(const TString& library, const TString& name) const;
  bool IsUserLibrarySelected() const;
  bool ApplyPresetAt(int index);
  // {library, name}
  bool ApplyPresetByName(const TPresetInfo& preset);
  bool SelectPreviousPreset();
  bool SelectNextPreset();
  bool StorePresetAs(const TString& name, bool askBeforeOverwriting);
  bool RenameSelectedPreset(int index, const TString& newName);
  bool DeleteSelectedPreset(int index);
  bool ImportPresetWithUndo();
  bool ImportPresetBankWithUndo();
  bool ExportPresetFile();
  bool ExportBankFile();
  bool LoadPresetFile(const TString& path);
  bool SavePresetToFile(const TString& path);
  // A stripped copy of the device into the preset's slot.
  bool StoreIntoPreset(TFilterDevicePreset* preset, bool flag);
  // Takes every saved member of a device of the same type, but the compare
  // presets; another type is refused with a warning.
  bool LoadSettingsFrom(TFilterDevice* source);

  void StoreComparePresetA();
  void StoreComparePresetB();
  bool RecallComparePresetA();
  bool RecallComparePresetB();
  bool HasComparePresetA() const { return ComparePresetDeviceA() != nullptr; }
  bool HasComparePresetB() const { return ComparePresetDeviceB() != nullptr; }
  TObservable& ComparePresetAObservable() { return mpRunTimePresetA->ChangedObservable(); }
  TObservable& ComparePresetBObservable() { return mpRunTimePresetB->ChangedObservable(); }

  // ---- place in the document

  // The chain that holds the device (for a device in a compare preset, the
  // chain of the device owning the preset), or null.
  TFilterDeviceContainer* ParentContainer() const;
  int IndexInContainer() const;

  // ---- ports

  TList<TFilterDevicePort*> InputPorts() const;
  TList<TFilterDevicePort*> OutputPorts() const;

  // ---- copies

  // A new device of the device's class with its content, after CopiedFrom
  // (device). A failure is shown as an error; the result is then null.
  static TPtr<TFilterDevice> CloneDevice(TFilterDevice* device);

  // ---- structural changes, passed on to the compare presets' devices;
  // chains, the song and the instrument call these, never the operations
  // above

  void BroadcastClearDeviceLinks();
  void BroadcastClearExternalLinks();
  void BroadcastChainsShifted(const TIndexRange& chains, int delta);
  void BroadcastChainRemoved(int chain);
  void BroadcastChainsSwapped(int chainA, int chainB);
  void BroadcastDevicesShifted(const TIndexRange& devices, int delta);
  void BroadcastDeviceRemoved(int device);
  void BroadcastDevicesSwapped(int deviceA, int deviceB);
  void BroadcastTrackDevicesShifted(int chain, const TIndexRange& devices, int delta);
  void BroadcastTrackDeviceRemoved(int chain, int device);
  void BroadcastTrackDevicesSwapped(int chain, int deviceA, int deviceB);
  void BroadcastSamplesShifted(const TIndexRange& samples, int delta);
  void BroadcastSampleRemoved(int sample);
  void BroadcastSamplesSwapped(int sampleA, int sampleB);

  // ---- members that devices which store less leave out

  void UnregisterPresetMembers();
  void UnregisterViewMembers();

  // ---- audio side

  void SetDspLink(const TDspLink& link);
  TDspLink DspLink() const;

  TScriptingHandle<TFilterDevice>& ScriptingHandle() { return mScriptingHandle; }
  TScriptingAuxHandle<TFilterDevice>& ScriptingAuxHandle() { return mScriptingAuxHandle; }

 protected:
  TList<TPtr<TFilterDevicePort>> mInputPorts;
  TList<TPtr<TFilterDevicePort>> mOutputPorts;

  // Devices that take their kind from a loaded document (hosted plug-ins)
  // set the type name once they know it.
  void SetDeviceTypeName(const TString& typeName) { mTypeName = typeName; }

 private:
  template <typename TOperation>
  void Broadcast(TOperation operation);
  void ParameterValueChanged(TObservable* sender, TNotificationKind kind);
  void NameChanged(TObservable* sender, TNotificationKind kind);
  void ClassPresetsNotified(TObservable* sender, TNotificationKind kind);
  void NotifyParameterSet(TNotificationKind kind);
  // After a change of the user preset files: their listing is dirty and
  // every device of the class hears of it.
  void UserPresetsChanged();
  void SelectStoredPreset(const TString& name, const TString& library);
  void StoreComparePreset(TDocumentSlot<TFilterDevicePreset>& slot, const TString& undoName);
  bool RecallComparePreset(const TDocumentSlot<TFilterDevicePreset>& slot, const TString& undoName);

  TScriptingHandle<TFilterDevice> mScriptingHandle{this};
  TScriptingAuxHandle<TFilterDevice> mScriptingAuxHandle{this};

  TString mTypeName;
  TObservableBaseType<TString> mDisplayName;
  TObservableBaseType<TString> mNumberedDisplayName;
  TObservableBaseType<TString> mShortName;
  TObservableBaseType<TString> mNumberedShortName;
  TObservableBaseType<TString> mCustomDeviceName;
  TObservableBaseType<bool> mIsSelected;
  TObservableBaseType<bool> mIsMaximized;
  TObservableLinkType mLinkType;
  TObservableBang mPresetsChangedBang;
  TObservableBaseType<TString> mSelectedPresetName;
  TObservableBaseType<TString> mSelectedPresetLibrary;
  TObservableBaseType<bool> mSelectedPresetIsModified;
  TObservableBang mParameterValueChangedBang;
  TObservableBang mClassPresetsChangedBang;
  TPtr<TFilterDeviceIsActiveParameter> mpIsActive;
  TList<TPtr<TFilterDeviceParameter>> mParameters;
  TPtr<TDocumentSlot<TFilterDevicePreset>> mpRunTimePresetA;
  TPtr<TDocumentSlot<TFilterDevicePreset>> mpRunTimePresetB;
  bool mIsPresetCopy = false;
  // The listings when no cache runs.
  mutable TList<TPresetInfo> mUncachedLibraryPresets;
  mutable TList<TPresetInfo> mUncachedUserPresets;
  TObservableBang mTitleChangedBang;
  TPtr<TParameterSetChangedObservable> mpParameterSetChangedObservable;
  mutable TCriticalSection mDspLinkLock;
  TDspLink mDspLink;
};

// The base of the built-in effects and of the mixer, plug-in, send and meta
// devices. Its presets will live below "Effect Presets" in the libraries.
class TEffectDevice : public TFilterDevice {
 public:
  TEffectDevice(const TString& typeName, const TString& displayName, const TString& shortName);
  ~TEffectDevice() override;

  // "*.xvdp" files below "Effect Presets" and the folder name in each
  // library and in the user library.
  TString PresetFileWildcard() const override { return TString(u"*.xvdp"); }
  TList<TPresetDocumentNode::TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;

  // The folder of the device's presets: the type name without the
  // characters a file name may not hold and without "#".
  virtual TString PresetFolderName() const;
};

}  // namespace velmora
