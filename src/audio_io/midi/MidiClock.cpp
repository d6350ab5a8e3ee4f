#include "audio_io/midi/MidiClock.h"

#include <chrono>

#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

class TSystemMidiClock : public TMidiClock {
 public:
  // Double milliseconds keep a tenth of a millisecond after days of running.
  double NowMs() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
  }
  void Pause(int milliseconds) override { SleepMs(milliseconds); }
};

}  // namespace

TMidiClock& SystemMidiClock() {
  static TSystemMidiClock sClock;
  return sClock;
}

}  // namespace velmora
