/*
 * Runs the selected filter design on stereo audio. OnChanged copies settings into ramp targets,
 * the model and the type, and UpdateRampSteps sets how fast the ramps move. RunFilter receives the
 * cutoff, q and ripple to use, designs the current filter from them and processes the buffers in
 * place. The five filters exist side by side, and mModel decides which one runs.
 */
#include "devices/time_dynamics/DigitalFilterDspDevice.h"

#include <algorithm>

#include "devices/time_dynamics/DigitalFilterDevice.h"

namespace velmora {

TDigitalFilterDspDevice::TDigitalFilterDspDevice(TDigitalFilterDevice* device)
    : TOversampledFilterDspDevice(device), mpModel(device) {
  // Clears the filters and oversampler before any observer can deliver a setting.
  Reset();
  mpModel->mOversamplingFactor.AddObserver(this, &TDigitalFilterDspDevice::OnChanged);
  mpModel->mModel.AddObserver(this, &TDigitalFilterDspDevice::OnChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpType.Get(), mpModel->mpCutoff.Get(), mpModel->mpQ.Get(), mpModel->mpRipple.Get(),
        mpModel->mpInertia.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TDigitalFilterDspDevice::OnChanged);
  }
}

TDigitalFilterDspDevice::~TDigitalFilterDspDevice() = default;

void TDigitalFilterDspDevice::OnChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  // The oversampling factor and the model are not parameters, so they are recognised by sender
  // before DeliveredParameter is asked.
  if (sender == &mpModel->mOversamplingFactor) {
    SetOversamplingFactor(mpModel->mOversamplingFactor.Value());
    return;
  }
  if (sender == &mpModel->mModel) {
    mModel = DigitalFilterModelOfValue(mpModel->mModel.Value());
    UpdateRampSteps();
    return;
  }
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter == mpModel->mpCutoff.Get()) {
    mCutoff.SetTarget(value);
  } else if (pParameter == mpModel->mpQ.Get()) {
    mSecond.SetTarget(value, -1);
  } else if (pParameter == mpModel->mpRipple.Get()) {
    mThird.SetTarget(value, -1);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    SetInertia(value);
  } else if (pParameter == mpModel->mpType.Get()) {
    mType = WholeSettingOfValue(value, TDigitalFilterDevice::kHighPass);
    UpdateRampSteps();
  }
}

// Steps are scaled to an oversampling factor of 8, so a factor of 4 doubles them. At factor 8 and
// an inertia of 1/128, the cutoff step is 1/128 for the biquad and 1/512 for the others. The Q and
// ripple speed is capped at 1/2048, which takes hold once inertia exceeds 1/512.
void TDigitalFilterDspDevice::UpdateRampSteps() {
  const float factor = float(Factor());
  const float cutoffStep = mModel == TDigitalFilterDevice::kBiquad ? mInertia : mInertia / 4.0f;
  mCutoff.SetStep(cutoffStep * 8.0f / factor);
  const float speed = std::min(mInertia / 4.0f, 1.0f / 2048.0f) * 8.0f / factor;
  mSecond.SetStepSize(speed);
  mThird.SetStepSize(speed);
}

void TDigitalFilterDspDevice::RunFilter(float cutoff, float q, float ripple, double rate,
                                        float* left, float* right, int32_t frames) {
  // The filter is redesigned on every call because the three values may have moved since the last
  // one. The type goes in as a float, as a parameter value would, and is rounded back to the same
  // number.
  const TDigitalFilterDesign design = DigitalFilterDesign(float(mType), cutoff, q, ripple, rate);
  switch (mModel) {
    case TDigitalFilterDevice::kBiquad:
      DesignDigitalFilter(mBiquad, design);
      mBiquad.ProcessStereo(left, right, frames);
      break;
    case TDigitalFilterDevice::kButterworth4:
      DesignDigitalFilter(mButterworth4, design);
      mButterworth4.ProcessStereo(left, right, frames);
      break;
    case TDigitalFilterDevice::kButterworth8:
      DesignDigitalFilter(mButterworth8, design);
      mButterworth8.ProcessStereo(left, right, frames);
      break;
    case TDigitalFilterDevice::kChebyshev4:
      DesignDigitalFilter(mChebyshev4, design);
      mChebyshev4.ProcessStereo(left, right, frames);
      break;
    default:
      DesignDigitalFilter(mChebyshev8, design);
      mChebyshev8.ProcessStereo(left, right, frames);
      break;
  }
}

// All five filters are cleared, not just the current one, because mModel can change later without
// a reset.
void TDigitalFilterDspDevice::Reset() {
  mBiquad.Reset();
  mButterworth4.Reset();
  mButterworth8.Reset();
  mChebyshev4.Reset();
  mChebyshev8.Reset();
  ResetOversampler();
}

}  // namespace velmora
