#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace velmora {

// The sanitizers' shadow of memory first touched faults in on its own, so
// counts are compared only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPageFaultsCounted = false;
#else
inline constexpr bool kPageFaultsCounted = true;
#endif

// The page faults of the calling thread so far, minor and major: what a
// real-time stretch faults in shows as their growth over it.
inline uint64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return uint64_t(usage.ru_minflt + usage.ru_majflt);
}

}  // namespace velmora
