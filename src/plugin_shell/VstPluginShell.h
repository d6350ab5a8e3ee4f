#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "audio_io/AudioTimeInfo.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Command.h"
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
  // The vendor version: major 1 x 100 + minor 0 x 10 + revision 0.
  static constexpr int32_t kVendorVersion = 100;
  static constexpr int32_t kMidiEventCapacity = 512;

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
  void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
  void ProcessAccumulating(float** inputs, float** outputs, int32_t frames);
  int32_t ProcessEvents(const vst::TEvents* events);
  bool IsOpen() const { return mIsOpen; }
  bool IsResumed() const { return mIsResumed; }

  // ---- parameters, programs, chunks, time info, pins, names
  float GetParameter(int32_t index);
  void SetParameter(int32_t index, float value);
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

  // The shell's 10 ms timer: runs the GUI role's pending commands.
  void OnGuiTimer() override;

  // The host's rate and block size as the host set them.
  float HostSampleRate() const { return mSampleRate; }
  int32_t HostBlockSize() const { return mBlockSize; }

 private:
  class TIoChangedCommand;
  struct TParameterEntry {
    TWeakPtr<TObservable> mpObservable;
    int32_t mIndex = 0;
    bool mBeginEditSent = false;
  };

  vst::TIntPtr CallHost(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);
  void SetParameterAutomated(int32_t index, float value);
  void UpdateDisplay();
  void PostIoChangedWhenLatencyChanged();
  void DetachParameterObservers();
  void ZeroOutputs(float** outputs, int32_t fromFrame, int32_t toFrame);
  // False when the block renders nothing: no frames or outputs, or the
  // engine's audio is disabled (the current outputs are then silenced).
  bool IsBlockToRender(float** outputs, int32_t frames);
  int32_t CurrentOutputChannels();

  void OnParameterValueChanged(TObservable* sender, int kind);
  void OnCurrentProgramChanged(TObservable* sender, int kind);
  void OnProgramNamesChanged(TObservable* sender, int kind);
  void OnInstrumentChanged(TObservable* sender, int kind);
  void OnParameterInfoChanged(TObservable* sender, int kind);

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
  bool mIsResumed = false;
  TByteArray mChunk;
  std::map<TObservable*, TParameterEntry> mParameterEntries;
  // Calls of the host's setParameter under way, by parameter index: kept
  // apart from the entries, which a new instrument rebuilds on the GUI
  // thread while host threads set parameters.
  std::vector<std::atomic<int32_t>> mSetByHost;
  vst::TSpeakerArrangement mInputArrangement;
  vst::TSpeakerArrangement mOutputArrangement;
  TList<TPluginMidiEvent> mMidiEvents;
  std::vector<std::vector<float>> mScratchBuffers;
  TList<const float*> mInputsLeft;
  TList<const float*> mInputsRight;
  TList<float*> mOutputsLeft;
  TList<float*> mOutputsRight;
  TAudioTimeInfo mTimeInfo;
};

}  // namespace velmora
