#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_io/AudioDriver.h"
#include "audio_io/AudioIO.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// Result codes of the ASIO driver interface.
enum : int32_t { kAsioOk = 0, kAsioNoClock = -995, kAsioNotPresent = -1000 };

// What a started ASIO driver reports of itself: zero until one started.
struct TAsioState {
  // The driver's own error text, at most 123 characters.
  std::string mErrorMessage;
  int32_t mInputChannels = 0;
  int32_t mOutputChannels = 0;
  int32_t mBufferFrames = 0;
  int32_t mInputLatencyFrames = 0;
  int32_t mOutputLatencyFrames = 0;
  // Inputs first, then outputs; at most 32 characters each.
  std::vector<std::string> mChannelNames;
};

// The installed ASIO drivers and the calls into the loaded one. No ASIO
// driver exists on this system: the system's list is empty and every call
// answers that no driver is present.
class TAsioDriverList {
 public:
  virtual ~TAsioDriverList() = default;
  virtual int32_t Count() { return 0; }
  virtual std::string DriverName(int32_t index) { return std::string(); }
  // Loads and starts the driver, filling the state; 0 on success. Fails
  // always on this system.
  virtual int32_t StartDriver(int32_t index, TAsioState& state) { return 1; }
  virtual void RemoveCurrentDriver() {}
  virtual int32_t CanSampleRate(double rate) { return kAsioNotPresent; }
  virtual int32_t GetSampleRate(double& rate) { return kAsioNotPresent; }
  virtual int32_t Stop() { return kAsioNotPresent; }
  virtual int32_t DisposeBuffers() { return kAsioNotPresent; }
  virtual int32_t Exit() { return kAsioNotPresent; }
  virtual int32_t ControlPanel() { return kAsioNotPresent; }
};

// The hardware audio driver of type 1, standing in for the ASIO drivers:
// it lists the installed drivers and answers from their state, but never
// opens one, so the audio I/O falls back to type 0.
class TAsio : public TGloballyAccessible<TAsio>, public TAudioIOArchitecture {
 public:
  // Takes the list (null: the system's empty one).
  explicit TAsio(TAsioDriverList* drivers = nullptr);
  ~TAsio() override;

  bool CanUseSampleRate(int32_t rate) override;
  float OutputBufferLatencyMs() override { return FramesToMs(mState.mBufferFrames); }
  float InputBufferLatencyMs() override { return FramesToMs(mState.mBufferFrames); }
  float OutputLatencyMs() override { return FramesToMs(mState.mOutputLatencyFrames); }
  float InputLatencyMs() override { return FramesToMs(mState.mInputLatencyFrames); }
  TString InputPairName(int32_t pair) override;
  TString OutputPairName(int32_t pair) override;
  void OpenControlPanel() override;
  int32_t SwitchDevice(int32_t inputIndex, int32_t outputIndex) override;

  int32_t ArchitectureType() const override { return kAsioType; }
  TString Name() const override { return TString(u"ASIO"); }
  int32_t NumInputPairs() const override { return mState.mInputChannels / 2; }
  int32_t NumOutputPairs() const override { return mState.mOutputChannels / 2; }
  // Lists every installed driver for both directions but the two that wrap
  // other interfaces; the count of installed drivers.
  void EnumerateDevices() override { EnumerateDrivers(); }
  int32_t EnumerateDrivers();
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;

  const TString& LastError() const { return mLastError; }

  // The name of a stereo pair from its channels' names: "In 1 & 2" for
  // "In 1" and "In 2", the one name when both are equal, else both joined
  // by " & ".
  static TString StereoPairName(const std::string& left, const std::string& right, int32_t pair);

 private:
  float FramesToMs(int32_t frames) const;
  void Stop();
  TString PairName(int32_t firstChannel, int32_t pair) const;

  std::unique_ptr<TAsioDriverList> mpDrivers;
  TAsioState mState;
  std::atomic<int64_t> mActiveCallbacks{0};
  TString mLastError;
};

// Appends the hardware drivers of this system: the ALSA PCM driver as
// type 0 and the ASIO stand-in as type 1. The audio I/O's start-up hook
// installs it as the hardware driver factory.
void AppendSystemAudioDrivers(TAudioDriverList& drivers);

}  // namespace velmora
