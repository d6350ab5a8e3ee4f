/*
 * Drives an audio file reader over arbitrary bytes and makes small seed files. ReadAudioFile puts
 * the bytes on disk, opens them through the factory, checks the loop and cue data, then reads and
 * seeks in the streams. A refusal is a normal result, either no file with a reason or a
 * TReadableException while the streams are in use; a broken promise ends the process through
 * Check. WriteAudioSeeds goes the other way and writes files from a computed signal.
 */
#include "AudioFileFuzzing.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "files/audio/AudioFile.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace VelmoraFuzz {

namespace {

// Enough to pass every block boundary of small inputs; a header may claim
// far more frames than a fuzzer should spend its time on.
constexpr int64_t kMaxFramesRead = 1 << 17;

// Reads up to `limit` frames in the stream's preferred blocks; returns the
// frames read.
int64_t ReadBlocks(TAudioStream& stream, int targets, int64_t limit) {
  // A block of at least 1 keeps the loop moving: with 0 it would ask for 0 frames, get 0 and never
  // end. The upper bound keeps each buffer at 65536 floats.
  const int block = std::clamp(stream.PreferredBlockSize(), 1, 1 << 16);
  std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  TAudioChannels channels(targets);
  channels[0] = left.data();
  if (targets > 1) channels[1] = right.data();
  int64_t total = 0;
  while (total < limit) {
    const int wanted = int(std::min<int64_t>(block, limit - total));
    const int read = stream.ReadFramesConverted(channels, wanted);
    Check(read >= 0 && read <= wanted, "a read gives at most the frames asked for");
    total += read;
    // A short read counts as the end of the stream, so a header that claims too many frames cannot
    // keep the loop going.
    if (read < wanted) break;
  }
  return total;
}

void CheckLoopAndCues(const TAudioFile& file) {
  const int64_t frames = file.NumFrames();
  if (file.LoopMode() != TAudioFile::kLoopOff) {
    // The end is inclusive and must lie after the start: in 40 frames the last valid end is 39.
    Check(file.LoopStart() >= 0 && file.LoopStart() < file.LoopEnd() && file.LoopEnd() < frames,
          "a loop lies inside the frames");
  }
  for (int64_t position : file.CuePositions()) Check(position >= 0 && position < frames, "cues lie inside the frames");
}

void UseStreams(TAudioFile& file) {
  TAudioStream* stream = file.InnermostStream();
  Check(stream != nullptr, "an open file has a stream");
  const int64_t frames = file.NumFrames();
  Check(file.NumChannels() == 1 || file.NumChannels() == 2, "one or two channels");

  const int64_t limit = std::min(frames, kMaxFramesRead);
  Check(ReadBlocks(*stream, 2, limit) <= limit, "no more frames than the file has");

  Check(!stream->Seek(-1), "no seek before the first frame");
  if (stream->Seek(frames / 2)) ReadBlocks(*stream, 1, 4096);
  if (file.LoopMode() != TAudioFile::kLoopOff && stream->Seek(file.LoopStart())) ReadBlocks(*stream, 2, 4096);

  if (stream->Seek(0)) {
    const int block = 1000;
    // At least one byte per frame keeps the buffer non-empty whatever BytesPerFrame() gives.
    std::vector<uint8_t> raw(size_t(block) * size_t(std::max(stream->BytesPerFrame(), 1)));
    const int read = stream->ReadFrames(raw.data(), block);
    Check(read >= 0 && read <= block, "a raw read gives at most the frames asked for");
  }
  if (TAudioStream* overview = file.OverviewStream()) ReadBlocks(*overview, 2, std::min<int64_t>(limit, 8192));
}

}  // namespace

void ReadAudioFile(const uint8_t* data, size_t size, const char* extension) {
  TString path;
  if (!WriteInputFile(data, size, extension, path)) return;
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(path, error);
  if (!file) {
    Check(!error.IsEmpty(), "a refused file has a reason");
    return;
  }
  file->SampleRate();
  file->BitsPerSample();
  file->SampleFormatKind();
  CheckLoopAndCues(*file);
  try {
    // Check aborts instead of throwing, so this catch cannot hide a failed check, and Close()
    // below still runs after a refusal.
    UseStreams(*file);
  } catch (const TReadableException&) {
    // A damaged file may fail while reading; that is a refusal too.
  }
  file->Close();
}

void WriteAudioSeeds(const std::string& folder, std::initializer_list<TAudioSeed> seeds, TAudioFile* (*makeFile)()) {
  std::filesystem::create_directories(folder);
  for (const TAudioSeed& seed : seeds) {
    const size_t frames = size_t(seed.mFrames);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
      // A sawtooth over the 16-bit range: frame 0 gives -32768, frame 1 -30037, and frame 24 has
      // wrapped to -32760. The right channel is inverted at half the height.
      left[i] = float(int(i * 2731 % 65536) - 32768);
      right[i] = -left[i] / 2.0f;
    }
    TPtr<TAudioFile> file(makeFile());
    // Of 40 frames the loop gets 10 and 30 as its bounds.
    if (seed.mLoopMode != TAudioFile::kLoopOff) file->SetLoop(seed.mLoopMode, seed.mFrames / 4, seed.mFrames * 3 / 4);
    TCuePositions cues;
    cues.Append(0);
    cues.Append(seed.mFrames / 2);
    file->SetCuePositions(cues);
    TString path;
    path.FromMultiByte((std::filesystem::path(folder) / seed.mName).c_str());
    file->OpenForWriting(path, 8000, seed.mKind, seed.mChannels);
    TAudioChannels sources(seed.mChannels);
    sources[0] = left.data();
    if (seed.mChannels > 1) sources[1] = right.data();
    file->InnermostStream()->WriteFramesConverted(sources, seed.mFrames, false);
    file->Close();
  }
}

}  // namespace VelmoraFuzz

}  // namespace velmora
