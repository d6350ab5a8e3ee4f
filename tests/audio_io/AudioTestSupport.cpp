#include "audio_io/AudioTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstring>
#include <optional>
#include <thread>

#include "audio_io/AudioBase.h"
#include "document/nodes/DocumentNode.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

int32_t gInstanceIndex = -1;

// The connection of these tests is private to this process, so that runs
// side by side never meet in the shared-memory folder.
TRewireConnectionNames gTestNames;

// One running foundation and document core for the whole program; the main
// thread is the instance's GUI thread.
class TAudioEnvironment : public ::testing::Environment {
 public:
  // The steps build on each other: the context needs the instance's index, and the system starts
  // inside that context. TearDown undoes them in reverse, so a step added here needs its
  // counterpart at the mirrored place there.
  void SetUp() override {
    gInstanceIndex = CreateInstanceGlobals();
    mContext.emplace(gInstanceIndex);
    InitSystem();
    InitializeAudioBase();
    RegisterDocumentCoreClasses();
    // Process 4242, for example, gets a shared file name ending in -test-4242.dat.
    const std::string suffix = std::to_string(getpid());
    gTestNames.mSharedFile = TString(("/PipeMemory-VMS_AS-IPC-test-" + suffix + ".dat").c_str());
    gTestNames.mConnectEvent = TString(("VMS_AS-IPC_Connect-test-" + suffix).c_str());
    gTestNames.mFillRequestEvent = TString(("VMS_AS-IPC_BufferFillRequest-test-" + suffix).c_str());
    gTestNames.mFillCompletedEvent = TString(("VMS_AS-IPC_BufferFillCompleted-test-" + suffix).c_str());
    SetRewireConnectionNames(&gTestNames);
  }
  void TearDown() override {
    SetRewireConnectionNames(nullptr);
    UnregisterDocumentCoreClasses();
    ShutdownAudioBase();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(gInstanceIndex);
  }

 private:
  std::optional<TScopedInstanceContext> mContext;
};

// Registered during static initialisation, before the tests run; the test framework owns the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAudioEnvironment);

// The hook is a plain function and finds its recorder here. Only one recorder may live at a time:
// a second would take over the pointer, and its destructor would clear it for both.
AudioTest::TMessageRecorder* gRecorder = nullptr;

TString RecordingBox(TMessageKind kind, const TString& text, const TString& caption, const TStringList& buttons,
                     const TString& icon) {
  gRecorder->mBoxes.push_back({kind, Utf8(text), Utf8(caption), Utf8(icon)});
  // The answer must equal a button's text exactly. Given Yes and No, the answer No returns No;
  // given a lone OK, nothing matches and the first button is returned.
  for (const TString& button : buttons) {
    if (Utf8(button) == gRecorder->mAnswer) {
      return button;
    }
  }
  return buttons.IsEmpty() ? TString() : buttons[0];
}

}  // namespace

namespace AudioTest {

int32_t InstanceIndex() { return gInstanceIndex; }

void RunInRole(TThreadRole role, const std::function<void()>& function) {
  std::thread thread([&] {
    // The thread enters the instance before it takes the role. The join keeps the captured
    // references valid; an exception leaving the function would end the program.
    TScopedInstanceContext context(gInstanceIndex);
    TScopedThreadRole scopedRole(role);
    function();
  });
  thread.join();
}

std::string LogText() {
  TLog* log = TLog::Instance();
  return log ? VelmoraTest::ReadFileText(Utf8(log->FileName())) : std::string();
}

// ---- TMessageRecorder

TMessageRecorder::TMessageRecorder(const char* answer) : mAnswer(answer) {
  // Set before the hook and cleared after it in the destructor, so that a box shown in between
  // finds a recorder.
  gRecorder = this;
  SetMessageBoxHook(&RecordingBox);
}

TMessageRecorder::~TMessageRecorder() {
  SetMessageBoxHook(nullptr);
  gRecorder = nullptr;
}

std::string TMessageRecorder::Texts() const {
  std::string texts;
  for (const TBox& box : mBoxes) {
    texts += box.mText + "\n";
  }
  return texts;
}

// ---- TRecordingPlayer

void TRecordingPlayer::Record(const char* what, int value) {
  TScopedLock lock(mCallsLock);
  mCalls.push_back(std::string(what) + " " + std::to_string(value));
}

std::vector<std::string> TRecordingPlayer::Calls() const {
  // The copy is made under the lock, so a test can compare it while another thread still records.
  TScopedLock lock(mCallsLock);
  return mCalls;
}

void TRecordingPlayer::ClearCalls() {
  TScopedLock lock(mCallsLock);
  mCalls.clear();
}

void TRecordingPlayer::ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                                    const TAudioOutputChannels& outputsLeft,
                                    const TAudioOutputChannels& outputsRight, int32_t frames,
                                    TAudioTimeInfo* info) {
  mLastMode = _mm_getcsr();
  mLastFrames = frames;
  mpLastInfo = info;
  mLastInputPairs = inputsLeft.mCount < inputsRight.mCount ? inputsLeft.mCount : inputsRight.mCount;
  mLastOutputPairs = outputsLeft.mCount < outputsRight.mCount ? outputsLeft.mCount : outputsRight.mCount;
  float inputSum = 0.0f;
  // Inputs are summed before the outputs are written, because a test may pass the same samples for
  // both. The sum is published once, when complete.
  for (const TAudioInputChannels* list : {&inputsLeft, &inputsRight}) {
    for (int32_t pair = 0; pair < list->mCount; ++pair) {
      for (int32_t i = 0; i < frames; ++i) {
        inputSum += list->mpChannels[pair][i];
      }
    }
  }
  mInputSum = inputSum;
  const float value = mOutputValue.load();
  for (const TAudioOutputChannels* list : {&outputsLeft, &outputsRight}) {
    for (int32_t pair = 0; pair < list->mCount; ++pair) {
      for (int32_t i = 0; i < frames; ++i) {
        list->mpChannels[pair][i] = value;
      }
    }
  }
  // Counted before the signal, so a waiter that wakes sees the new count, and before the throw, so
  // a throwing block counts too.
  ++mBlocks;
  mBlockDone.Signal();
  if (mThrowInBlock) {
    _mm_setcsr(mModeToLeave);
    throw 42;
  }
}

// ---- TFakeDriver

TFakeDriver::TFakeDriver(int32_t type, const char* name, std::vector<std::string> inputs,
                         std::vector<std::string> outputs)
    : mType(type), mName(name), mInputs(std::move(inputs)), mOutputs(std::move(outputs)) {}

void TFakeDriver::EnumerateDevices() {
  // Emptied first, so that enumerating again does not double the names.
  mInputDeviceNames.ReleaseAll();
  mOutputDeviceNames.ReleaseAll();
  for (const std::string& input : mInputs) mInputDeviceNames.Append(TString(input.c_str()));
  for (const std::string& output : mOutputs) mOutputDeviceNames.Append(TString(output.c_str()));
}

int32_t TFakeDriver::OpenDevice(int32_t sampleRate) {
  ++mOpenCount;
  // Runs before the device indices and the result are read, so the hook can still change them for
  // this opening.
  if (mOnOpen) {
    mOnOpen();
  }
  mOpenedDevices.emplace_back(mInputDeviceIndex, mOutputDeviceIndex);
  int32_t result = mOpenResult;
  // With 3 and 0 queued and mOpenResult at 7, successive openings return 3, 0, 7 and 7 again.
  if (!mOpenResults.empty()) {
    result = mOpenResults.front();
    mOpenResults.erase(mOpenResults.begin());
  }
  // A failed opening is still counted and listed, but leaves the rate and the open and running
  // flags as they were.
  if (result != 0) {
    return result;
  }
  mSampleRate = sampleRate;
  mOpen = true;
  mRunning = true;
  return 0;
}

void TFakeDriver::CloseDevice() {
  mOpen = false;
  mRunning = false;
}

// ---- TAudioIOScope

TAudioIOScope::TAudioIOScope(int32_t mode, THardwareAudioDriverFactory factory) {
  // Mode and factory are set first so that they are in place when Create makes the singleton.
  SetAudioLayerMode(mode);
  SetHardwareAudioDriverFactory(factory);
  TAudioIO::Create(false);
}

TAudioIOScope::~TAudioIOScope() {
  // The singleton may already be gone when the scope ends. The factory and mode then return to the
  // constructor's default arguments.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->Shutdown();
  }
  TAudioIO::Destroy();
  SetHardwareAudioDriverFactory(nullptr);
  SetAudioLayerMode(4);
}

// ---- TNotificationRecorder

TFakeMaster::TFakeMaster(int64_t size, int32_t version, bool withConnectEvent)
    : mMapping(RewireConnectionNames().mSharedFile) {
  DeleteMappingFile(RewireConnectionNames().mSharedFile);
  EXPECT_TRUE(mMapping.Create(TMemoryMappedFile::kReadWrite, size));
  auto* bytes = static_cast<uint8_t*>(mMapping.Data());
  // The version fills the first four bytes and the active mark the fifth. Both are written before
  // the connect event is created, so the event never announces an unmarked file.
  std::memcpy(bytes, &version, sizeof(version));
  bytes[4] = 1;  // master active
  if (withConnectEvent) {
    EXPECT_TRUE(mConnect.Create(RewireConnectionNames().mConnectEvent));
  }
}

TFakeMaster::~TFakeMaster() {
  mMapping.Unmap();
  DeleteMappingFile(RewireConnectionNames().mSharedFile);
}

bool TFakeMaster::WaitForSlave() {
  // The order matters: the slave's two events are opened only after the connect event came, and a
  // timeout returns false without trying them.
  return mConnect.Wait(kSlaveWaitMs) && mFillRequest.Open(RewireConnectionNames().mFillRequestEvent) &&
         mFillCompleted.Open(RewireConnectionNames().mFillCompletedEvent);
}

bool TFakeMaster::Request(int32_t frames) {
  // The frame count must be in the file before the signal wakes the slave. WaitForSlave has to
  // succeed first, since it opens both events used here.
  File().mRequestedFrames = frames;
  mFillRequest.Signal();
  return mFillCompleted.Wait(kSlaveWaitMs);
}

void TFakeMaster::SetSettings(int32_t rate, int32_t blockSize) {
  File().mMasterSettingsValid = 1;
  // Assigned rather than combined, so flags from earlier settings are dropped.
  File().mTimeInfo.mFlags =
      TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kBlockSizeValid | TAudioTimeInfo::kTempoValid;
  File().mTimeInfo.mSampleRate = rate;
  File().mTimeInfo.mBlockSize = blockSize;
  File().mTimeInfo.mTempo = 133.0f;
}

TNotificationRecorder::TNotificationRecorder(TObservable& source) : TObserver(kThreadRoleGui), mSource(source) {
  AddReference();  // lives on the stack
  mSource.AddObserver(this, &TNotificationRecorder::Heard, kDeliverDirect);
  // Drops whatever arrived while the observer was being added, so a test sees only later
  // notifications.
  mKinds.clear();
}

// The source is held by reference and used here, so it must outlive the recorder.
TNotificationRecorder::~TNotificationRecorder() { mSource.RemoveObserver(this, &TNotificationRecorder::Heard); }

void TNotificationRecorder::Heard(TObservable*, TNotificationKind kind) { mKinds.push_back(kind); }

}  // namespace AudioTest

}  // namespace velmora
