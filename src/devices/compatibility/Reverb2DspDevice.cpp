/*
 * Runs one reverb core per channel and keeps both tuned from the model. The constructor makes the
 * cores and subscribes to the density and the five parameters; later changes arrive in the two
 * handlers, which pass them on to both cores. Process lets each core work on its own channel
 * buffer and then judges from their sums whether the block carried signal. The model is held by
 * plain pointer and is not owned.
 */
#include "devices/compatibility/Reverb2DspDevice.h"

#include "devices/compatibility/Reverb2Device.h"
#include "dsp/library/FastMath.h"

namespace velmora {

TReverb2DspDevice::TReverb2DspDevice(TReverb2Device* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TReverb2Device").mGateMode),
      mpLeft(new TOstrelVerb(SampleRate())),
      mpRight(new TOstrelVerb(SampleRate())),
      mpModel(device) {
  // The handlers dereference mpModel and both cores, so these are set in the initializer list
  // before anything is observed.
  mpModel->mQualitySetup.AddObserver(this, &TReverb2DspDevice::OnQualityChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpReverbTime.Get(), mpModel->mpLPFilter.Get(), mpModel->mpPreDelay.Get(),
        mpModel->mpDryMix.Get(), mpModel->mpSend.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TReverb2DspDevice::OnParameterChanged);
  }
}

TReverb2DspDevice::~TReverb2DspDevice() = default;

void TReverb2DspDevice::OnQualityChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    const int32_t quality = mpModel->mQualitySetup.Value();
    mpLeft->SetRoomType(quality, false);
    mpRight->SetRoomType(quality, true);
  }
}

void TReverb2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // Whole numbers act; the cores keep the indices in their tables.
  const int32_t whole = TruncateToInt(value);
  // Both cores get the same settings; only the flag in OnQualityChanged tells them apart. A
  // Duration of 15.9 truncates to 15 and sets index 14, which is 1.5 seconds.
  for (TOstrelVerb* pCore : {mpLeft.Get(), mpRight.Get()}) {
    if (pParameter == mpModel->mpReverbTime.Get()) {
      // The core's index k decays in (k + 1) tenths of a second.
      pCore->SetDecay(whole - 1);
    } else if (pParameter == mpModel->mpLPFilter.Get()) {
      pCore->SetDamping(whole);
    } else if (pParameter == mpModel->mpPreDelay.Get()) {
      pCore->SetPreDelay(whole);
    } else if (pParameter == mpModel->mpDryMix.Get()) {
      // The two gains take the untruncated value, since whole would turn 0.4 into 0.
      pCore->SetDryGain(value);
    } else if (pParameter == mpModel->mpSend.Get()) {
      pCore->SetInputGain(value);
    }
  }
}

void TReverb2DspDevice::Process(float* left, float* right, int32_t frames) {
  float leftSum = 0.0f;
  float rightSum = 0.0f;
  mpLeft->Process(left, frames, &leftSum);
  mpRight->Process(right, frames, &rightSum);
  // The sums of both channels are judged together, so this waits until both cores have run.
  if (BlockStatisticCarriesSignal(leftSum, rightSum)) {
    MarkProducedSignal();
  }
}

void TReverb2DspDevice::Reset() {
  mpLeft->Reinitialize();
  mpRight->Reinitialize();
}

void TReverb2DspDevice::SampleRateChanged(int32_t rate) {
  mpLeft->SetSampleRate(rate);
  mpRight->SetSampleRate(rate);
}

}  // namespace velmora
