/*
 * Connects ALSA sequencer ports to the MIDI layer's input and output devices. An input gives its
 * connection a callback to HandleEvent, which runs on a reader thread and turns events into
 * records for the layer's handlers. An output goes the other way, from record to bytes to
 * sequencer events through mCoder. In both, mLock guards mpConnection, and null there means
 * closed.
 */
#include "audio_io/midi/AlsaMidiDevices.h"

#include "audio_io/midi/MidiIO.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

constexpr char kMidiTopic[] = "MIDI";

}  // namespace

// ---- input

TAlsaMidiInDevice::TAlsaMidiInDevice(TAlsaSequencer& sequencer, const TAlsaSeqPort& port, const TString& name)
    : TMidiInDevice(name), mSequencer(sequencer), mPort(port) {}

// Closing first matters: mCoder is declared after mpConnection and so destroyed before it, while
// the reader thread could still be decoding with it.
TAlsaMidiInDevice::~TAlsaMidiInDevice() {
  if (IsOpen()) {
    Close();
  }
}

bool TAlsaMidiInDevice::IsOpen() const {
  TScopedLock lock(mLock);
  return mpConnection != nullptr;
}

bool TAlsaMidiInDevice::Open() {
  TLog::Log(kMidiTopic, "Opening ALSA Midi-In device '%s'", Name().CString());
  TString failedStep;
  // Events may arrive before mpConnection is set below; HandleEvent does not use it.
  std::unique_ptr<TAlsaSeqConnection> connection = mSequencer.OpenInput(
      mPort, [this](const snd_seq_event_t& event) { HandleEvent(event); }, failedStep);
  if (!connection) {
    TLog::Log(kMidiTopic, "OpenIn FAILED (%s)", failedStep.CString());
    return false;
  }
  TScopedLock lock(mLock);
  mpConnection = std::move(connection);
  return true;
}

void TAlsaMidiInDevice::Close() {
  TLog::Log(kMidiTopic, "Closing ALSA Midi-In device '%s'", Name().CString());
  std::unique_ptr<TAlsaSeqConnection> connection;
  {
    TScopedLock lock(mLock);
    // Taken out under the lock, so IsOpen turns false before the thread ends. A second Close finds
    // null and ends nothing.
    connection = std::move(mpConnection);
  }
  // Ends the reader thread; no lock held, as it may be dispatching.
  connection.reset();
}

void TAlsaMidiInDevice::HandleEvent(const snd_seq_event_t& event) {
  TScopedInstanceContext context(InstanceIndex());
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    TMidiSysexMessageRecord record;
    // The record borrows the event's bytes instead of copying them.
    record.mpData = static_cast<const uint8_t*>(event.data.ext.ptr);
    record.mLength = int32_t(event.data.ext.len);
    record.mFraming = ClassifySysex(record.mpData, record.mLength);
    record.mTime = MidiLayerTime();
    HandleSysexMessage(*this, record);
    return;
  }
  uint8_t bytes[3] = {0, 0, 0};
  if (mCoder.DecodeShort(event, bytes) == 0) {
    return;
  }
  TMidiMessageRecord record;
  record.mStatus = bytes[0];
  record.mData1 = bytes[1];
  record.mData2 = bytes[2];
  record.mTime = MidiLayerTime();
  HandleShortMessage(*this, record);
}

// ---- output

TAlsaMidiOutDevice::TAlsaMidiOutDevice(TAlsaSequencer& sequencer, const TAlsaSeqPort& port, const TString& name)
    : TMidiOutDevice(name), mSequencer(sequencer), mPort(port) {}

TAlsaMidiOutDevice::~TAlsaMidiOutDevice() {
  if (IsOpen()) {
    Close();
  }
}

bool TAlsaMidiOutDevice::IsOpen() const {
  TScopedLock lock(mLock);
  return mpConnection != nullptr;
}

bool TAlsaMidiOutDevice::Open() {
  TLog::Log(kMidiTopic, "Opening ALSA Midi-Out device '%s'", Name().CString());
  // The lock covers the whole opening, so a Send from another thread waits until the coder is
  // reset.
  TScopedLock lock(mLock);
  TString failedStep;
  mpConnection = mSequencer.OpenOutput(mPort, failedStep);
  if (!mpConnection) {
    TLog::Log(kMidiTopic, "OpenOut FAILED (%s)", failedStep.CString());
    return false;
  }
  mCoder.Reset();
  return true;
}

void TAlsaMidiOutDevice::Close() {
  TLog::Log(kMidiTopic, "Closing ALSA Midi-Out device '%s'", Name().CString());
  TScopedLock lock(mLock);
  mpConnection.reset();
}

// The high nibble decides for channel messages (0xC5 gives 2, 0x93 gives 3), the whole byte for
// system ones (0xF2 gives 3, 0xF8 gives 1).
int32_t TAlsaMidiOutDevice::ShortMessageLength(int32_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0: return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default: return 3;
  }
}

void TAlsaMidiOutDevice::SendShort(const TMidiMessageRecord& record, float delayMs) {
  // Data bytes are cut to 7 bits, so 200 goes out as 72.
  const uint8_t bytes[3] = {uint8_t(record.mStatus), uint8_t(record.mData1 & 0x7F), uint8_t(record.mData2 & 0x7F)};
  Send(bytes, ShortMessageLength(record.mStatus), false);
}

void TAlsaMidiOutDevice::SendSysex(const TMidiSysexMessageRecord& record, float delayMs) {
  if (record.mpData && record.mLength > 0) {
    // A middle or last part goes on with the message the earlier parts began.
    Send(record.mpData, record.mLength, record.mFraming == kSysexMiddlePart || record.mFraming == kSysexLastPart);
  }
}

void TAlsaMidiOutDevice::Send(const uint8_t* bytes, int32_t length, bool continuesSysex) {
  TScopedLock lock(mLock);
  // Messages sent while closed are dropped silently. The lock stays held to the end so that Close
  // cannot destroy the connection in mid-send.
  if (!mpConnection) {
    return;
  }
  if (!continuesSysex) {
    mCoder.Reset();
  }
  mCoder.Encode(bytes, length, [this](snd_seq_event_t& event) {
    const int result = mpConnection->Send(event);
    // A failure is logged but not reported to the caller.
    if (result < 0) {
      TLog::Log(kMidiTopic, "Send MIDI message FAILED (snd_seq_event_output_direct %d)", result);
    }
  });
}

}  // namespace velmora
