#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/AudioDriver.h"
#include "audio_io/AudioIO.h"
#include "audio_io/AudioPlayer.h"
#include "audio_io/DummyAudioDriver.h"
#include "audio_io/RewireSlaveDriver.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadRole.h"
#include "support/TestText.h"

namespace velmora {

namespace AudioTest {

using VelmoraTest::Utf8;

// The test program's plug-in instance, started with the audio base.
int32_t InstanceIndex();

// Runs the function on a new thread of the test instance acting in the
// role (kThreadRoleNone: none) and waits for it.
void RunInRole(TThreadRole role, const std::function<void()>& function);

// The log's text so far.
std::string LogText();

// Records the boxes shown while it lives and answers questions with
// `answer` ("Yes", "No" or empty for no answer).
class TMessageRecorder {
 public:
  explicit TMessageRecorder(const char* answer = "No");
  ~TMessageRecorder();

  struct TBox {
    int mKind;
    std::string mText;
    std::string mCaption;
    std::string mIcon;
  };
  std::vector<TBox> mBoxes;
  std::string mAnswer;

  std::string Texts() const;
};

// A player that tells what it hears: the setters in order, and per block
// the frames, the record and the floating-point mode. Blocks allocate
// nothing.
class TRecordingPlayer : public TAudioPlayer {
 public:
  TRecordingPlayer() : TAudioPlayer(44100, 256) {}

  bool IsOutputPairActive(int32_t pair) override { return pair < 64 && mActivePairs[pair]; }

  // "inputs 1", "outputs 2", "rate 48000", "block 512" in order.
  std::vector<std::string> Calls() const;
  void ClearCalls();

  std::atomic<int> mBlocks{0};
  std::atomic<int> mLastFrames{-1};
  std::atomic<const TAudioTimeInfo*> mpLastInfo{nullptr};
  std::atomic<uint32_t> mLastMode{0};
  std::atomic<int> mLastOutputPairs{-1};
  std::atomic<int> mLastInputPairs{-1};
  // Every output channel gets this value in each block's frames.
  std::atomic<float> mOutputValue{0.0f};
  // The sum of every input sample of the last block.
  std::atomic<float> mInputSum{0.0f};
  bool mActivePairs[64] = {};
  bool mThrowInBlock = false;
  // Set in the block before it throws.
  uint32_t mModeToLeave = 0;
  // Signalled after each block.
  TThreadEvent mBlockDone;

 protected:
  void OnNumInputsChanged(int32_t pairs) override { Record("inputs", pairs); }
  void OnNumOutputsChanged(int32_t pairs) override { Record("outputs", pairs); }
  void OnSampleRateChanged(int32_t rate) override { Record("rate", rate); }
  void OnBlockSizeChanged(int32_t frames) override { Record("block", frames); }
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                    int32_t frames, TAudioTimeInfo* info) override;

 private:
  void Record(const char* what, int value);

  mutable TCriticalSection mCallsLock;
  std::vector<std::string> mCalls;
};

// A hardware driver of the tests: fixed devices, an opening that succeeds
// or fails as told, no thread.
class TFakeDriver : public TAudioIOArchitecture {
 public:
  TFakeDriver(int32_t type, const char* name, std::vector<std::string> inputs, std::vector<std::string> outputs);

  void Idle() override { ++mIdleCount; }
  int32_t ArchitectureType() const override { return mType; }
  TString Name() const override { return mName; }
  int32_t NumInputPairs() const override { return mInputPairs; }
  int32_t NumOutputPairs() const override { return mOutputPairs; }
  void EnumerateDevices() override;
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;

  int32_t mType;
  TString mName;
  std::vector<std::string> mInputs;
  std::vector<std::string> mOutputs;
  int32_t mInputPairs = 1;
  int32_t mOutputPairs = 1;
  int32_t mOpenResult = 0;
  // Results for the next openings, used before mOpenResult.
  std::vector<int32_t> mOpenResults;
  int mOpenCount = 0;
  std::vector<std::pair<int32_t, int32_t>> mOpenedDevices;  // input, output index at each opening
  int mIdleCount = 0;
  // Runs inside every opening.
  std::function<void()> mOnOpen;
};

// A clock the test moves by hand; a thread restarting it says so, so that
// the test moves it only afterwards.
class TManualDriverClock : public TAudioDriverClock {
 public:
  void Restart() override {
    mStart = mNow.load();
    mRestarted.Signal();
  }
  float ElapsedMs() override { return mNow.load() - mStart.load(); }
  std::atomic<float> mNow{0.0f};
  std::atomic<float> mStart{0.0f};
  TThreadEvent mRestarted;
};

// Makes the audio I/O singleton in a mode for a test and takes it down
// afterwards, as the start-up and shut-down hooks would.
class TAudioIOScope {
 public:
  explicit TAudioIOScope(int32_t mode = 4, THardwareAudioDriverFactory factory = nullptr);
  ~TAudioIOScope();
  TAudioIO& Audio() { return *TAudioIO::Instance(); }
};

// How long a test waits for the ReWire slave's thread.
constexpr int kSlaveWaitMs = 10000;

// The bridge on the master's side, as the driver expects it: it makes the
// shared file and the connect event, opens the slave's events once the
// slave attached, and asks for blocks.
class TFakeMaster {
 public:
  explicit TFakeMaster(int64_t size = TRewireSharedFile::kBytes, int32_t version = TRewireSharedFile::kVersion,
                       bool withConnectEvent = true);
  ~TFakeMaster();
  TFakeMaster(const TFakeMaster&) = delete;
  TFakeMaster& operator=(const TFakeMaster&) = delete;

  TRewireSharedFile& File() { return *static_cast<TRewireSharedFile*>(mMapping.Data()); }

  // After the slave opened: waits until its thread attached.
  bool WaitForSlave();
  bool Request(int32_t frames);
  void SetSettings(int32_t rate, int32_t blockSize);

  TMemoryMappedFile mMapping;
  TNamedEvent mConnect;
  TNamedEvent mFillRequest;
  TNamedEvent mFillCompleted;
};

// Records the kinds of the notifications of a bang, delivered directly.
class TNotificationRecorder : public TObserver {
 public:
  explicit TNotificationRecorder(TObservable& source);
  ~TNotificationRecorder() override;
  void Heard(TObservable* source, TNotificationKind kind);
  std::vector<int> mKinds;

 private:
  TObservable& mSource;
};

}  // namespace AudioTest

}  // namespace velmora
