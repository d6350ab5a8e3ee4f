#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/bridge/BridgeProtocol.h"
#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

class TRemoteAudioPluginEditor;

// How the client starts, watches and ends server processes; tests stand in
// their own servers.
struct TBridgeServerProcessFunctions {
  pid_t (*mStart)(const TString& program, const TStringList& arguments);
  bool (*mIsRunning)(pid_t process);
  bool (*mKill)(pid_t process);
};
// The previous functions; null members restore the system's.
TBridgeServerProcessFunctions SetBridgeServerProcessFunctions(
    const TBridgeServerProcessFunctions& functions);

// The server program: "AudioPluginServer64" (or "...32") in the resources,
// or beside the module in a development tree. A non-empty override takes
// the place of either, for both.
TString BridgeServerProgramPath(bool is32Bit);
void SetBridgeServerProgramOverride(const TString& path);
// A missing server program is reported once per process; tests start anew.
void ResetBridgeMissingProgramNoticeForTesting();

// How long an Audio-role exchange waits before its block goes silent, and
// how long any exchange may stay unanswered before the server counts as
// dead and is killed.
struct TBridgeTimeouts {
  int mAudioDeadlineMs = 250;
  int mHangLimitMs = 5000;
};
void SetBridgeTimeouts(const TBridgeTimeouts& timeouts);
TBridgeTimeouts BridgeTimeouts();

// The millisecond clock the idle pacing and the hang limit read; null
// restores MillisecondClock.
using TBridgeClock = uint64_t (*)();
void SetBridgeClock(TBridgeClock clock);

// A plug-in that runs in a plug-in server process of its own, one server
// per instance; every wrapper operation travels over the bridge. A server
// that dies or hangs costs this plug-in only: its calls answer their
// defaults from then on, its blocks pass as without a server, and the user
// is told once.
class TRemoteAudioPlugin final : public TAudioPlugin {
 public:
  explicit TRemoteAudioPlugin(int architecture);
  ~TRemoteAudioPlugin() override;

  // ---- loading
  bool Instantiate(const TString& path, const TString& shellPluginId, int loadMode) override;
  void Release() override;
  void SetMainsActive(bool on) override;
  TPluginArchitecture PluginType() const override {
    return static_cast<TPluginArchitecture>(mArchitecture);
  }

  // ---- names and information
  TString Name() const override { return mName; }
  TString DisplayName() const override { return mVendorName; }
  TString ProductName() const override { return mProductName; }
  TString InfoText() const override;
  bool IsSynth() const override { return mIsSynth; }
  TStringList ShellPluginIds() const override { return mShellPluginNames; }

  // ---- parameters and programs
  int NumParameters() const override { return mNumParameters; }
  float GetParameterValue(int index) const override;
  void SetParameterValue(int index, float value) override;
  TAudioPluginParameterInfo ParameterName(int index) const override;
  bool SupportsParameterTextConversion(int index) const override;
  TString ParameterDisplay(int index) const override;
  bool SetParameterFromText(int index, const TString& text) override;
  TString ParameterValueToText(int index, float value) const override;
  bool TextToParameterValue(int index, const TString& text, float& value) const override;
  bool ProvidesPrograms() const override { return mOwnPrograms; }
  int NumPrograms() const override { return mNumPrograms; }
  int CurrentProgram() const override;
  void SetProgram(int index) override;
  bool CanBeAutomated(int index) const override;
  bool AllowsProgramRename() const override { return true; }
  TString ProgramName(int index) const override;
  TString CurrentProgramName() const override;
  void SetCurrentProgramName(const TString& name) override;

  bool UsesChunks() const override;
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
  void BeginSetProgram() override;
  void EndSetProgram() override;

  bool WantsIdle() const override { return true; }
  void Idle() override;
  bool NoSoundInStop() const override;
  int Latency() const override;
  bool CanReplaceUnlessSynth() const override { return mCanReplace; }

  // ---- buses: from the cache once it is built
  int NumInputs() const override;
  TString InputName(int bus) const override;
  int InputChannelCount(int bus) const override;
  void ConnectInput(int bus, bool on) override;
  int NumOutputs() const override;
  TString OutputName(int bus) const override;
  int OutputChannelCount(int bus) const override;
  void ConnectOutput(int bus, bool on) override;

  // ---- processing
  void SetSampleRate(int rate) override;
  // The server's plug-in always runs 256-frame blocks.
  void SetBlockSize(int frames) override;
  void StartProcess() override;
  void StopProcess() override;
  void PrepareProcess() override {}
  void Process(const float* const* inputs, float* const* outputs, int frames) override;
  void Reset() override;

  // ---- MIDI: each event is one exchange, made when queued
  bool ReceivesMidi() const override;
  bool HasPendingMidi() const override { return false; }
  void SendPendingMidi(int /*frames*/) override {}
  void QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                      bool fromSequencer) override;
  void ClearPendingMidi() override;

  bool HasEditor() const override { return mOwnEditor; }
  // Made when the plug-in is loaded for use: the server's window for a
  // plug-in with an editor of its own, else the generic one.
  TAudioPluginEditor* Editor() const override { return mpEditor.Get(); }

  // ---- the plug-in's editor, in a window of the server
  // Opens it owned by the parent window, at the position ((-1, -1): the
  // server places it), with the keyboard access given. The server's report
  // that it opened reaches the editor before this returns in the GUI role.
  void OpenRemoteEditor(const TPluginWindowPosition& position, void* parentWindow,
                        bool keyboardAccess);
  void CloseRemoteEditor();
  // False without an answer of the server.
  bool RemoteEditorPosition(TPluginWindowPosition& position) const;
  void MoveRemoteEditor(const TPluginWindowPosition& position);
  void PassEditorKeyboardAccess(bool on);

  void NotifyOwnerLocation() override;
  void NotifyEnforceStereoBusRouting() override;
  void NotifyNeedsStaticProcessingBuffer(bool on) override;
  void NotifyStaticProcessingBufferSize() override;
  void NotifySupportsMultiProcessors(bool on) override;
  void NotifyAutoSuspending(bool on) override;

  // ---- the bridge
  // Runs one of the server's notifications (the first bytes of its record).
  void HandleServerEvent(const uint8_t (&event)[kBridgeEventRecordSize]);
  pid_t ServerProcessId() const { return mServerProcessId.load(); }
  // The names of the channels this client made, for tests and the server.
  TProcessPipeName CallChannelName() const { return mCallChannel.Name(); }
  TProcessPipeName AudioChannelName() const { return mAudioChannel.Name(); }
  TProcessPipeName EventChannelName() const { return mEventChannelName; }
  // The report a dead server gives: "Ouch. The plugin '...' in track 03 ...".
  TString CrashReportText() const;

 private:
  friend class TRemoteAudioPluginForwardServerCommand;
  class TLostServerEditorCommand;

  // The editor when it is the server's window, else null.
  TRemoteAudioPluginEditor* RemoteEditor() const;

  // What a caller writes into the call record (offset 0 is the code) and
  // reads of the reply.
  using TWriter = void (*)(uint8_t* record, const void* context);
  using TReader = void (*)(const uint8_t* record, const void* context);

  // One call by the call discipline; false (the caller's defaults) without
  // a server, when the caller's role is already in a call of this plug-in
  // or when no answer came.
  template <typename TWrite, typename TRead>
  bool Exchange(TBridgeOperation operation, const TWrite& write, const TRead& read) const;
  bool Call(TBridgeOperation operation, TWriter write, const void* writeContext, TReader read,
            const void* readContext) const;
  bool CallOnAudioChannel(TBridgeOperation operation, TWriter write, const void* writeContext,
                          TReader read, const void* readContext) const;
  bool CallOnCallChannel(TThreadRole role, TBridgeOperation operation, TWriter write,
                         const void* writeContext, TReader read, const void* readContext) const;
  // Simple shapes of Call.
  bool CallPlain(TBridgeOperation operation) const;
  bool CallWithInt(TBridgeOperation operation, int32_t value) const;
  bool CallWithByte(TBridgeOperation operation, bool value) const;
  bool CallWithText(TBridgeOperation operation, const TString& text) const;
  int32_t CallForInt(TBridgeOperation operation, int32_t argument = 0) const;
  bool CallForByte(TBridgeOperation operation, int32_t argument = 0) const;
  // The reply's int32 at 12 after an int32 argument.
  int32_t CallForIndexedInt(TBridgeOperation operation, int32_t index) const;
  // The reply's text at 8, or at 12 after an int32 argument.
  TString CallForText(TBridgeOperation operation) const;
  TString CallForIndexedText(TBridgeOperation operation, int32_t index) const;

  // The audio channel has one user at a time: a second Audio-role caller
  // meanwhile gets the defaults.
  bool AcquireAudioChannel() const;
  void ReleaseAudioChannel() const;
  // The late answer of an earlier Audio-role exchange arrived (or none is
  // outstanding); false while it is still missing.
  bool AudioChannelFree() const;
  // Waits for an Audio-role answer up to the deadline; false leaves the
  // answer outstanding.
  bool WaitForAudioAnswer() const;

  // The server ended or hung: no more calls, blocks pass, one report.
  void OnServerLost(bool kill) const;
  // Between the event thread's waits: a server that ended, or an Audio-role
  // answer later than the hang limit, counts as lost.
  void CheckServerAlive() const;
  void RemoveEventChannelNames();

  bool StartServer(const TString& path);
  bool ConnectEventChannel();
  bool StartEventThread();
  void StopEventThread();
  static uint32_t EventThreadMain(void* data);
  void RunEventThread();
  // An event the server sent: run in the named role, inside that role's
  // waiting call on this plug-in when there is one.
  void ForwardEvent(const uint8_t (&event)[kBridgeEventRecordSize]);
  void RunForwardedCommands(TThreadRole role) const;
  void BuildBusCache();
  // One side's buses from the server: their channel counts appended to
  // `buses`, and the sum.
  int ReadBusChannels(TBridgeOperation countOperation, TBridgeOperation channelsOperation,
                      TList<int>& buses) const;
  void ConnectBus(TBridgeOperation operation, int bus, bool on) const;
  void ReadShellList(const TString& path);
  // The passing of a block without a server: instruments are silent,
  // effects copy input i to output i.
  void ProcessWithoutServer(const float* const* inputs, float* const* outputs, int frames) const;

  const int mArchitecture;
  mutable TCriticalSection mCallChannelLock;
  mutable TProcessPipe mCallChannel;
  mutable TProcessPipe mAudioChannel;
  TProcessPipe mEventChannel;
  TProcessPipeName mEventChannelName;
  mutable std::atomic<bool> mAudioChannelOwned{false};
  // An Audio-role request whose answer has not come yet, and when it went.
  mutable std::atomic<bool> mAudioAnswerLate{false};
  mutable std::atomic<uint64_t> mAudioRequestTime{0};
  std::atomic<int64_t> mEventThreadRunning{0};
  TThreadEvent mEventThreadStarted;
  TThreadEvent mEventThreadFinished;
  TThreadId mEventThread = 0;
  mutable std::atomic<uint8_t> mRoleBusy[kThreadRoleCount] = {};
  mutable TCommandQueue mForwardedCommands[kThreadRoleCount];
  TString mName;
  TString mVendorName;
  TString mProductName;
  TStringList mShellPluginNames;
  bool mIsSynth = false;
  bool mCanReplace = false;
  int mNumParameters = -1;
  int mNumPrograms = -1;
  bool mOwnPrograms = false;
  bool mOwnEditor = false;
  bool mBusCacheValid = false;
  TList<int> mInputBuses;
  TList<int> mOutputBuses;
  int mInputChannels = 0;
  int mOutputChannels = 0;
  mutable std::atomic<bool> mSuppressCrashReport{false};
  bool mRegistered = false;
  std::atomic<bool> mReleasing{false};
  mutable std::atomic<pid_t> mServerProcessId{0};
  // Set by the one thread that handles a lost server.
  mutable std::atomic<bool> mServerLost{false};
  // The server's plug-in answered operation 16 with success.
  std::atomic<bool> mLoaded{false};
  uint64_t mLastIdleTime = 0;
  bool mIdleCalled = false;
  TPtr<TAudioPluginEditor> mpEditor;
};

// Carries one server notification to the role that handles it. Made with a
// plug-in reference when posted to a role; without one when it waits on a
// role's stack inside that role's call, which keeps the plug-in alive.
class TRemoteAudioPluginForwardServerCommand : public TCommand {
 public:
  TRemoteAudioPluginForwardServerCommand(TRemoteAudioPlugin* plugin, bool holdReference,
                                         const uint8_t (&event)[kBridgeEventRecordSize]);
  ~TRemoteAudioPluginForwardServerCommand() override;
  void Execute() override;
  // A command moved from a stack to a role's queue keeps the plug-in.
  void HoldReference();

 private:
  TRemoteAudioPlugin* mpPlugin;
  bool mHoldsReference;
  uint8_t mEvent[kBridgeEventRecordSize];
};

// Fills the plug-in host's bridged branch with this client.
void BridgeHostingModuleInit();
void BridgeHostingModuleExit();

}  // namespace velmora
