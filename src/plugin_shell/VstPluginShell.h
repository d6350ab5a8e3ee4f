#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "audio_io/AudioTimeInfo.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/LockFreeQueue.h"
#include "foundation/threads/PostedFlag.h"
#include "foundation/threads/WeakPtr.h"
#include "platform/ShellGuiTimer.h"
#include "platform/vst/VstAbi.h"
#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

// The VST 2.4 face of an instance: owns the effect record the host holds,
// answers the host's opcodes and runs the audio and MIDI calls. Every
// entry from the host catches what its work throws, logs it under
// "VST Shell" and answers null, 0 or silence.
class TVstPluginShell : public TAudioPluginShell, public TShellGuiTimerClient {
 public:
  class TVstEditor;

  // The vendor version: major 1 x 100 + minor 0 x 10 + revision 0.
  static constexpr int32_t kVendorVersion = 100;
  static constexpr int32_t kMidiEventCapacity = 512;
  // The host's events waiting for the next block.
  static constexpr size_t kHostEventRoom = 4096;
  // The most events of other threads one block takes, one hand-over to
  // the engine: each note costs the engine a command, so a flood from
  // another thread waits for the next blocks (and beyond the queue's room
  // is dropped) rather than hold the audio thread. The audio thread's own
  // events, and a new rendering thread's that it sent before its block,
  // were sent for their block and all go with it.
  static constexpr int32_t kMaxHostEventsPerBlock = kMidiEventCapacity;

  TVstPluginShell(vst::THostCallback host, TDocument* document, TEngine* engine, TGui* gui);
  ~TVstPluginShell() override;

  vst::TEffect* Effect() { return &mEffect; }
  // The instance's globals table, for the audio entries, which select it
  // without a lock; it outlives the shell.
  TInstanceGlobals* GlobalsTable() const { return mpGlobals; }
  static TVstPluginShell* FromEffect(vst::TEffect* effect);

  // The opcodes as the host sends them, on the calling thread as it is
  // (the dispatcher entry selects the instance and the role first).
  vst::TIntPtr Dispatch(int32_t opcode, int32_t index, vst::TIntPtr value, void* ptr, float opt);

  // ---- dispatch, audio and MIDI
  void Open();
  void Close();
  void Suspend();
  void Resume();
  int32_t Idle();
  int32_t CanDo(const char* text);
  // The host resizes the editor's window when it says it can.
  bool CanResizeEditor() override;
  bool ResizeEditor(int32_t width, int32_t height) override;
  void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
  void ProcessAccumulating(float** inputs, float** outputs, int32_t frames);
  int32_t ProcessEvents(const vst::TEvents* events);
  // The channel messages the queues had no room for, since the instance
  // was made.
  int64_t DroppedHostEventCount() const {
    return mDroppedHostEvents.load(std::memory_order_relaxed);
  }
  bool IsOpen() const { return mIsOpen; }
  bool IsResumed() const { return mIsResumed.load(std::memory_order_relaxed); }

  // ---- parameters, programs, chunks, time info, pins, names
  // Any thread, the audio thread among them: neither locks nor allocates.
  // getParameter answers the value mirror the GUI role keeps current;
  // setParameter hands the value over to the GUI role, which sets it in the
  // document at its next turn (a dispatcher call, an idle call or a timer
  // tick), unless the calling thread holds the GUI role already.
  float GetParameter(int32_t index);
  void SetParameter(int32_t index, float value);
  // GUI role: sets the values the host handed over since the last call.
  void ApplyHostParameterChanges();
  int32_t GetChunk(void** data, bool isProgram);
  int32_t SetChunk(const void* data, int32_t size, bool isProgram);
  bool GetPinProperties(bool isInput, int32_t index, vst::TPinProperties* properties);
  bool GetSpeakerArrangement(vst::TSpeakerArrangement** input, vst::TSpeakerArrangement** output);
  bool SetSpeakerArrangement(const vst::TSpeakerArrangement* input, const vst::TSpeakerArrangement* output);
  vst::TIntPtr VendorSpecific(int32_t index, vst::TIntPtr value, void* ptr, float opt);
  // Null when the host gives no time info (or no valid rate).
  TAudioTimeInfo* TranslateTimeInfo();

  // ---- edit gestures and the document's observables
  void BeginParameterEdits() override;
  void EndParameterEdits() override;
  void AttachParameterObservers();

  // The shell's 10 ms timer: a frame of the open editor, else the GUI
  // role's pending commands.
  void OnGuiTimer() override;
  // Null without a GUI.
  TVstEditor* Editor() const { return mpEditor.Get(); }

  // The host's rate and block size as the host set them.
  float HostSampleRate() const { return mSampleRate; }
  int32_t HostBlockSize() const { return mBlockSize; }

 private:
  class TIoChangedCommand;
  struct TParameterEntry {
    TWeakPtr<TObservable> mObservable;
    int32_t mIndex = 0;
    bool mBeginEditSent = false;
  };
  // One parameter as host threads see it. Kept by index, apart from the
  // entries, which a new instrument rebuilds in the GUI role.
  struct THostParameter {
    // The document's value, as the GUI role last saw it (or the host's,
    // once handed over): what getParameter answers.
    std::atomic<float> mValue{0.0f};
    // A value the host set that the GUI role has yet to take: the float's
    // bits with kHostValuePending set, or 0 for none.
    std::atomic<uint64_t> mHostValue{0};
    // GUI role only: the document is setting the host's value.
    int32_t mSetByHost = 0;
  };
  static constexpr uint64_t kHostValuePending = uint64_t(1) << 32;
  static float HandedValue(uint64_t handed);

  vst::TIntPtr CallHost(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);
  void SetParameterAutomated(int32_t index, float value);
  // GUI role: the document's value becomes what host threads read, unless
  // a newer host value waits.
  void MirrorParameter(int32_t index);
  void MirrorAllParameters();
  void SetParameterInDocument(int32_t index, float value);
  // Also answers a state edit still waiting to be told.
  void UpdateDisplay();
  // GUI role: one call for the state edits since the last, so that the
  // host marks its session changed.
  void UpdateDisplayForStateEdits();
  void PostIoChangedWhenLatencyChanged();
  // The host learns the new latency on its GUI thread.
  [[gnu::noinline]] void PostIoChanged(int32_t latency);
  // The engine takes the host's rate and block size (made usable).
  void FitEngineToHost();
  // The host's new values, fitted at once.
  void SetHostRateAndSize(float rate, int32_t blockSize);
  // Audio thread: a host that renders without resuming first.
  void ResumeFromBlock();
  // Between the host's resume and its suspend its audio thread comes back
  // for each block; outside, nobody waits for it.
  void ExpectAudioThread(bool expected);
  void DetachParameterObservers();
  [[gnu::noinline]] void ZeroOutputs(float** outputs, int32_t fromFrame, int32_t toFrame);
  // Audio thread: hands the events that wait to the engine (in the Audio
  // role), or drops them when there is no audio.
  void TakeHostEvents();
  void DiscardHostEvents();
  void NoteAudioThread();
  // False when the block renders nothing: no frames or outputs, or the
  // engine's audio is disabled (the current outputs are then silenced).
  bool IsBlockToRender(float** outputs, int32_t frames);
  // Audio thread: the engine's channel lists and the scaling marks for the
  // host's buffers; `inputChannels` drops to 0 when an input is missing.
  // False when an output is missing: no block then.
  bool TakeHostBuffers(float** inputs, int32_t& inputChannels, float** outputs,
                       int32_t outputChannels);
  // The same for buffers other than the last block's: marks them anew.
  [[gnu::noinline]] bool MarkHostBuffers(float** inputs, int32_t& inputChannels, float** outputs,
                                         int32_t outputChannels);
  // Audio thread: scale the marked inputs that hold more than silence to
  // the engine's range and back.
  void ScaleInputsToEngine(float** inputs, int32_t inputChannels, int32_t frames);
  void ScaleInputsFromEngine(float** inputs, int32_t inputChannels, int32_t frames);
  void ScaleUntrackedInputs(float** inputs, int32_t inputChannels, int32_t frames, float gain);
  // Audio thread: the outputs of `scaledPairs` and those past the pairs
  // back to the host's range; apart, as most blocks scale none.
  [[gnu::noinline]] void ScaleOutputsFromEngine(float** outputs, int32_t outputChannels, int32_t frames,
                                                uint64_t scaledPairs);
  int32_t CurrentOutputChannels();

  void OnParameterValueChanged(TObservable* sender, TNotificationKind kind);
  void OnCurrentProgramChanged(TObservable* sender, TNotificationKind kind);
  void OnProgramNamesChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnParameterInfoChanged(TObservable* sender, TNotificationKind kind);
  void OnStateEdited(TObservable* sender, TNotificationKind kind);

  vst::TEffect mEffect;
  TInstanceGlobals* mpGlobals;
  vst::THostCallback mpHost;
  float mSampleRate = 44100.0f;
  int32_t mBlockSize = 1024;
  int32_t mNumPrograms = 0;
  int32_t mNumParameters = 0;

  bool mIsOpen = false;
  bool mIsHostProgramChange = false;
  bool mIsHostChunk = false;
  bool mIsEditGesture = false;
  bool mCanSerializeParameters = false;
  // A state edit the host has yet to hear of (GUI role).
  bool mIsStateEditPending = false;
  // Set by the audio thread too, when a host renders without resuming.
  std::atomic<bool> mIsResumed{false};
  TByteArray mChunk;
  std::map<TObservable*, TParameterEntry> mParameterEntries;
  std::unique_ptr<THostParameter[]> mpHostParameters;
  vst::TSpeakerArrangement mInputArrangement;
  vst::TSpeakerArrangement mOutputArrangement;
  TList<TPluginMidiEvent> mMidiEvents;
  // The events the thread of the last block sent, and those of any other.
  TLockFreeQueue<TPluginMidiEvent> mAudioThreadEvents{kHostEventRoom};
  TLockFreeQueue<TPluginMidiEvent> mHostEvents{kHostEventRoom};
  std::atomic<std::thread::id> mAudioThread{};
  // The thread that last sent to mHostEvents: a host that renders each
  // block on another worker sends the block's events from that worker.
  std::atomic<std::thread::id> mLastOtherSender{};
  // Raised after each push to either queue, lowered by the block that
  // takes them: a block with no events looks at neither queue.
  TPostedFlag mEventsPosted;
  std::atomic<int64_t> mDroppedHostEvents{0};
  std::vector<std::vector<float>> mScratchBuffers;
  // The host buffers of the last block (inputs, then outputs), then the
  // engine's lists made of them (left inputs, right inputs, left outputs,
  // right outputs): one block, so that the block's compare and the engine
  // read few lines.
  std::vector<float*> mMarkedBuffers;
  TAudioInputChannels mInputsLeft;
  TAudioInputChannels mInputsRight;
  TAudioOutputChannels mOutputsLeft;
  TAudioOutputChannels mOutputsRight;
  // Whether each marked buffer is the first of its kind (the outputs'
  // marks follow all inputs).
  std::vector<uint8_t> mScalesBuffer;
  int32_t mMarkedInputChannels = -1;
  size_t mMarkedCount = 0;
  // What the marked buffers gave: the inputs used (0 with one missing) and
  // whether every output is there.
  int32_t mMarkedUsedInputs = 0;
  bool mMarkedOutputsComplete = false;
  // No two outputs share a buffer: each output's scaling follows its own
  // pair alone.
  bool mOutputsDistinct = false;
  // Bit n: pair n has an output to scale; outputs from mFirstUnpairedOutput
  // on are checked one by one.
  uint64_t mScaledOutputPairs = 0;
  int32_t mFirstUnpairedOutput = 0;
  // Bit n: input n (of the first 64) is the first channel of its buffer,
  // the one that scales it.
  uint64_t mScaledInputs = 0;
  // Bit n: input n (of the first 64) is no output's buffer, so the engine
  // only reads it.
  uint64_t mInputsOnlyRead = 0;
  // Bit n: input n held silence when the block began and was not scaled.
  uint64_t mSilentInputs = 0;
  TAudioTimeInfo mTimeInfo;
  TPtr<TVstEditor> mpEditor;
};

}  // namespace velmora
