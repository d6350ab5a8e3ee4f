/*
 * Writes hand-built chunk bytes to a real file in the test's folder, runs one of a device's legacy
 * readers over it, and hands back the thrown text and the final file position for the test to
 * compare.
 */
#include "devices/compatibility/CompatibilityTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/files/File.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace VelmoraTest {

void InitFilterTables() { InitCurveLookupTables(); }

TChunkRead ReadChunk(TFilterDevice& device, const TChunkBytes& bytes, TChunkEnd end,
                     TChunkReader reader) {
  std::vector<uint8_t> content = bytes.mBytes;
  if (end == TChunkEnd::kFollowed) {
    TChunkBytes next;
    // With a record behind the chunk, a reader that takes too many bytes shows a wrong position
    // instead of an end-of-file error.
    next.Tag("DspDevice00").Int(1).Int(2).Int(3).Int(4);
    content.insert(content.end(), next.mBytes.begin(), next.mBytes.end());
  }
  const std::string path = CurrentTestFolder("chunk-") + "chunk.bin";
  TChunkRead read;
  if (!WriteFileBytes(path, content)) {
    ADD_FAILURE() << "can't write " << path;
    return read;
  }
  TFile file(Text(path));
  if (!file.Open(TFile::kRead)) {
    ADD_FAILURE() << "can't open " << path;
    return read;
  }
  read.mError = ThrownText([&] {
    if (reader == TChunkReader::kExtras) {
      device.ReadLegacyExtrasChunk(file);
    } else {
      device.ReadLegacyChunk(file);
    }
  });
  // Taken before Close, and also after a throw.
  read.mPosition = file.Position();
  file.Close();
  return read;
}

}  // namespace VelmoraTest

}  // namespace velmora
