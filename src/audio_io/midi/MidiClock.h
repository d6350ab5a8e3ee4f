#pragma once

namespace velmora {

// The time and the pauses of the MIDI layer and its output server: the
// layer's time stamps, the server's schedule and the waits of stopping.
// Tests put a clock of their own in its place.
class TMidiClock {
 public:
  virtual ~TMidiClock() = default;
  // Milliseconds since a start that never moves.
  virtual double NowMs() = 0;
  // Blocks the calling thread for the milliseconds.
  virtual void Pause(int milliseconds) = 0;
};

// The monotonic clock of the system, with sub-millisecond resolution.
TMidiClock& SystemMidiClock();

}  // namespace velmora
