#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// The packed rows of an IT pattern.
class TItPatternBytes {
 public:
  // A cell that brings its own mask: the parts given (-1 leaves one out).
  TItPatternBytes& Cell(int channel, int note, int instrument = -1, int volume = -1, int command = -1, int value = 0);
  // Bytes as they are: channel bytes, masks and values.
  TItPatternBytes& Raw(const std::vector<int>& bytes);
  TItPatternBytes& EndRow();

  std::vector<uint8_t> mBytes;
};

struct TItPattern {
  int mRows = 64;
  std::vector<uint8_t> mPacked;
  // Offset 0: the pattern is left out.
  bool mLeftOut = false;
};

struct TItSample {
  std::string mName;
  // Bit 0 data, 1 16-bit, 2 stereo, 3 compressed, 4 loop, 5 sustain loop,
  // 6 ping-pong.
  int mFlags = 0x01;
  int mVolume = 64;
  uint32_t mFrames = 0;
  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  uint32_t mRate = 8363;
  // The data's bytes, as stored.
  std::vector<uint8_t> mData;
  // An earlier sample whose data this header points at instead (-1: its
  // own).
  int mDataOf = -1;
};

struct TItEnvelope {
  int mFlags = 0;
  // (value, tick) of each node; mNodeCount overrides their count.
  std::vector<std::pair<int, int>> mNodes;
  int mNodeCount = -1;
  int mLoopBegin = 0;
  int mLoopEnd = 0;
  int mSustainBegin = 0;
};

struct TItInstrument {
  std::string mName;
  int mNewNoteAction = 0;
  int mFadeOut = 0;
  // (target note, sample number) per note; empty gives every note itself
  // and no sample.
  std::vector<std::pair<int, int>> mKeyboard;
  std::array<TItEnvelope, 3> mEnvelopes;
};

struct TItModule {
  std::string mId = "IMPM";
  std::string mName = "Tune";
  int mHighlight = 4;
  std::vector<int> mOrders = {0, 255};
  int mCompatibleWith = 0x214;
  int mFlags = 0;
  int mSpeed = 6;
  int mTempo = 125;
  std::array<uint8_t, 64> mPanning = {};
  std::array<uint8_t, 64> mVolume = {};
  std::vector<TItInstrument> mInstruments;
  std::vector<TItSample> mSamples;
  std::vector<TItPattern> mPatterns;
  // Counts the header claims instead of the lists' sizes (-1: the sizes).
  int mClaimedPatterns = -1;
  int mClaimedSamples = -1;

  TItModule() {
    mPanning.fill(32);
    mVolume.fill(64);
  }
};

// The module's bytes: header, orders, offset tables, then instruments,
// sample headers, patterns, and last the samples' data.
std::vector<uint8_t> ItModuleBytes(const TItModule& module);

}  // namespace VelmoraTest

}  // namespace velmora
