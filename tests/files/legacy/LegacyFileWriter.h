#pragma once

// Writes the older binary instrument, device chain and song files in every
// layout their readers know, from descriptions the tests fill in: texts,
// record and file tags, the three chain body forms, device data blocks,
// the three instrument record generations, plain and delta sample data,
// both envelope blocks, and the song sections (LegacySongWriter.cpp).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChunkBytes.h"

namespace velmora {

namespace LegacyFiles {

using VelmoraTest::TChunkBytes;

// ---- device data

// The 21 bytes of a parameter's MIDI mapping.
struct TMapping {
  int32_t mKind = 0;
  int32_t mNumber = 0;
  int32_t mChannel = 0;
  float mMin = 0.0f;
  float mMax = 1.0f;
  bool mInverse = false;
};

struct TParameterRecord {
  enum TKind { kValue, kNonContinuous, kPlugin };
  std::string mName;
  TKind mKind = kValue;
  float mValue = 0.0f;
  // Plug-in records: 0 carries 4 more bytes, 1 none.
  int32_t mVersion = 1;
  std::optional<TMapping> mMapping;
};

// A block with the "DspDevice00" tag: bypass flag, records, then the
// device's extras as given.
TChunkBytes DeviceBlock(bool bypassed, const std::vector<TParameterRecord>& records,
                        const TChunkBytes& extras = TChunkBytes());
TChunkBytes Mapping(const TMapping& mapping);

// One chain entry. `mSizeDelta` is added to the stored size; `mStoredBytes`
// replaces the data by an int32 count and that many bytes in the unsized
// form (a device the reader cannot create).
struct TChainEntry {
  std::string mName;
  TChunkBytes mData;
  int32_t mSizeDelta = 0;
  // The device MIDI mapping list of the version-2 form: its tag ("" for
  // none) and per entry whether it is set.
  std::string mMappingListTag;
  std::vector<bool> mMappingList;
};

// The track mixer's own record, its newer "TrackDevice00" form.
TChunkBytes TrackMixerChunk(float panning, float volume, int32_t width = 0, int32_t state = 0);
// A hosted plug-in's state after its parameter records ("ChunkedVst01",
// no chunk): the parameter values and the active program.
TChunkBytes PluginState(const std::vector<float>& values);

enum class TChainForm { kSized, kSizedWithMappings, kUnsized };
TChunkBytes ChainBody(const std::vector<TChainEntry>& entries, TChainForm form);
// A device MIDI mapping list with its tag: "MIDIMapping01" 21 bytes per
// set entry, "MIDIMapping00" 20, none 12.
TChunkBytes DeviceMappingList(const std::string& tag, const std::vector<bool>& entries);
// "VMSTRFX0" and a sized body.
std::vector<uint8_t> ChainFile(const std::vector<TChainEntry>& entries);

// ---- instruments

struct TSampleEntry {
  std::string mName = "Sample";
  float mVolume = 1.0f;
  float mPanning = 0.0f;
  int mChannels = 1;
  int8_t mFinetune = 0;
  int8_t mBaseNote = 48;
  bool mBeatSync = false;
  int16_t mBeatSyncLines = 16;
  uint8_t mLoopMode = 0;
  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  float mRateFactor = 1.0f;
  // The channels' values; the stored frame count is that of the first
  // unless `mStoredFrames` is set.
  std::vector<int16_t> mLeft;
  std::vector<int16_t> mRight;
  std::optional<int32_t> mStoredFrames;
};

struct TMidiBlock {
  bool mPresent = false;
  uint8_t mChannel = 1;
  int32_t mDevice = -1;
  int32_t mDelay = 0;
  int32_t mProgram = 0;
  int32_t mBank = 0;
  int32_t mBaseNote = 48;
  int32_t mLength = 0;
};

struct TPluginBlock {
  bool mPresent = false;
  // "", "Vsti01", "Vsti02" or "Vsti03".
  std::string mTag;
  int32_t mSizeDelta = 0;
  uint8_t mChannel = 1;
  int32_t mBaseNote = 48;
  float mVolume = 1.0f;
  bool mAutoAssign = false;
  int32_t mAssignedTrack = -1;
  bool mAutoSuspend = false;
  int32_t mAlias = -1;
  std::string mName;
  // The device's data as the reader takes it: a device block, or an int32
  // count and bytes for a device that is not there.
  TChunkBytes mData;
};

enum class TGeneration { kFirst, kSecond, kThird };

struct TInstrumentRecord {
  TGeneration mGeneration = TGeneration::kThird;
  // Third generation: the "Instrument01" tag and the samples' panning.
  bool mWithPanning = true;
  std::string mName = "Instrument";
  std::array<int8_t, 120> mSplitMap{};
  int32_t mNewNoteAction = 0;
  std::array<std::optional<TSampleEntry>, 16> mSamples;
  TMidiBlock mMidi;
  TPluginBlock mPlugin;
};

TChunkBytes InstrumentRecord(const TInstrumentRecord& record);
// The data of the record's present samples, plain or as differences.
TChunkBytes PlainSampleData(const TInstrumentRecord& record);
TChunkBytes DeltaSampleData(const TInstrumentRecord& record);

struct TEnvelopeRecord {
  // With "Instr.Envelope01": the point list with its mode and points.
  bool mPointList = false;
  int32_t mListLength = 0;
  int32_t mListMode = 0;
  std::vector<std::pair<int32_t, float>> mListPoints;
  bool mActive = false;
  int32_t mCurve = 0;
  // Without the list, one byte per position (255: no point).
  std::vector<uint8_t> mPoints;
  int32_t mLoopStart = 0;
  int32_t mLoopEnd = 0;
  int32_t mLoopMode = 0;
  bool mSustain = false;
  int32_t mSustainPosition = 0;
  int32_t mDecay = 0;
  // Stored as kept (0: no LFO).
  int32_t mLfo1Mode = 0;
  int32_t mLfo2Mode = 0;
  std::array<int32_t, 2> mFrequencies{};
  std::array<int32_t, 2> mAmplitudes{};
  std::array<int32_t, 2> mDephases{};
  // Follower records only.
  bool mFollower = false;
  std::array<int32_t, 3> mFollowerSettings{};
};

enum class TEnvelopeForm { kOldest, kTagged };

struct TEnvelopeBlock {
  // Tagged form: "InstrumentEnv01", "InstrumentEnv00" or "".
  std::string mTag = "InstrumentEnv01";
  std::array<TEnvelopeRecord, 5> mRecords;
  int32_t mFilterType = 0;
};

TChunkBytes EnvelopeBlock(const TEnvelopeBlock& block, TEnvelopeForm form);

// The file of the tag ("VMSINST2" .. "VMSINST4"): record, plain data,
// envelope block in the form the tag asks for.
std::vector<uint8_t> InstrumentFile(const std::string& tag, const TInstrumentRecord& record,
                                    const TEnvelopeBlock& envelopes);

// ---- songs

// One section: its tag ("Header V02", padded here), its body.
struct TSection {
  std::string mTag;
  TChunkBytes mBody;
};
using TSongSections = std::array<TSection, 9>;
// The 9-byte file tag, then each section between its lead and trail.
std::vector<uint8_t> SongFile(const std::string& fileTag, const TSongSections& sections);

// Header version 0 stores fixed texts of one byte per character; 1 and 2
// length texts (the third unused), 2 also the engine flag.
struct THeaderBody {
  int mVersion = 2;
  std::string mName = "Song";
  std::string mArtist = "Artist";
  bool mEngineFlag = false;
  std::vector<std::string> mComments;
};
TChunkBytes HeaderBody(const THeaderBody& header);

// One cell of a note column and of an effect column, as stored.
struct TNoteCell {
  uint8_t mNote = 121;
  uint8_t mInstrument = 255;
  uint8_t mVolume = 255;
  uint8_t mPanning = 255;
};
struct TEffectCell {
  uint8_t mNumber = 0;
  uint8_t mAmount = 0;
};
// One track of one pattern: cells by [column][line], missing ones empty;
// version 2 may store the track as empty.
struct TTrackCells {
  bool mEmpty = false;
  std::vector<std::vector<TNoteCell>> mNotes;
  std::vector<std::vector<TEffectCell>> mEffects;
};
struct TTrackLayout {
  std::string mName = "Track";
  uint8_t mNoteColumns = 1;
  uint8_t mEffectColumns = 1;
  bool mPanning = false;
  bool mVolume = false;
};
struct TPatternData {
  std::string mName;
  int32_t mLines = 64;
  // Sequencer tracks, then master and sends (those of version 0 store
  // nothing).
  std::vector<TTrackCells> mTracks;
};
struct TPatternBody {
  int mVersion = 2;
  bool mNamed = true;
  std::vector<TTrackLayout> mTracks{TTrackLayout()};
  std::vector<uint8_t> mMasterAndSendEffects{1};
  std::vector<TPatternData> mPatterns{TPatternData()};
};
TChunkBytes PatternBody(const TPatternBody& body);

enum class TSequenceForm { kTagged01, kTagged00, kUntagged };
struct TSequenceBody {
  TSequenceForm mForm = TSequenceForm::kTagged01;
  int32_t mLength = 1;
  int32_t mLoopStart = -1;
  int32_t mLoopEnd = -1;
  std::vector<int32_t> mPatterns{0};
  int32_t mNameWidth = 0;
};
TChunkBytes SequenceBody(const TSequenceBody& sequence);

// Version 0 has no tag, no VST tempo flag and outputs of the sequencer
// tracks only: the outputs are written as given.
struct TPropertiesBody {
  int mVersion = 1;
  bool mTagged = true;
  float mMasterVolume = 1.0f;
  int32_t mTempo = 125;
  int32_t mTicksPerLine = 6;
  bool mCompatibility = false;
  bool mAdjustVstTempo = true;
  bool mShuffle = false;
  std::array<int32_t, 4> mShuffleAmounts{};
  std::vector<int32_t> mOutputs{0, 0};
};
TChunkBytes PropertiesBody(const TPropertiesBody& properties);

// A track record of the chain section's version 3 with its sized chain.
struct TTrackRecord {
  bool mTagged = true;
  int32_t mState = 0;
  std::vector<int32_t> mNoteColumnStates;
  std::string mName = "Track";
  int32_t mNoteColumns = 1;
  int32_t mEffectColumns = 1;
  bool mPanning = false;
  bool mVolume = false;
  std::vector<TChainEntry> mChain{{"Mixer", TrackMixerChunk(0.5f, 1.0f)}};
};
TChunkBytes TrackRecord(const TTrackRecord& record);

// An envelope record: "TrackEnvelope03" with a point list, "...02",
// "...01" or "" with value bytes (the count stored by "02" only).
struct TTrackEnvelopeRecord {
  std::string mTag = "TrackEnvelope03";
  int32_t mDevice = 0;
  int32_t mParameter = 0;
  // In lines, as the point times.
  int32_t mListLength = 64;
  int32_t mListMode = 0;
  std::vector<std::pair<int32_t, float>> mListPoints;
  int8_t mMode = 0;
  std::vector<uint8_t> mValues;
};
// The automation of one pattern track: an unused int32, the count, the
// records.
TChunkBytes TrackAutomation(const std::vector<TTrackEnvelopeRecord>& envelopes);

// The 128 records of the instruments section version (0 first, 1 to 3
// second, 4 third generation); instruments not given are empty.
TChunkBytes InstrumentsBody(int version, const std::map<int, TInstrumentRecord>& records);
// The 128 flags and the blocks of the given instruments in the section's
// form (version 0 the oldest, 1 and 2 without a block tag).
TChunkBytes EnvelopesBody(int version, const std::map<int, TEnvelopeBlock>& blocks);
// The delta-form data of the records' samples, instrument by instrument.
TChunkBytes SongSampleData(const std::map<int, TInstrumentRecord>& records);

// The smallest whole song: one track and the master, one 64-line pattern
// of version 2, a one-position sequence, tagged properties at 125 BPM,
// track records with their mixers, no automation, no instruments.
TSongSections SmallestSong();

}  // namespace LegacyFiles

}  // namespace velmora
