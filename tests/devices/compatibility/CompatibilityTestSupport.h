#pragma once

#include <string>

#include "model/devices/FilterDevice.h"
#include "support/ChunkBytes.h"

namespace velmora {

namespace VelmoraTest {

// The filter banks' tables and the curve tables at 44100 Hz, as the
// program's start leaves them.
void InitFilterTables();

// What reading one older chunk left: the thrown text ("" for none) and the
// file position afterwards.
struct TChunkRead {
  std::string mError;
  int64_t mPosition = 0;
};

// Writes the bytes to a file, followed by another device's record unless
// the chunk is to end with the file, and reads them with the device's
// chunk reader (or its extras reader).
enum class TChunkEnd { kFollowed, kEndOfFile };
enum class TChunkReader { kChunk, kExtras };
TChunkRead ReadChunk(TFilterDevice& device, const TChunkBytes& bytes,
                     TChunkEnd end = TChunkEnd::kFollowed,
                     TChunkReader reader = TChunkReader::kChunk);

}  // namespace VelmoraTest

}  // namespace velmora
