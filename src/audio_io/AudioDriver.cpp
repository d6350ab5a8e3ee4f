/*
 * Gives audio drivers their shared groundwork: zeroed channel buffers with matching pointer lists,
 * a render thread with a bounded stop, and the steps for opening, closing and switching devices.
 * Concrete drivers supply OpenDevice and CloseDevice, which Reopen and Close wrap in before and
 * after notifications sent through the audio I/O singleton. SwitchDevice builds on both and works
 * from the stored sample rate and device indices.
 */
#include "audio_io/AudioDriver.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "audio_io/AudioIO.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

constexpr float kCloseWaitMs = 1000.0f;
constexpr int kStopWaitMs = 2000;

// "Line 3 + 4": the device's name with the pair's channel numbers.
TString DevicePairName(const TStringList& devices, int32_t device, int32_t pairCount, int32_t pair) {
  // A device index outside the list, such as -1, gives an empty name, to which the channel numbers
  // are still added. Pairs count from 0 and channels from 1, so pair 1 becomes 2 * 1 + 1 = 3 and 2
  // * 1 + 2 = 4.
  TString name = device >= 0 && device < devices.Count() ? devices[device] : TString();
  if (pairCount > 1) {
    char numbers[48];
    snprintf(numbers, sizeof(numbers), " %d + %d", 2 * pair + 1, 2 * pair + 2);
    name += TString(numbers);
  }
  return name;
}

TString PairStatus(bool open) {
  return ExpandProductMacros(open ? TString(u"N/A") : TString(u"Not Initialized"));
}

}  // namespace

// ---- TAudioDriverBuffers

void TAudioDriverBuffers::Resize(TArray<TChannel>* channels, TArray<float*>* pointers, int32_t pairs,
                                 int32_t frames, int32_t& storedFrames) {
  // Either count at zero or below clears both, so storedFrames ends as 0 whenever there are no
  // channels.
  if (pairs <= 0 || frames <= 0) {
    pairs = 0;
    frames = 0;
  }
  for (int side = 0; side < 2; ++side) {
    channels[side].SetSize(pairs);
    pointers[side].SetSize(pairs);
    for (int32_t pair = 0; pair < pairs; ++pair) {
      TChannel& channel = channels[side][pair];
      channel.SetSize(frames);
      std::memset(channel.Data(), 0, sizeof(float) * size_t(frames));
      // Taken after SetSize, which may move the samples; pointers from before a resize must not be
      // kept.
      pointers[side][pair] = channel.Data();
    }
  }
  storedFrames = frames;
}

void TAudioDriverBuffers::SetInputs(int32_t pairs, int32_t frames) {
  Resize(mInputs, mInputPointers, pairs, frames, mInputFrames);
}

void TAudioDriverBuffers::SetOutputs(int32_t pairs, int32_t frames) {
  Resize(mOutputs, mOutputPointers, pairs, frames, mOutputFrames);
}

void TAudioDriverBuffers::Clear() {
  for (TArray<TChannel>* channels : {mInputs, mOutputs}) {
    for (int side = 0; side < 2; ++side) {
      for (TChannel& channel : channels[side]) {
        std::memset(channel.Data(), 0, sizeof(float) * size_t(channel.Size()));
      }
    }
  }
}

// ---- TAudioDriverThread

bool TAudioDriverThread::Start(TThreadFunction function, void* data) {
  // Set before the thread exists, because the new thread may test KeepRunning at once and would
  // end early if the flag came later.
  mKeepRunning = true;
  mThread = StartThread(function, data, kThreadRoleAudio, kThreadPriorityTimeCritical);
  if (mThread == 0) {
    mKeepRunning = false;
  }
  return mThread != 0;
}

void TAudioDriverThread::WaitForEnd(const char* topic, const char* timeoutText) {
  if (!WaitForThreadEnd(mThread, kStopWaitMs)) {
    TLog::Log(topic, "%s", timeoutText);
  }
  mThread = 0;
  mKeepRunning = false;
}

// ---- TAudioIOArchitecture

TAudioPlayer* TAudioIOArchitecture::CurrentPlayer() {
  TAudioIO* audio = TAudioIO::Instance();
  return audio ? audio->CurrentPlayer() : nullptr;
}

void TAudioIOArchitecture::NotifyDeviceChange(TNotificationKind kind) {
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().Notify(kind);
  }
}

TString TAudioIOArchitecture::InputPairName(int32_t pair) {
  return DevicePairName(mInputDeviceNames, mInputDeviceIndex, NumInputPairs(), pair);
}

TString TAudioIOArchitecture::OutputPairName(int32_t pair) {
  return DevicePairName(mOutputDeviceNames, mOutputDeviceIndex, NumOutputPairs(), pair);
}

TString TAudioIOArchitecture::InputPairNameOrStatus(int32_t pair) {
  if (IsOpen() && pair >= 0 && pair < NumInputPairs()) {
    return InputPairName(pair);
  }
  return PairStatus(IsOpen());
}

TString TAudioIOArchitecture::OutputPairNameOrStatus(int32_t pair) {
  if (IsOpen() && pair >= 0 && pair < NumOutputPairs()) {
    return OutputPairName(pair);
  }
  return PairStatus(IsOpen());
}

int32_t TAudioIOArchitecture::Reopen(int32_t sampleRate) {
  NotifyDeviceChange(kNotifyBeforeChange);
  // Uses CloseDevice rather than Close, so observers get one before and one after notification for
  // the whole change, even when opening fails.
  if (IsOpen()) {
    CloseDevice();
  }
  int32_t result = 0;
  // Without output devices nothing is opened and the result is still 0, so success here does not
  // prove that IsOpen holds.
  if (NumOutputDevices() <= 0) {
    mSampleRate = sampleRate;
  } else {
    result = OpenDevice(sampleRate);
  }
  NotifyDeviceChange(kNotifyAfterChange);
  return result;
}

void TAudioIOArchitecture::Close() {
  if (!IsOpen()) {
    return;
  }
  NotifyDeviceChange(kNotifyBeforeChange);
  CloseDevice();
  if (TThreadManager* threads = TThreadManager::Instance()) {
    const TMillisecondTimer waited;
    // A block still rendering gets up to 1000 ms to finish; after that the closing notification
    // goes out regardless.
    while (threads->IsRoleActive(kThreadRoleAudio) && waited.ElapsedMs() <= kCloseWaitMs) {
      std::this_thread::yield();
    }
  }
  NotifyDeviceChange(kNotifyAfterChange);
}

int32_t TAudioIOArchitecture::SwitchDevice(int32_t inputIndex, int32_t outputIndex) {
  // Must be read before Close, after which the driver no longer counts as running. The setups are
  // taken at the same point and given back only once Reopen has succeeded.
  const bool ran = IsRunning();
  TAudioSetupList inputSetup;
  TAudioSetupList outputSetup;
  if (ran) {
    inputSetup = SaveInputSetup();
    outputSetup = SaveOutputSetup();
  }
  Close();
  mInputDeviceIndex = inputIndex;
  mOutputDeviceIndex = outputIndex;
  // With both at -1 the driver stays closed, the indices are kept, and the call counts as success.
  if (inputIndex == -1 && outputIndex == -1) {
    return 0;
  }
  const int32_t result = Reopen(SampleRate());
  if (result == 0 && ran) {
    RestoreInputSetup(inputSetup);
    RestoreOutputSetup(outputSetup);
  }
  return result;
}

void TAudioIOArchitecture::SetBufferLengthNotified(float milliseconds) {
  TAudioIO* audio = TAudioIO::Instance();
  if (audio) {
    audio->LatencyChangeObservable().Notify(kNotifyBeforeChange);
  }
  SetBufferLength(milliseconds);
  if (audio) {
    audio->LatencyChangeObservable().Notify(kNotifyAfterChange);
  }
}

}  // namespace velmora
