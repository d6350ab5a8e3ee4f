#include "dsp/library/Ramps.h"

#include <atomic>
#include <bit>
#include <cstdint>

#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

// The factor lives in a slot of the plug-in instance's globals table, so
// that instances at different rates in one process each ramp at their own
// rate: every thread working for an instance (its audio thread and workers,
// the host's and the GUI's calls) has its table selected. Threads without
// a selection share the default table's. The slot holds the float's bits;
// an empty slot, as in every new table, is 1.0. Written by rate changes,
// read by the ramps on the audio threads.
int32_t FactorSlot() {
  static const int32_t sSlot = AllocateGlobalSlot();
  return sSlot;
}

[[maybe_unused]] const int32_t sFactorSlotAtLoad = FactorSlot();

std::atomic_ref<void*> FactorBits(TInstanceGlobals& table) {
  return std::atomic_ref<void*>(table.mSlots[FactorSlot()]);
}

}  // namespace

void SetDspSampleRateFactor(int32_t sampleRate) {
  // A rate of 0 or below would make the factor infinite or negative and
  // freeze or invert every ramp: keep the last good factor instead.
  TInstanceGlobals* table = CurrentGlobalsTable();
  if (sampleRate <= 0 || !table) return;
  const float factor = float(44100.0 / double(sampleRate));
  FactorBits(*table).store(reinterpret_cast<void*>(uintptr_t(std::bit_cast<uint32_t>(factor))),
                           std::memory_order_relaxed);
}

float DspSampleRateFactor() {
  TInstanceGlobals* table = CurrentGlobalsTable();
  const auto bits = table ? uint32_t(reinterpret_cast<uintptr_t>(
                                FactorBits(*table).load(std::memory_order_relaxed)))
                          : 0u;
  return bits == 0 ? 1.0f : std::bit_cast<float>(bits);
}

template class TLinearRampable<float>;

}  // namespace velmora
