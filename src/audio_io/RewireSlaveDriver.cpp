#include "audio_io/RewireSlaveDriver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio_io/AudioIO.h"
#include "audio_io/SampleConversion.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

constexpr char kTopic[] = "Audio Slave";
constexpr char16_t kIcon[] = u"Icons/Dialog_ReWire.png";

// Shared memory objects of this system live under the process pipe's
// prefix, so that outside names can never reach other objects.
const TRewireConnectionNames kFixedNames = {
    TString(u"/PipeMemory-VMS_AS-IPC.dat"), TString(u"VMS_AS-IPC_Connect"),
    TString(u"VMS_AS-IPC_BufferFillRequest"), TString(u"VMS_AS-IPC_BufferFillCompleted")};

std::atomic<const TRewireConnectionNames*> gNames{nullptr};

// The bytes both processes write without a lock.
uint8_t LoadByte(uint8_t& byte) { return std::atomic_ref<uint8_t>(byte).load(); }
void StoreByte(uint8_t& byte, uint8_t value) { std::atomic_ref<uint8_t>(byte).store(value); }

// Maps an existing shared file read-only at its own size; null when it is
// missing, not ours or not of the connection's size and version.
const TRewireSharedFile* MapForQuery(TMemoryMappedFile& mapping) {
  mapping.SetPath(RewireConnectionNames().mSharedFile);
  if (!MappingFileExists(mapping.Path()) || !mapping.Create(TMemoryMappedFile::kReadOnly, -1) ||
      mapping.Size() != TRewireSharedFile::kBytes) {
    return nullptr;
  }
  const auto* shared = static_cast<const TRewireSharedFile*>(mapping.Data());
  return shared->mVersion == TRewireSharedFile::kVersion ? shared : nullptr;
}

// The failure to make one of the slave's own events, numbered.
TString CommunicationFailure(int number) {
  char text[64];
  snprintf(text, sizeof(text), " - ErrorNo. %d", number);
  return TString(u"Failed to start the ReWire slave engine (Error: Failed to communicate with the master "
                 u"application's engine") +
         TString(text) +
         TString(u")\n\nPlease try closing and restarting the master application and $MProductString.");
}

// Posted to the GUI role by the slave's thread when the master's rate or
// block size changed.
class TRewireSettingsCommand : public TCommand {
 public:
  TRewireSettingsCommand(TRewireSlaveDriver* driver, uint32_t opening, int32_t sampleRate, int32_t blockSize)
      : mpDriver(driver), mOpening(opening), mSampleRate(sampleRate), mBlockSize(blockSize) {}
  void Execute() override {
    TAudioIO* audio = TAudioIO::Instance();
    if (audio && audio->RewireSlaveDriver() == mpDriver) {
      mpDriver->TellPlayerSettings(mOpening, mSampleRate, mBlockSize);
    }
  }

 private:
  TRewireSlaveDriver* mpDriver;
  uint32_t mOpening;
  int32_t mSampleRate;
  int32_t mBlockSize;
};

}  // namespace

const TRewireConnectionNames& RewireConnectionNames() {
  const TRewireConnectionNames* names = gNames.load();
  return names ? *names : kFixedNames;
}

void SetRewireConnectionNames(const TRewireConnectionNames* names) { gNames.store(names); }

// ---- TRewireSlaveDriver

TRewireSlaveDriver::TRewireSlaveDriver() {
  mOutputDeviceNames.Append(ExpandProductMacros(TString(u"Default Output")));
}

TRewireSlaveDriver::~TRewireSlaveDriver() {
  StopThread();
  ReleaseConnection();
}

bool TRewireSlaveDriver::IsRewireMasterPresent() {
  TMemoryMappedFile mapping{TString()};
  const TRewireSharedFile* shared = MapForQuery(mapping);
  if (!shared || LoadByte(const_cast<uint8_t&>(shared->mMasterActive)) == 0) {
    return false;
  }
  TNamedEvent connect;
  return connect.Open(RewireConnectionNames().mConnectEvent);
}

bool TRewireSlaveDriver::IsOtherRewireSlaveConnected() {
  TMemoryMappedFile mapping{TString()};
  const TRewireSharedFile* shared = MapForQuery(mapping);
  if (!shared || LoadByte(const_cast<uint8_t&>(shared->mSlaveAttached)) == 0) {
    return false;
  }
  TNamedEvent connect;
  return !connect.Create(RewireConnectionNames().mConnectEvent);
}

TString TRewireSlaveDriver::OutputPairName(int32_t pair) {
  if (pair == 0) {
    return TString(u"Mix L/R");
  }
  char name[32];
  snprintf(name, sizeof(name), "Bus %.2d L/R", pair);
  return TString(name);
}

void TRewireSlaveDriver::ReleaseConnection() {
  mFillCompletedEvent.Close();
  mFillRequestEvent.Close();
  mConnectEvent.Close();
  mMapping.Unmap();
}

int32_t TRewireSlaveDriver::Fail(const TString& text) {
  ReleaseConnection();
  ShowErrorMessage(ExpandProductMacros(text), ExpandProductMacros(TString(u"ReWire Slave Connection failed")),
                   false, TString(kIcon));
  return 1;
}

int32_t TRewireSlaveDriver::OpenDevice(int32_t sampleRate) {
  StopThread();
  ReleaseConnection();
  mOpening.fetch_add(1);
  mOpen = false;
  mRunning = false;
  mSampleRate = sampleRate;
  TLog::Log(kTopic, "Initializing...");

  const TRewireConnectionNames& names = RewireConnectionNames();
  mMapping.SetPath(names.mSharedFile);
  if (!MappingFileExists(names.mSharedFile) ||
      !mMapping.Create(TMemoryMappedFile::kReadWrite, TRewireSharedFile::kBytes)) {
    return Fail(TString(
        u"Failed to start the ReWire slave engine (Error: Failed to establish the connection)\n\n"
        u"Please try closing and restarting the master application and $MProductString."));
  }
  TRewireSharedFile* shared = Shared();
  if (shared->mVersion != TRewireSharedFile::kVersion) {
    return Fail(TString(
        u"Failed to start the ReWire slave engine (Error: Version mismatch)\n\n"
        u"The ReWire master application's engine and this application are incompatible. Please try to "
        u"reinstall $MProductString."));
  }
  if (!mConnectEvent.Open(names.mConnectEvent)) {
    return Fail(TString(
        u"Failed to start the ReWire slave engine (Error: Failed to communicate with the master "
        u"application's engine)\n\nPlease try closing and restarting the master application and "
        u"$MProductString."));
  }
  if (!mFillRequestEvent.Create(names.mFillRequestEvent)) {
    return Fail(CommunicationFailure(2));
  }
  if (!mFillCompletedEvent.Create(names.mFillCompletedEvent)) {
    return Fail(CommunicationFailure(3));
  }

  // The master's settings win; values from the other process are bounded
  // (a rate of 0 would divide the ramp factor by zero, and a block never
  // holds more than a channel slot of the file).
  mBlockSize = TRewireSharedFile::kFramesPerChannel;
  if (LoadByte(shared->mMasterSettingsValid) != 0) {
    // Read once: the master may write the file meanwhile.
    TAudioTimeInfo time;
    std::memcpy(&time, &shared->mTimeInfo, sizeof(TAudioTimeInfo));
    if ((time.mFlags & TAudioTimeInfo::kSampleRateValid) && time.mSampleRate > 0) {
      mSampleRate = time.mSampleRate;
      TLog::Log(kTopic, "Using rate from master: '%d'...", mSampleRate);
    }
    if (time.mFlags & TAudioTimeInfo::kBlockSizeValid) {
      mBlockSize = std::clamp(time.mBlockSize, 1, TRewireSharedFile::kFramesPerChannel);
      TLog::Log(kTopic, "Using processing buffer size from master: '%d'...", mBlockSize);
    }
  }

  mBuffers.SetOutputs(TRewireSharedFile::kPairs, TRewireSharedFile::kFramesPerChannel);
  mBuffers.SetInputs(mInputDeviceIndex == -1 ? 0 : NumInputPairs(), TRewireSharedFile::kFramesPerChannel);

  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetNumInputs(0);
    player->SetNumOutputs(TRewireSharedFile::kPairs);
    // The rate in use, the master's when it gave one: the thread tells the
    // player only of later changes.
    player->SetSampleRate(mSampleRate);
    player->SetBlockSize(mBlockSize);
  }

  TLog::Log(kTopic, "Start running...");
  mRunning = mThread.Start(&SlaveThread, this);
  if (!mRunning) {
    CloseDevice();
    return 1;
  }
  TLog::Log(kTopic, "Up and running");
  mOpen = true;
  return 0;
}

void TRewireSlaveDriver::StopThread() {
  if (!mRunning) {
    return;
  }
  TLog::Log(kTopic, "Stop Polling...");
  mThread.Stop([this] { mFillRequestEvent.Signal(); }, kTopic, "Timeout while waiting for the driver to shut down!!");
  mRunning = false;
}

void TRewireSlaveDriver::CloseDevice() {
  StopThread();
  ReleaseConnection();
  mOpen = false;
}

uint32_t TRewireSlaveDriver::SlaveThread(void* data) {
  static_cast<TRewireSlaveDriver*>(data)->RunSlave();
  return 0;
}

void TRewireSlaveDriver::RunSlave() {
  TRewireSharedFile* shared = Shared();
  TThreadManager* threads = TThreadManager::Instance();
  StoreByte(shared->mSlaveAttached, 1);
  mConnectEvent.Signal();
  for (;;) {
    // Without the role while waiting, so that the GUI can run the Audio
    // role's commands itself meanwhile.
    if (threads) threads->UnregisterCurrentThread(kThreadRoleAudio);
    mFillRequestEvent.Wait(-1);
    if (threads) threads->RegisterCurrentThread(kThreadRoleAudio);
    if (!mThread.KeepRunning() || LoadByte(shared->mMasterActive) == 0) {
      break;
    }
    ServeRequest();
    mFillCompletedEvent.Signal();
  }
  mFillCompletedEvent.Signal();
  StoreByte(shared->mSlaveAttached, 0);
  if (LoadByte(shared->mMasterActive) == 0) {
    // The master went away rather than the driver being stopped; posted
    // before the master hears of the detach.
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      if (TCommand* command = new TRewireSlaveDriverDisabledCommand()) {
        communicator->PostCommand(kThreadRoleGui, command);
      }
    }
  }
  mConnectEvent.Signal();
}

void TRewireSlaveDriver::ServeRequest() {
  TRewireSharedFile* shared = Shared();
  TAudioPlayer* player = CurrentPlayer();
  const bool settings = LoadByte(shared->mMasterSettingsValid) != 0;
  if (settings) {
    // One copy of the master's time, checked and used: the master may write
    // the file meanwhile, and a value read twice could pass its bound and
    // then be used changed.
    std::memcpy(&mTimeInfo, &shared->mTimeInfo, sizeof(TAudioTimeInfo));
    const TAudioTimeInfo& time = mTimeInfo;
    int32_t rate = mSampleRate;
    int32_t blockSize = mBlockSize;
    if ((time.mFlags & TAudioTimeInfo::kSampleRateValid) && time.mSampleRate > 0) {
      rate = time.mSampleRate;
    }
    if (time.mFlags & TAudioTimeInfo::kBlockSizeValid) {
      blockSize = std::clamp(time.mBlockSize, 1, TRewireSharedFile::kFramesPerChannel);
    }
    // A player builds its tables and buffers for new settings, which this
    // thread must not: the GUI role tells it between two blocks, and the
    // blocks until then keep the old ones (the player splits a larger
    // block). Without a command from the pool the next request tries again.
    if (rate != mSampleRate || blockSize != mBlockSize) {
      TThreadCommunicator* communicator = TThreadCommunicator::Instance();
      TCommand* command =
          player && communicator ? new TRewireSettingsCommand(this, mOpening.load(), rate, blockSize) : nullptr;
      if (command) {
        communicator->PostCommand(kThreadRoleGui, command);
      }
      if (command || !player) {
        mSampleRate = rate;
        mBlockSize = blockSize;
      }
    }
  }
  const int32_t requested = std::atomic_ref<int32_t>(shared->mRequestedFrames).load();
  const int32_t frames = std::clamp(requested, 0, mBlockSize);
  TAudioTimeInfo* info = settings ? &mTimeInfo : nullptr;
  ProcessPendingCommands();
  if (!player) {
    return;
  }
  const TAudioOutputChannels left = mBuffers.OutputsLeft();
  const TAudioOutputChannels right = mBuffers.OutputsRight();
  player->Process(mBuffers.InputsLeft(), mBuffers.InputsRight(), left, right, frames, info);
  for (int32_t pair = 0; pair < TRewireSharedFile::kPairs; ++pair) {
    if (!player->IsOutputPairActive(pair)) {
      StoreByte(shared->mPairActive[pair], 0);
      continue;
    }
    StoreByte(shared->mPairActive[pair], 1);
    ConvertFloatToFloat32Mono(left.mpChannels[pair], shared->mChannels[pair][0], frames);
    ConvertFloatToFloat32Mono(right.mpChannels[pair], shared->mChannels[pair][1], frames);
  }
}

void TRewireSlaveDriver::TellPlayerSettings(uint32_t opening, int32_t sampleRate, int32_t blockSize) {
  if (opening != mOpening.load() || !IsRunning()) {
    return;
  }
  // Between two of the slave's blocks: its thread waits for its role
  // until the player has its new settings.
  TScopedAudioRoleExclusion exclusion;
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetSampleRate(sampleRate);
    player->SetBlockSize(blockSize);
  }
}

// ---- TRewireSlaveDriverDisabledCommand

void TRewireSlaveDriverDisabledCommand::Execute() {
  TAudioIO* audio = TAudioIO::Instance();
  TAudioIOArchitecture* driver = audio ? audio->CurrentDriver() : nullptr;
  if (!driver || !driver->IsRunning()) {
    return;
  }
  const int answer = AskYesNo(
      ExpandProductMacros(TString(
          u"The ReWire Master has shut down or disconnected $MProductString.\nWould you like to disconnect "
          u"$MProductString from ReWire and use it as a standalone app?")),
      ExpandProductMacros(TString(u"Audio is disabled")), TString(kIcon));
  driver->Close();
  if (answer == 1) {
    audio->SetActiveDeviceType(audio->ActiveDeviceType());
  }
}

}  // namespace velmora
