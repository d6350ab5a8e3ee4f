#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/ItSampleDecompressor.h"
#include "files/modules/ItSampleCompressor.h"
#include "foundation/files/File.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

using VelmoraTest::CompressItSample16;
using VelmoraTest::CompressItSample8;
using VelmoraTest::ThrownText;
using VelmoraTest::TItBitWriter;

constexpr int kFirstSums = 0x214;
constexpr int kSecondSums = ItSampleDecompressor::kSecondIntegrationVersion;

class ItSampleDecompressorTest : public ::testing::Test {
 protected:
  // The bytes in a file opened for reading at their start.
  TFile& Open(const std::vector<uint8_t>& bytes) {
    const std::string path = mFolder + "data" + std::to_string(++mFileCount) + ".bin";
    EXPECT_TRUE(VelmoraTest::WriteFileBytes(path, bytes));
    mpFile = std::make_unique<TFile>(VelmoraTest::Text(path));
    EXPECT_TRUE(mpFile->Open(TFile::kRead));
    return *mpFile;
  }
  std::vector<int> Decode8(const std::vector<uint8_t>& bytes, size_t count, int version = kFirstSums) {
    std::vector<int8_t> values(count);
    ItSampleDecompressor::Decompress8(Open(bytes), values.data(), int64_t(count), version);
    return {values.begin(), values.end()};
  }
  std::vector<int> Decode16(const std::vector<uint8_t>& bytes, size_t count, int version = kFirstSums) {
    std::vector<int16_t> values(count);
    ItSampleDecompressor::Decompress16(Open(bytes), values.data(), int64_t(count), version);
    return {values.begin(), values.end()};
  }

  std::string mFolder = VelmoraTest::CurrentTestFolder("it-decompress-");
  std::unique_ptr<TFile> mpFile;
  int mFileCount = 0;
};

TEST_F(ItSampleDecompressorTest, WidthChangesOfEveryKind) {
  // 8-bit: at width 9 the marked value 0x105 goes to width 6 ((0x105 + 1)
  // as a byte), where 6 bits then carry signed deltas.
  EXPECT_EQ(Decode8(TItBitWriter().Write(0x105, 9).Write(5, 6).Write(0x3F, 6).Block(), 2), (std::vector{5, 4}));
  // Down to width 3 (0x102), where 4 (its top bit alone) is a short change:
  // 3 bits of 2 give n = 3, not below 3, so the width becomes 4.
  EXPECT_EQ(Decode8(TItBitWriter().Write(0x102, 9).Write(4, 3).Write(2, 3).Write(7, 4).Write(0xF, 4).Block(), 2),
            (std::vector{7, 6}));
  // Width 8: the border values 0x7C..0x83 change the width (0x7B + 1 goes
  // to 1, 0x7B + 8 to 9); 0x7B and 0x84 are deltas.
  EXPECT_EQ(Decode8(TItBitWriter()
                        .Write(0x107, 9)
                        .Write(0x7B, 8)
                        .Write(0x84, 8)
                        .Write(0x7C, 8)
                        .Write(0, 1)
                        .Write(1, 1)
                        .Write(7, 3)
                        .Write(0x7F, 9)
                        .Block(),
                    4),
            (std::vector{0x7B, -1, -1, 0x7E}));
  // 16-bit: the mark is bit 16; width 7 takes 0x38..0x47 as changes, short
  // changes read 4 bits.
  EXPECT_EQ(Decode16(TItBitWriter()
                         .Write(0x10006, 17)
                         .Write(0x37, 7)
                         .Write(0x37 + 4, 7)
                         .Write(5, 4)
                         .Write(8, 4)
                         .Write(15, 4)
                         .Write(0xFFFF, 17)
                         .Block(),
                     3),
            (std::vector{0x37, 0x3C, 0x3B}));
}

TEST_F(ItSampleDecompressorTest, VersionChoosesFirstOrSecondSums) {
  const std::vector<uint8_t> block = TItBitWriter().Write(0x103, 9).Write(1, 4).Write(1, 4).Write(2, 4).Block();
  EXPECT_EQ(Decode8(block, 3, kFirstSums), (std::vector{1, 2, 4}));
  EXPECT_EQ(Decode8(block, 3, kSecondSums), (std::vector{1, 3, 7}));
  EXPECT_EQ(Decode8(block, 3, 0x216), (std::vector{1, 2, 4}));
  const std::vector<uint8_t> wide = TItBitWriter().Write(0x7FFF, 17).Write(1, 17).Block();
  EXPECT_EQ(Decode16(wide, 2, kFirstSums), (std::vector{0x7FFF, -0x8000}));
  EXPECT_EQ(Decode16(wide, 2, kSecondSums), (std::vector{0x7FFF, -1}));
}

TEST_F(ItSampleDecompressorTest, BlocksEndWhereTheSampleEnds) {
  // The first block holds four values of which the sample needs two; the
  // rest is skipped and the next sample starts at the following block, with
  // its sums and width reset.
  const std::vector<uint8_t> first = TItBitWriter().Write(10, 9).Write(1, 9).Write(2, 9).Write(3, 9).Block();
  const std::vector<uint8_t> second = TItBitWriter().Write(0x103, 9).Write(3, 4).Block();
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  TFile& file = Open(both);
  int8_t values[2] = {};
  ItSampleDecompressor::Decompress8(file, values, 2, kFirstSums);
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[1], 11);
  EXPECT_EQ(file.Position(), int64_t(first.size()));
  ItSampleDecompressor::Decompress8(file, values, 1, kFirstSums);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(file.Position(), int64_t(first.size() + second.size()));
}

TEST_F(ItSampleDecompressorTest, BrokenDataIsRefused) {
  const std::string kEnd = "Unexpected end of file!";
  struct TCase {
    const char* mWhat;
    std::vector<uint8_t> mBytes;
    bool mSixteenBit;
    std::string mError;
  };
  std::vector<uint8_t> claimsMore = TItBitWriter().Write(1, 9).Block();
  claimsMore[0] = 9;
  const std::vector<TCase> cases = {
      {"no block", {}, false, kEnd},
      {"half a byte count", {4}, false, kEnd},
      {"fewer bytes than counted", claimsMore, false, kEnd},
      // Two bytes hold one 9-bit value; the second would come from behind
      // the block.
      {"values beyond the block", TItBitWriter().Write(1, 9).Write(1, 7).Block(), false, kEnd},
      {"an empty block", TItBitWriter().Block(), true, kEnd},
      {"8-bit width 10", TItBitWriter().Write(0x109, 9).Write(0, 16).Block(), false,
       "Error while decompressing a sample!"},
      {"8-bit width 0", TItBitWriter().Write(0x1FF, 9).Write(0, 16).Block(), false,
       "Error while decompressing a sample!"},
      {"16-bit width 18", TItBitWriter().Write(0x10011, 17).Write(0, 24).Block(), true,
       "Error while decompressing a sample (illegal width)!"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    EXPECT_EQ(ThrownText([&] { test.mSixteenBit ? Decode16(test.mBytes, 2) : Decode8(test.mBytes, 2); }), test.mError);
  }
}

TEST_F(ItSampleDecompressorTest, SignalsRoundTripThroughTheCompressor) {
  std::mt19937 random(1234);
  // A walk of small and large steps, so that the width changes often, then
  // noise over the whole range; longer than one block.
  const auto signal = [&random](size_t count, int range) {
    std::vector<int> values(count);
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const int step = i % 3000 < 2000 ? 1 << (i / 500 % 7) : range;
      value = i % 3000 < 2000 ? std::clamp(value + int(random() % (2 * step + 1)) - step, -range, range - 1)
                              : int(random() % (2 * range)) - range;
      values[i] = value;
    }
    return values;
  };
  for (const int version : {kFirstSums, kSecondSums}) {
    SCOPED_TRACE(version);
    const std::vector<int> eight = signal(0x8000 + 4321, 128);
    const std::vector<int8_t> eightValues(eight.begin(), eight.end());
    EXPECT_EQ(Decode8(CompressItSample8(eightValues, version == kSecondSums), eight.size(), version), eight);
    const std::vector<int> sixteen = signal(2 * 0x4000 + 77, 32768);
    const std::vector<int16_t> sixteenValues(sixteen.begin(), sixteen.end());
    EXPECT_EQ(Decode16(CompressItSample16(sixteenValues, version == kSecondSums), sixteen.size(), version), sixteen);
  }
}

}  // namespace velmora
