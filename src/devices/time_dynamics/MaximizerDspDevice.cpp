/*
 * Limits peaks by following a stereo-linked envelope and scaling both channels by threshold over
 * envelope. Parameter notifications turn decibels into gains and milliseconds into time constants;
 * Process() reads these once per block, then updates the slow level, the envelope and the gain
 * frame by frame. The envelope and slow level carry over between blocks and rest on the threshold
 * in silence. Meters and the transient flag go back to the model at the end of each block.
 */
#include "devices/time_dynamics/MaximizerDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "devices/time_dynamics/MaximizerDevice.h"

namespace velmora {

namespace {

// 1 dB: an envelope above the slow level by more is a transient.
constexpr double kTransientRatio = double(0.89125091f);

// The attack reaches -40 dB in 0.441 frames at every rate.
double MaximizerAttackMs(int32_t rate) { return 0.441 / (double(rate) * 0.001); }

}  // namespace

TMaximizerDspDevice::TMaximizerDspDevice(TMaximizerDevice* device)
    : TDspDevice(device, 0),
      mpModel(device),
      mAttack(1, MaximizerAttackMs(SampleRate()), double(SampleRate())),
      mRise(0, 4.0, double(SampleRate())),
      mFall(0, 60.0, double(SampleRate())),
      mSlowRelease(0, 40.0, double(SampleRate())),
      mPeakRelease(0, 4.0, double(SampleRate())) {
  // The time constants above are already built when the observers attach, so a delivered release
  // time has somewhere to go.
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpInputGain.Get(), mpModel->mpThreshold.Get(), mpModel->mpLongTermRelease.Get(),
        mpModel->mpTransientRelease.Get(), mpModel->mpCeiling.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TMaximizerDspDevice::OnParameterChanged);
  }
}

TMaximizerDspDevice::~TMaximizerDspDevice() = default;

void TMaximizerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float v = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, v);
  if (!pParameter) return;
  if (pParameter == mpModel->mpInputGain.Get()) {
    mBoost = DecibelsToGain(double(v));
  } else if (pParameter == mpModel->mpThreshold.Get()) {
    // An envelope and a slow level that rest on the old threshold move
    // with it, so the gain stays 1.
    const double threshold = double(float(DecibelsToGain(double(v))));
    // Both tests need the old threshold, so mThreshold is replaced last. Going from 0.9 to 0.5
    // with the envelope resting at 0.9 moves the envelope to 0.5 at once, where it would otherwise
    // have to release down to it.
    if (mThreshold >= mEnvelope) mEnvelope = threshold;
    if (mThreshold >= mSlowLevel) mSlowLevel = threshold;
    mThreshold = threshold;
  } else if (pParameter == mpModel->mpTransientRelease.Get()) {
    mPeakRelease.SetTime(double(v));
  } else if (pParameter == mpModel->mpLongTermRelease.Get()) {
    mSlowRelease.SetTime(double(v));
  } else if (pParameter == mpModel->mpCeiling.Get()) {
    mCeiling = DecibelsToGain(double(v));
  }
}

void TMaximizerDspDevice::Process(float* left, float* right, int32_t frames) {
  const int32_t rate = SampleRate();
  // Boost comes before the input meter, so that meter shows the boosted level.
  if (mBoost != 1.0) ScaleStereoFloatBuffersInPlace(left, right, frames, float(mBoost));
  mMeters.mInputMeter.Update(left, right, frames, rate);
  mpModel->SetInputMeterLevels(mMeters.mInputMeter);
  const double attack = mAttack.Coefficient();
  const double rise = mRise.Coefficient();
  const double fall = mFall.Coefficient();
  const double slowRelease = mSlowRelease.Coefficient();
  const double peakRelease = mPeakRelease.Coefficient();
  for (int32_t i = 0; i < frames; ++i) {
    const double l = double(left[i] * kFullScaleFactor);
    const double r = double(right[i] * kFullScaleFactor);
    double c = std::max(std::fabs(l), std::fabs(r));
    // The floor keeps the envelope from decaying below the threshold, which holds the gain at 1 or
    // less and the divisor above 0.
    if (c < mThreshold) c = mThreshold;
    // A coefficient is the share of the distance to `c` that is kept per frame: level 0.5, `c` 0.9
    // and 0.99 give -0.4 * 0.99 + 0.9 = 0.504.
    mSlowLevel = (mSlowLevel - c) * (c > mSlowLevel ? rise : fall) + c;
    // Release speed depends on the slow level just updated. An envelope of 1.0 is scaled to 0.891:
    // over a slow level of 0.85 it releases fast, over 0.9 slowly.
    if (c >= mEnvelope) {
      mEnvelope = (mEnvelope - c) * attack + c;
    } else if (mEnvelope * kTransientRatio > mSlowLevel) {
      mEnvelope = (mEnvelope - c) * peakRelease + c;
      // Rearmed on each fast frame; at 44100 Hz the flag outlasts the last one by about 5512
      // frames.
      mTransientCounter = rate / 8;
    } else {
      mEnvelope = (mEnvelope - c) * slowRelease + c;
    }
    // A threshold of 0.5 under an envelope of 0.8 gives a gain of 0.625, so a steady peak of 0.8
    // leaves at 0.5 before the ceiling.
    const double gain = mThreshold / mEnvelope;
    left[i] = float(gain * l * mCeiling * 32767.0);
    right[i] = float(gain * r * mCeiling * 32767.0);
    mLastGain = gain;
    --mTransientCounter;
  }
  // The loop counts down without a test, so the counter is brought back to 0 here and cannot drift
  // ever further below it.
  if (mTransientCounter < 0) mTransientCounter = 0;
  mpModel->SetTransientReleaseActive(mTransientCounter > 0);
  // Shows the gain of the block's last frame, not its lowest; a gain of 1 is sent as 32768.
  mpModel->SetGainMeterValue(float(mLastGain) * 65536.0f * 0.5f);
  mMeters.mOutputMeter.Update(left, right, frames, rate);
  mpModel->SetOutputMeterLevels(mMeters.mOutputMeter);
}

void TMaximizerDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mMeters.Decay(*mpModel, frames, SampleRate());
}

void TMaximizerDspDevice::SampleRateChanged(int32_t rate) {
  const double sampleRate = double(rate);
  mAttack.SetSampleRate(sampleRate);
  // The attack is fixed in frames, so its milliseconds change with the rate: 0.01 ms at 44100 Hz,
  // about 0.0092 at 48000. The other times are in milliseconds and need only the new rate.
  mAttack.SetTime(MaximizerAttackMs(rate));
  mRise.SetSampleRate(sampleRate);
  mFall.SetSampleRate(sampleRate);
  mSlowRelease.SetSampleRate(sampleRate);
  mPeakRelease.SetSampleRate(sampleRate);
}

void TMaximizerDspDevice::ClearMeters() {
  mMeters.Clear(*mpModel);
  mpModel->SetTransientReleaseActive(false);
}

void TMaximizerDspDevice::Reset() {
  ClearMeters();
  RestOnThreshold();
}

// The envelope can be left as it is, since Waking() puts it back on the threshold.
void TMaximizerDspDevice::Suspended() { ClearMeters(); }

}  // namespace velmora
