#pragma once

#include <time.h>

#include <chrono>

namespace velmora {

// Work bounded in time is measured in the calling thread's processor time,
// so that a loaded machine does not fail it; the bound is the optimised
// build's, or the one for the sanitizers and debug builds, which run the
// same work several times slower.
inline std::chrono::nanoseconds ThreadProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

constexpr std::chrono::seconds WorkBound(std::chrono::seconds optimised,
                                         std::chrono::seconds checked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
  (void)optimised;
  return checked;
#else
  (void)checked;
  return optimised;
#endif
}

}  // namespace velmora
