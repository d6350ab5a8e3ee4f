#include "dsp/library/Ramps.h"

#include <atomic>

namespace velmora {

namespace {
// Written by sample-rate changes, read by every ramp on the audio threads.
std::atomic<float> gRampRateFactor{1.0f};
}  // namespace

void SetDspSampleRateFactor(int32_t sampleRate) {
  // A rate of 0 or below would make the factor infinite or negative and
  // freeze or invert every ramp: keep the last good factor instead.
  if (sampleRate <= 0) return;
  gRampRateFactor.store(float(44100.0 / double(sampleRate)), std::memory_order_relaxed);
}

float DspSampleRateFactor() { return gRampRateFactor.load(std::memory_order_relaxed); }

template class TLinearRampable<float>;

}  // namespace velmora
