#include "dsp/library/Ramps.h"

#include <atomic>
#include <bit>
#include <cstdint>

#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

// Hands out the slot number while the library loads.
[[maybe_unused]] const int32_t sFactorSlotAtLoad = DspSampleRateFactorSlot();

}  // namespace

void SetDspSampleRateFactor(int32_t sampleRate) {
  // A rate of 0 or below would make the factor infinite or negative and
  // freeze or invert every ramp: keep the last good factor instead.
  TInstanceGlobals* table = CurrentGlobalsTable();
  if (sampleRate <= 0 || !table) return;
  const float factor = float(44100.0 / double(sampleRate));
  DspSampleRateFactorBits(*table).store(
      reinterpret_cast<void*>(uintptr_t(std::bit_cast<uint32_t>(factor))),
      std::memory_order_relaxed);
}

template class TLinearRampable<float>;

}  // namespace velmora
