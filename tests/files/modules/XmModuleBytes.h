/*
 * Describes tracker modules and instrument files as plain structs and turns them into the bytes a
 * loader reads. A test fills in the structs, and XmModuleBytes or XiInstrumentBytes writes them in
 * file order through TModuleBytes, both using the same writers for instrument fields, sample
 * headers and sample data. Nothing is checked on the way, so a test can store counts and lengths
 * that contradict the lists. Pattern cells and sample values have to be encoded beforehand, with
 * PackedCell and the DeltaBytes functions, because the structs hold stored bytes.
 */
#pragma once

// FastTracker 2 modules and instrument files as the tests write them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/modules/ModuleBytes.h"

namespace velmora {

namespace VelmoraTest {

struct TXmSample {
  std::string mName = "Sample";
  // The stored (delta-coded) bytes; the header's length is theirs unless
  // mLength is set.
  std::vector<uint8_t> mData;
  int64_t mLength = -1;
  // Loop start and length count bytes, not frames: in 16-bit data a start of 200 is frame 100.
  uint32_t mLoopStart = 0;
  uint32_t mLoopLength = 0;
  int mVolume = 64;
  int mFinetune = 0;
  // Bits 0x01 and 0x02 ask for a forward or a ping-pong loop, 0x10 marks 16-bit data and 0x20
  // stereo.
  int mType = 0;
  int mPanning = 128;
  int mRelativeNote = 0;
};

struct TXmInstrument {
  std::string mName = "Instrument";
  // For each of the 96 notes, the zero-based index of the sample it plays.
  std::array<uint8_t, 96> mNoteSamples{};
  std::vector<std::pair<int, int>> mVolumePoints;
  std::vector<std::pair<int, int>> mPanningPoints;
  // Sustain, loop start and loop end point numbers.
  std::array<int, 3> mVolumeMarks{};
  std::array<int, 3> mPanningMarks{};
  // Bit 1 turns the envelope on, 2 its sustain and 4 its loop, so 7 is all three.
  int mVolumeType = 0;
  int mPanningType = 0;
  int mVibratoType = 0;
  int mVibratoSweep = 0;
  int mVibratoDepth = 0;
  int mVibratoRate = 0;
  int mFadeOut = 0;
  std::vector<TXmSample> mSamples;
};

struct TXmPattern {
  // The stored word: 256 reads as 0 in its low byte.
  int mRows = 64;
  std::vector<uint8_t> mPacked;
};

struct TXmModule {
  std::string mName = "Tune";
  int mVersion = 0x0104;
  // Stored apart from mOrders: order entries past this length are written but not played.
  int mLength = 1;
  int mRestart = 0;
  int mChannels = 4;
  int mSpeed = 6;
  int mTempo = 125;
  std::vector<int> mOrders;
  std::vector<TXmPattern> mPatterns;
  // The stored counts, when not those of the lists.
  int mPatternCount = -1;
  int mInstrumentCount = -1;
  std::vector<TXmInstrument> mInstruments;
};

// One packed cell: a mask byte and the fields that are not 0.
inline std::vector<uint8_t> PackedCell(int note, int instrument, int volume, int effect, int parameter) {
  const int fields[5] = {note, instrument, volume, effect, parameter};
  std::vector<uint8_t> bytes{0x80};
  for (int field = 0; field < 5; ++field) {
    if (fields[field] != 0) {
      // Note 49 with instrument 3 gives 0x83, 49, 3; a cell of zeros is the single byte 0x80.
      bytes[0] = uint8_t(bytes[0] | 1 << field);
      bytes.push_back(uint8_t(fields[field]));
    }
  }
  return bytes;
}

// Offsets 33 to 262 of a module's instrument header, 66 to 297 of an
// instrument file without the sample count.
inline void WriteInstrumentFields(TModuleBytes& bytes, const TXmInstrument& instrument) {
  for (const uint8_t sample : instrument.mNoteSamples) bytes.U8(sample);
  for (const auto* points : {&instrument.mVolumePoints, &instrument.mPanningPoints}) {
    // Twelve points are written however many there are, unused ones as zeros, since the fields
    // behind them sit at fixed offsets. The counts written below are the real list sizes, not
    // capped at 12.
    for (size_t i = 0; i < 12; ++i) {
      const std::pair<int, int> point = i < points->size() ? (*points)[i] : std::pair<int, int>{0, 0};
      bytes.U16LE(uint32_t(point.first)).U16LE(uint32_t(point.second));
    }
  }
  bytes.U8(int(instrument.mVolumePoints.size())).U8(int(instrument.mPanningPoints.size()));
  for (const int mark : instrument.mVolumeMarks) bytes.U8(mark);
  for (const int mark : instrument.mPanningMarks) bytes.U8(mark);
  bytes.U8(instrument.mVolumeType).U8(instrument.mPanningType);
  bytes.U8(instrument.mVibratoType).U8(instrument.mVibratoSweep).U8(instrument.mVibratoDepth);
  bytes.U8(instrument.mVibratoRate).U16LE(uint32_t(instrument.mFadeOut)).Zeros(22);
}

inline void WriteSampleHeadersAndData(TModuleBytes& bytes, const std::vector<TXmSample>& samples) {
  for (const TXmSample& sample : samples) {
    bytes.U32LE(uint32_t(sample.mLength >= 0 ? sample.mLength : int64_t(sample.mData.size())));
    // U8 keeps the low byte, so a finetune of -16 is stored as 0xF0.
    bytes.U32LE(sample.mLoopStart).U32LE(sample.mLoopLength).U8(sample.mVolume).U8(sample.mFinetune);
    bytes.U8(sample.mType).U8(sample.mPanning).U8(sample.mRelativeNote).U8(0).Text(sample.mName, 22);
  }
  // The data starts after the last header of the instrument, in header order, so a wrong length in
  // one header shifts where a reader finds the samples behind it.
  for (const TXmSample& sample : samples) bytes.Bytes(sample.mData);
}

inline std::vector<uint8_t> XmModuleBytes(const TXmModule& module) {
  TModuleBytes bytes;
  bytes.Text("Extended Module: ", 17).Text(module.mName, 20).U8(0x1A).Text("Tracker", 20);
  // 276 counts from this field's own offset, 60, to the end of the 256 order bytes, which puts the
  // first pattern record at 336.
  bytes.U16LE(uint32_t(module.mVersion)).U32LE(276);
  bytes.U16LE(uint32_t(module.mLength)).U16LE(uint32_t(module.mRestart)).U16LE(uint32_t(module.mChannels));
  bytes.U16LE(uint32_t(module.mPatternCount >= 0 ? module.mPatternCount : int(module.mPatterns.size())));
  bytes.U16LE(uint32_t(module.mInstrumentCount >= 0 ? module.mInstrumentCount : int(module.mInstruments.size())));
  bytes.U16LE(1).U16LE(uint32_t(module.mSpeed)).U16LE(uint32_t(module.mTempo));
  for (size_t i = 0; i < 256; ++i) bytes.U8(i < module.mOrders.size() ? module.mOrders[i] : 0);
  for (const TXmPattern& pattern : module.mPatterns) {
    bytes.U32LE(9).U8(0).U16LE(uint32_t(pattern.mRows)).U16LE(uint32_t(pattern.mPacked.size()));
    bytes.Bytes(pattern.mPacked);
  }
  for (const TXmInstrument& instrument : module.mInstruments) {
    // 263 is the header's size with this field included: 33 bytes from this line and 230 from
    // WriteInstrumentFields. 40 is the size of one sample header.
    bytes.U32LE(263).Text(instrument.mName, 22).U8(0).U16LE(uint32_t(instrument.mSamples.size())).U32LE(40);
    WriteInstrumentFields(bytes, instrument);
    WriteSampleHeadersAndData(bytes, instrument.mSamples);
  }
  return bytes.Data();
}

inline std::vector<uint8_t> XiInstrumentBytes(const TXmInstrument& instrument, int version = 0x0102) {
  TModuleBytes bytes;
  bytes.Text("Extended Instrument: ", 21).Text(instrument.mName, 22).U8(0x1A).Text("Tracker", 20);
  bytes.U16LE(uint32_t(version));
  WriteInstrumentFields(bytes, instrument);
  bytes.U16LE(uint32_t(instrument.mSamples.size()));
  WriteSampleHeadersAndData(bytes, instrument.mSamples);
  return bytes.Data();
}

// Values as the files store them: each the difference to the one before.
inline std::vector<uint8_t> DeltaBytes8(const std::vector<int>& values) {
  std::vector<uint8_t> bytes;
  int last = 0;
  for (const int value : values) {
    // The difference wraps in a byte: from 100 to -100 it is -200, stored as 56, and 100 + 56 =
    // 156 reads as -100 again.
    bytes.push_back(uint8_t(value - last));
    last = value;
  }
  return bytes;
}
inline std::vector<uint8_t> DeltaBytes16(const std::vector<int>& values) {
  TModuleBytes bytes;
  int last = 0;
  for (const int value : values) {
    bytes.U16LE(uint32_t(uint16_t(value - last)));
    last = value;
  }
  return bytes.Data();
}

}  // namespace VelmoraTest

}  // namespace velmora
