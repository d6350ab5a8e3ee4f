#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "devices/time_dynamics/ConvolverDevice.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/fir/PartitionedConvolver.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The audio side of "Convolver". A thread of its own prepares the two
// convolution engines (resampling, cutting, trimming, partitioning the
// impulse) after the impulse or "Gain", "Start", "Length", "Resample" or
// the rate changed and 200 ms passed without a further change; each block
// convolves, colours, delays and mixes the wet signal itself. The audio
// thread never waits for a preparation: while new engines are swapped in,
// that block's wet signal is silent.
class TConvolverDspDevice : public TDspDevice {
 public:
  // Milliseconds of a monotonic clock.
  using TClock = uint64_t (*)();

  // The preparation thread: runs the commands posted to it in order.
  // Without a thread, posted commands run at once on the poster's thread.
  class TProcessingThread : public TReferenceCountable {
   public:
    TProcessingThread();
    ~TProcessingThread() override;

    bool IsStarted() const { return mThread != 0; }
    // Takes a reference of its own.
    void Post(TCommand* command);

   private:
    // What the thread touches; a thread that outlives the shutdown wait
    // keeps it alive until it ends.
    struct TShared : TReferenceCountable {
      bool DeleteInGuiThread() const override { return false; }
      TWakeSignal mWake;
      TCommandQueue mQueue;
      std::atomic<bool> mRunning{false};
      std::atomic<bool> mKeepRunning{true};
    };
    static uint32_t Run(void* data);

    TPtr<TShared> mpShared;
    TThreadId mThread = 0;
  };

  // One preparation with the values of the moment it was posted.
  class TUpdateImpulseDataCommand : public TCommand {
   public:
    TUpdateImpulseDataCommand(TConvolverDspDevice* device,
                              TConvolverDevice::TImpulseBuffer* impulse, float start, float length,
                              float gain, float resampleFactor, int32_t sampleRate);
    void Execute() override;

   private:
    TPtr<TConvolverDspDevice> mpDevice;
    TPtr<TConvolverDevice::TImpulseBuffer> mpImpulse;
    float mStart;
    float mLength;
    float mGain;
    float mResampleFactor;
    int32_t mSampleRate;
  };

  // Guards the two engine slots without a system lock: the audio thread
  // only tries it, the preparation holds it for the swap.
  class TEngineLock {
   public:
    bool TryEnter() { return !mHeld.exchange(true, std::memory_order_acquire); }
    // Spins; held only for a swap.
    void Enter();
    void Leave() { mHeld.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> mHeld{false};
  };

  // Without a clock, the default one.
  explicit TConvolverDspDevice(TConvolverDevice* device, TClock clock = nullptr);
  ~TConvolverDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  // Posts a preparation once 200 ms passed since the last change asking
  // for one.
  void TickStarted() override;
  void ChainAttached(TPlayerDspDeviceChain* chain) override { mAttached.store(true); }
  void ChainDetached() override { mAttached.store(false); }

  // Builds the engines from the impulse as the command carries it; empties
  // the slots for an empty or unusable impulse. The preparation thread.
  void Prepare(const TConvolverDevice::TImpulseBuffer* impulse, float start, float length,
               float gain, float resampleFactor, int32_t sampleRate);

  TProcessingThread& ProcessingThread() { return *mpProcessingThread; }
  TEngineLock& EngineLock() { return mEngineLock; }
  bool IsRebuildPending() const { return mRebuildPending; }
  // Not while a preparation may swap them.
  bool HasEngines() const { return mpEngines[0] != nullptr; }
  int32_t PreDelaySamples() const { return mPreDelaySamples; }
  bool IsAttached() const { return mAttached.load(); }

  static uint64_t MillisecondClockNow();
  // The clock of the devices made without one: the millisecond clock
  // unless a test set its own; null sets that back.
  static void SetDefaultClock(TClock clock);

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnStereoChanged(TObservable* sender, TNotificationKind kind);
  void OnImpulseChanged(TObservable* sender, TNotificationKind kind);
  void MarkRebuild();
  void UpdatePreDelaySamples();
  void ProcessChunk(float* left, float* right, int32_t frames);
  void DesignColor(float color);

  TConvolverDevice* mpModel;
  TClock mClock;
  float mGain = 0.0f;
  float mStart = 0.0f;
  float mLength = 1.0f;
  float mResampleFactor = 0.5f;
  float mPreDelay = 0.0f;
  int32_t mPreDelaySamples = 2;
  int32_t mPreDelayCapacity = 0;
  bool mStereo = true;
  TRampable<float> mColor;
  TRampable<float> mDry;
  TRampable<float> mWet;
  TPtr<TConvolverDevice::TImpulseBuffer> mpImpulse;
  TCrossfadeDelayLine mPreDelayLines[2];
  TAlignedFloatArray mWetLeft;
  TAlignedFloatArray mWetRight;
  TRbjBiquad mLowPass;
  TRbjBiquad mHighPass;
  TEngineLock mEngineLock;
  std::unique_ptr<TPartitionedConvolver> mpEngines[2];
  bool mRebuildPending = false;
  uint64_t mRebuildMarkedAt = 0;
  std::atomic<bool> mAttached{false};
  TPtr<TProcessingThread> mpProcessingThread;
};

}  // namespace velmora
