// The section bodies of the older binary songs that are not about
// instruments: header, patterns, sequence, song properties, track records
// and track automation, and the passes over the read patterns.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/nodes/SerializableProxy.h"
#include "files/LegacySongFiles.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kFixedTrackNameSize = 50;
constexpr int kFixedHeaderTextSize = 20;
// The untagged sequence form stores this many one-byte entries, however long the song is.
constexpr int kUntaggedSequenceEntries = 256;

// A stored count outside lowest..highest ends the import, naming it.
int CheckedCount(int64_t count, int64_t lowest, int64_t highest, const char16_t* what) {
  // Both limits are inclusive. The count comes in as 64 bits so that a sum or product made by a
  // caller is tested before it could wrap; the limits used here fit an int, so the cast at the end
  // loses nothing.
  if (count < lowest || count > highest) {
    throw TReadableException(
        TString::Format(TString(u"Invalid number of %s (%s)"), TString(what), TString(std::to_string(count).c_str())));
  }
  return int(count);
}

// A count of items of at least `itemBytes` each that the file must hold.
int CheckedItemCount(TFile& file, int32_t count, int itemBytes, const char16_t* what) {
  // The range test turns away negative counts, then the bytes are checked before a caller sizes a
  // list by the count. The product is made in 64 bits: 2147483647 items of 4 bytes come to
  // 8589934588, too much for 32 bits.
  CheckedCount(count, 0, std::numeric_limits<int32_t>::max(), what);
  CheckedLegacyByteCount(file, int64_t(count) * itemBytes);
  return count;
}

uint8_t ReadByte(TFile& file) { return ReadLegacyChunkByte(file); }
int32_t ReadInt(TFile& file) { return ReadLegacyChunkInt(file); }
bool ReadFlag(TFile& file) { return ReadByte(file) != 0; }

int16_t ReadShort(TFile& file) {
  int16_t value = 0;
  file.ReadInt16(value);
  return value;
}

// N bytes read as one character each, up to the first zero byte.
TString ReadCharacterText(TFile& file, int count) {
  // The full field is read even when the text ends early, so the next field starts in the right
  // place. Each byte becomes the character of the same number, and a field without a zero byte is
  // used to its end.
  std::vector<uint8_t> bytes(size_t(count), 0);
  file.ReadByteArray(bytes.data(), count);
  std::u16string text;
  for (const uint8_t byte : bytes) {
    if (byte == 0) {
      break;
    }
    text.push_back(char16_t(byte));
  }
  return TString(text.c_str());
}

TPatternPool& Pool(const TVelmoraSong& song) { return *song.PatternPool(); }

// ---- patterns

// The columns a track stores per pattern: note columns only on sequencer
// tracks.
struct TTrackColumns {
  // Stays 0 for master and send tracks, so the readers of versions 1 and 2 take no note cells for
  // them and go straight to the effect columns.
  int mNotes = 0;
  int mEffects = 0;
};

TTrackColumns ColumnsOf(TVelmoraSong& song, int track) {
  TSequencerTrack* pTrack = song.SequencerTrack(track);
  if (!pTrack) {
    return {};
  }
  // The visible column counts double as the layout of the stored data. They must hold the file's
  // values before the first pattern track is read and stay unchanged until the last one, or the
  // readers take too many or too few bytes.
  const bool notes = pTrack->Type() == TSequencerTrack::kSequencer;
  return {notes ? pTrack->NumberOfVisibleNoteColumns() : 0, pTrack->NumberOfVisibleEffectColumns()};
}

// Zero is allowed here although a sequencer track shows at least one note column in the end: the
// count has to match the stored data first, and KeepColumnsInLimits raises it later.
int CheckedNoteColumns(int count) { return CheckedCount(count, 0, TSequencerTrack::kMaxNoteColumns, u"note columns"); }

int CheckedEffectColumns(int count) {
  return CheckedCount(count, 0, TSequencerTrack::kMaxEffectColumns, u"effect columns");
}

int CheckedLines(int64_t count) { return CheckedCount(count, 1, kLegacySongMaxLines, u"lines"); }

// Each count is checked alone, then the sum in 64 bits, and only then is the song changed. 200
// sequencer tracks with 100 master and send tracks pass the first two checks, but their sum of 300
// is over 255 and ends the import.
void SetTrackCounts(TVelmoraSong& song, int sequencerTracks, int masterAndSendTracks) {
  CheckedCount(sequencerTracks, 0, kLegacySongMaxTracks, u"tracks");
  CheckedCount(masterAndSendTracks, 0, kLegacySongMaxTracks, u"master and send tracks");
  CheckedCount(int64_t(sequencerTracks) + masterAndSendTracks, 0, kLegacySongMaxTracks, u"tracks");
  song.SetNumberOfTracks(sequencerTracks, masterAndSendTracks);
}

void SetPatternCount(TVelmoraSong& song, int64_t count) {
  Pool(song).SetNumberOfPatterns(CheckedCount(count, 1, kLegacySongMaxPatterns, u"patterns"));
}

// Shown columns past a sequencer track's one note column, or a master or
// send track's one effect column, hold nothing: they stay as the track
// kind needs them.
void KeepColumnsInLimits(TVelmoraSong& song) {
  // May run only after all pattern data is read. Raising a count of 0 to 1 earlier would make a
  // version 1 or 2 reader take four bytes per line that the file doesn't hold.
  for (int t = 0; t < song.TrackCount(); ++t) {
    TSequencerTrack& track = *song.SequencerTrack(t);
    if (track.Type() == TSequencerTrack::kSequencer) {
      track.SetNumberOfVisibleNoteColumns(std::max(track.NumberOfVisibleNoteColumns(), 1));
    } else {
      track.SetNumberOfVisibleEffectColumns(std::max(track.NumberOfVisibleEffectColumns(), 1));
    }
  }
}

// The notes a line holds: 0 to 119, 120 note-off, 121 none; other bytes
// are no note.
TPatternLineNote NoteFromByte(uint8_t value) {
  return TPatternLineNote(value <= kPatternLineNoteEmpty ? value : kPatternLineNoteEmpty);
}

// Volume, panning and effect numbers go into the line in the form SetHexPair gives. Code that
// compares them with plain numbers has to go through ParseHexPair first, as
// SpreadLegacyColumnValues does.
TPatternLineVolPan VolPanFromByte(uint8_t value) { return TPatternLineVolPan(SetHexPair(value)); }

using TLineBuffer = std::vector<TPatternLine>;

std::vector<uint8_t> ReadBytes(TFile& file, int count) {
  std::vector<uint8_t> bytes(size_t(count), 0);
  file.ReadByteArray(bytes.data(), count);
  return bytes;
}

void ReadEffectColumns(TFile& file, TLineBuffer& lines, int effectColumns) {
  const int count = int(lines.size());
  for (int e = 0; e < effectColumns; ++e) {
    // Each effect column stores the amounts of all lines, then the numbers of all lines. Two
    // columns over 64 lines take 256 bytes. The amount is kept as read, and only the number is
    // converted.
    const std::vector<uint8_t> amounts = ReadBytes(file, count);
    const std::vector<uint8_t> numbers = ReadBytes(file, count);
    for (int l = 0; l < count; ++l) {
      lines[size_t(l)].SetEffectAmount(e, TPatternLineEffectValue(amounts[size_t(l)]));
      lines[size_t(l)].SetEffectNumber(e, TPatternLineEffectNumber(SetHexPair(numbers[size_t(l)])));
    }
  }
}

// Version 0: the note columns' notes, then instrument, panning and volume
// of the whole track in note column 0, then the effect columns.
void ReadTrackDataV0(TFile& file, TLineBuffer& lines, const TTrackColumns& columns) {
  // The three track-wide blocks are there whatever the number of note columns. A track of 64 lines
  // with two note columns and one effect column takes 128 bytes of notes, 192 for the three blocks
  // and 128 of effects, 448 in all.
  const int count = int(lines.size());
  for (int c = 0; c < columns.mNotes; ++c) {
    const std::vector<uint8_t> notes = ReadBytes(file, count);
    for (int l = 0; l < count; ++l) {
      lines[size_t(l)].SetNote(c, NoteFromByte(notes[size_t(l)]));
    }
  }
  const std::vector<uint8_t> instruments = ReadBytes(file, count);
  // Panning comes before volume here, the reverse of the cells in versions 1 and 2.
  const std::vector<uint8_t> pannings = ReadBytes(file, count);
  const std::vector<uint8_t> volumes = ReadBytes(file, count);
  for (int l = 0; l < count; ++l) {
    TPatternLine& line = lines[size_t(l)];
    line.SetInstrument(0, TPatternLineInstr(instruments[size_t(l)]));
    line.SetPanning(0, VolPanFromByte(pannings[size_t(l)]));
    line.SetVolume(0, VolPanFromByte(volumes[size_t(l)]));
  }
  ReadEffectColumns(file, lines, columns.mEffects);
}

// Versions 1 and 2: note, instrument, volume and panning line by line for
// each note column, then the effect columns.
void ReadTrackDataV1(TFile& file, TLineBuffer& lines, const TTrackColumns& columns) {
  const int count = int(lines.size());
  for (int c = 0; c < columns.mNotes; ++c) {
    const std::vector<uint8_t> cells = ReadBytes(file, 4 * count);
    for (int l = 0; l < count; ++l) {
      const uint8_t* pCell = &cells[size_t(4 * l)];
      TPatternLine& line = lines[size_t(l)];
      line.SetNote(c, NoteFromByte(pCell[0]));
      line.SetInstrument(c, TPatternLineInstr(pCell[1]));
      line.SetVolume(c, VolPanFromByte(pCell[2]));
      line.SetPanning(c, VolPanFromByte(pCell[3]));
    }
  }
  ReadEffectColumns(file, lines, columns.mEffects);
}

using TTrackDataReader = void (*)(TFile&, TLineBuffer&, const TTrackColumns&);

// One track's data of one pattern, collected and then stored line by line.
void ReadPatternTrack(TVelmoraSong& song, TFile& file, int pattern, int track, TTrackDataReader read) {
  // The buffer has as many lines as the pattern has in the pool, and the reader takes its byte
  // counts from the buffer. SetNumberOfLines must have run for this pattern before.
  TLineBuffer lines(size_t(Pool(song).NumberOfLines(pattern)));
  // The data is read before the pattern track is looked up, so that the file position is right for
  // the next track even when there is no place to store this one.
  read(file, lines, ColumnsOf(song, track));
  TPatternTrack* pTrack = Pool(song).PatternTrack(pattern, track);
  if (!pTrack) {
    return;
  }
  for (int l = 0; l < int(lines.size()); ++l) {
    // A line is left out only when it is empty on both sides. An empty line from the file still
    // replaces one that already holds something in the pattern.
    if (!lines[size_t(l)].IsEmpty() || !pTrack->LineIsEmpty(l)) {
      pTrack->SetLine(l, lines[size_t(l)], false);
    }
  }
}

// Counts out of range throw and aren't clamped, because the size of the pattern data depends on
// them: a changed count would shift every read that follows.
void SetSequencerTrackColumns(TSequencerTrack& track, int notes, int effects) {
  track.SetNumberOfVisibleNoteColumns(CheckedNoteColumns(notes));
  track.SetNumberOfVisibleEffectColumns(CheckedEffectColumns(effects));
}

// Versions 0 and 1: names, line counts and column counts in rows.
struct TPatternTable {
  int mTracks = 0;
  // Stays 0 in version 0, whose body stores nothing for these tracks.
  int mMasterAndSends = 0;
  int mPatterns = 0;
};

// The file keeps one kind of value for all tracks or patterns, then the next kind, so names and
// line counts are collected in lists before they are applied. All counts must be in the song when
// this returns, since ReadPatternData sizes its reads by them.
void ReadPatternRows(TVelmoraSong& song, TFile& file, const TPatternTable& table, bool versionOne) {
  std::vector<TString> names;
  for (int t = 0; t < table.mTracks; ++t) {
    names.push_back(ReadLegacyFixedText(file, kFixedTrackNameSize));
  }
  std::vector<int> lines;
  for (int p = 0; p < table.mPatterns; ++p) {
    // The stored number is signed with 16 bits. Zero, negative values and anything above 512 end
    // the import here, before a pattern is resized.
    lines.push_back(CheckedLines(ReadShort(file)));
  }
  const std::vector<uint8_t> notes = ReadBytes(file, table.mTracks);
  const std::vector<uint8_t> effects = ReadBytes(file, table.mTracks);
  for (int t = 0; t < table.mTracks; ++t) {
    TSequencerTrack& track = *song.SequencerTrack(t);
    track.SetName(names[size_t(t)]);
    SetSequencerTrackColumns(track, notes[size_t(t)], effects[size_t(t)]);
  }
  // Version 0 stores neither effect columns for master and send tracks nor the visibility flags,
  // so its pattern data begins right after the two column rows.
  if (versionOne) {
    const std::vector<uint8_t> masterEffects = ReadBytes(file, table.mMasterAndSends);
    for (int m = 0; m < table.mMasterAndSends; ++m) {
      if (TSequencerTrack* pTrack = song.SequencerTrack(table.mTracks + m)) {
        pTrack->SetNumberOfVisibleEffectColumns(CheckedEffectColumns(masterEffects[size_t(m)]));
      }
    }
    // The panning flags of all tracks come before the first volume flag, so these two loops can't
    // be joined into one.
    for (int t = 0; t < table.mTracks; ++t) {
      song.SequencerTrack(t)->SetPanningColumnVisible(ReadFlag(file));
    }
    for (int t = 0; t < table.mTracks; ++t) {
      song.SequencerTrack(t)->SetVolumeColumnVisible(ReadFlag(file));
    }
  }
  for (int p = 0; p < table.mPatterns; ++p) {
    Pool(song).SetNumberOfLines(p, lines[size_t(p)]);
  }
}

// Data runs pattern by pattern, and within a pattern track by track. The caller sets how far the
// track loop goes: version 0 passes the sequencer tracks alone, version 1 adds the master and send
// tracks that follow them.
void ReadPatternData(TVelmoraSong& song, TFile& file, int patterns, int tracks, TTrackDataReader read) {
  for (int p = 0; p < patterns; ++p) {
    for (int t = 0; t < tracks; ++t) {
      ReadPatternTrack(song, file, p, t, read);
    }
  }
}

// ---- automation

void ReadAutomationOfTracks(TVelmoraSong& song, TFile& file, bool sequencerTracksOnly) {
  TPatternPool& pool = Pool(song);
  const TPattern* pFirst = pool.Pattern(0);
  // The wider form takes its track count from the first pattern, and without a pattern nothing is
  // read. The patterns section must be done by now, because ReadLegacy is also given each
  // pattern's line count.
  const int tracks = sequencerTracksOnly ? song.SequencerTrackCount() : (pFirst ? pFirst->TrackCount() : 0);
  for (int p = 0; p < pool.PatternCount(); ++p) {
    for (int t = 0; t < tracks; ++t) {
      if (TPatternTrack* pTrack = pool.PatternTrack(p, t)) {
        pTrack->Automation().ReadLegacy(file, t, p, pool.NumberOfLines(p));
      }
    }
  }
}

// ---- song properties

void ReadProperties(TVelmoraSong& song, TFile& file, bool versionOne) {
  // In the older form the left side is false, so no tag is tried and the volume is read at once.
  // The result is needed again further down, where only the tagged form has one more value.
  const bool tagged = versionOne && ReadAndMatchChunkTag("GlobalSongData00", file);
  const float volume = ReadLegacyChunkFloat(file);
  // The track after the last sequencer track is taken as the master, and its volume sits in the
  // first device of its chain. If either is missing or of another type, the volume already read is
  // dropped and reading goes on.
  TSequencerTrack* pMaster = song.SequencerTrack(song.SequencerTrackCount());
  auto* pMixer = pMaster ? dynamic_cast<TTrackMixerDevice*>(pMaster->TrackDeviceChain()->Device(0)) : nullptr;
  // A value that is no number leaves the volume as it is.
  if (pMixer && std::isfinite(volume)) {
    const TRange<float>& range = pMixer->mpVolume->Range();
    // Only the newer form is held to the parameter's range here; the older value is passed on
    // unchanged.
    pMixer->mpVolume->SetValue(versionOne ? std::clamp(volume, range.mMin, range.mMax) : volume);
  }
  SkipLegacyChunkBytes(file, 8);
  TGlobalSongData& data = *song.GlobalSongData();
  data.BeatsPerMin().SetValue(float(ReadInt(file)));
  ReadLegacyValue(file, data.TicksPerLine());
  const bool compatibility = ReadFlag(file);
  // One stored flag sets both compatibility modes.
  data.SampleOffsetCompatibilityMode().SetValue(compatibility);
  data.PitchEffectsCompatibilityMode().SetValue(compatibility);
  if (tagged) {
    ReadLegacyValue(file, data.AdjustVstTempoWithTPL());
  }
  data.PlaybackEngineVersion().SetValue(1);
  ReadLegacyValue(file, data.ShuffleIsActive());
  for (int i = 0; i < 4; ++i) {
    // All four amounts are read even if the model holds fewer, so the output pairs that follow are
    // read from the right place.
    const int32_t amount = ReadInt(file);
    if (i < data.ShuffleAmounts().Count()) {
      data.ShuffleAmounts()[i].SetValue(amount);
    }
  }
  // Output pairs: one value per track, the older form only for the
  // sequencer tracks (the others count as 0).
  const int stored = versionOne ? song.TrackCount() : song.SequencerTrackCount();
  // Has an entry for each track of the song, so the loops below can index it even where the file
  // stored nothing.
  std::vector<int32_t> outputs(size_t(song.TrackCount()), 0);
  for (int t = 0; t < stored; ++t) {
    outputs[size_t(t)] = ReadInt(file);
  }
  const int highest = std::max(song.OutputPairCount() - 1, 0);
  bool routed = false;
  for (int t = 0; t < song.TrackCount(); ++t) {
    if (!song.IsMasterTrack(t)) {
      // Stored outputs past the available pairs go to the last one. With four pairs the highest is
      // 3, so a stored 7 becomes 3 and is later set as routing 4.
      outputs[size_t(t)] = std::clamp(outputs[size_t(t)], 0, highest);
      routed = routed || outputs[size_t(t)] > 0;
    }
  }
  // When no track but a master names an output above 0, the routing of all tracks stays as it is.
  if (!routed) {
    return;
  }
  for (int t = 0; t < song.TrackCount(); ++t) {
    if (!song.IsMasterTrack(t)) {
      // Stored outputs count from 0, the routing values set here from 1.
      song.SequencerTrack(t)->SetTrackRouting(outputs[size_t(t)] + 1);
    }
  }
}

// ---- sequence

std::vector<int32_t> ReadEntryList(TFile& file) {
  const int count = CheckedItemCount(file, ReadInt(file), 4, u"sequence entries");
  std::vector<int32_t> entries(size_t(count), 0);
  file.ReadInt32Array(entries.data(), count);
  return entries;
}

// The positions a list names; positions past its end stay at pattern 0,
// patterns past the pool name its last one.
void SetSequenceEntries(TVelmoraSong& song, const std::vector<int32_t>& entries) {
  TPatternSequence& sequence = *song.PatternSequence();
  // With ten patterns the last is 9, so an entry of 12 becomes 9 and a negative one becomes 0. The
  // number of positions comes from the sequence, so SetSongLength has to run before this.
  const int last = std::max(Pool(song).PatternCount() - 1, 0);
  const int length = std::min(sequence.PositionCount(), int(entries.size()));
  for (int position = 0; position < length; ++position) {
    sequence.SetPatternAt(position, std::clamp(entries[size_t(position)], 0, last), false);
  }
}

// The length is checked before the sequence is changed, and at least one position is required.
// Callers take 1 from the answer to get the last valid position for the loop.
int SetSongLength(TVelmoraSong& song, int64_t length) {
  song.PatternSequence()->SetSongLength(CheckedCount(length, 1, kLegacySongMaxLength, u"sequence positions"));
  return int(length);
}

}  // namespace

// ---- header

void ReadLegacySongHeader(TVelmoraSong& song, TFile& file, int version) {
  TGlobalSongData& data = *song.GlobalSongData();
  if (version == 0) {
    data.SongName().SetValue(ReadCharacterText(file, kFixedHeaderTextSize));
    data.Artist().SetValue(ReadCharacterText(file, kFixedHeaderTextSize));
    // The third text has no place in the song. It is read only to move past it, as is the third
    // string of the later versions.
    ReadCharacterText(file, kFixedHeaderTextSize);
  } else {
    file.ReadLegacyText(data.SongName());
    file.ReadLegacyText(data.Artist());
    TString unused;
    file.ReadString(unused, kStringEncodingUtf8);
  }
  // Only version 2 stores this flag byte. The version is tested first, so for the others nothing
  // is read and the comments start at the right byte.
  data.PlaybackEngineVersion().SetValue(version == 2 && ReadFlag(file) ? 1 : 0);
  ReadLegacySongComments(song, file);
}

void ReadLegacySongComments(TVelmoraSong& song, TFile& file) {
  // A comment line is taken to need at least four bytes, so a count the file can't hold is refused
  // before the loop and before the old comments are removed.
  const int count = CheckedItemCount(file, ReadInt(file), 4, u"comment lines");
  TObservableList<TObservableBaseType<TString>>& comments = song.GlobalSongData()->SongComments();
  comments.RemoveAll();
  for (int i = 0; i < count; ++i) {
    TString line;
    ReadLegacyString(file, line);
    comments.Append(line);
  }
}

// ---- patterns

void ReadLegacyPatternsV0(TVelmoraSong& song, TFile& file) {
  TPatternTable table;
  // Both counts are single bytes, so neither can go past 255. A pattern count of 0 ends the import
  // in SetPatternCount.
  table.mTracks = ReadByte(file);
  table.mPatterns = ReadByte(file);
  SetPatternCount(song, table.mPatterns);
  // This version stores no count of master and send tracks, so the song keeps the number it
  // already has.
  SetTrackCounts(song, table.mTracks, song.MasterAndSendTrackCount());
  ReadPatternRows(song, file, table, false);
  ReadPatternData(song, file, table.mPatterns, table.mTracks, &ReadTrackDataV0);
  KeepColumnsInLimits(song);
}

void ReadLegacyPatternsV1(TVelmoraSong& song, TFile& file) {
  TPatternTable table;
  table.mTracks = ReadInt(file);
  table.mMasterAndSends = ReadInt(file);
  table.mPatterns = ReadInt(file);
  // The counts are checked before ReadPatternRows sizes its lists and loops by them. That also
  // keeps the sum passed to ReadPatternData within 255.
  SetTrackCounts(song, table.mTracks, table.mMasterAndSends);
  SetPatternCount(song, table.mPatterns);
  ReadPatternRows(song, file, table, true);
  ReadPatternData(song, file, table.mPatterns, table.mTracks + table.mMasterAndSends, &ReadTrackDataV1);
  KeepColumnsInLimits(song);
}

void ReadLegacyPatternsV2(TVelmoraSong& song, TFile& file) {
  // The tag decides whether each pattern record begins with a name; the rest of the record is the
  // same either way.
  const bool named = ReadAndMatchChunkTag("PatternPool01", file);
  const int32_t tracks = ReadInt(file);
  const int32_t masterAndSends = ReadInt(file);
  // A stored number that isn't used; it is read to reach the track list.
  ReadInt(file);
  ShowLegacyProgress(u"Loading $MProductString song -> PatternData (allocating new Patterns)...");
  SetTrackCounts(song, tracks, masterAndSends);
  for (int t = 0; t < tracks; ++t) {
    TSequencerTrack& track = *song.SequencerTrack(t);
    ReadLegacyStringInto(file, track.NameObservable());
    // Read into a variable of its own because C++ doesn't fix the order in which arguments are
    // evaluated. With two reads in one call the note and effect counts could be swapped.
    const int notes = ReadByte(file);
    SetSequencerTrackColumns(track, notes, ReadByte(file));
    track.SetPanningColumnVisible(ReadFlag(file));
    track.SetVolumeColumnVisible(ReadFlag(file));
  }
  for (int m = 0; m < masterAndSends; ++m) {
    // Read and checked outside the test for the track, so a missing track neither shifts the file
    // position nor hides a bad count.
    const int effects = CheckedEffectColumns(ReadByte(file));
    if (TSequencerTrack* pTrack = song.SequencerTrack(tracks + m)) {
      pTrack->SetNumberOfVisibleEffectColumns(effects);
    }
  }
  const int32_t patterns = ReadInt(file);
  SetPatternCount(song, patterns);
  const TString loading =
      ExpandProductMacros(TString(u"Loading $MProductString song -> PatternData (loading Pattern "));
  for (int p = 0; p < patterns; ++p) {
    ShowMessage(loading + IntToString(p) + u" from " + IntToString(patterns) + u")", kInfoMessage);
    ReadLegacyPattern(song, file, p, tracks + masterAndSends, named);
  }
  KeepColumnsInLimits(song);
}

void ReadLegacyPattern(TVelmoraSong& song, TFile& file, int patternIndex, int trackCount, bool withName) {
  TPattern* pPattern = Pool(song).Pattern(patternIndex);
  if (withName) {
    TString name;
    ReadLegacyString(file, name);
    // The name is read in any case and only stored if the pattern exists.
    if (pPattern) {
      pPattern->NameObservable().SetValue(name);
    }
  }
  // Has to come before the tracks: ReadPatternTrack asks the pool for this number to know how much
  // to read.
  Pool(song).SetNumberOfLines(patternIndex, CheckedLines(ReadInt(file)));
  for (int t = 0; t < trackCount; ++t) {
    // A byte other than 0 means that no data follows for this track, and its lines stay as they
    // are.
    if (ReadByte(file) == 0) {
      ReadPatternTrack(song, file, patternIndex, t, &ReadTrackDataV1);
    }
  }
}

void SpreadLegacyColumnValues(TVelmoraSong& song) {
  TPatternPool& pool = Pool(song);
  for (int p = 0; p < pool.PatternCount(); ++p) {
    for (int t = 0; t < song.SequencerTrackCount(); ++t) {
      TPatternTrack* pTrack = pool.PatternTrack(p, t);
      if (!pTrack) {
        continue;
      }
      // KeepColumnsInLimits has run at the end of ReadLegacyPatternsV0, so a sequencer track shows
      // at least one note column and this is never below 0.
      const int last = song.SequencerTrack(t)->NumberOfVisibleNoteColumns() - 1;
      pTrack->EditStoredLines([last](int, TPatternLine& line) {
        const TPatternLine before(line);
        // A copy, because column 0 is partly cleared below while its old panning and instrument
        // are still being handed on.
        const TPatternLineNoteColumn first = line.NoteColumn(0);
        for (int c = 1; c <= last; ++c) {
          // Only columns with a note take over the values. A note-off is 120 and not the empty
          // 121, so it counts as a note here.
          if (line.NoteColumn(c).mNote.mValue != kPatternLineNoteEmpty) {
            line.SetInstrument(c, first.mInstrument);
            line.SetVolume(c, first.mVolume);
            line.SetPanning(c, first.mPanning);
          }
        }
        const int panning = ParseHexPair(first.mPanning.mValue);
        // Panning values from 0x91 to 0x9F need more work than the copying above. For anything
        // else the line is done, and the answer says whether the copying changed it.
        if (first.mPanning.IsEmpty() || panning < 0x91 || panning > 0x9F) {
          return line.DiffersFrom(before);
        }
        // For this value the number and amount of the first effect column change places: number
        // 0x12 with amount 0x34 becomes number 0x34 with amount 0x12. The two are kept in
        // different forms, so each is converted on the way.
        if (panning == 0x91) {
          const TPatternLineEffectColumn effect = line.EffectColumn(0);
          line.SetEffectNumber(0, TPatternLineEffectNumber(SetHexPair(effect.mValue.mValue)));
          line.SetEffectAmount(0, TPatternLineEffectValue(uint8_t(ParseHexPair(effect.mNumber.mValue))));
        }
        // With several note columns the value belongs to the last one, so panning and instrument
        // move there even if that column has no note. Column 0 loses its panning but keeps the
        // instrument when it has a note of its own. With a single column everything stays in
        // place.
        if (last != 0) {
          line.SetPanning(last, first.mPanning);
          line.SetInstrument(last, first.mInstrument);
          line.SetPanning(0, TPatternLineVolPan());
          if (first.mNote.IsEmpty()) {
            line.SetInstrument(0, TPatternLineInstr());
          }
        }
        return line.DiffersFrom(before);
      });
    }
  }
}

// ---- sequence

void ReadLegacySequence(TVelmoraSong& song, TFile& file) {
  TPatternSequence& sequence = *song.PatternSequence();
  TPatternSequenceSelection& loop = sequence.LoopSelection();
  if (ReadAndMatchChunkTag("PatternSequence01", file)) {
    // The length is read and set first because it limits both the loop and the entries. In a song
    // of 8 positions the last is 7, so a loop end of 20 becomes 7.
    const int last = SetSongLength(song, ReadInt(file)) - 1;
    int32_t start = ReadInt(file);
    int32_t end = ReadInt(file);
    if (start != -1 && end != -1) {
      loop.SetRange(std::clamp(start, 0, last), std::clamp(end, 0, last));
    } else {
      // Without one end both are set as read; other values stay inside.
      loop.SetRange(std::clamp(start, -1, last), std::clamp(end, -1, last));
    }
    SetSequenceEntries(song, ReadEntryList(file));
    ReadLegacyValue(file, sequence.PatternNameWidthObservable());
  } else if (ReadAndMatchChunkTag("PatternSequence00", file)) {
    const int last = SetSongLength(song, ReadInt(file)) - 1;
    const int32_t start = ReadInt(file);
    // This form stores only where the loop starts: -1 means no loop, and any other value loops
    // from there to the end of the song.
    if (start == -1) {
      loop.Clear();
    } else {
      loop.SetRange(std::clamp(start, 0, last), last);
    }
    SetSequenceEntries(song, ReadEntryList(file));
  } else {
    const int last = SetSongLength(song, ReadByte(file)) - 1;
    const int start = ReadByte(file);
    // The start is one unsigned byte, so it can't be negative and only the upper limit is applied.
    loop.SetRange(std::min(start, last), last);
    // The whole table is read even for a short song, so that the section trail follows.
    // SetSequenceEntries then uses only as many entries as the song has positions.
    const std::vector<uint8_t> patterns = ReadBytes(file, kUntaggedSequenceEntries);
    SetSequenceEntries(song, std::vector<int32_t>(patterns.begin(), patterns.end()));
  }
  sequence.ClampPatternIndices();
}

// ---- song properties

void ReadLegacySongPropertiesV0(TVelmoraSong& song, TFile& file) { ReadProperties(song, file, false); }

void ReadLegacySongProperties(TVelmoraSong& song, TFile& file) { ReadProperties(song, file, true); }

// ---- tracks

void ReadLegacyTrack(TSequencerTrack& track, TFile& file) {
  const bool tagged = ReadAndMatchChunkTag("GlobalTrackDocument00", file);
  track.SetTrackState(ReadInt(file));
  if (tagged) {
    // Only the tagged record has this list. States beyond the columns a track can have are still
    // read, then dropped, so that the name after them is found.
    const int count = CheckedItemCount(file, ReadInt(file), 4, u"note column states");
    for (int c = 0; c < count; ++c) {
      const int32_t state = ReadInt(file);
      if (c < TSequencerTrack::kMaxNoteColumns) {
        SetLegacyEnumValue(track.NoteColumnState(c), state);
      }
    }
  }
  ReadLegacyStringInto(file, track.NameObservable());
  // Both counts are stored for each kind of track. For a master or send track the note count is
  // read and then not used.
  const int32_t notes = ReadInt(file);
  const int32_t effects = ReadInt(file);
  // The patterns are read already: the columns stay within the kind's.
  if (track.Type() == TSequencerTrack::kSequencer) {
    track.SetNumberOfVisibleNoteColumns(std::clamp<int32_t>(notes, 1, TSequencerTrack::kMaxNoteColumns));
    track.SetNumberOfVisibleEffectColumns(std::clamp<int32_t>(effects, 0, TSequencerTrack::kMaxEffectColumns));
  } else {
    track.SetNumberOfVisibleEffectColumns(std::clamp<int32_t>(effects, 1, TSequencerTrack::kMaxEffectColumns));
  }
  track.SetPanningColumnVisible(ReadFlag(file));
  track.SetVolumeColumnVisible(ReadFlag(file));
  // The chain comes last in the record, after the two flags, so all fields above must have been
  // read by then.
  ReadLegacyDeviceChain(*track.TrackDeviceChain(), file);
}

// ---- track automation

void ReadLegacyTrackAutomationV0(TVelmoraSong& song, TFile& file) { ReadAutomationOfTracks(song, file, true); }

void ReadLegacyTrackAutomationV1(TVelmoraSong& song, TFile& file) { ReadAutomationOfTracks(song, file, false); }

// Walks the tracks just as version 1 does. The version isn't passed on, so nothing here tells
// ReadLegacy which of the two it is reading.
void ReadLegacyTrackAutomationV2(TVelmoraSong& song, TFile& file) { ReadAutomationOfTracks(song, file, false); }

}  // namespace velmora
