#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "plugin_shell/PluginParts.h"

namespace velmora {

// Document and engine the shell tests drive: eight parameters, 128
// programs, one input pair and twelve output pairs, like the plug-in's.
class TFakeDocument : public TAudioPluginShell::TDocument {
 public:
  static constexpr int32_t kParameterCount = 8;

  TFakeDocument();
  ~TFakeDocument() override;

  int32_t VersionWord() override { return 1; }
  int32_t UniqueId() override { return vst::FourCharacters('V', 'M', 'P', 'X'); }
  bool IsSynth() override { return mIsSynth; }
  int32_t NumPrograms() override { return 128; }
  int32_t CurrentProgram() override { return mProgram; }
  void SetProgram(int32_t index) override;
  TObservable* CurrentProgramChangedObservable() override { return &mProgramChanged; }
  TString ProgramName(int32_t index) override;
  void SetProgramName(int32_t index, const TString& name) override;
  TObservable* ProgramNamesChangedObservable() override { return &mProgramNamesChanged; }
  int32_t NumParameters() override { return kParameterCount; }
  float GetParameter(int32_t index) override;
  void SetParameter(int32_t index, float value) override;
  TObservable* ParameterObservable(int32_t index) override {
    return mUsesOtherParameters ? &mOtherValueChanged[index] : &mValueChanged[index];
  }
  TObservable* InstrumentChangedObservable() override { return &mInstrumentChanged; }
  TObservable* ParameterInfoChangedObservable() override { return &mParameterInfoChanged; }
  TString ParameterDisplay(int32_t index, float value) override;
  bool ParameterFromText(int32_t index, const TString& text, float& value) override;
  TPair<TString, TString> ParameterName(int32_t index) override;
  void GetBankChunk(TByteArray& chunk) override;
  void SetBankChunk(std::span<const char> chunk) override;
  void GetProgramChunk(TByteArray& chunk) override { GetBankChunk(chunk); }
  void SetProgramChunk(std::span<const char> chunk) override { SetBankChunk(chunk); }

  // Rebuilds the parameter set, as loading an instrument does.
  void ReplaceInstrument();

  // A switch the editor's test views flip, one undo step a flip.
  TObservableBaseType<bool> mFlag{false};

  bool mIsSynth = true;
  bool mThrows = false;  // parameter and program-name calls throw
  int32_t mProgram = 0;
  std::vector<TString> mProgramNames = std::vector<TString>(128);
  float mValues[kParameterCount] = {};
  // Where the last chunk set was read from.
  const char* mpSetChunkBytes = nullptr;
  TObservableBang mProgramChanged;
  TObservableBang mProgramNamesChanged;
  TObservableBang mInstrumentChanged;
  TObservableBang mParameterInfoChanged;
  TObservableBang mValueChanged[kParameterCount];
  // The next SetParameter loads an instrument with parameters of its own
  // (a host thread's setParameter meeting a chunk load on the GUI thread).
  bool mReplacesInstrumentOnNextSet = false;
  bool mUsesOtherParameters = false;
  TObservableBang mOtherValueChanged[kParameterCount];
  // While set, parameter calls on a thread outside the GUI role are counted.
  std::atomic<bool> mWatchesGuiRole{false};
  std::atomic<int32_t> mCallsOutsideGuiRole{0};
  // Runs once inside the next GetParameter, while the caller reads the value.
  std::function<void()> mWhileReading;

 private:
  void CountCallOutsideGuiRole();
};

// Copies input pair 1 to output pair 1 and writes kEngineLevel on every
// other output, in the engine's 16-bit range.
class TFakeEngine : public TAudioPluginShell::TEngine {
 public:
  static constexpr float kEngineLevel = 16384.0f;

  explicit TFakeEngine(TAudioPluginShell::TDocument* document)
      : TEngine(document), mWork(size_t(BlockSize()), 0.0f) {}
  int32_t NumInputPairs() override { return 1; }
  int32_t NumOutputPairs() override { return 12; }
  TString InputPinName(int32_t pin) override;
  TString OutputPinName(int32_t pin) override;
  int32_t Latency() override { return mLatency.load(); }
  bool IsAudioDisabled() override {
    if (mLooksWhileEnabled >= 0 && mLooksWhileEnabled-- == 0) {
      mAudioDisabled = true;
    }
    return mAudioDisabled;
  }
  void Resume() override { ++mResumeCount; }
  bool CanReceiveMidi() override { return mCanReceiveMidi; }
  void ProcessMidiEvents(const TList<TPluginMidiEvent>& events) override;
  uint64_t SilentOutputPairs() override { return mSilentPairs; }

  std::atomic<int32_t> mLatency{0};
  // The pairs it claims to have left silent, although it renders them.
  uint64_t mSilentPairs = 0;
  bool mAudioDisabled = false;
  // The audio goes off after this many looks (a driver closed between a
  // block's two looks); -1: never.
  int32_t mLooksWhileEnabled = -1;
  bool mCanReceiveMidi = true;
  bool mThrowInProcess = false;
  int32_t mResumeCount = 0;
  int32_t mBlocks = 0;
  int32_t mLastFrames = 0;
  bool mHadTimeInfo = false;
  TAudioTimeInfo mLastTimeInfo;
  // Filled without allocating: capacity reserved by the test.
  TList<TPluginMidiEvent> mReceived;
  int32_t mMidiCalls = 0;
  // The next calls that throw instead of taking their events.
  int32_t mMidiFailures = 0;
  // Sized for the block size, as an engine's working buffers are; blocks
  // longer than it are counted, not rendered into it.
  std::vector<float> mWork;
  int32_t mBlocksBeyondWork = 0;
  // The last block's lists (inputs left, right, outputs left, right): their
  // generations and pointers, pair by pair.
  uint64_t mGenerations[4] = {};
  const float* mListed[4][12] = {};

 protected:
  void OnNumInputsChanged(int32_t pairs) override {}
  void OnNumOutputsChanged(int32_t pairs) override {}
  void OnSampleRateChanged(int32_t rate) override {}
  void OnBlockSizeChanged(int32_t frames) override { mWork.assign(size_t(frames), 0.0f); }
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                    int32_t frames, TAudioTimeInfo* info) override;
};

// An editor's content of a fixed size that records the windows it is shown
// in; it can refuse them, and want the keyboard or not.
class TFakeGui : public TAudioPluginShell::TGui {
 public:
  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 200;

  explicit TFakeGui(TAudioPluginShell::TDocument* document) : TGui(document) {}
  int32_t Width() override { return kWidth; }
  int32_t Height() override { return kHeight; }
  bool WantsKeyboardInput() override { return mWantsKeys; }
  TObservable* WantsKeyboardInputObservable() override { return &mWantsKeysChanged; }
  void SetEditorWindow(TWindow* window) override;
  void SetWantsKeys(bool wants);

  bool mWantsKeys = false;
  TObservableBang mWantsKeysChanged;
  bool mRefusesWindow = false;
  // Puts the test's views into each window the editor opens.
  void (*mpInstallViews)(TFakeGui& gui, TWindow& window) = nullptr;
  TWindow* mpWindow = nullptr;
  int32_t mWindowsShownIn = 0;
};

// What the seams made and were asked, and how they fail.
struct TFakePluginParts {
  int32_t mProcessApiStarts = 0;
  int32_t mProcessApiEnds = 0;
  int32_t mApplications = 0;  // live
  bool mFailDocument = false;
  bool mFailReleasingApplication = false;
  bool mFailFinalizing = false;
  int32_t mLiveDocuments = 0;
  TFakeDocument* mpLastDocument = nullptr;
  TFakeEngine* mpLastEngine = nullptr;
  // Instances get an editor.
  bool mMakesGui = false;
  TFakeGui* mpLastGui = nullptr;
};

extern TFakePluginParts gFakeParts;

}  // namespace velmora
