#include "devices/modulation_character/OversampledDspDevice.h"

namespace velmora {

TOversampledDspDevice::TOversampledDspDevice(TFilterDevice* device, int32_t gateMode)
    : TDspDevice(device, gateMode) {
  SetBypassDelays();
}

TOversampledDspDevice::~TOversampledDspDevice() = default;

void TOversampledDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mBypassLeft.Process(left, left, frames);
  mBypassRight.Process(right, right, frames);
}

bool TOversampledDspDevice::SetOversampling(bool on) {
  const TOversampler::TFactor factor = on ? TOversampler::kFactor8x : TOversampler::kFactor1x;
  if (factor == mOversampler.FactorEnum()) return false;
  mOversampler.SetFactor(factor);
  SetBypassDelays();
  IoObservable().Notify(kNotifyAfterChange);
  return true;
}

void TOversampledDspDevice::SetBypassDelays() {
  // A setting of L + 1 lags by L. The lines keep a ring at latency 0 too:
  // both settings fit the same ring, so switching never allocates.
  mBypassLeft.SetDelay(Latency() + 1);
  mBypassRight.SetDelay(Latency() + 1);
}

}  // namespace velmora
