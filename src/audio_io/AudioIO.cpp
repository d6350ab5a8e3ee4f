/*
 * Owns the audio drivers and the current player, decides which driver is active, and carries its
 * settings between the drivers and the preference lists. Starting a device goes from
 * StartAudioDevice to OpenCurrentDriver, with a marker file on disk around the opening so that a
 * crash inside a driver is noticed at the next start. While a driver runs, player changes travel
 * as commands to the Audio role; otherwise they are made directly, and Idle executes the role's
 * waiting commands. Loading preferences repairs the lists first, then hands them to the drivers
 * and selects one. The process-wide mode and driver factory must be set before the singleton is
 * created, because its constructor reads both.
 */
#include "audio_io/AudioIO.h"

#include <atomic>

#include "audio_io/Asio.h"
#include "audio_io/DummyAudioDriver.h"
#include "document/observables/ElementNames.h"
#include "document/observables/FitListLength.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

constexpr char16_t kRewireIcon[] = u"Icons/Dialog_ReWire.png";
constexpr char16_t kCrashMarkerName[] = u"LastUsedAudioDevice.txt";
constexpr int kPreferenceLists = 3;

std::atomic<int32_t> gAudioLayerMode{0};
std::atomic<THardwareAudioDriverFactory> gHardwareDriverFactory{nullptr};

// Tests bit 0 alone, whatever the other bits hold: mode 3 counts as hardware mode, mode 2 does
// not.
bool HardwareMode() { return (AudioLayerMode() & 1) != 0; }

void ShowError(const char16_t* text) { ShowMessage(ExpandProductMacros(TString(text)), kErrorMessage); }

}  // namespace

int32_t AudioLayerMode() { return gAudioLayerMode.load(); }
void SetAudioLayerMode(int32_t mode) { gAudioLayerMode.store(mode); }

void SetHardwareAudioDriverFactory(THardwareAudioDriverFactory factory) { gHardwareDriverFactory.store(factory); }

void InitializeAudioIO() {
  SetAudioLayerMode(4);
  // A factory installed earlier is kept. The check has to come before Create, since the
  // constructor is where the factory gets called.
  if (!gHardwareDriverFactory.load()) {
    SetHardwareAudioDriverFactory(&AppendSystemAudioDrivers);
  }
  TAudioIO::Create();
}

void ShutdownAudioIO() {
  if (TAudioIO* audio = TAudioIO::Instance()) {
    // Runs while the singleton still exists, so commands left for the Audio role are dealt with
    // before the destructor takes the drivers down.
    audio->Shutdown();
  }
  TAudioIO::Destroy();
}

// ---- construction

TAudioIO::TAudioIO()
    : mActiveDeviceType(0),
      mOpenFirstStereoPairOnly(false),
      mUseHardwareBuffers(false),
      mUseRealTimePriority(true),
      mMasterSignalDithering(true),
      mpRewireSlaveDriver(new TRewireSlaveDriver()),
      mpPluginHostSlaveDriver(new TPluginHostSlaveDriver()),
      mpCurrentPlayer(new TVoidAudioPlayer()) {
  AddXmlComment(TString(u"Devices"));
  VELMORA_ADD_MEMBER(mActiveDeviceType, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mActiveInputDriverIndices, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mActiveInputDriverNames, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mActiveOutputDriverIndices, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mActiveOutputDriverNames, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mBufferLengths, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mNumberOfBuffers, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mSampleRates, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mEnableTransportSyncs, kMemberWritten);
  VELMORA_ADD_MEMBER(mOpenFirstStereoPairOnly, kMemberWritten);
  VELMORA_ADD_MEMBER(mUseHardwareBuffers, kMemberWritten);
  VELMORA_ADD_MEMBER(mUseRealTimePriority, kMemberWritten);
  AddXmlComment(TString(u"Mastering"));
  VELMORA_ADD_MEMBER(mMasterSignalDithering, kMemberWritten);
  UpdateElementName();

  // The lists start with a fixed number of entries because the drivers are not known yet at this
  // point; FitPreferenceLists matches them to the real driver count when preferences are loaded.
  // Input index -1 selects no recording device, output index 0 the first playback device.
  for (int i = 0; i < kPreferenceLists; ++i) {
    mActiveInputDriverIndices.Append(-1);
    mActiveInputDriverNames.Append(TString());
    mActiveOutputDriverIndices.Append(0);
    mActiveOutputDriverNames.Append(TString());
    mBufferLengths.Append(kDefaultBufferLength);
    mNumberOfBuffers.Append(1);
    mSampleRates.Append(kDefaultSampleRate);
    mEnableTransportSyncs.Append(false);
  }

  if (HardwareMode()) {
    if (THardwareAudioDriverFactory factory = gHardwareDriverFactory.load()) {
      factory(mDrivers);
    }
  }
  // Guarantees at least one driver and a current driver even without hardware, so later code can
  // index the first entry of mDrivers.
  if (mDrivers.IsEmpty()) {
    TPtr<TAudioIOArchitecture> dummy(new TDummyAudioArchitecture());
    mDrivers.Append(dummy);
    mpCurrentDriver = dummy;
  } else {
    SelectActiveDriver();
  }
  // The selection above compares architecture types only, so the device names can be filled in
  // afterwards. They are needed before any settings are checked against them.
  for (const TPtr<TAudioIOArchitecture>& driver : mDrivers) {
    driver->EnumerateDevices();
  }

  // Registered last, when the drivers and the current driver are in place, as either handler may
  // use them as soon as it is known. The destructor removes them first for the same reason.
  AddFatalExitHandler(&OnFatalExit);
  AddSystemEventHandler(&OnSystemEvent);
}

TAudioIO::~TAudioIO() {
  RemoveFatalExitHandler(&OnFatalExit);
  RemoveSystemEventHandler(&OnSystemEvent);
  // No driver thread may outlive the singleton it renders through; once
  // they are closed, drivers being released find no singleton any more.
  for (const TPtr<TAudioIOArchitecture>& driver : mDrivers) {
    driver->Close();
  }
  mpRewireSlaveDriver->Close();
  mpPluginHostSlaveDriver->Close();
  if (Instance() == this) {
    SetGlobalSlot(Slot(), nullptr);
  }
  mpCurrentPlayer.Reset();
  mpCurrentDriver.Reset();
}

void TAudioIO::OnFatalExit() {
  TAudioIO* audio = Instance();
  if (audio && audio->CurrentDriver()) {
    audio->CurrentDriver()->Close();
  }
}

void TAudioIO::OnSystemEvent(int eventCode) {
  TAudioIO* audio = Instance();
  TAudioIOArchitecture* driver = audio ? audio->CurrentDriver() : nullptr;
  if (!driver) {
    return;
  }
  // Code 0 means suspend, and any other code is handled as a wake-up. Reopening uses the rate
  // stored in the driver.
  if (eventCode == 0) {
    TLog::Log("AudioIO", "Suspending: Closing the currently used audio device...");
    driver->Close();
  } else {
    TLog::Log("AudioIO", "Wake up: Reopening the last used audio device...");
    driver->Reopen(driver->SampleRate());
  }
}

// ---- running

void TAudioIO::Shutdown() {
  // The driver is closed before the Audio role's commands are waited for. When nothing runs the
  // whole step is skipped, as Idle serves the role's commands in that state.
  if (mpCurrentDriver && mpCurrentDriver->IsRunning()) {
    mpCurrentDriver->Close();
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->WaitUntilProcessed(kThreadRoleAudio);
      communicator->ProcessCommands();
    }
  }
}

void TAudioIO::Idle() {
  for (const TPtr<TAudioIOArchitecture>& driver : mDrivers) {
    driver->Idle();
  }
  TThreadManager* threads = TThreadManager::Instance();
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // With no driver rendering, no audio thread would take the commands posted to the Audio role, so
  // they are executed from here. The role check is needed besides IsRunning because a thread may
  // still be finishing a block after its driver stopped; executing then would put two threads on
  // the same commands.
  if (threads && communicator && !(mpCurrentDriver && mpCurrentDriver->IsRunning()) &&
      !threads->IsRoleActive(kThreadRoleAudio)) {
    communicator->ExecuteForInactiveRole(kThreadRoleAudio);
  }
}

void TAudioIO::SelectActiveDriver() {
  if (mDrivers.IsEmpty()) {
    return;
  }
  // The first driver is the fallback when no type matches. The type is written back below, so the
  // preference names the driver really chosen: a stored type 1 with only a type 0 driver present
  // ends as 0.
  TPtr<TAudioIOArchitecture> chosen = mDrivers[0];
  for (const TPtr<TAudioIOArchitecture>& driver : mDrivers) {
    if (driver->ArchitectureType() == mActiveDeviceType.Value()) {
      chosen = driver;
      break;
    }
  }
  mpCurrentDriver = chosen;
  mActiveDeviceType = chosen->ArchitectureType();
}

bool TAudioIO::SetActiveDeviceType(int32_t type) {
  if (mpCurrentDriver && mpCurrentDriver->IsRunning()) {
    mpCurrentDriver->Close();
  }
  mActiveDeviceType = type;
  SelectActiveDriver();
  // True means that Reopen returned 0 for whichever driver was selected. That may be the fallback
  // rather than the requested type, and a driver without output devices also returns 0.
  return mpCurrentDriver && mpCurrentDriver->Reopen(mpCurrentDriver->SampleRate()) == 0;
}

// ---- players

void TAudioIO::SetAudioPlayer(TAudioPlayer* player) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // Without a running driver no block can be using the old player, so it is replaced on the
  // calling thread. Otherwise the change is posted to the Audio role, which makes it between
  // blocks, and this call waits until it has been processed.
  if (!(mpCurrentDriver && mpCurrentDriver->IsRunning()) || !communicator) {
    InstallAudioPlayer(player);
    return;
  }
  // The stand-in is made here: the audio thread must not allocate.
  const TPtr<TAudioPlayer> carried(player ? player : new TVoidAudioPlayer());
  TCommand* command = new TSetAudioPlayerCommand(carried.Get(), player == nullptr);
  if (!command) {
    // No command pool serves this thread: nothing can run between blocks.
    InstallPlayer(carried.Get(), player != nullptr);
    return;
  }
  communicator->PostCommand(kThreadRoleAudio, command);
  communicator->WaitUntilProcessed(kThreadRoleAudio);
}

void TAudioIO::InstallAudioPlayer(TAudioPlayer* player) {
  if (!player) {
    InstallPlayer(new TVoidAudioPlayer(), false);
    return;
  }
  InstallPlayer(player, true);
}

void TAudioIO::InstallPlayer(TAudioPlayer* player, bool tellDriverValues) {
  // The player becomes current before it learns its pair counts, block size and sample rate. This
  // must therefore run where no block can start in between: on the Audio role between blocks, or
  // while nothing renders.
  mpCurrentPlayer = player;
  TAudioIOArchitecture* driver = mpCurrentDriver.Get();
  if (tellDriverValues && driver && driver->IsRunning()) {
    player->SetNumInputs(driver->NumInputPairs());
    player->SetNumOutputs(driver->NumOutputPairs());
    player->SetBlockSize(driver->BlockSize());
    player->SetSampleRate(driver->SampleRate());
  }
}

// ---- starting and stopping

void TAudioIO::StartAudioDevice(TAudioDeviceStart start) {
  if (start == kStartOfferingRewire || start == kStartRewire) {
    // A ReWire connection needs a master to be present and no other slave to be connected.
    // kStartRewire then connects straight away, while kStartOfferingRewire asks first and connects
    // only on the answer 1.
    if (TRewireSlaveDriver::IsRewireMasterPresent() && !TRewireSlaveDriver::IsOtherRewireSlaveConnected()) {
      bool connect = start == kStartRewire;
      if (!connect) {
        connect = AskYesNo(ExpandProductMacros(TString(
                               u"$MProductString has detected a ReWire master application.\nWould you like to "
                               u"connect to this instance as ReWire slave?")),
                           ExpandProductMacros(TString(u"Run as ReWire Slave?")), TString(kRewireIcon)) == 1;
      }
      if (connect) {
        // Kept so that a failed ReWire opening can put the former driver back; the start then
        // carries on with that driver below.
        const TPtr<TAudioIOArchitecture> previous = mpCurrentDriver;
        mpCurrentDriver = mpRewireSlaveDriver;
        if (mpRewireSlaveDriver->Reopen(mpRewireSlaveDriver->SampleRate()) == 0) {
          return;
        }
        mpCurrentDriver = previous;
      }
    }
  } else if (start == kStartPluginHost) {
    mpCurrentDriver = mpPluginHostSlaveDriver;
    mpPluginHostSlaveDriver->Reopen(mpPluginHostSlaveDriver->SampleRate());
  }
  if (!mpCurrentDriver) {
    return;
  }

  // A marker that is still there means an earlier opening never returned, so this start opens
  // nothing. Reporting also deletes the marker, which lets the next start try again. The new
  // marker must be on disk before OpenCurrentDriver and be removed only after it returns, or a
  // crash in between would leave no trace.
  if (HardwareMode()) {
    if (ReportCrashedOpening()) {
      return;
    }
    WriteCrashMarker();
  }
  OpenCurrentDriver();
  RemoveCrashMarker();
}

void TAudioIO::OpenCurrentDriver() {
  TAudioIOArchitecture* driver = mpCurrentDriver.Get();
  if (driver->ArchitectureType() != TAudioIOArchitecture::kDirectSoundType) {
    // Without an installed ASIO driver there is nothing to open: reopening
    // would only store the rate and leave audio silent.
    const bool noAsioDriver =
        driver->ArchitectureType() == TAudioIOArchitecture::kAsioType && driver->NumOutputDevices() == 0;
    if (noAsioDriver || driver->Reopen(driver->SampleRate()) != 0) {
      ShowError(u"ASIO failed to open. Trying to open DirectSound instead...");
      // Goes through SetActiveDeviceType rather than a plain Reopen, so the stored device type
      // changes along with the current driver.
      SetActiveDeviceType(TAudioIOArchitecture::kDirectSoundType);
    }
    return;
  }
  // A second try makes sense only if a device other than the first was selected. If output 3
  // fails, for example, output 0 and input -1 are stored and the driver is opened again; the
  // indices must be stored first because they take effect at the next opening.
  if (driver->Reopen(driver->SampleRate()) != 0 && driver->OutputDeviceIndex() != 0) {
    driver->StoreOutputDeviceIndex(0);
    driver->StoreInputDeviceIndex(-1);
    ShowError(u"DirectSound failed to open. Trying to use the default DS device instead...");
    driver->Reopen(driver->SampleRate());
  }
}

void TAudioIO::StopAudioDevice() {
  if (mpCurrentDriver) {
    mpCurrentDriver->Close();
  }
}

// ---- the crash marker

TString TAudioIO::DeviceDescription() const {
  // Needs a current driver, which StartAudioDevice has checked before the marker is written.
  const TAudioIOArchitecture* driver = mpCurrentDriver.Get();
  TString description = driver->Name();
  const int type = driver->ArchitectureType();
  TString input;
  TString output;
  // The names come from the preference lists, indexed by architecture type. Negative types lie
  // outside the lists and leave the driver's name alone in the description.
  if (type >= 0 && type < mActiveInputDriverNames.Count()) {
    input = mActiveInputDriverNames.Value(type);
  }
  if (type >= 0 && type < mActiveOutputDriverNames.Count()) {
    output = mActiveOutputDriverNames.Value(type);
  }
  // Both names are spelled out with their roles, a playback device alone follows the driver's name
  // after a colon, and a recording device alone is left out.
  if (!input.IsEmpty() && !output.IsEmpty()) {
    description += TString(u": Record Device: ") + input + TString(u", Playback Device: ") + output;
  } else if (!output.IsEmpty()) {
    description += TString(u": ") + output;
  }
  return description;
}

bool TAudioIO::ReportCrashedOpening() {
  TFile marker(TDirectory::UserPreferences().Path() + TString(kCrashMarkerName));
  if (!marker.Exists()) {
    return false;
  }
  TString description(u"[unknown device]");
  if (marker.Open(TFile::kRead)) {
    try {
      // Read into a separate string, so that a failed read leaves the placeholder text untouched.
      TString stored;
      marker.ReadString(stored);
      description = stored;
    } catch (const TReadableException&) {
      // A marker cut short by the crash names no device.
    }
    marker.Close();
  }
  // Deleted before the message appears, so the same crash is not reported again if the program
  // ends while the message is showing.
  marker.Delete();
  ShowMessage(TString::Format(TString(u"$MProductString crashed during the last startup while trying to initialize "
                                      u"the Audio Device: '%s'.\n\nTo prevent further crashes, Audio is disabled "
                                      u"and must be manually (re)initialized. Please carefully check the driver "
                                      u"settings in the preferences and make sure the selected driver is "
                                      u"correctly installed and set up..."),
                              description),
              kErrorMessage);
  return true;
}

void TAudioIO::WriteCrashMarker() {
  mCrashMarker.SetPath(TDirectory::UserPreferences().Path() + TString(kCrashMarkerName));
  if (!mCrashMarker.Open(TFile::kWrite)) {
    return;
  }
  try {
    mCrashMarker.WriteString(DeviceDescription());
    // The text has to reach the disk now, because a crash inside the driver would leave no later
    // chance to write it. The file stays open until RemoveCrashMarker, which takes an open file as
    // the sign that this start wrote a marker.
    mCrashMarker.FlushToDisk();
  } catch (const TReadableException&) {
    // A marker that can't be written guards nothing; open the device
    // without it.
    RemoveCrashMarker();
  }
}

void TAudioIO::RemoveCrashMarker() {
  if (mCrashMarker.IsOpen()) {
    mCrashMarker.Close();
    mCrashMarker.Delete();
  }
}

// ---- preferences

void TAudioIO::SavingBegins() {
  for (int32_t i = 0; i < mDrivers.Count(); ++i) {
    // Stops at the first driver that any list has no entry for, since the assignments below write
    // to all lists at the same index.
    if (i >= mSampleRates.Count() || i >= mBufferLengths.Count() || i >= mNumberOfBuffers.Count() ||
        i >= mEnableTransportSyncs.Count() || i >= mActiveInputDriverIndices.Count() ||
        i >= mActiveInputDriverNames.Count() || i >= mActiveOutputDriverIndices.Count() ||
        i >= mActiveOutputDriverNames.Count()) {
      break;
    }
    const TAudioIOArchitecture* driver = mDrivers[i].Get();
    mSampleRates[i] = driver->SampleRate();
    mBufferLengths[i] = driver->BufferLength();
    mNumberOfBuffers[i] = driver->NumberOfBuffers();
    mEnableTransportSyncs[i] = driver->TransportSyncsEnabled();
    const int32_t input = driver->InputDeviceIndex();
    mActiveInputDriverIndices[i] = input;
    // The name is saved beside the index because indices can shift when devices come and go;
    // CheckDriverSettings uses the name to find the device again. An index without a device saves
    // an empty name.
    mActiveInputDriverNames[i] =
        input >= 0 && input < driver->NumInputDevices() ? driver->InputDeviceName(input) : TString();
    const int32_t output = driver->OutputDeviceIndex();
    mActiveOutputDriverIndices[i] = output;
    mActiveOutputDriverNames[i] =
        output >= 0 && output < driver->NumOutputDevices() ? driver->OutputDeviceName(output) : TString();
  }
}

void TAudioIO::FitPreferenceLists() {
  // CheckDriverSettings reads every list at each driver's index without testing the length, so
  // this has to run before it.
  const int count = mDrivers.Count();
  FitListLength(mActiveInputDriverIndices, count, -1);
  FitListLength(mActiveInputDriverNames, count, TString());
  FitListLength(mActiveOutputDriverIndices, count, 0);
  FitListLength(mActiveOutputDriverNames, count, TString());
  FitListLength(mBufferLengths, count, kDefaultBufferLength);
  FitListLength(mNumberOfBuffers, count, 1);
  FitListLength(mEnableTransportSyncs, count, true);
  FitListLength(mSampleRates, count, kDefaultSampleRate);
}

void TAudioIO::CheckDriverSettings(int32_t index) {
  TAudioIOArchitecture* driver = mDrivers[index].Get();
  const float length = mBufferLengths.Value(index);
  // Written as a negated comparison so that a NaN, which fails every comparison, also gets the
  // default. Lengths that are too short take the default too, while those that are too long are
  // cut to the largest allowed.
  if (!(length >= kSmallestBufferLength)) {
    mBufferLengths[index] = kDefaultBufferLength;
  } else if (length > kLargestBufferLength) {
    mBufferLengths[index] = kLargestBufferLength;
  }
  if (mSampleRates.Value(index) < kSmallestSampleRate) {
    mSampleRates[index] = kDefaultSampleRate;
  }
  if (mNumberOfBuffers.Value(index) != 1) {
    mNumberOfBuffers[index] = 1;
  }

  const int32_t inputs = driver->NumInputDevices();
  const int32_t input = mActiveInputDriverIndices.Value(index);
  // The saved index is first forced into range, then a device with the saved name overrides it. If
  // the saved index is 2 but that name is now found at 0, device 0 is selected; if the name is
  // gone, the index stands. The first of several devices with equal names wins.
  if (input < -1 || input >= inputs) {
    mActiveInputDriverIndices[index] = -1;
  }
  for (int32_t device = 0; device < inputs; ++device) {
    if (driver->InputDeviceName(device) == mActiveInputDriverNames.Value(index)) {
      mActiveInputDriverIndices[index] = device;
      break;
    }
  }
  const int32_t outputs = driver->NumOutputDevices();
  const int32_t output = mActiveOutputDriverIndices.Value(index);
  // Unlike the input, the output does not accept -1 while devices exist: it becomes 0, and -1
  // remains for a driver with no outputs.
  if (output < 0 || output >= outputs) {
    mActiveOutputDriverIndices[index] = outputs > 0 ? 0 : -1;
  }
  for (int32_t device = 0; device < outputs; ++device) {
    if (driver->OutputDeviceName(device) == mActiveOutputDriverNames.Value(index)) {
      mActiveOutputDriverIndices[index] = device;
      break;
    }
  }

  // Handed over only after all corrections. These calls just store the values, so a running driver
  // has to be reopened to use them, as LoadingEnds does.
  driver->StoreSampleRate(mSampleRates.Value(index));
  driver->StoreBufferLength(mBufferLengths.Value(index));
  driver->StoreNumberOfBuffers(mNumberOfBuffers.Value(index));
  driver->StoreTransportSyncs(mEnableTransportSyncs.Value(index));
  driver->StoreInputDeviceIndex(mActiveInputDriverIndices.Value(index));
  driver->StoreOutputDeviceIndex(mActiveOutputDriverIndices.Value(index));
}

void TAudioIO::LoadingEnds(bool success) {
  if (!HardwareMode()) {
    return;
  }
  bool reopen = false;
  // Closed before its settings are replaced. After a failed load the lists are still repaired and
  // handed over, but a running driver is neither closed nor reopened.
  if (success && mpCurrentDriver && mpCurrentDriver->IsRunning()) {
    mpCurrentDriver->Close();
    reopen = true;
  }
  FitPreferenceLists();
  if (mActiveDeviceType.Value() <= 0 || mActiveDeviceType.Value() >= mDrivers.Count()) {
    mActiveDeviceType = 0;
  }
  for (int32_t i = 0; i < mDrivers.Count(); ++i) {
    CheckDriverSettings(i);
  }
  SelectActiveDriver();
  // Selection may have changed mpCurrentDriver, so the driver opened here can be a different one
  // from the driver closed above.
  if (reopen) {
    mpCurrentDriver->Reopen(mpCurrentDriver->SampleRate());
  }
}

}  // namespace velmora
