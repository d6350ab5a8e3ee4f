/*
 * Mixes a stereo source into a device chain with volume, panning, delay and channel choice, and
 * meters it. The document device owns the two parameters and the atomic meter values; the audio
 * device follows the parameters through ramps and writes the meters. MixSource picks the channels
 * and hands them to MixInput for gain, delay, mixing and metering, while SkipBlock stands in for a
 * block without a source. Derived classes must register the parameters and subscribe to them, as
 * neither constructor here does so.
 */
#include "devices/registry/routing/InputDevice.h"

#include <algorithm>

#include "dsp/library/MeterLevels.h"
#include "foundation/text/AudioValueConverters.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

constexpr float kClipLevel = 32767.0f;

}  // namespace

void TInputMeterValues::ClearLevels() {
  // Relaxed order is enough because no other data is read on the strength of these values.
  for (std::atomic<float>* pValue : {&mLevelLeft, &mLevelRight, &mHoldLeft, &mHoldRight}) {
    pValue->store(0.0f, std::memory_order_relaxed);
  }
}

// ---- document side

TInputDevice::TInputDevice(const TString& name, const TString& shortName)
    : TEffectDevice(name, name, shortName),
      mpVolume(new TFilterDeviceParameter(TString(u"Volume"), TRange<float>{0.0f, kMaximumVolume},
                                          1.0f, TFilterDeviceParameter::kContinuousParameter, 0,
                                          TFilterDeviceParameter::kMixerAndDevice)),
      mpPanning(new TFilterDeviceParameter(TString(u"Panning"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                           TFilterDeviceParameter::kContinuousParameter, 1,
                                           TFilterDeviceParameter::kDeviceOnly)) {
  // The top of the range is about +6 dB, as 20 x log10(1.9952623) is 6.0; the default of 1.0 is
  // unity gain.
  mpVolume->SetValueConverter(new TVolumeValueConverter(0.0f, kMaximumVolume));
  mpPanning->SetValueConverter(new TPanValueConverter());
  mpVolume->SetAppliesImmediately(1);
  mpPanning->SetAppliesImmediately(1);
  ClearMeters();
}

TInputDevice::~TInputDevice() = default;

void TInputDevice::RegisterVolumeAndPanning() {
  RegisterParameter(mpPanning.Get(), u"mpPanning");
  RegisterParameter(mpVolume.Get(), u"mpVolume");
}

// These are five separate loads. The audio side may write between them, so the values can come
// from two neighbouring blocks.
void TInputDevice::MeterLevels(float& levelLeft, float& levelRight, float& holdLeft,
                               float& holdRight, bool& clipped) const {
  levelLeft = mMeters.mLevelLeft.load(std::memory_order_relaxed);
  levelRight = mMeters.mLevelRight.load(std::memory_order_relaxed);
  holdLeft = mMeters.mHoldLeft.load(std::memory_order_relaxed);
  holdRight = mMeters.mHoldRight.load(std::memory_order_relaxed);
  clipped = mMeters.mClipped.load(std::memory_order_relaxed);
}

// With a hold of 32767 and a level of 12000, the hold drops to 12000. If the level itself is still
// at the clip level, the next metered block can set the flag again.
void TInputDevice::ResetMeterPeaks() {
  mMeters.mHoldLeft.store(mMeters.mLevelLeft.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
  mMeters.mHoldRight.store(mMeters.mLevelRight.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
  mMeters.mClipped.store(false, std::memory_order_relaxed);
}

void TInputDevice::ClearMeters() {
  mMeters.ClearLevels();
  mMeters.mClipped.store(false, std::memory_order_relaxed);
}

// ---- audio side

TInputDspDevice::TInputDspDevice(TInputDevice* device)
    : TRoutingDspDevice(device), mpInput(device) {
  // Unity volume and centre panning apply until ObserveVolumeAndPanning brings in the model's
  // values.
  mVolumeRamp.SetCurrentAndTarget(1.0f);
  mPanRamp.SetPanningImmediately(0.5f);
  RegisterRamp(&mVolumeRamp, 3);
  RegisterRamp(&mPanRamp, 3);
  // During construction a virtual call would not reach a derived override anyway, so the class is
  // named. A derived device has to size buffers of its own itself.
  TInputDspDevice::BlockSizeChanged(BlockSize());
  // The input must run while the chain before it is silent.
  SetAutoSuspend(false);
}

TInputDspDevice::~TInputDspDevice() = default;

void TInputDspDevice::ObserveVolumeAndPanning() {
  if (!mpInput) {
    return;
  }
  mpInput->PanningParameter().AudioValueObservable().AddObserver(this,
                                                                 &TInputDspDevice::OnLevelChanged);
  mpInput->VolumeParameter().AudioValueObservable().AddObserver(this,
                                                                &TInputDspDevice::OnLevelChanged);
}

void TInputDspDevice::OnLevelChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == &mpInput->VolumeParameter()) {
    mVolumeRamp.SetTarget(value);
  } else {
    // Only the volume and the panning are subscribed to this handler, so a parameter that is not
    // the volume is the panning.
    mPanRamp.SetPanning(value);
  }
}

// Wakes the device and then treats the idle block like a normal one. The check after Resume covers
// a device that is still not running, whose block is left alone.
void TInputDspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  Resume();
  if (!IsRunning()) {
    return;
  }
  IsActive() ? Process(left, right, frames) : ProcessBypassed(left, right, frames);
}

void TInputDspDevice::BlockSizeChanged(int32_t frames) {
  // The zeros are sized together with the output buffers, so the count that MixInput limits to the
  // outputs also stays inside mSilence. A negative size becomes 0.
  for (TAlignedFloatArray* pBuffer : {&mOutLeft, &mOutRight, &mSilence}) {
    pBuffer->SetSize(std::max(frames, 0));
    pBuffer->Fill(0.0f);
  }
}

// Clearing the delay lines keeps sound from before the reset from coming out afterwards. mSilence
// is left out because nothing writes to it after sizing, and the clip flag survives.
void TInputDspDevice::Reset() {
  mOutLeft.Fill(0.0f);
  mOutRight.Fill(0.0f);
  mInputDelayLeft.Clear();
  mInputDelayRight.Clear();
  if (mpInput) {
    mpInput->Meters().ClearLevels();
  }
}

void TInputDspDevice::SetInputDelay(int32_t frames) {
  mInputDelayLeft.SetLag(frames);
  mInputDelayRight.SetLag(frames);
}

// UpdateMeters does not run without a source, so without this the meters would stand at their last
// levels.
void TInputDspDevice::SkipBlock() {
  if (mpInput) {
    mpInput->Meters().ClearLevels();
  }
}

// Besides the device's own state, a root track that is off or muted silences the input. Without a
// chain or song, or with a negative track, only the device's state counts.
bool TInputDspDevice::IsSilenced() const {
  if (!IsEffectivelyActive()) {
    return true;
  }
  const TPlayerDspDeviceChain* pChain = Chain();
  const TPlayerDspChainSong* pSong = pChain ? pChain->Song() : nullptr;
  const int32_t track = pChain ? pChain->RootTrack() : -1;
  return pSong && track >= 0 && (pSong->IsTrackOff(track) || pSong->IsTrackMuted(track));
}

void TInputDspDevice::SetChannelMode(int32_t mode) {
  mChannelMode = mode == TAudioTypes::kChannelLeft || mode == TAudioTypes::kChannelRight
                     ? mode
                     : TAudioTypes::kChannelLeftAndRight;
}

void TInputDspDevice::MixSource(float* left, float* right, int32_t frames, const float* pairLeft,
                                const float* pairRight, float gain) {
  // The chain's sub-block offset is where this call's frames start in the
  // engine block. Each input has zeros of its own, sized with its buffers.
  const int32_t offset = Chain() ? Chain()->SubBlockOffset() : 0;
  // The offset applies only to a real source: a sub-block starting at frame 128 reads from
  // pairLeft + 128. The zeros are read from their start, as an offset could run past their end.
  const float* pLeft = pairLeft ? pairLeft + offset : mSilence.Data();
  const float* pRight = pairRight ? pairRight + offset : mSilence.Data();
  // A single channel feeds both sides, so it can still be panned. If that channel is missing, both
  // sides read silence.
  if (mChannelMode == TAudioTypes::kChannelLeft) {
    pRight = pLeft;
  } else if (mChannelMode == TAudioTypes::kChannelRight) {
    pLeft = pRight;
  }
  MixInput(left, right, frames, pLeft, pRight, gain);
}

void TInputDspDevice::MixInput(float* left, float* right, int32_t frames, const float* inLeft,
                               const float* inRight, float gain) {
  // Extra frames beyond the output buffers are neither mixed nor metered.
  const int32_t count = std::min(frames, mOutLeft.Size());
  float* outLeft = mOutLeft.Data();
  float* outRight = mOutRight.Data();
  const float factor = DspSampleRateFactor();
  TRampable<float>& panLeft = mPanRamp.mLeft;
  TRampable<float>& panRight = mPanRamp.mRight;
  // One moving ramp sends all three through the sample loop, so the gains stay in step. Once all
  // have settled, the products are constant and are worked out once per block.
  if (!mVolumeRamp.IsSettled(factor) || !panLeft.IsSettled(factor) || !panRight.IsSettled(factor)) {
    const float volumeStep = factor * mVolumeRamp.mStep;
    const float leftStep = factor * panLeft.mStep;
    const float rightStep = factor * panRight.mStep;
    for (int32_t i = 0; i < count; ++i) {
      mVolumeRamp.Advance(volumeStep);
      panLeft.Advance(leftStep);
      panRight.Advance(rightStep);
      outLeft[i] = mVolumeRamp.mCurrent * panLeft.mCurrent * gain * inLeft[i];
      outRight[i] = mVolumeRamp.mCurrent * panRight.mCurrent * gain * inRight[i];
    }
  } else {
    const float gainLeft = mVolumeRamp.mCurrent * panLeft.mCurrent * gain;
    const float gainRight = mVolumeRamp.mCurrent * panRight.mCurrent * gain;
    for (int32_t i = 0; i < count; ++i) {
      outLeft[i] = gainLeft * inLeft[i];
      outRight[i] = gainRight * inRight[i];
    }
  }
  // The delay comes after the gain, so the lines hold scaled samples and a volume change is heard
  // later by the lag. Both lines share one lag, so testing the left is enough.
  if (mInputDelayLeft.HasRing()) {
    mInputDelayLeft.Process(outLeft, outLeft, count);
    mInputDelayRight.Process(outRight, outRight, count);
  }
  // Only the adding is skipped when silenced. The ramps and delay lines have already moved on, so
  // an unmuted input resumes with current sound.
  if (!IsSilenced()) {
    for (int32_t i = 0; i < count; ++i) {
      left[i] += outLeft[i];
      right[i] += outRight[i];
    }
  }
  // Metering follows the silence test without depending on it, so a muted track's input still
  // shows its level.
  UpdateMeters(inLeft, inRight, count, gain);
}

void TInputDspDevice::UpdateMeters(const float* inLeft, const float* inRight, int32_t frames,
                                   float gain) {
  if (!mpInput) {
    return;
  }
  TInputMeterValues& meters = mpInput->Meters();
  const float fallTime = float(SampleRate());
  if (mChannelMode == TAudioTypes::kChannelLeftAndRight) {
    float levelLeft = meters.mLevelLeft.load(std::memory_order_relaxed);
    float levelRight = meters.mLevelRight.load(std::memory_order_relaxed);
    float holdLeft = meters.mHoldLeft.load(std::memory_order_relaxed);
    float holdRight = meters.mHoldRight.load(std::memory_order_relaxed);
    UpdateStereoLevelMeter(mOutLeft.Data(), mOutRight.Data(), frames, fallTime, &levelLeft,
                           &levelRight, &holdLeft, &holdRight);
    meters.mLevelLeft.store(levelLeft, std::memory_order_relaxed);
    meters.mLevelRight.store(levelRight, std::memory_order_relaxed);
    meters.mHoldLeft.store(holdLeft, std::memory_order_relaxed);
    meters.mHoldRight.store(holdRight, std::memory_order_relaxed);
    // The flag is only ever set here, so a short clip stays visible until ResetMeterPeaks or
    // ClearMeters takes it down.
    if (holdLeft >= kClipLevel || holdRight >= kClipLevel) {
      meters.mClipped.store(true, std::memory_order_relaxed);
    }
    return;
  }
  // One channel: the raw input, followed at the level it is mixed in.
  const bool isLeft = mChannelMode == TAudioTypes::kChannelLeft;
  std::atomic<float>& level = isLeft ? meters.mLevelLeft : meters.mLevelRight;
  std::atomic<float>& hold = isLeft ? meters.mHoldLeft : meters.mHoldRight;
  // The scale uses the volume's target, so during a glide the meter already reflects the final
  // volume. The pan gain is not part of it.
  const float scale = gain * mVolumeRamp.mTarget;
  // The stored values are scaled, while the tracker works on raw input, so the scale is divided
  // out first and multiplied back afterwards. With a scale of 0.5, a stored 8000 becomes 16000; if
  // the tracker raises that to 20000, 10000 is stored. A scale of 0 starts from 0, which avoids
  // dividing by zero.
  float fast = scale > 0.0f ? level.load(std::memory_order_relaxed) / scale : 0.0f;
  float slow = scale > 0.0f ? hold.load(std::memory_order_relaxed) / scale : 0.0f;
  TrackPeakWithRelease(isLeft ? inLeft : inRight, frames, fallTime, &fast, &slow);
  level.store(fast * scale, std::memory_order_relaxed);
  hold.store(slow * scale, std::memory_order_relaxed);
  if (slow * scale >= kClipLevel) {
    meters.mClipped.store(true, std::memory_order_relaxed);
  }
}

}  // namespace velmora
