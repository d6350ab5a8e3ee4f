#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/library/DcBlocker.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/memory/Array.h"
#include "player/engine/AudioValue.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMasterTrackMixerDevice;
class TTrackMixerDevice;

// Volume and both pan gains resting at exactly 1.0. The mixers' ramps keep
// their finite default step, so such a ramp is settled at every rate.
inline bool MixerGainsRestAtUnity(const TRampable<float>& volume,
                                  const TPanRampable<float>& panning) {
  return volume.mCurrent == 1.0f && volume.mTarget == 1.0f && panning.mLeft.mCurrent == 1.0f &&
         panning.mLeft.mTarget == 1.0f && panning.mRight.mCurrent == 1.0f &&
         panning.mRight.mTarget == 1.0f;
}
bool ScaleByMixerGains(TRampable<float>& volume, TPanRampable<float>& panning, float headroom,
                       float* left, float* right, int32_t frames);
// The gain stage of the mixer devices: a volume and a pan ramp (and a
// headroom gain) over a stereo block. Settled ramps cost one multiply per
// channel, or nothing at unity gain. True when a block of +0.0 surely stays
// +0.0.
inline bool ApplyMixerGains(TRampable<float>& volume, TPanRampable<float>& panning, float headroom,
                            float* left, float* right, int32_t frames) {
  return (headroom == 1.0f && MixerGainsRestAtUnity(volume, panning)) ||
         ScaleByMixerGains(volume, panning, headroom, left, right, frames);
}
// The gains a mixer's parameters drive: a volume moves to the value (or
// jumps without smoothing), a panning pans. False when the parameter is
// none of the four.
struct TMixerGainTargets {
  const TFilterDeviceParameter* mpVolume;
  TRampable<float>* mpVolumeRamp;
  const TFilterDeviceParameter* mpPanning;
  TPanRampable<float>* mpPanningRamp;
  const TFilterDeviceParameter* mpPostVolume;
  TRampable<float>* mpPostVolumeRamp;
  const TFilterDeviceParameter* mpPostPanning;
  TPanRampable<float>* mpPostPanningRamp;
};
bool ApplyMixerGainParameter(const TMixerGainTargets& targets,
                             const TFilterDeviceParameter* parameter, bool smooth);
// A mixer's four gain ramps at rest (volume 1, centred), snapped when
// playback starts and when the device wakes.
void SetUpMixerRamps(TDspDevice& device, TRampable<float>& volume, TPanRampable<float>& panning,
                     TRampable<float>& postVolume, TPanRampable<float>& postPanning);
// Whether the volume or either pan ramp still moves.
bool MixerGainsMove(const TRampable<float>& volume, const TPanRampable<float>& panning);

// The mixer of a track's chain: volume, panning and width; its post volume
// and panning play only in the master's output stage.
class TPlayerTrackMixerDspDevice : public TDspDevice {
 public:
  TPlayerTrackMixerDspDevice(TTrackMixerDevice* device, bool applyHeadroom = true);
  ~TPlayerTrackMixerDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;
  // Final: a silent chain of mixers may sleep without walking its gates.
  bool WantsIdleProcessing() const final { return false; }
  bool NeverWantsIdleProcessing() const final { return true; }

  TRampable<float> mVolume;
  TPanRampable<float> mPanning;
  TRampable<float> mPostVolume;
  TPanRampable<float> mPostPanning;
  int32_t mWidth = 0;
  TPtr<TFilterBank2> mWidthFilterLeft;
  TPtr<TFilterBank2> mWidthFilterRight;
  bool mSmoothParameterChanges = true;
  bool mApplyHeadroom;

 protected:
  TTrackMixerDevice* MixerModel() const { return mpMixer; }
  // The song's global track headroom; 1 outside a song.
  float SongHeadroom() const;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnSmoothingChanged(TObservable* sender, TNotificationKind kind);
  void ApplyParameter(TFilterDeviceParameter* parameter, bool smooth);

  TTrackMixerDevice* mpMixer;
  TMixerGainTargets mGainTargets{};
};

// The audio thread that calls into a send or group mixer: -1 the engine's
// audio thread, k the mixer's audio worker k. Each worker sets its own.
void SetCurrentAudioWorker(int32_t worker);
int32_t CurrentAudioWorker();

// The mixer of send tracks: it also collects what the sends and the tracks
// routed into it add, one input set per audio thread, so senders on
// different threads never share a buffer.
class TPlayerSendTrackMixerDspDevice : public TPlayerTrackMixerDspDevice {
 public:
  explicit TPlayerSendTrackMixerDspDevice(TTrackMixerDevice* device);

  // Mixes the source in at the frame offset with (gain / headroom) x each
  // pan factor: the receiving mixer applies the headroom once more.
  void AddInput(const float* left, const float* right, int32_t frames, int32_t offset, float gain,
                float leftFactor, float rightFactor);
  // Adds every set written this block and unmarks it.
  void TakeInput(float* left, float* right, int32_t frames);
  bool HasAnyInput() const { return mHasAnyInput.load(std::memory_order_relaxed); }
  int32_t InputSetCount() const { return mThreadInputsLeft.Size(); }

  void BlockSizeChanged(int32_t frames) override;
  void Reset() override;

 private:
  void SizeInputSets(int32_t frames);

  TArray<TAlignedFloatArray> mThreadInputsLeft;
  TArray<TAlignedFloatArray> mThreadInputsRight;
  TArray<uint8_t> mThreadHasInput;
  // Set by every sending thread.
  std::atomic<bool> mHasAnyInput{false};
};

class TPlayerGroupTrackMixerDspDevice : public TPlayerSendTrackMixerDspDevice {
 public:
  using TPlayerSendTrackMixerDspDevice::TPlayerSendTrackMixerDspDevice;
};

// The final stage of one output pair.
struct TMasterOutputStage {
  TDcBlocker mDcBlocker;
  TSoftClipper mSoftClipper;
};

// The master's mixer: besides the track mixer's work it owns the final
// stage of every output pair: DC correction, post gain, automatic gain
// reduction, soft or hard clipping and the peaks of the master's meters.
class TPlayerMasterTrackMixerDspDevice : public TPlayerTrackMixerDspDevice {
 public:
  explicit TPlayerMasterTrackMixerDspDevice(TMasterTrackMixerDevice* device);
  ~TPlayerMasterTrackMixerDspDevice() override;

  // The host limits, no DC correction, unit gains: every pair stays as it is.
  bool PassesOutputThrough() const {
    return !mLimitOutput && !mAutoDcCorrection.Value() &&
           MixerGainsRestAtUnity(mPostVolume, mPostPanning);
  }
  // True when a block of +0.0 surely came out as +0.0: the mixer then need
  // not look at a pair nothing rendered into.
  bool ProcessOutput(float* left, float* right, int32_t frames, int32_t pair) {
    return PassesOutputThrough() || ProcessOutputStage(left, right, frames, pair);
  }
  bool IsTempoParameter(const TFilterDeviceParameter* parameter) const;
  // Follows the audio I/O: one stage per output pair, and whether output
  // is limited here (not for the host-slave driver, whose host does).
  void UpdateOutputStages();
  int32_t OutputStageCount() const { return mOutputStages.Size(); }
  bool LimitsOutput() const { return mLimitOutput; }

  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TAudioValue<bool> mAutoDcCorrection;
  TAudioValue<bool> mAutoGain;
  TAudioValue<bool> mSoftClipping;

 private:
  bool ProcessOutputStage(float* left, float* right, int32_t frames, int32_t pair);
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);
  // Automation of the tempo and timing parameters reaches the engine's
  // setters.
  void OnTimingParameterChanged(TObservable* sender, TNotificationKind kind);

  TArray<TMasterOutputStage> mOutputStages;
  TMasterOutputStage mSpareStage;
  bool mLimitOutput = true;
  TMasterTrackMixerDevice* mpMaster;
};

}  // namespace velmora
