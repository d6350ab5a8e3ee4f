/*
 * Checks TAifFile against files converted by sox and against AIFF files built byte by byte.
 * MakeAiff turns a TAiffLayout into a file, and each case changes a few fields of the valid
 * default to reach one rule or error of the reader. The conversion of 80-bit sample rates is
 * tested on its own, and opening for writing has to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "files/audio/AifFile.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

using TRate = std::vector<uint8_t>;
// AIFF stores the rate as an 80-bit float: sign and exponent in two bytes, then a 64-bit mantissa
// with an explicit leading one. Here the exponent is 0x400E - 0x3FFF = 15, so the top 16 mantissa
// bits, 0xAC44, are the whole part: 44100.
const TRate kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// The fields of a hand-made AIFF file; the defaults give a valid mono
// 16-bit file of four frames.
struct TAiffLayout {
  std::string mForm = "AIFF";
  uint16_t mChannels = 1;
  // What the COMM chunk claims. It isn't tied to mData, so a case can state more or fewer frames
  // than there are.
  uint32_t mSampleFrames = 4;
  uint16_t mSampleSize = 16;
  TRate mRate = kRate44100;
  std::string mCompression;  // AIFC only
  // The offset field of the SSND chunk; that many filler bytes, up to 64, go before the samples.
  uint32_t mOffset = 0;
  // Four big-endian 16-bit frames, the first 0x0102. The same 8 bytes are two 32-bit frames or one
  // 64-bit frame.
  TBytes mData = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  bool mWithCommon = true;
  bool mWithSound = true;
  // Bytes cut from the end of the COMM chunk (its size stays).
  int mCommonCut = 0;
};

void AppendChunk(TBytes& body, const std::string& id, const TBytes& data) {
  body.insert(body.end(), id.begin(), id.end());
  AppendBigEndian(body, uint32_t(data.size()), 4);
  body.insert(body.end(), data.begin(), data.end());
  // Chunks start at even positions. The pad byte is not counted in the size written above.
  if (data.size() & 1) body.push_back(0);
}

TBytes MakeAiff(const TAiffLayout& layout) {
  TBytes body(layout.mForm.begin(), layout.mForm.end());
  // A chunk without samples or format comes first, so the reader has to step over it to find the
  // others.
  AppendChunk(body, "MARK", {0, 0});
  // The sound data comes last, as its frames reach to the end of the file,
  // unless the COMM chunk is the one cut off by the file's end.
  const auto appendSound = [&] {
    if (layout.mWithSound) {
      TBytes sound;
      // An SSND chunk starts with two 32-bit fields, offset and block size, ahead of the samples.
      AppendBigEndian(sound, layout.mOffset, 4);
      AppendBigEndian(sound, 0, 4);
      // A huge offset is only claimed, not filled.
      sound.insert(sound.end(), std::min<uint32_t>(layout.mOffset, 64), 0xEE);
      sound.insert(sound.end(), layout.mData.begin(), layout.mData.end());
      AppendChunk(body, "SSND", sound);
    }
  };
  // With a cut, COMM has to be the last thing in the file, or the bytes of the next chunk would
  // fill the gap.
  if (layout.mCommonCut > 0) appendSound();
  if (layout.mWithCommon) {
    TBytes common;
    AppendBigEndian(common, layout.mChannels, 2);
    AppendBigEndian(common, layout.mSampleFrames, 4);
    AppendBigEndian(common, layout.mSampleSize, 2);
    common.insert(common.end(), layout.mRate.begin(), layout.mRate.end());
    if (!layout.mCompression.empty()) {
      common.insert(common.end(), layout.mCompression.begin(), layout.mCompression.end());
      // The compression name is a length byte and its letters. COMM then has 18 + 4 + 5 = 27
      // bytes, and AppendChunk pads it.
      common.push_back(4);
      for (char c : std::string("name")) common.push_back(uint8_t(c));
    }
    if (layout.mCommonCut > 0) {
      // The chunk claims its full size but the file ends early.
      body.insert(body.end(), {'C', 'O', 'M', 'M'});
      AppendBigEndian(body, uint32_t(common.size()), 4);
      // A cut of 12 leaves 6 of the 18 bytes, the channels and the frame count. A cut of 2 with a
      // compression leaves its four letters whole and ends inside the name.
      body.insert(body.end(), common.begin(), common.end() - layout.mCommonCut);
    } else {
      AppendChunk(body, "COMM", common);
    }
  }
  if (layout.mCommonCut == 0) appendSound();
  TBytes file = {'F', 'O', 'R', 'M'};
  // The size covers the form type and the chunks, but not these first 8 bytes.
  AppendBigEndian(file, uint32_t(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

class AifFileTest : public ::testing::Test {
 protected:
  void SetUp() override { mFolder = VelmoraTest::MakeTempFolder("aiff") + "/"; }

  std::string Write(const std::string& name, const TBytes& bytes) {
    WriteFileBytes(mFolder + name, bytes);
    return mFolder + name;
  }

  std::string mFolder;
};

TEST_F(AifFileTest, SoxFilesReadLikeTheirWavConversion) {
  if (FindTool("sox").empty()) GTEST_SKIP() << "sox missing";
  struct TCase {
    const char* mName;
    std::vector<std::string> mEncoding;  // sox output options
    int mChannels;
    TSampleFormatKind mKind;
  };
  const TCase cases[] = {
      {"int8", {"-e", "signed-integer", "-b", "8"}, 1, kInt8},
      {"int16", {"-e", "signed-integer", "-b", "16"}, 2, kInt16},
      {"int24", {"-e", "signed-integer", "-b", "24"}, 1, kInt24},
      {"int32", {"-e", "signed-integer", "-b", "32"}, 2, kInt32},
      {"fl32", {"-t", "aifc", "-e", "floating-point", "-b", "32"}, 2, kFloat32},
      {"fl64", {"-t", "aifc", "-e", "floating-point", "-b", "64"}, 1, kFloat64},
  };
  // Not a multiple of the block sizes used below, so the last read is a short one: 5003 = 6 * 777
  // + 341.
  const int frames = 5003;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string raw = mFolder + c.mName + ".raw";
    const std::string aif = mFolder + c.mName + ".aif";
    const std::string wav = mFolder + c.mName + ".wav";
    WriteRawFloats(raw, MakeSignal(frames, c.mChannels, 7));
    std::vector<std::string> make = {
        "sox", "-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", std::to_string(c.mChannels), raw};
    make.insert(make.end(), c.mEncoding.begin(), c.mEncoding.end());
    make.push_back(aif);
    ASSERT_EQ(RunTool(make), 0);
    // The WAV is made from the finished AIFF, not from the raw floats. Any rounding or dither by
    // sox is then in both files, and the samples can be compared for equality.
    ASSERT_EQ(RunTool({"sox", aif, wav}), 0);

    TPtr<TAifFile> file(new TAifFile());
    file->OpenForReading(ToPath(aif));
    EXPECT_EQ(file->FormatName(), TString(u"AIFF"));
    EXPECT_EQ(file->SampleFormatKind(), c.mKind);
    EXPECT_EQ(file->SampleRate(), 44100);
    EXPECT_EQ(file->NumChannels(), c.mChannels);
    EXPECT_EQ(file->NumFrames(), frames);
    EXPECT_EQ(file->LoopMode(), TAudioFile::kLoopOff);
    EXPECT_EQ(file->LoopStart(), -1);

    const std::vector<float> expected = ReadAllConverted(wav);
    ASSERT_EQ(expected.size(), size_t(frames) * c.mChannels);
    EXPECT_EQ(ReadAllConverted(*file->Stream(), 777), expected);
    // The first stream has been read to its end by now; the overview stream must still give the
    // whole signal.
    EXPECT_EQ(ReadAllConverted(*file->OverviewStream(), 4096), expected);
    // Through the factory, as samples are loaded.
    EXPECT_EQ(ReadAllConverted(aif), expected);
    file->Close();
  }
}

// Covers the sign, the fraction and the special exponents. 0x80 behind 0xAC44 is the half in
// 44100.5. An exponent of 0x7FFF is infinite with either mantissa used. The row ending in 1
// expects 1.0, as a double has no room for 2^-63 beside 1.
TEST(AifExtendedFloat, RatesFromEightyBitValues) {
  struct TCase {
    TRate mBytes;
    double mValue;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const TCase cases[] = {
      {kRate44100, 44100.0},
      {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050.0},
      {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000.0},
      {{0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0}, 44100.5},
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1.0},
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}, 1.0 + std::ldexp(1.0, -63)},
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100.0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {{0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, inf},
      {{0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -inf},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExtendedToDouble(c.mBytes.data()), c.mValue) << c.mValue;
}

TEST_F(AifFileTest, HandMadeFiles) {
  struct TCase {
    const char* mName;
    void (*mChange)(TAiffLayout&);
    const char* mError;  // "" when the file opens
    // The facts below count only when the file opens, so the error cases leave them at 0.
    int64_t mFrames = 0;
    int32_t mRate = 0;
    int16_t mFirstSample = 0;
  };
  // The frame count is the smaller of the claim and what the data holds: 100 claimed gives 4, 2
  // claimed gives 2, and 9 bytes give 4 with one left over. The fraction 0xF0 is 0.9375, and
  // 44100.9375 is cut to 44100, not rounded up. The rate beyond 32 bits has exponent 0x401F -
  // 0x3FFF = 32, which makes 2^32.
  const TCase cases[] = {
      {"plain", [](TAiffLayout&) {}, "", 4, 44100, 0x0102},
      {"offset moves the data", [](TAiffLayout& s) { s.mOffset = 6; }, "", 4, 44100, 0x0102},
      {"short sound data", [](TAiffLayout& s) { s.mSampleFrames = 100; }, "", 4, 44100, 0x0102},
      {"fewer frames than data", [](TAiffLayout& s) { s.mSampleFrames = 2; }, "", 2, 44100, 0x0102},
      {"odd data byte dropped", [](TAiffLayout& s) { s.mData.push_back(9); }, "", 4, 44100, 0x0102},
      {"fractional rate truncated", [](TAiffLayout& s) { s.mRate = {0x40, 0x0E, 0xAC, 0x44, 0xF0, 0, 0, 0, 0, 0}; }, "",
       4, 44100, 0x0102},
      {"AIFC fl32", [](TAiffLayout& s) { s.mForm = "AIFC", s.mCompression = "fl32", s.mSampleSize = 32; }, "", 2, 44100,
       0x0102},
      {"AIFC FL64", [](TAiffLayout& s) { s.mForm = "AIFC", s.mCompression = "FL64", s.mSampleSize = 64; }, "", 1, 44100,
       0x0102},
      {"WAVE form", [](TAiffLayout& s) { s.mForm = "WAVE"; }, "This is not a valid AIFF file!"},
      {"no COMM", [](TAiffLayout& s) { s.mWithCommon = false; }, "This is not a valid AIFF file!"},
      {"no SSND", [](TAiffLayout& s) { s.mWithSound = false; }, "This is not a valid AIFF file!"},
      {"no frames", [](TAiffLayout& s) { s.mData.clear(); }, "This is not a valid AIFF file!"},
      {"data start past the end", [](TAiffLayout& s) { s.mOffset = 0x7FFFFFF0u, s.mData.clear(); },
       "This is not a valid AIFF file!"},
      {"six channels", [](TAiffLayout& s) { s.mChannels = 6; }, "Unsupported AIFF file type."},
      {"zero channels", [](TAiffLayout& s) { s.mChannels = 0; }, "Unsupported AIFF file type."},
      {"12 bits", [](TAiffLayout& s) { s.mSampleSize = 12; }, "Unsupported AIFF file type."},
      {"rate 0", [](TAiffLayout& s) { s.mRate = TRate(10, 0); }, "Unsupported AIFF file type."},
      {"rate infinite", [](TAiffLayout& s) { s.mRate = {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}; },
       "Unsupported AIFF file type."},
      {"rate beyond 32 bits", [](TAiffLayout& s) { s.mRate = {0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 0, 0}; },
       "Unsupported AIFF file type."},
      {"negative rate", [](TAiffLayout& s) { s.mRate = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; },
       "Unsupported AIFF file type."},
      {"AIFC NONE", [](TAiffLayout& s) { s.mForm = "AIFC", s.mCompression = "NONE"; },
       "Unsupported compressed AIFC file type."},
      {"AIFC ulaw", [](TAiffLayout& s) { s.mForm = "AIFC", s.mCompression = "ulaw"; },
       "Unsupported compressed AIFC file type."},
      {"COMM cut short", [](TAiffLayout& s) { s.mCommonCut = 12; }, "Unexpected end of file!"},
      {"compression name cut short",
       [](TAiffLayout& s) { s.mForm = "AIFC", s.mCompression = "fl32", s.mSampleSize = 32, s.mCommonCut = 2; },
       "Unexpected end of file!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TAiffLayout layout;
    // The layout is fresh for each case, so no change reaches the next one.
    c.mChange(layout);
    const std::string path = Write("case.aif", MakeAiff(layout));
    TPtr<TAifFile> file(new TAifFile());
    EXPECT_EQ(ThrownText([&] { file->OpenForReading(ToPath(path)); }), c.mError);
    // An empty error text marks a case that opens, so the file must be open exactly then.
    EXPECT_EQ(file->IsOpen(), *c.mError == 0);
    if (!file->IsOpen()) continue;
    EXPECT_EQ(file->NumFrames(), c.mFrames);
    EXPECT_EQ(file->SampleRate(), c.mRate);
    // 100 frames are asked for but at most 8 bytes exist in these cases. A case with more data
    // than 64 bytes needs a larger buffer.
    uint8_t raw[64] = {};
    EXPECT_EQ(file->Stream()->ReadFrames(raw, 100), c.mFrames);
    int16_t first;
    std::memcpy(&first, raw, 2);
    // The value compares in native order, so it also shows that the big-endian words were swapped.
    // It makes no sense for the float formats.
    if (file->SampleFormatKind() == kInt16) {
      EXPECT_EQ(first, c.mFirstSample);
    }
    file->Close();
  }
}

TEST_F(AifFileTest, WritingIsRefused) {
  TPtr<TAifFile> file(new TAifFile());
  // Any text will do; what counts is that the call throws and leaves the file closed.
  EXPECT_NE(ThrownText([&] { file->OpenForWriting(ToPath(mFolder + "out.aif"), 44100, kInt16, 1); }), "");
  EXPECT_FALSE(file->IsOpen());
}

}  // namespace

}  // namespace velmora
