/*
 * Tests reading, writing and sample conversion of audio files through their common interface. WAV
 * and FLAC files go both ways between this code and the sox and flac programs, always starting
 * from a generated float signal. ReadAll and WriteAll move whole files through the streams, and
 * ExpectSamples compares the result within one step of the format. The later tests cover channel
 * layouts, the choice of a reader, and writes that fail or are abandoned, where the old file must
 * survive.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <cmath>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "files/audio/AudioFile.h"
#include "files/audio/FlacFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

// The length of each generated signal, which the readers must report as the frame count.
constexpr int kFrames = 3000;

// Everything a read through the layer gives: the file's facts and its
// frames, read in blocks of the stream's preferred size.
struct TDecoded {
  int32_t rate = 0, bits = 0, kind = -1, channels = 0;
  int64_t frames = 0, read = 0;
  std::vector<float> left, right;
};

// With targets at 0 the file is read into as many channels as it has. Another number makes the
// stream spread or mix them, which ConversionLayouts uses. There are buffers for two targets at
// most.
TDecoded ReadAll(TAudioFile& file, int targets = 0) {
  TDecoded d;
  d.rate = file.InnermostSampleRate();
  d.bits = file.InnermostBitsPerSample();
  d.kind = file.InnermostSampleFormatKind();
  d.channels = file.InnermostNumChannels();
  d.frames = file.InnermostNumFrames();
  if (targets == 0) targets = d.channels;
  // The filler lies far outside the engine range, so frames that were never read stand out. The
  // right side keeps it when only one target is read.
  d.left.assign(size_t(d.frames), -99999.0f);
  d.right.assign(size_t(d.frames), -99999.0f);
  TAudioStream* stream = file.InnermostStream();
  const int block = stream->PreferredBlockSize();
  TAudioChannels channels(targets);
  while (d.read < d.frames) {
    // The stream writes from the start of each pointer, so the pointers move on with every block.
    channels[0] = d.left.data() + d.read;
    if (targets > 1) channels[1] = d.right.data() + d.read;
    const int want = int(std::min<int64_t>(block, d.frames - d.read));
    const int got = stream->ReadFramesConverted(channels, want);
    d.read += got;
    // A short read ends the loop. Without this a file that states more frames than it gives would
    // be read forever.
    if (got < want) break;
  }
  return d;
}

// The pointer is empty when no reader takes the file, and the error then holds the text to show.
TPtr<TAudioFile> Open(const std::string& path, std::string* error = nullptr) {
  TString text;
  TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), text);
  if (error) *error = text.CString();
  return file;
}

// Writes float channels (engine range) with the layer, in blocks.
void WriteAll(TAudioFile& file, const std::string& path, int rate, TSampleFormatKind kind, int fileChannels,
              const std::vector<std::vector<float>>& sources) {
  // The number of sources may differ from the file's channels; the stream then converts between
  // them.
  file.OpenForWriting(ToPath(path), rate, kind, fileChannels);
  TAudioChannels channels(int(sources.size()));
  for (size_t c = 0; c < sources.size(); ++c) channels[int(c)] = const_cast<float*>(sources[c].data());
  // The first source sets the length, so the others must be at least as long.
  WriteInBlocks(*file.InnermostStream(), channels, int(sources[0].size()));
  // The target is replaced only here; without Close it would keep its old content.
  file.Close();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      // Leaves out "." and ".." and with them any hidden file.
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  // readdir gives no fixed order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

class AudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = VelmoraTest::CurrentTestFolder();
  }
  void RequireTools() {
    if (FindTool("sox").empty() || FindTool("flac").empty()) GTEST_SKIP() << "sox or flac missing";
  }
  std::string mFolder;
};

// ---- reading files made by other programs

struct TSoxFormat {
  const char* name;
  std::vector<std::string> args;
  int bits;
  int kind;
  float step;  // one step of the format in the engine range
};

// The steps serve as tolerances. In a range of 65536 values, 8 bits leave steps of 256 and 24 bits
// steps of 1/256. The last three formats are finer than a float near full scale, so 0.01 allows
// for float rounding instead.
const TSoxFormat kSoxFormats[] = {
    {"u8", {"-e", "unsigned-integer", "-b", "8"}, 8, kUInt8, 256.0f},
    {"s16", {"-e", "signed-integer", "-b", "16"}, 16, kInt16, 1.0f},
    {"s24", {"-e", "signed-integer", "-b", "24"}, 24, kInt24, 1.0f / 256},
    {"s32", {"-e", "signed-integer", "-b", "32"}, 32, kInt32, 0.01f},
    {"f32", {"-e", "floating-point", "-b", "32"}, 32, kFloat32, 0.01f},
    {"f64", {"-e", "floating-point", "-b", "64"}, 64, kFloat64, 0.01f},
};

// Has sox turn the raw float reference into a WAV file of the format.
std::string SoxWav(const std::string& folder, const TSoxFormat& format, int channels, const std::vector<float>& ref) {
  // The raw file is overwritten by each call, while the WAV gets a name of its own from format and
  // channels.
  const std::string raw = folder + "ref.raw";
  const std::string wav = folder + format.name + "-" + std::to_string(channels) + ".wav";
  WriteRawFloats(raw, ref);
  // -D turns off dither, whose random noise could exceed the tolerance of one step.
  std::vector<std::string> argv{"sox", "-D", "-t", "raw", "-r", "48000", "-e", "floating-point", "-b", "32", "-c",
                                std::to_string(channels), raw};
  argv.insert(argv.end(), format.args.begin(), format.args.end());
  argv.push_back(wav);
  EXPECT_EQ(RunTool(argv), 0) << format.name;
  return wav;
}

// The reference is interleaved and runs from -1 to 1, while the decoded samples are in the engine
// range, hence the factor 32768.
void ExpectSamples(const TDecoded& d, const std::vector<float>& ref, int channels, float tolerance,
                   const std::string& what) {
  ASSERT_EQ(d.read, int64_t(ref.size() / channels)) << what;
  // After five bad samples the loop stops, so a wrong format doesn't flood the log.
  int bad = 0;
  for (int64_t i = 0; i < d.read && bad < 5; ++i) {
    for (int c = 0; c < channels; ++c) {
      const float expected = ref[size_t(i) * channels + c] * 32768.0f;
      const float got = c == 0 ? d.left[size_t(i)] : d.right[size_t(i)];
      // Full scale, 1.0, becomes 32768, which integer formats can't hold; 32767 is expected
      // instead. The negated comparison also fails for NaN, which a plain "greater than" would let
      // pass.
      if (!(std::fabs(got - std::min(expected, 32767.0f)) <= tolerance)) {
        ADD_FAILURE() << what << " frame " << i << " channel " << c << ": " << got << " != " << expected;
        ++bad;
      }
    }
  }
}

TEST_F(AudioFileTest, ReadsWavFilesWrittenBySox) {
  RequireTools();
  for (int channels : {1, 2}) {
    const std::vector<float> ref = MakeSignal(kFrames, channels, 7);
    for (const TSoxFormat& format : kSoxFormats) {
      const std::string what = std::string(format.name) + "/" + std::to_string(channels);
      std::string error;
      TPtr<TAudioFile> file = Open(SoxWav(mFolder, format, channels, ref), &error);
      ASSERT_TRUE(file) << what << ": " << error;
      EXPECT_EQ(file->FormatName(), TString(u"WAV"));
      const TDecoded d = ReadAll(*file);
      EXPECT_EQ(d.rate, 48000) << what;
      EXPECT_EQ(d.bits, format.bits) << what;
      EXPECT_EQ(d.kind, format.kind) << what;
      EXPECT_EQ(d.channels, channels) << what;
      EXPECT_EQ(d.frames, kFrames) << what;
      ExpectSamples(d, ref, channels, format.step, what);
    }
  }
}

TEST_F(AudioFileTest, ReadsFlacFilesWrittenByFlac) {
  RequireTools();
  // Only the four integer formats, as FLAC has no floating-point samples.
  const TSoxFormat formats[] = {kSoxFormats[0], kSoxFormats[1], kSoxFormats[2], kSoxFormats[3]};
  for (int channels : {1, 2}) {
    const std::vector<float> ref = MakeSignal(kFrames, channels, 11);
    for (const TSoxFormat& format : formats) {
      const std::string what = std::string(format.name) + "/" + std::to_string(channels);
      const std::string wav = SoxWav(mFolder, format, channels, ref);
      const std::string flac = mFolder + format.name + "-" + std::to_string(channels) + ".FLAC";
      ASSERT_EQ(RunTool({"flac", "-s", "-f", "-o", flac, wav}), 0) << what;
      std::string error;
      TPtr<TAudioFile> file = Open(flac, &error);  // upper-case extension
      ASSERT_TRUE(file) << what << ": " << error;
      EXPECT_EQ(file->FormatName(), TString(u"FLAC"));
      const TDecoded d = ReadAll(*file);
      EXPECT_EQ(d.bits, format.bits) << what;
      // FLAC samples are signed, so the unsigned 8-bit WAV comes back as kInt8 with the same 8
      // bits.
      EXPECT_EQ(d.kind, format.bits == 8 ? kInt8 : format.kind) << what;
      EXPECT_EQ(d.channels, channels) << what;
      EXPECT_EQ(d.frames, kFrames) << what;
      // The same samples as the WAV it was made from.
      const TDecoded w = ReadAll(*Open(wav));
      EXPECT_EQ(d.left, w.left) << what;
      EXPECT_EQ(d.right, w.right) << what;
    }
  }
}

// ---- files written here, checked by the other programs

TEST_F(AudioFileTest, WrittenFilesPassFlacTestAndReadBackInSox) {
  RequireTools();
  struct TCase {
    const char* name;
    bool flac;
    TSampleFormatKind kind;
    float step;
  };
  const TCase cases[] = {
      {"wav-u8", false, kUInt8, 256.0f},   {"wav-s8", false, kInt8, 256.0f},   {"wav-s16", false, kInt16, 1.0f},
      {"wav-s24", false, kInt24, 0.01f},   {"wav-s32", false, kInt32, 0.01f},  {"wav-f32", false, kFloat32, 0.01f},
      {"flac-s8", true, kInt8, 256.0f},    {"flac-s16", true, kInt16, 1.0f},   {"flac-s24", true, kInt24, 0.01f},
      {"flac-s32", true, kInt32, 0.01f},
  };
  for (int channels : {1, 2}) {
    const std::vector<float> ref = MakeSignal(kFrames, channels, 3);
    // The writer wants one array per channel in the engine range, so the signal is split and
    // scaled first.
    std::vector<std::vector<float>> sources(channels, std::vector<float>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
      for (int c = 0; c < channels; ++c) sources[c][i] = ref[size_t(i) * channels + c] * 32768.0f;
    }
    for (const TCase& c : cases) {
      const std::string what = std::string(c.name) + "/" + std::to_string(channels);
      const std::string path = mFolder + c.name + "-" + std::to_string(channels) + (c.flac ? ".flac" : ".wav");
      TPtr<TAudioFile> file = c.flac ? TPtr<TAudioFile>(new TFlacFile()) : TPtr<TAudioFile>(new TWaveFile());
      WriteAll(*file, path, 44100, c.kind, channels, sources);
      if (c.flac) {
        // The flac program decodes the file and checks it against the checksums stored inside,
        // which sox alone might not report.
        EXPECT_EQ(RunTool({"flac", "-t", "-s", path}), 0) << what;
      }
      const std::string raw = mFolder + "back.raw";
      ASSERT_EQ(RunTool({"sox", "-D", path, "-t", "raw", "-e", "floating-point", "-b", "32", raw}), 0) << what;
      const std::vector<float> back = ReadRawFloats(raw);
      ASSERT_EQ(back.size(), ref.size()) << what;
      TDecoded d;
      // Set by hand because ExpectSamples compares it with the length of the reference.
      d.read = kFrames;
      for (int i = 0; i < kFrames; ++i) {
        d.left.push_back(back[size_t(i) * channels] * 32768.0f);
        // In a mono file channels - 1 is 0, so the right side repeats the left; in a stereo file
        // it picks the second sample.
        d.right.push_back(back[size_t(i) * channels + channels - 1] * 32768.0f);
      }
      ExpectSamples(d, ref, channels, c.step, what);
    }
  }
}

// ---- the layer itself

TEST_F(AudioFileTest, ConversionLayouts) {
  // A mono file fills every target alike; a stereo file read into one
  // target gives the mean.
  const std::vector<float> left{100, -200, 300, 32768}, right{-100, 200, 301, -32768};
  TPtr<TAudioFile> mono(new TWaveFile());
  WriteAll(*mono, mFolder + "mono.wav", 22050, kInt16, 1, {left});
  TPtr<TAudioFile> stereo(new TWaveFile());
  WriteAll(*stereo, mFolder + "stereo.wav", 22050, kInt16, 2, {left, right});
  TPtr<TAudioFile> doubled(new TWaveFile());
  // One source into two file channels: the writer must fill both with it.
  WriteAll(*doubled, mFolder + "doubled.wav", 22050, kInt16, 2, {left});

  const TDecoded m = ReadAll(*Open(mFolder + "mono.wav"), 2);
  // +32768 clips to 32767 instead of wrapping around.
  EXPECT_EQ(m.left, (std::vector<float>{100, -200, 300, 32767}));
  EXPECT_EQ(m.right, m.left);
  const TDecoded s = ReadAll(*Open(mFolder + "stereo.wav"), 1);
  // The means: (100 - 100) / 2 = 0, (-200 + 200) / 2 = 0, (300 + 301) / 2 = 300.5. The last is
  // (32767 - 32768) / 2 = -0.5, as the left sample was clipped when written.
  EXPECT_EQ(s.left, (std::vector<float>{0, 0, 300.5f, -0.5f}));
  const TDecoded d = ReadAll(*Open(mFolder + "doubled.wav"), 2);
  EXPECT_EQ(d.left, m.left);
  EXPECT_EQ(d.right, m.left);
}

// Streams over big-endian files (as AIFF has them) swap every word.
TEST_F(AudioFileTest, BigEndianFileStream) {
  // One byte to be skipped, two 16-bit words (0x0102 and 0xFFFE), then two 24-bit words of
  // 0x000100.
  WriteFileBytes(mFolder + "be.raw", {0xAA, 0x01, 0x02, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00});
  TFile file(ToPath(mFolder + "be.raw"));
  file.SetByteOrder(TFile::kBigEndian);
  ASSERT_TRUE(file.Open(TFile::kRead));
  // Starts at byte 1 with 2 frames of 1 channel, so it has to stop before the 24-bit words.
  TPtr<TAudioFileStream> s16(new TAudioFileStream(file, 1, 2, 1, kInt16));
  std::vector<float> out(3, -1.0f);
  TAudioChannels channels(1);
  channels[0] = out.data();
  EXPECT_EQ(s16->ReadFramesConverted(channels, 3), 2);  // no more than its frames
  // 0x0102 is 258 and 0xFFFE is -2. The third value is still the filler, so nothing was written
  // beyond the two frames.
  EXPECT_EQ(out, (std::vector<float>{258, -2, -1}));
  // A second stream over the same open file, starting at byte 5. 0x000100 is 256, which in 24 bits
  // is 256 / 256 = 1 in the engine range.
  TPtr<TAudioFileStream> s24(new TAudioFileStream(file, 5, 2, 1, kInt24));
  EXPECT_EQ(s24->ReadFramesConverted(channels, 2), 2);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
}

TEST_F(AudioFileTest, FactoryPatternsAndRefusals) {
  std::vector<std::string> patterns;
  // The order matters: it is the order the list is compared in, and patterns that appear twice are
  // kept twice.
  for (const TString& pattern : ReadableAudioFileExtensions()) patterns.push_back(pattern.CString(kStringEncodingUtf8));
  // FFmpeg's patterns come last, "*.mp4" and the WAV and AIFF ones again.
  EXPECT_EQ(patterns,
            (std::vector<std::string>{"*.wav", "*.aiff", "*.aif", "*.flac", "*.fla",  "*.ogg", "*.ac3", "*.avi",
                                      "*.wmv", "*.m1v",  "*.m2v", "*.m2a",  "*.m2s",  "*.mpv", "*.mpg", "*.mpeg",
                                      "*.mp4", "*.aac",  "*.aif", "*.aifc", "*.aiff", "*.au",  "*.mp2", "*.mp3",
                                      "*.mp4", "*.mp4a", "*.m4a", "*.snd",  "*.wav",  "*.wma"}));

  WriteFileBytes(mFolder + "note.xyz", {1, 2, 3});
  std::string error;
  // No pattern matches this name, so the general text is reported and not that of a reader.
  EXPECT_FALSE(Open(mFolder + "note.xyz", &error));
  EXPECT_EQ(error, "The specified file is not a valid audio file!");

  EXPECT_FALSE(Open(mFolder + "missing.wav", &error));
  // The WAV reader refuses, then FFmpeg: its text is the one reported.
  EXPECT_EQ(error,
            "FFmpeg Audio: no decoder can handle the given audio file, or decoding failed (Internal Error: 'Failed to "
            "render the graph [fffffffe]').");
  EXPECT_FALSE(Open(mFolder + "missing.flac", &error));
  EXPECT_EQ(error, "Failed to open the file for reading.");

  // A WAV file by another name is no FLAC file, and the reverse.
  TPtr<TAudioFile> wav(new TWaveFile());
  WriteAll(*wav, mFolder + "real.wav", 44100, kInt16, 1, {{1, 2, 3}});
  // The content is a valid WAV file, but the name picks the reader. "*.flac" is listed only once,
  // so the text of the FLAC reader is the one that remains.
  WriteFileBytes(mFolder + "fake.flac", ReadFileBytes(mFolder + "real.wav"));
  EXPECT_FALSE(Open(mFolder + "fake.flac", &error));
  EXPECT_EQ(error, "Failed to open the FLAC file (Failed to read the meta data).");
  TPtr<TAudioFile> upper = Open(mFolder + "real.wav");
  ASSERT_TRUE(upper);
  WriteFileBytes(mFolder + "SONG.WAV", ReadFileBytes(mFolder + "real.wav"));
  // The extension matches in upper case too.
  EXPECT_TRUE(Open(mFolder + "SONG.WAV"));

  // After a failed open the object is closed with an empty path.
  TPtr<TAudioFile> file(new TWaveFile());
  EXPECT_NE(ThrownText([&] { file->OpenForReading(ToPath(mFolder + "missing.wav")); }), "");
  EXPECT_FALSE(file->IsOpen());
  EXPECT_TRUE(file->FilePath().IsEmpty());
}

// A write goes to a temporary file in the same folder and replaces the
// target only when it is closed.
TEST_F(AudioFileTest, FailedWritesLeaveTheOldFile) {
  const std::string path = mFolder + "keep.flac";
  WriteFileBytes(path, {'o', 'l', 'd'});

  TPtr<TAudioFile> refused(new TFlacFile());
  EXPECT_EQ(ThrownText([&] { refused->OpenForWriting(ToPath(path), 44100, kFloat32, 2); }),
            "FLAC only supports 8, 16, 24 or 32 bit integer formats.");
  EXPECT_FALSE(refused->IsOpen());
  // The same object is used again, so a refused opening must leave it ready for another try.
  EXPECT_EQ(ThrownText([&] { refused->OpenForWriting(ToPath(path), 0, kInt16, 2); }),
            "FLAC only supports sample rates 8, 16, 22.05, 24, 32, 44.1, 48 or 96 kHz.");

  for (bool flac : {true, false}) {
    TPtr<TAudioFile> abandoned = flac ? TPtr<TAudioFile>(new TFlacFile()) : TPtr<TAudioFile>(new TWaveFile());
    const std::string target = flac ? path : mFolder + "keep.wav";
    if (!flac) WriteFileBytes(target, {'o', 'l', 'd'});
    abandoned->OpenForWriting(ToPath(target), 44100, kInt16, 1);
    std::vector<float> samples(10000, 1000.0f);
    TAudioChannels channels(1);
    channels[0] = samples.data();
    abandoned->InnermostStream()->WriteFramesConverted(channels, 10000, false);
    // Dropping the last pointer destroys the object, which must remove its temporary file and not
    // finish the write.
    abandoned = nullptr;  // dropped without Close
    EXPECT_EQ(ReadFileBytes(target), (TBytes{'o', 'l', 'd'}));
  }
  // The exact list proves that neither the refused nor the abandoned writes left a temporary file.
  EXPECT_EQ(FolderEntries(mFolder), (std::vector<std::string>{"keep.flac", "keep.wav"}));

  // A folder that doesn't exist: the message names the file asked for.
  TPtr<TAudioFile> wav(new TWaveFile());
  const std::string nowhere = mFolder + "none/x.wav";
  // The text names the target, not the temporary file that actually failed to open.
  EXPECT_EQ(ThrownText([&] { wav->OpenForWriting(ToPath(nowhere), 44100, kInt16, 1); }),
            "Failed to open the file '" + nowhere + "'.");

  // A finished write replaces the old file. Its temporary file is claimed
  // for itself, never taken through a link planted under the next free name.
  const std::string next = TPathBytes(TempFileName(TDirectory(ToPath(mFolder)), ToPath(".tmp"))).CStr();
  const size_t counter = next.rfind('-') + 1;
  // stol stops at the dot, so only the digits after the last dash are counted up.
  const std::string planted = next.substr(0, counter) + std::to_string(std::stol(next.substr(counter)) + 1) + ".tmp";
  ASSERT_EQ(symlink((mFolder + "elsewhere").c_str(), planted.c_str()), 0);
  TPtr<TAudioFile> done(new TFlacFile());
  WriteAll(*done, path, 44100, kInt16, 1, {{1, 2, 3}});
  // The write still succeeds, so the occupied name was passed over and did not end it.
  EXPECT_EQ(ReadAll(*Open(path)).left, (std::vector<float>{1, 2, 3}));
  // Data written through the link would have ended up in this file.
  EXPECT_TRUE(ReadFileBytes(mFolder + "elsewhere").empty());
  // The link has to go before the folder is listed, or it would appear as a third entry.
  unlink(planted.c_str());
  EXPECT_EQ(FolderEntries(mFolder), (std::vector<std::string>{"keep.flac", "keep.wav"}));
}

// A disk that fills up while the file is being finished: every write went
// into the buffer, the bytes fail only at the close. The old file stays and
// no temporary file is left.
TEST_F(AudioFileTest, DiskFullWhileFinishingKeepsTheOldFile) {
  const std::vector<float> samples(100, 1000.0f);
  for (const char* name : {"full.wav", "full.flac"}) {
    const bool flac = std::string(name) == "full.flac";
    // Each call gives a new object, so the probe and the real write share no state.
    const auto make = [flac] { return flac ? TPtr<TAudioFile>(new TFlacFile()) : TPtr<TAudioFile>(new TWaveFile()); };
    const std::string probe = mFolder + "probe-" + name;
    WriteAll(*make(), probe, 44100, kInt16, 1, {samples});
    // The same samples and format give the same size, so the probe tells how large the target
    // would become.
    const size_t size = ReadFileBytes(probe).size();
    std::remove(probe.c_str());

    const std::string target = mFolder + name;
    WriteFileBytes(target, {'o', 'l', 'd'});
    // In a child: files may grow to one byte short of the finished file, and
    // a write beyond fails instead of raising the signal.
    const auto writeOnFullDisk = [&] {
      // By default this signal kills the process when a file grows past its limit. Ignored, it
      // lets the write return an error that the code can report.
      signal(SIGXFSZ, SIG_IGN);
      // One byte short of the finished size, so that only the end of the file fails.
      const rlimit limit{rlim_t(size - 1), rlim_t(size - 1)};
      setrlimit(RLIMIT_FSIZE, &limit);
      TPtr<TAudioFile> file = make();
      const std::string thrown = ThrownText([&] { WriteAll(*file, target, 44100, kInt16, 1, {samples}); });
      // Code 0 means the failure was reported. exit doesn't destroy local objects, so the
      // temporary file must already be gone through the failed Close and not through the
      // destructor.
      std::exit(thrown.empty() ? 1 : 0);
    };
    // The statement runs in a child process, as the size limit and the ignored signal would
    // otherwise stay in force for all later tests.
    EXPECT_EXIT(writeOnFullDisk(), ::testing::ExitedWithCode(0), "") << name;
    EXPECT_EQ(ReadFileBytes(target), (TBytes{'o', 'l', 'd'})) << name;
  }
  EXPECT_EQ(FolderEntries(mFolder), (std::vector<std::string>{"full.flac", "full.wav"}));
}

// Two depths have more than one kind: 8 bits gives the unsigned one and 32 bits the float one.
// Depths without a kind, such as 12 or 0, give kNoSampleFormat.
TEST(SampleFormatKinds, BitDepthsAndTheWavWritersKinds) {
  const struct {
    int32_t bits;
    TSampleFormatKind kind;  // the WAV writer's kind for the depth
  } cases[] = {
      {8, kUInt8},    {16, kInt16},          {24, kInt24},         {32, kFloat32},
      {64, kFloat64}, {12, kNoSampleFormat}, {0, kNoSampleFormat},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SampleFormatKindForBits(c.bits), c.kind) << c.bits;
    // kNoSampleFormat has no depth to lead back to; it reports 8 bits, as checked below.
    if (c.kind != kNoSampleFormat) {
      EXPECT_EQ(SampleFormatKindBits(c.kind), c.bits) << c.bits;
    }
  }
  // Both 32-bit kinds have 32 bits; every kind outside the numbering has 8.
  EXPECT_EQ(SampleFormatKindBits(kInt32), 32);
  EXPECT_EQ(SampleFormatKindBits(kInt8), 8);
  EXPECT_EQ(SampleFormatKindBits(kNoSampleFormat), 8);
  EXPECT_EQ(SampleFormatKindBits(TSampleFormatKind(7)), 8);
}

}  // namespace

}  // namespace velmora
