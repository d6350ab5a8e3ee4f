/*
 * Reaches the ALSA sequencer for the MIDI layer and translates between MIDI bytes and sequencer
 * events. A connection is a client handle of its own with a single port, and Connect() builds it
 * in a fixed order: open, create the port, subscribe, then start the reader if it is an input.
 * Incoming events travel from the reader thread straight to the caller's handler, while outgoing
 * ones leave on the thread that calls Send(). The coder keeps its state apart from the
 * connections, so bytes are encoded first and the resulting events are then given to a connection.
 */
#include "platform/alsa/AlsaSequencer.h"

#include <vector>

#include "foundation/product/Product.h"
#include "platform/PollingThread.h"

namespace velmora {

namespace {

// Room for the longest sysex piece and then some.
constexpr size_t kSequencerBufferBytes = 65536;

// Returns null only when the open itself fails; the results of naming the client and sizing its
// buffers do not count. The caller owns the handle and must close it.
snd_seq_t* OpenSequencerClient(int streams, int mode) {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", streams, mode) < 0) {
    return nullptr;
  }
  snd_seq_set_client_name(sequencer, ProductString().CString());
  snd_seq_set_input_buffer_size(sequencer, kSequencerBufferBytes);
  snd_seq_set_output_buffer_size(sequencer, kSequencerBufferBytes);
  return sequencer;
}

// One client of ours with one port, connected to one port of another
// client; a reader thread hands what arrives to the handler.
class TSequencerConnection : public TAlsaSeqConnection {
 public:
  // Takes over the handle: from here on the destructor closes it, so callers must not close it
  // themselves.
  TSequencerConnection(snd_seq_t* sequencer, int ownPort)
      : mpSequencer(sequencer), mOwnPort(ownPort) {}

  // The reader must stop before the handle closes, because Read() polls and reads through that
  // handle until its loop ends.
  ~TSequencerConnection() override {
    mReader.Stop();
    snd_seq_close(mpSequencer);
  }

  // Stamps source, destination and timing onto the caller's event, overwriting what was there. The
  // event is addressed to the subscribers of our port, so the connection made in Connect() decides
  // who gets it, and it bypasses the queues. ALSA answers success with a count that is not
  // negative, which is folded to 0.
  int Send(snd_seq_event_t& event) override {
    snd_seq_ev_set_source(&event, mOwnPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    const int result = snd_seq_event_output_direct(mpSequencer, &event);
    return result < 0 ? result : 0;
  }

  bool StartReading(TAlsaSeqEventHandler handler) {
    // The handler is stored before the thread starts, since Read() uses it without a lock.
    mHandler = std::move(handler);
    return mReader.Start([this] { Read(); });
  }

 private:
  // Runs on the reader thread. The handle has to be non-blocking: the inner loop empties the input
  // until ALSA reports an error such as "nothing left", and only then returns to Wait(). A
  // blocking handle would sit in snd_seq_event_input, where Wait() could not end the loop.
  void Read() {
    const int count = snd_seq_poll_descriptors_count(mpSequencer, POLLIN);
    std::vector<pollfd> descriptors(static_cast<size_t>(count));
    snd_seq_poll_descriptors(mpSequencer, descriptors.data(), unsigned(count), POLLIN);
    while (mReader.Wait(descriptors.data(), count, -1)) {
      snd_seq_event_t* event = nullptr;
      while (snd_seq_event_input(mpSequencer, &event) >= 0 && event) {
        // The event lives in ALSA's input buffer and is good only until the next read, so a
        // handler must copy what it wants to keep.
        mHandler(*event);
      }
    }
  }

  snd_seq_t* mpSequencer;
  int mOwnPort;
  TAlsaSeqEventHandler mHandler;
  TPollingThread mReader;
};

class TSystemSequencer : public TAlsaSequencer {
 public:
  bool IsAvailable() override {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
      return false;
    }
    snd_seq_close(sequencer);
    return true;
  }

  // Walks clients, then the ports of each, through a short-lived client of its own. An empty list
  // can mean either that no port qualifies or that the sequencer could not be opened.
  TAlsaSeqPortList Ports() override {
    TAlsaSeqPortList ports;
    snd_seq_t* sequencer = OpenSequencerClient(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (!sequencer) {
      return ports;
    }
    const int self = snd_seq_client_id(sequencer);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The queries look for the next number above the one given, so -1 makes client 0 the first
    // candidate. The port loop below starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer, client) >= 0) {
      const int id = snd_seq_client_info_get_client(client);
      // Our temporary client would otherwise list itself, and the system client carries timer and
      // announcement ports rather than MIDI.
      if (id == self || id == SND_SEQ_CLIENT_SYSTEM) {
        continue;
      }
      snd_seq_port_info_set_client(port, id);
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(sequencer, port) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(port);
        TAlsaSeqPort entry;
        // Both bits are needed: one permits the access, the other permits a subscription, which is
        // how Connect() attaches. A port with READ but no SUBS_READ therefore counts as not
        // readable.
        entry.mReadable = (caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ);
        entry.mWritable = (caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE);
        if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) || !(entry.mReadable || entry.mWritable)) {
          continue;
        }
        entry.mName.FromMultiByte(snd_seq_port_info_get_name(port));
        entry.mClient = id;
        entry.mPort = snd_seq_port_info_get_port(port);
        ports.Append(entry);
      }
    }
    snd_seq_close(sequencer);
    return ports;
  }

  std::unique_ptr<TAlsaSeqConnection> OpenInput(const TAlsaSeqPort& port,
                                                TAlsaSeqEventHandler handler,
                                                TString& failedStep) override {
    return Connect(port, true, std::move(handler), failedStep);
  }

  std::unique_ptr<TAlsaSeqConnection> OpenOutput(const TAlsaSeqPort& port,
                                                 TString& failedStep) override {
    // No handler is needed, as Connect() starts a reader for inputs only.
    return Connect(port, false, nullptr, failedStep);
  }

  // Subscribes to the system client's announcement port like an ordinary input. The failed step is
  // dropped, so the caller learns of a failure only through the null result.
  std::unique_ptr<TAlsaSeqConnection> WatchPorts(std::function<void()> changed) override {
    TAlsaSeqPort announce;
    announce.mClient = SND_SEQ_CLIENT_SYSTEM;
    announce.mPort = SND_SEQ_PORT_SYSTEM_ANNOUNCE;
    TString failedStep;
    return Connect(
        announce, true,
        [changed](const snd_seq_event_t& event) {
          // The port also announces other things, such as subscriptions being made, which are
          // ignored here. Clients opened by this program are announced too, including the brief
          // ones of Ports() and IsAvailable().
          if (event.type == SND_SEQ_EVENT_CLIENT_START || event.type == SND_SEQ_EVENT_CLIENT_EXIT ||
              event.type == SND_SEQ_EVENT_PORT_START || event.type == SND_SEQ_EVENT_PORT_EXIT) {
            changed();
          }
        },
        failedStep);
  }

 private:
  // Ownership of the handle changes midway: before the connection object exists a failure must
  // close it by hand, afterwards returning null is enough because the object's destructor does it.
  static std::unique_ptr<TAlsaSeqConnection> Connect(const TAlsaSeqPort& port, bool input,
                                                     TAlsaSeqEventHandler handler,
                                                     TString& failedStep) {
    // Inputs are non-blocking because Read() drains them until they are empty; outputs block, so a
    // send waits for room instead of failing.
    snd_seq_t* sequencer = OpenSequencerClient(input ? SND_SEQ_OPEN_DUPLEX : SND_SEQ_OPEN_OUTPUT,
                                               input ? SND_SEQ_NONBLOCK : 0);
    if (!sequencer) {
      failedStep = TString(u"snd_seq_open");
      return nullptr;
    }
    // Capabilities say what others may do with our port. For an input the other side writes to us,
    // hence WRITE; for an output it reads from us, hence READ.
    const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const int ownPort =
        snd_seq_create_simple_port(sequencer, ProductString().CString(), caps,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (ownPort < 0) {
      failedStep = TString(u"snd_seq_create_simple_port");
      snd_seq_close(sequencer);
      return nullptr;
    }
    std::unique_ptr<TSequencerConnection> connection(new TSequencerConnection(sequencer, ownPort));
    const int connected = input ? snd_seq_connect_from(sequencer, ownPort, port.mClient, port.mPort)
                                : snd_seq_connect_to(sequencer, ownPort, port.mClient, port.mPort);
    if (connected < 0) {
      failedStep = TString(input ? u"snd_seq_connect_from" : u"snd_seq_connect_to");
      return nullptr;
    }
    // Comes last, so the handler is not called for a connection that then fails to subscribe.
    if (input && !connection->StartReading(std::move(handler))) {
      failedStep = TString(u"reader thread");
      return nullptr;
    }
    return connection;
  }
};

}  // namespace

TAlsaSequencer& SystemAlsaSequencer() {
  static TSystemSequencer sequencer;
  return sequencer;
}

// ---- TAlsaMidiCoder

TAlsaMidiCoder::TAlsaMidiCoder() {
  // The size given here is what cuts long sysex: a message of 2500 bytes leaves as events of 1024,
  // 1024 and 452 bytes. Either coder may be null after a failure, and the methods check for that.
  if (snd_midi_event_new(kSysexPieceBytes, &mpEncoder) < 0) {
    mpEncoder = nullptr;
  }
  if (snd_midi_event_new(16, &mpDecoder) < 0) {
    mpDecoder = nullptr;
  } else {
    // Every decoded message carries its own status byte.
    snd_midi_event_no_status(mpDecoder, 1);
  }
}

TAlsaMidiCoder::~TAlsaMidiCoder() {
  if (mpEncoder) {
    snd_midi_event_free(mpEncoder);
  }
  if (mpDecoder) {
    snd_midi_event_free(mpDecoder);
  }
}

// Only the encoder is reset; DecodeShort() is unaffected.
void TAlsaMidiCoder::Reset() {
  if (mpEncoder) {
    snd_midi_event_reset_encode(mpEncoder);
  }
}

// Feeds the encoder byte by byte; it answers 1 when a byte completes an event. For 0x90 0x3C 0x40
// the first two bytes yield nothing and the third yields one note-on. The data of a sysex event
// points into the encoder's own buffer, so `emit` must use or copy it before returning.
bool TAlsaMidiCoder::Encode(const uint8_t* bytes, int32_t length,
                            const std::function<void(snd_seq_event_t& event)>& emit) {
  if (!mpEncoder) {
    return false;
  }
  for (int32_t i = 0; i < length; ++i) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    if (snd_midi_event_encode_byte(mpEncoder, bytes[i], &event) == 1) {
      emit(event);
    }
  }
  return true;
}

int32_t TAlsaMidiCoder::DecodeShort(const snd_seq_event_t& event, uint8_t bytes[3]) {
  // A sysex piece may be three bytes or shorter and would then decode as if it were a short
  // message, so the type is checked first.
  if (!mpDecoder || event.type == SND_SEQ_EVENT_SYSEX) {
    return 0;
  }
  snd_seq_event_t copy = event;
  const long count = snd_midi_event_decode(mpDecoder, bytes, 3, &copy);
  // ALSA answers with a negative code when the event has no MIDI form or needs more than the three
  // bytes offered; both become 0.
  return count > 0 ? int32_t(count) : 0;
}

}  // namespace velmora
