// FLAC files through the audio file factory.

#include "AudioFileFuzzing.h"
#include "FuzzSupport.h"
#include "files/audio/FlacFile.h"

namespace velmora::VelmoraFuzz {

// Nothing to set up: the system is already started when this is called, and ReadAudioFile opens
// each input anew.
void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) { ReadAudioFile(data, size, ".flac"); }

// The loop bounds follow from the frame counts: 10 and 30 for the 40 frames, 16 and 48 for the 64.
void WriteSeedInputs(const std::string& folder) {
  WriteAudioSeeds(folder,
                  {
                      {"int8-mono-loop.flac", kInt8, 1, 40, TAudioFile::kLoopForward},
                      {"int16-stereo-pingpong.flac", kInt16, 2, 64, TAudioFile::kLoopPingPong},
                      {"int24-mono.flac", kInt24, 1, 32, TAudioFile::kLoopOff},
                  },
                  []() -> TAudioFile* { return new TFlacFile(); });
}

}  // namespace velmora::VelmoraFuzz
