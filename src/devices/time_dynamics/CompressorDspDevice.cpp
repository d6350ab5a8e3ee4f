/*
 * Compresses stereo audio with one gain computed from the mid signal. The parameter handler stores
 * settings and updates the follower; Process then works in chunks, computing gains from the
 * undelayed input, delaying the audio, and applying gain and makeup to the delayed samples.
 * Samples are in 16-bit units here, which is why the threshold is a base-2 level of 0 .. 15.
 */
#include "devices/time_dynamics/CompressorDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/CompressorDevice.h"

namespace velmora {

TCompressorDspDevice::TCompressorDspDevice(TCompressorDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  mGain.SetCurrentAndTarget(1.0f);
  mGain.SetStep(0.25f);
  // No device event snaps it: waking puts it back to 1.
  RegisterRamp(&mGain, 0);
  SetLookAhead();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpLogThreshold.Get(), mpModel->mpRatio.Get(), mpModel->mpAttack.Get(),
        mpModel->mpRelease.Get(), mpModel->mpGain.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TCompressorDspDevice::OnParameterChanged);
  }
}

TCompressorDspDevice::~TCompressorDspDevice() = default;

void TCompressorDspDevice::SetLookAhead() {
  const int32_t frames = LookAheadFrames(SampleRate(), 2.0f);
  mStage.SetLookAhead(frames);
  // Sound is still in the delay line for that many frames after the input ends, so the tail must
  // change together with the look-ahead.
  SetTailLength(frames + 1);
}

void TCompressorDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) return;
  const double rate = double(SampleRate());
  if (pParameter == mpModel->mpLogThreshold.Get()) {
    mThreshold = value;
  } else if (pParameter == mpModel->mpRatio.Get()) {
    mRatio = value;
  } else if (pParameter == mpModel->mpAttack.Get()) {
    // Kept beside the follower because its coefficients depend on the sample rate and are worked
    // out again from this time when the rate changes.
    mAttack = value;
    mFollower.SetAttack(value, rate);
  } else if (pParameter == mpModel->mpRelease.Get()) {
    mRelease = value;
    mFollower.SetRelease(value, rate);
  } else if (pParameter == mpModel->mpGain.Get()) {
    mMakeup = value;
  }
}

void TCompressorDspDevice::ComputeGains(const float* left, const float* right, int32_t frames,
                                        float threshold) {
  const double ratio = mRatio;
  const double rest = double(16.0f - mRatio);
  const double limit = threshold;
  const double logThreshold = mThreshold;
  const float step = DspSampleRateFactor() * 0.25f;
  for (int32_t i = 0; i < frames; ++i) {
    mFollower.Next(std::fabs((double(left[i]) + double(right[i])) * 0.5));
    const double s = mFollower.mSmoothed;
    // The factor is log2(10), so level is log2(s). Silence gives minus infinity, which is not
    // above the threshold and leaves the target at 1.
    const double level = std::log10(s) * 3.321928094887362;
    float target = 1.0f;
    if (level > logThreshold) {
      // With ratio 2, threshold 12 and level 14, a is 12.5 and the target (14 * 12.5 / 14 + 2 *
      // 4096 / 16384) / 16 = 0.8125. At ratio 16 rest is 0 and the target is limit / s, here 0.25,
      // which brings the envelope down to the threshold. The threshold is at least 0, so level is
      // positive in the division.
      const double a =
          mRatio < 16.0f ? logThreshold + (level - logThreshold) / (ratio * ratio) : logThreshold;
      target = float((rest * a / level + ratio * limit / s) * 0.0625);
    }
    mGain.SetTarget(target);
    mGain.Advance(step);
    mGains[i] = mGain.mCurrent;
  }
}

void TCompressorDspDevice::Process(float* left, float* right, int32_t frames) {
  const int32_t rate = SampleRate();
  const float threshold = std::exp2(mThreshold);
  mStage.mInputMeter.Update(left, right, frames, rate);
  mpModel->SetInputMeterLevels(mStage.mInputMeter);
  for (int32_t done = 0; done < frames; done += kChunk) {
    const int32_t n = std::min(kChunk, frames - done);
    float* l = left + done;
    float* r = right + done;
    // Must run before Delay, which replaces the samples in place: the gains have to come from the
    // input that is still ahead of the output.
    ComputeGains(l, r, n, threshold);
    mStage.Delay(l, r, n);
    for (int32_t i = 0; i < n; ++i) {
      l[i] = mGains[i] * l[i] * mMakeup;
      r[i] = mGains[i] * r[i] * mMakeup;
    }
  }
  // Shows the gain of the block's last frame, without makeup; a gain of 1 gives 32768.
  mpModel->SetGainMeterValue(mGain.mCurrent * 65536.0f * 0.5f);
  mStage.mOutputMeter.Update(left, right, frames, rate);
  mpModel->SetOutputMeterLevels(mStage.mOutputMeter);
}

void TCompressorDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mStage.ProcessBypassed(*mpModel, left, right, frames, SampleRate());
}

void TCompressorDspDevice::SampleRateChanged(int32_t rate) {
  // The look-ahead is a time, so its frame count changes with the rate, as do the follower's
  // coefficients below.
  SetLookAhead();
  mFollower.SetAttack(mAttack, double(rate));
  mFollower.SetRelease(mRelease, double(rate));
}

void TCompressorDspDevice::Reset() {
  mStage.Clear(*mpModel);
  // The gain ramp is not touched here; with the envelope at 0 its target becomes 1 on the next
  // silent frame.
  mFollower.SetValue(0.0);
}

}  // namespace velmora
