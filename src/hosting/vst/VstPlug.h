#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Command.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/editors/AudioPluginEditor.h"
#include "platform/vst/VstAbi.h"

namespace velmora {

class TVstHost;

// The calls into a plug-in that run guarded, by the name a fatal error
// report gives them.
enum class TVstGuardedCall { kDispatch, kGetParameterValue, kSetParameterValue, kProcess };

// The state effGetChunk and effSetChunk move: all programs, or the
// current one.
enum class TVstChunk : int32_t { kBank = 0, kProgram = 1 };

// A VST 2 plug-in library loaded into this process: it opens the plug-in
// through its entry point, answers its host callback through a fixed entry
// bound to this wrapper, and runs every call into it with the plug-in's
// own floating-point mode of the calling thread and inside a fault guard.
// A fault is logged, reported once in a box and answered with a neutral
// result; the plug-in stays loaded.
class TVstPlug final : public TAudioPlugin {
 public:
  // One bus: one or two of the plug-in's channels.
  struct TVstBusInfo {
    bool mActive = true;
    TString mName;
    TList<int> mChannels;
  };

  static constexpr int kMidiSlotCount = 512;
  // Text buffers handed to the plug-in, zero-filled.
  static constexpr int kTextBytes = 1024;
  static constexpr uint32_t kDefaultMxcsr = 0x1F80;
  static constexpr int kLoggedProcessCrashes = 67;

  // Peeks at other programs: the current program is saved into a program
  // file first (a new temporary one when no path is given); when left, a
  // changed selection goes back to it and only a file saved here is loaded
  // back, a failure logged. The file is deleted.
  class TProgramSwitchGuard {
   public:
    explicit TProgramSwitchGuard(TVstPlug& plug, const TString& path = TString());
    ~TProgramSwitchGuard();
    TProgramSwitchGuard(const TProgramSwitchGuard&) = delete;
    TProgramSwitchGuard& operator=(const TProgramSwitchGuard&) = delete;

   private:
    TVstPlug& mPlug;
    const TString mPath;
    const int mProgram;
    bool mSaved = false;
  };

  TVstPlug();
  ~TVstPlug() override;

  // The plug-in of a plug-in server: bridged, as its client shows it (the
  // information text, the editor window's title).
  void MarkServedByBridge() { SetBridged(); }

  // ---- loading
  bool Instantiate(const TString& path, const TString& shellPluginId, int loadMode) override;
  void Release() override;
  TPluginArchitecture PluginType() const override { return kPluginArchitectureVst; }

  // ---- names and information
  TString Name() const override { return mName; }
  TString DisplayName() const override { return mDisplayName; }
  TString ProductName() const override { return mProductName; }
  const TString& Vendor() const { return mVendor; }
  TString InfoText() const override;
  bool IsSynth() const override { return mpEffect && (mpEffect->mFlags & vst::kFlagIsSynth); }
  int32_t UniqueId() const override { return mpEffect ? mpEffect->mUniqueId : 0; }
  TStringList ShellPluginIds() const override { return mShellPluginIds; }
  int Category() const { return mCategory; }
  // 0 (before 2.0) to 5 (2.4 and later).
  int VersionClass() const { return mVersionClass; }
  int SynthEditVersion() const { return mSynthEditVersion; }
  bool HasEditor() const override;
  TAudioPluginEditor* Editor() const override { return mpEditor.Get(); }

  // Makes the editor of a plug-in with a GUI of its own; the GUI installs
  // it. Without it, and for plug-ins without a GUI, the generic editor.
  using TEditorCreator = TPtr<TAudioPluginEditor> (*)(TVstPlug& plug);
  static void SetEditorCreator(TEditorCreator creator);
  static TEditorCreator EditorCreator();

  // ---- parameters and programs
  int NumParameters() const override;
  float GetParameterValue(int index) const override;
  void SetParameterValue(int index, float value) override;
  TAudioPluginParameterInfo ParameterName(int index) const override;
  bool SupportsParameterTextConversion(int /*index*/) const override {
    return mValueTextConversion;
  }
  TString ParameterDisplay(int index) const override;
  // Sets the parameter when the plug-in reads the text; answers false
  // either way.
  bool SetParameterFromText(int index, const TString& text) override;
  TString ParameterValueToText(int index, float value) const override;
  bool TextToParameterValue(int index, const TString& text, float& value) const override;
  bool ProvidesPrograms() const override { return true; }
  int NumPrograms() const override;
  int CurrentProgram() const override;
  void SetProgram(int index) override;
  bool CanBeAutomated(int /*index*/) const override { return true; }
  bool AllowsProgramRename() const override { return true; }
  TString ProgramName(int index) const override;
  TString CurrentProgramName() const override;
  void SetCurrentProgramName(const TString& name) override;
  bool UsesChunks() const override;
  // The bank chunk, copied; empty when the plug-in gives none.
  TByteArray GetChunk() override;
  void SetChunk(const void* data, int size) override;
  TDirectory PresetFolder() const override;
  TDirectory BankFolder() const override { return PresetFolder(); }
  TString BankWildcard() const override { return TString(u"*.fxb"); }
  TString ProgramWildcard() const override { return TString(u"*.fxp"); }
  // ".fxp" and ".fxb" files; failures throw TReadableException.
  void LoadBank(const TString& path) override;
  void SaveBank(const TString& path) override;
  void LoadProgram(const TString& path) override;
  void SaveProgram(const TString& path) override;
  void BeginSetProgram() override;
  void EndSetProgram() override;

  // ---- buses
  int NumInputs() const override { return mInputBuses.Count(); }
  TString InputName(int bus) const override;
  int InputChannelCount(int bus) const override;
  void ConnectInput(int bus, bool on) override;
  int NumOutputs() const override { return mOutputBuses.Count(); }
  TString OutputName(int bus) const override;
  int OutputChannelCount(int bus) const override;
  void ConnectOutput(int bus, bool on) override;
  // Turns the plug-in's pins into buses; a later call compares and
  // announces a changed setup.
  void UpdateBuses(bool initial);

  // ---- processing
  void SetMainsActive(bool on) override;
  void SetSampleRate(int rate) override;
  void SetBlockSize(int frames) override;
  void StartProcess() override;
  void StopProcess() override;
  void PrepareProcess() override;
  void Process(const float* const* inputs, float* const* outputs, int frames) override;
  void Reset() override;
  bool WantsIdle() const override;
  void Idle() override;
  bool NoSoundInStop() const override;
  int Latency() const override;
  bool CanReplaceUnlessSynth() const override;

  // ---- MIDI
  bool ReceivesMidi() const override { return IsSynth() || mWantsMidi; }
  bool HasPendingMidi() const override { return mPendingCount > 0; }
  void SendPendingMidi(int frames) override;
  void QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                      bool fromSequencer) override;
  void ClearPendingMidi() override;

  // ---- the calls of the plug-in's own editor window
  // The plug-in stores the address of its editor rectangle in *rect.
  vst::TIntPtr EditGetRect(vst::TEditorRect** rect) {
    return Dispatch(vst::kEffEditGetRect, 0, 0, rect);
  }
  // Opens the editor in the parent window, then asks for linear knobs.
  vst::TIntPtr EditOpen(void* parentWindow);
  void EditClose() { Dispatch(vst::kEffEditClose); }
  void EditTop() { Dispatch(vst::kEffEditTop); }
  // The plug-in handles its window's events here: a fault is logged but
  // not reported, so that the editor reports it as its window's crash.
  // False after a fault.
  bool EditIdle();
  void EditMouseWheel(float delta);

  // ---- the dispatcher, guarded; 0 after a fault or without a plug-in
  vst::TIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0,
                        void* pointer = nullptr, float option = 0.0f) const;
  vst::TEffect* Effect() const { return mpEffect; }

  // ---- what the host callback keeps per plug-in
  // The block's time as the plug-in reads it: the first request starts
  // refreshing it with every block. Asked on another thread than the one
  // running the blocks (an editor's), the answer is that thread's own
  // whole copy of what the last block made.
  vst::TTimeInfo* TimeInfoForPlugin();
  void UpdateTimeInfo();
  bool IsBeingInstantiated() const;

  // The per-wrapper entry handed to the plug-in; the static callback when
  // every fixed entry is taken.
  vst::THostCallback HostCallback() const;

  // The thread slot's floating-point word a plug-in call runs with.
  uint32_t SlotMxcsr(int slot) const;

  // Tests stand in for the pause before old plug-ins' entry points.
  using TSleep = void (*)(int milliseconds);
  static void SetSleepFunction(TSleep sleep);

  // Told of every fault a guarded call caught (the entry point's included)
  // before anything else happens; a plug-in server ends its process there
  // rather than go on with a broken plug-in. Null: none.
  using TFaultHandler = void (*)(TVstGuardedCall call);
  static void SetFaultHandler(TFaultHandler handler);

 private:
  friend class TVstHost;
  friend vst::TIntPtr VstHostDispatch(TVstPlug* plug, vst::TEffect* effect, int32_t opcode,
                                      int32_t index, vst::TIntPtr value, void* pointer,
                                      float option);
  class TFaultCommand;

  // Runs body with the slot's floating-point word and inside a guard; the
  // caller's word comes back. False after a fault.
  template <typename TBody>
  bool CallPlugin(TBody&& body) const;
  // The neutral end of a faulted call: the log line and the one report.
  void OnGuardedCallFault(TVstGuardedCall call) const;
  void LogFault(TVstGuardedCall call) const;
  bool LoadLibrary(const TString& path);
  void UnloadLibrary();
  // Cleans up after an entry point that faulted.
  bool FailInstantiateAfterFault();
  bool ReadNames(const TString& path);
  void AnalyzeQuirks();
  void CollectShellPluginIds();
  void ProposeSpeakerArrangement();
  TList<TVstBusInfo> ReadBuses(bool inputs);
  static bool SameChannels(const TList<TVstBusInfo>& a, const TList<TVstBusInfo>& b);
  void ConnectBus(TList<TVstBusInfo>& buses, int bus, bool on, int32_t opcode);
  // Shifts the later events up and answers the free index; kept out of
  // line so that queueing in order stays a leaf.
  [[gnu::noinline]] int MakeRoomForEarlierEvent(int frameOffset);
  // The host callback's parameter changes and gestures: one undo step per
  // gesture of the GUI role.
  vst::TIntPtr HostAutomate(int32_t index, float value);
  void HostBeginEdit(int32_t index);
  void HostEndEdit();
  int ThreadSlot() const;
  // effGetChunk/effSetChunk with the thread's numbers and characters in
  // the "C" locale; the plug-in's chunk copied, empty when it gives none.
  TByteArray ChunkOf(TVstChunk which) const;
  void SetChunkOf(TVstChunk which, const void* data, int size);
  void ClaimCallbackEntry();
  void ReleaseCallbackEntry();

  void* mpModule = nullptr;
  vst::TEffect* mpEffect = nullptr;
  bool mInstantiating = false;
  TString mName;
  TString mDisplayName;
  TString mProductName;
  TString mVendor;
  // The event list handed over with each block: its header and room for
  // every slot's event.
  std::unique_ptr<uint8_t[]> mpEventBlock;
  // The pending events in playing order, equal offsets in queue order: a
  // block's events are the front, handed over where they lie.
  vst::TMidiEvent mPendingMidi[kMidiSlotCount] = {};
  int mPendingCount = 0;
  bool mEditGestureOpen = false;
  bool mUndoStepOpened = false;
  int mEditedParameter = -1;
  TList<TVstBusInfo> mInputBuses;
  TList<TVstBusInfo> mOutputBuses;
  int mCategory = 0;
  int mVersionClass = 0;
  int mSynthEditVersion = 0;
  std::atomic<bool> mWantsMidi{false};
  bool mValueTextConversion = false;
  std::atomic<bool> mNeedsIdle{false};
  bool mProgramChangeSent = false;
  // The time info the block's thread made last, for the plug-in's other
  // threads: written by that thread alone, read whole (again when a write
  // ran meanwhile).
  class TPublishedTimeInfo {
   public:
    explicit TPublishedTimeInfo(const vst::TTimeInfo& info) { Publish(info); }
    void Publish(const vst::TTimeInfo& info);
    vst::TTimeInfo Read() const;

   private:
    static constexpr size_t kWords = (sizeof(vst::TTimeInfo) + 7) / 8;
    // Odd while a write runs.
    std::atomic<uint32_t> mSequence{0};
    std::atomic<uint64_t> mWords[kWords] = {};
  };

  std::atomic<bool> mTimeInfoRequested{false};
  // Only the block's thread touches these two.
  vst::TTimeInfo mTimeInfo;
  vst::TTimeInfo mPendingTimeInfo;
  TPublishedTimeInfo mPublishedTimeInfo;
  // The thread of the latest block; 0 before the first.
  std::atomic<uint64_t> mBlockThread{0};
  TStringList mShellPluginIds;
  int mCallbackEntry = -1;
  TPtr<TAudioPluginEditor> mpEditor;
  mutable std::atomic<bool> mFatalErrorPending{true};
  mutable int mProcessCrashCount = 0;
  int mFpuSlotCount = 0;
  std::unique_ptr<uint32_t[]> mpFpuStates;
};

// What the information text tells of a plug-in.
struct TVstPlugInfo {
  TString mDisplayName;
  TString mVendor;
  TString mPath;
  int32_t mUniqueId = 0;
  int mNumParameters = 0;
  int mNumInputs = 0;
  int mNumOutputs = 0;
  int mLatency = 0;
  // The rate last given to the plug-in.
  int mSampleRate = 0;
  bool mIsSynth = false;
  bool mReceivesMidi = false;
  bool mAutoSuspending = false;
  bool mStaticBuffers = false;
  bool mMultiProcessors = false;
  bool mBridged = false;
};
// Its lines, each ended by a line break but the last.
TString VstPlugInfoText(const TVstPlugInfo& info);

// Builds the text of a plug-in's fatal error and shows it in the GUI role.
// Made on any thread: on the audio side it carries the plug-in and the
// call's name and builds the text where it runs.
class TVstPlugShowFatalErrorCommand : public TCommand {
 public:
  explicit TVstPlugShowFatalErrorCommand(const TString& text) : mText(text) {}
  void Execute() override;
  const TString& Text() const { return mText; }

 private:
  TString mText;
};

// The report's text: display name, vendor, the call's name and the thread.
TString FatalPluginErrorText(const TString& displayName, const TString& vendor,
                             const TString& operation, const TString& threadName);
// Posts the box to the GUI role.
void PostFatalPluginError(const TString& displayName, const TString& vendor,
                          const TString& operation);
const char16_t* GuardedCallName(TVstGuardedCall call);

// The dispatcher's opcodes and the host's answers.
vst::TIntPtr VstHostDispatch(TVstPlug* plug, vst::TEffect* effect, int32_t opcode, int32_t index,
                             vst::TIntPtr value, void* pointer, float option);
// Finds the wrapper of the plug-in behind a call of the static callback.
vst::TIntPtr StaticVstHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index,
                                   vst::TIntPtr value, void* pointer, float option);
// The wrapper whose entry point runs now, and the shell ID it was asked for.
TVstPlug* PluginBeingInstantiated();
int32_t ShellIdBeingInstantiated();

}  // namespace velmora
