#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "files/audio/AudioFile.h"

namespace velmora {

namespace VelmoraFuzz {

// Opens the bytes as an audio file of the extension's format through the
// factory, as the sample loader does, and uses everything a reader offers:
// the queries, reading all frames (up to a bound) in blocks into one and two
// channels and as raw frames, seeks, and the overview stream.
void ReadAudioFile(const uint8_t* data, size_t size, const char* extension);

// A seed the program's writer makes: `frames` frames of a short signal in
// the sample format kind, with a loop over the middle half unless the mode
// is 0, and two cue positions where the format keeps them.
struct TAudioSeed {
  const char* mName;
  TSampleFormatKind mKind;
  int32_t mChannels;
  int mFrames;
  TAudioFile::TLoopMode mLoopMode;
};
// Writes the seeds with new files of one format (made by `makeFile`).
void WriteAudioSeeds(const std::string& folder, std::initializer_list<TAudioSeed> seeds, TAudioFile* (*makeFile)());

}  // namespace VelmoraFuzz

}  // namespace velmora
