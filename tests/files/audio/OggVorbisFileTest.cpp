/*
 * Compares TOggVorbisFile with two references: sox, which encodes the test files and decodes them
 * again, and libvorbisfile, which gives their length. MakeOgg produces a file, SoxDecode its
 * expected samples, and Read takes the same samples from a stream of the class. The tests cover
 * whole reads, independent main and overview streams, seeking, and input that must be refused. All
 * of them need sox and are skipped without it.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "files/audio/OggVorbisFile.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

using TSamples = std::vector<int16_t>;

class OggVorbisFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so mFolder is not used while unset.
    if (FindTool("sox").empty()) GTEST_SKIP() << "sox missing";
    mFolder = VelmoraTest::MakeTempFolder("ogg") + "/";
  }

  // An Ogg Vorbis file that sox encodes from the test signal.
  std::string MakeOgg(const std::string& name, int rate, int channels, int frames) {
    const std::string raw = mFolder + name + ".raw";
    const std::string ogg = mFolder + name + ".ogg";
    WriteRawFloats(raw, MakeSignal(frames, channels, 3));
    // Raw data has no header, so rate, encoding, width and channels are given ahead of the input
    // name. The output format follows from the .ogg suffix.
    EXPECT_EQ(RunTool({"sox", "-t", "raw", "-r", std::to_string(rate), "-e", "floating-point", "-b", "32", "-c",
                       std::to_string(channels), raw, ogg}),
              0);
    return ogg;
  }

  // sox's own decode of the file: interleaved 16-bit samples.
  TSamples SoxDecode(const std::string& ogg) {
    const std::string raw = ogg + ".s16";
    // Here the options stand before the output name and so describe the result, not the input.
    EXPECT_EQ(RunTool({"sox", ogg, "-t", "raw", "-e", "signed-integer", "-b", "16", raw}), 0);
    const TBytes bytes = ReadFileBytes(raw);
    // Two bytes make one sample; the copy takes them in the byte order of the machine.
    TSamples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  static TSamples Read(TAudioStream& stream, int frames) {
    TSamples samples(size_t(frames) * stream.NumChannels());
    // ReadFrames counts frames and the vector counts samples. Cutting it to what was read makes
    // its size show a short read: 10 stereo frames leave 20 samples.
    samples.resize(size_t(stream.ReadFrames(samples.data(), frames)) * stream.NumChannels());
    return samples;
  }

  // `from` and `frames` count frames, so with two channels Slice(all, 2, 300, 100) takes samples
  // 600 to 799. The range has to lie inside `all`.
  static TSamples Slice(const TSamples& all, int channels, int from, int frames) {
    return TSamples(all.begin() + size_t(from) * channels, all.begin() + size_t(from + frames) * channels);
  }

  std::string mFolder;
};

TEST_F(OggVorbisFileTest, SoxFilesDecodeAsSoxDecodesThem) {
  struct TCase {
    int mRate;
    int mChannels;
  };
  // 11028 is no common rate, so it shows that the rate comes from the file and is not rounded to a
  // usual one.
  for (const TCase c : {TCase{44100, 2}, TCase{48000, 1}, TCase{11025 + 3, 2}}) {
    SCOPED_TRACE(c.mRate);
    const std::string ogg = MakeOgg("rate" + std::to_string(c.mRate), c.mRate, c.mChannels, 20000);
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(ogg.c_str(), &vf), 0);
    // The length is taken from the library directly, as a reference that does not pass through the
    // class under test. Index -1 asks for the whole file.
    const int64_t total = ov_pcm_total(&vf, -1);
    ov_clear(&vf);

    TPtr<TOggVorbisFile> file(new TOggVorbisFile());
    file->OpenForReading(ToPath(ogg));
    EXPECT_EQ(file->FormatName(), TString(u"OGG"));
    EXPECT_EQ(file->SampleRate(), c.mRate);
    EXPECT_EQ(file->NumChannels(), c.mChannels);
    EXPECT_EQ(file->NumFrames(), total);
    EXPECT_EQ(file->BitsPerSample(), 16);
    EXPECT_EQ(file->SampleFormatKind(), kInt16);
    EXPECT_EQ(file->LoopMode(), TAudioFile::kLoopOff);
    EXPECT_EQ(file->Stream()->PreferredBlockSize(), 4096);
    EXPECT_EQ(file->Stream()->NumFrames(), total);

    const TSamples expected = SoxDecode(ogg);
    ASSERT_EQ(int64_t(expected.size()), total * c.mChannels);
    TSamples all;
    for (;;) {
      const TSamples block = Read(*file->Stream(), 4096);
      all.insert(all.end(), block.begin(), block.end());
      // Sizes are in samples, so a full stereo block has 8192. If the length is a multiple of
      // 4096, the next read is empty and ends the loop as well.
      if (block.size() < size_t(4096) * c.mChannels) break;
    }
    EXPECT_EQ(all, expected);
    // The last read asked for more than remained and got what there was.
    EXPECT_EQ(Read(*file->Stream(), 100).size(), 0u);
  }
}

// Each stream has to keep its own position in the file. The main stream is then moved about, and
// each read is checked against the slice of sox's decode that starts at the expected frame.
TEST_F(OggVorbisFileTest, StreamsReadIndependentlyAndReposition) {
  const std::string ogg = MakeOgg("two", 44100, 2, 30000);
  const TSamples expected = SoxDecode(ogg);
  TPtr<TAudioFile> file(new TOggVorbisFile());
  file->OpenForReading(ToPath(ogg));
  TAudioStream& main = *file->Stream();
  TAudioStream& overview = *file->OverviewStream();
  ASSERT_EQ(file->OverviewStream(), &overview);  // made once

  // Interleaved reads of both streams give what each gives alone.
  TSamples mainAll, overviewAll;
  // The steps differ, so the positions drift apart: after eight rounds the main stream is at frame
  // 8000 and the overview at 13600.
  for (int i = 0; i < 8; ++i) {
    const TSamples a = Read(main, 1000);
    const TSamples b = Read(overview, 1700);
    mainAll.insert(mainAll.end(), a.begin(), a.end());
    overviewAll.insert(overviewAll.end(), b.begin(), b.end());
  }
  EXPECT_EQ(mainAll, Slice(expected, 2, 0, 8000));
  EXPECT_EQ(overviewAll, Slice(expected, 2, 0, 13600));

  // Seeks back, forward and to where the last read ended.
  struct TStep {
    int64_t mSeek;  // -1: no seek
    int mFrames;
    int mExpectFrom;
  };
  // Every step depends on where the one before ended. The first reads 300 to 399, so the second,
  // without a seek, goes on at 400. The third ends at 20010, which is just where the fourth seeks
  // to. The last leaves the stream at frame 8.
  const TStep steps[] = {{300, 100, 300}, {-1, 50, 400}, {20000, 10, 20000}, {20010, 10, 20010}, {5, 3, 5}};
  for (const TStep& step : steps) {
    if (step.mSeek >= 0) {
      EXPECT_TRUE(main.Seek(step.mSeek));
    }
    EXPECT_EQ(Read(main, step.mFrames), Slice(expected, 2, step.mExpectFrom, step.mFrames)) << step.mSeek;
  }
  // A seek that fails keeps the position.
  EXPECT_FALSE(main.Seek(file->NumFrames() + 1000));
  EXPECT_FALSE(main.Seek(-1));
  // The last good step read 3 frames from frame 5, so both refused seeks must leave the stream at
  // frame 8.
  EXPECT_EQ(Read(main, 7), Slice(expected, 2, 8, 7));
  // A read past the end keeps the frames there were (not a block of
  // silence in their place).
  const int total = int(file->NumFrames());
  EXPECT_TRUE(main.Seek(total - 10));
  EXPECT_EQ(Read(main, 100), Slice(expected, 2, total - 10, 10));
}

TEST_F(OggVorbisFileTest, Refusals) {
  WriteFileBytes(mFolder + "text.ogg", {'n', 'o', 't', ' ', 'o', 'g', 'g'});
  // A valid Ogg Vorbis file whose six channels are the reason for the refusal.
  const std::string surround = MakeOgg("six", 44100, 6, 1000);
  struct TCase {
    std::string mPath;
    const char* mError;
  };
  const TCase cases[] = {
      {mFolder + "missing.ogg", "Failed to open the file for reading."},
      {mFolder + "text.ogg", "File does not appear to be an OGG bitstream."},
      {surround, "Unsupported file format!"},
  };
  for (const TCase& c : cases) {
    TPtr<TAudioFile> file(new TOggVorbisFile());
    EXPECT_EQ(ThrownText([&] { file->OpenForReading(ToPath(c.mPath)); }), c.mError) << c.mPath;
    // A failed open must leave the object closed and without a stream, so that a caller cannot
    // read from it.
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Stream(), nullptr);
  }
  TPtr<TAudioFile> file(new TOggVorbisFile());
  EXPECT_EQ(ThrownText([&] { file->OpenForWriting(ToPath(mFolder + "out.ogg"), 44100, kInt16, 2); }),
            "Encoding OGG vorbis files is currently not supported.");
}

}  // namespace

}  // namespace velmora
