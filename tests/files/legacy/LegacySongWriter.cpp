/*
 * Builds the bytes of legacy song files from plain structs, so that tests can make a song in any
 * of the supported section versions. Each body function writes one section's content, or one
 * track's part of it, in the field order its version asks for. SongFile then wraps the bodies in
 * their lead, tag and trail fields and joins them behind the file tag. Instrument records,
 * envelope blocks, device chains and delta coded samples come from writers shared with the other
 * legacy files. No function checks its input, so counts and versions must fit together in the
 * structs.
 */
#include "files/legacy/LegacyFileWriter.h"

namespace velmora {

namespace LegacyFiles {

namespace {

// Width in bytes of the fields around each section's body.
constexpr size_t kSectionField = 20;

// Cells are held by column, then by line. Any cell outside what a test filled in is a default one,
// so a pattern can name just the few cells it cares about and still be written at full size.
TNoteCell NoteAt(const TTrackCells& cells, size_t column, size_t line) {
  if (column < cells.mNotes.size() && line < cells.mNotes[column].size()) return cells.mNotes[column][line];
  return TNoteCell();
}

TEffectCell EffectAt(const TTrackCells& cells, size_t column, size_t line) {
  if (column < cells.mEffects.size() && line < cells.mEffects[column].size()) return cells.mEffects[column][line];
  return TEffectCell();
}

// Column by column, with the amounts of all lines first and the numbers of all lines after them.
// One column of 64 lines takes 64 amounts and then 64 numbers, 128 bytes.
void EffectColumns(TChunkBytes& bytes, const TTrackCells& cells, size_t columns, size_t lines) {
  for (size_t e = 0; e < columns; ++e) {
    for (size_t l = 0; l < lines; ++l) bytes.Byte(EffectAt(cells, e, l).mAmount);
    for (size_t l = 0; l < lines; ++l) bytes.Byte(EffectAt(cells, e, l).mNumber);
  }
}

void TrackDataV0(TChunkBytes& bytes, const TTrackCells& cells, const TTrackLayout& layout, size_t lines) {
  for (size_t c = 0; c < layout.mNoteColumns; ++c) {
    for (size_t l = 0; l < lines; ++l) bytes.Byte(NoteAt(cells, c, l).mNote);
  }
  // Instrument, panning and volume exist once per line in this version and are taken from note
  // column 0. Values set in other columns are not written. Two note columns and one effect column
  // over 64 lines make 64 * (2 + 3 + 2) = 448 bytes.
  for (size_t l = 0; l < lines; ++l) bytes.Byte(NoteAt(cells, 0, l).mInstrument);
  for (size_t l = 0; l < lines; ++l) bytes.Byte(NoteAt(cells, 0, l).mPanning);
  for (size_t l = 0; l < lines; ++l) bytes.Byte(NoteAt(cells, 0, l).mVolume);
  EffectColumns(bytes, cells, layout.mEffectColumns, lines);
}

void TrackDataV1(TChunkBytes& bytes, const TTrackCells& cells, size_t noteColumns, size_t effectColumns, size_t lines) {
  for (size_t c = 0; c < noteColumns; ++c) {
    for (size_t l = 0; l < lines; ++l) {
      const TNoteCell cell = NoteAt(cells, c, l);
      // Four bytes per cell, kept together line by line. Volume comes before panning here, the
      // reverse of the order in TrackDataV0.
      bytes.Byte(cell.mNote).Byte(cell.mInstrument).Byte(cell.mVolume).Byte(cell.mPanning);
    }
  }
  EffectColumns(bytes, cells, effectColumns, lines);
}

const TTrackCells& CellsOf(const TPatternData& pattern, size_t track) {
  // Static because a reference to it is returned. A track the pattern doesn't hold is written from
  // these default cells.
  static const TTrackCells kNone;
  return track < pattern.mTracks.size() ? pattern.mTracks[track] : kNone;
}

}  // namespace

std::vector<uint8_t> SongFile(const std::string& fileTag, const TSongSections& sections) {
  TChunkBytes bytes;
  bytes.Fixed(fileTag, 9);
  for (const TSection& section : sections) {
    bytes.Fixed("lead", kSectionField);
    std::string tag = section.mTag;
    // Padded with blanks to 19 characters, one less than the field. A longer tag would be cut.
    tag.resize(kSectionField - 1, ' ');
    bytes.Tag(tag).Append(section.mBody).Fixed("trail", kSectionField);
  }
  return bytes.mBytes;
}

TChunkBytes HeaderBody(const THeaderBody& header) {
  TChunkBytes bytes;
  if (header.mVersion == 0) {
    bytes.Fixed(header.mName, 20).Fixed(header.mArtist, 20).Fixed("unused", 20);
  } else {
    bytes.String(header.mName).String(header.mArtist).String("unused");
  }
  // Only version 2 has this byte. Version 1 is otherwise the same, while version 0 differs in its
  // fixed text fields of 20 bytes.
  if (header.mVersion == 2) bytes.Byte(header.mEngineFlag ? 1 : 0);
  bytes.Int(int32_t(header.mComments.size()));
  for (const std::string& line : header.mComments) bytes.String(line);
  return bytes;
}

// Version 2 keeps each track's settings together and can leave out empty tracks. Versions 0 and 1
// write one setting for all tracks before the next, and store the cells of every track.
TChunkBytes PatternBody(const TPatternBody& body) {
  TChunkBytes bytes;
  const size_t tracks = body.mTracks.size();
  const size_t masters = body.mMasterAndSendEffects.size();
  const size_t patterns = body.mPatterns.size();
  if (body.mVersion == 2) {
    // The tag and the pattern names go together: this flag decides both, here and in the pattern
    // loop.
    if (body.mNamed) bytes.Tag("PatternPool01");
    bytes.Int(int32_t(tracks)).Int(int32_t(masters)).Int(0);
    for (const TTrackLayout& track : body.mTracks) {
      bytes.String(track.mName).Byte(track.mNoteColumns).Byte(track.mEffectColumns);
      bytes.Byte(track.mPanning ? 1 : 0).Byte(track.mVolume ? 1 : 0);
    }
    for (const uint8_t effects : body.mMasterAndSendEffects) bytes.Byte(effects);
    bytes.Int(int32_t(patterns));
    for (const TPatternData& pattern : body.mPatterns) {
      if (body.mNamed) bytes.String(pattern.mName);
      bytes.Int(pattern.mLines);
      // Sequencer tracks come first, then the master and send tracks, so track t beyond them uses
      // effect entry t - tracks.
      for (size_t t = 0; t < tracks + masters; ++t) {
        const TTrackCells& cells = CellsOf(pattern, t);
        bytes.Byte(cells.mEmpty ? 1 : 0);
        // An empty track is its flag byte alone, with no cells behind it.
        if (cells.mEmpty) continue;
        const bool sequencer = t < tracks;
        // Master and send tracks have no note columns. With 0 passed in, just their effect columns
        // are written.
        TrackDataV1(bytes, cells, sequencer ? body.mTracks[t].mNoteColumns : 0,
                    sequencer ? body.mTracks[t].mEffectColumns : body.mMasterAndSendEffects[t - tracks],
                    size_t(pattern.mLines));
      }
    }
    return bytes;
  }
  if (body.mVersion == 0) {
    // Both counts are single bytes in version 0, so they must not exceed 255. There is no count
    // for master and send tracks, whose effects are left out below as well.
    bytes.Byte(uint8_t(tracks)).Byte(uint8_t(patterns));
  } else {
    bytes.Int(int32_t(tracks)).Int(int32_t(masters)).Int(int32_t(patterns));
  }
  for (const TTrackLayout& track : body.mTracks) bytes.Fixed(track.mName, 50);
  // Line counts are stored ahead of all the cells, as two bytes each. The cell blocks carry no
  // length of their own and depend on these.
  for (const TPatternData& pattern : body.mPatterns) bytes.Int16(int16_t(pattern.mLines));
  for (const TTrackLayout& track : body.mTracks) bytes.Byte(track.mNoteColumns);
  for (const TTrackLayout& track : body.mTracks) bytes.Byte(track.mEffectColumns);
  if (body.mVersion == 1) {
    for (const uint8_t effects : body.mMasterAndSendEffects) bytes.Byte(effects);
    for (const TTrackLayout& track : body.mTracks) bytes.Byte(track.mPanning ? 1 : 0);
    for (const TTrackLayout& track : body.mTracks) bytes.Byte(track.mVolume ? 1 : 0);
  }
  for (const TPatternData& pattern : body.mPatterns) {
    const size_t lines = size_t(pattern.mLines);
    for (size_t t = 0; t < tracks; ++t) {
      if (body.mVersion == 0) {
        TrackDataV0(bytes, CellsOf(pattern, t), body.mTracks[t], lines);
      } else {
        TrackDataV1(bytes, CellsOf(pattern, t), body.mTracks[t].mNoteColumns, body.mTracks[t].mEffectColumns, lines);
      }
    }
    // The version is tested in the loop condition, so version 0 skips this loop.
    for (size_t m = 0; body.mVersion == 1 && m < masters; ++m) {
      TrackDataV1(bytes, CellsOf(pattern, tracks + m), 0, body.mMasterAndSendEffects[m], lines);
    }
  }
  return bytes;
}

TChunkBytes SequenceBody(const TSequenceBody& sequence) {
  TChunkBytes bytes;
  if (sequence.mForm == TSequenceForm::kUntagged) {
    bytes.Byte(uint8_t(sequence.mLength)).Byte(uint8_t(sequence.mLoopStart));
    // A fixed table of 256 bytes, filled up with zeros. The sequence's length is known only from
    // the first byte, and the whole body is 258 bytes.
    for (size_t i = 0; i < 256; ++i) bytes.Byte(i < sequence.mPatterns.size() ? uint8_t(sequence.mPatterns[i]) : 0);
    return bytes;
  }
  const bool newer = sequence.mForm == TSequenceForm::kTagged01;
  bytes.Tag(newer ? "PatternSequence01" : "PatternSequence00").Int(sequence.mLength).Int(sequence.mLoopStart);
  if (newer) bytes.Int(sequence.mLoopEnd);
  // The number of entries is written on its own and may differ from mLength, which lets a test
  // make the two disagree.
  bytes.Int(int32_t(sequence.mPatterns.size()));
  for (const int32_t pattern : sequence.mPatterns) bytes.Int(pattern);
  if (newer) bytes.Int(sequence.mNameWidth);
  return bytes;
}

TChunkBytes PropertiesBody(const TPropertiesBody& properties) {
  TChunkBytes bytes;
  // Version 0 has no tagged form, so mTagged counts only for version 1. The tag also brings the
  // extra byte for the tempo setting further down.
  const bool tagged = properties.mVersion == 1 && properties.mTagged;
  if (tagged) bytes.Tag("GlobalSongData00");
  bytes.Float(properties.mMasterVolume).Int(0).Int(0).Int(properties.mTempo).Int(properties.mTicksPerLine);
  bytes.Byte(properties.mCompatibility ? 1 : 0);
  if (tagged) bytes.Byte(properties.mAdjustVstTempo ? 1 : 0);
  bytes.Byte(properties.mShuffle ? 1 : 0);
  for (const int32_t amount : properties.mShuffleAmounts) bytes.Int(amount);
  for (const int32_t output : properties.mOutputs) bytes.Int(output);
  return bytes;
}

TChunkBytes TrackRecord(const TTrackRecord& record) {
  TChunkBytes bytes;
  if (record.mTagged) bytes.Tag("GlobalTrackDocument00");
  bytes.Int(record.mState);
  // The states need the tag in front, since an untagged record has no place for them and goes
  // straight on to the name.
  if (record.mTagged) {
    bytes.Int(int32_t(record.mNoteColumnStates.size()));
    for (const int32_t state : record.mNoteColumnStates) bytes.Int(state);
  }
  bytes.String(record.mName).Int(record.mNoteColumns).Int(record.mEffectColumns);
  bytes.Byte(record.mPanning ? 1 : 0).Byte(record.mVolume ? 1 : 0);
  return bytes.Append(ChainBody(record.mChain, TChainForm::kSized));
}

TChunkBytes TrackAutomation(const std::vector<TTrackEnvelopeRecord>& envelopes) {
  TChunkBytes bytes;
  bytes.Int(0).Int(int32_t(envelopes.size()));
  for (const TTrackEnvelopeRecord& envelope : envelopes) {
    if (!envelope.mTag.empty()) bytes.Tag(envelope.mTag);
    if (envelope.mTag == "TrackEnvelope03") {
      bytes.Int(envelope.mDevice).Int(envelope.mParameter);
      bytes.Int(envelope.mListLength).Int(envelope.mListMode).Int(int32_t(envelope.mListPoints.size()));
      for (const auto& [time, value] : envelope.mListPoints) bytes.Int(time).Float(value);
      // This form holds a list of points in place of a mode and one value per step, so the older
      // layout below must not follow.
      continue;
    }
    // Only this tag stores the number of values. The other forms write them bare, and the reader
    // has to know the length from elsewhere.
    if (envelope.mTag == "TrackEnvelope02") bytes.Int(int32_t(envelope.mValues.size()));
    bytes.Byte(uint8_t(envelope.mMode)).Int(envelope.mDevice).Int(envelope.mParameter).Bytes(envelope.mValues);
  }
  return bytes;
}

TChunkBytes InstrumentsBody(int version, const std::map<int, TInstrumentRecord>& records) {
  TChunkBytes bytes;
  if (version == 4) bytes.Int(0).Int(0).Int(0);
  const TGeneration generation =
      version == 0 ? TGeneration::kFirst : (version == 4 ? TGeneration::kThird : TGeneration::kSecond);
  // The section holds 128 instruments at all times, filled or not. Indices outside 0 to 127 in the
  // map are not written.
  for (int i = 0; i < 128; ++i) {
    const auto found = records.find(i);
    TInstrumentRecord record = found != records.end() ? found->second : TInstrumentRecord();
    // Slots the test didn't ask for get an empty name instead of the struct's default.
    if (found == records.end()) record.mName.clear();
    // The section's version decides the layout, so a generation set by the caller is overridden on
    // this copy.
    record.mGeneration = generation;
    bytes.Append(InstrumentRecord(record));
  }
  return bytes;
}

TChunkBytes EnvelopesBody(int version, const std::map<int, TEnvelopeBlock>& blocks) {
  TChunkBytes bytes;
  // First 128 flags, then a block for each flag that is set. The map runs in rising index order,
  // which keeps the blocks in step with the flags. An index outside 0 to 127 would write a block
  // that no flag announces.
  for (int i = 0; i < 128; ++i) bytes.Int(blocks.count(i) ? 1 : 0);
  for (const auto& [index, block] : blocks) {
    TEnvelopeBlock untagged = block;
    // In a song the blocks are written without a tag of their own. The caller's block is const,
    // hence the copy.
    untagged.mTag.clear();
    bytes.Append(EnvelopeBlock(untagged, version == 0 ? TEnvelopeForm::kOldest : TEnvelopeForm::kTagged));
  }
  return bytes;
}

TChunkBytes SongSampleData(const std::map<int, TInstrumentRecord>& records) {
  TChunkBytes bytes;
  // Follows the rising instrument index and writes no index or size of its own, so the order must
  // agree with that of the instrument records.
  for (const auto& [index, record] : records) bytes.Append(DeltaSampleData(record));
  return bytes;
}

TSongSections SmallestSong() {
  // The order of the sections is the order in the file. The track sections hold two entries each,
  // one for the track and one for the master. No instrument has a sample here, so the sample
  // section is empty, while the instrument and envelope sections still write their 128 records and
  // flags.
  return {{
      {"Header V02", HeaderBody(THeaderBody())},
      {"PatternEditor V02", PatternBody(TPatternBody())},
      {"Sequencer V00", SequenceBody(TSequenceBody())},
      {"Player V01", PropertiesBody(TPropertiesBody())},
      {"TrackDsp V03", TrackRecord(TTrackRecord()).Append(TrackRecord({.mName = "Master"}))},
      {"TrackEnvelopes V02", TrackAutomation({}).Append(TrackAutomation({}))},
      {"Instruments V04", InstrumentsBody(4, {})},
      {"Envelopes V02", EnvelopesBody(2, {})},
      {"SampleData V00", TChunkBytes()},
  }};
}

}  // namespace LegacyFiles

}  // namespace velmora
