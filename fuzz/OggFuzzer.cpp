// Ogg Vorbis files through the audio file factory: libvorbisfile reads and
// seeks the data through the reader's file callbacks.

#include "AudioFileFuzzing.h"
#include "FuzzSupport.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) { ReadAudioFile(data, size, ".ogg"); }

// The program writes no Ogg Vorbis: the seeds are sox's (scripts/fuzz-seeds).
void WriteSeedInputs(const std::string&) {}

}  // namespace velmora::VelmoraFuzz
