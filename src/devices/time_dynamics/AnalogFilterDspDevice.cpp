/*
 * Runs audio through one of three filter circuits, steered by the settings of a device model. The
 * constructor observes those settings, and OnChanged sorts what is delivered: ramp targets for
 * cutoff, resonance and drive, plain fields for model and type. RunFilter takes the current values
 * with a stretch of both channels and filters it in place.
 */
#include "devices/time_dynamics/AnalogFilterDspDevice.h"

#include <algorithm>

#include "devices/time_dynamics/AnalogFilterDevice.h"

namespace velmora {

TAnalogFilterDspDevice::TAnalogFilterDspDevice(TAnalogFilterDevice* device)
    : TOversampledFilterDspDevice(device), mpModel(device) {
  mK35.SetSampleScale(32767.0);
  mLadder.SetSampleScale(32767.0);
  mDiode.SetSampleScale(32767.0);
  Reset();
  mpModel->mModel.AddObserver(this, &TAnalogFilterDspDevice::OnChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpType.Get(), mpModel->mpCutoff.Get(), mpModel->mpResonance.Get(),
        mpModel->mpInertia.Get(), mpModel->mpDrive.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TAnalogFilterDspDevice::OnChanged);
  }
  mpModel->mOversamplingFactor.AddObserver(this, &TAnalogFilterDspDevice::OnChanged);
}

TAnalogFilterDspDevice::~TAnalogFilterDspDevice() = default;

void TAnalogFilterDspDevice::OnChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mModel) {
    mModel = std::clamp(mpModel->mModel.Value(), int(TAnalogFilterDevice::k2PoleK35),
                        int(TAnalogFilterDevice::k4PoleDiode));
    return;
  }
  if (sender == &mpModel->mOversamplingFactor) {
    SetOversamplingFactor(mpModel->mOversamplingFactor.Value());
    return;
  }
  float value = 0.0f;
  // A null result matches no branch below, because the model's own parameters are not null.
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter == mpModel->mpCutoff.Get()) {
    mCutoff.SetTarget(value);
  } else if (pParameter == mpModel->mpResonance.Get()) {
    mSecond.SetTarget(value, -1);
  } else if (pParameter == mpModel->mpDrive.Get()) {
    mThird.SetTarget(value, -1);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    SetInertia(value);
  } else if (pParameter == mpModel->mpType.Get()) {
    mType = WholeSettingOfValue(value, TAnalogFilterDevice::kHighPass);
  }
}

// The cutoff moves at 4 times the inertia, while resonance and drive get no faster above an
// inertia of 1/2048. With an inertia of 1/128 and a factor of 2, the cutoff step is 4/128/2 = 1/64
// and the other two get 1/2048 * 2 / 2 = 1/2048.
void TAnalogFilterDspDevice::UpdateRampSteps() {
  const float factor = float(Factor());
  mCutoff.SetStep(4.0f * mInertia / factor);
  const float speed = std::min(mInertia, 1.0f / 2048.0f) * 2.0f / factor;
  mSecond.SetStepSize(speed);
  mThird.SetStepSize(speed);
}

void TAnalogFilterDspDevice::RunFilter(float cutoff, float resonance, float drive, double rate,
                                       float* left, float* right, int32_t frames) {
  // The ramp works on the 0 .. 1 value and the conversion to hertz comes after it, so a sweep
  // follows the cutoff curve.
  const double hertz = AnalogFilterCutoffHz(cutoff);
  const int32_t mode = AnalogFilterMode(mModel, mType);
  switch (mModel) {
    case TAnalogFilterDevice::k2PoleK35:
      mK35.SetParameters(mode, hertz, rate, resonance, drive);
      mK35.ProcessStereo(left, right, frames);
      break;
    case TAnalogFilterDevice::k4PoleDiode:
      mDiode.SetParameters(hertz, rate, resonance, drive);
      mDiode.ProcessStereo(left, right, frames);
      break;
    // Both Moog models, told apart by the mode alone: low-pass is 4 with two poles and 0 with
    // four.
    default:
      mLadder.SetParameters(mode, hertz, rate, resonance, drive);
      mLadder.ProcessStereo(left, right, frames);
      break;
  }
}

// All three filters are cleared, not just the one in use, since a later model switch would
// otherwise bring back sound from before the reset.
void TAnalogFilterDspDevice::Reset() {
  mK35.Reset();
  mLadder.Reset();
  mDiode.Reset();
  ResetOversampler();
}

}  // namespace velmora
