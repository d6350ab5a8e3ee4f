#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

class TAlsaSequencer;

// The system's own news for the application: the machine going to sleep
// and waking up, and hardware coming and going.

// Tells, from a thread of its own, that the machine is about to sleep
// (true) or has woken up (false).
class TSleepSignalSource {
 public:
  virtual ~TSleepSignalSource() = default;
  // False when there is nothing to listen to: the source then never calls.
  virtual bool Start(std::function<void(bool goingToSleep)> signal) = 0;
  // Waits until no call runs any more.
  virtual void Stop() = 0;
};

// Tells, from a thread of its own, that a device was connected or removed.
class THardwareChangeSource {
 public:
  virtual ~THardwareChangeSource() = default;
  virtual bool Start(std::function<void()> changed) = 0;
  virtual void Stop() = 0;
};

// logind's "PrepareForSleep" signal on the system bus.
std::unique_ptr<TSleepSignalSource> NewLogindSleepSource();
// The same from the bus listening on that Unix socket.
std::unique_ptr<TSleepSignalSource> NewLogindSleepSource(const std::string& busSocketPath);
// Ports of the sequencer coming and going. Watching opens a client of
// the sequencer that patchbays list: only where MIDI ports are opened.
std::unique_ptr<THardwareChangeSource> NewAlsaHardwareChangeSource(TAlsaSequencer& sequencer);

// Hands the sources' news to the instance that made the relay, in its GUI
// role, once its application is ready: sleep and waking up go to the
// system event handlers (0 and 1, with a line in the log under "System"),
// hardware changes to the application's listeners as
// THardwareDevicesConnectedOrRemovedEvent.
class TSystemEventRelay {
 public:
  // Null sources are left out; the relay owns the others and starts them.
  TSystemEventRelay(std::unique_ptr<TSleepSignalSource> sleep,
                    std::unique_ptr<THardwareChangeSource> hardware);
  // Stops the sources; news already posted is still delivered.
  ~TSystemEventRelay();
  TSystemEventRelay(const TSystemEventRelay&) = delete;
  TSystemEventRelay& operator=(const TSystemEventRelay&) = delete;

  // The machine's sleep signal; hardware changes are the MIDI layer's to
  // watch, where it opens ports.
  static std::unique_ptr<TSystemEventRelay> ForThisSystem();

  // In the GUI role: what the posted news does.
  static void DeliverSleep(bool goingToSleep);
  static void DeliverHardwareChange();

 private:
  void Post(bool hardware, bool goingToSleep);

  int32_t mInstanceIndex;
  std::unique_ptr<TSleepSignalSource> mpSleep;
  std::unique_ptr<THardwareChangeSource> mpHardware;
};

}  // namespace velmora
