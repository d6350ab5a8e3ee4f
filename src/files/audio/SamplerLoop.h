#pragma once

#include <cstdint>

#include "files/audio/AudioFile.h"

namespace velmora {

// The sampler header and first loop of a RIFF "smpl" chunk: the loop form
// that WAV and FLAC files share.
struct TSamplerLoopData {
  // Manufacturer, product, sample period, MIDI unity note, MIDI pitch
  // fraction, SMPTE format, SMPTE offset, number of sample loops, sampler
  // data size.
  int32_t mHeader[9];
  // Identifier (four raw bytes), type (0 forward, 1 alternating, 2
  // backward), start, end (inclusive), fraction, play count.
  int32_t mLoop[6];

  TSamplerLoopData() { Reset(); }
  // All 0 but the MIDI unity note 60.
  void Reset();

  int32_t NumLoops() const { return mHeader[7]; }
  TAudioFile::TLoopMode LoopMode() const;
  int64_t LoopStart() const { return mLoop[2]; }
  int64_t LoopEnd() const { return mLoop[3]; }
  void SetLoop(TAudioFile::TLoopMode mode, int64_t start, int64_t end);
  // Keeps a loop read from a file inside its frames: a start before the
  // first frame moves to it, an end past the last frame moves back to it,
  // and a loop that starts past the last frame or is empty after that is
  // dropped.
  void LimitToFrames(int64_t numFrames);

  // The 68 bytes of the chunk as a file holds them: "smpl", 60, the nine
  // header words and the first loop, all little-endian.
  static constexpr int kChunkBytes = 68;
  void ToChunkBytes(uint8_t* bytes) const;
  // Takes the nine header words and, with `withLoop`, the six loop words
  // that follow them (the chunk's data, little-endian).
  void FromChunkData(const uint8_t* data, bool withLoop);
};

}  // namespace velmora
