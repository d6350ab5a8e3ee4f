/*
 * Adds a constant to both channels, or hands the block to the DC blocker when automatic mode is
 * on. Parameter notifications set the ramp's target or the mode flag, and Process reads them on
 * its next block.
 */
#include "devices/modulation_character/DcOffsetDspDevice.h"

#include "devices/modulation_character/DcOffsetDevice.h"

namespace velmora {

TDcOffsetDspDevice::TDcOffsetDspDevice(TDcOffsetDevice* device)
    : TDspDevice(device, 0), mpModel(device) {
  mDcBlocker.SetSampleRate(SampleRate());
  RegisterRamp(&mOffset, 3);
  for (TFilterDeviceParameter* pParameter : {mpModel->mpDCOffset.Get(), mpModel->mpAutoDC.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TDcOffsetDspDevice::OnParameterChanged);
  }
}

TDcOffsetDspDevice::~TDcOffsetDspDevice() = default;

void TDcOffsetDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter && pParameter == mpModel->mpDCOffset.Get()) {
    mOffset.SetTarget(value);
  } else if (pParameter && pParameter == mpModel->mpAutoDC.Get()) {
    mAuto = value > 0.5f;
  }
}

void TDcOffsetDspDevice::Process(float* left, float* right, int32_t frames) {
  if (mAuto) {
    mDcBlocker.ProcessStereo(left, right, frames);
    return;
  }
  const float factor = DspSampleRateFactor();
  // A settled ramp needs no stepping, so one value serves the whole block.
  if (mOffset.IsSettled(factor)) {
    const float offset = mOffset.mCurrent;
    for (int32_t i = 0; i < frames; ++i) {
      left[i] += offset;
      right[i] += offset;
    }
    return;
  }
  // Advancing once per frame, before the addition, keeps both channels on the same offset and
  // spreads a change over many samples instead of one audible jump.
  const float step = factor * mOffset.mStep;
  for (int32_t i = 0; i < frames; ++i) {
    mOffset.Advance(step);
    left[i] += mOffset.mCurrent;
    right[i] += mOffset.mCurrent;
  }
}

void TDcOffsetDspDevice::SampleRateChanged(int32_t rate) { mDcBlocker.SetSampleRate(rate); }

// Clears the blocker's history only; the offset and its glide continue.
void TDcOffsetDspDevice::Reset() { mDcBlocker.Reset(); }

}  // namespace velmora
