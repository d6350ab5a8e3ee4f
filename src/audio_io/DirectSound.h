#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_io/AudioDriver.h"
#include "foundation/memory/Array.h"
#include "foundation/threads/Lock.h"
#include "platform/alsa/AlsaPcm.h"

namespace velmora {

// The hardware audio driver of type 0, on ALSA's PCM interface: one stereo
// output pair written ahead of the play position by a thread of its own,
// and optionally one stereo input pair. Samples travel as 16-bit stereo.
// The audio I/O falls back to it when another driver fails.
class TDirectSound : public TAudioIOArchitecture {
 public:
  static constexpr float kSmallestBufferLength = 5.0f;
  static constexpr float kLargestBufferLength = 500.0f;

  // `pcm` (not owned) is the system's PCM layer when null.
  explicit TDirectSound(TAlsaPcmSystem* pcm = nullptr);
  ~TDirectSound() override;

  // False only when the device told its rates and this one lies outside.
  bool CanUseSampleRate(int32_t rate) override;
  float OutputBufferLatencyMs() override { return mBufferLength; }
  float InputBufferLatencyMs() override { return mBufferLength; }
  float OutputLatencyMs() override { return mBufferLength + kExtraLatencyMs; }
  float InputLatencyMs() override { return mBufferLength + kExtraLatencyMs; }

  int32_t ArchitectureType() const override { return kDirectSoundType; }
  TString Name() const override { return TString(u"ALSA"); }
  int32_t NumInputPairs() const override { return mInputDeviceIndex != -1 ? 1 : 0; }
  int32_t NumOutputPairs() const override { return 1; }
  // "default" first, then the PCMs of the system; "No ALSA device found"
  // alone when there are none.
  void EnumerateDevices() override;
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;
  // Clamped to 5 .. 500 ms; a running driver restarts around the change.
  void SetBufferLength(float milliseconds) override;

  // The PCM a listed device opens.
  const TString& OutputPcmName(int32_t index) const { return mOutputPcmNames[index]; }
  const TString& InputPcmName(int32_t index) const { return mInputPcmNames[index]; }
  int32_t SmallestSampleRate() const { return mSmallestRate; }
  int32_t LargestSampleRate() const { return mLargestRate; }
  int32_t WriteAhead() const { return mWriteAhead; }
  int32_t OutputBufferBytes() const { return mOutputBufferBytes; }
  // Chunks rendered since the driver opened, and xruns recovered.
  int64_t RenderedChunks() const { return mRenderedChunks.load(); }
  int64_t RecoveredXruns() const { return mRecoveredXruns.load(); }
  // Wakes the thread from its wait for room, so it looks again at once.
  void Wake() { mWakeEvent.Signal(); }

  // ---- the arithmetic of the driver

  // The rate's frames in the buffer length, to the nearest multiple of 256,
  // at least 512.
  static int32_t BlockSizeFor(int32_t rate, float bufferLengthMs);
  // Bytes written ahead of the play position: the buffer length plus 42 ms.
  static int32_t WriteAheadFor(int32_t rate, float bufferLengthMs);
  // Bytes that may be written at `writeOffset` with the play position at
  // `playPosition` in a looping buffer of `bufferBytes`; never negative.
  static int32_t WritableBytes(int32_t writeOffset, int32_t playPosition, int32_t bufferBytes, int32_t writeAhead);
  // The requested rate when the device's bounds (both non-zero) hold it,
  // else the first of 48000, 44100, 22050, 11025 they hold, else unchanged.
  static int32_t ChooseSampleRate(int32_t requested, int32_t smallest, int32_t largest);

 private:
  static constexpr float kExtraLatencyMs = 42.0f;

  int32_t CreateObjects();
  int32_t CreateBuffers();
  // Applies the block size of the rate and buffer length; the player hears
  // of a change.
  void UpdateBlockSize();
  // Silence over the float buffers, the write-ahead queued as silence and
  // the streams started. False when the output stream fails.
  bool ClearAndPosition();
  int32_t Start();
  void Stop();
  bool Restore(int error);
  int32_t Writable();
  void ProcessChunk(int32_t bytes);
  static uint32_t ThreadMain(void* data);
  void Run();
  TAlsaPcmSystem& Pcm() { return mpPcm ? *mpPcm : SystemAlsaPcm(); }

  TAlsaPcmSystem* mpPcm;
  std::unique_ptr<TAlsaPcmStream> mpOutput;
  std::unique_ptr<TAlsaPcmStream> mpCapture;
  TStringList mInputPcmNames;
  TStringList mOutputPcmNames;
  TString mOpenInputName;
  TString mOpenOutputName;

  int32_t mSmallestRate = 11025;
  int32_t mLargestRate = 96000;
  int32_t mOutputBufferBytes = 1024;
  int32_t mWriteAhead = 0;
  // Bytes, within the looping output buffer.
  int32_t mWriteOffset = 0;
  bool mReportPositionErrors = true;
  bool mDither = true;

  TAudioDriverThread mThread;
  std::atomic<bool> mThreadActive{false};
  TThreadEvent mWakeEvent;
  TAudioDriverBuffers mBuffers;
  TArray<int16_t> mOutputSamples;
  TArray<int16_t> mInputSamples;
  std::atomic<int64_t> mRenderedChunks{0};
  std::atomic<int64_t> mRecoveredXruns{0};
};

}  // namespace velmora
