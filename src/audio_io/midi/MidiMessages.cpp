/*
 * Fills caller-owned records with short MIDI messages, classifies pieces of system-exclusive data
 * and supplies ready-made machine control messages. The short builders go through Fill, either
 * directly with time 0 or by way of FillTimed, which masks the data and stamps the layer's time.
 * No builder allocates: short messages are stored in the record itself, and machine control
 * records point into a constant table.
 */
#include "audio_io/midi/MidiMessages.h"

#include <cmath>
#include <limits>

#include "audio_io/midi/MidiIO.h"

namespace velmora {

int32_t ClassifySysex(const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) {
    return kSysexMiddlePart;
  }
  // A shortcut for a whole message; the scan below would give the same answer. A lone F0 fails the
  // length test and ends up as a first part.
  if (length > 1 && bytes[0] == 0xF0 && bytes[length - 1] == 0xF7) {
    return kSysexComplete;
  }
  // Only presence counts, not order. F0 41 10 is a first part, 10 F7 a last part and 22 33 a
  // middle part.
  bool start = false;
  bool end = false;
  for (int32_t i = 0; i < length; ++i) {
    start = start || bytes[i] == 0xF0;
    end = end || bytes[i] == 0xF7;
  }
  if (start && end) {
    return kSysexComplete;
  }
  if (start) {
    return kSysexFirstPart;
  }
  return end ? kSysexLastPart : kSysexMiddlePart;
}

namespace {

TMidiMessageRecord& Fill(TMidiMessageRecord& record, int status, int data1, int data2, float time) {
  record.mStatus = status;
  record.mData1 = data1;
  record.mData2 = data2;
  record.mTime = time;
  return record;
}

// Masking keeps the low seven bits and does not clamp: 127 stays 127, but 128 becomes 0.
TMidiMessageRecord& FillTimed(TMidiMessageRecord& record, int status, int data1, int data2) {
  return Fill(record, status, data1 & 0x7F, data2 & 0x7F, MidiLayerTime());
}

// Sixteenth notes, rounded half up; positions beyond the int range (and
// not-a-number) are held at its ends instead of overflowing.
int32_t SixteenthNotes(double beats) {
  const double p = beats * 4.0 + 0.5;
  // Not-a-number gives 0. It has to be caught first, since it fails both comparisons below and
  // would reach the cast, which is undefined for it.
  if (std::isnan(p)) {
    return 0;
  }
  if (p >= double(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (p <= double(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return int32_t(p);
}

// The row is the command index, and the fifth byte is that index plus one. The row width must
// agree with the length set in BuildMidiMachineControlMessage.
const uint8_t kMachineControlMessages[kMachineControlCommandCount][6] = {
    {0xF0, 0x7F, 0x0D, 0x06, 0x01, 0xF7}, {0xF0, 0x7F, 0x0D, 0x06, 0x02, 0xF7},
    {0xF0, 0x7F, 0x0D, 0x06, 0x03, 0xF7}, {0xF0, 0x7F, 0x0D, 0x06, 0x04, 0xF7},
    {0xF0, 0x7F, 0x0D, 0x06, 0x05, 0xF7}, {0xF0, 0x7F, 0x0D, 0x06, 0x06, 0xF7},
    {0xF0, 0x7F, 0x0D, 0x06, 0x07, 0xF7}, {0xF0, 0x7F, 0x0D, 0x06, 0x08, 0xF7},
    {0xF0, 0x7F, 0x0D, 0x06, 0x09, 0xF7}};

}  // namespace

TMidiMessageRecord& TMidiMessage::Clock(TMidiMessageRecord& record) { return Fill(record, 0xF8, 0, 0, 0.0f); }

TMidiMessageRecord& TMidiMessage::Start(TMidiMessageRecord& record) { return Fill(record, 0xFA, 0, 0, 0.0f); }

TMidiMessageRecord& TMidiMessage::Stop(TMidiMessageRecord& record) { return Fill(record, 0xFC, 0, 0, 0.0f); }

TMidiMessageRecord& TMidiMessage::SongPosition(TMidiMessageRecord& record, double beats) {
  // Split into two seven-bit halves, low one first. Beat 40 is sixteenth 160, sent as 32 and 1 (1
  // * 128 + 32). Only the low fourteen bits are kept.
  const int32_t p = SixteenthNotes(beats);
  return Fill(record, 0xF2, p & 0x7F, (p >> 7) & 0x7F, 0.0f);
}

TMidiMessageRecord& TMidiMessage::NoteOff(TMidiMessageRecord& record, int channel, int note) {
  return FillTimed(record, 0x80 + channel, note, 0);
}

// The channel is added unchecked, so it must be 0 to 15: 16 would turn 0x90 into 0xA0, a poly
// pressure message.
TMidiMessageRecord& TMidiMessage::NoteOn(TMidiMessageRecord& record, int channel, int note, int velocity) {
  return FillTimed(record, 0x90 + channel, note, velocity);
}

TMidiMessageRecord& TMidiMessage::PolyPressure(TMidiMessageRecord& record, int channel, int note, int pressure) {
  return FillTimed(record, 0xA0 + channel, note, pressure);
}

TMidiMessageRecord& TMidiMessage::ControlChange(TMidiMessageRecord& record, int channel, int controller,
                                                int value) {
  return FillTimed(record, 0xB0 + channel, controller, value);
}

// Bypasses FillTimed, so the program is stored as given and the caller must keep it within 0 to
// 127.
TMidiMessageRecord& TMidiMessage::ProgramChange(TMidiMessageRecord& record, int channel, int program) {
  return Fill(record, 0xC0 + channel, program, 0, 0.0f);
}

TMidiMessageRecord& TMidiMessage::ChannelPressure(TMidiMessageRecord& record, int channel, int pressure) {
  return FillTimed(record, 0xD0 + channel, pressure, 0);
}

TMidiMessageRecord& TMidiMessage::PitchBend(TMidiMessageRecord& record, int channel, int low, int high) {
  return FillTimed(record, 0xE0 + channel, low, high);
}

TMidiMessageRecord& TMidiMessage::AllSoundOff(TMidiMessageRecord& record, int channel) {
  return FillTimed(record, 0xB0 + channel, 120, 0);
}

TMidiMessageRecord& TMidiMessage::AllNotesOff(TMidiMessageRecord& record, int channel) {
  return FillTimed(record, 0xB0 + channel, 123, 0);
}

// Hands over the whole bank number and leaves it to FillTimed to cut out the low seven bits. Bank
// 300 gives 44 here and 2 in BankSelectMsb (2 * 128 + 44).
TMidiMessageRecord& TMidiMessage::BankSelectLsb(TMidiMessageRecord& record, int channel, int bank) {
  return FillTimed(record, 0xB0 + channel, 32, bank);
}

TMidiMessageRecord& TMidiMessage::BankSelectMsb(TMidiMessageRecord& record, int channel, int bank) {
  return FillTimed(record, 0xB0 + channel, 0, bank >> 7);
}

bool BuildMidiMachineControlMessage(TMidiSysexMessageRecord& record, int commandIndex) {
  if (commandIndex < 0 || commandIndex >= kMachineControlCommandCount) {
    return false;
  }
  // The table has static storage, so the pointer remains valid however long the message waits to
  // leave.
  record.mpData = kMachineControlMessages[commandIndex];
  record.mLength = 6;
  record.mFraming = kSysexComplete;
  record.mTime = 0.0f;
  return true;
}

}  // namespace velmora
