/*
 * Builds small RIFF-style files byte by byte, opens them through TRiffFile and checks the chunk
 * list, the main header and the error texts that come out. Expected chunks are written as one
 * string of id, data position and size, so a wrong step in the walk also shows in the entries
 * after it. Two small subclasses supply what a format adds: the main id for new files and the form
 * types that carry no size. Reading goes Open, ReadChunkList, then the queries; writing goes Open,
 * the content, then Close, which fills in the main size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/formats/Riff.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::ThrownText;

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Built by count, because appending the literal "\0" to a std::string adds nothing: the copy stops
// at the terminator.
const std::string kPad(1, '\0');

// Lowest byte first, so Le32(12) is 0C 00 00 00. The braced list keeps the zero bytes as
// characters.
std::string Le32(uint32_t v) {
  return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF),
                     (char)(v >> 24)};
}
std::string Be32(uint32_t v) {
  return std::string{(char)(v >> 24), (char)((v >> 16) & 0xFF), (char)((v >> 8) & 0xFF),
                     (char)(v & 0xFF)};
}

class TTestWaveFile : public TRiffFile {
 public:
  TTestWaveFile() : TRiffFile(MakeFourCharCode(TString(u"RIFF"))) {}
  // Decides how far the walk moves on: 4 bytes after a form type, otherwise past the 8-byte
  // header, the data and a pad byte if the size is odd.
  bool IsFormType(const TString& id) const override { return id == TString(u"WAVE"); }
};

class TTestAiffFile : public TRiffFile {
 public:
  TTestAiffFile() : TRiffFile(MakeFourCharCode(TString(u"FORM"))) {}
  bool IsFormType(const TString& id) const override {
    return id == TString(u"AIFF") || id == TString(u"AIFC");
  }
};

class RiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = VelmoraTest::CurrentTestFolder("riff-");
  }

  TString WriteFixture(const std::string& name, const std::string& bytes) {
    const std::string path = mFolder + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return Text(path);
  }

  std::string ReadBytes(const TString& path) { return VelmoraTest::ReadFileText(Utf8(path)); }

  // "id@dataPosition:size" of each listed chunk, joined by blanks.
  static std::string Listing(const TRiffFile& file) {
    std::string text;
    for (const TPtr<TRiffChunkHeaderInfo>& chunk : file.Chunks()) {
      if (!text.empty()) text += ' ';
      text += Utf8(chunk->IdString()) + "@" + std::to_string(chunk->DataPosition()) + ":" +
              std::to_string(chunk->Size());
    }
    return text;
  }

  std::string mFolder;
};

TEST(FourCharCodeTest, PadsWithBlanksAndKeepsMemoryOrder) {
  struct Case {
    const char16_t* text;
    const char* bytes;
  } cases[] = {{u"data", "data"}, {u"fmt", "fmt "}, {u"", "    "}, {u"LISTING", "LIST"}, {u"a", "a   "}};
  for (const Case& c : cases) {
    // Compared as raw memory, so the result must not depend on the byte order of the machine.
    // Short texts are filled with blanks, longer ones cut after four characters.
    const TFourCharCode code = MakeFourCharCode(TString(c.text));
    EXPECT_EQ(std::memcmp(&code, c.bytes, 4), 0) << c.bytes;
  }
}

TEST_F(RiffTest, ListsTopLevelChunksInFileOrder) {
  // The size 12 covers the list type "INFO" and the 8-byte header of the empty "ISFT" chunk
  // inside.
  const std::string list = "LIST" + Le32(12) + "INFO" + "ISFT" + Le32(0);
  const std::string bytes = "RIFF" + Le32(0) + "WAVE" +          //
                            "fmt " + Le32(4) + "abcd" +          // 12
                            "odd " + Le32(3) + "xyz" + kPad +    // 24: one pad byte
                            "data" + Le32(2) + "12" +            // 36
                            list +                               // 46
                            "data" + Le32(1) + "Z" + kPad +      // 66
                            "tail" + Le32(0);                    // 76: ends exactly at the end
  TTestWaveFile file;
  file.Open(WriteFixture("a.wav", bytes), TFile::kRead, TFile::kLittleEndian);
  file.ReadChunkList();
  // The form type is read like a chunk header at 8, so its "size" is really the next id: "fmt " as
  // a little-endian number is 0x20746D66, or 544501094. The walk then goes on at 12, not at 16.
  // "tail" is missing because its header ends exactly where the file ends.
  EXPECT_EQ(Listing(file), "WAVE@16:544501094 fmt @20:4 odd @32:3 data@44:2 LIST@54:12 data@74:1");
  // Two chunks have this id; the first in file order wins.
  EXPECT_EQ(file.FindChunk(TString(u"data"))->DataPosition(), 44);
  EXPECT_EQ(file.FindChunk(TString(u"ISFT")), nullptr);  // inside the list chunk
  EXPECT_EQ(file.FindChunk(TString(u"tail")), nullptr);
  EXPECT_EQ(file.MainSize(), 0u);
  file.Close();
  EXPECT_EQ(Listing(file).substr(0, 4), "WAVE");  // the list stays
}

TEST_F(RiffTest, ReadsBigEndianFormFiles) {
  const std::string bytes = std::string("FORM") + Be32(30) + "AIFF" + "COMM" + Be32(3) + "abc" +
                            kPad + "SSND" + Be32(2) + "xy" + "MARK" + Be32(0);
  TTestAiffFile file;
  file.Open(WriteFixture("a.aif", bytes), TFile::kRead, TFile::kBigEndian);
  EXPECT_EQ(file.MainSize(), 30u);
  file.ReadChunkList();
  // The first entry is cut off, since its size is just the letters "COMM" read as a number. COMM
  // has 3 bytes at 20 plus a pad byte, which puts the SSND header at 24 and its data at 32.
  EXPECT_EQ(Listing(file).substr(Listing(file).find(' ') + 1), "COMM@20:3 SSND@32:2");
}

TEST_F(RiffTest, OpeningForReadingTakesTheFilesOwnMainHeader) {
  TTestWaveFile file;
  file.Open(WriteFixture("rifx.wav", "RIFX" + Le32(77) + "WAVE"), TFile::kRead,
            TFile::kLittleEndian);
  const TFourCharCode rifx = MakeFourCharCode(TString(u"RIFX"));
  // The id found in the file replaces the "RIFF" given to the constructor.
  EXPECT_EQ(file.MainId(), rifx);
  EXPECT_EQ(file.MainSize(), 77u);
  EXPECT_EQ(file.File().Position(), 8);
  // Only the form type is left: the first header read runs out of data.
  file.ReadChunkList();
  EXPECT_EQ(Listing(file), "");
}

TEST_F(RiffTest, DamagedSizesEndTheWalk) {
  // In "wrap", 20 + 0xFFFFFFF8 cut to 32 bits is 12, the position of the same "fmt " header, so a
  // walk with 32-bit positions would not end. In "past" the chunk is listed with the size it
  // claims, but "more" is not reached.
  struct Case {
    const char* name;
    std::string bytes;
    const char* listing;
  } cases[] = {
      // A size that would wrap a 32-bit position, and one past the end.
      {"wrap", "RIFF" + Le32(0) + "WAVE" + "fmt " + Le32(0xFFFFFFF8u) + "abcdefgh" + "data" +
                   Le32(0),
       "WAVE@16:544501094 fmt @20:4294967288"},
      {"past", "RIFF" + Le32(0) + "WAVE" + "data" + Le32(1000) + "abcdefgh" + "more" + Le32(0),
       "WAVE@16:1635017060 data@20:1000"},
      // Too little left for another header.
      {"end", "RIFF" + Le32(0) + "WAVE" + "fmt " + Le32(2) + "ab" + "da",
       "WAVE@16:544501094 fmt @20:2"},
      // Form types over and over still move on by 4 bytes each.
      {"forms", "RIFF" + Le32(0) + "WAVEWAVEWAVEWAVE",
       "WAVE@16:1163280727 WAVE@20:1163280727 WAVE@24:1163280727"},
  };
  for (const Case& c : cases) {
    TTestWaveFile file;
    file.Open(WriteFixture(c.name, c.bytes), TFile::kRead, TFile::kLittleEndian);
    file.ReadChunkList();
    EXPECT_EQ(Listing(file), c.listing) << c.name;
  }
}

TEST_F(RiffTest, WritingPatchesTheMainSizeInTheFilesByteOrder) {
  TTestWaveFile wave;
  TTestAiffFile aiff;
  struct Case {
    TRiffFile* file;
    const char* formType;
    int32_t order;
    std::string head;
  } cases[] = {
      {&wave, "WAVE", TFile::kLittleEndian, "RIFF" + Le32(18)},
      {&aiff, "AIFF", TFile::kBigEndian, "FORM" + Be32(18)},
  };
  for (const Case& c : cases) {
    const TString path = Text(mFolder + "written");
    TFile& out = c.file->Open(path, TFile::kWrite, c.order);
    // Open has already written the 8-byte main header, so the content starts right behind it.
    EXPECT_EQ(out.Position(), 8);
    out.WriteByteArray(c.formType, 4);
    TRiffChunkHeader header;
    // The id is copied as bytes and keeps its order in both formats; the size below is a number
    // and follows the byte order of the file.
    std::memcpy(header.mId, "data", 4);
    header.mSize = 6;
    WriteRiffChunkHeader(header, out);
    out.WriteByteArray("123456", 6);
    c.file->Close();
    EXPECT_FALSE(c.file->File().IsOpen());

    const std::string bytes = ReadBytes(path);
    // The 8-byte main header, 4 for the form type, 8 for the chunk header and 6 of data. The main
    // size leaves out its own header: 26 - 8 = 18.
    ASSERT_EQ(bytes.size(), 26u);
    // The construction id, then the size patched by Close.
    EXPECT_EQ(bytes.substr(0, 8), c.head);
    EXPECT_EQ(bytes.substr(16, 4), c.order == TFile::kBigEndian ? Be32(6) : Le32(6));

    // Read back through the same object.
    c.file->Open(path, TFile::kRead, c.order);
    c.file->ReadChunkList();
    // Starts at the first blank to skip the form type, whose size is the id "data" read as a
    // number and differs between the byte orders.
    EXPECT_EQ(Listing(*c.file).substr(Listing(*c.file).find(' ')), " data@20:6");
    c.file->Close();
  }
}

// A written file whose bytes can't reach the disk is no finished file.
TEST_F(RiffTest, CloseReportsBytesThatNeverReachedTheDisk) {
  TTestWaveFile file;
  // On Linux, writes to this device fail for lack of space. The error appears once the buffer is
  // flushed, here in Close, which must release the file even though it throws.
  TFile& full = file.Open(TString(u"/dev/full"), TFile::kWrite, TFile::kLittleEndian);
  full.WriteByteArray("WAVE", 4);  // still buffered
  EXPECT_EQ(ThrownText([&] { file.Close(); }), "Failed to flush the file to disk. Probably the disk is full.");
  EXPECT_FALSE(file.File().IsOpen());
}

TEST_F(RiffTest, OtherModesNeitherReadNorWriteTheHeader) {
  const TString path = WriteFixture("append.wav", "RIFF" + Le32(4) + "WAVE");
  TTestWaveFile file;
  // Appending starts behind the existing bytes, and Close must not patch the size: it stays 4
  // although 8 bytes now follow it.
  TFile& out = file.Open(path, TFile::kAppend, TFile::kLittleEndian);
  out.WriteByteArray("junk", 4);
  file.Close();
  EXPECT_EQ(ReadBytes(path), "RIFF" + Le32(4) + "WAVEjunk");  // size kept
}

TEST_F(RiffTest, OpenFailuresNameThePath) {
  const TString missing = Text(mFolder + "missing.wav");
  TTestWaveFile file;
  EXPECT_EQ(ThrownText([&] { file.Open(missing, TFile::kRead, TFile::kLittleEndian); }),
            "Failed to open the file '" + Utf8(missing) + "'.");
  EXPECT_EQ(ThrownText([&] { file.OpenForOverview(missing, TFile::kLittleEndian); }),
            "Failed to open the file '" + Utf8(missing) + "' for the overview.");
  // The overview is a second handle next to the main file.
  const TString path = WriteFixture("o.wav", "RIFF" + Le32(4) + "WAVE");
  file.Open(path, TFile::kRead, TFile::kLittleEndian);
  TFile& overview = file.OpenForOverview(path, TFile::kLittleEndian);
  EXPECT_TRUE(overview.IsOpen());
  EXPECT_TRUE(file.File().IsOpen());
  file.Close();
  // The reference stays usable after Close, which closes the overview handle together with the
  // main one.
  EXPECT_FALSE(overview.IsOpen());
}

TEST(RiffChunkHeaderTest, TruncatedHeaderThrows) {
  const std::string folder = VelmoraTest::MakeTempFolder("riff-header");
  // Three of the eight header bytes, so already the id is incomplete. Read directly, such a header
  // throws, whereas ReadChunkList simply ends its walk.
  std::ofstream(folder + "/h", std::ios::binary) << "dat";
  TFile file(Text(folder + "/h"));
  ASSERT_TRUE(file.Open(TFile::kRead));
  TRiffChunkHeader header;
  EXPECT_EQ(ThrownText([&] { ReadRiffChunkHeader(header, file); }), "Unexpected end of file!");
}

TEST(RiffChunkHeaderTest, IdBytesAreSignExtended) {
  const std::string folder = VelmoraTest::MakeTempFolder("riff-id");
  std::ofstream(folder + "/h", std::ios::binary) << "ab\xE9z" << Le32(5);
  TFile file(Text(folder + "/h"));
  ASSERT_TRUE(file.Open(TFile::kRead));
  TPtr<TRiffChunkHeaderInfo> chunk(new TRiffChunkHeaderInfo());
  chunk->Read(file);
  const TString id = chunk->IdString();
  ASSERT_EQ(id.Length(), 4);
  // The byte 0xE9 is -23 as a signed char and widens to 0xFFE9, not to 0x00E9. Code that compares
  // ids with bytes above 127 has to expect this.
  EXPECT_EQ(id.CharAt(2), 0xFFE9);
  EXPECT_EQ(chunk->Size(), 5u);
  // The position right after the header: 4 bytes of id and 4 of size.
  EXPECT_EQ(chunk->DataPosition(), 8);
}

}  // namespace

}  // namespace velmora
