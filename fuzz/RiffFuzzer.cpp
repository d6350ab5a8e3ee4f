// The RIFF chunk walk that WAV and AIFF readers stand on, in both byte
// orders: the chunk list, finding chunks and reading each chunk's data.

#include <algorithm>
#include <vector>

#include "AudioFileFuzzing.h"
#include "FuzzSupport.h"
#include "files/audio/WaveFile.h"
#include "foundation/formats/Riff.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

using VelmoraFuzz::Check;

// The form types of the WAV and AIFF readers.
class TFuzzRiffFile : public TRiffFile {
 public:
  TFuzzRiffFile() : TRiffFile(MakeFourCharCode(TString(u"RIFF"))) {}
  bool IsFormType(const TString& id) const override { return id == u"WAVE" || id == u"AIFF" || id == u"AIFC"; }
};

void WalkChunks(const TString& path, int32_t byteOrder) {
  TFuzzRiffFile riff;
  try {
    TFile& file = riff.Open(path, TFile::kRead, byteOrder);
    riff.ReadChunkList();
    const int64_t size = file.Size();
    int64_t previous = 0;
    std::vector<uint8_t> data;
    for (const TPtr<TRiffChunkHeaderInfo>& chunk : riff.Chunks()) {
      Check(chunk->DataPosition() > previous && chunk->DataPosition() <= size, "chunks lie in the file, in order");
      previous = chunk->DataPosition();
      Check(riff.FindChunk(chunk->IdString()) != nullptr, "a listed chunk is found by its id");
      // What a reader of the chunk would take: its data as far as the file
      // holds it.
      const int64_t count = std::min<int64_t>(chunk->Size(), std::min<int64_t>(size - chunk->DataPosition(), 1 << 16));
      data.resize(size_t(std::max<int64_t>(count, 1)));
      if (file.Seek(chunk->DataPosition())) file.ReadByteArray(data.data(), count);
    }
    riff.FindChunk(TString(u"data"));
    riff.OpenForOverview(path, byteOrder);
  } catch (const TReadableException&) {
    // A file too short for its header, or a chunk cut off.
  }
  riff.Close();
}

}  // namespace

}  // namespace velmora

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".riff", path)) return;
  WalkChunks(path, TFile::kLittleEndian);
  WalkChunks(path, TFile::kBigEndian);
}

// The WAV writer's files are RIFF files; sox adds big-endian AIFF ones.
void WriteSeedInputs(const std::string& folder) {
  WriteAudioSeeds(folder, {{"wave-cue-smpl.riff", kInt16, 1, 9, TAudioFile::kLoopForward}},
                  []() -> TAudioFile* { return new TWaveFile(); });
}

}  // namespace velmora::VelmoraFuzz
