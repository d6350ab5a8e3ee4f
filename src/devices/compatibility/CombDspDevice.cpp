/*
 * Runs a stereo feedback comb: each frame reads both rings at a fractional distance behind the
 * write index, outputs the result as the wet part and writes it back, times the loop gain,
 * together with the input. Tuning and feedback glide by a step taken from the inertia, and the
 * delay and gain are worked out anew while they move. The delay reached is carried from block to
 * block, so that the read position moves on from there instead of jumping.
 */
#include "devices/compatibility/CombDspDevice.h"

#include <algorithm>
#include <cstring>

#include "devices/compatibility/CombDevice.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

// The 4-point cubic Hermite between y0 and y1 at phase.
inline float CombInterpolate(const float* ring, int32_t k, float phase) {
  // Masking wraps neighbours that lie across the ring's end.
  const float ym1 = ring[(k - 1) & TCombDspDevice::kRingMask];
  const float y0 = ring[k & TCombDspDevice::kRingMask];
  const float y1 = ring[(k + 1) & TCombDspDevice::kRingMask];
  const float y2 = ring[(k + 2) & TCombDspDevice::kRingMask];
  const float c1 = (y1 - ym1) * 0.5f;
  const float c3 = (y2 - y0) * 0.5f + 2.0f * (y0 - y1) + c1;
  const float c2 = -(c3 + y0 - y1 + c1);
  // Phase 0 gives y0 and phase 1 gives y1, so the curve joins up when k moves on by one.
  return ((c3 * phase + c2) * phase + c1) * phase + y0;
}

}  // namespace

float CombDelayFrames(float frequency, int32_t sampleRate) {
  const float hz = float(ExpCurveLookup(double(frequency)) * 11005.0 + 20.0);
  // A curve value of 1 means 11025 Hz, which is 4 frames at 44.1 kHz; 20 Hz takes 2205. The result
  // is held to the ring's mask, since a longer delay would wrap round to newer frames.
  const float delay = float(sampleRate) / hz;
  // NaN goes to 0 with the values below.
  return delay >= 0.0f ? std::min(delay, float(TCombDspDevice::kRingMask)) : 0.0f;
}

float CombLoopGain(float frequency, float feedback) {
  // The factor falls from 1 at frequency 0 to 0.78 at frequency 1, as a high tuning passes the
  // loop more often per second. With feedback at 0.92 the gain runs from 0.92 down to about 0.72.
  return (0.78f + 0.22f * (1.0f - frequency * frequency)) * feedback;
}

float CombInertiaStep(float inertia) {
  // The fourth power spreads out the slow end: an inertia of 1/128 scales to 0.5 and gives 0.0625
  // / 64 + 1/16384, about 0.00104. At the top the added floor would exceed 1/64, hence the cap.
  const float scaled = inertia * 64.0f;
  return std::min(1.0f / 64.0f, scaled * scaled * scaled * scaled / 64.0f + 1.0f / 16384.0f);
}

TCombDspDevice::TCombDspDevice(TCombDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TCombDevice").mGateMode), mpModel(device) {
  RegisterRamp(&mFrequency, 1);
  RegisterRamp(&mFeedback, 1);
  RegisterRamp(&mWet, 3);
  RegisterRamp(&mDry, 3);
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpFrequency.Get(), mpModel->mpFeedback.Get(), mpModel->mpWetOut.Get(),
        mpModel->mpDryOut.Get(), mpModel->mpInertia.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TCombDspDevice::OnParameterChanged);
  }
}

TCombDspDevice::~TCombDspDevice() = default;

void TCombDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const auto set = [kind](TRampable<float>& ramp, float target) {
    // The value delivered on attaching is taken at once; later changes glide.
    kind == kNotifyAttached ? ramp.SetCurrentAndTarget(target) : ramp.SetTarget(target);
  };
  if (pParameter == mpModel->mpFrequency.Get()) {
    set(mFrequency, value);
  } else if (pParameter == mpModel->mpFeedback.Get()) {
    set(mFeedback, value * 0.92f);
  } else if (pParameter == mpModel->mpWetOut.Get()) {
    set(mWet, value);
  } else if (pParameter == mpModel->mpDryOut.Get()) {
    set(mDry, value);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    // Frequency and feedback share one step and so glide at the same pace; wet and dry keep their
    // own.
    const float step = CombInertiaStep(value);
    mFrequency.SetStep(step);
    mFeedback.SetStep(step);
  }
}

bool TCombDspDevice::GlidesSettled() const {
  const float factor = DspSampleRateFactor();
  return mFrequency.IsSettled(factor) && mFeedback.IsSettled(factor);
}

void TCombDspDevice::Process(float* left, float* right, int32_t frames) {
  // Also guards the division by the frame count below.
  if (frames <= 0) {
    return;
  }
  const float factor = DspSampleRateFactor();
  const int32_t rate = SampleRate();
  float delay = CombDelayFrames(mFrequency.mTarget, rate);
  float gain = CombLoopGain(mFrequency.mTarget, mFeedback.mTarget);
  const float share = 1.0f / float(frames);
  float along = 0.0f;
  float leftSum = 0.0f;
  float rightSum = 0.0f;
  // One frame: the delay moves from the last block's towards this one's.
  const auto frame = [&](int32_t i, float wet, float dry) {
    along += share;
    // With 100 frames of delay before, 104 now and a block of 4, the frames use 101, 102, 103 and
    // 104.
    const float frameDelay = mPreviousDelay + (delay - mPreviousDelay) * along;
    // Adding the ring's size keeps the position positive, so that the cast rounds down and phase
    // stays a fraction from 0 up to 1.
    const float position = float(mWriteIndex) - frameDelay + float(kRingSize);
    const int32_t k = int32_t(position);
    const float phase = position - float(k);
    const float leftValue = CombInterpolate(mLeftRing, k, phase);
    const float rightValue = CombInterpolate(mRightRing, k, phase);
    // The input goes into the ring value before the output overwrites it in the same buffer.
    const float leftWritten = leftValue * gain + left[i];
    const float rightWritten = rightValue * gain + right[i];
    mLeftRing[mWriteIndex] = leftWritten;
    mRightRing[mWriteIndex] = rightWritten;
    left[i] = leftValue * wet + left[i] * dry;
    right[i] = rightValue * wet + right[i] * dry;
    leftSum += leftWritten;
    rightSum += rightWritten;
    mWriteIndex = (mWriteIndex + 1) & kRingMask;
  };
  // Ramps settled at the block's start stay so through it.
  if (GlidesSettled() && mWet.IsSettled(factor) && mDry.IsSettled(factor)) {
    const float wet = mWet.mTarget;
    const float dry = mDry.mTarget;
    for (int32_t i = 0; i < frames; ++i) {
      frame(i, wet, dry);
    }
    FinishBlock(delay, leftSum, rightSum);
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    // Noted before the ramps advance, because a step may settle them and the rest of this frame
    // must still treat them as moving.
    const bool frequencyMoves = !mFrequency.IsSettled(factor);
    const bool feedbackMoves = !mFeedback.IsSettled(factor);
    float wet = mWet.mTarget;
    float dry = mDry.mTarget;
    if (frequencyMoves) {
      mFrequency.Advance(factor * mFrequency.mStep);
      delay = CombDelayFrames(mFrequency.mCurrent, rate);
    }
    if (feedbackMoves) {
      mFeedback.Advance(factor * mFeedback.mStep);
      gain = CombLoopGain(frequencyMoves ? mFrequency.mCurrent : mFrequency.mTarget,
                          mFeedback.mCurrent);
    }
    if (!mWet.IsSettled(factor)) {
      mWet.Advance(factor * mWet.mStep);
      wet = mWet.mCurrent;
    }
    if (!mDry.IsSettled(factor)) {
      mDry.Advance(factor * mDry.mStep);
      dry = mDry.mCurrent;
    }
    frame(i, wet, dry);
    if (frequencyMoves) {
      // While the tuning glides, each frame starts from the delay of the one before; otherwise the
      // blend would reach back to the last block's delay.
      mPreviousDelay = delay;
    }
  }
  FinishBlock(delay, leftSum, rightSum);
}

void TCombDspDevice::FinishBlock(float delay, float leftSum, float rightSum) {
  mPreviousDelay = delay;
  // The sums hold what was written to the rings, so a ringing loop counts as signal even with the
  // wet level at 0.
  if (BlockStatisticCarriesSignal(leftSum, rightSum)) {
    MarkProducedSignal();
  }
}

// Lets tuning and feedback glide on while no audio is processed, and stops as soon as both have
// settled.
void TCombDspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  const float factor = DspSampleRateFactor();
  for (int32_t i = 0; i < frames && !GlidesSettled(); ++i) {
    mFrequency.Advance(factor * mFrequency.mStep);
    mFeedback.Advance(factor * mFeedback.mStep);
  }
}

// Empties the rings only; the ramps and the previous delay keep their values.
void TCombDspDevice::Reset() {
  std::memset(mLeftRing, 0, sizeof(mLeftRing));
  std::memset(mRightRing, 0, sizeof(mRightRing));
  mWriteIndex = 0;
}

}  // namespace velmora
