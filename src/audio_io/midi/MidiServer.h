#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/midi/MidiClock.h"
#include "audio_io/midi/MidiDevice.h"
#include "audio_io/midi/MidiMessages.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Thread.h"

namespace velmora {

class TMidiServer;

// Sends one message to an output device that is still open, at the moment
// the command runs; a sysex message's bytes are not copied.
template <typename TRecord>
class TSendToMidiDeviceCommand : public TCommand {
 public:
  TSendToMidiDeviceCommand(TMidiOutDevice* device, const TRecord& record, float delayMs)
      : mpDevice(device), mRecord(record), mDelayMs(delayMs) {}
  void Execute() override {
    if (mpDevice && mpDevice->IsOpen()) {
      SendToDevice(*mpDevice, mRecord, 0.0f);
    }
  }
  float DelayMs() const { return mDelayMs; }

 private:
  TPtr<TMidiOutDevice> mpDevice;
  TRecord mRecord;
  float mDelayMs;
};

class TSendMidiCommand : public TSendToMidiDeviceCommand<TMidiMessageRecord> {
 public:
  using TSendToMidiDeviceCommand::TSendToMidiDeviceCommand;
};

class TSendMidiSysexCommand : public TSendToMidiDeviceCommand<TMidiSysexMessageRecord> {
 public:
  using TSendToMidiDeviceCommand::TSendToMidiDeviceCommand;
};

// Hands one send command over to the server's thread, which schedules it
// by its delay counted from that moment.
class TQueMidiServerCommand : public TCommand {
 public:
  TQueMidiServerCommand(TMidiServer* server, TSendMidiCommand* send);
  TQueMidiServerCommand(TMidiServer* server, TSendMidiSysexCommand* send);
  // One that never ran no longer counts as pending.
  ~TQueMidiServerCommand() override;
  void Execute() override;

 private:
  TPtr<TMidiServer> mpServer;
  TPtr<TSendMidiCommand> mpSendCommand;
  TPtr<TSendMidiSysexCommand> mpSendSysexCommand;
  bool mExecuted = false;
};

// Sends the messages of output devices that cannot time them themselves:
// one thread in the role "MIDI Server" keeps them in a scheduler by due
// time (units of 0.1 ms of its clock) and sends each when its time has
// come. The thread wakes at least once per millisecond.
class TMidiServer : public TReferenceCountable {
 public:
  // What the server and its thread share; the thread holds it until it
  // ends, so that a thread left behind at destruction never touches freed
  // memory.
  class TState;

  // clock: null for the system clock. Without the thread (tests) the
  // caller runs Serve in the role "MIDI Server" itself.
  explicit TMidiServer(TMidiClock* clock = nullptr, bool startThread = true);
  // Stops the thread (giving up after 1000 ms) and drops what is not yet
  // due. On the server's own thread (its last hand-over let it go) it only
  // tells the thread to end.
  ~TMidiServer() override;
  // Dies where its last holder lets it go, so that a thread never outlives
  // the server waiting for a deletion in the GUI role that may never come.
  bool DeleteInGuiThread() const override { return false; }

  // Milliseconds to units: times the double of 1 / 0.1f, truncated; so
  // 1.0 ms gives 9 units and 0.05 ms none.
  static int64_t MillisecondsToUnits(double ms);

  // On the server's thread: sends what is due, then schedules the command
  // by its delay (at once for none).
  void Schedule(TCommand* sendCommand, float delayMs);
  // Hand-overs not yet taken, or messages not yet sent.
  bool HasWork() const;
  // Lets a waiting thread send what is due now.
  void Wake();
  // One pass of the thread: takes the hand-overs, sends what is due.
  void Serve();

  int64_t PendingHandOvers() const;
  // The server's time in units.
  int64_t CurrentUnits() const;
  TThreadId ThreadId() const { return mThread; }

 private:
  friend class TQueMidiServerCommand;

  static uint32_t ThreadMain(void* data);

  TPtr<TState> mpState;
  TThreadId mThread = 0;
};

}  // namespace velmora
