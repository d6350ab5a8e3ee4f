#include "hosting/bridge/RemoteAudioPlugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio_io/BufferOperations.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/PluginHostTexts.h"
#include "hosting/RemoteAudioPluginProcessWatchDog.h"
#include "hosting/bridge/RemoteAudioPluginEditor.h"
#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

namespace {

constexpr const char* kLogTopic = "RemoteAudioPlugin";
// How long the event thread waits for a notification before it looks
// after the server.
constexpr int kEventWatchSliceMs = 20;
constexpr int kEventThreadStartStopMs = 5000;
// Idle calls while the editor is open and while it is closed.
constexpr uint64_t kIdleOpenEditorMs = 20;
constexpr uint64_t kIdleClosedEditorMs = 100;
// A server's bus list is outside input: bounded before walking it.
constexpr int kMaxBuses = 256;

pid_t SystemStart(const TString& program, const TStringList& arguments) {
  return StartProcess(program, arguments);
}

std::atomic<pid_t (*)(const TString&, const TStringList&)> sStart{&SystemStart};
std::atomic<bool (*)(pid_t)> sIsRunning{&IsProcessRunning};
std::atomic<bool (*)(pid_t)> sKill{&KillProcess};
std::atomic<int> sAudioDeadlineMs{TBridgeTimeouts().mAudioDeadlineMs};
std::atomic<int> sHangLimitMs{TBridgeTimeouts().mHangLimitMs};
std::atomic<TBridgeClock> sClock{nullptr};
std::atomic<bool> sMissingProgramShown{false};
TCriticalSection sProgramOverrideLock;
TString sProgramOverride;

uint64_t Clock() {
  const TBridgeClock clock = sClock.load();
  return clock ? clock() : MillisecondClock();
}

TThreadRole CallerRole() {
  TThreadManager* pManager = TThreadManager::Instance();
  if (!pManager) {
    return kThreadRoleNone;
  }
  if (pManager->IsAudioSlaveThread()) {
    return kThreadRoleAudio;
  }
  return pManager->CurrentRole();
}

bool IsAudioSide() { return CallerRole() == kThreadRoleAudio; }

// Shows a message in the GUI role: at once there, else through its queue.
class TShowMessageCommand : public TCommand {
 public:
  TShowMessageCommand(const TString& text, TMessageKind kind) : mText(text), mKind(kind) {}
  void Execute() override { ShowMessage(mText, mKind); }

 private:
  TString mText;
  TMessageKind mKind;
};

void ShowInGuiRole(const TString& text) {
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (CallerRole() == kThreadRoleGui || !pCommunicator) {
    ShowMessage(text, kErrorMessage);
    return;
  }
  if (TCommand* pCommand = new TShowMessageCommand(text, kErrorMessage)) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

void ShowError(const char16_t* text) { ShowInGuiRole(FormatPluginText(text)); }

// Re-reads parameters, program and latency in the GUI role after an
// Audio-role program change.
class TRefreshCommand : public TCommand {
 public:
  explicit TRefreshCommand(TAudioPlugin* plugin) : mpPlugin(plugin) { mpPlugin->AddReference(); }
  ~TRefreshCommand() override { mpPlugin->ReleaseReference(); }
  void Execute() override { mpPlugin->RefreshParameterCache(); }

 private:
  TAudioPlugin* mpPlugin;
};

void WatchServer(pid_t process) {
  if (TRemoteAudioPluginProcessWatchDog* pWatchDog =
          TRemoteAudioPluginProcessWatchDog::Instance()) {
    pWatchDog->Watch(process);
  }
}

void ExpectServerStop(pid_t process) {
  if (TRemoteAudioPluginProcessWatchDog* pWatchDog =
          TRemoteAudioPluginProcessWatchDog::Instance()) {
    pWatchDog->ExpectStop(process);
  }
}

void LogLine(const char* topic, const TString& text) { TLog::Log(topic, "%s", text.CString()); }

TString NumberText(const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), format, value);
  TString text;
  text.FromMultiByte(buffer, kStringEncodingUtf8);
  return text;
}

// The server hands over only temporary files it made: a path naming any
// other file, or a link, is never read nor deleted. A missing one fails
// when it is read.
bool IsServerTempFile(const TString& path) {
  if (!ExtractFileName(path).StartsWith(ProductString() + TString(u"_TmpFile-"))) {
    return false;
  }
  struct stat info;
  return lstat(TPathBytes(path).CStr(), &info) != 0 ||
         (S_ISREG(info.st_mode) && info.st_uid == geteuid());
}

const char16_t kRefusedTempFile[] = u"Refused a file that is not a temporary file of the server";

// Counts read from the server: negative ones count 0.
int32_t NonNegative(int32_t value) { return std::max(value, 0); }

}  // namespace

// ---- settings and seams

TBridgeServerProcessFunctions SetBridgeServerProcessFunctions(
    const TBridgeServerProcessFunctions& functions) {
  const TBridgeServerProcessFunctions previous{sStart.load(), sIsRunning.load(), sKill.load()};
  sStart.store(functions.mStart ? functions.mStart : &SystemStart);
  sIsRunning.store(functions.mIsRunning ? functions.mIsRunning : &IsProcessRunning);
  sKill.store(functions.mKill ? functions.mKill : &KillProcess);
  return previous;
}

TString BridgeServerProgramPath(bool is32Bit) {
  {
    TScopedLock lock(sProgramOverrideLock);
    if (!sProgramOverride.IsEmpty()) {
      return sProgramOverride;
    }
  }
  const TString name(is32Bit ? u"AudioPluginServer32" : u"AudioPluginServer64");
  const TDirectory folder =
      IsRunningInDevEnvironment() ? TDirectory::ModuleDirectory() : TDirectory::Resources();
  return folder.Path() + name;
}

void SetBridgeServerProgramOverride(const TString& path) {
  TScopedLock lock(sProgramOverrideLock);
  sProgramOverride = path;
}

void ResetBridgeMissingProgramNoticeForTesting() { sMissingProgramShown.store(false); }

void SetBridgeTimeouts(const TBridgeTimeouts& timeouts) {
  sAudioDeadlineMs.store(timeouts.mAudioDeadlineMs);
  sHangLimitMs.store(timeouts.mHangLimitMs);
}

TBridgeTimeouts BridgeTimeouts() { return {sAudioDeadlineMs.load(), sHangLimitMs.load()}; }

void SetBridgeClock(TBridgeClock clock) { sClock.store(clock); }

// ---- the forwarded notification

TRemoteAudioPluginForwardServerCommand::TRemoteAudioPluginForwardServerCommand(
    TRemoteAudioPlugin* plugin, bool holdReference, const uint8_t (&event)[kBridgeEventRecordSize])
    : mpPlugin(plugin), mHoldsReference(holdReference) {
  std::memcpy(mEvent, event, sizeof(mEvent));
  if (mHoldsReference) {
    mpPlugin->AddReference();
  }
}

TRemoteAudioPluginForwardServerCommand::~TRemoteAudioPluginForwardServerCommand() {
  if (mHoldsReference) {
    mpPlugin->ReleaseReference();
  }
}

void TRemoteAudioPluginForwardServerCommand::Execute() { mpPlugin->HandleServerEvent(mEvent); }

void TRemoteAudioPluginForwardServerCommand::HoldReference() {
  if (!mHoldsReference) {
    mHoldsReference = true;
    mpPlugin->AddReference();
  }
}

// ---- construction

TRemoteAudioPlugin::TRemoteAudioPlugin(int architecture) : mArchitecture(architecture) {
  SetBridged();
}

TRemoteAudioPlugin::~TRemoteAudioPlugin() {
  if (mCallChannel.IsMapped() || mAudioChannel.IsMapped() || mEventChannel.IsMapped() ||
      mServerProcessId.load() != 0) {
    Release();
  }
  for (TCommandQueue& commands : mForwardedCommands) {
    commands.ReleaseAll();
  }
}

// ---- the call discipline

template <typename TWrite, typename TRead>
bool TRemoteAudioPlugin::Exchange(TBridgeOperation operation, const TWrite& write,
                                  const TRead& read) const {
  const TWriter writer = [](uint8_t* record, const void* context) {
    (*static_cast<const TWrite*>(context))(record);
  };
  const TReader reader = [](const uint8_t* record, const void* context) {
    (*static_cast<const TRead*>(context))(record);
  };
  return Call(operation, writer, &write, reader, &read);
}

namespace {

const auto kWriteNothing = [](uint8_t*) {};
const auto kReadNothing = [](const uint8_t*) {};

}  // namespace

bool TRemoteAudioPlugin::Call(TBridgeOperation operation, TWriter write, const void* writeContext,
                              TReader read, const void* readContext) const {
  if (mServerProcessId.load() == 0) {
    return false;
  }
  const TThreadRole role = CallerRole();
  if (role == kThreadRoleAudio) {
    return CallOnAudioChannel(operation, write, writeContext, read, readContext);
  }
  // A server found dead or hung here is reported before this call returns.
  CheckServerAlive();
  return CallOnCallChannel(role, operation, write, writeContext, read, readContext);
}

bool TRemoteAudioPlugin::AcquireAudioChannel() const {
  bool expected = false;
  return mAudioChannelOwned.compare_exchange_strong(expected, true);
}

void TRemoteAudioPlugin::ReleaseAudioChannel() const { mAudioChannelOwned.store(false); }

bool TRemoteAudioPlugin::AudioChannelFree() const {
  if (!mAudioAnswerLate.load()) {
    return true;
  }
  if (mAudioChannel.WaitForAnswer(0)) {
    mAudioAnswerLate.store(false);
    return true;
  }
  return false;
}

bool TRemoteAudioPlugin::WaitForAudioAnswer() const {
  mAudioRequestTime.store(Clock());
  if (mAudioChannel.WaitForAnswer(sAudioDeadlineMs.load())) {
    return true;
  }
  // The answer may still come; until then blocks pass silent unasked.
  mAudioAnswerLate.store(true);
  return false;
}

bool TRemoteAudioPlugin::CallOnAudioChannel(TBridgeOperation operation, TWriter write,
                                            const void* writeContext, TReader read,
                                            const void* readContext) const {
  if (!AcquireAudioChannel()) {
    return false;
  }
  bool answered = false;
  if (mServerProcessId.load() != 0 && AudioChannelFree()) {
    auto* pMemory = static_cast<uint8_t*>(mAudioChannel.Data());
    PutBridgeValue<int32_t>(pMemory, kBridgeAudioRequestKind, kBridgeAudioRequestCall);
    uint8_t* pRecord = pMemory + kBridgeAudioRecord;
    PutBridgeValue<int32_t>(pRecord, kBridgeCallCode, operation);
    PutBridgeValue<int32_t>(pRecord, kBridgeCallRole, kThreadRoleAudio);
    write(pRecord, writeContext);
    mAudioChannel.SignalRequest();
    answered = WaitForAudioAnswer();
    if (answered) {
      read(pRecord, readContext);
    }
  }
  ReleaseAudioChannel();
  return answered;
}

bool TRemoteAudioPlugin::CallOnCallChannel(TThreadRole role, TBridgeOperation operation,
                                           TWriter write, const void* writeContext, TReader read,
                                           const void* readContext) const {
  TScopedLock lock(mCallChannelLock);
  const bool hasRole = role >= 0 && role < kThreadRoleCount;
  const pid_t process = mServerProcessId.load();
  if (process == 0 || (hasRole && mRoleBusy[role].load() != 0)) {
    return false;
  }
  if (hasRole) {
    mRoleBusy[role].store(1);
  }
  auto* pRecord = static_cast<uint8_t*>(mCallChannel.Data());
  PutBridgeValue<int32_t>(pRecord, kBridgeCallCode, operation);
  PutBridgeValue<int32_t>(pRecord, kBridgeCallRole, role);
  write(pRecord, writeContext);
  mCallChannel.SignalRequest();
  const uint64_t start = Clock();
  bool answered = false;
  for (;;) {
    if (mCallChannel.WaitForAnswer(kBridgeCallWaitSliceMs)) {
      answered = true;
      break;
    }
    if (!sIsRunning.load()(process)) {
      OnServerLost(false);
      break;
    }
    if (Clock() - start >= uint64_t(std::max(sHangLimitMs.load(), 0))) {
      OnServerLost(true);
      break;
    }
    // Windows repaint while the server works; the pump leaves a quit
    // request for the loop that asked.
    if (role == kThreadRoleGui && mRegistered) {
      PumpPendingMessages();
    }
  }
  if (answered) {
    read(pRecord, readContext);
  }
  if (hasRole) {
    // Notifications for this role that came during the call run now, before
    // the caller sees the result; calls they make get the defaults.
    RunForwardedCommands(role);
    mRoleBusy[role].store(0);
    // Those the event thread stacked while the flag went down.
    RunForwardedCommands(role);
  }
  return answered;
}

void TRemoteAudioPlugin::RunForwardedCommands(TThreadRole role) const {
  mForwardedCommands[role].ExecuteAll();
}

bool TRemoteAudioPlugin::CallPlain(TBridgeOperation operation) const {
  return Exchange(operation, kWriteNothing, kReadNothing);
}

bool TRemoteAudioPlugin::CallWithInt(TBridgeOperation operation, int32_t value) const {
  return Exchange(
      operation, [value](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, value); },
      kReadNothing);
}

bool TRemoteAudioPlugin::CallWithByte(TBridgeOperation operation, bool value) const {
  return Exchange(
      operation,
      [value](uint8_t* record) { PutBridgeValue<uint8_t>(record, kBridgeArg0, value ? 1 : 0); },
      kReadNothing);
}

bool TRemoteAudioPlugin::CallWithText(TBridgeOperation operation, const TString& text) const {
  return Exchange(
      operation, [&text](uint8_t* record) { PutBridgeText(record, kBridgeArg0, text); },
      kReadNothing);
}

int32_t TRemoteAudioPlugin::CallForInt(TBridgeOperation operation, int32_t argument) const {
  int32_t result = 0;
  Exchange(
      operation,
      [argument](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, argument); },
      [&result](const uint8_t* record) { result = GetBridgeValue<int32_t>(record, kBridgeArg0); });
  return result;
}

bool TRemoteAudioPlugin::CallForByte(TBridgeOperation operation, int32_t argument) const {
  bool result = false;
  Exchange(
      operation,
      [argument](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, argument); },
      [&result](const uint8_t* record) {
        result = GetBridgeValue<uint8_t>(record, kBridgeArg0) != 0;
      });
  return result;
}

int32_t TRemoteAudioPlugin::CallForIndexedInt(TBridgeOperation operation, int32_t index) const {
  int32_t result = 0;
  Exchange(
      operation, [index](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, index); },
      [&result](const uint8_t* record) { result = GetBridgeValue<int32_t>(record, kBridgeArg1); });
  return result;
}

TString TRemoteAudioPlugin::CallForText(TBridgeOperation operation) const {
  TString result;
  Exchange(operation, kWriteNothing,
           [&result](const uint8_t* record) { result = GetBridgeText(record, kBridgeArg0); });
  return result;
}

TString TRemoteAudioPlugin::CallForIndexedText(TBridgeOperation operation, int32_t index) const {
  TString result;
  Exchange(
      operation, [index](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, index); },
      [&result](const uint8_t* record) { result = GetBridgeText(record, kBridgeArg1); });
  return result;
}

// ---- a lost server

// The server's editor window went with the server: the editor hears that
// it closed, in the GUI role, after the call that found the server gone.
class TRemoteAudioPlugin::TLostServerEditorCommand : public TCommand {
 public:
  explicit TLostServerEditorCommand(TRemoteAudioPlugin* plugin) : mpPlugin(plugin) {
    mpPlugin->AddReference();
  }
  ~TLostServerEditorCommand() override { mpPlugin->ReleaseReference(); }
  void Execute() override {
    if (TRemoteAudioPluginEditor* pEditor = mpPlugin->RemoteEditor()) {
      pEditor->OnServerLost();
    }
  }

 private:
  TRemoteAudioPlugin* mpPlugin;
};

TString TRemoteAudioPlugin::CrashReportText() const {
  TString name = DisplayName();
  if (name.IsEmpty()) {
    name = ExtractFileName(LocalFilePath());
  }
  TString location;
  if (OwnerInstrumentIndex() >= 0) {
    location = TString(u"in instrument ") + NumberText("%02X", OwnerInstrumentIndex());
  } else if (OwnerTrackIndex() >= 0) {
    location = TString(u"in track ") + NumberText("%02d", OwnerTrackIndex() + 1);
  } else {
    location = TString(u"(unknown track or instrument)");
  }
  return FormatPluginText(
      u"Ouch. The plugin '%s' %s crashed, or is no longer responding.\n\n$MProductString and "
      u"other plugins are not affected, but $MProductString can no longer access it and thus "
      u"also not save it's actual state with the song.\n\nIt's most likely that this is a bug in "
      u"the plugin, so please report this problem to the authors of this plugin in order to get "
      u"the problem fixed.",
      name, location);
}

void TRemoteAudioPlugin::OnServerLost(bool kill) const {
  const pid_t process = mServerProcessId.load();
  if (process == 0) {
    return;
  }
  if (mServerLost.exchange(true)) {
    // Another thread handles it: its caller returns once the report is out
    // and the server is gone, like the first one. The report may be a
    // dialog that stays open for long: sleep, don't spin.
    for (pid_t current = mServerProcessId.load(); current == process;
         current = mServerProcessId.load()) {
      mServerProcessId.wait(current);
    }
    return;
  }
  if (kill) {
    TLog::Log(kLogTopic, "The plugin server process %d stopped answering. Killing it.",
              int(process));
    sKill.load()(process);
  }
  auto* pThis = const_cast<TRemoteAudioPlugin*>(this);
  pThis->mLoaded.store(false);
  pThis->ClearInstantiated();
  // A dead server can't remove the names of the channel it made.
  pThis->RemoveEventChannelNames();
  if (!mSuppressCrashReport.load()) {
    ShowInGuiRole(CrashReportText());
  }
  // A release closes the editor itself, and holds no reference to give.
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (RemoteEditor() && pCommunicator && !mReleasing.load()) {
    if (TCommand* pCommand = new TLostServerEditorCommand(pThis)) {
      pCommunicator->PostCommand(kThreadRoleGui, pCommand);
    }
  }
  mServerProcessId.store(0);
  mServerProcessId.notify_all();
}

void TRemoteAudioPlugin::CheckServerAlive() const {
  const pid_t process = mServerProcessId.load();
  if (process == 0) {
    return;
  }
  if (!sIsRunning.load()(process)) {
    OnServerLost(false);
    return;
  }
  if (mAudioAnswerLate.load() &&
      Clock() - mAudioRequestTime.load() >= uint64_t(std::max(sHangLimitMs.load(), 0))) {
    OnServerLost(true);
  }
}

void TRemoteAudioPlugin::RemoveEventChannelNames() {
  if (mEventChannel.IsMapped()) {
    mEventChannel.RemoveNames();
  }
}

// ---- start and end

bool TRemoteAudioPlugin::StartServer(const TString& program) {
  const TProcessPipeName call = mCallChannel.Name();
  const TProcessPipeName audio = mAudioChannel.Name();
  TStringList arguments;
  arguments.Append(NumberText("%d", int(CurrentProcessId())));
  for (const TProcessPipeName* pName : {&call, &audio}) {
    arguments.Append(pName->mPath);
    arguments.Append(pName->mFirstEvent);
    arguments.Append(pName->mSecondEvent);
  }
  const pid_t process = sStart.load()(program, arguments);
  if (process <= 0) {
    return false;
  }
  mServerLost.store(false);
  mServerProcessId.store(process);
  WatchServer(process);
  return true;
}

bool TRemoteAudioPlugin::ConnectEventChannel() {
  if (!mEventChannel.Open(mEventChannelName)) {
    return false;
  }
  // Only the server we started may talk to us, and each event fits.
  if (mEventChannel.PeerProcessId() != mServerProcessId.load() ||
      mEventChannel.Size() < kBridgeEventRecordSize) {
    TLog::Log(kLogTopic, "The event channel was not made by the plugin server process %d",
              int(mServerProcessId.load()));
    mEventChannel.Close();
    return false;
  }
  return true;
}

uint32_t TRemoteAudioPlugin::EventThreadMain(void* data) {
  static_cast<TRemoteAudioPlugin*>(data)->RunEventThread();
  return 0;
}

bool TRemoteAudioPlugin::StartEventThread() {
  mEventThreadRunning.store(1);
  mEventThread =
      StartThread(&EventThreadMain, this, kThreadRoleNone, kThreadPriorityNormal, "PluginEvents");
  if (mEventThread == 0) {
    mEventThreadRunning.store(0);
    return false;
  }
  if (!mEventThreadStarted.Wait(kEventThreadStartStopMs)) {
    TLog::Log(kLogTopic, "Timeout while waiting for the event thread to start");
  }
  return true;
}

void TRemoteAudioPlugin::StopEventThread() {
  if (mEventThread == 0) {
    return;
  }
  mEventThreadRunning.store(0);
  // Wakes the thread's wait on its own event.
  mEventChannel.SignalAnswer();
  if (!mEventThreadFinished.Wait(kEventThreadStartStopMs)) {
    TLog::Log("RemoteAudioPluginServer",
              "Timeout while waiting for the server event thread to shut down");
  } else {
    WaitForThreadEnd(mEventThread, kEventThreadStartStopMs);
  }
  mEventThread = 0;
}

void TRemoteAudioPlugin::RunEventThread() {
  mEventThreadStarted.Signal();
  while (mEventThreadRunning.load() != 0) {
    if (!mEventChannel.WaitForAnswer(kEventWatchSliceMs)) {
      CheckServerAlive();
      continue;
    }
    if (mEventThreadRunning.load() == 0) {
      break;
    }
    uint8_t event[kBridgeEventRecordSize];
    std::memcpy(event, mEventChannel.Data(), sizeof(event));
    ForwardEvent(event);
    mEventChannel.SignalRequest();
  }
  mEventThreadFinished.Signal();
}

void TRemoteAudioPlugin::ForwardEvent(const uint8_t (&event)[kBridgeEventRecordSize]) {
  TThreadRole role = ThreadRoleFromBridge(GetBridgeValue<int32_t>(event, kBridgeEventRole));
  // A new latency or bus layout is re-read from the server, rebuilds
  // caches and buffers and is logged: never the audio thread's work, even
  // when the plug-in announced it from inside its process call.
  const int32_t type = GetBridgeValue<int32_t>(event, kBridgeEventType);
  if (type == kBridgeEventLatencyChanged || type == kBridgeEventBusSetupChanged) {
    role = kThreadRoleGui;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (role != kThreadRoleNone && mRoleBusy[role].load() != 0) {
    TCommand* pCommand = new TRemoteAudioPluginForwardServerCommand(this, false, event);
    if (!pCommand) {
      return;
    }
    pCommand->AddReference();
    mForwardedCommands[role].Push(pCommand);
    if (mRoleBusy[role].load() != 0) {
      return;
    }
    // The call ended meanwhile: what it may have left goes to the role's
    // queue, keeping the plug-in alive.
    mForwardedCommands[role].ReleaseIf([&](TCommand& left) {
      static_cast<TRemoteAudioPluginForwardServerCommand&>(left).HoldReference();
      if (pCommunicator) {
        pCommunicator->PostCommand(role, &left);
      }
      return true;
    });
    return;
  }
  if (!pCommunicator) {
    return;
  }
  if (TCommand* pCommand = new TRemoteAudioPluginForwardServerCommand(this, true, event)) {
    pCommunicator->PostCommand(role == kThreadRoleNone ? kThreadRoleGui : role, pCommand);
  }
}

bool TRemoteAudioPlugin::Instantiate(const TString& path, const TString& shellPluginId,
                                     int loadMode) {
  TAudioPluginHost* pHost = TAudioPluginHost::Instance();
  const bool is32Bit = pHost && pHost->ArchitectureHostQuery(mArchitecture, path);
  const TString program = BridgeServerProgramPath(is32Bit);
  if (!FileExists(program)) {
    if (!sMissingProgramShown.exchange(true)) {
      ShowInGuiRole(FormatPluginText(
          u"Failed to access the executable file: '%s', which is necessary to load the given "
          u"plugin.\n\nPlease try to reinstall the application, using the latest installer from "
          u"$MProductDownloadURL!",
          program));
    }
    return false;
  }
  if (!mCallChannel.Create(kBridgeCallChannelSize)) {
    Release();
    ShowError(
        u"Internal Error: Failed to create the event communication pipe for a bridged audio "
        u"plugin. Please make sure that enough disk space is available for temporary files.");
    return false;
  }
  if (!mAudioChannel.Create(kBridgeAudioChannelSize)) {
    Release();
    ShowError(
        u"Internal Error: Failed to create the audio process communication pipe for a bridged "
        u"audio plugin. Please make sure that enough disk space is available for temporary "
        u"files.");
    return false;
  }
  mSuppressCrashReport.store(true);
  bool connected = StartServer(program);
  if (connected) {
    connected = Exchange(kBridgeOpConnect, kWriteNothing, [this](const uint8_t* record) {
      mEventChannelName.mPath = GetBridgeText(record, kBridgeConnectEventPath);
      mEventChannelName.mFirstEvent = GetBridgeText(record, kBridgeConnectEventFirst);
      mEventChannelName.mSecondEvent = GetBridgeText(record, kBridgeConnectEventSecond);
    });
  }
  if (!connected) {
    Release();
    ShowError(
        u"Internal Error: Failed to connect to the external audio plugin process (could not "
        u"establish a connection to the server).");
    return false;
  }
  // The server has opened both channels: nobody else needs their names.
  mCallChannel.RemoveNames();
  mAudioChannel.RemoveNames();
  if (!ConnectEventChannel()) {
    Release();
    ShowError(
        u"Internal Error: Failed to connect to the external audio plugin process (failed to "
        u"connect to the server's event queue pipe).");
    return false;
  }
  if (!StartEventThread()) {
    Release();
    ShowError(
        u"Internal Error: Failed to connect to the external audio plugin process (failed to "
        u"create a thread for the server's event queue pipe).");
    return false;
  }

  const bool activate = loadMode != 0;
  uint8_t reply[kBridgeInstantiateReplySize] = {};
  const bool answered = Exchange(
      kBridgeOpInstantiate,
      [&](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeInstantiateArchitecture, mArchitecture);
        PutBridgeText(record, kBridgeInstantiatePath, path);
        PutBridgeText(record, kBridgeInstantiateShellName, shellPluginId);
        PutBridgeValue<int32_t>(record, kBridgeInstantiateActivate, activate ? 1 : 0);
        PutBridgeValue<int32_t>(record, kBridgeInstantiateSampleRate, RequestedSampleRate());
        PutBridgeValue<int32_t>(record, kBridgeInstantiateMaxBlockSize, EffectiveBlockSize());
        PutBridgeValue<uint8_t>(record, kBridgeInstantiateAutoSuspend,
                                AutoSuspendingEnabled() ? 1 : 0);
        PutBridgeValue<uint8_t>(record, kBridgeInstantiateMultiProcessors,
                                SupportsMultiProcessors() ? 1 : 0);
      },
      [&reply](const uint8_t* record) {
        std::memcpy(reply, record + kBridgeInstantiateReply, sizeof(reply));
      });
  mSuppressCrashReport.store(false);
  if (!answered || reply[kBridgeReplySuccess] == 0) {
    Release();
    return false;
  }
  mLoaded.store(true);
  mName = GetBridgeText(reply, kBridgeReplyName);
  mVendorName = GetBridgeText(reply, kBridgeReplyVendorName);
  mProductName = GetBridgeText(reply, kBridgeReplyProductName);
  mIsSynth = reply[kBridgeReplyIsSynth] != 0;
  mCanReplace = reply[kBridgeReplyCanReplace] != 0;
  mNumParameters = NonNegative(GetBridgeValue<int32_t>(reply, kBridgeReplyNumParameters));
  mNumPrograms = NonNegative(GetBridgeValue<int32_t>(reply, kBridgeReplyNumPrograms));
  if (reply[kBridgeReplyEnforceStereo] != 0) {
    SetEnforceStereoBusRouting();
  }
  SetAutoSuspendingEnabled(reply[kBridgeReplyAutoSuspend] != 0);
  SetSupportsMultiProcessors(reply[kBridgeReplyMultiProcessors] != 0);
  mOwnPrograms = reply[kBridgeReplyOwnPrograms] != 0;
  mOwnEditor = reply[kBridgeReplyOwnEditor] != 0;

  const TString shellListPath = GetBridgeText(reply, kBridgeReplyShellListPath);
  if (!shellListPath.IsEmpty()) {
    ReadShellList(shellListPath);
    return true;
  }
  if (pHost) {
    pHost->RegisterRunningPlugin(mArchitecture, this);
    mRegistered = true;
  }
  if (activate) {
    SetNeedsStaticProcessingBuffer(true);
    ChangeSampleRate(RequestedSampleRate());
    UpdateBlockSize(-1);
    SetActive(true);
    RefreshParameterCache();
    BuildBusCache();
    if (mOwnEditor) {
      mpEditor = new TRemoteAudioPluginEditor(this);
    } else {
      mpEditor = new TGenericAudioPluginEditor(this);
    }
  }
  return true;
}

void TRemoteAudioPlugin::Release() {
  mReleasing.store(true);
  mSuppressCrashReport.store(true);
  if (mpEditor) {
    mpEditor->CloseEditor();
  }
  if (mLoaded.load() && LoadMode() != 0 && IsActive()) {
    SetActive(false);
  }
  if (mRegistered) {
    if (TAudioPluginHost* pHost = TAudioPluginHost::Instance()) {
      pHost->UnregisterRunningPlugin(mArchitecture, this);
    }
    mRegistered = false;
  }
  if (mLoaded.load()) {
    CallPlain(kBridgeOpRelease);
  }
  if (mEventChannel.IsMapped()) {
    StopEventThread();
    mEventChannel.Close();
  }
  const pid_t process = mServerProcessId.load();
  if (process != 0) {
    CallPlain(kBridgeOpQuit);
    mServerProcessId.store(0);
    ExpectServerStop(process);
  }
  // An Audio-role call may still wait on the audio channel's events and read
  // its memory: it gives up within the audio deadline, and callers after it
  // see no server.
  while (!AcquireAudioChannel()) {
    SleepMs(1);
  }
  for (TProcessPipe* pChannel : {&mCallChannel, &mAudioChannel}) {
    if (pChannel->IsMapped()) {
      pChannel->RemoveNames();
      pChannel->Close();
    }
  }
  ReleaseAudioChannel();
  mEventChannelName = TProcessPipeName();
  mLoaded.store(false);
  mAudioAnswerLate.store(false);
  mBusCacheValid = false;
  mInputBuses = TList<int>();
  mOutputBuses = TList<int>();
  mInputChannels = 0;
  mOutputChannels = 0;
  mShellPluginNames = TStringList();
  mpEditor = nullptr;
  mSuppressCrashReport.store(false);
  mReleasing.store(false);
}

void TRemoteAudioPlugin::ReadShellList(const TString& path) {
  if (!IsServerTempFile(path)) {
    mShellPluginNames = TStringList();
    LogLine(kLogTopic, FormatPluginText(u"Failed to read a temp file for a shell plugin: %s",
                                        TString(kRefusedTempFile)));
    return;
  }
  TString error;
  if (!ReadBridgeTempFile(
          path,
          [this](TFile& file) { ReadTextFileLines(file, mShellPluginNames, TString(u"UTF-8")); },
          error)) {
    mShellPluginNames = TStringList();
    LogLine(kLogTopic,
            FormatPluginText(u"Failed to read a temp file for a shell plugin: %s", error));
  }
  TFile(path).Delete();
}

int TRemoteAudioPlugin::ReadBusChannels(TBridgeOperation countOperation,
                                        TBridgeOperation channelsOperation,
                                        TList<int>& buses) const {
  int channels = 0;
  const int count = std::min(NonNegative(CallForInt(countOperation)), kMaxBuses);
  for (int bus = 0; bus < count; ++bus) {
    const int busChannels =
        std::clamp(CallForIndexedInt(channelsOperation, bus), 0, kBridgeMaxChannels);
    buses.Append(busChannels);
    channels += busChannels;
  }
  return channels;
}

void TRemoteAudioPlugin::BuildBusCache() {
  mBusCacheValid = false;
  TList<int> inputs;
  TList<int> outputs;
  const int inputChannels = ReadBusChannels(kBridgeOpNumInputs, kBridgeOpInputChannels, inputs);
  const int outputChannels = ReadBusChannels(kBridgeOpNumOutputs, kBridgeOpOutputChannels, outputs);
  mInputBuses = inputs;
  mOutputBuses = outputs;
  mInputChannels = inputChannels;
  mOutputChannels = outputChannels;
  mBusCacheValid = true;
}

// ---- the server's notifications

void TRemoteAudioPlugin::HandleServerEvent(const uint8_t (&event)[kBridgeEventRecordSize]) {
  if (mReleasing.load() || !mCallChannel.IsMapped() || !mAudioChannel.IsMapped()) {
    return;
  }
  const int32_t first = GetBridgeValue<int32_t>(event, kBridgeArg0);
  switch (GetBridgeValue<int32_t>(event, kBridgeEventType)) {
    case kBridgeEventParameterAutomated:
      if (first == CachedProgram()) {
        OnParameterAutomated(GetBridgeValue<int32_t>(event, kBridgeArg1),
                             GetBridgeValue<float>(event, kBridgeArg2));
      }
      break;
    case kBridgeEventDisplayChanged:
      if (first == CachedProgram()) {
        ParametersChangedObservable().NotifyChange();
      }
      break;
    case kBridgeEventProgramChanged: CheckProgramChanged(); break;
    case kBridgeEventLatencyChanged: {
      // Observers read the cached latency: it is fresh when they hear.
      const int before = CachedLatency();
      UpdateLatency();
      if (CachedLatency() == before) {
        NotifyLatencyChanged();
      }
      break;
    }
    case kBridgeEventBusSetupChanged:
      // Listeners stop processing on the first notice, with the buses their
      // buffers were made for; after the second they ask again and get the
      // new ones.
      TLog::Log("Audio Plugins", "Plugin '%s' requested bus setup changes...", Name().CString());
      BusSetupChangedObservable().NotifyBeforeChange();
      BuildBusCache();
      BusSetupChangedObservable().NotifyAfterChange();
      break;
    case kBridgeEventEditorClicked: EditorClickedObservable().NotifyChange(); break;
    case kBridgeEventEditorOpened:
      if (TRemoteAudioPluginEditor* pEditor = RemoteEditor()) {
        // The server's window id, sign-extended as the handle it stands for.
        pEditor->OnRemoteEditorOpened(reinterpret_cast<void*>(intptr_t(first)));
      }
      break;
    case kBridgeEventEditorClosed:
      if (TRemoteAudioPluginEditor* pEditor = RemoteEditor()) {
        pEditor->OnRemoteEditorClosed({first, GetBridgeValue<int32_t>(event, kBridgeArg1)});
      }
      break;
    case kBridgeEventEditorKeyboardAccess:
      if (TRemoteAudioPluginEditor* pEditor = RemoteEditor()) {
        pEditor->SetExternEditorKeyboardAccess(event[kBridgeArg0] != 0);
      }
      break;
    default: break;  // unknown ones are ignored
  }
}

// ---- names and information

TString TRemoteAudioPlugin::InfoText() const { return CallForText(kBridgeOpInfoText); }

void TRemoteAudioPlugin::SetMainsActive(bool on) { CallWithByte(kBridgeOpSetMainsActive, on); }

// ---- parameters

float TRemoteAudioPlugin::GetParameterValue(int index) const {
  float value = 0.0f;
  Exchange(
      kBridgeOpGetParameterValue,
      [index](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, index); },
      [&value](const uint8_t* record) { value = GetBridgeValue<float>(record, kBridgeArg1); });
  return value;
}

void TRemoteAudioPlugin::SetParameterValue(int index, float value) {
  Exchange(
      kBridgeOpSetParameterValue,
      [index, value](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        PutBridgeValue<float>(record, kBridgeArg1, value);
      },
      kReadNothing);
}

TAudioPluginParameterInfo TRemoteAudioPlugin::ParameterName(int index) const {
  TAudioPluginParameterInfo info;
  Exchange(
      kBridgeOpParameterName,
      [index](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, index); },
      [&info](const uint8_t* record) {
        const uint8_t* pDescription = record + kBridgeParameterDescription;
        info.mName = GetBridgeText(pDescription, kBridgeParameterName);
        info.mUnitLabel = GetBridgeText(pDescription, kBridgeParameterLabel);
        info.mValue = GetBridgeValue<float>(pDescription, kBridgeParameterValue);
        info.mIsSwitch = pDescription[kBridgeParameterFlags] != 0;
        info.mValueNames = GetBridgeValueNames(pDescription, kBridgeParameterValueNames);
      });
  return info;
}

bool TRemoteAudioPlugin::SupportsParameterTextConversion(int index) const {
  bool result = false;
  Exchange(
      kBridgeOpHasParameterTextConversion,
      [index](uint8_t* record) { PutBridgeValue<int32_t>(record, kBridgeArg0, index); },
      [&result](const uint8_t* record) { result = record[kBridgeArg1] != 0; });
  return result;
}

TString TRemoteAudioPlugin::ParameterDisplay(int index) const {
  return CallForIndexedText(kBridgeOpParameterDisplay, index);
}

bool TRemoteAudioPlugin::SetParameterFromText(int index, const TString& text) {
  bool accepted = false;
  Exchange(
      kBridgeOpSetParameterFromText,
      [index, &text](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        PutBridgeText(record, kBridgeArg1, text);
      },
      [&accepted](const uint8_t* record) { accepted = record[kBridgeSetFromTextAccepted] != 0; });
  return accepted;
}

TString TRemoteAudioPlugin::ParameterValueToText(int index, float value) const {
  TString text;
  Exchange(
      kBridgeOpParameterValueToText,
      [index, value](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        PutBridgeValue<float>(record, kBridgeArg1, value);
      },
      [&text](const uint8_t* record) { text = GetBridgeText(record, kBridgeValueToTextText); });
  return text;
}

bool TRemoteAudioPlugin::TextToParameterValue(int index, const TString& text, float& value) const {
  bool converted = false;
  float result = value;
  Exchange(
      kBridgeOpTextToParameterValue,
      [index, &text, value](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        PutBridgeText(record, kBridgeArg1, text);
        PutBridgeValue<float>(record, kBridgeTextToValueIn, value);
      },
      [&converted, &result](const uint8_t* record) {
        converted = record[kBridgeTextToValueConverted] != 0;
        result = GetBridgeValue<float>(record, kBridgeTextToValueOut);
      });
  if (converted) {
    value = result;
  }
  return converted;
}

// ---- programs

int TRemoteAudioPlugin::CurrentProgram() const {
  int32_t program = 0;
  Exchange(kBridgeOpCurrentProgram, kWriteNothing, [&program](const uint8_t* record) {
    program = GetBridgeValue<int32_t>(record, kBridgeArg0);
  });
  return program;
}

void TRemoteAudioPlugin::SetProgram(int index) {
  if (!CallWithInt(kBridgeOpSetProgram, index)) {
    return;
  }
  if (!IsAudioSide()) {
    RefreshParameterCache();
  } else if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
    // Observers run in the GUI role; the command comes from the pool.
    if (TCommand* pCommand = new TRefreshCommand(this)) {
      pCommunicator->PostCommand(kThreadRoleGui, pCommand);
    }
  }
}

bool TRemoteAudioPlugin::CanBeAutomated(int /*index*/) const {
  return CallForByte(kBridgeOpCanBeAutomated);
}

TString TRemoteAudioPlugin::ProgramName(int index) const {
  return CallForIndexedText(kBridgeOpProgramName, index);
}

TString TRemoteAudioPlugin::CurrentProgramName() const {
  return CallForText(kBridgeOpCurrentProgramName);
}

void TRemoteAudioPlugin::SetCurrentProgramName(const TString& name) {
  CallWithText(kBridgeOpSetCurrentProgramName, name);
}

// ---- chunks and files

bool TRemoteAudioPlugin::UsesChunks() const { return CallForByte(kBridgeOpUsesChunks); }

TByteArray TRemoteAudioPlugin::GetChunk() {
  const TString path = CallForText(kBridgeOpGetChunk);
  TByteArray chunk;
  if (path.IsEmpty()) {
    return chunk;
  }
  TString error;
  if (!IsServerTempFile(path)) {
    LogLine(kLogTopic, FormatPluginText(u"Failed to read temp plugin chunk data: %s",
                                        TString(kRefusedTempFile)));
    return chunk;
  }
  if (!ReadBridgeChunkFile(path, chunk, error)) {
    LogLine(kLogTopic, FormatPluginText(u"Failed to read temp plugin chunk data: %s", error));
  }
  TFile(path).Delete();
  return chunk;
}

void TRemoteAudioPlugin::SetChunk(const void* data, int size) {
  if (mServerProcessId.load() == 0) {
    return;
  }
  TString error;
  TString path;
  if (size > kBridgeMaxChunkBytes) {
    // The server would refuse it: no file, no call.
    error = TString(kBridgeChunkTooLarge);
  } else {
    path = WriteBridgeChunkFile(data, size, error);
  }
  if (path.IsEmpty()) {
    LogLine(kLogTopic, FormatPluginText(u"Failed to write temp plugin chunk data: %s", error));
    return;
  }
  CallWithText(kBridgeOpSetChunk, path);
  TFile(path).Delete();
}

TDirectory TRemoteAudioPlugin::PresetFolder() const {
  return TDirectory(CallForText(kBridgeOpPresetFolder));
}

TDirectory TRemoteAudioPlugin::BankFolder() const {
  return TDirectory(CallForText(kBridgeOpBankFolder));
}

TString TRemoteAudioPlugin::BankWildcard() const { return CallForText(kBridgeOpBankWildcard); }

void TRemoteAudioPlugin::LoadBank(const TString& path) { CallWithText(kBridgeOpLoadBank, path); }

void TRemoteAudioPlugin::SaveBank(const TString& path) { CallWithText(kBridgeOpSaveBank, path); }

TString TRemoteAudioPlugin::ProgramWildcard() const {
  return CallForText(kBridgeOpProgramWildcard);
}

void TRemoteAudioPlugin::LoadProgram(const TString& path) {
  CallWithText(kBridgeOpLoadProgram, path);
}

void TRemoteAudioPlugin::SaveProgram(const TString& path) {
  CallWithText(kBridgeOpSaveProgram, path);
}

void TRemoteAudioPlugin::BeginSetProgram() { CallPlain(kBridgeOpBeginSetProgram); }

void TRemoteAudioPlugin::EndSetProgram() { CallPlain(kBridgeOpEndSetProgram); }

// ---- idle, latency and buses

void TRemoteAudioPlugin::Idle() {
  const TAudioPluginEditor* pEditor = Editor();
  const uint64_t interval = pEditor && pEditor->IsOpen() ? kIdleOpenEditorMs : kIdleClosedEditorMs;
  const uint64_t now = Clock();
  if (mIdleCalled && now - mLastIdleTime < interval) {
    return;
  }
  mIdleCalled = true;
  mLastIdleTime = now;
  CallPlain(kBridgeOpIdle);
}

// ---- the editor

TRemoteAudioPluginEditor* TRemoteAudioPlugin::RemoteEditor() const {
  return mOwnEditor ? static_cast<TRemoteAudioPluginEditor*>(mpEditor.Get()) : nullptr;
}

void TRemoteAudioPlugin::OpenRemoteEditor(const TPluginWindowPosition& position, void* parentWindow,
                                          bool keyboardAccess) {
  const uint64_t parent = reinterpret_cast<uintptr_t>(parentWindow);
  Exchange(
      kBridgeOpOpenEditor,
      [parent](uint8_t* record) {
        PutBridgeValue<uint32_t>(record, kBridgeOpenEditorParent, uint32_t(parent));
        PutBridgeValue<uint32_t>(record, kBridgeOpenEditorParent + 4, uint32_t(parent >> 32));
        PutBridgeValue<int32_t>(record, kBridgeOpenEditorArgument, 0);
      },
      kReadNothing);
  if (position != TPluginWindowPosition()) {
    MoveRemoteEditor(position);
  }
  PassEditorKeyboardAccess(keyboardAccess);
}

void TRemoteAudioPlugin::CloseRemoteEditor() { CallPlain(kBridgeOpCloseEditor); }

bool TRemoteAudioPlugin::RemoteEditorPosition(TPluginWindowPosition& position) const {
  return Exchange(kBridgeOpEditorPosition, kWriteNothing, [&position](const uint8_t* record) {
    position.mX = GetBridgeValue<int32_t>(record, kBridgeArg0);
    position.mY = GetBridgeValue<int32_t>(record, kBridgeArg1);
  });
}

void TRemoteAudioPlugin::MoveRemoteEditor(const TPluginWindowPosition& position) {
  Exchange(
      kBridgeOpMoveEditor,
      [&position](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, position.mX);
        PutBridgeValue<int32_t>(record, kBridgeArg1, position.mY);
      },
      kReadNothing);
}

void TRemoteAudioPlugin::PassEditorKeyboardAccess(bool on) {
  CallWithByte(kBridgeOpEditorKeyboardAccess, on);
}

bool TRemoteAudioPlugin::NoSoundInStop() const { return CallForByte(kBridgeOpNoSoundInStop); }

int TRemoteAudioPlugin::Latency() const { return CallForInt(kBridgeOpLatency); }

int TRemoteAudioPlugin::NumInputs() const {
  return mBusCacheValid ? mInputBuses.Count() : CallForInt(kBridgeOpNumInputs);
}

TString TRemoteAudioPlugin::InputName(int bus) const {
  return CallForIndexedText(kBridgeOpInputName, bus);
}

int TRemoteAudioPlugin::InputChannelCount(int bus) const {
  if (mBusCacheValid) {
    return bus >= 0 && bus < mInputBuses.Count() ? mInputBuses[bus] : 0;
  }
  return CallForIndexedInt(kBridgeOpInputChannels, bus);
}

void TRemoteAudioPlugin::ConnectBus(TBridgeOperation operation, int bus, bool on) const {
  Exchange(
      operation,
      [bus, on](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, bus);
        PutBridgeValue<int32_t>(record, kBridgeArg1, on ? 1 : 0);
      },
      kReadNothing);
}

void TRemoteAudioPlugin::ConnectInput(int bus, bool on) {
  ConnectBus(kBridgeOpConnectInput, bus, on);
}

int TRemoteAudioPlugin::NumOutputs() const {
  return mBusCacheValid ? mOutputBuses.Count() : CallForInt(kBridgeOpNumOutputs);
}

TString TRemoteAudioPlugin::OutputName(int bus) const {
  return CallForIndexedText(kBridgeOpOutputName, bus);
}

int TRemoteAudioPlugin::OutputChannelCount(int bus) const {
  if (mBusCacheValid) {
    return bus >= 0 && bus < mOutputBuses.Count() ? mOutputBuses[bus] : 0;
  }
  return CallForIndexedInt(kBridgeOpOutputChannels, bus);
}

void TRemoteAudioPlugin::ConnectOutput(int bus, bool on) {
  ConnectBus(kBridgeOpConnectOutput, bus, on);
}

// ---- processing

void TRemoteAudioPlugin::SetSampleRate(int rate) { CallWithInt(kBridgeOpSetSampleRate, rate); }

void TRemoteAudioPlugin::SetBlockSize(int /*frames*/) {
  CallWithInt(kBridgeOpSetBlockSize, kStaticProcessingBlockSize);
}

void TRemoteAudioPlugin::StartProcess() { CallPlain(kBridgeOpStartProcess); }

void TRemoteAudioPlugin::StopProcess() { CallPlain(kBridgeOpStopProcess); }

void TRemoteAudioPlugin::Reset() { CallPlain(kBridgeOpReset); }

void TRemoteAudioPlugin::ProcessWithoutServer(const float* const* inputs, float* const* outputs,
                                              int frames) const {
  for (int channel = 0; channel < mOutputChannels; ++channel) {
    float* pOutput = outputs[channel];
    if (!pOutput) {
      continue;
    }
    const float* pInput = !mIsSynth && channel < mInputChannels ? inputs[channel] : nullptr;
    if (pInput) {
      std::memmove(pOutput, pInput, sizeof(float) * size_t(frames));
    } else {
      ZeroFloatBuffer(pOutput, frames);
    }
  }
}

void TRemoteAudioPlugin::Process(const float* const* inputs, float* const* outputs, int frames) {
  if (mServerProcessId.load() == 0) {
    ProcessWithoutServer(inputs, outputs, frames);
    return;
  }
  frames = std::max(frames, 0);
  const int blockFrames = std::min(frames, kBridgeMaxFrames);
  const int inputChannels = std::min(mInputChannels, kBridgeMaxChannels);
  const int outputChannels = std::min(mOutputChannels, kBridgeMaxChannels);
  bool answered = false;
  if (AcquireAudioChannel()) {
    if (mServerProcessId.load() != 0 && AudioChannelFree()) {
      auto* pMemory = static_cast<uint8_t*>(mAudioChannel.Data());
      PutBridgeValue<int32_t>(pMemory, kBridgeAudioRequestKind, kBridgeAudioRequestBlock);
      PutBridgeTimeInfo(pMemory, TimeInfo());
      PutBridgeValue<int32_t>(pMemory, kBridgeBlockFrames, blockFrames);
      PutBridgeValue<int32_t>(pMemory, kBridgeBlockInputCount, inputChannels);
      PutBridgeValue<int32_t>(pMemory, kBridgeBlockOutputCount, outputChannels);
      for (int channel = 0; channel < inputChannels; ++channel) {
        float* pSlot = reinterpret_cast<float*>(pMemory + BridgeBlockInput(channel));
        if (inputs[channel]) {
          std::memcpy(pSlot, inputs[channel], sizeof(float) * size_t(blockFrames));
        } else {
          ZeroFloatBuffer(pSlot, blockFrames);
        }
      }
      if (!mCanReplace) {
        for (int channel = 0; channel < outputChannels; ++channel) {
          ZeroFloatBuffer(reinterpret_cast<float*>(pMemory + BridgeBlockOutput(channel)),
                          blockFrames);
        }
      }
      mAudioChannel.SignalRequest();
      answered = WaitForAudioAnswer();
      if (answered) {
        for (int channel = 0; channel < outputChannels; ++channel) {
          if (float* pOutput = outputs[channel]) {
            std::memcpy(pOutput, pMemory + BridgeBlockOutput(channel),
                        sizeof(float) * size_t(blockFrames));
          }
        }
      }
    }
    ReleaseAudioChannel();
  }
  // What did not cross is silent: a missed block, channels past the slots
  // and frames past a slot's length.
  for (int channel = 0; channel < mOutputChannels; ++channel) {
    float* pOutput = outputs[channel];
    if (!pOutput) {
      continue;
    }
    if (!answered || channel >= outputChannels) {
      ZeroFloatBuffer(pOutput, frames);
    } else if (frames > blockFrames) {
      ZeroFloatBuffer(pOutput + blockFrames, frames - blockFrames);
    }
  }
}

// ---- MIDI

bool TRemoteAudioPlugin::ReceivesMidi() const { return CallForByte(kBridgeOpReceivesMidi); }

void TRemoteAudioPlugin::QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                                        bool fromSequencer) {
  Exchange(
      kBridgeOpQueueMidiEvent,
      [=](uint8_t* record) {
        record[kBridgeMidiBytes] = uint8_t(status);
        record[kBridgeMidiBytes + 1] = uint8_t(data1);
        record[kBridgeMidiBytes + 2] = uint8_t(data2);
        PutBridgeValue<int32_t>(record, kBridgeMidiFrameOffset, frameOffset);
        PutBridgeValue<int32_t>(record, kBridgeMidiFlag, fromSequencer ? 1 : 0);
      },
      kReadNothing);
}

void TRemoteAudioPlugin::ClearPendingMidi() { CallPlain(kBridgeOpClearPendingMidi); }

// ---- what the server's plug-in hears of its place

void TRemoteAudioPlugin::NotifyOwnerLocation() {
  Exchange(
      kBridgeOpNotifyLocationChanged,
      [this](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, OwnerTrackIndex());
        PutBridgeValue<int32_t>(record, kBridgeArg1, OwnerInstrumentIndex());
      },
      kReadNothing);
}

void TRemoteAudioPlugin::NotifyEnforceStereoBusRouting() {
  CallWithByte(kBridgeOpNotifyEnforceStereoIO, EnforcesStereoBusRouting());
}

void TRemoteAudioPlugin::NotifyNeedsStaticProcessingBuffer(bool on) {
  // The bridge always exchanges fixed blocks.
  if (!on && !NeedsStaticProcessingBuffer()) {
    SetNeedsStaticProcessingBuffer(true);
    return;
  }
  CallWithByte(kBridgeOpNotifyNeedsStaticProcessingBuffer, true);
}

void TRemoteAudioPlugin::NotifyStaticProcessingBufferSize() {
  CallWithInt(kBridgeOpNotifyStaticBufferSize, kStaticProcessingBlockSize);
}

void TRemoteAudioPlugin::NotifySupportsMultiProcessors(bool on) {
  CallWithByte(kBridgeOpNotifySupportsMultiProcessors, on);
}

void TRemoteAudioPlugin::NotifyAutoSuspending(bool on) {
  CallWithByte(kBridgeOpNotifyAutoSuspending, on);
}

// ---- the host's bridged branch

namespace {

TPtr<TAudioPlugin> CreateRemoteAudioPlugin(int architecture) {
  return TPtr<TAudioPlugin>(new TRemoteAudioPlugin(architecture));
}

}  // namespace

void BridgeHostingModuleInit() { SetBridgedAudioPluginCreator(&CreateRemoteAudioPlugin); }

void BridgeHostingModuleExit() { SetBridgedAudioPluginCreator(nullptr); }

}  // namespace velmora
