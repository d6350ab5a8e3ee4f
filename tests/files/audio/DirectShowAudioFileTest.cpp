/*
 * Checks the audio file reader that decodes through FFmpeg against independent results: the WAV
 * reader, the ffmpeg program, or a second instance reading straight through. Each test writes a
 * generated signal as a WAV file in its temporary folder, converts it with sox or ffmpeg in a
 * separate process, and opens the result either directly or through the OpenAudioFile factory.
 * Beyond the sample values, the tests pin down how many decoder seeks a read pattern costs, the
 * exact refusal texts, and that FFmpeg's libraries are loaded only once a file needs them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "foundation/system/SharedLibraries.h"
#include "files/audio/DirectShowAudioFile.h"
#include "files/audio/FfmpegLibrary.h"
#include "files/audio/WaveFile.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

// The factory's refusal text is this opening, the inner reason and kOuterEnd, compared as one
// string so that a change in the wrapping shows too.
const std::string kOuterStart =
    "FFmpeg Audio: no decoder can handle the given audio file, or decoding failed (Internal Error: '";
const std::string kOuterEnd = "').";

class DirectShowAudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so the test body does not run and mFolder stays empty.
    if (FindTool("ffmpeg").empty() || FindTool("sox").empty()) GTEST_SKIP() << "ffmpeg or sox missing";
    // The trailing slash lets Path join folder and name by plain concatenation.
    mFolder = VelmoraTest::MakeTempFolder("ffmpeg") + "/";
  }

  std::string Path(const std::string& name) const { return mFolder + name; }

  // The test signal as a 16-bit stereo WAV file, written by our writer.
  std::string SourceWav(int frames) {
    const std::string raw = Path("source.raw");
    WriteRawFloats(raw, MakeSignal(frames, 2, 11));
    // A raw file has no header, so the options before its name must describe rate, format and
    // channels; the "-b 16" after it applies to the output. The fixed seed makes equal frame
    // counts start from equal samples, and a second call in one test overwrites both files.
    EXPECT_EQ(RunTool({"sox", "-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "2", raw, "-b",
                       "16", Path("source.wav")}),
              0);
    return Path("source.wav");
  }

  std::string Encode(const std::string& source, const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "quiet", "-y", "-i", source};
    // The options go between input and output because ffmpeg applies them to the file that
    // follows. A failed run is reported but does not stop the test, so the returned path may then
    // name no file.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(Path(name));
    EXPECT_EQ(RunTool(argv), 0) << name;
    return Path(name);
  }

  // The ffmpeg program's float decode, interleaved.
  std::vector<float> FfmpegDecode(const std::string& path) {
    const std::string raw = path + ".f32";
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "quiet", "-y", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", raw}), 0);
    return ReadRawFloats(raw);
  }

  std::string mFolder;
};

template <typename T>
std::vector<T> ReadRaw(TAudioStream& stream, int frames) {
  // The buffer is sized in bytes first and then in elements of T: 20000 stereo frames of 24 bits
  // read as uint8_t give 20000 * 2 * 3 = 120000 elements, and 32-bit ones read as float give 20000
  // * 2 * 4 / 4 = 40000. T may therefore be narrower than the sample, which allows a comparison
  // byte by byte.
  std::vector<T> samples(size_t(frames) * stream.NumChannels() * (SampleFormatKindBits(stream.SampleFormatKind()) / 8) /
                         sizeof(T));
  EXPECT_EQ(stream.ReadFrames(samples.data(), frames), frames);
  return samples;
}

std::vector<float> Slice(const std::vector<float>& all, int channels, int64_t from, int frames) {
  // Positions beyond the end of the input keep this zero, so the result has the full requested
  // length. The start is counted in frames: with 2 channels, from = 3 begins at index 6.
  std::vector<float> part(size_t(frames) * channels, 0.0f);
  for (size_t i = 0; i < part.size(); ++i) {
    const size_t at = size_t(from) * channels + i;
    if (at < all.size()) part[i] = all[at];
  }
  return part;
}

float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  // Unequal lengths start at a value far above the tolerances used here, so a missing or extra
  // sample fails the comparison even if the common part matches.
  float most = a.size() == b.size() ? 0.0f : 1e9f;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
  return most;
}

TEST_F(DirectShowAudioFileTest, WavKindsReadAsTheWavReaderReadsThem) {
  // The encoding options make sox write one WAV file per sample kind, and mKind is what the reader
  // must report for it.
  struct TCase {
    const char* mName;
    std::vector<std::string> mEncoding;
    TSampleFormatKind mKind;
  };
  const TCase cases[] = {
      {"u8", {"-b", "8", "-e", "unsigned-integer"}, kUInt8},
      {"s16", {"-b", "16"}, kInt16},
      {"s24", {"-b", "24"}, kInt24},
      {"s32", {"-b", "32", "-e", "signed-integer"}, kInt32},
      {"f32", {"-b", "32", "-e", "floating-point"}, kFloat32},
      {"f64", {"-b", "64", "-e", "floating-point"}, kFloat64},
  };
  const std::string source = SourceWav(20000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<std::string> argv = {"sox", source};
    argv.insert(argv.end(), c.mEncoding.begin(), c.mEncoding.end());
    argv.push_back(Path(std::string(c.mName) + ".wav"));
    ASSERT_EQ(RunTool(argv), 0);
    TPtr<TWaveFile> wav(new TWaveFile());
    wav->OpenForReading(ToPath(argv.back()));
    TPtr<TDirectShowAudioFile> file(new TDirectShowAudioFile());
    file->OpenForReading(ToPath(argv.back()));
    EXPECT_EQ(file->FormatName(), TString(u"DS"));
    EXPECT_EQ(file->SampleFormatKind(), c.mKind);
    EXPECT_EQ(file->BitsPerSample(), SampleFormatKindBits(c.mKind));
    EXPECT_EQ(file->SampleRate(), 44100);
    EXPECT_EQ(file->NumChannels(), 2);
    EXPECT_EQ(file->NumFrames(), 20000);
    EXPECT_EQ(file->Stream()->SampleFormatKind(), c.mKind);
    // Comparing bytes instead of converted values also catches a different sample width, byte
    // order or channel order.
    EXPECT_EQ(ReadRaw<uint8_t>(*file->Stream(), 20000), ReadRaw<uint8_t>(*wav->Stream(), 20000));
  }
}

TEST_F(DirectShowAudioFileTest, CompressedFilesDecodeAsTheFfmpegProgramDoes) {
  const std::string source = SourceWav(3 * 44100);
  // The block is a whole number of codec frames: an MP3 frame holds 1152 samples per channel, and
  // 14 of them make 16128, the largest multiple within 16384; for AAC 16 frames of 1024 make
  // exactly 16384.
  struct TCase {
    const char* mName;
    std::vector<std::string> mOptions;
    int mBlock;
  };
  const TCase cases[] = {
      {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 1152 * 14},
      {"tone.aac", {"-c:a", "aac", "-b:a", "128k"}, 16384},
      {"tone.m4a", {"-c:a", "aac", "-b:a", "128k"}, 16384},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string path = Encode(source, c.mName, c.mOptions);
    // The reference comes from the ffmpeg program, so an error in how the reader drives the
    // libraries cannot hide in both results.
    const std::vector<float> expected = FfmpegDecode(path);
    TString error;
    TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), error);
    ASSERT_TRUE(file) << error.CString(kStringEncodingUtf8);
    EXPECT_EQ(file->FormatName(), TString(u"DS"));
    EXPECT_EQ(file->SampleFormatKind(), kFloat32);
    EXPECT_EQ(file->NumChannels(), 2);
    EXPECT_EQ(file->SampleRate(), 44100);
    EXPECT_EQ(file->Stream()->PreferredBlockSize(), c.mBlock);
    // The frame count comes from the duration: near what decodes (a raw
    // AAC stream's duration is estimated from its bit rate).
    EXPECT_NEAR(double(file->NumFrames()), double(expected.size() / 2), 0.03 * double(expected.size() / 2));
    // The length to read is taken from the reference, since NumFrames may be off by 3 percent,
    // about 3969 frames in 132300.
    const int frames = int(expected.size() / 2);
    // These are the stream's own floats with full scale at 1, not engine floats, so the tolerance
    // needs no factor of 32768.
    EXPECT_LE(MaxDifference(ReadRaw<float>(*file->Stream(), frames), expected), 1e-6f);
  }
}

TEST_F(DirectShowAudioFileTest, TagsAndStrayBytesChangeNoFrame) {
  const std::string source = SourceWav(44100);
  // Without an ID3v2 tag the file begins directly with an MPEG frame, which the check for 0xFF and
  // the insertion after the first frame depend on.
  const std::string plain =
      Encode(source, "plain.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "1", "-id3v2_version", "0"});
  const TBytes bytes = ReadFileBytes(plain);
  ASSERT_GT(bytes.size(), 1000u);
  ASSERT_EQ(bytes[0], 0xFF);
  // The first frame (the encoder's information frame): 128 kbit/s at
  // 44100 Hz with the padding bit.
  const size_t firstFrame = 417 + ((bytes[2] >> 1) & 1);

  // The last byte is the size of what follows the 10-byte header: a frame header of 4 + 4 + 2
  // bytes and 10 bytes of content make 20. If the content changes, both this size and the frame's
  // own must follow.
  TBytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  AppendBigEndian(tagged, 0x54495432, 4);  // "TIT2"
  AppendBigEndian(tagged, 10 - 0, 4);
  // The first two zeros are the frame's flags and end its header. The content is one encoding
  // byte, the 7 characters of the title and 2 closing zeros, which gives the 10 written above.
  tagged.insert(tagged.end(), {0, 0, 0, 'A', ' ', 't', 'i', 't', 'l', 'e', 0, 0});
  tagged.insert(tagged.end(), bytes.begin(), bytes.end());
  TBytes tail = bytes;
  tail.insert(tail.end(), {'T', 'A', 'G'});
  // Three letters and 125 spaces form the 128 bytes of an ID3v1 tag, which sits at the very end of
  // a file.
  tail.resize(tail.size() + 125, ' ');
  TBytes stray = bytes;
  // The extra byte lies between the information frame and the first frame of sound, so the next
  // frame no longer starts where the previous one ends and the decoder has to find it again.
  stray.insert(stray.begin() + long(firstFrame), 0x00);

  TPtr<TDirectShowAudioFile> reference(new TDirectShowAudioFile());
  reference->OpenForReading(ToPath(plain));
  const std::vector<float> expected = ReadRaw<float>(*reference->Stream(), 44100);
  for (const auto& [name, content] : {std::pair{"tagged.mp3", tagged}, {"tail.mp3", tail}, {"stray.mp3", stray}}) {
    SCOPED_TRACE(name);
    WriteFileBytes(Path(name), content);
    TPtr<TDirectShowAudioFile> file(new TDirectShowAudioFile());
    file->OpenForReading(ToPath(Path(name)));
    // Equality is exact: if a tag or stray byte were decoded as sound or cost a frame, the samples
    // would shift.
    EXPECT_EQ(ReadRaw<float>(*file->Stream(), 44100), expected);
  }
}

TEST_F(DirectShowAudioFileTest, ReadsAheadDecodeThroughAndOthersSeek) {
  const std::string source = SourceWav(4 * 44100);
  const std::string mp3 = Encode(source, "long.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
  const std::string ulaw = Path("ulaw.wav");
  ASSERT_EQ(RunTool({"sox", source, "-e", "u-law", ulaw}), 0);
  // The MP3 file is allowed a small difference after a seek, while the 16-bit and u-law files must
  // match the straight read exactly.
  struct TFile {
    std::string mPath;
    float mTolerance;
  };
  for (const TFile& f : {TFile{mp3, 1e-4f}, TFile{source, 0.0f}, TFile{ulaw, 0.0f}}) {
    SCOPED_TRACE(f.mPath);
    TPtr<TDirectShowAudioFile> straight(new TDirectShowAudioFile());
    straight->OpenForReading(ToPath(f.mPath));
    const int total = int(straight->NumFrames());
    TAudioStream& whole = *straight->Stream();
    std::vector<std::vector<float>> all(2, std::vector<float>(size_t(total)));
    TAudioChannels targets(2);
    targets[0] = all[0].data();
    targets[1] = all[1].data();
    // One read over the whole file, with no Seek before it, gives the reference for the slices
    // compared below.
    ASSERT_EQ(whole.ReadFramesConverted(targets, total), total);

    // Each sequence on a fresh file: the reads, then the seeks they took.
    struct TSequence {
      std::vector<int64_t> mStarts;
      int mSeeks;
    };
    // Each read takes 1000 frames, so after the first one the position is 1000. A jump to 40000
    // skips 39000 frames and is still decoded through, while one to 60000 skips 59000 and costs a
    // seek. In the third sequence 5000 is reached without a seek and only the way back to 100
    // counts.
    const TSequence sequences[] = {
        {{0, 500}, 0},           // inside the frame held
        {{0, 40000}, 0},         // decodes through
        {{0, 60000}, 1},         // too far ahead
        {{0, 5000, 100}, 1},     // back before the frame held
        {{0, 60000, 60500}, 1},  // after a seek, inside again
    };
    std::vector<float> left(1000), right(1000);
    TAudioChannels parts(2);
    parts[0] = left.data();
    parts[1] = right.data();
    for (const TSequence& sequence : sequences) {
      // SeekCount adds up over the life of a decoder, so a reused file would carry seeks over from
      // the sequence before.
      TPtr<TDirectShowAudioFile> file(new TDirectShowAudioFile());
      file->OpenForReading(ToPath(f.mPath));
      for (const int64_t start : sequence.mStarts) {
        SCOPED_TRACE(start);
        // A seek on the stream need not become one in the decoder; which ones did shows only in
        // SeekCount after the sequence.
        ASSERT_TRUE(file->Stream()->Seek(start));
        ASSERT_EQ(file->Stream()->ReadFramesConverted(parts, 1000), 1000);
        // The furthest slice ends at 60500 + 1000 = 61500, well within the four seconds of 176400
        // frames.
        const std::vector<float> wantLeft(all[0].begin() + start, all[0].begin() + start + 1000);
        const std::vector<float> wantRight(all[1].begin() + start, all[1].begin() + start + 1000);
        // Engine scale: full scale is 32768.
        EXPECT_LE(MaxDifference(left, wantLeft), f.mTolerance * 32768.0f);
        EXPECT_LE(MaxDifference(right, wantRight), f.mTolerance * 32768.0f);
      }
      EXPECT_EQ(file->Decoder()->SeekCount(), sequence.mSeeks) << sequence.mStarts.back();
    }
  }
}

TEST_F(DirectShowAudioFileTest, OverviewAndReadsPastTheEnd) {
  const std::string source = SourceWav(30000);
  const std::string mp3 = Encode(source, "short.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
  TPtr<TDirectShowAudioFile> file(new TDirectShowAudioFile());
  file->OpenForReading(ToPath(mp3));
  TPtr<TDirectShowAudioFile> alone(new TDirectShowAudioFile());
  alone->OpenForReading(ToPath(mp3));
  // The expected samples come from a second instance, so reading them does not move the position
  // of the file under test.
  const std::vector<float> expected = ReadRaw<float>(*alone->Stream(), 20000);

  TAudioStream* overview = file->OverviewStream();
  ASSERT_NE(overview, nullptr);
  // A second request must return the same stream, not a new one that starts again at frame 0.
  EXPECT_EQ(file->OverviewStream(), overview);
  std::vector<float> main, other;
  // Ten alternating reads of 2000 frames cover the 20000 expected ones. If the two streams shared
  // a position, each would miss the blocks the other took.
  for (int i = 0; i < 10; ++i) {
    const std::vector<float> a = ReadRaw<float>(*file->Stream(), 2000);
    const std::vector<float> b = ReadRaw<float>(*overview, 2000);
    main.insert(main.end(), a.begin(), a.end());
    other.insert(other.end(), b.begin(), b.end());
  }
  EXPECT_EQ(main, expected);
  EXPECT_EQ(other, expected);
  // The main decoder must not have been moved back and forth to serve the overview.
  EXPECT_EQ(file->Decoder()->SeekCount(), 0);

  // Past the end: silence, and the position moves on.
  const int64_t total = file->NumFrames();
  ASSERT_TRUE(file->Stream()->Seek(total + 5));
  // ReadRaw also checks the returned count, so a read past the end must report all 300 frames, 600
  // zeros in stereo. The next read checks that it stays silent from there on.
  const std::vector<float> past = ReadRaw<float>(*file->Stream(), 300);
  EXPECT_EQ(past, std::vector<float>(600, 0.0f));
  EXPECT_EQ(ReadRaw<float>(*file->Stream(), 10), std::vector<float>(20, 0.0f));
  // The main stream of this instance already stands at frame 20000, yet its overview stream must
  // begin at frame 0.
  EXPECT_EQ(Slice(expected, 2, 0, 5), ReadRaw<float>(*alone->OverviewStream(), 5));
}

TEST_F(DirectShowAudioFileTest, RefusalsAndTheFactoryOrder) {
  const std::string source = SourceWav(5000);
  WriteFileBytes(Path("text.mp3"), {'n', 'o', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
  // The generated test picture has no sound, so the container opens but holds no audio stream.
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5", "-t", "1",
                     Path("video.mp4")}),
            0);
  ASSERT_EQ(RunTool({"sox", source, "-c", "5", Path("five.wav")}), 0);
  struct TCase {
    std::string mName;
    std::string mInner;
  };
  // Nothing in this test creates missing.mp3, so that case covers a path that does not exist.
  const TCase cases[] = {
      {"text.mp3", "Failed to render the graph [ffffffea]"},
      {"missing.mp3", "Failed to render the graph [fffffffe]"},
      {"video.mp4", "The given file contains no audio stream."},
      // The WAV reader refuses it first; FFmpeg decodes it, but a sample
      // holds two channels at most.
      {"five.wav", "Sorry, maximum supported sample channel count is 2!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TString error;
    // The factory reports a refusal through an empty pointer and the error text, in contrast to
    // OpenForWriting below, which throws.
    EXPECT_FALSE(OpenAudioFile(ToPath(Path(c.mName)), error));
    EXPECT_EQ(error.CString(kStringEncodingUtf8), kOuterStart + c.mInner + kOuterEnd);
  }

  // Asked for, the first two channels of the same file, on both streams.
  {
    TString error;
    // The file is the one refused above; only the extra argument changes the outcome, so the limit
    // of two channels remains the default.
    TPtr<TAudioFile> five = OpenAudioFile(ToPath(Path("five.wav")), error, TExtraChannels::kDropBeyondTwo);
    ASSERT_TRUE(five) << error.CString(kStringEncodingUtf8);
    EXPECT_EQ(five->FormatName(), TString(u"DS"));
    EXPECT_EQ(five->NumChannels(), 2);
    EXPECT_EQ(five->InnermostStream()->NumChannels(), 2);
    ASSERT_NE(five->OverviewStream(), nullptr);
    EXPECT_EQ(five->OverviewStream()->NumChannels(), 2);
    std::vector<float> left(100, 0.0f), right(100, 0.0f);
    // Only two targets are supplied, which is enough only if the stream itself has been reduced to
    // two channels and not just the count the file reports.
    TAudioChannels channels(2);
    channels[0] = left.data();
    channels[1] = right.data();
    EXPECT_EQ(five->InnermostStream()->ReadFramesConverted(channels, 100), 100);
  }

  // What the WAV reader refuses FFmpeg opens.
  for (const char* encoding : {"u-law", "ima-adpcm"}) {
    const std::string path = Path(std::string(encoding) + ".wav");
    ASSERT_EQ(RunTool({"sox", source, "-e", encoding, path}), 0);
    TString error;
    TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), error);
    ASSERT_TRUE(file) << encoding;
    EXPECT_EQ(file->FormatName(), TString(u"DS"));
    EXPECT_EQ(file->SampleFormatKind(), kInt16);
    // A block-based encoding such as ADPCM need not end exactly on the last source frame, hence
    // the allowance of 10 frames.
    EXPECT_NEAR(double(file->NumFrames()), 5000.0, 10.0);
  }

  TPtr<TAudioFile> writer(new TDirectShowAudioFile());
  EXPECT_EQ(ThrownText([&] { writer->OpenForWriting(ToPath(Path("out.mp3")), 44100, kInt16, 2); }),
            "Encoding DirectShow files is not supported.");
}

// Without one of FFmpeg's libraries a file only FFmpeg reads is refused
// with the library's name and the loader's reason, the module goes on, and
// the same file opens once the library can be loaded again.
TEST_F(DirectShowAudioFileTest, AMissingFfmpegLibraryIsNamedWhenAFileNeedsIt) {
  // The file can be encoded up front because the ffmpeg program runs in its own process and does
  // not depend on what this one can load.
  const std::string mp3 = Encode(SourceWav(4000), "missing.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
  for (const char* library : kFfmpegLibraries) {
    SCOPED_TRACE(library);
    {
      // The refusal ends with this block, and the second attempt below relies on that. From the
      // second library on, the previous round has already opened FFmpeg, so the refusal must take
      // effect even then.
      const TScopedLibraryRefusal refusal(library);
      TString error;
      EXPECT_FALSE(OpenAudioFile(ToPath(mp3), error));
      EXPECT_EQ(error.CString(kStringEncodingUtf8),
                std::string("Reading this file needs ") + library + ", which could not be loaded: " + library +
                    ": cannot open shared object file");
      // With one library refused, the set as a whole must count as not loaded, even if the others
      // could be opened.
      EXPECT_EQ(LoadedFfmpeg(), nullptr);
    }
    TString error;
    TPtr<TAudioFile> file = OpenAudioFile(ToPath(mp3), error);
    ASSERT_TRUE(file) << error.CString(kStringEncodingUtf8);
    EXPECT_EQ(file->FormatName(), TString(u"DS"));
  }
}

}  // namespace

namespace {

// Whether a library whose name holds `name` is mapped into this process.
bool IsMapped(const char* name) {
  // Linux lists a process's mappings here with the path of the mapped file, so a part of the
  // library's name is enough. If the list cannot be read, the result is false.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// FFmpeg is not linked: the first file that needs it opens it, and it
// decodes as it did linked. Checked in a process of its own (the other
// tests here have opened it), which this test starts with the file.
TEST_F(DirectShowAudioFileTest, TheFirstFileThatNeedsFfmpegOpensIt) {
  // The test plays two roles: with the variable set it is the started process that does the
  // checking, otherwise it prepares the file and starts that process.
  if (const char* mp3 = std::getenv("VELMORA_FIRST_FFMPEG_FILE")) {
    // This must come before any file is opened. It can hold only because the filter below leaves
    // this test as the only one in the process.
    EXPECT_FALSE(IsMapped("libavformat"));
    EXPECT_FALSE(IsMapped("libavcodec"));
    TPtr<TDirectShowAudioFile> file(new TDirectShowAudioFile());
    file->OpenForReading(ToPath(mp3));
    EXPECT_TRUE(IsMapped("libavformat"));
    ASSERT_NE(file->Stream(), nullptr);
    const std::vector<float> samples = ReadRaw<float>(*file->Stream(), 4000);
    // The signal's tone reaches 0.7, so a peak of 0.01 or less would mean that the library was
    // loaded but delivered silence.
    float peak = 0.0f;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.01f);
    return;
  }
  // Beside this test's folder, which the started test makes anew.
  const std::string mp3 = VelmoraTest::MakeTempFolder("ffmpeg-first") + "/first.mp3";
  // The source has 8000 frames, twice the 4000 that the started process reads.
  std::filesystem::copy_file(Encode(SourceWav(8000), "first.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}), mp3,
                             std::filesystem::copy_options::overwrite_existing);
  // The link leads to the running test program itself, so it can be started again without knowing
  // its name or folder.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The assignment in front of the command sets the variable for the started process alone. Its
  // error output joins the pipe, so a failure there appears in the message below.
  const std::string command = "VELMORA_FIRST_FFMPEG_FILE='" + mp3 + "' '" + self +
                              "' --gtest_filter=DirectShowAudioFileTest.TheFirstFileThatNeedsFfmpegOpensIt 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) output += line;
    pclose(pipe);
  }
  // The exit status is not enough, since a run in which the test was skipped or filtered out also
  // succeeds; the line must count one passed test. If the process could not be started, the output
  // is empty and the check fails.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace velmora
