#pragma once

// A SoundFont of one looped sample, written for FluidSynth so that it plays
// the same sample as our side: one preset (bank 0, program 0) whose one
// instrument holds the sample, mono as one zone, stereo as a linked left
// and right zone panned apart. The loop runs for as long as a note is held.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace VoiceBench {

struct TLoopedSample {
  // 16-bit frames; `mRight` empty for a mono sample.
  std::vector<int16_t> mLeft;
  std::vector<int16_t> mRight;
  int32_t mRate = 48000;
  // The loop's first frame and the frame after its last.
  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  int32_t mRootKey = 60;

  bool IsStereo() const { return !mRight.empty(); }
};

// One second of a 440 Hz sine at the rate (whole periods: a seamless loop
// over all of it), at 16000 of 32767, in one or two channels.
TLoopedSample SineSample(int32_t rate, int32_t channels, int32_t rootKey);

// The file's bytes.
std::vector<uint8_t> OneSampleSoundfont(const TLoopedSample& sample);

// Writes them into a new file in $TMPDIR (else /tmp); deletes it on
// destruction. Path() is empty when writing failed.
class TSoundfontFile {
 public:
  explicit TSoundfontFile(const TLoopedSample& sample);
  ~TSoundfontFile();
  TSoundfontFile(const TSoundfontFile&) = delete;
  TSoundfontFile& operator=(const TSoundfontFile&) = delete;

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

}  // namespace VoiceBench

}  // namespace velmora
