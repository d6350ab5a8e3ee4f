/*
 * Builds older instrument and device chain files in memory by appending fields to TChunkBytes in
 * stored order. Smaller builders return or extend a buffer that the larger ones take in, up to
 * ChainFile and InstrumentFile, which hand out the raw bytes. Where a size goes before its data,
 * the data is finished in a buffer of its own and then measured. Size deltas, a set frame count
 * and the envelope list length are written as given, so a description can disagree with the bytes
 * that follow.
 */
#include "files/legacy/LegacyFileWriter.h"

namespace velmora {

namespace LegacyFiles {

// Three int32, two floats and a flag byte make 12 + 8 + 1 = 21 bytes, the size DeviceMappingList
// gives a set "MIDIMapping01" entry.
TChunkBytes Mapping(const TMapping& mapping) {
  TChunkBytes bytes;
  bytes.Int(mapping.mKind).Int(mapping.mNumber).Int(mapping.mChannel);
  bytes.Float(mapping.mMin).Float(mapping.mMax).Byte(mapping.mInverse ? 1 : 0);
  return bytes;
}

TChunkBytes DeviceBlock(bool bypassed, const std::vector<TParameterRecord>& records, const TChunkBytes& extras) {
  TChunkBytes bytes;
  bytes.Tag("DspDevice00").Byte(bypassed ? 1 : 0).Int(int32_t(records.size()));
  for (const TParameterRecord& record : records) {
    bytes.String(record.mName);
    // A value and a non-continuous record both start with an int32 zero, and only the value adds
    // its float; `mVersion` counts for plug-in records alone.
    switch (record.mKind) {
      case TParameterRecord::kValue: bytes.Int(0).Float(record.mValue); break;
      case TParameterRecord::kNonContinuous: bytes.Int(0); break;
      case TParameterRecord::kPlugin:
        bytes.Int(record.mVersion);
        if (record.mVersion == 0) bytes.Int(0);
        break;
    }
    bytes.Byte(record.mMapping ? 1 : 0);
    if (record.mMapping) bytes.Append(Mapping(*record.mMapping));
  }
  return bytes.Append(extras);
}

TChunkBytes TrackMixerChunk(float panning, float volume, int32_t width, int32_t state) {
  return TChunkBytes().Tag("TrackDevice00").Float(panning).Float(volume).Int(width).Int(state);
}

TChunkBytes PluginState(const std::vector<float>& values) {
  TChunkBytes bytes;
  bytes.Int(0).Tag("ChunkedVst01").Byte(1).Int(0x466F6F31).Int(int32_t(values.size())).Int(0);
  for (const float value : values) bytes.Float(value);
  return bytes.Int(0);
}

TChunkBytes DeviceMappingList(const std::string& tag, const std::vector<bool>& entries) {
  TChunkBytes bytes;
  // A set entry is filler of the right length, a clear one its flag byte alone. {true, false}
  // under "MIDIMapping01" gives a 14-byte tag, a 4-byte count, 1 + 21 bytes and 1 byte, 41 in all.
  size_t entrySize = 12;
  if (!tag.empty()) {
    bytes.Tag(tag);
    entrySize = tag == "MIDIMapping01" ? 21 : 20;
  }
  bytes.Int(int32_t(entries.size()));
  for (const bool set : entries) {
    bytes.Byte(set ? 1 : 0);
    if (set) bytes.Bytes(std::vector<uint8_t>(entrySize, 0x5A));
  }
  return bytes;
}

TChunkBytes ChainBody(const std::vector<TChainEntry>& entries, TChainForm form) {
  TChunkBytes bytes;
  bytes.Int(int32_t(entries.size()));
  for (const TChainEntry& entry : entries) {
    bytes.String(entry.mName);
    TChunkBytes data = entry.mData;
    // The list joins the data before the size is taken, so the stored size covers both.
    if (form == TChainForm::kSizedWithMappings) {
      data.Append(DeviceMappingList(entry.mMappingListTag, entry.mMappingList));
    }
    if (form != TChainForm::kUnsized) {
      // The delta changes the number alone: 40 bytes of data with a delta of -4 store 36 and still
      // write 40.
      bytes.Int(int32_t(data.Size()) + entry.mSizeDelta);
    }
    bytes.Append(data);
  }
  return bytes;
}

std::vector<uint8_t> ChainFile(const std::vector<TChainEntry>& entries) {
  TChunkBytes bytes;
  bytes.Tag("VMSTRFX0").Append(ChainBody(entries, TChainForm::kSized));
  return bytes.mBytes;
}

namespace {

// Counts frames per channel, not values in total: two channels of 100 values store 100. The right
// channel's length is not looked at, yet SampleData writes all its values, so a consistent file
// needs both equally long.
int32_t StoredFrames(const TSampleEntry& sample) {
  return sample.mStoredFrames ? *sample.mStoredFrames : int32_t(sample.mLeft.size());
}

void SampleEntry(TChunkBytes& bytes, const TSampleEntry& sample, TGeneration generation, bool panning) {
  if (generation == TGeneration::kThird) {
    bytes.String(sample.mName).String("C:\\Samples\\" + sample.mName + ".wav");
  } else {
    bytes.Fixed(sample.mName, 20).Fixed("C:\\Samples\\" + sample.mName + ".wav", 256);
  }
  bytes.Float(sample.mVolume);
  if (panning) bytes.Float(sample.mPanning);
  bytes.Int(StoredFrames(sample)).Byte(uint8_t(sample.mChannels));
  bytes.Byte(uint8_t(sample.mFinetune)).Byte(uint8_t(sample.mBaseNote));
  bytes.Byte(sample.mBeatSync ? 1 : 0).Int16(sample.mBeatSyncLines).Byte(sample.mLoopMode);
  bytes.Int(int32_t(sample.mLoopStart)).Int(int32_t(sample.mLoopEnd)).Float(sample.mRateFactor);
}

void MidiBlock(TChunkBytes& bytes, const TMidiBlock& midi) {
  bytes.Byte(midi.mPresent ? 1 : 0);
  if (!midi.mPresent) return;
  bytes.Byte(midi.mChannel).Int(midi.mDevice).Int(midi.mDelay).Int(midi.mProgram).Int(midi.mBank);
  bytes.Int(midi.mBaseNote).Int(midi.mLength);
}

void PluginBlock(TChunkBytes& bytes, const TPluginBlock& plugin) {
  bytes.Byte(plugin.mPresent ? 1 : 0);
  if (!plugin.mPresent) return;
  TChunkBytes body;
  body.Byte(plugin.mChannel).Int(plugin.mBaseNote).Int(0).Float(plugin.mVolume);
  const bool routing = plugin.mTag == "Vsti02" || plugin.mTag == "Vsti03";
  if (routing) body.Byte(plugin.mAutoAssign ? 1 : 0).Int(plugin.mAssignedTrack).Byte(plugin.mAutoSuspend ? 1 : 0);
  // An alias other than -1 ends the body after its number, without name or data. With alias 2 the
  // body is 13 bytes of common fields, 6 of routing and 4 of alias, so 23 is stored before the
  // delta.
  const bool aliased = plugin.mTag == "Vsti03" && plugin.mAlias != -1;
  if (plugin.mTag == "Vsti03") body.Int(plugin.mAlias);
  if (!aliased) body.String(plugin.mName).Append(plugin.mData);
  if (!plugin.mTag.empty()) bytes.Tag(plugin.mTag).Int(int32_t(body.Size()) + plugin.mSizeDelta);
  bytes.Append(body);
}

TChunkBytes SampleData(const TInstrumentRecord& record, bool delta) {
  TChunkBytes bytes;
  const auto channel = [&](const std::vector<int16_t>& values) {
    int16_t previous = 0;
    for (const int16_t value : values) {
      // The subtraction wraps at 16 bits: 30000 followed by -30000 stores 35536 - 30000 = 5536,
      // and adding that back in 16 bits gives -30000 again. `previous` starts at 0 for each
      // channel, so its first value is stored unchanged.
      bytes.Int16(delta ? int16_t(uint16_t(value) - uint16_t(previous)) : value);
      previous = value;
    }
  };
  for (const std::optional<TSampleEntry>& sample : record.mSamples) {
    if (!sample) continue;
    channel(sample->mLeft);
    if (sample->mChannels == 2) channel(sample->mRight);
  }
  return bytes;
}

void EnvelopeRecord(TChunkBytes& bytes, const TEnvelopeRecord& record, TEnvelopeForm form, bool follower) {
  const bool tagged = form == TEnvelopeForm::kTagged;
  if (tagged && record.mPointList) bytes.Tag("Instr.Envelope01");
  bytes.Byte(record.mActive ? 1 : 0);
  if (tagged) bytes.Int(record.mCurve);
  const bool list = tagged && record.mPointList;
  // A point list writes its length here and again below, before mode and point count; otherwise
  // this is the number of value bytes. The oldest form ignores `mPointList` and has no curve.
  bytes.Int(list ? record.mListLength : int32_t(record.mPoints.size()));
  if (list) {
    bytes.Int(record.mListLength).Int(record.mListMode).Int(int32_t(record.mListPoints.size()));
    for (const auto& [time, value] : record.mListPoints) bytes.Int(time).Float(value);
  } else {
    bytes.Bytes(record.mPoints);
  }
  bytes.Int(record.mLoopStart).Int(record.mLoopEnd).Int(record.mLoopMode);
  bytes.Byte(record.mSustain ? 1 : 0).Int(record.mSustainPosition).Int(record.mDecay);
  // Follower records hold one LFO, so they take index 0 of each pair and end here.
  if (follower) {
    bytes.Byte(record.mFollower ? 1 : 0);
    for (const int32_t value : record.mFollowerSettings) bytes.Int(value);
    bytes.Int(record.mLfo1Mode).Int(record.mFrequencies[0]).Int(record.mAmplitudes[0]).Int(record.mDephases[0]);
    return;
  }
  bytes.Int(record.mLfo1Mode).Int(record.mLfo2Mode);
  // Grouped by property, not by LFO: both frequencies, then both amplitudes, then both dephases.
  for (const auto* values : {&record.mFrequencies, &record.mAmplitudes, &record.mDephases}) {
    bytes.Int((*values)[0]).Int((*values)[1]);
  }
}

}  // namespace

TChunkBytes InstrumentRecord(const TInstrumentRecord& record) {
  TChunkBytes bytes;
  const bool third = record.mGeneration == TGeneration::kThird;
  if (third && record.mWithPanning) bytes.Tag("Instrument01");
  if (third) {
    bytes.String(record.mName);
  } else {
    bytes.Fixed(record.mName, 20);
  }
  // The first generation has a single int32 zero where the later ones have the 120 bytes of the
  // split map.
  if (record.mGeneration == TGeneration::kFirst) {
    bytes.Int(0);
  } else {
    for (const int8_t note : record.mSplitMap) bytes.Byte(uint8_t(note));
  }
  bytes.Int(record.mNewNoteAction);
  // The flags of all 16 slots come before the first entry, so entries cannot be written in the
  // same pass.
  for (const std::optional<TSampleEntry>& sample : record.mSamples) bytes.Byte(sample ? 1 : 0);
  for (const std::optional<TSampleEntry>& sample : record.mSamples) {
    if (sample) SampleEntry(bytes, *sample, record.mGeneration, third && record.mWithPanning);
  }
  MidiBlock(bytes, record.mMidi);
  TPluginBlock plugin = record.mPlugin;
  // Each generation stores the tags it knew.
  if (record.mGeneration == TGeneration::kFirst) plugin.mTag.clear();
  PluginBlock(bytes, plugin);
  return bytes;
}

TChunkBytes PlainSampleData(const TInstrumentRecord& record) { return SampleData(record, false); }

TChunkBytes DeltaSampleData(const TInstrumentRecord& record) { return SampleData(record, true); }

TChunkBytes EnvelopeBlock(const TEnvelopeBlock& block, TEnvelopeForm form) {
  TChunkBytes bytes;
  const bool tagged = form == TEnvelopeForm::kTagged;
  if (tagged && !block.mTag.empty()) bytes.Tag(block.mTag);
  for (int target = 0; target < 3; ++target) EnvelopeRecord(bytes, block.mRecords[size_t(target)], form, false);
  // Only this tag has the extra byte, between the third record and the filter type; leaving it out
  // would shift what follows by one.
  if (tagged && block.mTag == "InstrumentEnv01") bytes.Byte(0);
  bytes.Int(block.mFilterType);
  for (int target = 3; target < 5; ++target) EnvelopeRecord(bytes, block.mRecords[size_t(target)], form, true);
  return bytes;
}

// The tag picks the envelope form only. The record's layout follows its own `mGeneration`, so the
// caller must set one that fits the tag.
std::vector<uint8_t> InstrumentFile(const std::string& tag, const TInstrumentRecord& record,
                                    const TEnvelopeBlock& envelopes) {
  TChunkBytes bytes;
  bytes.Tag(tag).Append(InstrumentRecord(record)).Append(PlainSampleData(record));
  bytes.Append(EnvelopeBlock(envelopes, tag == "VMSINST2" ? TEnvelopeForm::kOldest : TEnvelopeForm::kTagged));
  return bytes.mBytes;
}

}  // namespace LegacyFiles

}  // namespace velmora
