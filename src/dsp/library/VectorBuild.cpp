#include "dsp/library/VectorBuild.h"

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

TVectorBuild WidestSupported() {
  __builtin_cpu_init();
  if (HasX8664V4()) return TVectorBuild::kWide;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return TVectorBuild::kAvx2;
  return TVectorBuild::kPlain;
}

// Out of line, so that every kernel call's test of the stored choice needs
// no registers saved for the processor probe.
[[gnu::noinline, gnu::cold]] TVectorBuild FirstVectorBuild() {
  const TVectorBuild widest = WidestSupported();
  gVectorBuild.store(int(widest), std::memory_order_relaxed);
  return widest;
}

}  // namespace

// Constant-initialised, so it is valid before any static constructor runs;
// racing first uses store the same value.
std::atomic<int> gVectorBuild{-1};

TVectorBuild VectorBuild() {
  const int build = gVectorBuild.load(std::memory_order_relaxed);
  if (build >= 0) return TVectorBuild(build);
  return FirstVectorBuild();
}

TVectorBuild SetVectorBuild(TVectorBuild build) {
  const TVectorBuild chosen = std::min(build, WidestSupported());
  gVectorBuild.store(int(chosen), std::memory_order_relaxed);
  return chosen;
}

}  // namespace velmora
