/*
 * Runs external programs, builds byte and float fixtures in memory or on disk, and moves whole
 * streams through block-sized calls. The signal from MakeSignal can be stored with WriteRawFloats
 * and handed to a program through RunTool, whose output ReadRawFloats then loads. MakeRiffFile and
 * FormatChunk assemble WAVE files by hand on top of AppendLittleEndian. No state is kept between
 * calls.
 */
#include "AudioTestTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/system/ProcessLauncher.h"

namespace velmora {

namespace AudioTest {

std::string FindTool(const std::string& name) {
  char path[4096];
  return ResolveProgramPath(name.c_str(), path, sizeof(path)) ? path : "";
}

int RunTool(const std::vector<std::string>& argv) {
  // The pointers borrow from argv, which outlives the call. The closing null marks the end of the
  // list, since no count is passed.
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  return RunChildProcess(args.data());
}

void WriteInBlocks(TAudioStream& stream, const TAudioChannels& sources, int frames) {
  const int block = stream.PreferredBlockSize();
  TAudioChannels part(sources.Size());
  // With 2500 frames and a block of 1000 the calls take 1000, 1000 and 500 frames. The block size
  // must be positive, or the loop would not advance.
  for (int done = 0; done < frames; done += block) {
    for (int c = 0; c < sources.Size(); ++c) part[c] = sources[c] + done;
    stream.WriteFramesConverted(part, std::min(block, frames - done), false);
  }
}

std::vector<float> MakeSignal(int frames, int channels, uint32_t seed) {
  std::vector<float> samples(size_t(frames) * channels);
  uint32_t state = seed;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      state = state * 1664525u + 1013904223u;
      // The upper 24 bits of the state give noise from -0.5 to below 0.5, so a sample stays within
      // 0.7 + 0.125 = 0.825 and only the two values set after the loop reach further.
      const double noise = double(state >> 8) / double(1 << 24) - 0.5;
      const double tone = std::sin(0.01 * (c + 1) * i) * 0.7;
      samples[size_t(i) * channels + c] = float(tone + 0.25 * noise);
    }
  }
  // The extremes of the range take part too.
  if (frames >= 2) {
    samples[0] = 0.999f;
    samples[size_t(channels)] = -1.0f;
  }
  return samples;
}

void WriteRawFloats(const std::string& path, const std::vector<float>& samples) {
  TBytes bytes(samples.size() * 4);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  WriteFileBytes(path, bytes);
}

std::vector<float> ReadRawFloats(const std::string& path) {
  const TBytes bytes = ReadFileBytes(path);
  // Trailing bytes that do not fill a float are dropped: 10 bytes give 2 floats.
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

void AppendBigEndian(TBytes& bytes, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bytes.push_back(uint8_t(value >> (8 * i)));
}

std::vector<float> ReadAllConverted(TAudioStream& stream, int block) {
  const int channels = stream.NumChannels();
  std::vector<std::vector<float>> buffers(size_t(channels), std::vector<float>(size_t(block), 0.0f));
  TAudioChannels targets(channels);
  for (int c = 0; c < channels; ++c) targets[c] = buffers[size_t(c)].data();
  std::vector<float> out;
  for (;;) {
    const int got = stream.ReadFramesConverted(targets, block);
    for (int i = 0; i < got; ++i) {
      for (int c = 0; c < channels; ++c) out.push_back(buffers[size_t(c)][size_t(i)]);
    }
    // A short read is the only way out, so a stream of 2000 frames read in blocks of 1000 takes a
    // third read that returns 0.
    if (got < block) break;
  }
  return out;
}

std::vector<float> ReadAllConverted(const std::string& path, int block) {
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), error);
  if (!file) return {};
  return ReadAllConverted(*file->InnermostStream(), block);
}

void AppendLittleEndian(TBytes& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

TBytes MakeRiffFile(const std::string& formType, const std::vector<TChunk>& chunks) {
  TBytes body(formType.begin(), formType.end());
  for (const TChunk& chunk : chunks) {
    body.insert(body.end(), chunk.mId.begin(), chunk.mId.end());
    AppendLittleEndian(body, uint32_t(chunk.mData.size()), 4);
    body.insert(body.end(), chunk.mData.begin(), chunk.mData.end());
    // The chunk's own size field leaves the pad byte out, but the RIFF size counts it: "WAVE" and
    // one 3-byte chunk give 4 + 8 + 3 + 1 = 16.
    if (chunk.mData.size() & 1) body.push_back(0);
  }
  TBytes file{'R', 'I', 'F', 'F'};
  AppendLittleEndian(file, uint32_t(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TBytes FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t averageBytes) {
  TBytes bytes;
  AppendLittleEndian(bytes, tag, 2);
  AppendLittleEndian(bytes, channels, 2);
  AppendLittleEndian(bytes, rate, 4);
  // An averageBytes of 0 means the rate is derived: 44100 * 2 * 16 / 8 = 176400.
  AppendLittleEndian(bytes, averageBytes ? averageBytes : rate * channels * bits / 8, 4);
  AppendLittleEndian(bytes, uint32_t(channels * bits / 8), 2);
  AppendLittleEndian(bytes, bits, 2);
  return bytes;
}

}  // namespace AudioTest

}  // namespace velmora
