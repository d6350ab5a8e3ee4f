/*
 * Turns the set milliseconds into whole frames and sends each channel through its own delay line
 * of that length. OnParameterChanged stores what arrives and Recompute derives mFrames, which
 * feeds the lines, the tail length and the reported latency, so these agree. The lines are
 * reserved for the longest delay before a shorter one is set.
 */
#include "devices/modulation_character/PdcTestDelayDspDevice.h"

#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "dsp/library/FastMath.h"

namespace velmora {

TPdcTestDelayDspDevice::TPdcTestDelayDspDevice(TPdcTestDelayDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  ReserveLines();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpDelayInMs.Get(), mpModel->mpReportLatency.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TPdcTestDelayDspDevice::OnParameterChanged);
  }
}

TPdcTestDelayDspDevice::~TPdcTestDelayDspDevice() = default;

void TPdcTestDelayDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) return;
  if (pParameter == mpModel->mpDelayInMs.Get()) {
    // Compared before mDelay is overwritten. The notice goes out after Recompute, so an observer
    // that asks for the latency gets the new frame count.
    const bool moved = value != mDelay;
    mDelay = value;
    Recompute();
    if (moved) IoObservable().Notify(kNotifyAfterChange);
  } else if (pParameter == mpModel->mpReportLatency.Get()) {
    const bool report = !(value <= 0.5f);
    if (report != mReport) {
      mReport = report;
      IoObservable().Notify(kNotifyAfterChange);
    }
  }
}

void TPdcTestDelayDspDevice::ReserveLines() {
  // The longest delay at this rate: later changes, made on the audio
  // thread, then never touch the heap.
  const int32_t longest =
      RoundHalfAwayFromZero(float(SampleRate()) * 0.001f * mpModel->mpDelayInMs->Range().mMax);
  // At 48000 Hz the longest delay is 48000 frames; the extra one matches the mFrames + 1 that
  // Recompute asks for.
  mLeftLine.Reserve(longest + 1);
  mRightLine.Reserve(longest + 1);
}

void TPdcTestDelayDspDevice::Recompute() {
  // 200 ms at 48000 Hz give 9600 frames; 0.01 ms rounds to 0, and Process then leaves the block
  // untouched.
  mFrames = std::max(RoundHalfAwayFromZero(float(SampleRate()) * 0.001f * mDelay), 0);
  mLeftLine.SetDelay(mFrames + 1);
  mRightLine.SetDelay(mFrames + 1);
  // The delayed tail still comes out after the input fell silent.
  SetTailLength(mFrames);
}

void TPdcTestDelayDspDevice::Process(float* left, float* right, int32_t frames) {
  if (mFrames == 0) return;
  mLeftLine.Process(left, left, frames);
  mRightLine.Process(right, right, frames);
}

void TPdcTestDelayDspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
}

}  // namespace velmora
