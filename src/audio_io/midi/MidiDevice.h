#pragma once

#include "audio_io/midi/MidiMessages.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// A MIDI port of the system, known by a name that never changes.
class TMidiDevice : public TReferenceCountable {
 public:
  explicit TMidiDevice(const TString& name) : mName(name) {}

  const TString& Name() const { return mName; }

  // The family of the device's driver, for messages.
  virtual TString TypeName() const = 0;
  virtual bool IsOpen() const = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;

 private:
  const TString mName;
};

// An input port. Its driver calls HandleShortMessage and HandleSysexMessage
// (MidiIO.h) from a thread of its own, after entering the instance that made
// the device.
class TMidiInDevice : public TMidiDevice, public TGlobalStorageAware {
 public:
  explicit TMidiInDevice(const TString& name) : TMidiDevice(name) {}
};

// An output port.
class TMidiOutDevice : public TMidiDevice {
 public:
  explicit TMidiOutDevice(const TString& name) : TMidiDevice(name) {}

  // True when the device sends time-stamped messages at their time itself.
  virtual bool HasOwnClock() const = 0;
  // Whether sends made while rendering offline may reach the device.
  virtual bool AcceptsRestrictedSends() const = 0;
  // The delay in milliseconds from now.
  virtual void SendSysex(const TMidiSysexMessageRecord& record, float delayMs) = 0;
  virtual void SendShort(const TMidiMessageRecord& record, float delayMs) = 0;
};

// The send of a device that fits the record.
inline void SendToDevice(TMidiOutDevice& device, const TMidiMessageRecord& record, float delayMs) {
  device.SendShort(record, delayMs);
}
inline void SendToDevice(TMidiOutDevice& device, const TMidiSysexMessageRecord& record, float delayMs) {
  device.SendSysex(record, delayMs);
}

}  // namespace velmora
