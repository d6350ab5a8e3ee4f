/*
 * Writes Zip archives, reads them back and compares names, times, sizes and contents, partly
 * through the archive class itself and partly by looking at the raw records in the bytes. An
 * archive object is opened either for creating or for reading and can be reopened after Close,
 * which writes the directory of a new archive. One entry can be open at a time, for reading or for
 * writing. Refusals come in two forms, a false result or an exception with a fixed text, and the
 * tests pin down which one applies and that the archive stays usable afterwards.
 */
#include "foundation/formats/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZipTestTools.h"
#include "foundation/files/Directory.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace ZipTest;
using VelmoraTest::Text;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

class ZipArchiveTest : public TZipTestCase {};

// What this archive writes into each record: version 2.0 from host 0, the
// archive attribute, the level in the flag, UTF-8 only where needed, sizes
// patched into the local header and no data descriptor.
TEST_F(ZipArchiveTest, WrittenRecordsFollowTheFormat) {
  struct TCase {
    const char* name;
    size_t size;
    // 0 stores the data as it is, other levels deflate it, even if the content is empty.
    int level;
    uint16_t method;
    // Bits 1 and 2 record the deflate level: 2 for levels 8 and 9, 0 for 3 and 6, 4 for level 2
    // and 6 for level 1. 0x0800 marks a UTF-8 name, and the control character 0x7F already calls
    // for it.
    uint16_t flag;
  } const cases[] = {
      {"Instrument.xml", 5000, 9, 8, 2},
      {"SampleData/00 (Kick).flac", 70000, 0, 0, 0},
      {"SampleData/Gr\xC3\xBC\xC3\x9F" "e \xC3\xA4.wav", 200000, 6, 8, 0x0800},
      {"level1.bin", 3000, 1, 8, 6},
      {"level2.bin", 3000, 2, 8, 4},
      {"level3.bin", 3000, 3, 8, 0},
      {"level8.bin", 3000, 8, 8, 2},
      {"empty.txt", 0, 6, 8, 0},
      {"empty-stored", 0, 0, 0, 0},
      {"del\x7F.txt", 10, 0, 0, 0x0800},
  };
  std::vector<TSource> sources;
  for (const TCase& c : cases) sources.push_back({c.name, MakeContent(c.size, uint32_t(c.size)), c.level});
  WriteArchive("written.zip", sources);

  const TBytes archive = ReadFile("written.zip");
  const std::vector<TCentralRecord> records = ReadCentralDirectory(archive);
  ASSERT_EQ(records.size(), std::size(cases));
  // The end record is 22 bytes long when it has no comment, so it is found by counting back from
  // the end of the file.
  const size_t directoryStart = GetLittleEndian(archive, archive.size() - 22 + kEndDirectoryOffset, 4);
  for (size_t i = 0; i < records.size(); ++i) {
    const TCentralRecord& r = records[i];
    const TCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.mName, c.name);
    // 0x0014 holds the version times ten in the low byte, 20 for 2.0, and the host in the high
    // byte.
    EXPECT_EQ(r.mVersionMadeBy, 0x0014);
    EXPECT_EQ(r.mVersionNeeded, 0x0014);
    EXPECT_EQ(r.mExternalAttributes, 0x20u);
    EXPECT_EQ(r.mMethod, c.method);
    EXPECT_EQ(r.mFlag, c.flag);
    EXPECT_EQ(r.mUncompressedSize, c.size);
    // The checksum covers the original content, not the compressed bytes.
    EXPECT_EQ(r.mCrc, Crc32(sources[i].mData));
    // 09:30:11 on 2024-03-05, in two-second steps.
    EXPECT_EQ(r.mTime, 9 * 2048 + 30 * 32 + 5);
    // The year counts from 1980 in units of 512, the month in units of 32: 44 * 512 + 3 * 32 + 5 =
    // 22629.
    EXPECT_EQ(r.mDate, (2024 - 1980) * 512 + 3 * 32 + 5);

    const size_t local = r.mLocalOffset;
    // The local header repeats the values of the directory record, and both copies have to agree.
    // The signature is "PK\3\4" read as a little-endian number.
    EXPECT_EQ(GetLittleEndian(archive, local, 4), 0x04034B50u);
    EXPECT_EQ(GetLittleEndian(archive, local + 4, 2), 20u);
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalFlag, 2), c.flag);
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalMethod, 2), c.method);
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalCrc, 4), r.mCrc);
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalCompressedSize, 4), r.mCompressedSize);
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalUncompressedSize, 4), r.mUncompressedSize);
    // The length of the extra field sits in the two bytes after the name length.
    EXPECT_EQ(GetLittleEndian(archive, local + kLocalNameLength + 2, 2), 0u);  // no extra field
    // The data ends where the next record starts: no descriptor between.
    const size_t next = i + 1 < records.size() ? records[i + 1].mLocalOffset : directoryStart;
    // 30 is the fixed part of the local header; with no extra field, just the name stands between
    // it and the data.
    EXPECT_EQ(local + 30 + r.mName.size() + r.mCompressedSize, next);
  }
  EXPECT_EQ(GetLittleEndian(archive, archive.size() - 22 + kEndTotalEntries, 2), std::size(cases));

  // And back through the reader.
  TZipArchive zip(TPath("written.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.EntryCount(), int(std::size(cases)));
  zip.TestAllEntries();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TZipEntryInfo info = zip.GetEntry(int(i));
    EXPECT_EQ(Utf8(info.mName), cases[i].name);
    EXPECT_FALSE(info.mIsFolder);
    // The odd second is lost: 11 is stored as 5 and comes back as 10.
    EXPECT_EQ(info.mTime, TDayTime(9, 30, 10));
    EXPECT_EQ(info.mDate, TDate(5, 3, 2024));
    EXPECT_EQ(info.mUncompressedSize, cases[i].size);
    // The last argument keeps the stored path, so the file lands in "out/SampleData/" and the
    // like.
    ASSERT_TRUE(zip.ExtractEntryToFile(int(i), TPath("out"), true));
    EXPECT_EQ(ReadFile("out/" + std::string(cases[i].name)), sources[i].mData) << cases[i].name;
  }
  // An index out of range, on either side, gives an empty entry instead of an error.
  EXPECT_EQ(zip.GetEntry(-1).mName, TString());
  EXPECT_EQ(zip.GetEntry(int(std::size(cases))).mUncompressedSize, 0u);
  zip.Close();
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.FindEntry(u"Instrument.xml"), -1);
}

TEST_F(ZipArchiveTest, EmptyArchiveIsTheEndRecordAlone) {
  TZipArchive zip(TPath("empty.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  // The refused second call leaves the open archive alone, so Close can still write the end
  // record.
  EXPECT_FALSE(zip.Open(TZipArchive::kCreate));  // already open
  zip.Close();
  const TBytes bytes = ReadFile("empty.zip");
  // The signature followed by 18 zero bytes: the disk numbers, entry counts, directory size and
  // offset, and the comment length.
  EXPECT_EQ(bytes, (TBytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // IsZipFile is stricter than Open: an archive without entries fails here but can be opened and
  // read below.
  EXPECT_FALSE(TZipArchive::IsZipFile(TPath("empty.zip")));

  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(zip.EntryCount(), 0);
  zip.TestAllEntries();
  zip.Close();
  EXPECT_EQ(ReadFile("empty.zip").size(), 22u);  // reading never rewrites

  WriteArchive("one.zip", {{"a.txt", {'a'}, 6}});
  EXPECT_TRUE(TZipArchive::IsZipFile(TPath("one.zip")));
  WriteFile("short", {0x50, 0x4B, 0x03});
  EXPECT_FALSE(TZipArchive::IsZipFile(TPath("short")));
  EXPECT_FALSE(TZipArchive::IsZipFile(TPath("missing.zip")));
  TZipArchive missing(TPath("missing.zip"));
  // A missing file and an unknown mode give false, while a file that exists but has no end record
  // makes Open throw, as in DestroyedWithoutClose.
  EXPECT_FALSE(missing.Open(TZipArchive::kOpenForReading));
  EXPECT_FALSE(missing.Open(7));
}

TEST_F(ZipArchiveTest, LookupsByExactAndCaseFreeName) {
  // Two names that differ just in case: the exact search has to pass over index 0 to reach index
  // 2, the case-free one stops at 0.
  WriteArchive("lookup.zip", {{"instrument.xml", {'a'}, 6},
                              {"SampleData/Sample00.flac", {'b'}, 0},
                              {"Instrument.xml", {'c'}, 0}});
  TZipArchive zip(TPath("lookup.zip"));
  EXPECT_EQ(zip.FindEntryNoCase(u"instrument.xml"), -1);  // not open
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(zip.FindEntry(u"Instrument.xml"), 2);
  EXPECT_EQ(zip.FindEntryNoCase(u"INSTRUMENT.XML"), 0);  // the first match
  EXPECT_EQ(zip.FindEntry(u"INSTRUMENT.XML"), -1);
  EXPECT_EQ(zip.FindEntry(u"SampleData/Sample00.flac"), 1);
  // Searching does not turn backslashes into slashes, although setting the name of a new entry
  // does. The full stored path is needed as well.
  EXPECT_EQ(zip.FindEntry(u"SampleData\\Sample00.flac"), -1);
  EXPECT_EQ(zip.FindEntry(u"Sample00.flac"), -1);
}

// Read unsigned, a stored time keeps its afternoon hours and a date its
// years up to 2107; out-of-range parts are limited.
TEST_F(ZipArchiveTest, DosDatesAndTimes) {
  struct TCase {
    // From 2044 on the date reaches 64 * 512 = 32768, and from 16:00 on the time reaches 16 * 2048
    // = 32768, so both need the top bit of the 16-bit value.
    uint16_t date;
    uint16_t time;
    TDate decodedDate;
    TDayTime decodedTime;
  } const cases[] = {
      {0, 0, TDate(1, 1, 1980), TDayTime(0, 0, 0)},
      {uint16_t((2024 - 1980) * 512 + 3 * 32 + 5), 9 * 2048 + 30 * 32 + 5, TDate(5, 3, 2024), TDayTime(9, 30, 10)},
      {uint16_t((2044 - 1980) * 512 + 1 * 32 + 1), 17 * 2048 + 30 * 32 + 5, TDate(1, 1, 2044), TDayTime(17, 30, 10)},
      {uint16_t(127 * 512 + 12 * 32 + 31), 23 * 2048 + 59 * 32 + 29, TDate(31, 12, 2107), TDayTime(23, 59, 58)},
      {uint16_t(15 * 32), uint16_t(31 * 2048 + 63 * 32 + 31), TDate(1, 12, 1980), TDayTime(23, 59, 59)},
  };
  // In the last case month 15 becomes 12 and day 0 becomes 1, while 31:63:62 is limited to
  // 23:59:59.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date << " " << c.time);
    EXPECT_EQ(DecodeDosDate(c.date), c.decodedDate);
    EXPECT_EQ(DecodeDosTime(c.time), c.decodedTime);
  }
  EXPECT_EQ(EncodeDosTime(TDayTime(9, 30, 11)), 9 * 2048 + 30 * 32 + 5);
  // A year before 1980 cannot be stored and is raised to 1980, which leaves month and day: 3 * 32
  // + 5.
  EXPECT_EQ(EncodeDosDate(TDate(5, 3, 1975)), 3 * 32 + 5);

  // Through an archive: written by the clock, read back the same.
  SetTime(TDate(31, 12, 2107), TDayTime(17, 30, 10));
  WriteArchive("late.zip", {{"late.txt", {'x'}, 0}});
  TZipArchive zip(TPath("late.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(zip.GetEntry(0).mTime, TDayTime(17, 30, 10));
  EXPECT_EQ(zip.GetEntry(0).mDate, TDate(31, 12, 2107));
}

TEST_F(ZipArchiveTest, ReadingOneEntryAtATime) {
  const TBytes data = MakeContent(100000, 7);
  WriteArchive("entries.zip", {{"stored", data, 0}, {"deflated", data, 9}});
  TZipArchive zip(TPath("entries.zip"));
  EXPECT_FALSE(zip.OpenEntry(0));  // not open
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  // The result has three values: 0 when no entry is open, -1 when the entry was not read to its
  // end, and 1 when it was read completely and its content matched.
  EXPECT_EQ(zip.CloseEntry(), 0);
  EXPECT_FALSE(zip.OpenEntry(2));
  EXPECT_FALSE(zip.OpenEntry(-1));
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(zip.OpenEntry(index));
    EXPECT_FALSE(zip.OpenEntry(1 - index));  // one at a time
    TBytes part(1000);
    EXPECT_EQ(zip.ReadEntry(part.data(), 1000), 1000);
    EXPECT_EQ(part, TBytes(data.begin(), data.begin() + 1000));
    EXPECT_EQ(zip.CloseEntry(), -1);  // partly read: nothing checked

    ASSERT_TRUE(zip.OpenEntry(index));
    TBytes whole(data.size() + 10);
    int got = 0;
    // A call may deliver less than asked for, so the position moves by the returned count. The
    // result 0 marks the end of the entry.
    for (int n; (n = zip.ReadEntry(whole.data() + got, 3000)) > 0;) got += n;
    // Cut to the bytes received, so that the comparison also catches a wrong length.
    whole.resize(size_t(got));
    EXPECT_EQ(whole, data);
    EXPECT_EQ(zip.ReadEntry(whole.data(), 10), 0);
    EXPECT_EQ(zip.CloseEntry(), 1);
  }
  ASSERT_TRUE(zip.OpenEntry(1));
  // Gives up a partly read entry without a result and frees the archive for the next one.
  zip.AbandonEntry();
  EXPECT_TRUE(zip.OpenEntry(0));
  zip.Close();  // closes the open entry
}

// Entries written one call at a time; an entry left open is finished by Close.
TEST_F(ZipArchiveTest, WritingOneEntryAtATime) {
  const TBytes data = MakeContent(50000, 3);
  TZipArchive zip(TPath("direct.zip"));
  EXPECT_FALSE(zip.OpenNewEntry(TZipFileHeader(), 6, TString()));  // not open
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  // Without an open entry, writing and closing are refused rather than ignored.
  EXPECT_FALSE(zip.WriteNewEntry(data.data(), 10));
  EXPECT_FALSE(zip.CloseNewEntry());
  // Neither the header nor the path gives a name, so the entry is called "file1", as the check
  // after reopening shows.
  ASSERT_TRUE(zip.OpenNewEntry(TZipFileHeader(), 6, TString()));
  EXPECT_FALSE(zip.OpenNewEntry(TZipFileHeader(), 6, TString()));
  // An open new entry also blocks reading.
  EXPECT_FALSE(zip.OpenEntry(0));
  EXPECT_TRUE(zip.WriteNewEntry(data.data(), 20000));
  // The two pieces of 20000 and 30000 bytes form one entry, compared as a whole at the end.
  EXPECT_TRUE(zip.WriteNewEntry(data.data() + 20000, 30000));
  EXPECT_TRUE(zip.WriteNewEntry(nullptr, 0));
  EXPECT_TRUE(zip.CloseNewEntry());
  TZipFileHeader named;
  named.SetName(u"Folder\\inner.bin");
  ASSERT_TRUE(zip.OpenNewEntry(named, 0, TString()));
  EXPECT_TRUE(zip.WriteNewEntry(data.data(), int(data.size())));
  // An empty piece (an empty memory block has no address) adds nothing,
  // also not to the CRC.
  EXPECT_TRUE(zip.WriteNewEntry(nullptr, 0));
  EXPECT_FALSE(zip.AddNewFile(TPath("missing"), u"missing", 6));  // an entry is open
  // The entry still being written already counts.
  EXPECT_EQ(zip.EntryCount(), 2);
  zip.Close();

  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.GetEntry(0).mName, TString(u"file1"));
  EXPECT_EQ(zip.GetEntry(1).mName, TString(u"Folder/inner.bin"));
  EXPECT_EQ(zip.GetEntryHeader(1).mMethod, 0);
  zip.TestAllEntries();
  EXPECT_FALSE(zip.OpenNewEntry(TZipFileHeader(), 6, TString()));  // read-only
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(zip.ExtractEntryToFile(i, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/file1"), data);
  EXPECT_EQ(ReadFile("out/Folder/inner.bin"), data);
}

TEST_F(ZipArchiveTest, RefusedNewEntriesLeaveTheArchiveAsItWas) {
  const std::string source = WriteFile("source", {1, 2, 3});
  TZipArchive zip(TPath("refused.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  EXPECT_FALSE(zip.AddNewFile(TPath("missing"), u"missing", 6));
  // One character more than the 16-bit name length field can hold (65535). This throws, while a
  // missing source file just returns false.
  EXPECT_EQ(ThrownText([&] { zip.AddNewFile(ToPath(source), ToPath(std::string(65536, 'n')), 6); }),
            "Error while preparing the Zip data!");
  // The failed attempts must leave no entry behind; otherwise the indices checked below would
  // shift.
  EXPECT_EQ(zip.EntryCount(), 0);
  ASSERT_TRUE(zip.AddNewFile(ToPath(source), u"kept", 6));
  // Without a name, the file's own.
  ASSERT_TRUE(zip.AddNewFile(ToPath(source), TString(), 0));
  zip.Close();
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.GetEntry(0).mName, TString(u"kept"));
  EXPECT_EQ(zip.GetEntry(1).mName, TString(u"source"));
  zip.TestAllEntries();
}

// A folder added from disk reads back as a folder: its name gets the
// separator that marks it.
TEST_F(ZipArchiveTest, FoldersAddedFromDisk) {
  ASSERT_TRUE(TDirectory(TPath("SampleData/Empty")).Create(true));
  TZipArchive zip(TPath("folders.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  // The name is given without a trailing slash and gets one. The next call passes no name and
  // takes it from the path.
  ASSERT_TRUE(zip.AddNewFile(TPath("SampleData/Empty"), u"SampleData/Empty", 9));
  ASSERT_TRUE(zip.AddNewFile(TPath("SampleData/"), TString(), 9));
  zip.Close();
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.GetEntry(0).mName, TString(u"SampleData/Empty/"));
  EXPECT_EQ(zip.GetEntry(1).mName, TString(u"SampleData/"));
  EXPECT_TRUE(zip.IsDirectoryEntry(0));
  EXPECT_TRUE(zip.GetEntry(1).mIsFolder);
  // Level 9 was asked for, but a folder has no data and is entered as stored.
  EXPECT_EQ(zip.GetEntryHeader(0).mMethod, 0);
  zip.TestAllEntries();
  // Extracting a folder entry creates the folder itself, even though no file lies in it.
  ASSERT_TRUE(zip.ExtractEntryToFile(0, TPath("out"), true));
  EXPECT_TRUE(TDirectory(TPath("out/SampleData/Empty")).Exists());
}

TEST_F(ZipArchiveTest, ExtractingWithoutThePath) {
  WriteArchive("flat.zip", {{"SampleData/Instrument00/Sample00 (C4).flac", {1, 2, 3}, 6}});
  TZipArchive zip(TPath("flat.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  // An empty destination and an index past the end are refused before the valid call.
  EXPECT_FALSE(zip.ExtractEntryToFile(0, TString(), false));
  EXPECT_FALSE(zip.ExtractEntryToFile(1, TPath("flat"), false));
  // With false, the stored folders are dropped and just the file name remains. The destination
  // "flat/deeper" does not exist yet and is created on the way.
  ASSERT_TRUE(zip.ExtractEntryToFile(0, TPath("flat/deeper"), false));
  EXPECT_EQ(ReadFile("flat/deeper/Sample00 (C4).flac"), (TBytes{1, 2, 3}));
}

// The destination's failures leave the archive usable.
TEST_F(ZipArchiveTest, DestinationFailures) {
  WriteArchive("dest.zip", {{"a/b.txt", {'b'}, 6}, {"c.txt", {'c'}, 0}});
  WriteFile("blocked", {});                        // a file where a folder should be
  ASSERT_TRUE(TDirectory(TPath("taken/c.txt")).Create(true));  // a folder where the file should be
  TZipArchive zip(TPath("dest.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  // A destination that is a file gives false. Obstacles below a usable destination, a blocked
  // subfolder or a folder in place of the file, throw with the path in the text.
  EXPECT_FALSE(zip.ExtractEntryToFile(1, TPath("blocked"), true));
  // The file "a" blocks the folder "a/".
  WriteFile("a", {});
  EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath(""), true); }),
            "Failed to create the destination directory '" + Path("a/") + "'");
  EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(1, TPath("taken"), true); }),
            "Failed to open the destination file for writing:\n'" + Path("taken/c.txt") + "'");
  EXPECT_TRUE(zip.ExtractEntryToFile(0, TPath("fine"), true));
  EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("fine"), true));
  EXPECT_EQ(ReadFile("fine/a/b.txt"), TBytes{'b'});
}

// A full disk that refuses only the bytes the stream still buffered when
// the loop ended: the extraction fails instead of leaving a short file.
TEST_F(ZipArchiveTest, FullDiskWhileExtracting) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WriteArchive("small.zip", {{"small.txt", MakeContent(100, 1), 6}, {"fine.txt", {'f'}, 0}});
  fs::create_directories(Path("out"));
  // Extraction writes through the link to a device that reports a full disk. The 100 bytes fit
  // into the stream's buffer, so the error appears at the final flush.
  fs::create_symlink("/dev/full", Path("out/small.txt"));
  TZipArchive zip(TPath("small.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  EXPECT_EQ(ThrownText([&] { zip.ExtractEntryToFile(0, TPath("out"), true); }),
            "File I/O error: Please make sure that there is enough space available on the device!");
  // The failed extraction must have released its entry, or this one could not be opened.
  EXPECT_TRUE(zip.ExtractEntryToFile(1, TPath("out"), true));
}

// A half-written archive that is destroyed without Close has no directory.
TEST_F(ZipArchiveTest, DestroyedWithoutClose) {
  const std::string source = WriteFile("source", {1, 2, 3});
  {
    // The inner scope destroys the archive with one finished and one open entry. The directory and
    // end record are written by Close, so the file holds entry data alone.
    TZipArchive zip(TPath("unfinished.zip"));
    ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
    ASSERT_TRUE(zip.AddNewFile(ToPath(source), u"a", 6));
    ASSERT_TRUE(zip.OpenNewEntry(TZipFileHeader(), 6, TString()));
  }
  TZipArchive zip(TPath("unfinished.zip"));
  // With no end record there is nothing to locate the entries by, so Open throws and the object
  // stays closed.
  EXPECT_EQ(ThrownText([&] { zip.Open(TZipArchive::kOpenForReading); }), "Zip file location not found!");
  EXPECT_FALSE(zip.IsOpen());
}

// The largest archive: 65535 entries written and read back; one more is
// refused.
TEST_F(ZipArchiveTest, MostEntries) {
  const std::string source = WriteFile("source", {'x'});
  TZipArchive zip(TPath("many.zip"));
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  // 65535 is the largest number the 16-bit entry count in the end record can hold. The same
  // one-byte file goes in under the names "f0" to "f65534".
  for (int i = 0; i < TZipArchive::kMaxEntries; ++i) {
    ASSERT_TRUE(zip.AddNewFile(ToPath(source), ToPath(std::string("f").append(std::to_string(i))), 0)) << i;
  }
  // The refusal is an exception, but the archive can still be closed into a complete file.
  EXPECT_EQ(ThrownText([&] { zip.AddNewFile(ToPath(source), u"one more", 0); }),
            "Maximum file count inside the Zip archive reached!");
  zip.Close();
  // A separate program tests the archive too, so an error shared by this writer and reader would
  // not go unnoticed; 0 is its exit code for success.
  EXPECT_EQ(RunTool({"unzip", "-tq", Path("many.zip")}), 0);

  ASSERT_TRUE(zip.Open(TZipArchive::kOpenForReading));
  ASSERT_EQ(zip.EntryCount(), 65535);
  EXPECT_EQ(zip.GetEntry(0).mName, TString(u"f0"));
  EXPECT_EQ(zip.FindEntry(u"f65534"), 65534);
  EXPECT_EQ(zip.FindEntry(u"one more"), -1);
  // The last entry has the highest index, and its content shows that its offset survived behind
  // 65534 others.
  ASSERT_TRUE(zip.ExtractEntryToFile(65534, TPath("out"), true));
  EXPECT_EQ(ReadFile("out/f65534"), TBytes{'x'});
  zip.TestAllEntries();
}

}  // namespace
}  // namespace velmora
