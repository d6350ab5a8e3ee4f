#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// ALSA's sequencer as the MIDI layer needs it: the ports of the machine,
// connections that receive from or send to one port, a watch on ports
// coming and going, and ALSA's coder between MIDI bytes and sequencer
// events. The MIDI devices reach the system only through these classes,
// so tests can stand in for the sequencer.

// A port of another client that takes part in MIDI.
struct TAlsaSeqPort {
  TString mName;
  int32_t mClient = 0;
  int32_t mPort = 0;
  // Sends MIDI (an input of ours) and takes MIDI (an output of ours).
  bool mReadable = false;
  bool mWritable = false;
};
using TAlsaSeqPortList = TList<TAlsaSeqPort>;

// Called on a thread of the connection (which holds no role).
using TAlsaSeqEventHandler = std::function<void(const snd_seq_event_t& event)>;

class TAlsaSeqConnection {
 public:
  virtual ~TAlsaSeqConnection() = default;
  // Sends the event to the connected port at once; 0 or a negated errno.
  virtual int Send(snd_seq_event_t& event) = 0;
};

class TAlsaSequencer {
 public:
  virtual ~TAlsaSequencer() = default;

  // False when the machine has no sequencer (no /dev/snd/seq).
  virtual bool IsAvailable() = 0;
  // The ports of every other client, in the sequencer's order.
  virtual TAlsaSeqPortList Ports() = 0;
  // Receives the port's events through `handler` until the connection is
  // destroyed. Null when it fails, with the failed step in `failedStep`.
  virtual std::unique_ptr<TAlsaSeqConnection> OpenInput(const TAlsaSeqPort& port,
                                                        TAlsaSeqEventHandler handler,
                                                        TString& failedStep) = 0;
  virtual std::unique_ptr<TAlsaSeqConnection> OpenOutput(const TAlsaSeqPort& port,
                                                         TString& failedStep) = 0;
  // Calls `changed` from a thread of its own whenever a port or client
  // comes or goes, until the returned watch is destroyed; null without a
  // sequencer.
  virtual std::unique_ptr<TAlsaSeqConnection> WatchPorts(std::function<void()> changed) = 0;
};

// The machine's sequencer.
TAlsaSequencer& SystemAlsaSequencer();

// ALSA's MIDI event coder. Sysex runs longer than the piece size leave as
// several events of at most that many bytes.
class TAlsaMidiCoder {
 public:
  static constexpr int32_t kSysexPieceBytes = 1024;

  TAlsaMidiCoder();
  ~TAlsaMidiCoder();
  TAlsaMidiCoder(const TAlsaMidiCoder&) = delete;
  TAlsaMidiCoder& operator=(const TAlsaMidiCoder&) = delete;

  // Forgets a message begun by earlier bytes.
  void Reset();
  // Hands every complete event the bytes make to `emit`; a sysex not yet
  // ended stays in the coder for the next bytes. False without a coder.
  bool Encode(const uint8_t* bytes, int32_t length,
              const std::function<void(snd_seq_event_t& event)>& emit);
  // The bytes of an event that is a short MIDI message (status first, at
  // most three); 0 for any other event.
  int32_t DecodeShort(const snd_seq_event_t& event, uint8_t bytes[3]);

 private:
  snd_midi_event_t* mpEncoder = nullptr;
  snd_midi_event_t* mpDecoder = nullptr;
};

}  // namespace velmora
