/*
 * Stands in for audio hardware: a thread follows a clock and has the player render a block
 * whenever a block's worth of time has passed, and the output is not sent anywhere. Opening sizes
 * the buffers and informs the player before the thread starts. The block size and buffers are
 * shared with that thread, so the methods that change them stop it first.
 */
#include "audio_io/DummyAudioDriver.h"

#include <cstdio>

#include "foundation/system/Log.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

constexpr char kDummyTopic[] = "DummyAudioDevice";
constexpr int32_t kSmallestBlockSize = 8192;

// Channels are counted from 1: pair 0 is "1 + 2", pair 3 is "7 + 8".
TString ChannelPairName(int32_t pair) {
  char name[32];
  snprintf(name, sizeof(name), "%d + %d", 2 * pair + 1, 2 * pair + 2);
  return TString(name);
}

}  // namespace

TDummyAudioArchitecture::TDummyAudioArchitecture() = default;

TDummyAudioArchitecture::~TDummyAudioArchitecture() {
  // The clock thread must not outlive the driver it renders with.
  StopClock();
}

// Null goes back to the driver's own clock. The pointer alone is kept, so a given clock must live
// as long as the thread may read it.
void TDummyAudioArchitecture::SetClock(TAudioDriverClock* clock) { mpClock = clock ? clock : &mOwnClock; }

TString TDummyAudioArchitecture::InputPairName(int32_t pair) { return ChannelPairName(pair); }
TString TDummyAudioArchitecture::OutputPairName(int32_t pair) { return ChannelPairName(pair); }

// The device index encodes the width: entry 0 is "2 Channels" and one pair, entry 3 is "8
// Channels" and four. EnumerateDevices must keep its list in this order.
int32_t TDummyAudioArchitecture::NumInputPairs() const {
  return mInputDeviceIndex == -1 ? 0 : mInputDeviceIndex + 1;
}

int32_t TDummyAudioArchitecture::NumOutputPairs() const { return mOutputDeviceIndex + 1; }

void TDummyAudioArchitecture::EnumerateDevices() {
  mInputDeviceNames.ReleaseAll();
  mOutputDeviceNames.ReleaseAll();
  char name[32];
  for (int32_t channels = 2; channels <= 64; channels += 2) {
    snprintf(name, sizeof(name), "%d Channels", channels);
    if (channels <= 32) {
      mInputDeviceNames.Append(TString(name));
    }
    mOutputDeviceNames.Append(TString(name));
  }
}

void TDummyAudioArchitecture::UpdateBlockSize() {
  int32_t frames = int32_t(double(mSampleRate) * double(mBufferLength) * 0.001 + 0.5);
  // Rounds down to a multiple of 256, then applies the minimum: at 48000 Hz, 500 ms are 24000
  // frames and become 23808, while 100 ms end at 8192.
  frames = frames / 256 * 256;
  if (frames < kSmallestBlockSize) {
    frames = kSmallestBlockSize;
  }
  if (frames != mBlockSize) {
    TLog::Log(kDummyTopic, "Using MaxProcessingBlockSize: %d", frames);
    mBlockSize = frames;
    if (TAudioPlayer* player = CurrentPlayer()) {
      player->SetBlockSize(frames);
    }
  }
}

void TDummyAudioArchitecture::SizeBuffers() {
  // Both sides hold the whole block, however large the rate and buffer
  // length make it.
  mBuffers.SetOutputs(NumOutputPairs(), mBlockSize);
  mBuffers.SetInputs(mInputDeviceIndex == -1 ? 0 : NumInputPairs(), mBlockSize);
}

int32_t TDummyAudioArchitecture::OpenDevice(int32_t sampleRate) {
  // A clock still running would render the player from a second thread.
  StopClock();
  mOpen = false;
  mRunning = false;
  mSampleRate = sampleRate;
  TLog::Log(kDummyTopic, "Initializing...");
  UpdateBlockSize();
  SizeBuffers();
  // The player learns the layout, rate and block size before the thread can call Process.
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetNumInputs(NumInputPairs());
    player->SetNumOutputs(NumOutputPairs());
    player->SetSampleRate(mSampleRate);
    player->SetBlockSize(mBlockSize);
  }
  if (!StartClock()) {
    CloseDevice();
    return 1;
  }
  TLog::Log(kDummyTopic, "Up and running");
  mOpen = true;
  return 0;
}

void TDummyAudioArchitecture::CloseDevice() {
  StopClock();
  mOpen = false;
}

void TDummyAudioArchitecture::SetBufferLength(float milliseconds) {
  mBufferLength = milliseconds;
  // Remembered before StopClock clears the flag.
  const bool ran = mRunning.load();
  StopClock();
  UpdateBlockSize();
  if (mOpen) {
    SizeBuffers();
  }
  // Only a clock that ran starts again: a closed driver renders nothing.
  if (ran) {
    StartClock();
  }
}

bool TDummyAudioArchitecture::StartClock() {
  if (!mRunning) {
    mRunning = mThread.Start(&ClockThread, this);
  }
  return mRunning;
}

void TDummyAudioArchitecture::StopClock() {
  if (!mRunning) {
    return;
  }
  TLog::Log(kDummyTopic, "Stop Polling...");
  // The signal ends the thread's wait early, so it sees the request to stop without delay.
  mThread.Stop([this] { mWakeEvent.Signal(); }, kDummyTopic, "Timeout while waiting for DummyAudio to shut down!!");
  mRunning = false;
}

uint32_t TDummyAudioArchitecture::ClockThread(void* data) {
  static_cast<TDummyAudioArchitecture*>(data)->RunClock();
  return 0;
}

void TDummyAudioArchitecture::RunClock() {
  mpClock->Restart();
  mRenderedFrames = 0;
  const double framesPerMs = double(mSampleRate) * 0.001;
  while (mThread.KeepRunning()) {
    // Due frames come from the whole time since the restart, so rounding errors do not add up. At
    // 48000 Hz with blocks of 8192, 170 ms give 8160 frames and nothing happens; 171 ms give 8208
    // and a block is rendered. A backlog is worked off one block per pass.
    const int64_t due = int64_t(double(mpClock->ElapsedMs()) * framesPerMs) - mRenderedFrames.load();
    if (due >= mBlockSize) {
      RenderBlock();
    }
    mWakeEvent.Wait(1);
  }
}

void TDummyAudioArchitecture::RenderBlock() {
  ProcessPendingCommands();
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->Process(mBuffers.InputsLeft(), mBuffers.InputsRight(), mBuffers.OutputsLeft(),
                    mBuffers.OutputsRight(), mBlockSize, nullptr);
  }
  // Counted without a player too, or the missed time would be rendered in a burst once one
  // appears.
  mRenderedFrames += mBlockSize;
}

}  // namespace velmora
