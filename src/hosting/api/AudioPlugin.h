#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_io/AudioTimeInfo.h"
#include "document/observables/Observable.h"
#include "document/observables/Serializable.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/LockFreeQueue.h"
#include "foundation/threads/WeakPtr.h"
#include "hosting/api/AudioPluginCacheEntry.h"

namespace velmora {

// The plug-in architectures, by the index a hosted plug-in reports.
enum TPluginArchitecture : int {
  kPluginArchitectureNone = -1,
  kPluginArchitectureAu = 0,
  kPluginArchitectureVst = 1,
  kPluginArchitectureLadspa = 2,
  kPluginArchitectureDssi = 3,
  kPluginArchitectureCount = 4
};

// What a plug-in tells of one of its parameters.
struct TAudioPluginParameterInfo {
  TString mName;
  TString mUnitLabel;
  // 0 .. 1.
  float mValue = 0.0f;
  bool mIsSwitch = false;
  // The names of its values, when it names them.
  TList<TString> mValueNames;
};

// Where an editor window stands on the screen; (-1, -1) until it was shown.
// Its text form is "x,y".
struct TPluginWindowPosition {
  int mX = -1;
  int mY = -1;
  bool operator==(const TPluginWindowPosition&) const = default;
};
void ValueToText(const TPluginWindowPosition& value, TString& text);
bool TextToValue(const TString& text, TPluginWindowPosition& value);

// The plug-in's editor object (hosting/editors).
class TAudioPluginEditor;

// One parameter change, announced once to the observers of a plug-in's
// automation: the program current at the change, the parameter and its
// new value. The plug-in's own permanent instance only gathers observers.
class TAudioPluginAutomatedObservable : public TObservableOneShotBang {
 public:
  TAudioPluginAutomatedObservable() = default;
  TAudioPluginAutomatedObservable(int program, int index, float value)
      : mProgram(program), mIndex(index), mValue(value) {}

  int Program() const { return mProgram; }
  int Index() const { return mIndex; }
  float Value() const { return mValue; }

 private:
  int mProgram = 0;
  int mIndex = -1;
  float mValue = 0.0f;
};

// A hosted plug-in, in this process or bridged, as the device model, the
// engine and the editors use it. The architecture's wrapper implements the
// virtual operations; the base keeps what every wrapper shares: the load
// and processing switches, the parameter cache with its automation
// notices, program, latency, sample rate and block size, the processing
// options, the last preset and bank folders and the MIDI senders.
// Loading and saving program and bank files throw TReadableException.
class TAudioPlugin : public TObserver, public TWeakReferenceable {
 public:
  // The block size of plug-ins that need a fixed one.
  static constexpr int kStaticProcessingBlockSize = 256;
  // The largest state a plug-in may hand over, in the process or across
  // the bridge: an answer beyond it is refused before any of it is read.
  static constexpr int64_t kMaxChunkBytes = int64_t(256) << 20;

  TAudioPlugin();
  ~TAudioPlugin() override;

  bool DeleteInGuiThread() const override { return true; }

  // ---- the wrapper's operations
  // Load mode 0 opens the plug-in only to describe it.
  virtual bool Instantiate(const TString& path, const TString& shellPluginId, int loadMode) = 0;
  virtual void Release() = 0;
  virtual void SetMainsActive(bool on) = 0;

  virtual TPluginArchitecture PluginType() const = 0;
  virtual TString Name() const = 0;
  virtual TString DisplayName() const = 0;
  virtual TString ProductName() const = 0;
  virtual TString InfoText() const = 0;
  virtual bool IsSynth() const = 0;
  // The identifiers of a shell's sub-plug-ins; empty for other plug-ins.
  virtual TStringList ShellPluginIds() const = 0;
  // The plug-in's own four-character identifier; 0 when it is not known.
  virtual int32_t UniqueId() const { return 0; }

  // Parameter values are 0 .. 1.
  virtual int NumParameters() const = 0;
  virtual float GetParameterValue(int index) const = 0;
  virtual void SetParameterValue(int index, float value) = 0;
  virtual TAudioPluginParameterInfo ParameterName(int index) const = 0;
  virtual bool SupportsParameterTextConversion(int index) const = 0;
  virtual TString ParameterDisplay(int index) const = 0;
  virtual bool SetParameterFromText(int index, const TString& text) = 0;
  virtual TString ParameterValueToText(int index, float value) const = 0;
  virtual bool TextToParameterValue(int index, const TString& text, float& value) const = 0;

  virtual bool ProvidesPrograms() const = 0;
  virtual int NumPrograms() const = 0;
  virtual int CurrentProgram() const = 0;
  virtual void SetProgram(int index) = 0;
  virtual bool CanBeAutomated(int index) const = 0;
  virtual bool AllowsProgramRename() const = 0;
  virtual TString ProgramName(int index) const = 0;
  virtual TString CurrentProgramName() const = 0;
  virtual void SetCurrentProgramName(const TString& name) = 0;

  virtual bool UsesChunks() const = 0;
  virtual TByteArray GetChunk() = 0;
  virtual void SetChunk(const void* data, int size) = 0;

  virtual TDirectory PresetFolder() const = 0;
  virtual TDirectory BankFolder() const = 0;
  virtual TString BankWildcard() const = 0;
  virtual void LoadBank(const TString& path) = 0;
  virtual void SaveBank(const TString& path) = 0;
  virtual TString ProgramWildcard() const = 0;
  virtual void LoadProgram(const TString& path) = 0;
  virtual void SaveProgram(const TString& path) = 0;
  // Around a walk that replaces programs or parameters.
  virtual void BeginSetProgram() = 0;
  virtual void EndSetProgram() = 0;

  virtual bool WantsIdle() const = 0;
  virtual void Idle() = 0;
  virtual bool NoSoundInStop() const = 0;
  // In frames, as the plug-in reports it.
  virtual int Latency() const = 0;
  // False for instruments; else whether processing overwrites the outputs.
  virtual bool CanReplaceUnlessSynth() const = 0;

  virtual int NumInputs() const = 0;
  virtual TString InputName(int bus) const = 0;
  virtual int InputChannelCount(int bus) const = 0;
  virtual void ConnectInput(int bus, bool on) = 0;
  virtual int NumOutputs() const = 0;
  virtual TString OutputName(int bus) const = 0;
  virtual int OutputChannelCount(int bus) const = 0;
  virtual void ConnectOutput(int bus, bool on) = 0;

  virtual void SetSampleRate(int rate) = 0;
  virtual void SetBlockSize(int frames) = 0;
  virtual void StartProcess() = 0;
  virtual void StopProcess() = 0;
  // Audio thread: before the MIDI and the audio of a block.
  virtual void PrepareProcess() = 0;
  // Audio thread: channel buffers bus after bus, as many per bus as the
  // bus has channels.
  virtual void Process(const float* const* inputs, float* const* outputs, int frames) = 0;
  // Processing off and on again.
  virtual void Reset() = 0;

  virtual bool ReceivesMidi() const = 0;
  virtual bool HasPendingMidi() const = 0;
  // Audio thread: hands the queued events of the coming block over.
  virtual void SendPendingMidi(int frames) = 0;
  // A false fromSequencer marks a live event.
  virtual void QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                              bool fromSequencer) = 0;
  virtual void ClearPendingMidi() = 0;

  virtual bool HasEditor() const = 0;
  // The wrappers own their editor object; null before instantiating.
  virtual TAudioPluginEditor* Editor() const { return nullptr; }

  // Plug-ins that cannot run on the audio workers.
  virtual bool NeedsMainAudioThread() const { return !mSupportsMultiProcessors; }
  // What a bridged plug-in passes on to its server.
  virtual void NotifyOwnerLocation() {}
  virtual void NotifyEnforceStereoBusRouting() {}
  virtual void NotifyNeedsStaticProcessingBuffer(bool /*on*/) {}
  virtual void NotifyStaticProcessingBufferSize() {}
  virtual void NotifySupportsMultiProcessors(bool /*on*/) {}
  virtual void NotifyAutoSuspending(bool /*on*/) {}

  // ---- loading and switching
  // Takes the processing options and folders of the cache entry (when
  // given) before instantiating; false when instantiating failed.
  bool Load(const TString& path, const TString& shellPluginId,
            const TAudioPluginCacheEntry* cacheEntry, int loadMode, int sampleRate, int blockSize);
  void Unload();
  // Switching off waits for a block that runs; GUI thread.
  void SetActive(bool on);
  bool IsInstantiated() const { return mInstantiated.load(); }
  bool IsActive() const { return mActive.load(); }
  // What blocks read: cleared first when switching off.
  bool IsProcessing() const { return mProcessing.load() == 1; }
  bool IsBridged() const { return mBridged; }
  const TString& LocalFilePath() const { return mPluginPath; }
  // The device factory's category: "Audio/Generators/..." for instruments,
  // else "Audio/Effects/...".
  TString DevicePath() const;
  const TString& ShellPluginId() const { return mShellPluginId; }
  int LoadMode() const { return mLoadMode; }

  void ChangeSampleRate(int rate);
  int SampleRate() const { return mSampleRate; }
  int RequestedSampleRate() const { return mRequestedSampleRate; }
  // -1 applies the requested size again.
  void UpdateBlockSize(int requested);
  // The size last given to the plug-in; 0 before the first.
  int BlockSize() const { return mBlockSize; }
  int EffectiveBlockSize() const;
  void StartProcessing() { StartProcess(); }
  void StopProcessing() { StopProcess(); }

  // Audio thread. Inactive instruments give silence; inactive replacing
  // effects leave the outputs alone.
  void ProcessBlock(const float* const* inputs, float* const* outputs,
                    const TAudioTimeInfo& timeInfo, int frames);
  // The block's time information, for the plug-in's time queries.
  const TAudioTimeInfo& TimeInfo() const { return mTimeInfo; }

  // ---- parameters
  // 0 outside the cache.
  float CachedParameterValue(int index) const;
  int CachedParameterCount() const;
  // The cached value; past the cache (a plug-in whose count grew before
  // the cache followed) the plug-in's own; 0 outside the plug-in's count
  // and before the cache was first made.
  float CachedOrPluginParameterValue(int index) const;
  // The host sets a parameter. Outside the cache the plug-in still gets
  // the value and it is announced, but not stored; outside the plug-in's
  // count nothing happens.
  void SetParameterAndNotify(int index, float value);
  // The plug-in changed a parameter itself; any thread. Announced within
  // the plug-in's count, stored within the cache.
  void OnParameterAutomated(int index, float value);
  // Re-reads every value, growing the cache to a grown count first.
  void RefreshParameterCache();
  // GUI side: grows the cache to a grown count with the plug-in's values
  // of the new parameters. The cache never shrinks.
  void FollowParameterCount();
  void RandomizeParameters();

  // ---- programs
  // Ignores an index outside the plug-in's programs.
  void ChangeProgram(int index, bool force);
  void CheckProgramChanged();
  void SetCurrentProgramNameIfChanged(const TString& name);
  int CachedProgram() const { return mCurrentProgram; }

  // ---- folders of program and bank files
  TDirectory PresetFolderOrDefault() const;
  TDirectory BankFolderOrDefault() const;
  // Remembers the folder here and in the host's cache.
  void StorePresetFolder(const TDirectory& folder);
  void StoreBankFolder(const TDirectory& folder);
  bool SupportsBankFiles() const { return ProvidesPrograms() && !BankWildcard().IsEmpty(); }

  // ---- processing options
  void SetEnforceStereoBusRouting();
  bool EnforcesStereoBusRouting() const { return mEnforceStereoBusRouting; }
  void SetNeedsStaticProcessingBuffer(bool on);
  bool NeedsStaticProcessingBuffer() const { return mNeedsStaticProcessingBuffer; }
  void SetAutoSuspendingEnabled(bool on);
  bool AutoSuspendingEnabled() const { return mAutoSuspendingEnabled; }
  void SetSupportsMultiProcessors(bool on);
  bool SupportsMultiProcessors() const { return mSupportsMultiProcessors; }

  // ---- latency
  // Reads the plug-in's latency; negative counts as 0.
  void UpdateLatency();
  int CachedLatency() const { return mLatency.load(); }
  // Only while instantiated.
  void NotifyLatencyChanged();

  // The track whose chain holds the plug-in and the instrument whose
  // generator does; -1 where it does not apply.
  void SetOwnerLocation(int trackIndex, int instrumentIndex);
  int OwnerTrackIndex() const { return mOwnerTrackIndex; }
  int OwnerInstrumentIndex() const { return mOwnerInstrumentIndex; }

  // ---- MIDI; channels 0 .. 15
  void SendNoteOn(int channel, int note, int velocity, int frameOffset, bool fromSequencer);
  void SendNoteOff(int channel, int note, int frameOffset, bool fromSequencer);
  void SendAllNotesOff(int channel, int frameOffset);
  void SendAllSoundOff(int channel, int frameOffset);
  void SendPolyPressure(int channel, int note, int pressure, int frameOffset, bool fromSequencer);
  void SendController(int channel, int controller, int value, int frameOffset, bool fromSequencer);
  void SendProgramChange(int channel, int program, int frameOffset, bool fromSequencer);
  void SendChannelPressure(int channel, int pressure, int frameOffset, bool fromSequencer);
  void SendPitchBend(int channel, int low, int high, int frameOffset, bool fromSequencer);

  // ---- notices. Automation from the audio side reaches the observers in
  // the GUI role.
  TAudioPluginAutomatedObservable& AutomationObservable() { return *mpAutomation; }
  TObservableBang& ParametersChangedObservable() { return mParametersChanged; }
  TObservableBang& ProgramChangedObservable() { return mProgramChanged; }
  TObservableBang& LatencyChangedObservable() { return mLatencyChanged; }
  // Fired by the wrapper; logs "Plugin '%s' requested bus setup changes...".
  TObservableBang& BusSetupChangedObservable() { return mBusSetupChanged; }
  void NotifyBusSetupChanged();
  TObservableBang& EditorClickedObservable() { return mEditorClicked; }

 protected:
  // The bridge's client is bridged from its start, and loses its plug-in
  // when the server dies.
  void SetBridged() { mBridged = true; }
  void ClearInstantiated() { mInstantiated = false; }
  // Clears the channels the caller's outputs hold: those of the buses.
  void ClearOutputs(float* const* outputs, int frames) const;

 private:
  class TNoticeCommand;
  struct TAutomationNotice {
    int mProgram = 0;
    int mIndex = 0;
    float mValue = 0.0f;
  };

  // Announces a cached change and re-reads the latency while active.
  void AnnounceChange(int index, float value);
  void Announce(int program, int index, float value);
  // Runs in the GUI role: what the audio side noted.
  void DeliverAudioNotices();
  void PostAudioNotices();
  void StoreFolder(TDirectory& stored, const TDirectory& folder, bool preset);

  // The cached values with their count.
  struct TParameterCache {
    explicit TParameterCache(int count);
    int mCount;
    std::unique_ptr<std::atomic<float>[]> mpValues;
  };
  class TParameterCacheUse;
  // Stores within the cache; false outside it.
  bool StoreCachedParameter(int index, float value);
  // GUI side: swaps in a larger cache, its new values 0 or read from the
  // plug-in, and frees the old one once no use holds it.
  void GrowParameterCache(int count, bool readNewValues);

  std::atomic<bool> mInstantiated{false};
  int mLoadMode = 1;
  TString mPluginPath;
  TString mShellPluginId;
  bool mBridged = false;
  std::atomic<bool> mActive{false};
  int mRequestedSampleRate = -1;
  int mSampleRate = 0;
  int mRequestedBlockSize = -1;
  int mBlockSize = 0;
  std::atomic<int> mCurrentProgram{0};
  std::atomic<int> mLatency{0};
  int mOwnerTrackIndex = -1;
  int mOwnerInstrumentIndex = -1;
  // The audio side reads it without a lock; a block that passed it counts
  // itself running until its Process returned.
  std::atomic<int64_t> mProcessing{0};
  std::atomic<int> mRunningBlocks{0};
  TAudioTimeInfo mTimeInfo;
  bool mEnforceStereoBusRouting = false;
  bool mNeedsStaticProcessingBuffer = false;
  bool mAutoSuspendingEnabled = true;
  bool mSupportsMultiProcessors = true;
  TDirectory mBankFolder;
  TDirectory mPresetFolder;
  // Written by both sides, one value at a time. Only the GUI side swaps
  // it for a larger one; every other access counts itself a user while it
  // holds the pointer, so the old block dies only when nobody holds it.
  std::atomic<TParameterCache*> mpParameterCache{nullptr};
  mutable std::atomic<int> mParameterCacheUsers{0};
  TPtr<TAudioPluginAutomatedObservable> mpAutomation;
  TObservableBang mParametersChanged;
  TObservableBang mProgramChanged;
  TObservableBang mLatencyChanged;
  TObservableBang mBusSetupChanged;
  TObservableBang mEditorClicked;
  // Notices of the audio side, delivered by one command at a time.
  TLockFreeQueue<TAutomationNotice> mAudioNotices{256};
  std::atomic<bool> mLatencyNoticePending{false};
  std::atomic<bool> mNoticesPosted{false};
};

// The plug-in host as the layers below it reach it. Until a host installs
// itself every request answers null, empty or false.
class TAudioPluginHostAccess {
 public:
  using TEntryList = TList<TAudioPluginCacheEntry>;

  virtual ~TAudioPluginHostAccess() = default;
  // A live plug-in, or null (the host logs why).
  virtual TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                                  int sampleRate, int blockSize) = 0;
  // The known effect and instrument plug-ins of an architecture (0 .. 3),
  // ordered by document identifier, and the bangs fired when a list
  // changed.
  virtual TEntryList EffectPlugins(int architecture) = 0;
  virtual TEntryList InstrumentPlugins(int architecture) = 0;
  virtual TObservableBang& EffectPluginsChangedObservable(int architecture) = 0;
  virtual TObservableBang& InstrumentPluginsChangedObservable(int architecture) = 0;
  // The cached plug-in of a device path ("Audio/Effects/VST") and name.
  virtual bool LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                                        TAudioPluginCacheEntry& entry) = 0;
  // Stores the entry in the cache and the host's lists.
  virtual void UpdateCachedPlugin(const TString& devicePath, const TString& name,
                                  const TAudioPluginCacheEntry& entry) = 0;
  // Stores the entry's options (names, listing, processing choices) in the
  // cache and the host's lists, without a notice.
  virtual void UpdatePluginOptions(const TString& /*devicePath*/,
                                   const TAudioPluginCacheEntry& /*entry*/) {}
  // Switches every running plug-in off and on again.
  virtual void RestartAllPlugins() = 0;
  // Whether the architecture's host runs the plug-in file in a server of
  // the other word size.
  virtual bool NeedsBridge(int /*architecture*/, const TString& /*path*/) { return false; }
  // The device browser's edits of a plug-in device: a name (0 the display
  // name, 1 the short one, 2 the favourite one), the visibility (2 shows,
  // anything else hides) and the favourite mark with its name. False when
  // the cache does not know the plug-in.
  virtual bool SetPluginDisplayName(const TString& /*devicePath*/, const TString& /*name*/,
                                    int /*nameKind*/, const TString& /*text*/) {
    return false;
  }
  virtual bool SetPluginVisibility(const TString& /*devicePath*/, const TString& /*name*/,
                                   int /*state*/) {
    return false;
  }
  virtual bool SetPluginFavorite(const TString& /*devicePath*/, const TString& /*name*/,
                                 bool /*favorite*/, const TString& /*favoriteName*/) {
    return false;
  }
};

// The process-wide hosting switch: on when the process starts. The
// plug-in's process start turns it off, and a host made while it is off
// hosts no architecture. Tests switch it back on.
void ClearPluginHostOptionFlag();
void SetPluginHostOptionFlag(bool on);
bool PluginHostOptionFlag();

// The device factory's side of the host's browser hooks: registers the
// three edit handlers of one plug-in device path, which reach the calling
// instance's host through the functions below. The device model installs
// it; without it the host registers nothing.
using TPluginDeviceHookRegistrar = void (*)(const TString& devicePath);
void SetPluginDeviceHookRegistrar(TPluginDeviceHookRegistrar registrar);
TPluginDeviceHookRegistrar PluginDeviceHookRegistrar();
bool SetPluginDisplayName(const TString& devicePath, const TString& name, int nameKind,
                          const TString& text);
bool SetPluginVisibility(const TString& devicePath, const TString& name, int state);
bool SetPluginFavorite(const TString& devicePath, const TString& name, bool favorite,
                       const TString& favoriteName);

// The calling thread's plug-in instance's host; null removes it.
void InstallAudioPluginHost(TAudioPluginHostAccess* host);
TAudioPluginHostAccess* InstalledAudioPluginHost();
TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier, int sampleRate,
                                        int blockSize);
TAudioPluginHostAccess::TEntryList EffectPlugins(int architecture);
TAudioPluginHostAccess::TEntryList InstrumentPlugins(int architecture);
// Null without a host or outside the architectures.
TObservableBang* EffectPluginsChangedObservable(int architecture);
TObservableBang* InstrumentPluginsChangedObservable(int architecture);
bool LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                              TAudioPluginCacheEntry& entry);
void UpdateCachedPlugin(const TString& devicePath, const TString& name,
                        const TAudioPluginCacheEntry& entry);
void UpdatePluginOptions(const TString& devicePath, const TAudioPluginCacheEntry& entry);
void RestartAllPlugins();
bool PluginNeedsBridge(int architecture, const TString& path);

}  // namespace velmora
