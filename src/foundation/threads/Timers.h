#pragma once

#include <cstdint>

namespace velmora {

// Milliseconds of the monotonic clock from an arbitrary start. 64 bits wide,
// so differences stay right however long the process runs.
uint64_t MillisecondClock();

// Blocks the calling thread for the milliseconds (nothing for 0 or less).
void SleepMs(int milliseconds);

// Stopwatch on the millisecond clock, for time-outs and polling.
class TMillisecondTimer {
 public:
  // Starts now.
  TMillisecondTimer() : mStart(MillisecondClock()) {}

  void Restart() { mStart = MillisecondClock(); }
  float ElapsedMs() const { return static_cast<float>(MillisecondClock() - mStart); }

 private:
  uint64_t mStart;
};

// Stopwatch on the high-resolution counter (nanoseconds of the monotonic
// clock), for the audio and MIDI paths. The first one made in the process
// checks the counter once and logs the result under "Timer"; without a
// usable counter every timer runs on the millisecond clock.
class THighResolutionTimer {
 public:
  // Starts now.
  THighResolutionTimer();

  void Restart() { mStart = CurrentReading(); }
  float ElapsedMs() const;
  // MillisecondClock's value at the start, from the start's own reading
  // (the clock's now while a reading source replaces the counter).
  uint64_t StartMilliseconds() const;

  // The counter's ticks per second; 0 before the check or without a counter.
  static int64_t Frequency();
  static bool CheckDone();
  // Runs the one-time check now; start-up calls it so that no audio thread
  // ever writes the check's log line.
  static void CheckCounter();

  // Replaces the counter's reading (nanoseconds) for every timer of the
  // process, so that tests of timed paths do not depend on the machine's
  // load; nullptr goes back to the monotonic clock.
  using TReadingSource = int64_t (*)();
  static void SetReadingSource(TReadingSource source);

 private:
  static int64_t CurrentReading();

  int64_t mStart;
};

}  // namespace velmora
