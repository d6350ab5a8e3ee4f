#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/modules/ModuleBytes.h"

namespace velmora {

namespace VelmoraTest {

// An Amiga module as the tests write it: 31 sample headers, the order
// table, a signature, the patterns and the sample data.
struct TModSampleEntry {
  std::string mName;
  int mWords = 0;  // length in 16-bit words
  int mFinetune = 0;
  int mVolume = 64;
  int mLoopStartWords = 0;
  int mLoopWords = 0;
  // Written after the patterns; as many bytes as given, whatever the length
  // says (a short list cuts the file).
  std::vector<int8_t> mData;
};

struct TModCellEntry {
  int mPeriod = 0;
  int mInstrument = 0;
  int mEffect = 0;
  int mParameter = 0;

  std::array<uint8_t, 4> Bytes() const {
    return {uint8_t((mInstrument & 0xF0) | (mPeriod >> 8 & 0x0F)), uint8_t(mPeriod & 0xFF),
            uint8_t((mInstrument & 0x0F) << 4 | (mEffect & 0x0F)), uint8_t(mParameter)};
  }
};

struct TModFile {
  std::string mTitle;
  std::array<TModSampleEntry, 31> mSamples;
  int mLength = 1;
  std::array<uint8_t, 128> mOrders{};
  std::string mSignature = "M.K.";
  int mChannels = 4;
  // 64 lines x channels cells each.
  std::vector<std::vector<TModCellEntry>> mPatterns;

  // An empty pattern appended; its index.
  int AddPattern() {
    mPatterns.emplace_back(size_t(64 * mChannels));
    return int(mPatterns.size()) - 1;
  }
  TModCellEntry& Cell(int pattern, int line, int channel) {
    return mPatterns[size_t(pattern)][size_t(line * mChannels + channel)];
  }

  std::vector<uint8_t> Bytes() const {
    TModuleBytes bytes;
    bytes.Text(mTitle, 20);
    for (const TModSampleEntry& sample : mSamples) {
      bytes.Text(sample.mName, 22)
          .U16BE(uint32_t(sample.mWords))
          .U8(sample.mFinetune)
          .U8(sample.mVolume)
          .U16BE(uint32_t(sample.mLoopStartWords))
          .U16BE(uint32_t(sample.mLoopWords));
    }
    bytes.U8(mLength).U8(127);
    for (const uint8_t order : mOrders) {
      bytes.U8(order);
    }
    bytes.Text(mSignature, 4);
    for (const std::vector<TModCellEntry>& pattern : mPatterns) {
      for (const TModCellEntry& cell : pattern) {
        for (const uint8_t byte : cell.Bytes()) {
          bytes.U8(byte);
        }
      }
    }
    for (const TModSampleEntry& sample : mSamples) {
      for (const int8_t value : sample.mData) {
        bytes.U8(uint8_t(value));
      }
    }
    return bytes.Data();
  }
};

// A sample of `words` words whose bytes rise from -64 by 1, wrapping.
inline TModSampleEntry RampModSample(const std::string& name, int words) {
  TModSampleEntry sample;
  sample.mName = name;
  sample.mWords = words;
  for (int i = 0; i < 2 * words; ++i) {
    sample.mData.push_back(int8_t((i % 128) - 64));
  }
  return sample;
}

}  // namespace VelmoraTest

}  // namespace velmora
