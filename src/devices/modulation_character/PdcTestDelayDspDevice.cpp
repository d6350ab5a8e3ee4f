#include "devices/modulation_character/PdcTestDelayDspDevice.h"

#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "dsp/library/FastMath.h"

namespace velmora {

TPdcTestDelayDspDevice::TPdcTestDelayDspDevice(TPdcTestDelayDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpDelayInMs.Get(), mpModel->mpReportLatency.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TPdcTestDelayDspDevice::OnParameterChanged);
  }
}

TPdcTestDelayDspDevice::~TPdcTestDelayDspDevice() = default;

void TPdcTestDelayDspDevice::OnParameterChanged(TObservable* sender, int kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) return;
  if (pParameter == mpModel->mpDelayInMs.Get()) {
    if (value != mDelay) {
      mDelay = value;
      Recompute();
      IoObservable().Notify(kNotifyAfterChange);
    } else {
      Recompute();
    }
  } else if (pParameter == mpModel->mpReportLatency.Get()) {
    const bool report = !(value <= 0.5f);
    if (report != mReport) {
      mReport = report;
      IoObservable().Notify(kNotifyAfterChange);
    }
  }
}

void TPdcTestDelayDspDevice::Recompute() {
  mFrames = RoundHalfAwayFromZero(float(SampleRate()) * 0.001f * mDelay);
  if (mFrames < 1) {
    mFrames = 0;
    mLeftLine.Release();
    mRightLine.Release();
  } else {
    mLeftLine.SetDelay(mFrames + 1);
    mRightLine.SetDelay(mFrames + 1);
  }
  // The delayed tail still comes out after the input fell silent.
  SetTailLength(mFrames);
}

void TPdcTestDelayDspDevice::Process(float* left, float* right, int32_t frames) {
  if (!mLeftLine.HasRing()) return;
  mLeftLine.Process(left, left, frames);
  mRightLine.Process(right, right, frames);
}

void TPdcTestDelayDspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
}

}  // namespace velmora
