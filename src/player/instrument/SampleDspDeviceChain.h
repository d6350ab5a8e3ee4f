#pragma once

#include <algorithm>
#include <cstdint>

#include "audio_io/BufferOperations.h"
#include "dsp/library/DelayLines.h"
#include "foundation/memory/Array.h"
#include "foundation/text/String.h"
#include "player/engine/AudioValue.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

class TPlayerInstrumentSampleGenerator;
class TPlayerSampleDspPdcEngine;
class TPlayerSampleMixerDspDevice;
class TSampleFilterDeviceChain;

// The audio side of one of an instrument's sample effect chains: the
// voices add into its input, other chains' sends into its send input; it
// runs its devices between a pre- and a post-delay that align the
// instrument's chains, and routes the result into the track or an output
// pair.
class TPlayerSampleDspDeviceChain : public TPlayerDspDeviceChain {
 public:
  TPlayerSampleDspDeviceChain(TPlayerDspChainSong* song, TPlayerSampleDspPdcEngine* pdc,
                              TSampleFilterDeviceChain* model, int32_t index);
  ~TPlayerSampleDspDeviceChain() override;

  bool IsSampleChain() const override { return true; }
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override { mSampleRate = rate; }
  int32_t BlockSize() const { return mOutputLeft.Size(); }
  int32_t SampleRate() const { return mSampleRate; }
  void DeviceInserted(TDspDevice* device, int32_t index) override;
  void DeviceRemoved(TDspDevice* device, int32_t index) override;
  void DevicesSwapped(int32_t a, int32_t b) override;

  // The first call of a block zeroes the input; frames past the block are
  // left out.
  void AddToInput(const float* left, const float* right, int32_t frames, int32_t offset) {
    if (!mInputWritten) {
      StartInput();
    }
    AddInto(mInputLeft, mInputRight, left, right, frames, offset, 1.0f, 1.0f);
  }
  void AddToSendInput(const float* left, const float* right, int32_t frames, int32_t offset,
                      float gain, float leftFactor, float rightFactor);
  // One block into the track's buffers or an output pair; true while
  // sound comes out. Inline: a chain that nothing reached, asleep, without
  // delays and with its meter at rest would change nothing (every idle
  // block passes each chain).
  bool Render(bool input, float* trackLeft, float* trackRight, int32_t frames) {
    if (mAtRest && !mInputWritten && !mHasSendInput && SleepsWithoutInput()) {
      return input;
    }
    return RenderAwake(input, trackLeft, trackRight, frames);
  }
  void ClearBuffers();
  void SetPreDelay(int32_t frames);
  void SetPostDelay(int32_t frames);
  int32_t PreDelay() const { return mPreDelay.Delay(); }
  int32_t PostDelay() const { return mPostDelay.Delay(); }
  int32_t Index() const { return mIndex; }
  void SetIndex(int32_t index) { mIndex = index; }
  TPlayerSampleDspPdcEngine* PdcEngine() const { return mpPdc; }
  TSampleFilterDeviceChain* Model() const { return mpModel.Get(); }
  void UpdateMeter(const float* left, const float* right, int32_t frames, bool fromSend);
  void DecayMeter(int32_t frames);
  const TString& Name() const { return mName; }

  TAudioValue<int> mRoutingIndex;

 private:
  bool RenderAwake(bool input, float* trackLeft, float* trackRight, int32_t frames);
  // Both delays pass through and the meter rests.
  void UpdateAtRest() { mAtRest = mMeterAtRest && mPreDelay.Delay() < 1 && mPostDelay.Delay() < 1; }
  void SizeBuffers(int32_t frames);
  // The block's first voice: the input starts from silence.
  void StartInput();
  // Frames past the block are left out.
  static void AddInto(TAlignedFloatArray& left, TAlignedFloatArray& right, const float* sourceLeft,
                      const float* sourceRight, int32_t frames, int32_t offset, float gainLeft,
                      float gainRight) {
    offset = std::max(offset, 0);
    frames = std::min(frames, left.Size() - offset);
    // The inputs are the chain's own: no source overlaps them.
    if (frames <= 0) return;
    // x * 1 is x, bit for bit: a unit gain (every voice's) needs no multiply.
    if (gainLeft == 1.0f && gainRight == 1.0f) {
      AddStereoFloatBuffers(sourceLeft, sourceRight, left.Data() + offset, right.Data() + offset,
                            frames);
      return;
    }
    MixStereoWithGains(sourceLeft, sourceRight, left.Data() + offset, right.Data() + offset,
                       frames, gainLeft, gainRight);
  }
  void OnWatchedChanged(TObservable* sender, TNotificationKind kind);
  void OnNameChanged(TObservable* sender, TNotificationKind kind);
  void OnRoutingChanged(TObservable* sender, TNotificationKind kind);
  void WatchDevice(TDspDevice* device, bool watch);
  TPlayerSampleMixerDspDevice* Mixer() const;

  // What an idle block reads: kept ahead of the buffers and lines.
  bool mInputWritten = false;
  bool mHasSendInput = false;
  bool mAtRest = false;
  // Peaks and holds at 0 and the model holds 0 from this chain (or has no
  // meter): a decay would store what is there.
  bool mMeterAtRest = false;
  int32_t mSampleRate;
  int32_t mIndex;
  TPlayerSampleDspPdcEngine* mpPdc;
  TPtr<TSampleFilterDeviceChain> mpModel;
  // The meter's levels between blocks.
  float mMeterPeak[2] = {0.0f, 0.0f};
  float mMeterHold[2] = {0.0f, 0.0f};
  TAlignedFloatArray mOutputLeft;
  TAlignedFloatArray mOutputRight;
  TStereoDelayCompensation mPreDelay;
  TStereoDelayCompensation mPostDelay;
  TString mName;
  TAlignedFloatArray mInputLeft;
  TAlignedFloatArray mInputRight;
  TAlignedFloatArray mSendInputLeft;
  TAlignedFloatArray mSendInputRight;
};

// Aligns the latencies of an instrument's sample effect chains, with the
// sends between them: earlier chains get pre-delays, sends their send and
// meter delays, every device its time offset.
class TPlayerSampleDspPdcEngine : public TAudioObject {
 public:
  TPlayerSampleDspPdcEngine();

  // The instrument's chains in order; each chain's index is its place.
  void SetChains(const TList<TPlayerSampleDspDeviceChain*>& chains);
  // Larger storage for the chains, made in the GUI role; the old storage
  // is handed back in its place.
  void AdoptRoom(TList<TPlayerSampleDspDeviceChain*>& spare);
  int32_t ChainCount() const { return mChains.Count(); }
  TPlayerSampleDspDeviceChain* Chain(int32_t index) const {
    return index >= 0 && index < mChains.Count() ? mChains[index] : nullptr;
  }
  // The preference of plug-in delay compensation.
  void SetCompensationOn(bool on);
  // Audio thread only.
  int32_t Latency() const { return mTotalLatency; }
  void SetBaseOffset(int32_t frames);
  void Recalculate();
  // The generator whose direct path is delayed by the total latency on
  // each recount; null for none.
  void SetGenerator(TPlayerInstrumentSampleGenerator* generator) { mpGenerator = generator; }
  TPlayerInstrumentSampleGenerator* Generator() const { return mpGenerator; }

 private:
  // Chains at or past `memoCount` are recounted on every ask.
  int32_t ChainLatency(int32_t chain, int32_t* memo, int32_t memoCount) const;
  void ApplyTimeOffsets(bool addLatencies);

  TList<TPlayerSampleDspDeviceChain*> mChains;
  int32_t mBaseOffset = 0;
  bool mCompensationOn = true;
  int32_t mTotalLatency = 0;
  TPlayerInstrumentSampleGenerator* mpGenerator = nullptr;
};

}  // namespace velmora
