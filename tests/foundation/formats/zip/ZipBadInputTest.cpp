// Damaged archives, made by hand: each failure has its text, nothing is
// read past the sizes the archive states, and the archive stays usable.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZipTestTools.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/memory/Memory.h"
#include "foundation/memory/TestHeaps.h"
#include "foundation/text/Exceptions.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace ZipTest;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

const TBytes kData = MakeContent(3000, 11);

// Entry 0 is the one a case damages, entry 1 stays good.
TFixture TwoEntries(uint16_t method, bool descriptor = false) {
  TFixtureEntry target{"SampleData/target.bin", kData, method};
  target.mDescriptor = descriptor;
  return MakeArchive({target, {"good.txt", {'g', 'o', 'o', 'd'}, 0}});
}

class ZipBadInputTest : public TZipTestCase {};

using TDamage = std::function<void(TFixture&)>;

// Bytes that are no archive at all replace the fixture's.
TDamage Replace(const TBytes& bytes) {
  return [bytes](TFixture& f) { f.mBytes = bytes; };
}
TDamage PutEndRecord(size_t field, uint32_t value, int width) {
  return [=](TFixture& f) { PutLittleEndian(f.mBytes, f.mEndRecord + field, value, width); };
}
TDamage PutLocal(size_t field, uint32_t value, int width) {
  return [=](TFixture& f) { PutLittleEndian(f.mBytes, f.mLocalHeaders[0] + field, value, width); };
}
TDamage PutCentral(int entry, size_t field, uint32_t value, int width) {
  return [=](TFixture& f) { PutLittleEndian(f.mBytes, f.mCentralHeaders[size_t(entry)] + field, value, width); };
}
// Entry 0's local and central header both.
TDamage PutBoth(size_t localField, size_t centralField, uint32_t value, int width) {
  return [=](TFixture& f) {
    PutLocal(localField, value, width)(f);
    PutCentral(0, centralField, value, width)(f);
  };
}

TEST_F(ZipBadInputTest, ArchivesThatDoNotOpen) {
  struct TCase {
    const char* name;
    TDamage damage;
    std::string thrown;
  };
  const TCase cases[] = {
      {"empty file", Replace({}), "Zip file location not found!"},
      {"three bytes", Replace({0x50, 0x4B, 0x05}), "Zip file location not found!"},
      {"no end record", Replace(TBytes(1000, 'a')), "Zip file location not found!"},
      {"end record beyond the search", [](TFixture& f) { f.mBytes.resize(f.mBytes.size() + 65536, 0); },
       "Zip file location not found!"},
      {"comment past the end", PutEndRecord(kEndCommentLength, 10, 2), "Unexpected end of file!"},
      {"entries without a directory", PutEndRecord(kEndDirectorySize, 0, 4), "Invalid Zip file!"},
      {"a directory without entries", PutEndRecord(kEndTotalEntries, 0, 2), "Invalid Zip file!"},
      // Headers beyond the directory's stated size would be read from the
      // end record or the comment.
      {"more entries than headers", PutEndRecord(kEndTotalEntries, 3, 2), "Invalid Zip file!"},
      {"central header signature", PutCentral(1, 0, 0x02014B58, 4), "Invalid Zip file!"},
      {"central name past the end", PutCentral(1, kCentralNameLength, 60000, 2), "Invalid Zip file!"},
      // Within the file: the extra field would be the end record's bytes.
      {"last header running into the end record", PutCentral(1, kCentralExtraLength, 10, 2), "Invalid Zip file!"},
      {"directory larger than the file", PutEndRecord(kEndDirectorySize, 0x7FFFFFFF, 4),
       "Error while seeking the Zip file!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture fixture = TwoEntries(8);
    c.damage(fixture);
    WriteFile("bad.zip", fixture.mBytes);
    TZipArchive zip(TPath("bad.zip"));
    EXPECT_EQ(ThrownText([&] { zip.Open(TZipArchive::kOpenForReading); }), c.thrown);
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.EntryCount(), 0);
    zip.Close();
  }
}

TEST_F(ZipBadInputTest, EntriesThatFailWhenRead) {
  struct TCase {
    const char* name;
    uint16_t method;
    bool descriptor;
    TDamage damage;
    std::string thrown;
  };
  const TCase cases[] = {
      {"local signature", 8, false, PutLocal(0, 0x04034B58, 4), "Invalid Zip file!"},
      {"local flag differs", 8, false, PutLocal(kLocalFlag, 2, 2), "Invalid Zip file!"},
      {"local size differs", 0, false, PutLocal(kLocalUncompressedSize, 2999, 4), "Invalid Zip file!"},
      // As the zip program writes when it streams into a pipe.
      {"descriptor flag with local sizes", 8, true, PutLocal(kLocalUncompressedSize, 3000, 4), "Invalid Zip file!"},
      {"unknown method", 8, false, PutBoth(kLocalMethod, kCentralMethod, 12, 2), "Invalid Zip file!"},
      {"local name missing", 8, false, PutLocal(kLocalNameLength, 0, 2), "Invalid Zip file!"},
      // The local name is longer than the central one: the data, moved by
      // as much, would end inside the central directory.
      {"data running into the directory", 0, false,
       [](TFixture& f) { PutLocal(kLocalNameLength, GetLittleEndian(f.mBytes, f.mLocalHeaders[0] + kLocalNameLength, 2) + 60, 2)(f); },
       "Invalid Zip file!"},
      {"local header past the end", 8, false, PutCentral(0, kCentralLocalOffset, 0x7FFFFF00, 4),
       "Unexpected end of file!"},
      {"CRC", 8, false, PutBoth(kLocalCrc, kCentralCrc, Crc32(kData) ^ 1, 4), "CRC error!"},
      // The descriptor's CRC, just before entry 1.
      {"descriptor differs", 8, true, [](TFixture& f) { f.mBytes[f.mLocalHeaders[1] - 12] ^= 1; },
       "CRC error in Zip file!"},
      {"stored data shorter than its size", 0, false, PutBoth(kLocalCompressedSize, kCentralCompressedSize, 5, 4),
       "Unexpected end of archive!"},
      {"deflated data damaged", 8, false,
       [](TFixture& f) {
         const auto data = f.mBytes.begin() + long(f.mLocalHeaders[0] + 30 + 21);
         std::fill(data, data + 8, 0xFF);
       },
       "GZip error: -3"},
      // The inflater gets the bytes the size states and no more.
      {"deflated data cut by its size", 8, false,
       [](TFixture& f) {
         const uint32_t size = GetLittleEndian(f.mBytes, f.mCentralHeaders[0] + kCentralCompressedSize, 4);
         PutBoth(kLocalCompressedSize, kCentralCompressedSize, size / 2, 4)(f);
       },
       "GZip error: -5"},
      // Data running into the central directory would be read from it.
      {"compressed size past the end", 8, false,
       PutBoth(kLocalCompressedSize, kCentralCompressedSize, 0x7FFFFFF0, 4), "Invalid Zip file!"},
      // Testing reads it whole: data that ends before its size is broken.
      {"deflated stream ends early", 8, false, PutBoth(kLocalUncompressedSize, kCentralUncompressedSize, 3100, 4),
       "Unexpected end of archive!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture fixture = TwoEntries(c.method, c.descriptor);
    c.damage(fixture);
    WriteFile("bad.zip", fixture.mBytes);
    TZipArchive zip(TPath("bad.zip"));
    ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(ThrownText([&] { zip.TestAllEntries(); }), c.thrown);
    // Still usable: the good entry tests and extracts, the bad one fails
    // again the same way.
    zip.TestEntry(1);
    EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("out"), true));
    EXPECT_EQ(ReadFile("out/good.txt"), (TBytes{'g', 'o', 'o', 'd'}));
    if (std::string(c.name) != "deflated stream ends early") {
      EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath("out"), true); }), c.thrown);
    }
    EXPECT_TRUE(zip.OpenEntry(1));
    EXPECT_EQ(ThrownText([&] { zip.Close(); }), "");
  }
}

// The archive's small blocks fail: the heap refuses them and the emergency
// reserve has been emptied, so the program's allocator throws for them.
// Those are zlib's (the archive's own buffers are larger).
class TZlibStarvedScope {
 public:
  TZlibStarvedScope() : mHeap(CRuntimeHeap()) {
    mHeap.mAlloc = &Allocate;
    mpPrevious = SetRuntimeHeap(&mHeap);
    // What the reserve would still serve is taken, largest blocks first.
    for (size_t size = kOwnBufferSize / 2; size >= 16; size /= 2) {
      for (;;) {
        try {
          mTaken.push_back(MemAlloc(kTag, size));
        } catch (...) {
          break;
        }
      }
    }
  }
  ~TZlibStarvedScope() {
    for (void* block : mTaken) MemFree(block);
    SetRuntimeHeap(mpPrevious);
  }
  TZlibStarvedScope(const TZlibStarvedScope&) = delete;
  TZlibStarvedScope& operator=(const TZlibStarvedScope&) = delete;

 private:
  static constexpr const char* kTag = "#ZipArchive";
  static constexpr size_t kOwnBufferSize = 16384;
  static void* Allocate(const char* tag, size_t size) {
    if (tag && std::strcmp(tag, kTag) == 0 && size < kOwnBufferSize) return nullptr;
    return CRuntimeHeap().mAlloc(tag, size);
  }
  TMemoryHooksScope mHooks;
  TRuntimeHeap mHeap;
  const TRuntimeHeap* mpPrevious;
  std::vector<void*> mTaken;
};

// zlib is C: the allocator's exception must not run through its frames.
// It hears of the failure as a null block, and the archive reports zlib's
// memory error; with memory back, the same archive reads the entry.
TEST_F(ZipBadInputTest, ZlibOutOfMemoryIsAnErrorOfTheEntry) {
  WriteFile("deflated.zip", TwoEntries(8).mBytes);
  TZipArchive zip(TPath("deflated.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  {
    TZlibStarvedScope starved;
    EXPECT_EQ(ThrownText([&] { zip.TestEntry(0); }), "GZip error: -4");
    EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath("out"), true); }), "GZip error: -4");
  }
  zip.TestEntry(0);
  EXPECT_TRUE(zip.ExtractEntryToFile(0, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/SampleData/target.bin"), kData);
  EXPECT_EQ(ThrownText([&] { zip.Close(); }), "");
}

// A deflated stream that ends before the stated size is extracted as far as
// it goes, and the extraction says it failed.
TEST_F(ZipBadInputTest, StreamEndingBeforeItsSize) {
  TFixture f = TwoEntries(8);
  PutBoth(kLocalUncompressedSize, kCentralUncompressedSize, 3100, 4)(f);
  WriteFile("early.zip", f.mBytes);
  TZipArchive zip(TPath("early.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_FALSE(zip.ExtractEntryToFile(0, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/SampleData/target.bin"), kData);
  EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("out"), true));
}

TEST_F(ZipBadInputTest, DataDescriptorsAndStoredNames) {
  std::vector<TFixtureEntry> entries;
  for (uint16_t method : {0, 8}) {
    for (bool signature : {true, false}) {
      TFixtureEntry entry{"with descriptor " + std::to_string(method) + (signature ? " signed" : ""),
                          MakeContent(70000, method + signature), method};
      entry.mDescriptor = true;
      entry.mDescriptorSignature = signature;
      entries.push_back(entry);
    }
  }
  // Written on Windows: backslashes and a control character.
  entries.push_back({"Folder\\Sub\\a\tb\x01.txt", {'x'}, 0});
  entries.push_back({"Folder\\", {}, 0, 0, false, true, 0x0014, 0x10});
  // A Unix folder without the trailing separator; an MS-DOS one.
  entries.push_back({"UnixFolder", {}, 0, 0, false, true, 0x0314, 040755u << 16});
  entries.push_back({"DosFolder", {}, 0, 0, false, true, 0x0B14, 0x10});
  entries.push_back({"DosFile", {}, 0, 0, false, true, 0x0014, 040755u << 16});
  WriteFile("descriptors.zip", MakeArchive(entries).mBytes);

  TZipArchive zip(TPath("descriptors.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  zip.TestAllEntries();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(zip.ExtractEntryToFile(i, TPath("out"), true));
    EXPECT_EQ(ReadFile("out/" + entries[size_t(i)].mName), entries[size_t(i)].mData) << i;
  }
  EXPECT_EQ(Utf8(zip.GetEntry(4).mName), "Folder/Sub/a b .txt");
  EXPECT_EQ(zip.FindEntry(u"Folder/"), 5);
  EXPECT_EQ(std::vector<bool>({zip.IsDirectoryEntry(4), zip.IsDirectoryEntry(5), zip.IsDirectoryEntry(6),
                               zip.IsDirectoryEntry(7), zip.IsDirectoryEntry(8)}),
            std::vector<bool>({false, true, true, true, false}));
  ASSERT_TRUE(zip.ExtractEntryToFile(4, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/Folder/Sub/a b .txt"), TBytes{'x'});
}

// The data descriptor of the last entry, cut to 12 bytes but keeping its
// signature: its last field would be the central directory's first bytes.
TEST_F(ZipBadInputTest, DescriptorRunningIntoTheDirectory) {
  TFixtureEntry entry{"last.bin", kData, 0};
  entry.mDescriptor = true;
  TFixture f = MakeArchive({entry});
  const size_t directory = f.mCentralHeaders[0];
  f.mBytes.erase(f.mBytes.begin() + long(directory) - 4, f.mBytes.begin() + long(directory));
  f.mEndRecord -= 4;
  PutEndRecord(kEndDirectoryOffset, uint32_t(directory - 4), 4)(f);
  WriteFile("cut.zip", f.mBytes);
  TZipArchive zip(TPath("cut.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(ThrownText([&] { zip.TestAllEntries(); }), "Invalid Zip file!");
}

// A folder holds no data.
TEST_F(ZipBadInputTest, FolderWithData) {
  WriteFile("full.zip", MakeArchive({{"Full/", {'x'}, 0}, {"good.txt", {'g'}, 0}}).mBytes);
  TZipArchive zip(TPath("full.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(ThrownText([&] { zip.TestAllEntries(); }), "Invalid directory entry in Zip archive.");
  zip.TestEntry(1);
}

// Names that would leave the destination: refused before anything is
// written, whatever way they climb out.
TEST_F(ZipBadInputTest, NamesOutsideTheDestination) {
  const char* const refused[] = {"../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/tmp/evil.txt",
                                 "\\\\server\\share\\evil.txt", "C:/evil.txt", "C:evil.txt", "a/..",
                                 "../"};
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
    const std::string stored = Utf8(zip.GetEntry(index).mName);
    EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(index, TPath("out/inner"), true); }),
              "The Zip archive entry '" + stored + "' points outside the destination folder!");
    ++index;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
  for (const char* name : accepted) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(zip.ExtractEntryToFile(index++, TPath("out/inner"), true));
    EXPECT_EQ(ReadFile(std::string("out/inner/") + name), TBytes{'f'});
  }
  EXPECT_FALSE(fs::exists(Path("evil.txt")));
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

}  // namespace
}  // namespace velmora
