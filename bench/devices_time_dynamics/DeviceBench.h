#pragma once

// What the device benchmarks against libsox share: an audio side settled at
// 48 kHz and its own block processing in interleaved rounds with libsox.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "dsp_library/SoxChains.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace DeviceBench {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

// The audio side's own block processing against the libsox chains.
template <typename TDsp>
void RunDeviceAgainstSox(benchmark::State& bench, TDsp& dsp, TSoxChains& sox) {
  TScopedThreadRole role(kThreadRoleAudio);
  RunInterleavedWithSox(
      bench, kFrames, [&](float* left, float* right) { dsp.Process(left, right, kFrames); }, sox);
}

// The audio side at 48 kHz with its ramps on their targets.
template <typename TDsp, typename TModel>
TPtr<TDsp> SettledAt48k(TModel* model) {
  TPtr<TDsp> dsp(new TDsp(model));
  TScopedThreadRole role(kThreadRoleAudio);
  dsp->SetSampleRate(kRate);
  dsp->SnapRamps(3);
  dsp->PlaybackStarted(0.0);
  return dsp;
}

}  // namespace DeviceBench

}  // namespace velmora
