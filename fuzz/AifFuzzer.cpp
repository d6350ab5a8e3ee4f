// AIFF and AIFC files through the audio file factory.

#include "AudioFileFuzzing.h"
#include "FuzzSupport.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) { ReadAudioFile(data, size, ".aif"); }

// The program writes no AIFF: the seeds are sox's (scripts/fuzz-seeds).
void WriteSeedInputs(const std::string&) {}

}  // namespace velmora::VelmoraFuzz
