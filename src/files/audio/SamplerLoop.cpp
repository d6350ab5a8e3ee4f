/*
 * Holds one sample loop as the raw words of a "smpl" chunk and converts between those words, loop
 * settings and little-endian bytes. The loop count in mHeader[7] decides whether a loop exists, so
 * SetLoop switches one off by clearing the count and the data size, leaving the loop words as they
 * were.
 */
#include "files/audio/SamplerLoop.h"

#include <algorithm>
#include <cstring>

#include "files/audio/AudioFile.h"

namespace velmora {

namespace {

void StoreLittleEndian(uint8_t* bytes, int32_t value) {
  const uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(u >> (8 * i));
}

int32_t LoadLittleEndian(const uint8_t* bytes) {
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

}  // namespace

void TSamplerLoopData::Reset() {
  std::memset(mHeader, 0, sizeof(mHeader));
  std::memset(mLoop, 0, sizeof(mLoop));
  mHeader[3] = 60;
}

TAudioFile::TLoopMode TSamplerLoopData::LoopMode() const {
  // The end is inclusive, yet a loop of a single frame, with start equal to end, counts as off.
  if (NumLoops() <= 0 || mLoop[2] >= mLoop[3]) return TAudioFile::kLoopOff;
  switch (mLoop[1]) {
    case 1: return TAudioFile::kLoopPingPong;
    case 2: return TAudioFile::kLoopBackward;
    default: return TAudioFile::kLoopForward;
  }
}

void TSamplerLoopData::SetLoop(TAudioFile::TLoopMode mode, int64_t start, int64_t end) {
  if (mode == TAudioFile::kLoopOff) {
    mHeader[7] = 0;
    mHeader[8] = 0;
    return;
  }
  mLoop[1] = mode == TAudioFile::kLoopBackward ? 2 : (mode == TAudioFile::kLoopPingPong ? 1 : 0);
  mLoop[2] = int32_t(start);
  mLoop[3] = int32_t(end);
  mLoop[4] = 0;
  mLoop[5] = 0;
  mHeader[7] = 1;
  mHeader[8] = 24;  // the one loop record
}

void TSamplerLoopData::LimitToFrames(int64_t numFrames) {
  if (NumLoops() <= 0) return;
  const int64_t start = std::max<int64_t>(LoopStart(), 0);
  // The last valid frame is numFrames - 1: with 1000 frames, a loop of 200 to 1200 becomes 200 to
  // 999.
  const int64_t end = std::min<int64_t>(LoopEnd(), numFrames - 1);
  if (start >= end) {
    mLoop[2] = mLoop[3] = 0;
    SetLoop(TAudioFile::kLoopOff, 0, 0);
    return;
  }
  mLoop[2] = int32_t(start);
  mLoop[3] = int32_t(end);
}

void TSamplerLoopData::ToChunkBytes(uint8_t* bytes) const {
  std::memcpy(bytes, "smpl", 4);
  // The size field leaves out the id and itself: 68 - 8 = 60.
  StoreLittleEndian(bytes + 4, kChunkBytes - 8);
  for (int i = 0; i < 9; ++i) StoreLittleEndian(bytes + 8 + 4 * i, mHeader[i]);
  // The identifier is four raw bytes.
  std::memcpy(bytes + 44, &mLoop[0], 4);
  for (int i = 1; i < 6; ++i) StoreLittleEndian(bytes + 44 + 4 * i, mLoop[i]);
}

// The caller provides 36 bytes, or 60 with `withLoop`; without it mLoop keeps its old words.
void TSamplerLoopData::FromChunkData(const uint8_t* data, bool withLoop) {
  for (int i = 0; i < 9; ++i) mHeader[i] = LoadLittleEndian(data + 4 * i);
  if (!withLoop) return;
  std::memcpy(&mLoop[0], data + 36, 4);
  for (int i = 1; i < 6; ++i) mLoop[i] = LoadLittleEndian(data + 36 + 4 * i);
}

}  // namespace velmora
