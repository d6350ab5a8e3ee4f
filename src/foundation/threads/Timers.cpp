/*
 * Measures time on the monotonic clock and provides an interruptible-safe sleep. A one-time check
 * settles whether readings count nanoseconds or milliseconds and publishes that in sFrequency,
 * which later readings and conversions consult. An installed reading source takes precedence over
 * the clock.
 */
#include "foundation/threads/Timers.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "foundation/threads/ThreadsLog.h"

namespace velmora {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::once_flag sCheckOnce;
std::atomic<bool> sCheckDone{false};
// 0 while no usable counter is known: readings are milliseconds then.
std::atomic<int64_t> sFrequency{0};
std::atomic<THighResolutionTimer::TReadingSource> sReadingSource{nullptr};

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// The counter is usable when the clock answers and resolves a microsecond.
void RunCounterCheck() {
  timespec resolution;
  const bool usable = clock_getres(CLOCK_MONOTONIC, &resolution) == 0 &&
                      resolution.tv_sec == 0 && resolution.tv_nsec <= 1000;
  if (usable) {
    sFrequency.store(kNanosecondsPerSecond, std::memory_order_release);
    LogThreadsText("Timer", "Seems safe to use the 'QueryPerformance' counters...");
  } else {
    LogThreadsText("Timer",
                   "Can't use 'QueryPerformance' counters. Falling back to a low resolution timer...");
  }
  // Stored last with release, so a thread that sees the flag also sees the final sFrequency.
  sCheckDone.store(true, std::memory_order_release);
}

}  // namespace

uint64_t MillisecondClock() {
  return static_cast<uint64_t>(MonotonicNanoseconds() / 1000000);
}

void THighResolutionTimer::CheckCounter() {
  // The flag spares later callers the call_once; threads racing on the first call wait there until
  // the check has finished.
  if (!sCheckDone.load(std::memory_order_acquire)) std::call_once(sCheckOnce, RunCounterCheck);
}

THighResolutionTimer::THighResolutionTimer() {
  // Must come before the reading: the check settles the unit of mStart, and ElapsedMs subtracts it
  // from later readings.
  CheckCounter();
  mStart = CurrentReading();
}

void THighResolutionTimer::SetReadingSource(TReadingSource source) {
  sReadingSource.store(source, std::memory_order_release);
}

[[gnu::hot]] int64_t THighResolutionTimer::CurrentReading() {
  if (const TReadingSource source = sReadingSource.load(std::memory_order_acquire)) {
    return source();
  }
  return sFrequency.load(std::memory_order_relaxed) ? MonotonicNanoseconds()
                                                    : static_cast<int64_t>(MillisecondClock());
}

float THighResolutionTimer::ElapsedMs() const {
  const int64_t frequency = sFrequency.load(std::memory_order_relaxed);
  const int64_t elapsed = CurrentReading() - mStart;
  if (!frequency) return static_cast<float>(static_cast<uint64_t>(elapsed));
  // With 1000000000 ticks per second, 2500000 elapsed ticks give 2.5 ms. Doubles keep the fraction
  // that integer division would drop.
  return static_cast<float>(double(elapsed) / double(frequency) * 1000.0);
}

[[gnu::hot]] uint64_t THighResolutionTimer::StartMilliseconds() const {
  if (sReadingSource.load(std::memory_order_acquire)) return MillisecondClock();
  // Readings are the monotonic clock's nanoseconds, or its milliseconds
  // without a counter.
  if (!sFrequency.load(std::memory_order_relaxed)) return static_cast<uint64_t>(mStart);
  // Same truncating division as MillisecondClock, so the two compare directly: 1234567890 ns
  // becomes 1234.
  return static_cast<uint64_t>(mStart / 1000000);
}

int64_t THighResolutionTimer::Frequency() { return sFrequency.load(std::memory_order_acquire); }

bool THighResolutionTimer::CheckDone() { return sCheckDone.load(std::memory_order_acquire); }

void SleepMs(int milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec duration{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into duration, so a signal resumes the remainder
  // instead of restarting the whole sleep.
  while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
  }
}

}  // namespace velmora
