#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosting/api/AudioPlugin.h"

namespace velmora::VelmoraTest {

// The log of the process written below the test's folder while it lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  std::string Written() const;

 private:
  std::string mFolder;
};

// One parameter of a fake plug-in.
struct TFakeParameter {
  std::string mName;
  float mValue = 0.0f;
  bool mIsSwitch = false;
  std::vector<std::string> mValueNames;
  // Whether the plug-in converts its values to text and back.
  bool mConverts = true;
  std::string mUnit;
};

// What a fake plug-in is, as a table row: its parameters, programs, state
// kind, buses, files and what it reports when it is loaded.
struct TFakePluginSetup {
  TPluginArchitecture mArchitecture = kPluginArchitectureVst;
  std::string mName = "Fake";
  int32_t mUniqueId = 0;
  bool mIsSynth = false;
  // An effect that overwrites its outputs.
  bool mReplacing = true;
  // A shell lists the identifiers of its sub-plug-ins.
  std::vector<std::string> mShellPluginIds;
  bool mInstantiates = true;
  int mLatency = 0;
  std::vector<TFakeParameter> mParameters;
  // Program names; every program starts with the parameters' values.
  std::vector<std::string> mPrograms;
  bool mProvidesPrograms = true;
  // Another program's name is read by switching to it for a moment, which
  // refreshes the parameter cache, as plug-ins without indexed names make
  // the VST wrapper do.
  bool mNamesByPeeking = false;
  bool mAllowsRename = true;
  bool mUsesChunks = false;
  std::vector<uint8_t> mChunk;
  int mInputs = 2;
  int mOutputs = 1;
  // Channels per bus; two where not listed.
  std::vector<int> mInputChannels;
  std::vector<int> mOutputChannels;
  std::vector<std::string> mOutputNames;
  std::string mProgramWildcard = "*.fxp";
  std::string mBankWildcard = "*.fxb";
  std::string mPresetFolder = "/presets/";
  std::string mBankFolder = "/banks/";
  bool mHasEditor = false;
};

// A MIDI message as the plug-in was handed it.
struct TFakeMidiEvent {
  int mStatus = 0;
  int mData1 = 0;
  int mData2 = 0;
  int mFrameOffset = 0;
  bool mFromSequencer = false;
  bool operator==(const TFakeMidiEvent&) const = default;
};

// A plug-in made from a setup. Every program keeps its own values; the calls
// that reach it are written down.
class TFakeAudioPlugin : public TAudioPlugin {
 public:
  explicit TFakeAudioPlugin(const TFakePluginSetup& setup);

  // The setup and its parameters' values, as made with it.
  void TakeSetup(const TFakePluginSetup& setup);

  bool Instantiate(const TString& path, const TString& shellPluginId, int loadMode) override;
  void Release() override { mCalls.push_back("Release"); }
  void SetMainsActive(bool on) override;
  TPluginArchitecture PluginType() const override { return mSetup.mArchitecture; }
  TString Name() const override;
  TString DisplayName() const override { return Name(); }
  TString ProductName() const override { return Name(); }
  TString InfoText() const override { return Name(); }
  bool IsSynth() const override { return mSetup.mIsSynth; }
  int32_t UniqueId() const override { return mSetup.mUniqueId; }
  TStringList ShellPluginIds() const override;
  int NumParameters() const override { return int(mSetup.mParameters.size()); }
  float GetParameterValue(int index) const override;
  void SetParameterValue(int index, float value) override;
  TAudioPluginParameterInfo ParameterName(int index) const override;
  bool SupportsParameterTextConversion(int index) const override;
  TString ParameterDisplay(int index) const override;
  bool SetParameterFromText(int index, const TString& text) override;
  TString ParameterValueToText(int index, float value) const override;
  bool TextToParameterValue(int index, const TString& text, float& value) const override;
  bool ProvidesPrograms() const override { return mSetup.mProvidesPrograms; }
  int NumPrograms() const override { return int(mSetup.mPrograms.size()); }
  int CurrentProgram() const override { return mProgram; }
  void SetProgram(int index) override;
  bool CanBeAutomated(int) const override { return true; }
  bool AllowsProgramRename() const override { return mSetup.mAllowsRename; }
  TString ProgramName(int index) const override;
  TString CurrentProgramName() const override;
  void SetCurrentProgramName(const TString& name) override;
  bool UsesChunks() const override { return mSetup.mUsesChunks; }
  TByteArray GetChunk() override;
  void SetChunk(const void* data, int size) override;
  TDirectory PresetFolder() const override;
  TDirectory BankFolder() const override;
  TString BankWildcard() const override;
  void LoadBank(const TString& path) override;
  void SaveBank(const TString& path) override;
  TString ProgramWildcard() const override;
  void LoadProgram(const TString& path) override;
  void SaveProgram(const TString& path) override;
  void BeginSetProgram() override { ++mBeginSetProgramCalls; }
  void EndSetProgram() override { ++mEndSetProgramCalls; }
  bool WantsIdle() const override { return false; }
  void Idle() override {}
  bool NoSoundInStop() const override { return false; }
  int Latency() const override { return mSetup.mLatency; }
  bool CanReplaceUnlessSynth() const override { return !mSetup.mIsSynth && mSetup.mReplacing; }
  int NumInputs() const override { return mSetup.mInputs; }
  TString InputName(int bus) const override;
  int InputChannelCount(int bus) const override;
  void ConnectInput(int bus, bool on) override;
  int NumOutputs() const override { return mSetup.mOutputs; }
  TString OutputName(int bus) const override;
  int OutputChannelCount(int bus) const override;
  void ConnectOutput(int bus, bool on) override;
  void SetSampleRate(int rate) override;
  void SetBlockSize(int frames) override;
  void StartProcess() override { mCalls.push_back("StartProcess"); }
  void StopProcess() override { mCalls.push_back("StopProcess"); }
  void PrepareProcess() override { ++mPreparedBlocks; }
  void Process(const float* const* inputs, float* const* outputs, int frames) override;
  void Reset() override { mCalls.push_back("Reset"); }
  bool ReceivesMidi() const override { return true; }
  bool HasPendingMidi() const override { return !mPendingMidi.empty(); }
  void SendPendingMidi(int frames) override;
  void QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                      bool fromSequencer) override;
  void ClearPendingMidi() override { mPendingMidi.clear(); }
  bool HasEditor() const override { return mSetup.mHasEditor; }
  TAudioPluginEditor* Editor() const override { return mpEditorObject; }
  void NotifyOwnerLocation() override { mCalls.push_back("NotifyOwnerLocation"); }
  void NotifyNeedsStaticProcessingBuffer(bool on) override;
  void NotifySupportsMultiProcessors(bool on) override;
  void NotifyAutoSuspending(bool on) override;

  using TAudioPlugin::ClearInstantiated;
  using TAudioPlugin::SetBridged;

  TFakePluginSetup mSetup;
  int mProgram = 0;
  // Per program, the values of the parameters.
  std::vector<std::vector<float>> mValues;
  // The index of every parameter write, in order.
  std::vector<int> mParameterWrites;
  // "in 0 on", "out 1 off" ...
  std::vector<std::string> mBusCalls;
  // Every SetMainsActive, in order.
  std::vector<bool> mActivations;
  // "Instantiate <path> <id> <mode>", "SetSampleRate 48000", "SetProgram 3" ...
  std::vector<std::string> mCalls;
  // The processing options as Instantiate found them: "static 1 suspend 0 multi 1".
  std::string mOptionsAtInstantiate;
  std::vector<uint8_t> mChunkSet;
  int mChunkSetCalls = 0;
  int mBeginSetProgramCalls = 0;
  int mEndSetProgramCalls = 0;
  // "load program <path>", "save bank <path>" ...
  std::vector<std::string> mFileCalls;
  // Reports every write back as its own automation, rounded to a tenth,
  // as quantising plug-ins do.
  bool mEchoesWrites = false;
  // Loading and saving files throws with this text when it is not empty.
  std::string mFileError;
  // Queued MIDI, and what the blocks were handed (room kept so that blocks
  // allocate nothing).
  std::vector<TFakeMidiEvent> mPendingMidi;
  std::vector<TFakeMidiEvent> mSentMidi;
  int mPreparedBlocks = 0;
  int mProcessedBlocks = 0;
  // The editor a test lends the plug-in; null for none.
  TAudioPluginEditor* mpEditorObject = nullptr;
  // Runs after every parameter write, with its index.
  std::function<void(int index)> mOnParameterWrite;
  // Runs inside Process, after the outputs were filled with 1.
  std::function<void()> mOnProcess;
  // A fake without a program still keeps one row of values.
  int ValueRow() const { return mSetup.mPrograms.empty() ? 0 : mProgram; }
};

// Installs itself as the plug-in host while it lives: identifiers of the
// table create loaded fakes of their setup (the last one made is kept), any
// other gives null. Its cache holds entries by device path and name, its
// lists what a test puts there.
class TFakePluginHost : public TAudioPluginHostAccess {
 public:
  TFakePluginHost();
  ~TFakePluginHost() override;
  TFakePluginHost(const TFakePluginHost&) = delete;
  TFakePluginHost& operator=(const TFakePluginHost&) = delete;

  TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                          int sampleRate, int blockSize) override;
  TEntryList EffectPlugins(int architecture) override { return mEffects[architecture]; }
  TEntryList InstrumentPlugins(int architecture) override { return mInstruments[architecture]; }
  TObservableBang& EffectPluginsChangedObservable(int architecture) override {
    return mEffectsChanged[architecture];
  }
  TObservableBang& InstrumentPluginsChangedObservable(int architecture) override {
    return mInstrumentsChanged[architecture];
  }
  bool LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                                TAudioPluginCacheEntry& entry) override;
  void UpdateCachedPlugin(const TString& devicePath, const TString& name,
                          const TAudioPluginCacheEntry& entry) override;
  // Kept under the entry's document identifier.
  void UpdatePluginOptions(const TString& devicePath,
                           const TAudioPluginCacheEntry& entry) override;
  void RestartAllPlugins() override { ++mRestarts; }
  bool SetPluginDisplayName(const TString& devicePath, const TString& name, int nameKind,
                            const TString& text) override;
  bool SetPluginVisibility(const TString& devicePath, const TString& name, int state) override;
  bool SetPluginFavorite(const TString& devicePath, const TString& name, bool favorite,
                         const TString& favoriteName) override;

  std::map<std::string, TFakePluginSetup> mSetups;
  // Per identifier, how many plug-ins were made.
  std::map<std::string, int> mCreated;
  TPtr<TFakeAudioPlugin> mpLast;
  // By "<device path>|<name>".
  std::map<std::string, TAudioPluginCacheEntry> mCache;
  std::vector<std::string> mCacheUpdates;
  // The keys of the options stored, one per store.
  std::vector<std::string> mOptionUpdates;
  int mRestarts = 0;
  // The browser's edits: "name <device path>|<name> <kind> <text>",
  // "visibility ... <state>", "favorite ... <0 or 1> <name>"; answered with
  // mAcceptsEdits.
  std::vector<std::string> mEdits;
  bool mAcceptsEdits = true;
  // Per architecture.
  TEntryList mEffects[kPluginArchitectureCount];
  TEntryList mInstruments[kPluginArchitectureCount];
  TObservableBang mEffectsChanged[kPluginArchitectureCount];
  TObservableBang mInstrumentsChanged[kPluginArchitectureCount];
};

// What a plug-in announced while the log watched it: the automation notices
// (program, index, value) and the after-change count of each bang. It
// hears automation directly, or in its home role (GUI) when `byRole`.
class TPluginNoticeLog : public TGuiObject {
 public:
  struct TAutomation {
    int mProgram = 0;
    int mIndex = 0;
    float mValue = 0.0f;
    bool operator==(const TAutomation&) const = default;
  };

  explicit TPluginNoticeLog(TAudioPlugin& plugin, bool byRole = false);

  std::vector<TAutomation> mAutomations;
  int mParametersChanged = 0;
  int mProgramChanged = 0;
  int mLatencyChanged = 0;

 private:
  void Automated(TObservable* sender, TNotificationKind kind);
  void ParametersChanged(TObservable*, TNotificationKind kind) {
    mParametersChanged += kind == kNotifyAfterChange;
  }
  void ProgramChanged(TObservable*, TNotificationKind kind) {
    mProgramChanged += kind == kNotifyAfterChange;
  }
  void LatencyChanged(TObservable*, TNotificationKind kind) {
    mLatencyChanged += kind == kNotifyAfterChange;
  }
};

// A fake of the setup, loaded for use at 44100 Hz and 512 frames, with the
// calls of the load forgotten.
TPtr<TFakeAudioPlugin> LoadedPlugin(const TFakePluginSetup& setup);

// A setup with n plain parameters "P0" .. valued 0.1 * (i + 1) and m
// programs "Program 0" ...
TFakePluginSetup PlainPluginSetup(int parameters, int programs);

}  // namespace velmora::VelmoraTest
