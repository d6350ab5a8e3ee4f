/*
 * Builds the bytes of an IT module in memory so that tests can feed a loader exact, even
 * inconsistent, files. TItPatternBytes packs rows cell by cell, and its bytes become a pattern's
 * mPacked. ItModuleBytes then writes the parts in file order through TModuleBytes. Offsets not yet
 * known are written as zeros and patched once the write position reaches their target, so the
 * order of the steps is the layout of the file.
 */
#include "files/modules/ItModuleWriter.h"

#include "files/modules/ModuleBytes.h"

namespace velmora::VelmoraTest {

// The channel counts from 0 but is stored from 1, with the top bit saying that a mask follows. The
// parts come in mask-bit order: Cell(0, 60, 1) gives 0x81, 0x03, 60, 1. Without a command, `value`
// is not written.
TItPatternBytes& TItPatternBytes::Cell(int channel, int note, int instrument, int volume, int command, int value) {
  const int mask =
      (note >= 0 ? 0x01 : 0) | (instrument >= 0 ? 0x02 : 0) | (volume >= 0 ? 0x04 : 0) | (command >= 0 ? 0x08 : 0);
  mBytes.push_back(uint8_t((channel + 1) | 0x80));
  mBytes.push_back(uint8_t(mask));
  for (const int part : {note, instrument, volume}) {
    if (part >= 0) mBytes.push_back(uint8_t(part));
  }
  if (command >= 0) {
    mBytes.push_back(uint8_t(command));
    mBytes.push_back(uint8_t(value));
  }
  return *this;
}

TItPatternBytes& TItPatternBytes::Raw(const std::vector<int>& bytes) {
  for (const int byte : bytes) mBytes.push_back(uint8_t(byte));
  return *this;
}

// A zero where a channel byte is expected ends the row.
TItPatternBytes& TItPatternBytes::EndRow() {
  mBytes.push_back(0);
  return *this;
}

namespace {

// Takes 82 bytes whatever the node count: 6 in front, 25 nodes of 3 and a closing zero. The
// instrument's padding relies on that size.
void WriteItEnvelope(TModuleBytes& bytes, const TItEnvelope& envelope) {
  bytes.U8(envelope.mFlags)
      .U8(envelope.mNodeCount >= 0 ? envelope.mNodeCount : int(envelope.mNodes.size()))
      .U8(envelope.mLoopBegin)
      .U8(envelope.mLoopEnd)
      .U8(envelope.mSustainBegin)
      .U8(0);
  for (size_t node = 0; node < 25; ++node) {
    const auto [value, tick] = node < envelope.mNodes.size() ? envelope.mNodes[node] : std::pair{0, 0};
    bytes.U8(value).U16LE(uint32_t(tick));
  }
  bytes.U8(0);
}

}  // namespace

std::vector<uint8_t> ItModuleBytes(const TItModule& module) {
  TModuleBytes bytes;
  // A claimed count changes the header field only; the offset tables below keep the lists' sizes.
  const int patterns = module.mClaimedPatterns >= 0 ? module.mClaimedPatterns : int(module.mPatterns.size());
  const int samples = module.mClaimedSamples >= 0 ? module.mClaimedSamples : int(module.mSamples.size());
  bytes.Text(module.mId, 4).Text(module.mName, 26).U8(module.mHighlight).U8(16);
  bytes.U16LE(uint32_t(module.mOrders.size()))
      .U16LE(uint32_t(module.mInstruments.size()))
      .U16LE(uint32_t(samples))
      .U16LE(uint32_t(patterns));
  bytes.U16LE(0x214).U16LE(uint32_t(module.mCompatibleWith)).U16LE(uint32_t(module.mFlags)).U16LE(0);
  bytes.U8(128).U8(48).U8(module.mSpeed).U8(module.mTempo).U8(128).U8(0).U16LE(0).U32LE(0).U32LE(0);
  for (const uint8_t panning : module.mPanning) bytes.U8(panning);
  for (const uint8_t volume : module.mVolume) bytes.U8(volume);
  for (const int order : module.mOrders) bytes.U8(order);
  // Each table's position is kept, as its entries are patched when their targets are written.
  const size_t instrumentTable = bytes.Size();
  bytes.Zeros(4 * module.mInstruments.size());
  const size_t sampleTable = bytes.Size();
  bytes.Zeros(4 * module.mSamples.size());
  const size_t patternTable = bytes.Size();
  bytes.Zeros(4 * module.mPatterns.size());

  for (size_t i = 0; i < module.mInstruments.size(); ++i) {
    const TItInstrument& instrument = module.mInstruments[i];
    // Size() is where the next byte goes, so the patch must come before the header's first byte.
    bytes.PatchU32LE(instrumentTable + 4 * i, uint32_t(bytes.Size()));
    bytes.Text("IMPI", 4).Text("", 13).U8(instrument.mNewNoteAction).U8(0).U8(0).U16LE(uint32_t(instrument.mFadeOut));
    bytes.Zeros(6).Zeros(4).Text(instrument.mName, 26).Zeros(6);
    for (int note = 0; note < 120; ++note) {
      const auto [target, sample] =
          size_t(note) < instrument.mKeyboard.size() ? instrument.mKeyboard[size_t(note)] : std::pair{note, 0};
      bytes.U8(target).U8(sample);
    }
    for (const TItEnvelope& envelope : instrument.mEnvelopes) WriteItEnvelope(bytes, envelope);
    // Up to the keyboard's end the instrument takes 304 bytes, then three envelopes of 82; four
    // zeros fill it to 554.
    bytes.Zeros(554 - 304 - 3 * 82);
  }
  std::vector<size_t> dataOffsets;
  for (size_t i = 0; i < module.mSamples.size(); ++i) {
    const TItSample& sample = module.mSamples[i];
    bytes.PatchU32LE(sampleTable + 4 * i, uint32_t(bytes.Size()));
    bytes.Text("IMPS", 4).Text("", 13).U8(64).U8(sample.mFlags).U8(sample.mVolume).Text(sample.mName, 26);
    bytes.U8(1).U8(32).U32LE(sample.mFrames).U32LE(sample.mLoopStart).U32LE(sample.mLoopEnd).U32LE(sample.mRate);
    bytes.U32LE(0).U32LE(0);
    // The data offset sits 72 bytes into the 80-byte sample header and waits for the last loop.
    dataOffsets.push_back(bytes.Size());
    bytes.U32LE(0).U32LE(0);
  }
  for (size_t i = 0; i < module.mPatterns.size(); ++i) {
    const TItPattern& pattern = module.mPatterns[i];
    // The entry keeps its reserved zero.
    if (pattern.mLeftOut) continue;
    bytes.PatchU32LE(patternTable + 4 * i, uint32_t(bytes.Size()));
    // The stored size counts the packed rows without these 8 leading bytes.
    bytes.U16LE(uint32_t(pattern.mPacked.size())).U16LE(uint32_t(pattern.mRows)).U32LE(0).Bytes(pattern.mPacked);
  }
  std::vector<uint32_t> dataStarts;
  for (size_t i = 0; i < module.mSamples.size(); ++i) {
    const int dataOf = module.mSamples[i].mDataOf;
    // `dataOf` must be below i, since dataStarts holds only the samples already passed. With
    // mDataOf 0, sample 1 repeats sample 0's offset and adds no bytes.
    dataStarts.push_back(dataOf >= 0 ? dataStarts[size_t(dataOf)] : uint32_t(bytes.Size()));
    bytes.PatchU32LE(dataOffsets[i], dataStarts.back());
    if (dataOf < 0) bytes.Bytes(module.mSamples[i].mData);
  }
  return bytes.Data();
}

}  // namespace velmora::VelmoraTest
