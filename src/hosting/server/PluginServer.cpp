/*
 * Runs one VST plug-in in a process of its own on behalf of a client process. Calls arrive as
 * records in shared memory on two channels: the call channel, served by the thread in Run, and the
 * audio channel, served by a second thread that also takes plug-in calls. Replies are written into
 * the same record before the client is signalled. What the plug-in or its editor reports goes out
 * through a third channel, which this process makes. The audio thread sees the plug-in only
 * through mpActivePlugin, and a count of running audio calls lets the release wait until that
 * thread has left it.
 */
#include "hosting/server/PluginServer.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio_io/BufferOperations.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Timers.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/vst/VstPlug.h"

namespace velmora {

namespace {

// The role of the client thread whose call this thread serves now; what the
// plug-in reports meanwhile goes back to that role.
thread_local int32_t sCallerRole = kThreadRoleNone;

// A call without a plug-in answers zeros: every reply field but the value
// names of operation 38, whose count unit lies within these bytes.
constexpr int kDefaultReplyBytes = kBridgeInstantiateReply + kBridgeInstantiateReplySize;

// How long releasing the plug-in waits for a block still in it.
constexpr int kReleaseWaitMs = 2000;

// Set by Run, for the fault handler: that one is a plain function which is handed no server.
TPluginServer* sRunningServer = nullptr;
std::atomic<TPluginServerGuiStep> sGuiStep{nullptr};

void RunGuiStep() {
  // Loaded once into a local, so that the pointer tested is the one called even if the step is
  // replaced meanwhile.
  if (const TPluginServerGuiStep step = sGuiStep.load()) {
    step();
  }
}

void LogServer(const char* format, const char* text = "") {
  TLog::Log("AudioPluginServer", format, text);
}

// Takes the whole text or nothing: "4711" gives 4711, while "4711x", "0", "-5" and an empty text
// are refused and leave processId as it was.
bool ParseProcessId(const char* text, pid_t& processId) {
  if (!text || !*text) {
    return false;
  }
  char* end = nullptr;
  // strtol reports an overflow through errno but does not reset it on success, so an old value
  // would look like a failure.
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || value <= 0 || value > INT32_MAX) {
    return false;
  }
  processId = pid_t(value);
  return true;
}

TString FromUtf8(const char* text) { return TString().FromMultiByte(text, kStringEncodingUtf8); }

int32_t Int(const uint8_t* record, int offset) { return GetBridgeValue<int32_t>(record, offset); }
bool Byte(const uint8_t* record, int offset) { return record[offset] != 0; }
void PutByte(uint8_t* record, int offset, bool value) { record[offset] = value ? 1 : 0; }

// The plug-in faulted: the process ends, the client reports it.
void EndAfterPluginFault(TVstGuardedCall /*call*/) {
  // End does not return, so the plain exit below is reached only when no server runs yet.
  if (sRunningServer) {
    sRunningServer->End(TPluginServer::kExitPluginFault);
  }
  _exit(TPluginServer::kExitPluginFault);
}

}  // namespace

void SetPluginServerGuiStep(TPluginServerGuiStep step) { sGuiStep.store(step); }

bool ParsePluginServerArguments(int argc, const char* const* argv,
                                TPluginServerArguments& arguments) {
  // Eight counts the program's own name: the name, the process id, three names for the call
  // channel and three for the audio channel.
  if (argc != 8 || !ParseProcessId(argv[1], arguments.mClientProcess)) {
    return false;
  }
  arguments.mCallChannel = {FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(argv[4])};
  arguments.mAudioChannel = {FromUtf8(argv[5]), FromUtf8(argv[6]), FromUtf8(argv[7])};
  return true;
}

TPluginServer::TPluginServer() : TObserver(kThreadRoleNone) {
  // Every channel pointer is valid from the start. Connect redirects the first kBridgeMaxChannels
  // into shared memory; channels beyond those go on reading silence and writing into the sink.
  for (int channel = 0; channel < kMaxPluginChannels; ++channel) {
    mInputs[channel] = mSilence;
    mOutputs[channel] = mSink;
  }
}

TPluginServer::~TPluginServer() {
  // Matters for a server whose Connect failed: Run does not return, and the process then ends
  // without destructors.
  if (mClientHandle >= 0) {
    close(mClientHandle);
  }
}

bool TPluginServer::Connect(const TPluginServerArguments& arguments) {
  mArguments = arguments;
  // A handle on the client process itself: its end is seen at once, and a
  // later process under the same id is never taken for it.
  mClientHandle = int(syscall(SYS_pidfd_open, arguments.mClientProcess, 0));
  if (mClientHandle < 0) {
    LogServer("The client process is gone");
    return false;
  }
  // Only the client's own channels are served: anybody else could put
  // library and file paths into the calls.
  const auto openClientChannel = [&](TProcessPipe& channel, const TProcessPipeName& name,
                                     int64_t size) {
    // The order counts: only an opened channel can be asked for its peer and size. The size is
    // checked because the offsets used later are fixed and would otherwise reach past the end of a
    // smaller mapping.
    return channel.Open(name) && channel.PeerProcessId() == arguments.mClientProcess &&
           channel.Size() >= size;
  };
  if (!openClientChannel(mCallChannel, arguments.mCallChannel, kBridgeCallChannelSize) ||
      !openClientChannel(mAudioChannel, arguments.mAudioChannel, kBridgeAudioChannelSize)) {
    // Closes both, as the first may have opened well before the second was refused.
    mCallChannel.Close();
    mAudioChannel.Close();
    LogServer("Refused channels that the client process did not make");
    return false;
  }
  if (!mEventChannel.Create(kEventChannelSize)) {
    LogServer("Failed to create the event channel");
    return false;
  }
  const uint8_t* audio = static_cast<const uint8_t*>(mAudioChannel.Data());
  for (int channel = 0; channel < kBridgeMaxChannels; ++channel) {
    // The plug-in's buffers lie in the audio channel itself, so a block is processed without
    // copying samples. The pointers stay fixed from here on, which needs the channel to stay open
    // while the server runs.
    mInputs[channel] =
        reinterpret_cast<float*>(const_cast<uint8_t*>(audio) + BridgeBlockInput(channel));
    mOutputs[channel] =
        reinterpret_cast<float*>(const_cast<uint8_t*>(audio) + BridgeBlockOutput(channel));
  }
  return true;
}

// The one way out of a serving process. On a quit the client is still there, so the names of its
// two channels are left to it; on any other end they are removed here as well.
void TPluginServer::End(TExitCode code) {
  // Names left behind would outlive both processes.
  mEventChannel.RemoveNames();
  if (code != kExitQuit) {
    mCallChannel.RemoveNames();
    mAudioChannel.RemoveNames();
  }
  // Ends at once, without destructors or exit handlers, as other threads may still be inside the
  // plug-in or the channels.
  _exit(code);
}

void TPluginServer::WatchClient() {
  pollfd client = {mClientHandle, POLLIN, 0};
  // A process handle becomes readable when its process ends, so this blocks without a timeout.
  // Only an interruption by a signal starts the wait again.
  while (poll(&client, 1, -1) < 0 && errno == EINTR) {
  }
  End(kExitClientGone);
}

// Serves one request at a time: wait, count the call, handle it, uncount it, signal. On the
// channels that the client made, waiting for an answer means waiting for the client's next
// request, and signalling a request hands back the reply.
void TPluginServer::ServeAudioChannel() {
  uint8_t* channel = static_cast<uint8_t*>(mAudioChannel.Data());
  for (;;) {
    if (!mAudioChannel.WaitForAnswer(-1)) {
      continue;
    }
    // Counted before the plug-in is looked at: releasing it waits for this.
    mAudioCallsRunning.fetch_add(1);
    // Null before a plug-in is ready and once its release began; both handlers below then answer
    // with silence or zeros. The pointer must not be used after the count goes down again.
    TVstPlug* plugin = mpActivePlugin.load();
    // The channel carries two kinds of request: an audio block, or an ordinary plug-in call whose
    // record lies further inside the same memory.
    if (Int(channel, kBridgeAudioRequestKind) == kBridgeAudioRequestBlock) {
      sCallerRole = kThreadRoleAudio;
      HandleBlock(channel, plugin);
    } else {
      uint8_t* record = channel + kBridgeAudioRecord;
      sCallerRole = ThreadRoleFromBridge(Int(record, kBridgeCallRole));
      HandlePluginCall(record, plugin);
    }
    mAudioCallsRunning.fetch_sub(1);
    sCallerRole = kThreadRoleNone;
    // Comes last, because from here on the client may read the reply and write its next request
    // over it.
    mAudioChannel.SignalRequest();
  }
}

// Serves until the process ends and does not return. The fault handler and the client watch are in
// place before the first call can load a plug-in.
void TPluginServer::Run() {
  sRunningServer = this;
  TVstPlug::SetFaultHandler(&EndAfterPluginFault);
  // Both threads are detached, since they loop until End takes the whole process down and nobody
  // would join them.
  std::thread([this] { WatchClient(); }).detach();
  std::thread([this] { ServeAudioChannel(); }).detach();
  uint8_t* record = static_cast<uint8_t*>(mCallChannel.Data());
  for (;;) {
    if (!mCallChannel.WaitForAnswer(-1)) {
      continue;
    }
    // Kept for the length of the call, so that an event the plug-in raises on this thread
    // meanwhile carries the client's role. It is cleared again before the reply.
    sCallerRole = ThreadRoleFromBridge(Int(record, kBridgeCallRole));
    const bool quit = HandleCall(record);
    sCallerRole = kThreadRoleNone;
    // A quit is answered before the plug-in is released, so the client does not wait for the
    // unloading, which may take up to the release timeout.
    mCallChannel.SignalRequest();
    if (quit) {
      ReleasePlugin();
      TDirectory::Temp().DeleteTree();
      End(kExitQuit);
    }
  }
}

// ---- the audio block

void TPluginServer::HandleBlock(uint8_t* channel, TVstPlug* plugin) {
  // The counts come from shared memory and set how far the buffers are written, so they are forced
  // into range: a negative frame count becomes 0, one above kBridgeMaxFrames becomes that maximum.
  const int frames = std::clamp(Int(channel, kBridgeBlockFrames), 0, kBridgeMaxFrames);
  const int inputs = std::clamp(Int(channel, kBridgeBlockInputCount), 0, kBridgeMaxChannels);
  const int outputs = std::clamp(Int(channel, kBridgeBlockOutputCount), 0, kBridgeMaxChannels);
  if (plugin && plugin->IsProcessing()) {
    GetBridgeTimeInfo(channel, mTimeInfo);
    // Inputs the client did not send are silent.
    for (int input = inputs; input < kBridgeMaxChannels; ++input) {
      ZeroFloatBuffer(mInputs[input], frames);
    }
    plugin->ProcessBlock(mInputs, mOutputs, mTimeInfo, frames);
  } else {
    // Without a processing plug-in the requested outputs are cleared, or the client would hear
    // what an earlier block left in the shared memory.
    for (int output = 0; output < outputs; ++output) {
      ZeroFloatBuffer(mOutputs[output], frames);
    }
  }
}

// ---- the calls

bool TPluginServer::HandleCall(uint8_t* record) {
  // Sorts out the calls that concern the server or the editor and hands the rest to
  // HandlePluginCall. Only a quit returns true.
  const int32_t code = Int(record, kBridgeCallCode);
  switch (code) {
    // Tells the client the names of the event channel, which it needs to open its end; they exist
    // only until Instantiate removes them.
    case kBridgeOpConnect: {
      const TProcessPipeName name = mEventChannel.Name();
      PutBridgeText(record, kBridgeConnectEventPath, name.mPath);
      PutBridgeText(record, kBridgeConnectEventFirst, name.mFirstEvent);
      PutBridgeText(record, kBridgeConnectEventSecond, name.mSecondEvent);
      return false;
    }
    case kBridgeOpQuit: return true;
    case kBridgeOpInstantiate: Instantiate(record); return false;
    case kBridgeOpRelease: ReleasePlugin(); return false;
    case kBridgeOpOpenEditor:
    case kBridgeOpCloseEditor:
    case kBridgeOpEditorKeyboardAccess:
    case kBridgeOpEditorPosition:
    case kBridgeOpMoveEditor: HandleEditorCall(record); return false;
    // The GUI gets its step even when there is no plug-in to idle.
    case kBridgeOpIdle:
      HandlePluginCall(record, mpPlugin.Get());
      RunGuiStep();
      return false;
    default: HandlePluginCall(record, mpPlugin.Get()); return false;
  }
}

void TPluginServer::HandlePluginCall(uint8_t* record, TVstPlug* plugin) {
  const int32_t code = Int(record, kBridgeCallCode);
  if (!plugin) {
    // The client then reads false, 0 and empty texts instead of its own arguments. Only the
    // argument area is cleared.
    std::memset(record + kBridgeCallArguments, 0, kDefaultReplyBytes - kBridgeCallArguments);
    return;
  }
  TVstPlug& p = *plugin;
  // Read before the switch, as many replies are written over the same bytes. For calls whose first
  // argument is a text or a flag the number means nothing and is not used.
  const int32_t index = Int(record, kBridgeArg0);
  try {
    switch (code) {
      case kBridgeOpSetMainsActive: p.SetActive(Byte(record, kBridgeArg0)); break;
      case kBridgeOpIdle: p.Idle(); break;
      case kBridgeOpInfoText: PutBridgeText(record, kBridgeArg0, p.InfoText()); break;
      case kBridgeOpParameterName: {
        const TAudioPluginParameterInfo info = p.ParameterName(index);
        uint8_t* description = record + kBridgeParameterDescription;
        PutBridgeText(description, kBridgeParameterName, info.mName);
        PutBridgeText(description, kBridgeParameterLabel, info.mUnitLabel);
        PutBridgeValue<float>(description, kBridgeParameterValue, info.mValue);
        PutByte(description, kBridgeParameterFlags, info.mIsSwitch);
        // The two bytes after the switch flag are written too, since the record may still hold
        // what an earlier call left there.
        PutByte(description, kBridgeParameterFlags + 1, false);
        PutByte(description, kBridgeParameterFlags + 2, false);
        PutBridgeValueNames(description, kBridgeParameterValueNames, info.mValueNames);
        break;
      }
      case kBridgeOpGetParameterValue:
        PutBridgeValue<float>(record, kBridgeArg1, p.GetParameterValue(index));
        break;
      case kBridgeOpSetParameterValue:
        p.SetParameterValue(index, GetBridgeValue<float>(record, kBridgeArg1));
        break;
      case kBridgeOpHasParameterTextConversion:
        PutByte(record, kBridgeArg1, p.SupportsParameterTextConversion(index));
        break;
      case kBridgeOpParameterDisplay:
        PutBridgeText(record, kBridgeArg1, p.ParameterDisplay(index));
        break;
      case kBridgeOpSetParameterFromText:
        PutByte(record, kBridgeSetFromTextAccepted,
                p.SetParameterFromText(index, GetBridgeText(record, kBridgeArg1)));
        break;
      case kBridgeOpParameterValueToText:
        PutBridgeText(record, kBridgeValueToTextText,
                      p.ParameterValueToText(index, GetBridgeValue<float>(record, kBridgeArg1)));
        break;
      case kBridgeOpTextToParameterValue: {
        // The client's value goes in as the starting value and is sent back whether or not the
        // text converted; the separate flag tells the two cases apart.
        float value = GetBridgeValue<float>(record, kBridgeTextToValueIn);
        const bool converted =
            p.TextToParameterValue(index, GetBridgeText(record, kBridgeArg1), value);
        PutByte(record, kBridgeTextToValueConverted, converted);
        PutBridgeValue<float>(record, kBridgeTextToValueOut, value);
        break;
      }
      case kBridgeOpCurrentProgram:
        PutBridgeValue<int32_t>(record, kBridgeArg0, p.CurrentProgram());
        break;
      case kBridgeOpSetProgram: p.SetProgram(index); break;
      case kBridgeOpCanBeAutomated: PutByte(record, kBridgeArg0, p.CanBeAutomated(0)); break;
      case kBridgeOpProgramName: PutBridgeText(record, kBridgeArg1, p.ProgramName(index)); break;
      case kBridgeOpCurrentProgramName:
        PutBridgeText(record, kBridgeArg0, p.CurrentProgramName());
        break;
      case kBridgeOpSetCurrentProgramName:
        p.SetCurrentProgramName(GetBridgeText(record, kBridgeArg0));
        break;
      case kBridgeOpPresetFolder:
        PutBridgeText(record, kBridgeArg0, p.PresetFolder().Path());
        break;
      case kBridgeOpBankFolder: PutBridgeText(record, kBridgeArg0, p.BankFolder().Path()); break;
      case kBridgeOpBankWildcard: PutBridgeText(record, kBridgeArg0, p.BankWildcard()); break;
      case kBridgeOpProgramWildcard: PutBridgeText(record, kBridgeArg0, p.ProgramWildcard()); break;
      case kBridgeOpLoadBank: p.LoadBank(GetBridgeText(record, kBridgeArg0)); break;
      case kBridgeOpSaveBank: p.SaveBank(GetBridgeText(record, kBridgeArg0)); break;
      case kBridgeOpLoadProgram: p.LoadProgram(GetBridgeText(record, kBridgeArg0)); break;
      case kBridgeOpSaveProgram: p.SaveProgram(GetBridgeText(record, kBridgeArg0)); break;
      case kBridgeOpBeginSetProgram: p.BeginSetProgram(); break;
      case kBridgeOpEndSetProgram: p.EndSetProgram(); break;
      case kBridgeOpUsesChunks: PutByte(record, kBridgeArg0, p.UsesChunks()); break;
      case kBridgeOpGetChunk: WriteChunkFile(record); break;
      case kBridgeOpSetChunk: ReadChunkFile(GetBridgeText(record, kBridgeArg0)); break;
      case kBridgeOpNotifyLocationChanged:
        p.SetOwnerLocation(index, Int(record, kBridgeArg1));
        p.NotifyOwnerLocation();
        break;
      case kBridgeOpNotifyEnforceStereoIO:
        // The flag can only turn stereo routing on: a zero leaves the setting alone and merely
        // repeats the notification.
        if (Byte(record, kBridgeArg0)) {
          p.SetEnforceStereoBusRouting();
        }
        p.NotifyEnforceStereoBusRouting();
        break;
      case kBridgeOpNotifyNeedsStaticProcessingBuffer:
        p.SetNeedsStaticProcessingBuffer(Byte(record, kBridgeArg0));
        break;
      case kBridgeOpNotifyStaticBufferSize: p.NotifyStaticProcessingBufferSize(); break;
      case kBridgeOpNotifySupportsMultiProcessors:
        p.SetSupportsMultiProcessors(Byte(record, kBridgeArg0));
        break;
      case kBridgeOpNotifyAutoSuspending:
        p.SetAutoSuspendingEnabled(Byte(record, kBridgeArg0));
        break;
      case kBridgeOpNoSoundInStop: PutByte(record, kBridgeArg0, p.NoSoundInStop()); break;
      case kBridgeOpLatency: PutBridgeValue<int32_t>(record, kBridgeArg0, p.Latency()); break;
      case kBridgeOpNumInputs: PutBridgeValue<int32_t>(record, kBridgeArg0, p.NumInputs()); break;
      case kBridgeOpInputName: PutBridgeText(record, kBridgeArg1, p.InputName(index)); break;
      case kBridgeOpInputChannels:
        PutBridgeValue<int32_t>(record, kBridgeArg1, p.InputChannelCount(index));
        break;
      case kBridgeOpConnectInput: p.ConnectInput(index, Int(record, kBridgeArg1) != 0); break;
      case kBridgeOpNumOutputs: PutBridgeValue<int32_t>(record, kBridgeArg0, p.NumOutputs()); break;
      case kBridgeOpOutputName: PutBridgeText(record, kBridgeArg1, p.OutputName(index)); break;
      case kBridgeOpOutputChannels:
        PutBridgeValue<int32_t>(record, kBridgeArg1, p.OutputChannelCount(index));
        break;
      case kBridgeOpConnectOutput: p.ConnectOutput(index, Int(record, kBridgeArg1) != 0); break;
      case kBridgeOpSetSampleRate: p.ChangeSampleRate(index); break;
      case kBridgeOpSetBlockSize: p.UpdateBlockSize(index); break;
      case kBridgeOpStartProcess: p.StartProcess(); break;
      case kBridgeOpStopProcess: p.StopProcess(); break;
      case kBridgeOpReset: p.Reset(); break;
      case kBridgeOpReceivesMidi: PutByte(record, kBridgeArg0, p.ReceivesMidi()); break;
      case kBridgeOpQueueMidiEvent:
        p.QueueMidiEvent(record[kBridgeMidiBytes], record[kBridgeMidiBytes + 1],
                         record[kBridgeMidiBytes + 2], Int(record, kBridgeMidiFrameOffset),
                         Int(record, kBridgeMidiFlag) != 0);
        break;
      case kBridgeOpClearPendingMidi: p.ClearPendingMidi(); break;
      default: break;  // unknown codes and the editor's calls answer nothing
    }
  } catch (const TReadableException& exception) {
    // Program and bank files: the client has no way to hear of it.
    TLog::Log("AudioPluginServer", "Operation %d failed: %s", int(code),
              exception.Message().CString(kStringEncodingUtf8));
  }
}

void TPluginServer::Instantiate(uint8_t* record) {
  uint8_t* reply = record + kBridgeInstantiateReply;
  // Cleared before anything can fail, so a load that fails answers with a zero success byte and no
  // leftovers.
  std::memset(reply, 0, kBridgeInstantiateReplySize);
  // The client opened the event channel before this call: nobody else
  // needs its names.
  if (mEventChannel.PeerProcessId() == mArguments.mClientProcess) {
    mEventChannel.RemoveNames();
  }
  if (mpPlugin) {
    ReleasePlugin();
  }
  // Held only by this local until loading succeeded; a failed load drops it on return without its
  // ever having been published.
  TPtr<TVstPlug> plugin(new TVstPlug());
  plugin->MarkServedByBridge();
  plugin->SetAutoSuspendingEnabled(Byte(record, kBridgeInstantiateAutoSuspend));
  plugin->SetSupportsMultiProcessors(Byte(record, kBridgeInstantiateMultiProcessors));
  const bool activate = Int(record, kBridgeInstantiateActivate) != 0;
  // The settings above are made before this call, so that they already hold while the plug-in
  // loads.
  if (!plugin->Load(GetBridgeText(record, kBridgeInstantiatePath),
                    GetBridgeText(record, kBridgeInstantiateShellName), nullptr, activate ? 1 : 0,
                    Int(record, kBridgeInstantiateSampleRate),
                    Int(record, kBridgeInstantiateMaxBlockSize))) {
    return;
  }
  // A plug-in can come out of loading active although that was not asked for; the client would
  // then have the wrong idea of its state.
  if (!activate && plugin->IsActive()) {
    plugin->SetActive(false);
  }
  TVstPlug& p = *plugin;
  PutByte(reply, kBridgeReplySuccess, true);
  PutBridgeText(reply, kBridgeReplyName, p.Name());
  // The name the user knows it by, vendor and all ("DISTRHO: 3BandEQ-vst").
  PutBridgeText(reply, kBridgeReplyVendorName, p.DisplayName());
  PutBridgeText(reply, kBridgeReplyProductName, p.ProductName());
  PutByte(reply, kBridgeReplyIsSynth, p.IsSynth());
  PutByte(reply, kBridgeReplyCanReplace, p.CanReplaceUnlessSynth());
  PutBridgeValue<int32_t>(reply, kBridgeReplyNumParameters, p.NumParameters());
  PutBridgeValue<int32_t>(reply, kBridgeReplyNumPrograms, p.NumPrograms());
  PutByte(reply, kBridgeReplyEnforceStereo, p.EnforcesStereoBusRouting());
  PutByte(reply, kBridgeReplyAutoSuspend, p.AutoSuspendingEnabled());
  PutByte(reply, kBridgeReplyMultiProcessors, p.SupportsMultiProcessors());
  PutByte(reply, kBridgeReplyOwnPrograms, p.ProvidesPrograms());
  PutByte(reply, kBridgeReplyOwnEditor, p.HasEditor());
  // Stored before the shell list and the editor are dealt with, as WriteShellListFile and
  // ObserveEditor both work on mpPlugin.
  mpPlugin = plugin;
  // A shell is loaded only to list its plug-ins. It gets no observers, sends no events and stays
  // hidden from the audio thread, whose calls go on answering zeros.
  if (!p.ShellPluginIds().IsEmpty()) {
    PutBridgeText(reply, kBridgeReplyShellListPath, WriteShellListFile());
    return;
  }
  // Direct delivery matters to all of these: SendEvent reads the role of the thread it runs on, so
  // the handler has to run on the thread that reported.
  p.AutomationObservable().AddObserver(this, &TPluginServer::OnAutomated, kDeliverDirect);
  p.ParametersChangedObservable().AddObserver(this, &TPluginServer::OnParametersChanged,
                                              kDeliverDirect);
  p.ProgramChangedObservable().AddObserver(this, &TPluginServer::OnProgramChanged, kDeliverDirect);
  p.LatencyChangedObservable().AddObserver(this, &TPluginServer::OnLatencyChanged, kDeliverDirect);
  p.BusSetupChangedObservable().AddObserver(this, &TPluginServer::OnBusSetupChanged,
                                            kDeliverDirect);
  ObserveEditor();
  // The order of setting up: observers first, then the gate for events, and the audio thread's
  // pointer last, when everything it may set off is ready.
  mEventsOpen.store(true);
  mpActivePlugin.store(plugin.Get());
}

// Takes the plug-in out of use in steps: close the editor while its event can still go out, shut
// the event gate, hide the plug-in from the audio thread, wait for that thread to leave, then
// detach and unload. Without a plug-in it only shuts the gate.
void TPluginServer::ReleasePlugin() {
  // The window goes with the plug-in; the client closed it first.
  if (TAudioPluginEditor* pEditor = Editor()) {
    pEditor->CloseEditor();
  }
  // Also frees a thread that waits in SendEvent for the client's answer. If that were the audio
  // thread, its call would otherwise stay counted and the wait below would run into its timeout.
  mEventsOpen.store(false);
  // A reference of its own, so the object survives the clearing of mpPlugin and can still be
  // unloaded.
  TPtr<TVstPlug> plugin = mpPlugin;
  if (!plugin) {
    return;
  }
  // Must come before the count is read. The audio thread counts itself before it loads the
  // pointer, so either it finds null here or its call shows up in the count.
  mpActivePlugin.store(nullptr);
  // A block or call still inside the plug-in keeps it: a hung one is ended
  // with the process.
  const TMillisecondTimer waited;
  while (mAudioCallsRunning.load() > 0) {
    if (waited.ElapsedMs() > kReleaseWaitMs) {
      // Gives up without unloading: mpPlugin and the observers stay, but the audio thread no
      // longer gets the plug-in.
      return;
    }
    SleepMs(1);
  }
  // Detached before unloading, so nothing the plug-in reports while it goes down reaches the
  // handlers.
  DetachAll();
  mpPlugin = TPtr<TVstPlug>();
  plugin->Unload();
}

// ---- temporary files

void TPluginServer::WriteChunkFile(uint8_t* record) {
  // Chunks travel as files and only the path goes into the record. An empty path stands for an
  // empty chunk as well as for a failed write; only the log tells them apart.
  const TByteArray chunk = mpPlugin->GetChunk();
  TString path;
  TString error;
  if (!chunk.IsEmpty()) {
    path = WriteBridgeChunkFile(chunk.Data(), chunk.Size(), error);
    if (path.IsEmpty()) {
      TLog::Log("AudioPluginServer", "Failed to write temp plugin chunk data: %s",
                error.CString(kStringEncodingUtf8));
    }
  }
  PutBridgeText(record, kBridgeArg0, path);
}

void TPluginServer::ReadChunkFile(const TString& path) {
  TByteArray chunk;
  TString error;
  // On a failed read the plug-in keeps its state, and the client gets no sign of it in the reply.
  if (!ReadBridgeChunkFile(path, chunk, error)) {
    TLog::Log("AudioPluginServer", "Failed to read temp plugin chunk data: %s",
              error.CString(kStringEncodingUtf8));
    return;
  }
  mpPlugin->SetChunk(chunk.Data(), chunk.Size());
}

TString TPluginServer::WriteShellListFile() {
  TString error;
  // Writes the shell's entries one to a line. If that fails the path is empty, though the reply
  // already says that the load succeeded.
  const TString path = WriteBridgeTempFile(
      TString(u".txt"),
      [this](TFile& file) {
        WriteTextFileLines(file, mpPlugin->ShellPluginIds(), TString(u"UTF-8"), TString(u"\n"));
      },
      error);
  if (path.IsEmpty()) {
    TLog::Log("AudioPluginServer", "Failed to write a temp file for a shell plugin: %s",
              error.CString(kStringEncodingUtf8));
  }
  return path;
}

// ---- events

void TPluginServer::SendEvent(TBridgeEventType type, int32_t argument0, int32_t argument1,
                              float value, bool withValue) {
  // Dropped silently while no plug-in is ready for events, which covers loading, shells and the
  // release.
  if (!mEventsOpen.load()) {
    return;
  }
  // The channel holds a single record, so the lock is kept until the client has answered; a second
  // thread's event would otherwise overwrite one not yet read.
  std::lock_guard<std::mutex> lock(mEventLock);
  uint8_t* record = static_cast<uint8_t*>(mEventChannel.Data());
  std::memset(record, 0, kBridgeEventRecordSize);
  PutBridgeValue<int32_t>(record, kBridgeEventType, type);
  // A thread that is serving no call, such as one of the plug-in's own, reports kThreadRoleNone.
  PutBridgeValue<int32_t>(record, kBridgeEventRole, sCallerRole);
  PutBridgeValue<int32_t>(record, kBridgeEventArguments, argument0);
  PutBridgeValue<int32_t>(record, kBridgeEventArguments + 4, argument1);
  // The arguments lie one after the other: int32 at 0, int32 at 4, float at 8. Without a value the
  // float stays zero from the clearing above.
  if (withValue) {
    PutBridgeValue<float>(record, kBridgeEventArguments + 8, value);
  }
  mEventChannel.SignalRequest();
  // The client's event thread answers as soon as it queued the event; it
  // stops listening while the plug-in is released.
  while (!mEventChannel.WaitForAnswer(kBridgeCallWaitSliceMs * 10)) {
    if (!mEventsOpen.load()) {
      return;
    }
  }
}

void TPluginServer::OnAutomated(TObservable* sender, TNotificationKind kind) {
  // The notice carries the program, index and value itself, so nothing is asked of the plug-in
  // here; a sender of another type is ignored.
  const auto* notice = dynamic_cast<const TAudioPluginAutomatedObservable*>(sender);
  if (notice && kind == kNotifyAfterChange) {
    SendEvent(kBridgeEventParameterAutomated, notice->Program(), notice->Index(), notice->Value(),
              true);
  }
}

void TPluginServer::OnParametersChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Null once the release began, when the plug-in should no longer be asked for its program.
  TVstPlug* plugin = mpActivePlugin.load();
  if (kind == kNotifyAfterChange && plugin) {
    SendEvent(kBridgeEventDisplayChanged, plugin->CurrentProgram());
  }
}

void TPluginServer::OnProgramChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SendEvent(kBridgeEventProgramChanged);
  }
}

void TPluginServer::OnLatencyChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SendEvent(kBridgeEventLatencyChanged);
  }
}

void TPluginServer::OnBusSetupChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SendEvent(kBridgeEventBusSetupChanged);
  }
}

// ---- the editor window

TAudioPluginEditor* TPluginServer::Editor() const {
  return mpPlugin ? mpPlugin->Editor() : nullptr;
}

void TPluginServer::ObserveEditor() {
  // A new plug-in's editor counts as closed, so its first opening is seen as a change and
  // reported.
  mEditorReported = false;
  mpPlugin->EditorClickedObservable().AddObserver(this, &TPluginServer::OnEditorClicked,
                                                  kDeliverDirect);
  if (TAudioPluginEditor* pEditor = Editor()) {
    pEditor->OpenedOrClosedObservable().AddObserver(this, &TPluginServer::OnEditorOpenedOrClosed,
                                                    kDeliverDirect);
  }
  // Null when the GUI offers no such preference; its changes are then not reported.
  if (TObservable* pAccess = EditorKeyboardAccessObservable()) {
    pAccess->AddObserver(this, &TPluginServer::OnKeyboardAccessChanged, kDeliverDirect);
  }
}

void TPluginServer::HandleEditorCall(uint8_t* record) {
  const int32_t code = Int(record, kBridgeCallCode);
  TAudioPluginEditor* pEditor = Editor();
  switch (code) {
    case kBridgeOpOpenEditor:
      if (pEditor && pEditor->IsOpen()) {
        ReportEditorOpened(*pEditor);  // a client that missed the report
      } else if (pEditor) {
        // The parent handle comes as two int32 halves, low half first. Each passes through
        // uint32_t so that its sign is not spread: a low half of 0x80000001 with a high half of 0
        // gives 0x80000001, not 0xFFFFFFFF80000001.
        const uint64_t parent = uint64_t(uint32_t(Int(record, kBridgeOpenEditorParent))) |
                                uint64_t(uint32_t(Int(record, kBridgeOpenEditorParent + 4))) << 32;
        // The editor keeps working with mEditorPosition and writes the window's place back into it
        // on closing, so the place carries over to the next opening.
        pEditor->OpenEditor(mEditorPosition, reinterpret_cast<void*>(uintptr_t(parent)));
      }
      break;
    case kBridgeOpCloseEditor:
      if (pEditor) {
        pEditor->CloseEditor();
      }
      break;
    case kBridgeOpEditorKeyboardAccess:
      // Marks the change as the client's own: OnKeyboardAccessChanged runs inside the call below
      // and must not send it back as an event.
      mAccessFromClient = true;
      SetEditorKeyboardAccess(Byte(record, kBridgeArg0));
      mAccessFromClient = false;
      break;
    case kBridgeOpEditorPosition: {
      // While the editor is open its window is asked, since the stored position is brought up to
      // date only on closing.
      const TPluginWindowPosition position =
          pEditor && pEditor->IsOpen() ? pEditor->WindowPosition() : mEditorPosition.Value();
      PutBridgeValue<int32_t>(record, kBridgeArg0, position.mX);
      PutBridgeValue<int32_t>(record, kBridgeArg1, position.mY);
      break;
    }
    case kBridgeOpMoveEditor: {
      const TPluginWindowPosition position{Int(record, kBridgeArg0), Int(record, kBridgeArg1)};
      if (pEditor && pEditor->IsOpen()) {
        pEditor->SetWindowPosition(position);
      } else {
        // Without an open window the position is only stored, for the next OpenEditor to use.
        mEditorPosition.SetValue(position);
      }
      break;
    }
    default: break;
  }
  // Runs after every editor call, so that the GUI need not wait for the client's next idle call.
  RunGuiStep();
}

void TPluginServer::OnEditorOpenedOrClosed(TObservable* /*sender*/, TNotificationKind kind) {
  TAudioPluginEditor* pEditor = Editor();
  // The editor notifies before and after each change. Only the later notice counts, and only if
  // the state differs from the one last reported, so a repeated notice sends no second event.
  if (kind != kNotifyAfterChange || !pEditor || pEditor->IsOpen() == mEditorReported) {
    return;
  }
  mEditorReported = pEditor->IsOpen();
  if (mEditorReported) {
    ReportEditorOpened(*pEditor);
  } else {
    // Closing stored the window's place.
    const TPluginWindowPosition position = mEditorPosition.Value();
    SendEvent(kBridgeEventEditorClosed, position.mX, position.mY);
  }
}

void TPluginServer::ReportEditorOpened(TAudioPluginEditor& editor) {
  // X window ids fit the event's int32.
  SendEvent(kBridgeEventEditorOpened, int32_t(reinterpret_cast<uintptr_t>(editor.WindowHandle())));
}

void TPluginServer::OnEditorClicked(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SendEvent(kBridgeEventEditorClicked);
  }
}

void TPluginServer::OnKeyboardAccessChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Only changes made on this side are reported, such as one through the editor's own window.
  if (kind == kNotifyAfterChange && !mAccessFromClient) {
    SendEvent(kBridgeEventEditorKeyboardAccess, EditorKeyboardAccess() ? 1 : 0);
  }
}

// ---- the program

int RunPluginServer(int argc, const char* const* argv, void (*beforeServing)()) {
  // Returns only on failure, with the exit code for it; once serving has begun the process ends
  // through TPluginServer::End.
  TPluginServerArguments arguments;
  if (!ParsePluginServerArguments(argc, argv, arguments)) {
    LogServer("Expected: client process id, then the call and the audio channel's three names");
    return TPluginServer::kExitBadArguments;
  }
  TPtr<TPluginServer> server(new TPluginServer());
  if (!server->Connect(arguments)) {
    return TPluginServer::kExitChannelsRefused;
  }
  // Called once the client's channels are accepted but before any call is served or the server's
  // threads start, which makes it the place for setup such as the GUI step.
  if (beforeServing) {
    beforeServing();
  }
  server->Run();
}

}  // namespace velmora
