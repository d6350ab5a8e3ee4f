#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "document/observables/ObservableListTemplate.h"
#include "foundation/threads/Lock.h"
#include "document/xml/DocumentByteBag.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

class TFile;

// A parameter of a hosted plug-in, mirrored as a device parameter.
class TAudioPluginDeviceParameter : public TFilterDeviceParameter {
 public:
  // Blank, as the class registry makes it: "PlugInParameter".
  TAudioPluginDeviceParameter();
  TAudioPluginDeviceParameter(const TString& name, float defaultValue, int valueKind);
  ~TAudioPluginDeviceParameter() override;
};

// Texts of a plug-in parameter as the plug-in writes and reads them, with
// its unit label after a blank.
class TAudioPluginParameterValueConverter : public TValueConverter<float> {
 public:
  TAudioPluginParameterValueConverter(const TPtr<TAudioPlugin>& plugin, int index);

  // A plug-in that cannot convert shows the text of its current value
  // whatever value is asked for.
  TString ToString(float value, const TRange<float>& range) const override;
  // A plug-in that cannot convert takes the text as its new value; the
  // answer is then the value it took.
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  bool IsPluginParameter() const;

  TPtr<TAudioPlugin> mpPlugin;
  int mIndex;
};

// What the device needs of its audio side. The audio side binds itself
// with SetPlayerDevice and unbinds with UnbindPlayerDevice before it dies;
// the operations other than the queries run in the Audio role.
class TAudioPluginPlayerDevice {
 public:
  // Still held by the player.
  virtual bool IsReferenced() const = 0;
  // Processing the plug-in.
  virtual bool IsProcessing() const = 0;
  virtual bool IsInstrumentDevice() const = 0;
  virtual void Resume() = 0;
  virtual void SetAutoSuspend(bool flag) = 0;
  // Takes the flag and rebuilds its buffers.
  virtual void AdoptStaticProcessing(bool flag) = 0;
  virtual void SetMultiProcessor(bool flag) = 0;
  // Connects the plug-in's bus again and rebuilds its channel buffers.
  virtual void ConnectInputBus(int bus, bool on) = 0;
  virtual void ConnectOutputBus(int bus, bool on) = 0;

 protected:
  ~TAudioPluginPlayerDevice() = default;
};

// A hosted plug-in in a device chain: the document names the plug-in, owns
// the live plug-in object and mirrors its parameters as device parameters
// 1 .. n. Its state (the plug-in's chunk or a bag of programs and values)
// is taken from the plug-in before a save and handed back after a load;
// the plug-in's programs are the device's presets.
class TAudioPluginDevice : public TEffectDevice {
 public:
  enum TParameterChunkType : int { kChunk = 0, kParameterBag = 1 };
  struct TParameterChunkTypeNames {
    static void Names(TList<TString>& names);
  };
  struct TPluginTypeNames {
    static void Names(TList<TString>& names);
  };
  using TObservablePluginType = TObservableEnum<TPluginArchitecture, TPluginTypeNames>;
  using TObservableParameterChunkType =
      TObservableEnum<TParameterChunkType, TParameterChunkTypeNames>;
  using TValueList = TObservableList<TObservableBaseType<float>>;

  // The milliseconds of a steady clock and a pause, for the waits.
  struct TWaitClock {
    double (*mpNow)();
    void (*mpSleep)(int milliseconds);
  };
  static void SetWaitClock(const TWaitClock& clock);
  static void ResetWaitClock();

  // A type of -1 names no plug-in. With instantiate set, a plug-in that
  // cannot be created throws "Failed to initialize the plugin '%s'.".
  TAudioPluginDevice(int pluginType = -1, const TString& identifier = TString(),
                     const TString& displayName = TString(),
                     const TString& shortDisplayName = TString(), bool instantiate = false);
  ~TAudioPluginDevice() override;

  // ---- document node operations
  void AttachedToDocumentRoot(TDocumentRoot* root) override;
  void DetachedFromDocumentRoot(TDocumentRoot* formerRoot) override;
  void LoadingBegins() override;
  void LoadingEnds(bool success) override;
  void SavingBegins() override;

  // ---- device operations
  bool HasEditor() const override;
  bool IsEditorOpen() const override;
  void ShowEditor(bool show) override;
  void ResetOptions() override;
  void ReadLegacyChunk(TFile& file) override;
  void ReadLegacyExtrasChunk(TFile& file) override;
  void EnsureParameterCount(int count) override;
  void PrepareAsPresetCopy(bool flag) override;
  const TList<TPresetInfo>& LibraryPresets() const override;
  const TList<TPresetInfo>& UserPresets() const override;
  bool HasPresets() const override;
  bool HasPresetBanks() const override;
  TString SelectedPresetName() const override;
  int SelectedPresetIndex() const override;
  TObservable& PresetsChangedObservable() override;
  bool ApplyPreset(int index) override;
  bool RenamePreset(int index, const TString& newName) override;
  bool DeletePreset(int index, bool ask) override;
  bool ImportPreset() override;
  bool ExportPreset() override;
  bool ImportPresetBank() override;
  bool ExportPresetBank() override;
  // The architecture's name, the separator and the identifier without the
  // characters a file name may not hold and without "#".
  TString PresetFolderName() const override;

  // ---- the plug-in
  TAudioPlugin* Plugin() const { return mpPlugin.Get(); }
  bool Instantiate();
  void RebuildParameters();
  void RemoveAllParameters();
  void RefreshParameterNames();
  // Drops the mirror and builds it again from the plug-in, telling the
  // parameter set's observers.
  void RemirrorParameters();
  TDocumentList<TAudioPluginDeviceParameter>& PluginParameters() const { return *mpParameters; }

  TObservablePluginType& PluginType() { return mPluginType; }
  TObservableBaseType<TString>& PluginIdentifier() { return mPluginIdentifier; }
  TString PluginDisplayName() const { return mPluginDisplayName.Value(); }
  void SetPluginDisplayName(const TString& name) { mPluginDisplayName = name; }
  void SetPluginShortDisplayName(const TString& name) { mPluginShortDisplayName = name; }
  TObservableBaseType<int>& ProgramObservable() { return mActiveProgram; }
  TObservableBaseType<TPluginWindowPosition>& EditorWindowPositionObservable() {
    return mPluginEditorWindowPosition;
  }
  TObservable& PluginInstantiatedObservable() { return mPluginInstantiated; }
  TObservable& BusesObservable() { return mBuses; }

  // ---- stored state
  TObservableParameterChunkType& ParameterChunkType() { return mParameterChunkType; }
  TDocumentByteBag& ParameterChunk() const { return *mpParameterChunk; }
  TObservableList<TObservableBaseType<TString>>& ProgramNames() { return mProgramNames; }
  TObservableList<TValueList>& ParameterValues() { return mParameterValues; }
  void StoreStateFromPlugin();
  void ApplyStateToPlugin();

  // ---- audio side and options
  // Null unbinds at once from any role; a device is bound at once in the
  // GUI role, else through a command to it.
  bool SetPlayerDevice(TAudioPluginPlayerDevice* device);
  // The audio side's last word before it dies: unbinds it when bound,
  // drops its bind still on the way, and returns once no thread uses it.
  void UnbindPlayerDevice(TAudioPluginPlayerDevice* device);
  // Only for comparing: the side may go as soon as this returns.
  TAudioPluginPlayerDevice* PlayerDevice() const { return mpPlayerDevice.load(); }
  void SetAutoSuspend(bool flag);
  bool AutoSuspendEnabled() const { return mAutoSuspend; }
  void SetStaticProcessing(bool flag);
  bool UsesStaticProcessing() const;
  void SetMultiProcessor(bool flag);
  void ConnectInputBus(int bus, bool on);
  void ConnectOutputBus(int bus, bool on);
  bool HasOutputBus(int bus) const { return mOutputBuses.Contains(bus); }
  const TList<int>& ConnectedInputBuses() const { return mInputBuses; }
  const TList<int>& ConnectedOutputBuses() const { return mOutputBuses; }
  void SetTrackLink(int track, int instrument);
  void UpdateTrackLink();
  // Until the audio side stopped processing, at most 5000 ms.
  void WaitForSuspend();

  bool IsChangingItself() const { return mChangingItself.load() > 0; }
  bool IsWritingToPlugin() const { return mWritingToPlugin.load() > 0; }

  // The wait clock back to the steady clock and real pauses.
  static void ResetGlobals();
  // For a plug-in device whose plug-in failed to open, the name of that
  // plug-in; empty for every other device.
  static TString MissingPluginNameOf(const TFilterDevice& device);

 private:
  class TSetPlayerDeviceCommand;
  class TPlayerDeviceCommand;
  class TPlayerDeviceLease;
  // Raises a counter while it lives; the state file uses it too.
  class TCounterScope {
   public:
    explicit TCounterScope(std::atomic<int64_t>& counter) : mCounter(counter) { ++mCounter; }
    ~TCounterScope() { --mCounter; }
    TCounterScope(const TCounterScope&) = delete;
    TCounterScope& operator=(const TCounterScope&) = delete;

   private:
    std::atomic<int64_t>& mCounter;
  };

  // A pause of the wait clock.
  static void Pause(int milliseconds);
  TString PluginName() const;
  void ObservePlugin(bool observe);
  void ReparameterizeParameter(TAudioPluginDeviceParameter* parameter, int index,
                               float defaultValue, int valueKind);
  void AddMirroredParameter(TAudioPluginDeviceParameter* parameter, int index, bool observe);
  bool IsGuiRole() const;
  // Until no lease of the audio side is held.
  void WaitForPlayerDeviceUsers() const;
  // Posts an operation of the audio side, with its bus or flag, to the
  // Audio role.
  template <typename TOperation>
  void PostToPlayerDevice(TOperation operation, int index = 0, bool flag = false);
  void SelectProgramIfValid(int program);
  // An instrument's audio side rebuilds its channels for a bus change.
  void PostBusToInstrumentPlayer(int bus, bool on, bool input);
  void ReadLegacyState(TFile& file);
  void MarkProgramListDirty() { mProgramListDirty = true; }
  bool ManagesPrograms() const { return mpPlugin && mpPlugin->ProvidesPrograms(); }
  // The file chosen in a dialog of the wildcard and the folder; empty when
  // none was chosen or its extension differs (a warning is shown then).
  TString ChooseFile(bool open, const TString& wildcard, const TDirectory& folder,
                     const TString& proposedName, const TString& title,
                     const char16_t* wrongExtensionMessage);
  template <typename TLoad>
  bool RunFileOperation(TLoad load, bool inactive, const char16_t* successMessage);

  // Observers.
  void IsActiveChanged(TObservable* sender, TNotificationKind kind);
  void PluginNameChanged(TObservable* sender, TNotificationKind kind);
  void DisplayNameChanged(TObservable* sender, TNotificationKind kind);
  void ShortDisplayNameChanged(TObservable* sender, TNotificationKind kind);
  void ActiveProgramChanged(TObservable* sender, TNotificationKind kind);
  void ParameterAudioValueChanged(TObservable* sender, TNotificationKind kind);
  void PluginDisplayUpdated(TObservable* sender, TNotificationKind kind);
  void PluginEditorMouseDown(TObservable* sender, TNotificationKind kind);
  void PluginParameterAutomated(TObservable* sender, TNotificationKind kind);
  void PluginProgramChanged(TObservable* sender, TNotificationKind kind);
  void PluginBusSetupChanged(TObservable* sender, TNotificationKind kind);
  void TracksChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mActiveProgram{0};
  TObservablePluginType mPluginType;
  TObservableBaseType<TString> mPluginIdentifier;
  TObservableBaseType<TString> mPluginDisplayName;
  TObservableBaseType<TString> mPluginShortDisplayName;
  TObservableBaseType<TPluginWindowPosition> mPluginEditorWindowPosition;
  TObservableParameterChunkType mParameterChunkType;
  TPtr<TDocumentByteBag> mpParameterChunk;
  TPtr<TDocumentList<TAudioPluginDeviceParameter>> mpParameters;
  TObservableList<TObservableBaseType<TString>> mProgramNames;
  TObservableList<TValueList> mParameterValues;

  TPtr<TAudioPlugin> mpPlugin;
  // Cleared by the audio side before it dies; a bind posted from another
  // role takes effect only while no later bind or unbind came. Used only
  // through a lease, which the unbind waits out.
  std::atomic<TAudioPluginPlayerDevice*> mpPlayerDevice{nullptr};
  mutable std::atomic<int64_t> mPlayerDeviceUsers{0};
  // Under the bind lock: the latest bind and the device it posted.
  TCriticalSection mPlayerDeviceBindLock;
  uint64_t mPlayerDeviceGeneration = 0;
  TAudioPluginPlayerDevice* mpPendingPlayerDevice = nullptr;
  int mTrackLink[2] = {-1, -1};
  TList<int> mInputBuses;
  TList<int> mOutputBuses;
  bool mAutoSuspend = true;
  std::atomic<int64_t> mChangingItself{0};
  std::atomic<int64_t> mWritingToPlugin{0};
  std::map<const TObservable*, int> mParameterIndexMap;
  // The plug-in's parameter count when the mirror was last built.
  int mMirroredPluginCount = -1;
  mutable bool mProgramListDirty = true;
  mutable TList<TPresetInfo> mProgramList;
  TList<TPresetInfo> mEmptyPresetList;
  TObservableBang mPluginInstantiated;
  TObservableBang mBuses;
  TDocumentRoot* mpObservedSong = nullptr;
};

}  // namespace velmora
