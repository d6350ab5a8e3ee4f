/*
 * Runs filter bank 2 on both channels, keeping the tail length in step with the sample rate and
 * the output limit in step with the model.
 */
#include "devices/compatibility/Filter2DspDevice.h"

#include "devices/compatibility/Filter2Device.h"

namespace velmora {

int32_t Filter2TailLength(int32_t sampleRate) {
  // At 44100 frames per second this gives 8820.
  return int32_t(float(sampleRate) * 200.0f * 0.001f);
}

TFilter2DspDevice::TFilter2DspDevice(TFilter2Device* device)
    : TFilterBankDspDevice(device, CompatibilityDeviceRow(u"TFilter2Device").mGateMode,
                           &FilterBank2TypeOfValue),
      mpModel(device) {
  SetTailLength(Filter2TailLength(SampleRate()));
  mpModel->mLimitMoogFilterOutput.AddObserver(this, &TFilter2DspDevice::OnLimitChanged);
}

TFilter2DspDevice::~TFilter2DspDevice() = default;

void TFilter2DspDevice::SampleRateChanged(int32_t rate) {
  TFilterBankDspDevice::SampleRateChanged(rate);
  SetTailLength(Filter2TailLength(rate));
}

void TFilter2DspDevice::OnLimitChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  const bool limit = mpModel->mLimitMoogFilterOutput.Value();
  // Both banks get the same limit, so the channels are treated alike.
  mLeftBank.SetLimitMoogOutput(limit);
  mRightBank.SetLimitMoogOutput(limit);
}

}  // namespace velmora
