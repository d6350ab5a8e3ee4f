// WAV files through the audio file factory.

#include "AudioFileFuzzing.h"
#include "FuzzSupport.h"
#include "files/audio/WaveFile.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

// The extension is passed along because the audio file factory is given a file, not a known
// format.
void TestOneInput(const uint8_t* data, size_t size) { ReadAudioFile(data, size, ".wav"); }

void WriteSeedInputs(const std::string& folder) {
  // Each row's file name repeats its settings by hand, so both must change together:
  // "int16-stereo-pingpong.wav" goes with kInt16, 2 channels and kLoopPingPong. The function at
  // the end makes a new TWaveFile on each call.
  WriteAudioSeeds(folder,
                  {
                      {"uint8-mono-loop.wav", kUInt8, 1, 33, TAudioFile::kLoopForward},
                      {"int16-stereo-pingpong.wav", kInt16, 2, 32, TAudioFile::kLoopPingPong},
                      {"int24-mono.wav", kInt24, 1, 24, TAudioFile::kLoopOff},
                      {"int32-stereo-backward.wav", kInt32, 2, 16, TAudioFile::kLoopBackward},
                      {"float32-mono.wav", kFloat32, 1, 16, TAudioFile::kLoopOff},
                  },
                  []() -> TAudioFile* { return new TWaveFile(); });
}

}  // namespace velmora::VelmoraFuzz
