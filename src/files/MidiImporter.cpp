// The MIDI importer: a loaded Standard MIDI File written into a new song,
// track by track and channel by channel.

#include "files/MidiImporter.h"

#include <algorithm>

#include "files/FileHandler.h"
#include "files/options/ImportPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/MidiControlSlots.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Turns a parsed MIDI file into song data: each channel list with events gets its own sequencer
// track, in order of MIDI track, then channel. Convert first sizes the song from the last event
// time, then handles one MIDI track at a time, with its meta events before its channel events. For
// each event Locate sets the current pattern, line and tick remainder, and the handlers write
// there, so a handler is valid only after a successful Locate. Instruments and control devices are
// made when an event first needs them. The file handler at the end runs load and conversion and
// reports a refusal.
constexpr int kNoControllerSlot = -1;

// The one-character delay of a tick remainder: 1-9, then A-Z; 0 for none.
char16_t TickCharacter(int ticks) {
  // 9 gives '9', 10 gives 'A' and 35 gives 'Z'. A remainder above 35, possible when a line has
  // more than 36 ticks, has no character, so WriteDelay leaves the note on the line's start.
  if (ticks >= 1 && ticks <= 9) return char16_t(u'0' + ticks);
  if (ticks >= 10 && ticks <= 35) return char16_t(u'A' + ticks - 10);
  return 0;
}

// "Qn" in the panning delays the note by the remainder; nothing when the
// remainder has no character.
void WriteDelay(TPatternLine& line, int column, int ticks) {
  if (const char16_t c = TickCharacter(ticks)) {
    line.SetPanning(column, TPatternLineVolPan(MakeCharPair(u'Q', c)));
  }
}

// A MIDI file does not state the encoding of its text, so the bytes are read in the system's
// encoding. An event without bytes is passed on as an empty array.
TString MetaText(const TMidiFile::TMidiFileEvent& event) {
  TByteArray bytes(event.mData.Size());
  std::copy(event.mData.begin(), event.mData.end(), bytes.begin());
  return TString().FromMultiByteArray(bytes, kStringEncodingSystem);
}

}  // namespace

TString MidiControllerName(int controller) {
  struct TName {
    int mController;
    const char16_t* mName;
  };
  static constexpr TName kNames[] = {
      {0, u"Bank Select"},     {1, u"Modulation Wheel"}, {2, u"Breath Contoller"}, {4, u"Foot Controller"},
      {5, u"Portamento Time"}, {7, u"Volume"},           {8, u"Balance"},          {10, u"Pan"},
      {64, u"Sustain"},        {65, u"Portamento"},      {66, u"Sostenuto"},       {67, u"Soft Pedal"},
      {68, u"Legato Switch"},  {70, u"Variation"},       {71, u"Timbre"},          {72, u"Release"},
      {73, u"Attack"},         {74, u"Brightness"},      {91, u"Effects Depth"},   {92, u"Tremolo Depth"},
      {93, u"Chorus Depth"},   {94, u"Detune Depth"},    {95, u"Phaser Depth"},    {124, u"Omni Off"},
      {125, u"Omni On"},       {126, u"Poly Off"},       {127, u"Poly On"},
  };
  // A number without an entry, such as 3, falls through to the shared fallback name, so several
  // slots of one device may carry the same name.
  for (const TName& name : kNames) {
    if (name.mController == controller) {
      return TString(name.mName);
    }
  }
  return ExpandProductMacros(TString(u"CC From File"));
}

// The option values are copied here, so a change to the preferences during the import does not
// reach it. The song is held by reference and must outlive the importer.
TMidiImporter::TMidiImporter(TVelmoraSong& song, const TMidiImportPrefs& options)
    : mSong(song),
      mCreateInstruments(options.mCreateInstruments.Value()),
      mCreateMidiCCDevices(options.mCreateMidiCCDevices.Value()),
      mLinesPerBeat(options.mLinesPerBeat.Value()),
      mLinesPerPattern(options.mLinesPerPattern.Value()),
      mMidiDeviceName(options.mMidiDeviceName.Value()) {}

TMidiImporter::~TMidiImporter() = default;

// Rounds to the nearest song tick by adding half the divisor first. With 480 ticks per quarter, 4
// lines per beat and 12 ticks per line, time 245 gives (11760 + 240) / 480 = 25, where the exact
// value is 24.5. The products are 64-bit because a saturated 32-bit time would overflow otherwise.
// The division is kept at 1 or more so it cannot divide by zero.
int64_t TMidiImporter::SongTicks(int32_t midiTime) const {
  const int64_t division = std::max(TicksPerQuarter(), 1);
  return (int64_t(midiTime) * mLinesPerBeat * mTicksPerLine + division / 2) / division;
}

bool TMidiImporter::Locate(int32_t midiTime) {
  mTicks = SongTicks(midiTime);
  const int64_t ticksPerPattern = int64_t(mTicksPerLine) * mLinesPerPattern;
  const int64_t pattern = mTicks / ticksPerPattern;
  if (pattern >= mPatternCount) {
    return false;
  }
  const int64_t inPattern = mTicks % ticksPerPattern;
  mPattern = int(pattern);
  mLine = int(inPattern / mTicksPerLine);
  mTickRemainder = int(inPattern % mTicksPerLine);
  return true;
}

TPatternTrack* TMidiImporter::CurrentPatternTrack() const {
  return mSong.PatternPool()->PatternTrack(mPattern, mSongTrack);
}

// Works on a copy of the line and stores it back whole, so an edit may set several columns before
// the pattern sees any of it. Without a pattern track the edit is not run at all; state that must
// change regardless belongs outside the lambda.
template <typename TEdit>
void TMidiImporter::EditCurrentLine(TEdit edit) {
  TPatternTrack* track = CurrentPatternTrack();
  if (!track) {
    return;
  }
  TPatternLine line(track->Line(mLine));
  edit(line);
  track->SetLine(mLine, line, true);
}

void TMidiImporter::Convert() {
  // Every slot, pattern and line below would update all marks again.
  const TPatternPool::TMarkUpdateBatch batch(*mSong.PatternPool());
  TGlobalSongData& global = *mSong.GlobalSongData();
  // SongTicks and Locate depend on this value, so it is set before any time is converted. The
  // minimum of 1 keeps Locate from dividing by zero.
  mTicksPerLine = std::max(global.TicksPerLine().Value(), 1);
  global.LinesPerBeat().SetValue(mLinesPerBeat);

  int channelLists = 0;
  int64_t lastTicks = 0;
  for (int track = 0; track < TrackCount(); ++track) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const TEventList& events = ChannelEvents(track, channel);
      if (!events.IsEmpty()) {
        ++channelLists;
        // Event times only grow within a list, so its last event is also its latest. Meta events
        // are not counted, so a tempo change after the last channel event may lie past the song's
        // end.
        lastTicks = std::max(lastTicks, SongTicks(events.Last()->mTime));
      }
    }
  }
  // Checked before tracks and patterns are made. The exception ends the import, whereas too many
  // patterns below only cause a warning.
  if (channelLists > kMaxTracks) {
    throw TReadableException(TString::Format(
        TString(u"The MIDI file needs %s tracks (one for each channel of each track that has events), more than "
                u"the %s a song may hold. Import failed."),
        IntToString(channelLists), IntToString(kMaxTracks)));
  }
  // The tick itself must fit, hence the extra pattern: with 768 ticks per pattern, last tick 767
  // needs one pattern and 768 needs two. The count is limited in 64 bits before it is narrowed to
  // int.
  const int64_t patterns = lastTicks / (int64_t(mTicksPerLine) * mLinesPerPattern) + 1;
  mPatternCount = int(std::min<int64_t>(patterns, kMaxPatterns));
  if (patterns > kMaxPatterns) {
    ShowMessage(TString(u"The MIDI file is too big to be imported - some events will be skipped.\nPlease try to "
                        u"increase the pattern length in the Im/Export preferences and try again."),
                kWarningMessage);
  }
  // The starting tempo, which holds until a tempo event writes its command into the master track.
  global.BeatsPerMin().SetValue(125.0f);

  // A file without channel events still gets one sequencer track. The master and send tracks keep
  // their number.
  mSong.SetNumberOfTracks(std::max(channelLists, 1), mSong.MasterAndSendTrackCount());
  // The pool grows once: assigning a slot a pattern beyond it would grow it
  // one pattern at a time.
  TPatternPool& pool = *mSong.PatternPool();
  pool.SetNumberOfPatterns(mPatternCount);
  TPatternSequence& sequence = *mSong.PatternSequence();
  sequence.SetSongLength(mPatternCount);
  TList<int> slots;
  slots.Reserve(mPatternCount);
  for (int i = 0; i < mPatternCount; ++i) {
    slots.Append(i);
  }
  // Slot i plays pattern i. Locate relies on this, since it uses one number as both the position
  // in the song and the pattern index, and on the equal pattern lengths set next.
  sequence.SetPatternsInOrder(slots);
  for (int i = 0; i < mPatternCount; ++i) {
    pool.SetNumberOfLines(i, mLinesPerPattern);
  }
  // Velocities, key pressure, delays and note cuts are written into these two columns, so both are
  // shown on every sequencer track.
  for (int i = 0; i < mSong.SequencerTrackCount(); ++i) {
    TSequencerTrack* track = mSong.Tracks().At(i);
    track->SetVolumeColumnVisible(true);
    track->SetPanningColumnVisible(true);
  }

  mSongTrack = 0;
  mInstrumentIndex = 0;
  // -1 means no instrument has been handed out yet, so the first one selected gets index 0.
  mLastInstrumentIndex = -1;
  for (int track = 0; track < TrackCount(); ++track) {
    ConvertTrack(track);
  }
  for (int i = 0; i < mSong.SequencerTrackCount(); ++i) {
    mSong.Tracks().At(i)->UpgradeDeviceEffectCommands();
  }
  // A file whose events never select an instrument, for example one without notes when control
  // devices are off, still leaves the song with one.
  if (mSong.InstrumentCount() == 0) {
    mSong.InsertInstrument(0, false);
  }
}

void TMidiImporter::ConvertTrack(int midiTrack) {
  mMidiTrack = midiTrack;
  // The default name takes the number of the next song track, so the first is "Track 01". A name
  // found in the meta events replaces it, and all channels of this MIDI track share the result.
  mTrackName = TString::Format(TString(u"Track %s"), IntToString(mSongTrack + 1, TString(u"%.2d")));
  mInstrumentBaseName = mMidiDeviceName.IsEmpty() ? ExpandProductMacros(TString(u"MIDI Instr.")) : TString();
  mInstrumentNameCounter = 0;
  mProgram = -1;
  mBank = -1;
  // Runs before the channels because they use the track and instrument names it finds, wherever in
  // the track those events stand.
  ConvertMetaEvents(midiTrack);

  for (int channel = 0; channel < kChannelCount; ++channel) {
    mChannel = channel;
    // Instruments are keyed by channel as well, so each channel has to select its own. The
    // controller slots and seen flags start over too, because they describe devices on this
    // channel's song track.
    mInstrumentPending = true;
    mControllerSlotsUsed = 0;
    std::fill(std::begin(mControllerSlots), std::end(mControllerSlots), kNoControllerSlot);
    mPitchBendSeen = false;
    mChannelPressureSeen = false;
    const TEventList& events = ChannelEvents(midiTrack, channel);
    // An empty list uses up no song track. This is the same test by which Convert counted the
    // tracks, so the lists with events and the song tracks match one to one.
    if (events.IsEmpty() || mSongTrack >= mSong.SequencerTrackCount()) {
      continue;
    }
    TSequencerTrack* songTrack = mSong.Tracks().At(mSongTrack);
    mVisibleNoteColumns = 1;
    songTrack->SetName(mTrackName);
    std::fill(std::begin(mColumnNotes), std::end(mColumnNotes), kNoNote);
    // -1 lies before every real tick, so a column not used yet counts as older than any used one.
    std::fill(std::begin(mColumnStartTicks), std::end(mColumnStartTicks), -1);
    for (const TPtr<TMidiFileEvent>& event : events) {
      if (!Locate(event->mTime)) {
        continue;
      }
      // The low four bits are the channel, by which the list is already sorted. An event read
      // before any status has status 0 and ends in the default branch.
      switch (event->mStatus & 0xF0) {
        case 0x80: NoteOff(event->mData1); break;
        case 0x90:
          // By MIDI convention a note-on with velocity 0 ends the note. The file reader keeps such
          // events as they are, so the distinction is made here.
          if (event->mData2 > 0) {
            NoteOn(event->mData1, event->mData2);
          } else {
            NoteOff(event->mData1);
          }
          break;
        case 0xA0: KeyPressure(event->mData1, event->mData2); break;
        case 0xB0: Controller(event->mData1, event->mData2); break;
        case 0xC0: SetProgram(event->mData1); break;
        case 0xD0: ChannelPressure(event->mData1); break;
        case 0xE0: PitchBend(event->mData1, event->mData2); break;
        default: break;
      }
    }
    songTrack->SetNumberOfVisibleNoteColumns(mVisibleNoteColumns);
    ++mSongTrack;
  }
}

void TMidiImporter::ConvertMetaEvents(int midiTrack) {
  TGlobalSongData& global = *mSong.GlobalSongData();
  for (const TPtr<TMidiFileEvent>& event : SystemEvents(midiTrack)) {
    if (event->mStatus != 0xFF) {
      continue;
    }
    // Names and comments need no position, so an event past the song's end is still read for them;
    // only the tempo depends on this result.
    const bool located = Locate(event->mTime);
    switch (event->mData1) {
      case 0x02: {
        auto& comments = global.SongComments();
        comments.RemoveAll();
        comments.Append(TString(u"Copyright by:"));
        comments.Append(MetaText(*event));
        break;
      }
      case 0x03: mTrackName = MetaText(*event); break;
      case 0x04:
        mInstrumentBaseName = MetaText(*event);
        mInstrumentNameCounter = 0;
        break;
      // The three bytes are microseconds per quarter note, high byte first: 07 A1 20 is 500000,
      // which gives 60000000 / 500000 = 120 BPM. The result is cut to a whole number and kept
      // within 32 to 255, so it fits the one-byte effect amount.
      case 0x51: {
        if (event->mData.Size() < 3 || !located) {
          break;
        }
        const int tempo = event->mData[0] << 16 | event->mData[1] << 8 | event->mData[2];
        // A tempo of 0 asks for the fastest.
        const int bpm = tempo == 0 ? 255 : std::clamp(60000000 / tempo, 32, 255);
        // The master's pattern track follows directly after the sequencer tracks, so their count
        // is its index. The command takes the first effect column, and a later tempo event on the
        // same line replaces it.
        TPatternTrack* master = mSong.PatternPool()->PatternTrack(mPattern, mSong.SequencerTrackCount());
        if (!master) {
          break;
        }
        TPatternLine line(master->Line(mLine));
        line.SetEffectNumber(0, TPatternLineEffectNumber(kTempoCommand));
        line.SetEffectAmount(0, TPatternLineEffectValue(uint8_t(bpm)));
        master->SetLine(mLine, line, true);
        break;
      }
      default: break;
    }
  }
}

// Turns a pending change into an instrument only when an event needs one. A bank select followed
// by a program change therefore gives one instrument, not two. A return to an earlier bank and
// program on the same track and channel finds the instrument made for it.
void TMidiImporter::SelectInstrument() {
  if (!mInstrumentPending) {
    return;
  }
  mInstrumentPending = false;
  const TInstrumentKey key{mMidiTrack, mChannel, mBank, mProgram};
  if (const auto found = mInstruments.find(key); found != mInstruments.end()) {
    mInstrumentIndex = found->second;
    return;
  }
  if (mLastInstrumentIndex + 1 >= kMaxInstruments) {
    // The song is full: further instruments play on the last one as it is.
    mInstrumentIndex = kMaxInstruments - 1;
    mInstruments.emplace(key, mInstrumentIndex);
    return;
  }
  mInstrumentIndex = ++mLastInstrumentIndex;
  mInstruments.emplace(key, mInstrumentIndex);
  // Instruments the song already holds are used before new ones are inserted. If an insertion does
  // not raise the count the loop stops, as it would otherwise run forever.
  while (mSong.InstrumentCount() <= mInstrumentIndex) {
    const int count = mSong.InstrumentCount();
    mSong.InsertInstrument(count, false);
    if (mSong.InstrumentCount() == count) {
      break;
    }
  }
  if (mInstrumentIndex >= mSong.InstrumentCount()) {
    return;
  }
  TSongInstrument* instrument = mSong.Instrument(mInstrumentIndex);
  TString name = mInstrumentBaseName;
  // The first instrument of a base name keeps it plain, the second gets " (2)". The counter starts
  // over with each MIDI track and each instrument name event.
  ++mInstrumentNameCounter;
  if (mInstrumentNameCounter > 1 && !name.IsEmpty()) {
    name += TString::Format(TString(u" (%s)"), IntToString(mInstrumentNameCounter));
  }
  instrument->Name().SetValue(name);
  auto* velmoraInstrument = dynamic_cast<TVelmoraInstrument*>(instrument);
  if (mCreateInstruments && velmoraInstrument) {
    TInstrumentMidiGenerator& generator = velmoraInstrument->MidiGenerator();
    generator.SetDeviceName(mMidiDeviceName);
    // The channel counts from 0 here. Program and bank are passed on as -1 when the file has not
    // chosen any.
    generator.Channel().SetValue(char(mChannel));
    generator.Program().SetValue(mProgram);
    generator.Bank().SetValue(mBank);
  }
}

// Takes the leftmost column that holds no sounding note and whose cell on this line is empty or a
// note off. If there is none, the column with the earliest start is taken over, and the note is
// written only if its cell is free.
void TMidiImporter::NoteOn(int note, int velocity) {
  SelectInstrument();
  TPatternTrack* track = CurrentPatternTrack();
  if (!track) {
    return;
  }
  const TPatternLine& line = track->Line(mLine);
  const auto isFree = [&line](int column) {
    const uint8_t cellNote = line.NoteColumn(column).mNote.mValue;
    return cellNote == kPatternLineNoteEmpty || cellNote == kPatternLineNoteOff;
  };
  int oldest = 0;
  int chosen = -1;
  for (int column = 0; column < kColumns; ++column) {
    if (mColumnStartTicks[column] < mColumnStartTicks[oldest]) {
      oldest = column;
    }
    if (mColumnNotes[column] == kNoNote && isFree(column)) {
      chosen = column;
      break;
    }
  }
  if (chosen < 0) {
    chosen = oldest;
  }
  // The value kNoNote marks an idle column in mColumnNotes, so a data byte that reaches it cannot
  // be tracked as a note and is dropped.
  if (note >= kNoNote) {
    return;
  }
  if (isFree(chosen)) {
    EditCurrentLine([&](TPatternLine& edited) {
      edited.SetNote(chosen, TPatternLineNote(uint8_t(note)));
      edited.SetInstrument(chosen, TPatternLineInstr(uint8_t(mInstrumentIndex)));
      // Full velocity leaves the volume column as it is; an empty volume later gives NoteOff a
      // place for a cut.
      if (velocity < 127) {
        edited.SetVolume(chosen, TPatternLineVolPan(SetHexPair(velocity)));
      }
      if (mTickRemainder > 0) {
        WriteDelay(edited, chosen, mTickRemainder);
      }
    });
  }
  mColumnNotes[chosen] = uint8_t(note);
  mColumnStartTicks[chosen] = mTicks;
  // Columns fill from the left, so the chosen one is at most the first hidden column and showing
  // one more is enough.
  if (chosen >= mVisibleNoteColumns) {
    mVisibleNoteColumns = std::min(mVisibleNoteColumns + 1, kColumns);
  }
}

// Ends the rightmost column that holds the note. On a later line this is a note off with its
// delay. On a line that already has a note in that cell it is a cut, at tick 1 or later because
// TickCharacter has no character for 0.
void TMidiImporter::NoteOff(int note) {
  if (note >= kNoNote) {
    return;
  }
  int column = kColumns - 1;
  while (column >= 0 && mColumnNotes[column] != note) {
    --column;
  }
  if (column < 0) {
    return;
  }
  EditCurrentLine([&](TPatternLine& line) {
    const TPatternLineNoteColumn& cell = line.NoteColumn(column);
    if (cell.mNote.mValue == kPatternLineNoteEmpty) {
      line.SetNote(column, TPatternLineNote(kPatternLineNoteOff));
      WriteDelay(line, column, mTickRemainder);
      return;
    }
    if (cell.mNote.mValue == kPatternLineNoteOff) {
      return;
    }
    // The note began on this line: cut it in whichever sub-column is free
    // or holds the least.
    const TPatternLineVolPan cut(MakeCharPair(u'C', TickCharacter(std::max(mTickRemainder, 1))));
    const TPatternLineVolPan volume = cell.mVolume;
    const TPatternLineVolPan panning = cell.mPanning;
    // An empty panning is used first, then an empty or "80" volume, then an existing cut, and a
    // volume from 0x40 up before a lower one. A delay in the panning is kept: a note with panning
    // "Q3" and volume 0x64 loses its volume to the cut, and so does one with volume 0x20, through
    // the last branch.
    bool intoPanning;
    if (panning.IsEmpty()) {
      intoPanning = true;
    } else if (volume.IsEmpty() || volume.mValue == MakeCharPair(u'8', u'0')) {
      intoPanning = false;
    } else if (FirstChar(panning.mValue) == u'C') {
      intoPanning = true;
    } else if (FirstChar(volume.mValue) == u'C' || ParseHexPair(volume.mValue) >= 0x40) {
      intoPanning = false;
    } else {
      intoPanning = FirstChar(panning.mValue) != u'Q';
    }
    if (intoPanning) {
      line.SetPanning(column, cut);
    } else {
      line.SetVolume(column, cut);
    }
  });
  // Outside the lambda on purpose: its early returns leave only the lambda, and the column must
  // become idle in those cases as well.
  mColumnNotes[column] = kNoNote;
}

// Acts only on a note that is still sounding, and takes the leftmost column holding it. On the
// line where the note began, the pressure replaces the velocity written there.
void TMidiImporter::KeyPressure(int note, int pressure) {
  int column = 0;
  while (column < kColumns && mColumnNotes[column] != note) {
    ++column;
  }
  if (column == kColumns) {
    return;
  }
  EditCurrentLine([&](TPatternLine& line) {
    line.SetVolume(column, TPatternLineVolPan(SetHexPair(pressure)));
    WriteDelay(line, column, mTickRemainder);
  });
}

// Only marks the change; the next SelectInstrument acts on it. Repeating the current program marks
// nothing.
void TMidiImporter::SetProgram(int program) {
  if (program != mProgram) {
    mProgram = program;
    mInstrumentPending = true;
  }
}

void TMidiImporter::SetBank(int bank) {
  if (bank != mBank) {
    mBank = bank;
    mInstrumentPending = true;
  }
}

void TMidiImporter::Controller(int controller, int value) {
  // No bank yet counts as bank 0, so one half alone leaves the other 0.
  const int bank = std::max(mBank, 0);
  // Bank selects are handled before the option is tested, since they choose instruments even when
  // no control devices are wanted. Controller 0 with value 1 gives bank 128, and controller 32
  // with value 5 then gives 133.
  if (controller == 0) {
    SetBank(value * 128 + (bank & 0x7F));
    return;
  }
  if (controller == 32) {
    SetBank((bank & 0x7F80) + value);
    return;
  }
  if (!mCreateMidiCCDevices || controller >= kControllerCount) {
    return;
  }
  const bool isNew = mControllerSlots[controller] == kNoControllerSlot;
  if (isNew) {
    // A device is needed for the channel's first control event of any kind, or when the devices so
    // far are full. Pitch bend or channel pressure may already have made the first device, so zero
    // used slots alone is not enough to append one.
    if ((mControllerSlotsUsed == 0 && !mPitchBendSeen && !mChannelPressureSeen) ||
        (mControllerSlotsUsed >= kControllersPerDevice && mControllerSlotsUsed % kControllersPerDevice == 0)) {
      AppendControlDevice();
    }
    mControllerSlots[controller] = mControllerSlotsUsed++;
  }
  const int slot = mControllerSlots[controller];
  // The chain index starts at 1, so this relies on a new track's chain already holding one device
  // at index 0. Slot kControllersPerDevice is the first one on the device at index 2.
  const int deviceIndex = slot / kControllersPerDevice + 1;
  // Slots 0 and 1 of each device are pitch bend and channel pressure.
  const int index = slot % kControllersPerDevice + 2;
  if (isNew) {
    SelectInstrument();
    if (TMidiControlSlots* slots = ControlSlots(deviceIndex)) {
      slots->SetLinkedInstrument(mInstrumentIndex);
      slots->SetSlot(index, TMidiControlSlots::kController, controller, MidiControllerName(controller));
      // Each page shows five slots: index 4 still fits the first, 5 needs the second and 10 the
      // third. New controllers take rising indices, so the number of pages does not shrink.
      slots->SetVisiblePages(index <= 4 ? 1 : index <= 9 ? 2 : 3);
    }
  }
  // Slot n is automated through parameter n + 1, here as in FirstDeviceControl.
  AddControllerPoint(deviceIndex, index + 1, float(value) / 127.0f);
}

void TMidiImporter::ChannelPressure(int pressure) {
  if (mCreateMidiCCDevices) {
    FirstDeviceControl(mChannelPressureSeen, TMidiControlSlots::kChannelPressure, float(pressure) / 127.0f);
  }
}

void TMidiImporter::PitchBend(int data1, int data2) {
  if (mCreateMidiCCDevices) {
    // The two 7-bit halves form a value from 0 to 16383. The centre, 64 and 0, gives 8192 / 16384
    // = 0.5, and the top value stays just below 1.
    FirstDeviceControl(mPitchBendSeen, TMidiControlSlots::kPitchBend, float(data2 * 128 + data1) / 16384.0f);
  }
}

// Serves the two controls that sit on the channel's first device. The flag is a reference to the
// member tested below, so it must be set after that test, or the first event would find no device.
// The slot number doubles as the controller type, so the two enumerations have to agree.
void TMidiImporter::FirstDeviceControl(bool& seen, int slot, float value) {
  if (mControllerSlotsUsed == 0 && !mPitchBendSeen && !mChannelPressureSeen) {
    AppendControlDevice();
  }
  seen = true;
  SelectInstrument();
  if (TMidiControlSlots* slots = ControlSlots(1)) {
    slots->SetLinkedInstrument(mInstrumentIndex);
    slots->SetSlot(slot, TMidiControlSlots::TControllerType(slot), 0, TString(u"Untitled"));
  }
  AddControllerPoint(1, slot + 1, value);
}

void TMidiImporter::AppendControlDevice() {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  TSequencerTrack* track = mSong.Tracks().At(mSongTrack);
  if (!factory || !track) {
    return;
  }
  const TPtr<TFilterDevice> device =
      factory->CreateDevice(TString(u"Audio/Effects"), TString(u"*Instr. MIDI Control"), false);
  if (device) {
    track->TrackDeviceChain()->AppendDevice(device.Get());
  }
}

// Gives null when the chain has no device at that index, for example after AppendControlDevice
// could not create one. Callers then leave out the slot and its points.
TMidiControlSlots* TMidiImporter::ControlSlots(int deviceIndex) const {
  const TTrackFilterDeviceChain* chain = mSong.Tracks().At(mSongTrack)->TrackDeviceChain();
  return deviceIndex < chain->DeviceCount() ? TMidiControlSlots::Of(chain->Device(deviceIndex)) : nullptr;
}

void TMidiImporter::AddControllerPoint(int deviceIndex, int parameter, float value) {
  TMidiControlSlots* slots = ControlSlots(deviceIndex);
  TPatternTrack* track = CurrentPatternTrack();
  if (!slots || !track) {
    return;
  }
  TPatternTrackAutomation& automation = track->Automation();
  TPatternTrackEnvelope* envelope = automation.FindEnvelope(deviceIndex, parameter);
  if (!envelope) {
    const TFilterDevice* device = mSong.Tracks().At(mSongTrack)->TrackDeviceChain()->Device(deviceIndex);
    if (parameter >= device->ParameterCount()) {
      return;
    }
    envelope =
        automation.CreateEnvelopeFor(deviceIndex, parameter, *device->Parameter(parameter), TEnvelopePointList());
  }
  // Data bytes with the top bit set stay within the parameter.
  envelope->Envelope().AddPoint(mLine * 256, std::clamp(value, 0.0f, 1.0f));
}

// ---- the file handler's import

bool TFileHandler::ImportMidiFile(const TDirectory& folder, const TString& fileName) {
  ShowMessage(TString(u"Importing a MIDI file..."), kInfoMessage);
  const TPtr<TVelmoraSong> song = NewSongForLoading();
  try {
    // A refusal from Load or Convert ends in the handler below, and the partly filled song is not
    // activated. Load must come first, as Convert reads the tracks it leaves behind.
    TMidiImporter importer(*song, *mpMidiImportPrefs);
    importer.Load(folder.Path() + fileName);
    song->GlobalSongData()->SongName().SetValue(ExtractFileNameWithoutExtension(fileName));
    importer.Convert();
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    ActivateLoadedSong(nullptr, folder, fileName, false);
    return false;
  }
  ShowMessage(TString(u"MIDI file was successfully imported."), kInfoMessage);
  mpLoadedSong = song;
  ActivateLoadedSong(song.Get(), folder, fileName, true);
  return true;
}

}  // namespace velmora
