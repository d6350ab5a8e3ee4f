#pragma once

#include <cstdint>

#include "audio_io/midi/MidiMessages.h"
#include "document/observables/Observable.h"
#include "foundation/text/String.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

// The roles of an input device, handed to the router with each message.
enum : int32_t {
  kMidiPortSyncInput = 1,  // added to one of the others
  kMidiPortMasterInputA = 2,
  kMidiPortMasterInputB = 4,
  kMidiPortMasterInputC = 8,
  kMidiPortMasterInputD = 16,
  kMidiPortScreenKeyboard = 32,
  kMidiPortOtherDevice = 64,
  // The host's MIDI comes in on all four master inputs.
  kMidiPortHost = kMidiPortMasterInputA | kMidiPortMasterInputB | kMidiPortMasterInputC | kMidiPortMasterInputD
};

// Where received MIDI ends up when no input routing takes it: the
// instance's router, registered with the MIDI layer.
class TMidiInputRouter : public TObserver {
 public:
  explicit TMidiInputRouter(TThreadRole homeRole = kThreadRoleMidi) : TObserver(homeRole) {}

  // frameOffset: the position in the current audio block (0 outside the
  // host's events); running: whether the MIDI layer lets input through.
  virtual void ReceiveMessage(const TString& deviceName, int32_t portFlags, const TMidiMessageRecord& message,
                              int32_t frameOffset, bool running) = 0;
  // Routers that take no system-exclusive input keep this one.
  virtual void ReceiveSysexMessage(const TString& deviceName, int32_t portFlags,
                                   const TMidiSysexMessageRecord& message, int32_t frameOffset, bool running) {}
  // Whether the router would act on input now at all.
  virtual bool AcceptsInput() const = 0;
};

}  // namespace velmora
