#include "dsp/resampler/ResamplerVectorBuild.h"

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

bool HasX8664V4() {
#if defined(__clang__)
  // Clang knows the level only as its features: AVX-512 on top of AVX2.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  return __builtin_cpu_supports("x86-64-v4");
#endif
}

TResamplerVectorBuild WidestSupported() {
  __builtin_cpu_init();
  if (HasX8664V4()) return TResamplerVectorBuild::kWide;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
    return TResamplerVectorBuild::kAvx2;
  return TResamplerVectorBuild::kPlain;
}

// Out of line, so that every kernel call's test of the stored choice needs
// no registers saved for the processor probe.
[[gnu::noinline, gnu::cold]] TResamplerVectorBuild FirstVectorBuild() {
  const TResamplerVectorBuild widest = WidestSupported();
  gResamplerVectorBuild.store(int(widest), std::memory_order_relaxed);
  return widest;
}

}  // namespace

// Constant-initialised, so it is valid before any static constructor runs;
// racing first uses store the same value.
std::atomic<int> gResamplerVectorBuild{-1};

TResamplerVectorBuild ResamplerVectorBuild() {
  const int build = gResamplerVectorBuild.load(std::memory_order_relaxed);
  if (build >= 0) return TResamplerVectorBuild(build);
  return FirstVectorBuild();
}

TResamplerVectorBuild SetResamplerVectorBuild(TResamplerVectorBuild build) {
  const TResamplerVectorBuild chosen = std::min(build, WidestSupported());
  gResamplerVectorBuild.store(int(chosen), std::memory_order_relaxed);
  return chosen;
}

}  // namespace velmora
