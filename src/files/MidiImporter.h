#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "files/MidiFile.h"
#include "foundation/text/String.h"

namespace velmora {

class TMidiControlSlots;
class TMidiImportPrefs;
class TPatternLine;
class TPatternTrack;
class TVelmoraSong;

// Turns a Standard MIDI File into a new song: a sequencer track per (MIDI
// track, channel) that holds events, notes with delays and cuts, tempo
// commands on the master, an instrument per (track, channel, bank,
// program), and optionally automated "*Instr. MIDI Control" devices for
// controllers, pitch bend and channel pressure. One importer serves one
// import: constructed on the new song, loaded, converted.
class TMidiImporter : public TMidiFile {
 public:
  static constexpr int kMaxPatterns = 1000;
  static constexpr int kMaxInstruments = 255;
  // Sequencer tracks of an import: with the master, as many as a meta
  // device's link can name (0 .. 255). A file that needs more is refused
  // before the song is built.
  static constexpr int kMaxTracks = 255;
  static constexpr int kControllersPerDevice = 12;

  TMidiImporter(TVelmoraSong& song, const TMidiImportPrefs& options);
  ~TMidiImporter() override;

  // Fills the song from the loaded file; TReadableException when it needs
  // more than kMaxTracks tracks.
  void Convert();

  // Song ticks of a MIDI time, half a tick and more rounding up.
  int64_t SongTicks(int32_t midiTime) const;

 private:
  using TInstrumentKey = std::tuple<int, int, int, int>;
  static constexpr int kColumns = 12;
  static constexpr int kControllerCount = 128;
  static constexpr uint8_t kNoNote = 120;

  void ConvertTrack(int midiTrack);
  void ConvertMetaEvents(int midiTrack);
  // The event's pattern, line and tick remainder; false when it lies at or
  // beyond the pattern count.
  bool Locate(int32_t midiTime);
  TPatternTrack* CurrentPatternTrack() const;
  template <typename TEdit>
  void EditCurrentLine(TEdit edit);

  void SelectInstrument();
  void NoteOn(int note, int velocity);
  void NoteOff(int note);
  void KeyPressure(int note, int pressure);
  void Controller(int controller, int value);
  void ChannelPressure(int pressure);
  void PitchBend(int data1, int data2);
  void SetProgram(int program);
  void SetBank(int bank);

  // Pitch bend and channel pressure: slot 0 or 1 of the first control
  // device, made for them when no controller made it.
  void FirstDeviceControl(bool& seen, int slot, float value);
  // A new "*Instr. MIDI Control" at the end of the song track's chain.
  void AppendControlDevice();
  // The slots of the control device at the chain index; null for none.
  TMidiControlSlots* ControlSlots(int deviceIndex) const;
  // A point at the line on the envelope of (device, parameter) in the
  // event's pattern, made with the parameter's settings when missing.
  void AddControllerPoint(int deviceIndex, int parameter, float value);

  TVelmoraSong& mSong;
  bool mCreateInstruments = true;
  bool mCreateMidiCCDevices = true;
  int mLinesPerBeat = 4;
  int mLinesPerPattern = 64;
  TString mMidiDeviceName;

  int mTicksPerLine = 1;
  int mPatternCount = 1;
  int mMidiTrack = 0;
  int mChannel = 0;
  int mSongTrack = 0;
  TString mTrackName;
  TString mInstrumentBaseName;
  int mInstrumentNameCounter = 0;
  int mVisibleNoteColumns = 1;
  int mInstrumentIndex = 0;
  int mPattern = 0;
  int mLine = 0;
  int mTickRemainder = 0;
  int64_t mTicks = 0;
  uint8_t mColumnNotes[kColumns] = {};
  int64_t mColumnStartTicks[kColumns] = {};
  int mControllerSlotsUsed = 0;
  int mControllerSlots[kControllerCount] = {};
  bool mPitchBendSeen = false;
  bool mChannelPressureSeen = false;
  bool mInstrumentPending = true;
  int mLastInstrumentIndex = -1;
  int mProgram = -1;
  int mBank = -1;
  std::map<TInstrumentKey, int> mInstruments;
};

// The display name of a controller number.
TString MidiControllerName(int controller);

}  // namespace velmora
