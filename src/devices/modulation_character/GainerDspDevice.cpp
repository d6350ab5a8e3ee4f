/*
 * Applies gain, panning and phase inversion to the audio in place. Notifications from the model
 * set ramps for the gain and the two pan gains, or jump to the value when smoothing is off.
 * Process checks once per call which ramps still move and picks the cheapest of four loops for the
 * block. The inverts are plain signs of 1 or -1 and switch without a ramp.
 */
#include "devices/modulation_character/GainerDspDevice.h"

#include "devices/modulation_character/GainerDevice.h"

namespace velmora {

namespace {

// Allows for rounding in the product of gain and pan gain. NaN fails both comparisons, so it does
// not count as unity.
bool NearUnity(float gain) {
  const float distance = 1.0f - gain;
  return distance >= -1e-6f && distance <= 1e-6f;
}

}  // namespace

TGainerDspDevice::TGainerDspDevice(TGainerDevice* device) : TDspDevice(device, 0), mpModel(device) {
  mGain.SetCurrentAndTarget(1.0f);
  mPan.SetPanningImmediately(0.5f);
  RegisterRamp(&mGain, 3);
  RegisterRamp(&mPan, 3);
  for (TFilterDeviceParameter* pParameter : {mpModel->mpVolume.Get(), mpModel->mpPanning.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TGainerDspDevice::OnParameterChanged);
  }
  for (TObservableBaseType<bool>* pOption :
       {&mpModel->mLPhaseInvert, &mpModel->mRPhaseInvert, &mpModel->mSmoothParameterChanges}) {
    pOption->AddObserver(this, &TGainerDspDevice::OnOptionChanged);
  }
}

TGainerDspDevice::~TGainerDspDevice() = default;

void TGainerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter && pParameter == mpModel->mpVolume.Get()) {
    // Without smoothing, current value and target are set together, so the ramp is settled at once
    // and Process takes a loop with a constant gain.
    mSmooth ? mGain.SetTarget(value) : mGain.SetCurrentAndTarget(value);
  } else if (pParameter && pParameter == mpModel->mpPanning.Get()) {
    mSmooth ? mPan.SetPanning(value) : mPan.SetPanningImmediately(value);
  }
}

void TGainerDspDevice::OnOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mLPhaseInvert) {
    mLeftSign = mpModel->mLPhaseInvert.Value() ? -1.0f : 1.0f;
  } else if (sender == &mpModel->mRPhaseInvert) {
    mRightSign = mpModel->mRPhaseInvert.Value() ? -1.0f : 1.0f;
  } else if (sender == &mpModel->mSmoothParameterChanges) {
    mSmooth = mpModel->mSmoothParameterChanges.Value();
    // Ends glides already under way; otherwise they would run on after smoothing was switched off.
    if (!mSmooth) {
      mGain.Finish();
      mPan.mLeft.Finish();
      mPan.mRight.Finish();
    }
  }
}

void TGainerDspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  TRampable<float>& panLeft = mPan.mLeft;
  TRampable<float>& panRight = mPan.mRight;
  // Decided once per call. A ramp that settles within the block is still advanced to the block's
  // end, and the next call takes the simpler loop.
  const bool gainMoves = !mGain.IsSettled(factor);
  // The two pan gains are handled together: if either still moves, both are advanced.
  const bool panMoves = !panLeft.IsSettled(factor) || !panRight.IsSettled(factor);
  const float signLeft = mLeftSign;
  const float signRight = mRightSign;
  const float gainStep = factor * mGain.mStep;
  const float leftStep = factor * panLeft.mStep;
  const float rightStep = factor * panRight.mStep;
  if (gainMoves && panMoves) {
    for (int32_t i = 0; i < frames; ++i) {
      // The ramps advance before the sample is scaled, so the first sample of the block is already
      // one step along.
      mGain.Advance(gainStep);
      panLeft.Advance(leftStep);
      panRight.Advance(rightStep);
      left[i] = ((mGain.mCurrent * panLeft.mCurrent) * left[i]) * signLeft;
      right[i] = ((panRight.mCurrent * mGain.mCurrent) * right[i]) * signRight;
    }
  } else if (panMoves) {
    // The gain has settled here, so its exact target replaces the current value and stays fixed
    // for the block.
    const float gain = mGain.mTarget;
    for (int32_t i = 0; i < frames; ++i) {
      panLeft.Advance(leftStep);
      panRight.Advance(rightStep);
      left[i] = ((gain * panLeft.mCurrent) * left[i]) * signLeft;
      right[i] = ((panRight.mCurrent * gain) * right[i]) * signRight;
    }
  } else if (gainMoves) {
    // The reverse case: the pan gains are constant and only the gain is advanced.
    const float gainLeft = panLeft.mTarget;
    const float gainRight = panRight.mTarget;
    for (int32_t i = 0; i < frames; ++i) {
      mGain.Advance(gainStep);
      left[i] = ((left[i] * mGain.mCurrent) * gainLeft) * signLeft;
      right[i] = ((right[i] * mGain.mCurrent) * gainRight) * signRight;
    }
  } else {
    const float gainLeft = mGain.mCurrent * panLeft.mCurrent;
    const float gainRight = mGain.mCurrent * panRight.mCurrent;
    // Both channels must be near 1 to skip the scaling. With a gain of 1 and centred panning the
    // samples then stay bit for bit the same, unless a phase is inverted.
    if (NearUnity(gainLeft) && NearUnity(gainRight)) {
      // Only the signs are left to apply; a channel that is not inverted is multiplied by 1 and
      // keeps its values.
      if (signLeft == -1.0f || signRight == -1.0f) {
        for (int32_t i = 0; i < frames; ++i) {
          left[i] *= signLeft;
          right[i] *= signRight;
        }
      }
      return;
    }
    for (int32_t i = 0; i < frames; ++i) {
      left[i] = (gainLeft * left[i]) * signLeft;
      right[i] = (gainRight * right[i]) * signRight;
    }
  }
}

}  // namespace velmora
