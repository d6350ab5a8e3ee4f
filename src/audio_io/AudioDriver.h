#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioPlayer.h"
#include "foundation/memory/Allocators.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/Thread.h"

namespace velmora {

class TAudioIO;

// One entry of a driver's channel setup, which callers take before they
// close a running driver for a while and give back after reopening it.
struct TAudioSetupEntry {
  TStringList mChannels;
  TString mName;
};
using TAudioSetupList = TList<TAudioSetupEntry>;

// The buffers of a driver that owns its audio: per stereo pair a left and a
// right channel of 32-byte aligned floats, and the channel lists of a block
// pointing at them. Sized while no block runs.
class TAudioDriverBuffers {
 public:
  using TChannel = TArray<float, TAlignedAllocator<float, 32>>;

  // pairs x frames zeroed floats per side; 0 pairs (or frames) frees.
  void SetInputs(int32_t pairs, int32_t frames);
  void SetOutputs(int32_t pairs, int32_t frames);

  TAudioInputChannels InputsLeft() const { return {mInputPointers[0].Data(), mInputPointers[0].Size()}; }
  TAudioInputChannels InputsRight() const { return {mInputPointers[1].Data(), mInputPointers[1].Size()}; }
  TAudioOutputChannels OutputsLeft() const { return {mOutputPointers[0].Data(), mOutputPointers[0].Size()}; }
  TAudioOutputChannels OutputsRight() const { return {mOutputPointers[1].Data(), mOutputPointers[1].Size()}; }

  // Zeroes every channel; the sizes stay.
  void Clear();
  // The writable input channel of the first pair (side 0 left, 1 right);
  // null without inputs.
  float* FirstInput(int side) { return mInputPointers[side].IsEmpty() ? nullptr : mInputPointers[side][0]; }

  // Frames each channel holds (0 without channels).
  int32_t InputFrames() const { return mInputFrames; }
  int32_t OutputFrames() const { return mOutputFrames; }

 private:
  static void Resize(TArray<TChannel>* channels, TArray<float*>* pointers, int32_t pairs, int32_t frames,
                     int32_t& storedFrames);

  TArray<TChannel> mInputs[2];
  TArray<TChannel> mOutputs[2];
  TArray<float*> mInputPointers[2];
  TArray<float*> mOutputPointers[2];
  int32_t mInputFrames = 0;
  int32_t mOutputFrames = 0;
};

// The thread of a driver that renders on its own: started in the Audio role
// at time-critical priority, asked to stop by clearing its keep-running
// flag and waking it, and waited for at most 2000 ms.
class TAudioDriverThread {
 public:
  bool Start(TThreadFunction function, void* data);
  bool KeepRunning() const { return mKeepRunning.load(); }
  // `wake` gets the thread out of its wait; `topic` and `timeoutText` log a
  // thread that does not end in time (it is abandoned then).
  template <typename TWake>
  void Stop(TWake wake, const char* topic, const char* timeoutText) {
    mKeepRunning = false;
    wake();
    WaitForEnd(topic, timeoutText);
  }

 private:
  void WaitForEnd(const char* topic, const char* timeoutText);

  std::atomic<bool> mKeepRunning{false};
  TThreadId mThread = 0;
};

// The abstract audio driver: the devices it can open and the selected ones,
// the rate, block size and buffer length, whether it is open and whether
// its processing runs, and the names of its stereo pairs. The audio I/O
// singleton owns the drivers and opens and closes them through Reopen and
// Close; drivers render only through the current player's Process.
class TAudioIOArchitecture : public TReferenceCountable {
 public:
  enum : int32_t {
    kDirectSoundType = 0,
    kAsioType = 1,
    kDummyType = 2,
    kRewireSlaveType = -1,
    kPluginHostSlaveType = -2
  };

  TAudioIOArchitecture() = default;
  ~TAudioIOArchitecture() override = default;

  // ---- operations every driver may override

  // Called on every listed driver from the audio I/O's idle tick.
  virtual void Idle() {}
  virtual bool CanUseSampleRate(int32_t rate) { return rate >= 22050; }
  virtual float OutputBufferLatencyMs() { return mBufferLength; }
  virtual float OutputLatencyMs() { return OutputBufferLatencyMs(); }
  virtual float InputBufferLatencyMs() { return OutputBufferLatencyMs(); }
  virtual float InputLatencyMs() { return InputBufferLatencyMs(); }
  // The selected device's name, with the channel numbers ("Line 3 + 4")
  // when the driver has more than one pair.
  virtual TString InputPairName(int32_t pair);
  virtual TString OutputPairName(int32_t pair);
  virtual TAudioSetupList SaveInputSetup() { return TAudioSetupList(); }
  virtual void RestoreInputSetup(const TAudioSetupList& setup) {}
  virtual TAudioSetupList SaveOutputSetup() { return TAudioSetupList(); }
  virtual void RestoreOutputSetup(const TAudioSetupList& setup) {}
  virtual void OpenControlPanel() {}
  // Closes, selects both devices and reopens (not when both are -1); a
  // driver that ran gets its setups back. 0 on success.
  virtual int32_t SwitchDevice(int32_t inputIndex, int32_t outputIndex);

  virtual int32_t ArchitectureType() const = 0;
  virtual TString Name() const = 0;
  virtual int32_t NumInputPairs() const = 0;
  virtual int32_t NumOutputPairs() const = 0;
  // Refills both device name lists.
  virtual void EnumerateDevices() = 0;
  // 0 on success, else an error code; the driver is then closed.
  virtual int32_t OpenDevice(int32_t sampleRate) = 0;
  virtual void CloseDevice() = 0;
  virtual void SetBufferLength(float milliseconds) {}

  // ---- state

  bool IsOpen() const { return mOpen.load(); }
  bool IsRunning() const { return mOpen.load() && mRunning.load(); }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BlockSize() const { return mBlockSize; }
  float BufferLength() const { return mBufferLength; }
  int32_t NumberOfBuffers() const { return mNumberOfBuffers; }
  bool TransportSyncsEnabled() const { return mTransportSyncs; }
  int32_t InputDeviceIndex() const { return mInputDeviceIndex; }
  int32_t OutputDeviceIndex() const { return mOutputDeviceIndex; }

  // The caller keeps the index in range.
  const TString& InputDeviceName(int32_t index) const { return mInputDeviceNames[index]; }
  const TString& OutputDeviceName(int32_t index) const { return mOutputDeviceNames[index]; }
  int32_t NumInputDevices() const { return mInputDeviceNames.Count(); }
  int32_t NumOutputDevices() const { return mOutputDeviceNames.Count(); }

  // The pair's name while open and in range, else "N/A" (open) or
  // "Not Initialized" (closed).
  TString InputPairNameOrStatus(int32_t pair);
  TString OutputPairNameOrStatus(int32_t pair);

  // The settings the preferences keep; stored only, applied at the next
  // opening.
  void StoreSampleRate(int32_t rate) { mSampleRate = rate; }
  void StoreBufferLength(float milliseconds) { mBufferLength = milliseconds; }
  void StoreNumberOfBuffers(int32_t count) { mNumberOfBuffers = count; }
  void StoreTransportSyncs(bool enabled) { mTransportSyncs = enabled; }
  void StoreInputDeviceIndex(int32_t index) { mInputDeviceIndex = index; }
  void StoreOutputDeviceIndex(int32_t index) { mOutputDeviceIndex = index; }

  // ---- opening and closing, between the device-change notifications

  // Closes when open, then opens at the rate; a driver without output
  // devices only stores the rate. 0 on success.
  int32_t Reopen(int32_t sampleRate);
  int32_t ReopenAtCurrentRate() { return Reopen(SampleRate()); }
  // Closes an open driver and waits (spinning, at most 1000 ms) until no
  // thread holds the Audio role, so that a block in flight ends first.
  void Close();
  // SetBufferLength between the latency-change notifications.
  void SetBufferLengthNotified(float milliseconds);

 protected:
  // The audio I/O singleton's current player, null without the singleton.
  static TAudioPlayer* CurrentPlayer();
  static void NotifyDeviceChange(TNotificationKind kind);

  TStringList mInputDeviceNames;
  TStringList mOutputDeviceNames;
  int32_t mInputDeviceIndex = -1;
  int32_t mOutputDeviceIndex = 0;
  int32_t mSampleRate = 44100;
  int32_t mBlockSize = 256;
  float mBufferLength = 35.0f;
  int32_t mNumberOfBuffers = 1;
  bool mTransportSyncs = false;
  // Read by other threads while a driver thread runs.
  std::atomic<bool> mOpen{false};
  std::atomic<bool> mRunning{false};
};

}  // namespace velmora
