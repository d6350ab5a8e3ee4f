#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "document/observables/Observable.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/ThreadRole.h"
#include "hosting/bridge/BridgeProtocol.h"
#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

class TVstPlug;

// What the client hands its server on the command line.
struct TPluginServerArguments {
  pid_t mClientProcess = 0;
  TProcessPipeName mCallChannel;
  TProcessPipeName mAudioChannel;
};

// What the server's program adds for the plug-in's editor window: one GUI
// step (the window's pending events, the editor's idle call), run after
// every idle call and editor call of the client. Null: nothing.
using TPluginServerGuiStep = void (*)();
void SetPluginServerGuiStep(TPluginServerGuiStep step);

// The seven arguments after the program: the client's process id, then the
// memory, trigger and wait names of the call channel and of the audio
// channel. False for anything else.
bool ParsePluginServerArguments(int argc, const char* const* argv,
                                TPluginServerArguments& arguments);

// The plug-in server: hosts one plug-in for one client, answers the calls
// of the call channel and the blocks and calls of the audio channel on two
// threads of their own, and tells the client what the plug-in reports on
// the event channel. The plug-in's editor opens in a window of the server,
// owned by the client's window; the server reports it opened, closed,
// clicked and its keyboard access switched. A fault of the plug-in ends
// the process (the client notices and reports it); so does the client's
// end and operation 6.
class TPluginServer : public TObserver {
 public:
  enum TExitCode : int {
    kExitQuit = 0,
    kExitBadArguments = 2,
    kExitChannelsRefused = 3,
    kExitClientGone = 4,
    kExitPluginFault = 5
  };

  // Event channel bytes: the record and room to spare.
  static constexpr int64_t kEventChannelSize = 256;
  // The most channel pointers a plug-in is handed per side; channels past
  // the 64 that cross get silence or are dropped.
  static constexpr int kMaxPluginChannels = 1024;

  TPluginServer();
  ~TPluginServer() override;

  // Opens the client's two channels, which must have been made by the
  // client's process, and makes the event channel. Failures are logged.
  bool Connect(const TPluginServerArguments& arguments);
  // Serves until operation 6 or the client's end, then ends the process.
  [[noreturn]] void Run();

  // One call record of the call channel; true when it was operation 6.
  // The editor's calls come only here: the GUI's thread is this one.
  bool HandleCall(uint8_t* record);
  // A call that goes to the plug-in (any but 5, 6, 16 and 18); zeros
  // without one.
  void HandlePluginCall(uint8_t* record, TVstPlug* plugin);
  // The audio block at the start of the audio channel's memory.
  void HandleBlock(uint8_t* channel, TVstPlug* plugin);

  // Removes the names of all three channels and ends the process at once.
  [[noreturn]] void End(TExitCode code);

  const TProcessPipe& EventChannel() const { return mEventChannel; }
  TVstPlug* Plugin() const { return mpPlugin.Get(); }

 private:
  void Instantiate(uint8_t* record);
  void ReleasePlugin();
  void WriteChunkFile(uint8_t* record);
  void ReadChunkFile(const TString& path);
  TString WriteShellListFile();
  void ServeAudioChannel();
  void WatchClient();
  // The event to the client, acknowledged before the next one goes.
  void SendEvent(TBridgeEventType type, int32_t argument0 = 0, int32_t argument1 = 0,
                 float value = 0.0f, bool withValue = false);

  void OnAutomated(TObservable* sender, TNotificationKind kind);
  void OnParametersChanged(TObservable* sender, TNotificationKind kind);
  void OnProgramChanged(TObservable* sender, TNotificationKind kind);
  void OnLatencyChanged(TObservable* sender, TNotificationKind kind);
  void OnBusSetupChanged(TObservable* sender, TNotificationKind kind);

  // ---- the editor window
  void HandleEditorCall(uint8_t* record);
  TAudioPluginEditor* Editor() const;
  void ObserveEditor();
  void OnEditorOpenedOrClosed(TObservable* sender, TNotificationKind kind);
  void ReportEditorOpened(TAudioPluginEditor& editor);
  void OnEditorClicked(TObservable* sender, TNotificationKind kind);
  void OnKeyboardAccessChanged(TObservable* sender, TNotificationKind kind);

  TPluginServerArguments mArguments;
  int mClientHandle = -1;
  TProcessPipe mCallChannel;
  TProcessPipe mAudioChannel;
  TProcessPipe mEventChannel;
  std::mutex mEventLock;
  // Events go out between operation 16 and operation 18.
  std::atomic<bool> mEventsOpen{false};
  TPtr<TVstPlug> mpPlugin;
  // What the audio channel's thread works with: null outside operation 16
  // to 18. Its blocks and calls count here while they run.
  std::atomic<TVstPlug*> mpActivePlugin{nullptr};
  std::atomic<int> mAudioCallsRunning{0};
  // Where the plug-in's channels point: the 64 slots of each side, and
  // silence or a sink beyond them.
  float* mInputs[kMaxPluginChannels] = {};
  float* mOutputs[kMaxPluginChannels] = {};
  float mSilence[kBridgeMaxFrames] = {};
  float mSink[kBridgeMaxFrames] = {};
  TAudioTimeInfo mTimeInfo;
  // Where the editor window was last; (-1, -1): the window places itself.
  TPluginWindowPositionObservable mEditorPosition;
  // The client was told the window is open.
  bool mEditorReported = false;
  // The keyboard access value came from the client: it needs no report.
  bool mAccessFromClient = false;
};

// The program: connects with the arguments, runs `beforeServing` (the
// program's own set-up, made only for a client it serves) and serves; its
// exit code when it could not start serving.
int RunPluginServer(int argc, const char* const* argv, void (*beforeServing)() = nullptr);

}  // namespace velmora
