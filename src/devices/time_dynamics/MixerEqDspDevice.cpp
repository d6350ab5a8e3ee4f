/*
 * Runs the mixer equaliser core on one or both channels and feeds it the model's values. The
 * constructor sets the core's sample rate and registers its ramps before it observes the model, so
 * values delivered on attaching reach a core that is ready. OnChanged() routes each value to the
 * core, and Process() picks the channels by the stored input mode.
 */
#include "devices/time_dynamics/MixerEqDspDevice.h"

#include <algorithm>

#include "devices/time_dynamics/MixerEqDevice.h"

namespace velmora {

TMixerEqDspDevice::TMixerEqDspDevice(TMixerEqDevice* device)
    : TDspDevice(device, 0), mpModel(device) {
  mCore.SetSampleRate(float(SampleRate()));
  for (const TMixerEqCore::TRampPair& pair :
       {mCore.HighShelfPair(), mCore.PeakPair(), mCore.LowShelfPair(), mCore.PeakFrequencyPair(),
        mCore.PeakQPair()}) {
    // Left and right have separate ramps for each of the five values, so both sides must be
    // registered.
    RegisterRamp(pair.mpLeft, 3);
    RegisterRamp(pair.mpRight, 3);
  }
  mpModel->mInputMode.AddObserver(this, &TMixerEqDspDevice::OnChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpHiGain.Get(), mpModel->mpMidGain.Get(), mpModel->mpMidFreq.Get(),
        mpModel->mpMidQ.Get(), mpModel->mpLowGain.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TMixerEqDspDevice::OnChanged);
  }
}

TMixerEqDspDevice::~TMixerEqDspDevice() = default;

void TMixerEqDspDevice::OnChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mInputMode) {
    // Clamping turns a stray value such as 7 into 2, both channels. The branch returns early
    // because the sender is not a filter parameter.
    mInputMode = std::clamp(mpModel->mInputMode.Value(), int(TMixerEqDevice::kLeft),
                            int(TMixerEqDevice::kLeftPlusRight));
    return;
  }
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  // A value delivered on attaching is set directly, so a new device starts at its settings; a
  // later change only moves the target and glides there.
  const bool atOnce = kind == kNotifyAttached;
  if (pParameter == mpModel->mpHiGain.Get()) {
    atOnce ? mCore.SetHighGain(value) : mCore.SetHighGainTarget(value);
  } else if (pParameter == mpModel->mpMidGain.Get()) {
    atOnce ? mCore.SetMidGain(value) : mCore.SetMidGainTarget(value);
  } else if (pParameter == mpModel->mpMidFreq.Get()) {
    atOnce ? mCore.SetMidFrequency(value) : mCore.SetMidFrequencyTarget(value);
  } else if (pParameter == mpModel->mpMidQ.Get()) {
    atOnce ? mCore.SetMidQ(value) : mCore.SetMidQTarget(value);
  } else if (pParameter == mpModel->mpLowGain.Get()) {
    atOnce ? mCore.SetLowGain(value) : mCore.SetLowGainTarget(value);
  }
}

void TMixerEqDspDevice::Process(float* left, float* right, int32_t frames) {
  // In the one-sided modes the other channel's buffer is left as it came, so it passes through
  // unfiltered.
  switch (mInputMode) {
    case TMixerEqDevice::kLeft: mCore.ProcessMono(left, frames); break;
    case TMixerEqDevice::kRight: mCore.ProcessMono(right, frames); break;
    default: mCore.ProcessStereo(left, right, frames); break;
  }
}

void TMixerEqDspDevice::SampleRateChanged(int32_t rate) { mCore.SetSampleRate(float(rate)); }

void TMixerEqDspDevice::Reset() { mCore.Reset(); }

}  // namespace velmora
