/*
 * Runs the MIDI layer: it opens devices by name, routes received messages and sends outgoing ones.
 * Device names are counted in two maps that survive closing, rescans and suspension, so the right
 * ports can be reopened from them. Input arrives on driver threads, passes the routings and then
 * the router under one lock, and is counted so that Stop can wait for it. Output goes straight to
 * the device or through a server made at the first queued message. Opening and closing on
 * acquisition is posted to the GUI role, while Initialize, Shutdown and rescans do it directly.
 */
#include "audio_io/midi/MidiIOImpl.h"

#include <array>
#include <type_traits>

#include "audio_io/AudioIO.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Stop applies this limit to the dispatch wait and the server wait separately, and the destructor
// applies it once more to the end of the server thread.
constexpr double kStopTimeoutMs = 1000.0;
constexpr int kDispatchPollMs = 2;
constexpr int kServerPollMs = 5;
// Mode 0 sends at once behind audio buffers up to this length.
constexpr float kDirectSendLatencyMs = 4.0f;

TThreadCommunicator* Communicator() { return TThreadCommunicator::Instance(); }

// How long the current audio driver's output buffer is; none without one.
float AudioOutputBufferLatencyMs() {
  TAudioIO* audio = TAudioIO::Instance();
  TAudioIOArchitecture* driver = audio ? audio->CurrentDriver() : nullptr;
  return driver ? driver->OutputBufferLatencyMs() : 0.0f;
}

void WaitUntilCallerRoleProcessed() {
  TThreadManager* threads = TThreadManager::Instance();
  if (TThreadCommunicator* communicator = Communicator(); communicator && threads) {
    communicator->WaitUntilAllProcessed(threads->CurrentRole());
  }
}

// Takes over a new command (null when no pool served it).
void PostToRole(TThreadRole role, TCommand* command) {
  // The holder owns the command during the call, so one that can't be posted for want of a
  // communicator is freed here.
  TPtr<TCommand> hold(command);
  if (command && Communicator()) {
    Communicator()->PostCommand(role, command);
  }
}

void ShowFormatted(const char16_t* pattern, TMessageKind kind, const TString& a1, const TString& a2 = TString()) {
  ShowMessage(TString::Format(TString(pattern), a1, a2), kind);
}

void ShowOpenFailure(const TMidiDevice& device) {
  ShowFormatted(u"Failed to open the %s MIDI device '%s'!", kErrorMessage, device.TypeName(), device.Name());
}

template <typename TDevicePtr>
int IndexOfName(const TList<TDevicePtr>& devices, const TString& name) {
  if (name.IsEmpty()) {
    return -1;
  }
  for (int i = 0; i < devices.Count(); ++i) {
    if (devices[i]->Name() == name) {
      return i;
    }
  }
  return -1;
}

template <typename TDevicePtr>
TString NameAt(const TList<TDevicePtr>& devices, int index) {
  return index >= 0 && index < devices.Count() ? devices[index]->Name() : TString();
}

// Walks the devices and not the names: an acquired name without a device is passed over and keeps
// its count, so a later rescan can still open it.
template <typename TDevicePtr>
void OpenAcquired(const TList<TDevicePtr>& devices, const std::map<TString, int>& acquired) {
  for (const TDevicePtr& device : devices) {
    if (acquired.count(device->Name()) && !device->IsOpen() && !device->Open()) {
      ShowOpenFailure(*device);
    }
  }
}

template <typename TDevicePtr>
void CloseOpen(const TList<TDevicePtr>& devices) {
  for (const TDevicePtr& device : devices) {
    if (device->IsOpen()) {
      device->Close();
    }
  }
}

// ---- the two kinds of message on their ways

bool Consumes(const TMidiInputRouting& routing, const TMidiMessageRecord& record) {
  return routing.mShortHandler(record);
}
bool Consumes(const TMidiInputRouting& routing, const TMidiSysexMessageRecord& record) {
  return routing.mSysexHandler(record);
}

void Receive(TMidiInputRouter& router, const TString& name, int32_t flags, const TMidiMessageRecord& record,
             bool running) {
  router.ReceiveMessage(name, flags, record, 0, running);
}
void Receive(TMidiInputRouter& router, const TString& name, int32_t flags, const TMidiSysexMessageRecord& record,
             bool running) {
  router.ReceiveSysexMessage(name, flags, record, 0, running);
}

TCommand* NewSendCommand(TMidiServer* server, TMidiOutDevice* device, const TMidiMessageRecord& record,
                         float delayMs) {
  // Two commands are nested: the outer one is posted to the server's role and carries the inner
  // one, which holds the message. Either allocation may yield null, which PostToRole ignores.
  TPtr<TSendMidiCommand> send(new TSendMidiCommand(device, record, delayMs));
  return send ? new TQueMidiServerCommand(server, send.Get()) : nullptr;
}
TCommand* NewSendCommand(TMidiServer* server, TMidiOutDevice* device, const TMidiSysexMessageRecord& record,
                         float delayMs) {
  TPtr<TSendMidiSysexCommand> send(new TSendMidiSysexCommand(device, record, delayMs));
  return send ? new TQueMidiServerCommand(server, send.Get()) : nullptr;
}

}  // namespace

// ---- device commands

class TMidiIOImpl::TOpenDeviceCommand : public TCommand {
 public:
  explicit TOpenDeviceCommand(TMidiDevice* device) : mpDevice(device) {}
  void Execute() override {
    WaitUntilCallerRoleProcessed();
    if (mpDevice->IsOpen()) {
      return;
    }
    if (mpDevice->Open()) {
      ShowFormatted(u"Successfully opened the %s MIDI device '%s'...", kInfoMessage, mpDevice->TypeName(),
                    mpDevice->Name());
    } else {
      ShowOpenFailure(*mpDevice);
    }
  }

 private:
  // Counted, so the device survives a rescan that empties the lists while the command waits.
  TPtr<TMidiDevice> mpDevice;
};

class TMidiIOImpl::TCloseDeviceCommand : public TCommand {
 public:
  explicit TCloseDeviceCommand(TMidiDevice* device) : mpDevice(device) {}
  void Execute() override {
    WaitUntilCallerRoleProcessed();
    if (mpDevice->IsOpen()) {
      mpDevice->Close();
    }
  }

 private:
  TPtr<TMidiDevice> mpDevice;
};

// ---- life

TMidiIOImpl::TMidiIOImpl() : mpClock(&SystemMidiClock()), mClockStartMs(mpClock->NowMs()) {
  AddFatalExitHandler(&OnFatalExit);
  AddSystemEventHandler(&OnSystemEvent);
  for (TObservableBaseType<TString>* name : DeviceNames()) {
    // Delivery must be direct because NameChanged reads the sender's value: it needs the old name
    // before a change and the new one after it.
    name->AddObserver(this, &TMidiIOImpl::NameChanged, kDeliverDirect);
  }
}

TMidiIOImpl::~TMidiIOImpl() {
  RemoveFatalExitHandler(&OnFatalExit);
  RemoveSystemEventHandler(&OnSystemEvent);
  if (mInitialized) {
    Shutdown();
    if (TThreadCommunicator* communicator = Communicator()) {
      communicator->ProcessCommands();
    }
  }
  // The name members outlive this part of the object: no notice may reach
  // it from them any more.
  DetachAll();
  // With the observers detached, the notices are made by hand to give back the acquisitions of the
  // six names. mInitialized is false by now, so this only lowers counts and posts no close
  // command.
  for (TObservableBaseType<TString>* name : DeviceNames()) {
    NameChanged(name, kNotifyBeforeChange);
  }
  // Read before the reset below, which may destroy the server and its ThreadId with it.
  const TThreadId serverThread = mpOutputServer ? mpOutputServer->ThreadId() : 0;
  // Cleared before the owner lets go, so that WakeOutputServer can't pick up a pointer to a
  // released server.
  mpServer.store(nullptr);
  mpOutputServer.Reset();
  // A hand-over still queued keeps the server until its thread has run it;
  // that thread then ends on its own, and nothing of it may outlast the layer.
  if (serverThread != 0 && !WaitForThreadEnd(serverThread, int(kStopTimeoutMs))) {
    TLog::Log("MIDI", "Timeout while waiting for the MIDI server to shut down!!");
  }
}

void TMidiIOImpl::OnFatalExit() {
  TMidiIOImpl* layer = Instance();
  if (layer && layer->mInitialized) {
    layer->Shutdown();
  }
}

void TMidiIOImpl::OnSystemEvent(int eventCode) {
  TMidiIOImpl* layer = Instance();
  if (!layer || !layer->mInitialized) {
    return;
  }
  // Code 0 means suspend and every other code a wake-up. The acquisition counts stay as they are
  // in between, which is how the reopening knows its devices.
  if (eventCode == 0) {
    TLog::Log("MIDI", "Suspending: Closing all acquired MIDI devices...");
    layer->CloseAllDevices();
  } else {
    TLog::Log("MIDI", "Wake up: Reopening all previously acquired MIDI devices...");
    layer->OpenAcquiredDevices();
  }
}

void TMidiIOImpl::Initialize(TMidiInputRouter* router) {
  ActivatePlatform();
  if (MidiDeviceMode() & kMidiDeviceModeSystemDevices) {
    ShowMessage(TString(u"Enumerating available MIDI devices..."), kInfoMessage);
    EnumerateDevices();
    ShowMessage(TString(u"Activating selected MIDI devices..."), kInfoMessage);
    // Defaults only fill in when no preferences were loaded. SetValue reaches NameChanged, which
    // counts the acquisition but opens nothing while mInitialized is false; OpenAcquiredDevices at
    // the end opens them together.
    if (!mPreferencesLoaded) {
      mSyncInDeviceName.SetValue(DefaultSyncInDevice());
      mSyncOutDeviceName.SetValue(DefaultSyncOutDevice());
      mMasterInDeviceNameA.SetValue(DefaultMasterInDeviceA());
      mMasterInDeviceNameB.SetValue(DefaultMasterInDeviceB());
    }
  } else {
    for (TObservableBaseType<TString>* name : DeviceNames()) {
      name->SetValue(TString());
    }
  }
  SetInputRouter(router);
  mInitialized = true;
  OpenAcquiredDevices();
}

void TMidiIOImpl::Shutdown() {
  if (MidiDeviceMode() & kMidiDeviceModeSystemDevices) {
    TLog::Log("MIDI", "Shut down: Closing all acquired MIDI devices...");
  }
  // Stop comes first so that queued output can still leave through open devices. Taking the router
  // away then waits for a message in progress, because both use the routing lock.
  if (IsRunning()) {
    Stop();
  }
  SetInputRouter(nullptr);
  CloseAllDevices();
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->ProcessCommands();
  }
  mInitialized = false;
  DeactivatePlatform();
}

float TMidiIOImpl::CurrentTime() { return float(mpClock->NowMs() - mClockStartMs); }

void TMidiIOImpl::SetClock(TMidiClock* clock) {
  mpClock = clock ? clock : &SystemMidiClock();
  // The start is read anew from the new clock, as readings of two clocks can't be compared;
  // CurrentTime therefore restarts near 0.
  mClockStartMs = mpClock->NowMs();
}

void TMidiIOImpl::Stop() {
  // Clearing the flag first makes Send drop new messages, so that it adds no more work to wait
  // for. Input still arrives, but the router is told that the layer isn't running.
  mRunning.store(false);
  double start = mpClock->NowMs();
  // Must not run inside a routing handler or router call: the dispatch around it is itself
  // counted, so the count can't reach 0 and the wait runs to its timeout.
  while (mDispatchesInFlight.load() > 0) {
    if (mpClock->NowMs() - start > kStopTimeoutMs) {
      TLog::Log("MIDI", "Timeout while waiting for MIDI IO to finish!!");
      break;
    }
    mpClock->Pause(kDispatchPollMs);
  }
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->WaitUntilAllProcessed(kThreadRoleMidi);
  }
  if (TMidiServer* server = mpServer.load()) {
    start = mpClock->NowMs();
    while (server->HasWork()) {
      if (mpClock->NowMs() - start > kStopTimeoutMs) {
        TLog::Log("MIDI", "Timeout while waiting for the MIDI server!!");
        break;
      }
      server->Wake();
      mpClock->Pause(kServerPollMs);
    }
  }
}

bool TMidiIOImpl::PollActivity(int counter) {
  int32_t count = mActivity[counter].load();
  while (count > 0) {
    // A failed exchange reloads count, so the loop tests the fresh value and never takes the
    // counter below 0, even with several pollers. A counter at 2 answers true, true, then false.
    if (mActivity[counter].compare_exchange_weak(count, count - 1)) {
      return true;
    }
  }
  return false;
}

void TMidiIOImpl::Idle() {
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->ExecuteForInactiveRole(kThreadRoleMidi);
  }
}

// ---- devices

std::array<TObservableBaseType<TString>*, 6> TMidiIOImpl::DeviceNames() {
  // The constructor, the destructor, Initialize and LoadingBegins all walk this list. A name left
  // out would be neither observed nor cleared, and its device would not be acquired.
  return {&mSyncInDeviceName,    &mSyncOutDeviceName,   &mMasterInDeviceNameA,
          &mMasterInDeviceNameB, &mMasterInDeviceNameC, &mMasterInDeviceNameD};
}

bool TMidiIOImpl::IsSyncInDeviceAvailable() const {
  return InputDeviceIndex(mSyncInDeviceName.Value()) != -1;
}

bool TMidiIOImpl::IsSyncOutDeviceAvailable() const {
  return OutputDeviceIndex(mSyncOutDeviceName.Value()) != -1;
}

TString TMidiIOImpl::InputDeviceName(int index) const { return NameAt(mInputDevices, index); }

TString TMidiIOImpl::OutputDeviceName(int index) const { return NameAt(mOutputDevices, index); }

int TMidiIOImpl::InputDeviceIndex(const TString& name) const { return IndexOfName(mInputDevices, name); }

int TMidiIOImpl::OutputDeviceIndex(const TString& name) const { return IndexOfName(mOutputDevices, name); }

void TMidiIOImpl::RescanDevices() {
  const int32_t mode = MidiDeviceMode();
  if (!(mode & (kMidiDeviceModeSystemDevices | kMidiDeviceModeAdditionalDevices))) {
    return;
  }
  TLog::Log("MIDI", "Rescanning MIDI devices...");
  ShowMessage(TString(u"Rescanning MIDI devices..."), kInfoMessage);
  const bool wasRunning = IsRunning();
  if (wasRunning) {
    Stop();
  }
  mDevicesChanged.Notify(kNotifyBeforeChange);
  WaitUntilCallerRoleProcessed();
  // Must precede ReleaseAll, since the lists are how CloseOpen finds the devices.
  CloseAllDevices();
  mInputDevices.ReleaseAll();
  mOutputDevices.ReleaseAll();
  if (mode & kMidiDeviceModeSystemDevices) {
    EnumerateDevices();
  }
  if (mode & kMidiDeviceModeAdditionalDevices) {
    mInputDevices.AppendList(mAdditionalInputDevices);
    mOutputDevices.AppendList(mAdditionalOutputDevices);
  }
  OpenAcquiredDevices();
  if (wasRunning) {
    Start();
  }
  mDevicesChanged.Notify(kNotifyAfterChange);
  WaitUntilCallerRoleProcessed();
  ShowFormatted(u"Found %s MIDI input and %s MIDI output devices...", kInfoMessage,
                IntToString(mInputDevices.Count()), IntToString(mOutputDevices.Count()));
}

void TMidiIOImpl::OpenAcquiredDevices() {
  OpenAcquired(mInputDevices, mAcquiredInputNames);
  OpenAcquired(mOutputDevices, mAcquiredOutputNames);
}

void TMidiIOImpl::CloseAllDevices() {
  CloseOpen(mInputDevices);
  CloseOpen(mOutputDevices);
}

void TMidiIOImpl::AcquireInputDevice(const TString& name) { Acquire(mAcquiredInputNames, mInputDevices, name); }

void TMidiIOImpl::AcquireOutputDevice(const TString& name) { Acquire(mAcquiredOutputNames, mOutputDevices, name); }

void TMidiIOImpl::ReleaseInputDevice(const TString& name) {
  Release(mAcquiredInputNames, mInputDevices, name, u"Released MIDI-In device '%s'...");
}

void TMidiIOImpl::ReleaseOutputDevice(const TString& name) {
  Release(mAcquiredOutputNames, mOutputDevices, name, u"Released MIDI-Out device '%s'...");
}

template <typename TDevicePtr>
void TMidiIOImpl::Acquire(std::map<TString, int>& acquired, const TList<TDevicePtr>& devices, const TString& name) {
  // A new name starts at 0, so only the step to 1 goes on to open a device. The name is counted
  // even when no device bears it or the layer isn't initialized yet.
  if (++acquired[name] > 1 || !mInitialized) {
    return;
  }
  const int index = IndexOfName(devices, name);
  if (index != -1) {
    // The device opens when the command runs in the GUI role, so it may still be closed on return,
    // and Send drops messages until then.
    PostToRole(kThreadRoleGui, new TOpenDeviceCommand(devices[index].Get()));
  }
}

// A release without an acquisition is ignored, so that it can't hold back
// the next acquisition of the name.
template <typename TDevicePtr>
void TMidiIOImpl::Release(std::map<TString, int>& acquired, const TList<TDevicePtr>& devices, const TString& name,
                          const char16_t* releasedMessage) {
  const auto found = acquired.find(name);
  if (found == acquired.end() || --found->second > 0) {
    return;
  }
  // OpenAcquired tests whether a name is present and not its count, so a name at 0 has to leave
  // the map.
  acquired.erase(found);
  const int index = mInitialized ? IndexOfName(devices, name) : -1;
  if (index != -1) {
    PostToRole(kThreadRoleGui, new TCloseDeviceCommand(devices[index].Get()));
    ShowFormatted(releasedMessage, kInfoMessage, name);
  }
}

void TMidiIOImpl::NameChanged(TObservable* sender, TNotificationKind kind) {
  // When a name goes from "Keys" to "Pads", the notice before the change releases "Keys" and the
  // one after it acquires "Pads". An empty name on either side is skipped, so clearing a name only
  // releases.
  const TString name = static_cast<TObservableBaseType<TString>*>(sender)->Value();
  if (name.IsEmpty() || !IsChangeKind(kind)) {
    return;
  }
  const bool output = sender == &mSyncOutDeviceName;
  if (kind == kNotifyBeforeChange) {
    output ? ReleaseOutputDevice(name) : ReleaseInputDevice(name);
  } else {
    output ? AcquireOutputDevice(name) : AcquireInputDevice(name);
  }
}

void TMidiIOImpl::SetAdditionalInputDevices(const TMidiInDeviceList& devices) {
  // An equal list ends here, sparing a rescan that would close and reopen the devices in use.
  if (devices != mAdditionalInputDevices) {
    mAdditionalInputDevices = devices;
    RescanDevices();
  }
}

void TMidiIOImpl::SetAdditionalOutputDevices(const TMidiOutDeviceList& devices) {
  if (devices != mAdditionalOutputDevices) {
    mAdditionalOutputDevices = devices;
    RescanDevices();
  }
}

// ---- preferences

void TMidiIOImpl::LoadingBegins() {
  TMidiIO::LoadingBegins();
  // A name the file does not hold stays empty.
  for (TObservableBaseType<TString>* name : DeviceNames()) {
    name->SetValue(TString());
  }
}

void TMidiIOImpl::LoadingEnds(bool success) {
  TMidiIO::LoadingEnds(success);
  // A failed load leaves this false, so Initialize falls back to the default devices.
  mPreferencesLoaded = success;
}

// ---- input

int32_t TMidiIOImpl::InputPortFlags(const TMidiDevice& device) const {
  const TString& name = device.Name();
  auto named = [&name](const TObservableBaseType<TString>& member) {
    return !name.IsEmpty() && member.Value() == name;
  };
  // The sync flag is independent of the rest, while the chain below adds exactly one further flag.
  // A device named for sync and for master A and B gets the sync and A flags; one named for sync
  // alone gets sync and kMidiPortOtherDevice.
  int32_t flags = named(mSyncInDeviceName) ? kMidiPortSyncInput : 0;
  if (named(mMasterInDeviceNameA)) {
    flags |= kMidiPortMasterInputA;
  } else if (named(mMasterInDeviceNameB)) {
    flags |= kMidiPortMasterInputB;
  } else if (named(mMasterInDeviceNameC)) {
    flags |= kMidiPortMasterInputC;
  } else if (named(mMasterInDeviceNameD)) {
    flags |= kMidiPortMasterInputD;
  } else {
    flags |= kMidiPortOtherDevice;
  }
  return flags;
}

void TMidiIOImpl::SetInputRouter(TMidiInputRouter* router) {
  // Never while a message is on its way to the old one.
  TScopedLock lock(mRoutingLock);
  mpInputRouter = router;
}

// Under the routing lock: a driver thread may be calling the monitor.
void TMidiIOImpl::SetInputShortMonitor(const TShortMonitor& monitor) {
  TScopedLock lock(mRoutingLock);
  mInputShortMonitor = monitor;
}

void TMidiIOImpl::SetInputSysexMonitor(const TSysexMonitor& monitor) {
  TScopedLock lock(mRoutingLock);
  mInputSysexMonitor = monitor;
}

void TMidiIOImpl::AddInputRouting(const TMidiInputRouting& routing) {
  // A handler that calls this already holds the lock through Dispatch on the same thread, so
  // mRoutingLock has to allow its owner to take it again.
  TScopedLock lock(mRoutingLock);
  mInputRoutings.Append(routing);
}

bool TMidiIOImpl::RemoveInputRouting(const TMidiInputRouting& routing) {
  TScopedLock lock(mRoutingLock);
  return mInputRoutings.Remove(routing);
}

void TMidiIOImpl::DispatchShortMessage(TMidiInDevice& device, const TMidiMessageRecord& record) {
  Dispatch(device, record);
}

void TMidiIOImpl::DispatchSysexMessage(TMidiInDevice& device, const TMidiSysexMessageRecord& record) {
  Dispatch(device, record);
}

template <typename TRecord>
void TMidiIOImpl::Dispatch(TMidiInDevice& device, const TRecord& record) {
  // Counted before the lock is taken, so that Stop also waits for messages still queuing for the
  // lock.
  mDispatchesInFlight.fetch_add(1);
  {
    TScopedLock lock(mRoutingLock);
    // Commands the handlers post come from "MIDI", where Stop looks for
    // them.
    TScopedThreadRole role(kThreadRoleMidi);
    try {
      if (TThreadCommunicator* communicator = Communicator()) {
        communicator->ProcessCommands();
      }
      bool consumed = false;
      // By index, on a copy: a handler may add or remove routings.
      for (int i = 0; i < mInputRoutings.Count() && !consumed; ++i) {
        const TMidiInputRouting routing = mInputRoutings[i];
        // The first routing that consumes the message ends the loop; later routings, the router
        // and the monitor don't get it.
        consumed = routing.mDeviceName == device.Name() && Consumes(routing, record);
      }
      if (!consumed) {
        // A counted copy keeps the router alive even if it is replaced during its own call.
        const TPtr<TMidiInputRouter> router = mpInputRouter;
        if (router) {
          Receive(*router, device.Name(), InputPortFlags(device), record, IsRunning());
          // The two monitors take different record types, so the branch that doesn't fit must be
          // dropped at compile time.
          if constexpr (std::is_same_v<TRecord, TMidiMessageRecord>) {
            if (mInputShortMonitor.IsSet()) {
              mInputShortMonitor(device.Name(), record);
            }
          } else if (mInputSysexMonitor.IsSet()) {
            mInputSysexMonitor(device.Name(), record);
          }
        }
      }
    } catch (...) {
      // Nothing is passed on to the driver thread, and the decrement below is still reached.
      TLog::Log("MIDI", "Caught an exception in the MIDI callback!");
    }
  }
  // Lowered last, after the lock and the role have been given back, so Stop sees 0 only when this
  // thread is done with the shared state.
  mDispatchesInFlight.fetch_sub(1);
}

// ---- output

void TMidiIOImpl::SendShortMessage(int outputIndex, const TMidiMessageRecord& record, int timingMode, float delayMs,
                                   bool restricted) {
  Send(outputIndex, record, timingMode, delayMs, restricted);
}

void TMidiIOImpl::SendSysexMessage(int outputIndex, const TMidiSysexMessageRecord& record, int timingMode,
                                   float delayMs, bool restricted) {
  Send(outputIndex, record, timingMode, delayMs, restricted);
}

template <typename TRecord>
void TMidiIOImpl::Send(int outputIndex, const TRecord& record, int timingMode, float delayMs, bool restricted) {
  if (!IsRunning() || outputIndex < 0 || outputIndex >= mOutputDevices.Count()) {
    return;
  }
  TMidiOutDevice& device = *mOutputDevices[outputIndex];
  if (!device.IsOpen() || (restricted && !device.AcceptsRestrictedSends())) {
    return;
  }
  if (device.HasOwnClock()) {
    SendToDevice(device, record, delayMs);
  } else if (timingMode == kMidiSendQueued || timingMode == kMidiSendQueuedSync ||
             (timingMode == kMidiSendFollowLatency && AudioOutputBufferLatencyMs() > kDirectSendLatencyMs)) {
    // Mode 0 gets here for buffers longer than 4 ms: 512 frames at 48 kHz are about 10.7 ms and
    // queue, 128 frames are about 2.7 ms and go out directly. Exactly 4 ms also goes directly.
    Queue(outputIndex, record, delayMs);
  } else {
    SendToDevice(device, record, 0.0f);
  }
  if constexpr (std::is_same_v<TRecord, TMidiMessageRecord>) {
    if (mOutputShortMonitor.IsSet()) {
      mOutputShortMonitor(device.Name(), record);
    }
  } else if (mOutputSysexMonitor.IsSet()) {
    mOutputSysexMonitor(device.Name(), record);
  }
}

void TMidiIOImpl::QueueShortMessage(int outputIndex, const TMidiMessageRecord& record, float delayMs) {
  // Checks only the index: unlike Send, it tests neither whether the layer runs nor whether the
  // device is open, and no monitor is told.
  Queue(outputIndex, record, delayMs);
}

void TMidiIOImpl::QueueSysexMessage(int outputIndex, const TMidiSysexMessageRecord& record, float delayMs) {
  Queue(outputIndex, record, delayMs);
}

template <typename TRecord>
void TMidiIOImpl::Queue(int outputIndex, const TRecord& record, float delayMs) {
  if (outputIndex < 0 || outputIndex >= mOutputDevices.Count()) {
    return;
  }
  TMidiServer* server = EnsureOutputServer();
  if (!server) {
    return;
  }
  // Bound to the device and not to its index, so a rescan in between can't redirect the message.
  PostToRole(kThreadRoleMidiServer, NewSendCommand(server, mOutputDevices[outputIndex].Get(), record, delayMs));
}

TMidiServer* TMidiIOImpl::EnsureOutputServer() {
  if (TMidiServer* server = mpServer.load()) {
    return server;
  }
  // Made once, by whichever thread queues first.
  TScopedLock lock(mServerLock);
  // Tested again under the lock, because two threads can both have found mpServer empty; the
  // second then finds the first one's server.
  if (!mpOutputServer) {
    mpOutputServer = new TMidiServer();
    mpServer.store(mpOutputServer.Get());
  }
  return mpOutputServer.Get();
}

[[gnu::hot]] void TMidiIOImpl::WakeOutputServer() {
  // Makes no server: without one nothing has been queued, so there is nothing to wake.
  if (TMidiServer* server = mpServer.load()) {
    server->Wake();
  }
}

}  // namespace velmora
