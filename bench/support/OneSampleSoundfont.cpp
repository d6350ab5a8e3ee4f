/*
 * Lays out a SoundFont in memory around one looped sample and keeps it as a temporary file for the
 * lifetime of an object. OneSampleSoundfont nests the chunks through TWriter, which fills in each
 * size once the content is there, and TSoundfontFile stores the result. The preset, bag and
 * generator tables point into each other by index, so a change to one has to be matched in the
 * others.
 */
#include "support/OneSampleSoundfont.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace VoiceBench {

namespace {

// The generators of the format that the zones use.
constexpr uint16_t kGenPan = 17;
constexpr uint16_t kGenInstrument = 41;
constexpr uint16_t kGenSampleId = 53;
constexpr uint16_t kGenSampleModes = 54;
constexpr uint16_t kGenOverridingRootKey = 58;
// Sample types and the loop mode.
constexpr uint16_t kMonoSample = 1;
constexpr uint16_t kRightSample = 2;
constexpr uint16_t kLeftSample = 4;
constexpr uint16_t kLoopContinuously = 1;
// Zero frames after each sample, as the format asks.
constexpr uint32_t kSampleGap = 46;

// Appends little-endian values whatever the host's byte order. Begin hands back the position of a
// chunk's size field, which the matching End needs; inner chunks are ended before the list around
// them.
class TWriter {
 public:
  void U8(uint8_t value) { mBytes.push_back(value); }
  void U16(uint16_t value) {
    U8(uint8_t(value));
    U8(uint8_t(value >> 8));
  }
  void U32(uint32_t value) {
    U16(uint16_t(value));
    U16(uint16_t(value >> 16));
  }
  void Id(const char* id) { mBytes.insert(mBytes.end(), id, id + 4); }
  // A fixed-size name field, zero-padded.
  void Name(const char* name, size_t size) {
    for (size_t i = 0; i < size; ++i) U8(i < std::strlen(name) ? uint8_t(name[i]) : 0);
  }
  // A chunk or list: its size is filled in by End.
  size_t Begin(const char* id, const char* listType = nullptr) {
    Id(id);
    const size_t at = mBytes.size();
    U32(0);
    if (listType) Id(listType);
    return at;
  }
  void End(size_t at) {
    if (mBytes.size() % 2) U8(0);
    // The size leaves out its own field: in "ifil", 4 size bytes and two 16-bit words follow `at`,
    // so 8 - 4 = 4.
    const uint32_t size = uint32_t(mBytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) mBytes[at + size_t(i)] = uint8_t(size >> (8 * i));
  }
  std::vector<uint8_t> mBytes;
};

// The sample id is the position of the channel's header in "shdr"; the pan runs from -500, fully
// left, to 500, fully right.
struct TZone {
  uint16_t mSampleId;
  int16_t mPan;
};

}  // namespace

TLoopedSample SineSample(int32_t rate, int32_t channels, int32_t rootKey) {
  TLoopedSample sample;
  sample.mRate = rate;
  sample.mRootKey = rootKey;
  sample.mLoopEnd = uint32_t(rate);
  sample.mLeft.resize(size_t(rate));
  for (int32_t i = 0; i < rate; ++i) {
    sample.mLeft[size_t(i)] =
        int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
  }
  if (channels == 2) sample.mRight = sample.mLeft;
  return sample;
}

std::vector<uint8_t> OneSampleSoundfont(const TLoopedSample& sample) {
  const bool stereo = sample.IsStereo();
  const std::vector<const std::vector<int16_t>*> channels =
      stereo ? std::vector<const std::vector<int16_t>*>{&sample.mLeft, &sample.mRight}
             : std::vector<const std::vector<int16_t>*>{&sample.mLeft};
  // The right channel's header uses this count too, so both channels must be equally long.
  const uint32_t frames = uint32_t(sample.mLeft.size());
  std::vector<TZone> zones;
  if (stereo) {
    zones = {{0, -500}, {1, 500}};
  } else {
    zones = {{0, 0}};
  }

  TWriter w;
  const size_t riff = w.Begin("RIFF", "sfbk");
  const size_t info = w.Begin("LIST", "INFO");
  size_t chunk = w.Begin("ifil");
  w.U16(2);
  w.U16(1);
  w.End(chunk);
  chunk = w.Begin("isng");
  w.Name("EMU8000", 8);
  w.End(chunk);
  chunk = w.Begin("INAM");
  w.Name("Bench", 6);
  w.End(chunk);
  w.End(info);

  const size_t sdta = w.Begin("LIST", "sdta");
  chunk = w.Begin("smpl");
  for (const std::vector<int16_t>* pChannel : channels) {
    for (const int16_t value : *pChannel) w.U16(uint16_t(value));
    for (uint32_t i = 0; i < kSampleGap; ++i) w.U16(0);
  }
  w.End(chunk);
  w.End(sdta);

  const size_t pdta = w.Begin("LIST", "pdta");
  // One preset with one zone naming the instrument.
  chunk = w.Begin("phdr");
  // The format closes the table with an extra record. "EOP" holds bag index 1, which ends the
  // range of "Bench": its zones run from bag 0 up to, but not including, bag 1.
  for (const auto& [name, bag] : {std::pair<const char*, uint16_t>{"Bench", 0}, {"EOP", 1}}) {
    w.Name(name, 20);
    w.U16(0);
    w.U16(0);
    w.U16(bag);
    w.U32(0);
    w.U32(0);
    w.U32(0);
  }
  w.End(chunk);
  chunk = w.Begin("pbag");
  for (uint16_t gen : {0, 1}) {
    w.U16(gen);
    w.U16(0);
  }
  w.End(chunk);
  chunk = w.Begin("pmod");
  for (int i = 0; i < 10; ++i) w.U8(0);
  w.End(chunk);
  chunk = w.Begin("pgen");
  w.U16(kGenInstrument);
  w.U16(0);
  w.U32(0);
  w.End(chunk);
  // One instrument, a zone per channel.
  chunk = w.Begin("inst");
  w.Name("Bench", 20);
  w.U16(0);
  w.Name("EOI", 20);
  w.U16(uint16_t(zones.size()));
  w.End(chunk);
  // Must equal the number of generators the "igen" loop writes per zone. For stereo the bags start
  // at 0, 4 and 8, the last being the closing one.
  const uint16_t gensPerZone = 4;
  chunk = w.Begin("ibag");
  for (size_t z = 0; z <= zones.size(); ++z) {
    w.U16(uint16_t(z * gensPerZone));
    w.U16(0);
  }
  w.End(chunk);
  chunk = w.Begin("imod");
  for (int i = 0; i < 10; ++i) w.U8(0);
  w.End(chunk);
  chunk = w.Begin("igen");
  for (const TZone& zone : zones) {
    w.U16(kGenPan);
    w.U16(uint16_t(zone.mPan));
    w.U16(kGenSampleModes);
    w.U16(kLoopContinuously);
    w.U16(kGenOverridingRootKey);
    w.U16(uint16_t(sample.mRootKey));
    // The sample comes last in a zone.
    w.U16(kGenSampleId);
    w.U16(zone.mSampleId);
  }
  w.U32(0);
  w.End(chunk);
  // The samples' headers: offsets count frames from the start of "smpl".
  chunk = w.Begin("shdr");
  for (size_t c = 0; c < channels.size(); ++c) {
    // The channels lie one after the other, each with its gap: at 48000 frames the right one
    // starts at 48046.
    const uint32_t start = uint32_t(c) * (frames + kSampleGap);
    w.Name(c == 0 ? "BenchL" : "BenchR", 20);
    w.U32(start);
    w.U32(start + frames);
    w.U32(start + sample.mLoopStart);
    w.U32(start + sample.mLoopEnd);
    w.U32(uint32_t(sample.mRate));
    w.U8(uint8_t(sample.mRootKey));
    w.U8(0);
    // Each header of a stereo pair links to the other: 1 for the left, 0 for the right.
    w.U16(stereo ? uint16_t(1 - c) : 0);
    w.U16(stereo ? (c == 0 ? kLeftSample : kRightSample) : kMonoSample);
  }
  w.Name("EOS", 20);
  for (int i = 0; i < 26; ++i) w.U8(0);
  w.End(chunk);
  w.End(pdta);
  w.End(riff);
  return w.mBytes;
}

TSoundfontFile::TSoundfontFile(const TLoopedSample& sample) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-bench-XXXXXX.sf2";
  // The 4 is the length of ".sf2", which mkstemps keeps while it replaces the X's before it.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return;
  const std::vector<uint8_t> bytes = OneSampleSoundfont(sample);
  // A short write counts as a failure: the partial file is removed and mPath stays empty, so the
  // destructor has nothing to delete.
  const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  close(fd);
  if (written) {
    mPath = path;
  } else {
    std::remove(path.c_str());
  }
}

TSoundfontFile::~TSoundfontFile() {
  if (!mPath.empty()) std::remove(mPath.c_str());
}

}  // namespace VoiceBench

}  // namespace velmora
