#pragma once

#include <memory>

#include "audio_io/midi/MidiDevice.h"
#include "foundation/threads/Lock.h"
#include "platform/alsa/AlsaSequencer.h"

namespace velmora {

// A port of ALSA's sequencer that sends MIDI to us. What arrives goes to
// HandleShortMessage and HandleSysexMessage on the connection's reader
// thread, inside the instance that made the device; sysex comes in the
// pieces the sequencer delivers, each framed on its own.
class TAlsaMidiInDevice : public TMidiInDevice {
 public:
  // `sequencer` (not owned) outlives the device.
  TAlsaMidiInDevice(TAlsaSequencer& sequencer, const TAlsaSeqPort& port, const TString& name);
  ~TAlsaMidiInDevice() override;

  TString TypeName() const override { return TString(u"ALSA"); }
  bool IsOpen() const override;
  bool Open() override;
  void Close() override;

  // One event from the sequencer: a short message, a sysex piece, or
  // something else, which is ignored.
  void HandleEvent(const snd_seq_event_t& event);

 private:
  TAlsaSequencer& mSequencer;
  const TAlsaSeqPort mPort;
  mutable TCriticalSection mLock;
  std::unique_ptr<TAlsaSeqConnection> mpConnection;
  // Used on the reader thread only.
  TAlsaMidiCoder mCoder;
};

// A port of ALSA's sequencer that takes MIDI from us. It has no clock of
// its own (the output server times what it sends) and refuses restricted
// sends.
class TAlsaMidiOutDevice : public TMidiOutDevice {
 public:
  TAlsaMidiOutDevice(TAlsaSequencer& sequencer, const TAlsaSeqPort& port, const TString& name);
  ~TAlsaMidiOutDevice() override;

  TString TypeName() const override { return TString(u"ALSA"); }
  bool IsOpen() const override;
  bool Open() override;
  void Close() override;
  bool HasOwnClock() const override { return false; }
  bool AcceptsRestrictedSends() const override { return false; }
  // The delay is the output server's business: both send at once.
  void SendSysex(const TMidiSysexMessageRecord& record, float delayMs) override;
  void SendShort(const TMidiMessageRecord& record, float delayMs) override;

  // The bytes of a short message with this status (1 to 3).
  static int32_t ShortMessageLength(int32_t status);

 private:
  void Send(const uint8_t* bytes, int32_t length, bool continuesSysex);

  TAlsaSequencer& mSequencer;
  const TAlsaSeqPort mPort;
  mutable TCriticalSection mLock;
  std::unique_ptr<TAlsaSeqConnection> mpConnection;
  TAlsaMidiCoder mCoder;
};

}  // namespace velmora
