#pragma once

#include <cstdint>

namespace velmora {

// A short MIDI message. On input the time is the driver's time stamp, on
// output the delay in milliseconds after which the message is to leave.
struct TMidiMessageRecord {
  int32_t mStatus = 0;  // the status byte, its channel in the low four bits
  int32_t mData1 = 0;
  int32_t mData2 = 0;
  float mTime = 0.0f;
};

// How a piece of a system-exclusive message stands in the whole.
enum : int32_t {
  kSysexFirstPart = 0,
  kSysexLastPart = 1,
  kSysexMiddlePart = 2,
  kSysexComplete = 3
};

// A system-exclusive message or a piece of one. The record does not own the
// bytes: they must stay valid until the message has left.
struct TMidiSysexMessageRecord {
  const uint8_t* mpData = nullptr;
  int32_t mLength = 0;
  int32_t mFraming = kSysexMiddlePart;
  float mTime = 0.0f;
};

// The framing of a sysex piece: complete when it starts with F0 and ends
// with F7 (or holds both anywhere), the first part when it holds only an F0,
// the last part with only an F7, a middle part otherwise (and for no bytes).
int32_t ClassifySysex(const uint8_t* bytes, int32_t length);

// The builders of the short messages the system sends. Each fills the record
// and returns it. Channels are added to the status as given (0 to 15); data
// are masked to seven bits where MIDI wants it. Sync messages and program
// changes carry time 0, the others the MIDI layer's current time.
struct TMidiMessage {
  static TMidiMessageRecord& Clock(TMidiMessageRecord& record);
  static TMidiMessageRecord& Start(TMidiMessageRecord& record);
  static TMidiMessageRecord& Stop(TMidiMessageRecord& record);
  // The position in sixteenth notes, rounded.
  static TMidiMessageRecord& SongPosition(TMidiMessageRecord& record, double beats);
  static TMidiMessageRecord& NoteOff(TMidiMessageRecord& record, int channel, int note);
  static TMidiMessageRecord& NoteOn(TMidiMessageRecord& record, int channel, int note, int velocity);
  static TMidiMessageRecord& PolyPressure(TMidiMessageRecord& record, int channel, int note, int pressure);
  static TMidiMessageRecord& ControlChange(TMidiMessageRecord& record, int channel, int controller, int value);
  static TMidiMessageRecord& ProgramChange(TMidiMessageRecord& record, int channel, int program);
  static TMidiMessageRecord& ChannelPressure(TMidiMessageRecord& record, int channel, int pressure);
  static TMidiMessageRecord& PitchBend(TMidiMessageRecord& record, int channel, int low, int high);
  static TMidiMessageRecord& AllSoundOff(TMidiMessageRecord& record, int channel);
  static TMidiMessageRecord& AllNotesOff(TMidiMessageRecord& record, int channel);
  // Bank numbers of 14 bits.
  static TMidiMessageRecord& BankSelectLsb(TMidiMessageRecord& record, int channel, int bank);
  static TMidiMessageRecord& BankSelectMsb(TMidiMessageRecord& record, int channel, int bank);
};

// MIDI Machine Control commands by index: 0 stop, 1 play, 2 deferred play,
// 3 fast forward, 4 rewind, 5 record strobe, 6 record exit, 7 record
// pause, 8 pause.
constexpr int kMachineControlCommandCount = 9;

// Points the record at the complete message F0 7F 0D 06 cc F7 of the
// command (cc = index + 1), bytes of a constant table, time 0. An index
// outside the table leaves the record as it is and returns false.
bool BuildMidiMachineControlMessage(TMidiSysexMessageRecord& record, int commandIndex);

}  // namespace velmora
