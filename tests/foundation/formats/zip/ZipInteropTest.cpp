// Archives exchanged with the common zip tools, both ways.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZipTestTools.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace ZipTest;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

// Adds a tree comparison to the shared fixture. It goes one way: extra files in the actual tree
// are not reported, so a test that cares about those must check them itself.
class ZipInteropTest : public TZipTestCase {
 protected:
  // Every file below `expected` is below `actual` with the same bytes, and
  // every folder is there too.
  void ExpectSameTree(const std::string& expected, const std::string& actual) {
    // Counts compared files only. Folders leave the loop early, so a tree of nothing but folders,
    // or an empty one, fails the last check instead of passing with nothing compared.
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(expected)) {
      const std::string relative = fs::relative(entry.path(), expected).string();
      SCOPED_TRACE(relative);
      const fs::path copy = fs::path(actual) / relative;
      if (entry.is_directory()) {
        EXPECT_TRUE(fs::is_directory(copy));
        continue;
      }
      ++files;
      EXPECT_EQ(VelmoraTest::ReadFileBytes(copy.string()), VelmoraTest::ReadFileBytes(entry.path().string()));
    }
    EXPECT_GT(files, 0);
  }
};

TEST_F(ZipInteropTest, UnzipAcceptsWrittenArchives) {
  // The literals are split after \x9F because a hex escape takes every hex digit that follows, and
  // the "e" would become part of it.
  const std::vector<TSource> sources = {
      {"Instrument.xml", MakeContent(20000, 1), 9},
      {"SampleData/Instrument00/Sample00 (C4).flac", MakeContent(150000, 2), 0},
      {"SampleData/Gr\xC3\xBC\xC3\x9F" "e/\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x99\xAA.wav", MakeContent(70000, 3), 6},
      {"fast.bin", MakeContent(9000, 4), 1},
      {"empty.txt", {}, 6},
  };
  WriteArchive("ours.zip", sources);
  EXPECT_EQ(RunTool({"unzip", "-t", Path("ours.zip")}), 0);
  std::string listing;
  // The -Z1 listing has one name per line in directory order, so line i belongs to source i. The
  // size is asserted below because the loop indexes both lists.
  ASSERT_EQ(RunTool({"unzip", "-Z1", Path("ours.zip")}, "", &listing), 0);
  const std::vector<std::string> listed = Lines(listing);
  ASSERT_EQ(listed.size(), sources.size());
  ASSERT_EQ(RunTool({"unzip", "-q", Path("ours.zip"), "-d", Path("unzipped")}), 0);
  // UnZip 6.0 reads the names of archives from host 0 (MS-DOS) through the
  // DOS code page, flag bit 11 or not, so it shows UTF-8 names mangled; their
  // bytes are checked in ZipArchiveTest.
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string& name = sources[i].mName;
    // Skipped names have still had their data checked by "unzip -t" above; only the comparison by
    // name is left out.
    if (!TString(ToPath(name)).IsAscii()) continue;
    EXPECT_EQ(listed[i], name);
    EXPECT_EQ(ReadFile("unzipped/" + name), sources[i].mData) << name;
  }
}

TEST_F(ZipInteropTest, ArchivesOfTheZipProgram) {
  // The trailing slash lets names be appended directly. The archives are written beside this
  // folder, not in it, so zip never packs its own output.
  const std::string tree = Path("tree/");
  WriteFile("tree/Instrument.xml", MakeContent(20000, 1));
  fs::create_directories(tree + "SampleData/Gr\xC3\xBC\xC3\x9F" "e");
  // No file's path implies this folder, so only its own directory entry can bring it back.
  fs::create_directories(tree + "SampleData/Empty");
  WriteFile("tree/SampleData/Sample00 (C4).flac", MakeContent(150000, 2));
  WriteFile("tree/SampleData/Gr\xC3\xBC\xC3\x9F" "e/\xC3\xA4\xC3\xB6\xC3\xBC.wav", MakeContent(5000, 3));
  WriteFile("tree/empty.txt", {});
  // Running inside the tree with "." makes the stored names relative to it. -0 stores the data, -9
  // deflates it, which the method check at the end relies on.
  ASSERT_EQ(RunTool({"zip", "-q", "-r", "-0", Path("stored.zip"), "."}, tree), 0);
  ASSERT_EQ(RunTool({"zip", "-q", "-r", "-9", Path("deflated.zip"), "."}, tree), 0);
  // Other bytes in front, as a self-extracting program has them.
  TBytes prefixed = MakeContent(3000, 9);
  const TBytes deflated = ReadFile("deflated.zip");
  // The offsets inside the archive are left as they were, so each is now 3000 too small. The
  // reader has to work out that shift to find any header.
  prefixed.insert(prefixed.end(), deflated.begin(), deflated.end());
  WriteFile("prefixed.zip", prefixed);

  std::string listing;
  ASSERT_EQ(RunTool({"unzip", "-Z1", Path("stored.zip")}, "", &listing), 0);
  const std::vector<std::string> names = Lines(listing);
  ASSERT_EQ(names.size(), 7u);  // four files, three folders

  // The expected names come from the stored archive alone; the other two hold the same tree and
  // must list it in the same order.
  for (const char* archive : {"stored.zip", "deflated.zip", "prefixed.zip"}) {
    SCOPED_TRACE(archive);
    TZipArchive zip(TPath(archive));
    ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
    ASSERT_EQ(zip.EntryCount(), int(names.size()));
    zip.TestAllEntries();
    const std::string out = std::string("out-") + archive;
    for (int i = 0; i < zip.EntryCount(); ++i) {
      const std::string name = Utf8(zip.GetEntry(i).mName);
      EXPECT_EQ(name, names[size_t(i)]);
      EXPECT_EQ(zip.IsDirectoryEntry(i), name.back() == '/') << name;
      ASSERT_TRUE(zip.ExtractEntryToFile(i, TPath(out), true)) << name;
    }
    ExpectSameTree(tree, Path(out));
    EXPECT_NE(zip.FindEntry(ToPath("SampleData/Gr\xC3\xBC\xC3\x9F" "e/\xC3\xA4\xC3\xB6\xC3\xBC.wav")), -1);
    EXPECT_NE(zip.FindEntryNoCase(u"SAMPLEDATA/SAMPLE00 (c4).FLAC"), -1);
    // Instrument.xml is large and repetitive enough for -9 to deflate it; an empty file would be
    // stored in either archive and show nothing.
    EXPECT_EQ(zip.GetEntryHeader(zip.FindEntry(u"Instrument.xml")).mMethod,
              std::string(archive) == "stored.zip" ? 0 : 8);
  }
}

// An entry named to climb out of the destination is refused before
// anything is written; without its path it lands inside.
TEST_F(ZipInteropTest, EntriesOutsideTheDestinationAreRefused) {
  WriteFile("make/evil.txt", {'e'});
  fs::create_directories(Path("make/sub"));
  // Run from make/sub, zip keeps the "../" in the stored name. The name is asserted below, since
  // the refusal would mean nothing without it.
  ASSERT_EQ(RunTool({"zip", "-q", Path("evil.zip"), "../evil.txt"}, Path("make/sub")), 0);
  TZipArchive zip(TPath("evil.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.GetEntry(0).mName, TString(u"../evil.txt"));
  EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath("out/inner"), true); }),
            "The Zip archive entry '../evil.txt' points outside the destination folder!");
  EXPECT_FALSE(fs::exists(Path("out")));
  ASSERT_TRUE(zip.ExtractEntryToFile(0, TPath("out/inner"), false));
  EXPECT_EQ(ReadFile("out/inner/evil.txt"), TBytes{'e'});
  // This is where "../evil.txt" would land when joined to out/inner.
  EXPECT_FALSE(fs::exists(Path("out/evil.txt")));
}

}  // namespace
}  // namespace velmora
