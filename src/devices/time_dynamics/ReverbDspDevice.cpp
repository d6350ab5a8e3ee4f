/*
 * Passes the first reverb's parameter changes straight to its core and runs that core in place on
 * each block. The core's channel sums decide whether the block is reported as carrying signal.
 */
#include "devices/time_dynamics/ReverbDspDevice.h"

#include "devices/time_dynamics/ReverbDevice.h"

namespace velmora {

// A new core has all its gains at 0 and overwrites the block with silence, so nothing is heard,
// not even the dry signal, until parameter values have been delivered.
TReverbDspDevice::TReverbDspDevice(TReverbDevice* device)
    : TDspDevice(device, 1), mpModel(device), mpReverb(new TReverbImpl()) {
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpRoomSize.Get(), mpModel->mpWidth.Get(), mpModel->mpDamp.Get(),
        mpModel->mpDryMix.Get(), mpModel->mpSend.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TReverbDspDevice::OnParameterChanged);
  }
}

TReverbDspDevice::~TReverbDspDevice() = default;

void TReverbDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpSend.Get()) {
    mpReverb->SetWet(value);
  } else if (pParameter == mpModel->mpRoomSize.Get()) {
    mpReverb->SetRoomSize(value);
  } else if (pParameter == mpModel->mpWidth.Get()) {
    mpReverb->SetWidth(value);
  } else if (pParameter == mpModel->mpDamp.Get()) {
    mpReverb->SetDamp(value);
  } else if (pParameter == mpModel->mpDryMix.Get()) {
    mpReverb->SetDry(value);
  }
}

void TReverbDspDevice::Process(float* left, float* right, int32_t frames) {
  // The core adds to these sums rather than setting them, so they must start at 0 for each block.
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  mpReverb->Process(left, right, frames, sumLeft, sumRight);
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

// Clears the delay lines and damping filters but keeps gains and coefficients, so the parameters
// need not be delivered again.
void TReverbDspDevice::Reset() { mpReverb->Mute(); }

}  // namespace velmora
