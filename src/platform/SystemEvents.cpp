#include "platform/SystemEvents.h"

#include <systemd/sd-bus.h>

#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "platform/PollingThread.h"
#include "platform/alsa/AlsaSequencer.h"

namespace velmora {

namespace {

// Carries one piece of news into the GUI role.
class TSystemNewsCommand : public TCommand {
 public:
  TSystemNewsCommand(bool hardware, bool goingToSleep)
      : mHardware(hardware), mGoingToSleep(goingToSleep) {}
  void Execute() override {
    if (mHardware) {
      TSystemEventRelay::DeliverHardwareChange();
    } else {
      TSystemEventRelay::DeliverSleep(mGoingToSleep);
    }
  }

 private:
  bool mHardware;
  bool mGoingToSleep;
};

// logind announces "PrepareForSleep" with true before the machine sleeps
// and with false once it woke up.
class TLogindSleepSource : public TSleepSignalSource {
 public:
  ~TLogindSleepSource() override { Stop(); }

  bool Start(std::function<void(bool goingToSleep)> signal) override {
    mSignal = std::move(signal);
    if (sd_bus_open_system(&mpBus) < 0) {
      mpBus = nullptr;
      return false;
    }
    if (sd_bus_match_signal(mpBus, &mpMatch, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &OnSignal,
                            this) < 0 ||
        !mListener.Start([this] { Listen(); })) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() override {
    mListener.Stop();
    mpMatch = sd_bus_slot_unref(mpMatch);
    mpBus = sd_bus_flush_close_unref(mpBus);
  }

 private:
  static int OnSignal(sd_bus_message* message, void* data, sd_bus_error*) {
    int goingToSleep = 0;
    if (sd_bus_message_read(message, "b", &goingToSleep) >= 0) {
      static_cast<TLogindSleepSource*>(data)->mSignal(goingToSleep != 0);
    }
    return 0;
  }

  void Listen() {
    for (;;) {
      int processed = 0;
      while ((processed = sd_bus_process(mpBus, nullptr)) > 0) {
      }
      const pollfd bus = {sd_bus_get_fd(mpBus), short(sd_bus_get_events(mpBus)), 0};
      if (processed < 0 || !mListener.Wait(&bus, 1, -1)) {
        return;
      }
    }
  }

  std::function<void(bool)> mSignal;
  sd_bus* mpBus = nullptr;
  sd_bus_slot* mpMatch = nullptr;
  TPollingThread mListener;
};

class TAlsaHardwareChangeSource : public THardwareChangeSource {
 public:
  bool Start(std::function<void()> changed) override {
    mpWatch = SystemAlsaSequencer().WatchPorts(std::move(changed));
    return mpWatch != nullptr;
  }
  void Stop() override { mpWatch.reset(); }

 private:
  std::unique_ptr<TAlsaSeqConnection> mpWatch;
};

}  // namespace

std::unique_ptr<TSleepSignalSource> NewLogindSleepSource() {
  return std::make_unique<TLogindSleepSource>();
}

std::unique_ptr<THardwareChangeSource> NewAlsaHardwareChangeSource() {
  return std::make_unique<TAlsaHardwareChangeSource>();
}

TSystemEventRelay::TSystemEventRelay(std::unique_ptr<TSleepSignalSource> sleep,
                                     std::unique_ptr<THardwareChangeSource> hardware)
    : mInstanceIndex(CurrentInstanceIndex()),
      mpSleep(std::move(sleep)),
      mpHardware(std::move(hardware)) {
  if (mpSleep && !mpSleep->Start([this](bool goingToSleep) { Post(false, goingToSleep); })) {
    mpSleep.reset();
  }
  if (mpHardware && !mpHardware->Start([this] { Post(true, false); })) {
    mpHardware.reset();
  }
}

TSystemEventRelay::~TSystemEventRelay() {
  if (mpSleep) {
    mpSleep->Stop();
  }
  if (mpHardware) {
    mpHardware->Stop();
  }
}

std::unique_ptr<TSystemEventRelay> TSystemEventRelay::ForThisSystem() {
  return std::make_unique<TSystemEventRelay>(NewLogindSleepSource(), NewAlsaHardwareChangeSource());
}

void TSystemEventRelay::Post(bool hardware, bool goingToSleep) {
  TScopedInstanceContext context(mInstanceIndex);
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TCommand* command = communicator ? new TSystemNewsCommand(hardware, goingToSleep) : nullptr;
  if (command) {
    TPtr<TCommand> hold(command);
    communicator->PostCommand(kThreadRoleGui, command);
  }
}

void TSystemEventRelay::DeliverSleep(bool goingToSleep) {
  if (!ApplicationIsInitialized()) {
    return;
  }
  TLog::Log(
      "System", "%s",
      goingToSleep ? "Computer is going to suspend..." : "Computer wakes up from suspend mode...");
  NotifySystemEventHandlers(goingToSleep ? 0 : 1);
}

void TSystemEventRelay::DeliverHardwareChange() {
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  if (ApplicationIsInitialized() && queue) {
    queue->SendEvent(new THardwareDevicesConnectedOrRemovedEvent());
  }
}

}  // namespace velmora
