// Damaged archives, made by hand: each failure has its text, nothing is
// read past the sizes the archive states, and the archive stays usable.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZipTestTools.h"
#include "files/archive/ZipArchive.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace ZipTest;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

// The cases below rely on these 3000 bytes: 2999 and 3100 are the wrong sizes they state for it.
const TBytes kData = MakeContent(3000, 11);

// Entry 0 is the one a case damages, entry 1 stays good.
TFixture TwoEntries(uint16_t method, bool descriptor = false) {
  // The name has 21 characters, a number the "deflated data damaged" case uses to find where the
  // data starts.
  TFixtureEntry target{"SampleData/target.bin", kData, method};
  target.mDescriptor = descriptor;
  return MakeArchive({target, {"good.txt", {'g', 'o', 'o', 'd'}, 0}});
}

// Both headers of entry 0 get the value.
void PutBoth(TFixture& f, size_t localField, size_t centralField, uint32_t value, int width) {
  // Writing the same value twice keeps the local and central header in agreement. A difference
  // alone already fails with "Invalid Zip file!", as "local size differs" shows, so the damage
  // would never be met where the case wants it.
  PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + localField, value, width);
  PutLittleEndian(f.mBytes, f.mCentralHeaders[0] + centralField, value, width);
}

class ZipBadInputTest : public TZipTestCase {};

// Damage to the end record or the central directory is found while opening. Open then throws
// instead of returning false, and the object has to look as if it had never been opened.
TEST_F(ZipBadInputTest, ArchivesThatDoNotOpen) {
  struct TCase {
    const char* name;
    std::function<TBytes()> make;
    std::string thrown;
  };
  const TCase cases[] = {
      {"empty file", [] { return TBytes(); }, "Zip file location not found!"},
      {"three bytes", [] { return TBytes{0x50, 0x4B, 0x05}; }, "Zip file location not found!"},
      {"no end record", [] { return TBytes(1000, 'a'); }, "Zip file location not found!"},
      {"end record beyond the search",
       [] {
         TBytes bytes = TwoEntries(8).mBytes;
         // A zip comment has at most 65535 bytes and the end record 22, so a valid record starts
         // no more than 65557 bytes before the end. With 65536 zeros behind it, this one starts at
         // least 65558 before it.
         bytes.resize(bytes.size() + 65536, 0);
         return bytes;
       },
       "Zip file location not found!"},
      {"comment past the end",
       [] {
         TFixture f = TwoEntries(8);
         // The record now claims ten bytes of comment that don't follow it.
         PutLittleEndian(f.mBytes, f.mEndRecord + kEndCommentLength, 10, 2);
         return f.mBytes;
       },
       "Unexpected end of file!"},
      {"entries without a directory",
       [] {
         TFixture f = TwoEntries(8);
         // Two entries are still counted, but their directory is said to take no bytes.
         PutLittleEndian(f.mBytes, f.mEndRecord + kEndDirectorySize, 0, 4);
         return f.mBytes;
       },
       "Invalid Zip file!"},
      {"a directory without entries",
       [] {
         TFixture f = TwoEntries(8);
         // The reverse: the directory has its size, but no entry is counted.
         PutLittleEndian(f.mBytes, f.mEndRecord + kEndTotalEntries, 0, 2);
         return f.mBytes;
       },
       "Invalid Zip file!"},
      {"more entries than headers",
       [] {
         TFixture f = TwoEntries(8);
         // Only two headers exist. The third is reported as the end of the file, not as a wrong
         // signature.
         PutLittleEndian(f.mBytes, f.mEndRecord + kEndTotalEntries, 3, 2);
         return f.mBytes;
       },
       "Unexpected end of file!"},
      {"central header signature",
       [] {
         TFixture f = TwoEntries(8);
         // The header of the good entry is hit here: one bad central header fails the whole
         // opening, not just its entry.
         f.mBytes[f.mCentralHeaders[1]] = 'X';
         return f.mBytes;
       },
       "Invalid Zip file!"},
      {"central name past the end",
       [] {
         TFixture f = TwoEntries(8);
         // 60000 still fits the 16-bit field but is far more than the small archive holds.
         PutLittleEndian(f.mBytes, f.mCentralHeaders[1] + kCentralNameLength, 60000, 2);
         return f.mBytes;
       },
       "Unexpected end of file!"},
      {"directory larger than the file",
       [] {
         TFixture f = TwoEntries(8);
         // The largest positive 32-bit value. It fails at the seek and so has a text of its own,
         // unlike the sizes above.
         PutLittleEndian(f.mBytes, f.mEndRecord + kEndDirectorySize, 0x7FFFFFFF, 4);
         return f.mBytes;
       },
       "Error while seeking the Zip file!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so the archive object must be made after this line.
    WriteFile("bad.zip", c.make());
    TZipArchive zip(TPath("bad.zip"));
    EXPECT_EQ(ThrownText([&] { zip.Open(TZipArchive::kOpenForReading); }), c.thrown);
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.EntryCount(), 0);
    // Close after a failed Open must not throw, or the test would fail here.
    zip.Close();
  }
}

// These archives open with both entries, as the central directory is still readable. The damage is
// met only when entry 0 itself is read, and it must not affect entry 1.
TEST_F(ZipBadInputTest, EntriesThatFailWhenRead) {
  struct TCase {
    const char* name;
    std::function<TFixture()> make;
    std::string thrown;
  };
  const TCase cases[] = {
      {"local signature",
       [] {
         TFixture f = TwoEntries(8);
         // The archive still opens with this, so local headers are not checked until their entry
         // is read.
         f.mBytes[f.mLocalHeaders[0]] = 'X';
         return f;
       },
       "Invalid Zip file!"},
      {"local flag differs",
       [] {
         TFixture f = TwoEntries(8);
         // Only the local flags change, so the two headers of the entry contradict each other.
         PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + kLocalFlag, 2, 2);
         return f;
       },
       "Invalid Zip file!"},
      {"local size differs",
       [] {
         TFixture f = TwoEntries(0);
         // One byte less than the 3000 in the central header. The entry is stored, so no inflater
         // could fail first.
         PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + kLocalUncompressedSize, 2999, 4);
         return f;
       },
       "Invalid Zip file!"},
      // As the zip program writes when it streams into a pipe.
      {"descriptor flag with local sizes",
       [] {
         TFixture f = TwoEntries(8, true);
         // 3000 is the true size, yet the entry is refused: with the descriptor flag set, a size
         // filled in here counts as a contradiction.
         PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + kLocalUncompressedSize, 3000, 4);
         return f;
       },
       "Invalid Zip file!"},
      {"unknown method",
       [] {
         TFixture f = TwoEntries(8);
         // Both headers name method 12, so it is the method that is refused and not a difference
         // between them.
         PutBoth(f, kLocalMethod, kCentralMethod, 12, 2);
         return f;
       },
       "Invalid Zip file!"},
      {"local name missing",
       [] {
         TFixture f = TwoEntries(8);
         // The name in the central header is intact; the local length alone makes the entry
         // invalid.
         PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + kLocalNameLength, 0, 2);
         return f;
       },
       "Invalid Zip file!"},
      {"local header past the end",
       [] {
         TFixture f = TwoEntries(8);
         // The central header points far behind the end of the file, so there is no local header
         // to read.
         PutLittleEndian(f.mBytes, f.mCentralHeaders[0] + kCentralLocalOffset, 0x7FFFFF00, 4);
         return f;
       },
       "Unexpected end of file!"},
      {"CRC",
       [] {
         TFixture f = TwoEntries(8);
         // A single flipped bit, the same in both headers: the data inflates without trouble and
         // only the comparison at its end fails.
         PutBoth(f, kLocalCrc, kCentralCrc, Crc32(kData) ^ 1, 4);
         return f;
       },
       "CRC error!"},
      {"descriptor differs",
       [] {
         TFixture f = TwoEntries(8, true);
         // CRC, compressed size and uncompressed size take 4 bytes each, so the CRC starts 12
         // bytes before the next local header. Its text differs from the one for data that doesn't
         // match its CRC.
         f.mBytes[f.mLocalHeaders[1] - 12] ^= 1;  // the descriptor's CRC, just before entry 1
         return f;
       },
       "CRC error in Zip file!"},
      {"stored data shorter than its size",
       [] {
         TFixture f = TwoEntries(0);
         // The entry ends after 5 bytes although 3000 are stated as its uncompressed size.
         PutBoth(f, kLocalCompressedSize, kCentralCompressedSize, 5, 4);
         return f;
       },
       "Unexpected end of archive!"},
      {"deflated data damaged",
       [] {
         TFixture f = TwoEntries(8);
         // A local header has 30 fixed bytes, then the 21 of the name, then the data. Deflate
         // keeps the block type in the first bits, and 0xFF sets it to the reserved value 3, so
         // the stream is invalid from its first block.
         const size_t data = f.mLocalHeaders[0] + 30 + 21;
         std::fill(f.mBytes.begin() + long(data), f.mBytes.begin() + long(data) + 8, 0xFF);
         return f;
       },
       "GZip error: -3"},
      // The inflater gets the bytes the size states and no more.
      {"deflated data cut by its size",
       [] {
         TFixture f = TwoEntries(8);
         // The real compressed size is read back and halved, as it depends on how well the content
         // deflates.
         const uint32_t size = GetLittleEndian(f.mBytes, f.mCentralHeaders[0] + kCentralCompressedSize, 4);
         PutBoth(f, kLocalCompressedSize, kCentralCompressedSize, size / 2, 4);
         return f;
       },
       "GZip error: -5"},
      {"compressed size past the end",
       [] {
         TFixture f = TwoEntries(8);
         // The headers agree, but the file ends long before that many bytes.
         PutBoth(f, kLocalCompressedSize, kCentralCompressedSize, 0x7FFFFFF0, 4);
         return f;
       },
       "Unexpected end of file!"},
      // Testing reads it whole: data that ends before its size is broken.
      {"deflated stream ends early",
       [] {
         TFixture f = TwoEntries(8);
         // The stream is intact and gives its 3000 bytes; the 100 more that are stated never come.
         PutBoth(f, kLocalUncompressedSize, kCentralUncompressedSize, 3100, 4);
         return f;
       },
       "Unexpected end of archive!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("bad.zip", c.make().mBytes);
    TZipArchive zip(TPath("bad.zip"));
    ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
    ASSERT_EQ(zip.EntryCount(), 2);
    // Entry 0 comes first, so its text is the one thrown.
    EXPECT_EQ(ThrownText([&] { zip.TestAllEntries(); }), c.thrown);
    // Still usable: the good entry tests and extracts, the bad one fails
    // again the same way.
    zip.TestEntry(1);
    EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("out"), true));
    EXPECT_EQ(ReadFile("out/good.txt"), (TBytes{'g', 'o', 'o', 'd'}));
    // For this case extracting returns false instead of throwing, which StreamEndingBeforeItsSize
    // checks.
    if (std::string(c.name) != "deflated stream ends early") {
      EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath("out"), true); }), c.thrown);
    }
    // The entry is left open on purpose: Close has to end a read in progress without throwing.
    EXPECT_TRUE(zip.OpenEntry(1));
    EXPECT_EQ(ThrownText([&] { zip.Close(); }), "");
  }
}

// A deflated stream that ends before the stated size is extracted as far as
// it goes, and the extraction says it failed.
TEST_F(ZipBadInputTest, StreamEndingBeforeItsSize) {
  TFixture f = TwoEntries(8);
  PutBoth(f, kLocalUncompressedSize, kCentralUncompressedSize, 3100, 4);
  WriteFile("early.zip", f.mBytes);
  TZipArchive zip(TPath("early.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_FALSE(zip.ExtractEntryToFile(0, TPath("out"), true));
  // All 3000 bytes are on disk despite the false, so a caller can't take the file's existence for
  // success.
  EXPECT_EQ(ReadFile("out/SampleData/target.bin"), kData);
  EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("out"), true));
}

// The first four entries pair both methods with a descriptor with and without its signature. The
// other five have names or attributes as other systems write them, and are checked by their index
// from 4 to 8.
TEST_F(ZipBadInputTest, DataDescriptorsAndStoredNames) {
  std::vector<TFixtureEntry> entries;
  for (uint16_t method : {0, 8}) {
    for (bool signature : {true, false}) {
      // The seeds are 1, 0, 9 and 8, so each entry has its own content and a mix-up would show.
      TFixtureEntry entry{"with descriptor " + std::to_string(method) + (signature ? " signed" : ""),
                          MakeContent(70000, method + signature), method};
      entry.mDescriptor = true;
      entry.mDescriptorSignature = signature;
      entries.push_back(entry);
    }
  }
  // Written on Windows: backslashes and a control character.
  entries.push_back({"Folder\\Sub\\a\tb\x01.txt", {'x'}, 0});
  // The folder is recognised by its name, as the backslash at the end becomes a slash.
  entries.push_back({"Folder\\", {}, 0, 0, false, true, 0x0014, 0x10});
  // A Unix folder without the trailing separator; an MS-DOS one.
  entries.push_back({"UnixFolder", {}, 0, 0, false, true, 0x0314, 040755u << 16});
  // No separator ends this name, so only the folder bit 0x10 in the attributes tells what it is.
  entries.push_back({"DosFolder", {}, 0, 0, false, true, 0x0B14, 0x10});
  // The upper half holds a Unix folder mode, but the high byte of 0x0014 says MS-DOS, so the mode
  // doesn't count and the entry is a file.
  entries.push_back({"DosFile", {}, 0, 0, false, true, 0x0014, 040755u << 16});
  WriteFile("descriptors.zip", MakeArchive(entries).mBytes);

  TZipArchive zip(TPath("descriptors.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  zip.TestAllEntries();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(zip.ExtractEntryToFile(i, TPath("out"), true));
    EXPECT_EQ(ReadFile("out/" + entries[size_t(i)].mName), entries[size_t(i)].mData) << i;
  }
  // Backslashes become slashes; the tab and the 0x01 each become a space.
  EXPECT_EQ(Utf8(zip.GetEntry(4).mName), "Folder/Sub/a b .txt");
  EXPECT_EQ(zip.FindEntry(u"Folder/"), 5);
  EXPECT_EQ(std::vector<bool>({zip.IsDirectoryEntry(4), zip.IsDirectoryEntry(5), zip.IsDirectoryEntry(6),
                               zip.IsDirectoryEntry(7), zip.IsDirectoryEntry(8)}),
            std::vector<bool>({false, true, true, true, false}));
  ASSERT_TRUE(zip.ExtractEntryToFile(4, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/Folder/Sub/a b .txt"), TBytes{'x'});
}

// Names that would leave the destination: refused before anything is
// written, whatever way they climb out.
TEST_F(ZipBadInputTest, NamesOutsideTheDestination) {
  // Drive letters and backslashes are refused on every system. So is "a/..", which only leads back
  // to the destination itself.
  const char* const refused[] = {"../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/tmp/evil.txt",
                                 "\\\\server\\share\\evil.txt", "C:/evil.txt", "C:evil.txt", "a/..",
                                 "../"};
  // Dots are harmless when they are only part of a folder or file name, and so is a colon that
  // doesn't follow a leading drive letter.
  const char* const accepted[] = {"a/..b/fine.txt", "a/./fine.txt", "a..txt", "x/y:z.txt"};
  std::vector<TFixtureEntry> entries;
  for (const char* name : refused) entries.push_back({name, {'e'}, 0});
  for (const char* name : accepted) entries.push_back({name, {'f'}, 0});
  WriteFile("names.zip", MakeArchive(entries).mBytes);
  TZipArchive zip(TPath("names.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  int index = 0;
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // The message quotes the name as the archive returns it, with backslashes already converted,
    // so the raw name from the list would not match.
    const std::string stored = Utf8(zip.GetEntry(index).mName);
    EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(index, TPath("out/inner"), true); }),
              "The Zip archive entry '" + stored + "' points outside the destination folder!");
    ++index;
  }
  // Not even the destination folder was made. This has to come before the accepted names, which
  // create it.
  EXPECT_FALSE(fs::exists(Path("out")));
  for (const char* name : accepted) {
    SCOPED_TRACE(name);
    // The index runs on from the refused names, so both lists must be stored in the order they are
    // read here.
    EXPECT_TRUE(zip.ExtractEntryToFile(index++, TPath("out/inner"), true));
    EXPECT_EQ(ReadFile(std::string("out/inner/") + name), TBytes{'f'});
  }
  EXPECT_FALSE(fs::exists(Path("evil.txt")));
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

}  // namespace
}  // namespace velmora
