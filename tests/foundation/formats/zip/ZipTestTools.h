#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/text/String.h"
#include "support/TestEnvironment.h"

// Fixtures of the zip archive tests: archives assembled byte by byte, so
// that each field can be set to what a test needs, and the zip and unzip
// programs run as separate processes with an argument vector.
namespace velmora::ZipTest {

using TBytes = std::vector<uint8_t>;

TString ToPath(const std::string& path);
std::string FromPath(const TString& path);

// Runs the program (found on PATH) in `folder` (empty: the current one)
// with its standard output and error going to `output` when given; the
// exit status, or -1 when it could not run.
int RunTool(const std::vector<std::string>& argv, const std::string& folder = "",
            std::string* output = nullptr);
// The lines of a text, without their breaks.
std::vector<std::string> Lines(const std::string& text);

// Deterministic bytes that deflate a little: text-like runs and noise.
TBytes MakeContent(size_t size, uint32_t seed);
// zlib's raw deflate of the bytes.
TBytes Deflate(const TBytes& data, int level = 6);
uint32_t Crc32(const TBytes& data);

uint32_t GetLittleEndian(const TBytes& bytes, size_t offset, int width);
void PutLittleEndian(TBytes& bytes, size_t offset, uint32_t value, int width);
void AppendLittleEndian(TBytes& bytes, uint32_t value, int width);

// One entry of a hand-made archive. The fields left at their defaults give
// what a careful writer would.
struct TFixtureEntry {
  std::string mName;
  TBytes mData;
  uint16_t mMethod = 0;  // 0 stored, 8 deflated
  uint16_t mFlag = 0;
  // Flag bit 3: the local header's CRC and sizes are 0, a data descriptor
  // follows the data (with its optional signature when asked).
  bool mDescriptor = false;
  bool mDescriptorSignature = true;
  uint16_t mVersionMadeBy = 0x0314;  // Unix
  uint32_t mExternalAttributes = 0100644u << 16;
  uint16_t mTime = 0;
  uint16_t mDate = 0;
};

// The archive's bytes and where its records start, for tests that damage
// them afterwards.
struct TFixture {
  TBytes mBytes;
  std::vector<size_t> mLocalHeaders;
  std::vector<size_t> mCentralHeaders;
  size_t mEndRecord = 0;
};

TFixture MakeArchive(const std::vector<TFixtureEntry>& entries, const TBytes& prefix = {},
                     const std::string& comment = "");

// Field offsets within the records.
enum : size_t {
  kLocalFlag = 6,
  kLocalMethod = 8,
  kLocalCrc = 14,
  kLocalCompressedSize = 18,
  kLocalUncompressedSize = 22,
  kLocalNameLength = 26,
  kCentralVersionMadeBy = 4,
  kCentralFlag = 8,
  kCentralMethod = 10,
  kCentralTime = 12,
  kCentralDate = 14,
  kCentralCrc = 16,
  kCentralCompressedSize = 20,
  kCentralUncompressedSize = 24,
  kCentralNameLength = 28,
  kCentralExtraLength = 30,
  kCentralExternalAttributes = 38,
  kCentralLocalOffset = 42,
  kEndTotalEntries = 10,
  kEndDirectorySize = 12,
  kEndDirectoryOffset = 16,
  kEndCommentLength = 20,
};

// A central directory header as found in an archive's bytes.
struct TCentralRecord {
  uint16_t mVersionMadeBy;
  uint16_t mVersionNeeded;
  uint16_t mFlag;
  uint16_t mMethod;
  uint16_t mTime;
  uint16_t mDate;
  uint32_t mCrc;
  uint32_t mCompressedSize;
  uint32_t mUncompressedSize;
  uint32_t mExternalAttributes;
  uint32_t mLocalOffset;
  std::string mName;
};
// Walks the central directory named by the end record (22 bytes from the
// end: no archive comment).
std::vector<TCentralRecord> ReadCentralDirectory(const TBytes& archive);

// A folder of the test's own, and a fixed clock for the entries it adds
// (2024-03-05 09:30:11 unless a test sets another).
class TZipTestCase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void SetTime(const TDate& date, const TDayTime& time);
  std::string Path(const std::string& name) const { return mFolder + name; }
  TString TPath(const std::string& name) const { return ToPath(mFolder + name); }
  std::string WriteFile(const std::string& name, const TBytes& bytes) const;
  TBytes ReadFile(const std::string& name) const { return VelmoraTest::ReadFileBytes(mFolder + name); }
  // Writes the archive, each entry a file of the given bytes added under its
  // name at the level.
  struct TSource {
    std::string mName;
    TBytes mData;
    int mLevel;
  };
  void WriteArchive(const std::string& archive, const std::vector<TSource>& sources);

  std::string mFolder;
};

}  // namespace velmora::ZipTest
