/*
 * Runs a stereo feedback comb whose delay is one period of the chosen pitch. Parameter changes
 * arrive in one handler that sets ramp targets and never touches the rings. Process then glides
 * the ramps frame by frame, reads each ring behind the write position, writes input plus feedback,
 * and mixes the read value into the output. While no audio runs, ProcessIdle moves the delay and
 * feedback ramps on.
 */
#include "devices/time_dynamics/Comb2DspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/FilterFrameDevice.h"

namespace velmora {

namespace {

// The ring between whole and whole + 1, by the four-point cubic through the
// samples around it.
float ReadComb2Ring(const float* ring, int32_t whole, float fraction) {
  // The mask wraps indexes past the ring's end. The caller adds one ring length to the read
  // position, so whole is at least 1 and whole - 1 does not go below 0.
  const int32_t mask = TComb2DspDevice::kRingMask;
  const float y0 = ring[(whole - 1) & mask];
  const float y1 = ring[whole & mask];
  const float y2 = ring[(whole + 1) & mask];
  const float y3 = ring[(whole + 2) & mask];
  // The coefficients make the curve pass through the inner samples: fraction 0 gives y1 and
  // fraction 1 gives y2, so neighbouring segments join without a jump.
  const float c1 = (y2 - y0) * 0.5f;
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - y3 * 0.5f;
  const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
  return ((c3 * fraction + c2) * fraction + c1) * fraction + y1;
}

}  // namespace

TComb2DspDevice::TComb2DspDevice(TComb2Device* device)
    : TDspDevice(device, 1), mpModel(device), mLeftRing(kRingSize), mRightRing(kRingSize) {
  mMix.SetCurrentAndTarget(1.0f);
  mDelay.SetStep(mInertia);
  mFeedback.SetStep(mInertia);
  RegisterRamp(&mDelay, 1);
  RegisterRamp(&mFeedback, 1);
  RegisterRamp(&mMix, 3);
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpNote.Get(), mpModel->mpTranspose.Get(), mpModel->mpFeedback.Get(),
        mpModel->mpInertia.Get(), mpModel->mpDryWet.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TComb2DspDevice::OnParameterChanged);
  }
}

TComb2DspDevice::~TComb2DspDevice() = default;

void TComb2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  // A null parameter matches none of the branches and changes nothing.
  if (pParameter == mpModel->mpNote.Get()) {
    mNote = int32_t(std::clamp(value, 0.0f, 119.0f));
    UpdateDelayTarget();
  } else if (pParameter == mpModel->mpTranspose.Get()) {
    mTranspose = value;
    UpdateDelayTarget();
  } else if (pParameter == mpModel->mpFeedback.Get()) {
    // Holds the loop factor within -0.99 .. 0.99, below the 1 at which the repeats would no longer
    // fade.
    mFeedback.SetTarget(value * 0.99f);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    mInertia = value;
    // Delay and feedback share this step; the mix keeps its own, so Inertia does not slow the
    // Dry/Wet control.
    const float step = InertiaCoefficient(value, 64.0f);
    mFeedback.SetStep(step);
    mDelay.SetStep(step);
  } else if (pParameter == mpModel->mpDryWet.Get()) {
    mMix.SetTarget(value);
  }
}

void TComb2DspDevice::UpdateDelayTarget() {
  // Note 0 with -12 semitones would be -12 and is held to 1, about 8.66 Hz or 5091 samples at
  // 44100 Hz. Note 48 untransposed is about 130.8 Hz, or 337 samples.
  const float note = std::max(float(mNote) + mTranspose, 1.0f);
  const float frequency = 440.0f * std::pow(2.0f, (note - 69.0f) * (1.0f / 12.0f));
  const float delay = float(SampleRate()) / frequency;
  // The ring sets the longest delay. At 192000 Hz the lowest pitch would need about 22166 samples
  // and is held to 16383.
  mDelay.SetTarget(std::clamp(delay, 0.0f, float(kRingMask)));
}

bool TComb2DspDevice::DelayAndFeedbackSettled() const {
  const float factor = DspSampleRateFactor();
  return mDelay.IsSettled(factor) && mFeedback.IsSettled(factor);
}

void TComb2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  // Decided once per block: a settled block uses the exact targets throughout, any other advances
  // all three ramps on each frame.
  const bool settled = DelayAndFeedbackSettled() && mMix.IsSettled(factor);
  float delay = mDelay.mTarget;
  float feedback = mFeedback.mTarget;
  float mix = mMix.mTarget;
  float* leftRing = mLeftRing.Data();
  float* rightRing = mRightRing.Data();
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  int32_t position = mWritePosition;
  for (int32_t i = 0; i < frames; ++i) {
    if (!settled) {
      mDelay.Advance(factor * mDelay.mStep);
      mFeedback.Advance(factor * mFeedback.mStep);
      mMix.Advance(factor * mMix.mStep);
      delay = mDelay.mCurrent;
      feedback = mFeedback.mCurrent;
      mix = mMix.mCurrent;
    }
    // Adding the ring size keeps the position positive, so the cast rounds down: position 0 with a
    // delay of 16383 reads at 1, not -16383.
    const float read = float(position) - delay + float(kRingSize);
    const int32_t whole = int32_t(read);
    const float fraction = read - float(whole);
    const float delayedLeft = ReadComb2Ring(leftRing, whole, fraction);
    const float delayedRight = ReadComb2Ring(rightRing, whole, fraction);
    const float inLeft = left[i];
    const float inRight = right[i];
    // The write comes after both reads. The ring takes the full input whatever the mix, so turning
    // Dry/Wet up reveals a comb that is already sounding.
    leftRing[position] = delayedLeft * feedback + inLeft;
    rightRing[position] = delayedRight * feedback + inRight;
    left[i] = delayedLeft * mix + (1.0f - mix) * inLeft;
    right[i] = delayedRight * mix + (1.0f - mix) * inRight;
    sumLeft += delayedLeft;
    sumRight += delayedRight;
    position = (position + 1) & kRingMask;
  }
  mWritePosition = position;
  // The sums are of the delayed signal, not of the output, so a ringing comb still counts as
  // signal when the mix is 0.
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

void TComb2DspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  const float factor = DspSampleRateFactor();
  // The test is repeated for each frame, so the glide stops as soon as both ramps have arrived.
  for (int32_t i = 0; i < frames && !DelayAndFeedbackSettled(); ++i) {
    mDelay.Advance(factor * mDelay.mStep);
    mFeedback.Advance(factor * mFeedback.mStep);
  }
}

// The delay is counted in samples, so the same pitch needs a new target: note 48 takes about 337
// at 44100 Hz and 367 at 48000 Hz.
void TComb2DspDevice::SampleRateChanged(int32_t /*rate*/) { UpdateDelayTarget(); }

void TComb2DspDevice::Reset() {
  mWritePosition = 0;
  mLeftRing.Fill(0.0f);
  mRightRing.Fill(0.0f);
}

}  // namespace velmora
