/*
 * Connects the second reverb's model to its core. The constructor registers the core's pan, dry
 * and wet ramps with the base device and observes the audio value of all nine parameters; each
 * delivered change is then routed to the matching setter. Process runs the core in place on the
 * block and uses the two sums it hands back to decide whether the block counts as signal.
 */
#include "devices/time_dynamics/Reverb3DspDevice.h"

#include <cmath>

#include "devices/time_dynamics/Reverb3Device.h"

namespace velmora {

// The base is constructed first, so SampleRate() can be asked while the core is being created. The
// model is held as a plain pointer and must outlive this object, since every delivery compares
// against its parameters.
TReverb3DspDevice::TReverb3DspDevice(TReverb3Device* device)
    : TDspDevice(device, 1), mpModel(device), mpReverb(new TOstrelVerb2(SampleRate())) {
  for (TRampable<float>* pRamp : {mpReverb->PanLeftRamp(), mpReverb->PanRightRamp(),
                                  mpReverb->DryRamp(), mpReverb->WetRamp()}) {
    RegisterRamp(pRamp, 3);
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpReverbTime.Get(), mpModel->mpPreDelay.Get(), mpModel->mpLPFilter.Get(),
        mpModel->mpLPGain.Get(), mpModel->mpColor.Get(), mpModel->mpWidth.Get(),
        mpModel->mpPan.Get(), mpModel->mpWetMix.Get(), mpModel->mpDryMix.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TReverb3DspDevice::OnParameterChanged);
  }
}

TReverb3DspDevice::~TReverb3DspDevice() = default;

// A null from DeliveredParameter means there is nothing to apply. Otherwise the parameter is
// identified by address, so a new one needs both an observer in the constructor and a branch here.
// Duration 30.7 is cut to 30 and becomes index 29; the range 1 .. 99 thus gives 0 .. 98.
void TReverb3DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // The core takes the first three as whole numbers, cut, not rounded.
  const int32_t whole = int32_t(std::trunc(value));
  if (pParameter == mpModel->mpReverbTime.Get()) {
    // Duration n lasts n tenths of a second: the core's index n - 1.
    mpReverb->SetDecay(whole - 1);
  } else if (pParameter == mpModel->mpPreDelay.Get()) {
    mpReverb->SetPreDelay(whole);
  } else if (pParameter == mpModel->mpLPFilter.Get()) {
    mpReverb->SetDamping(whole);
  } else if (pParameter == mpModel->mpLPGain.Get()) {
    mpReverb->SetLowGain(value);
  } else if (pParameter == mpModel->mpColor.Get()) {
    mpReverb->SetColor(value);
  } else if (pParameter == mpModel->mpWidth.Get()) {
    mpReverb->SetWidth(value);
  } else if (pParameter == mpModel->mpPan.Get()) {
    mpReverb->SetPanning(value);
  } else if (pParameter == mpModel->mpWetMix.Get()) {
    mpReverb->SetWetMix(value);
  } else if (pParameter == mpModel->mpDryMix.Get()) {
    mpReverb->SetDryMix(value);
  }
}

void TReverb3DspDevice::Process(float* left, float* right, int32_t frames) {
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  mpReverb->Process(left, right, frames, &sumLeft, &sumRight);
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

void TReverb3DspDevice::SampleRateChanged(int32_t rate) { mpReverb->SetSampleRate(rate); }

void TReverb3DspDevice::Reset() { mpReverb->Reset(); }

}  // namespace velmora
