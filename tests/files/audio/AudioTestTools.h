#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/audio/AudioFile.h"
#include "foundation/text/String.h"
#include "support/TestEnvironment.h"

namespace velmora {

// Fixtures of the audio file tests: made at test time by sox and flac, run
// as separate processes with an argument vector.
namespace AudioTest {

using TBytes = std::vector<uint8_t>;

// The full path of a program found on PATH, or "" when there is none.
std::string FindTool(const std::string& name);
// Runs the program with the arguments (argv[0] is the program name), its
// output discarded; the exit status, or -1 when it could not run.
int RunTool(const std::vector<std::string>& argv);

// Writes `frames` frames of the float channels (engine range) to the
// stream, in blocks of its preferred size.
void WriteInBlocks(TAudioStream& stream, const TAudioChannels& sources, int frames);

// Deterministic test signal in -1 .. 1: frames x channels, interleaved.
std::vector<float> MakeSignal(int frames, int channels, uint32_t seed);

using VelmoraTest::ReadFileBytes;
using VelmoraTest::WriteFileBytes;
// Raw little-endian 32-bit floats.
void WriteRawFloats(const std::string& path, const std::vector<float>& samples);
std::vector<float> ReadRawFloats(const std::string& path);

TString ToPath(const std::string& path);

// A RIFF WAVE file of the given chunks (id and contents; odd ones padded).
struct TChunk {
  std::string mId;
  TBytes mData;
};
TBytes MakeRiffFile(const std::string& formType, const std::vector<TChunk>& chunks);
// The 16 bytes of a "fmt " chunk.
TBytes FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t averageBytes = 0);
void AppendLittleEndian(TBytes& bytes, uint32_t value, int width);
void AppendBigEndian(TBytes& bytes, uint32_t value, int width);

// Every frame of the stream from its current position, read in blocks of
// `block` frames through ReadFramesConverted into one target per channel;
// interleaved engine floats.
std::vector<float> ReadAllConverted(TAudioStream& stream, int block);
// The same from a file the factory opens; empty when it refuses.
std::vector<float> ReadAllConverted(const std::string& path, int block = 1000);

}  // namespace AudioTest

}  // namespace velmora
