/*
 * Builds zip archives byte by byte, reads their central directories back and runs command line
 * tools, so that tests can check the archive class against something other than itself.
 * MakeArchive lays out local headers, data, central directory and end record, and notes where each
 * header starts, so a test can overwrite single fields with PutLittleEndian. ReadCentralDirectory
 * goes the other way, from the end record to the headers. The fixture's SetUp gives TZipArchive a
 * fixed clock, which reads the date and time kept in two file-level variables; TearDown removes
 * it.
 */
#include "ZipTestTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace velmora::ZipTest {

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str(), kStringEncodingUtf8);
  return result;
}

std::string FromPath(const TString& path) { return path.CString(kStringEncodingUtf8); }

// Returns the tool's exit status, or -1 if it could not be started or did not exit normally; then
// the output string is left untouched. argv needs at least the program's name, which is looked up
// in PATH. Every captured run uses the same output file, so runs must not overlap.
int RunTool(const std::vector<std::string>& argv, const std::string& folder, std::string* output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string outputPath = VelmoraTest::TempRoot() + "/tool-output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output ? outputPath.c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added. This must follow the opening of stdout, or
  // stderr would be a copy of the test program's own stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A tool that asks a question reads end of file here instead of waiting for an answer.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Names are shown and made in UTF-8, whatever locale the tests run in.
  std::vector<char*> environment;
  // Only LC_ALL has to go, as it overrides LANG and the other LC_ variables. Leaving the old one
  // in would put two values for it in the list.
  for (char** variable = environ; *variable; ++variable) {
    if (std::strncmp(*variable, "LC_ALL=", 7) != 0) environment.push_back(*variable);
  }
  char utf8Locale[] = "LC_ALL=C.UTF-8";
  environment.push_back(utf8Locale);
  environment.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  if (output) *output = VelmoraTest::ReadFileText(outputPath);
  return WEXITSTATUS(status);
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The same size and seed give the same bytes on every run, so tests can rebuild expected content
// instead of keeping it. Words and noise are mixed so that the result compresses, but not to
// almost nothing.
TBytes MakeContent(size_t size, uint32_t seed) {
  static const char kWords[][8] = {"Sample", "Keyzone", "Phrase", "Macro", "<Note>", "Volume", "0.5", "\n"};
  TBytes bytes;
  bytes.reserve(size);
  uint32_t state = seed;
  while (bytes.size() < size) {
    state = state * 1664525u + 1013904223u;
    // The top four bits give 0 to 15, so 11 of 16 rounds add a word and the other 5 add up to 16
    // noisy bytes. Both loops also check the size, so the last piece is cut to fit.
    if ((state >> 28) < 11) {
      for (const char* c = kWords[(state >> 8) & 7]; *c && bytes.size() < size; ++c) bytes.push_back(uint8_t(*c));
    } else {
      for (int i = 0; i < 16 && bytes.size() < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(uint8_t(state >> 24));
      }
    }
  }
  return bytes;
}

TBytes Deflate(const TBytes& data, int level) {
  z_stream stream{};
  // Negative window bits give a raw deflate stream without zlib's header and checksum, the form a
  // zip entry holds.
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings made above, so it comes after the init. With that much room
  // a single deflate call with Z_FINISH completes the stream.
  TBytes out(deflateBound(&stream, uLong(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

uint32_t Crc32(const TBytes& data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

// Starts at the highest byte and shifts: 50 4B with width 2 gives 0x4B, then 0x4B50. Widths up to
// 4 fit the result, and at() throws for an offset past the end.
uint32_t GetLittleEndian(const TBytes& bytes, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + size_t(i));
  return value;
}

// Overwrites in place and never grows the array; at() throws past the end. Only the low bytes are
// written: 10 with width 2 becomes 0A 00.
void PutLittleEndian(TBytes& bytes, size_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
}

void AppendLittleEndian(TBytes& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Positions in the fixture count from the start of the bytes, while offsets written into the
// archive leave out the prefix. With a prefix of 3000 bytes the first local header is at 3000, but
// its stored offset is 0.
TFixture MakeArchive(const std::vector<TFixtureEntry>& entries, const TBytes& prefix, const std::string& comment) {
  TFixture fixture;
  TBytes& out = fixture.mBytes;
  out = prefix;
  struct TWritten {
    uint32_t mCrc, mCompressed, mUncompressed, mOffset;
    uint16_t mFlag;
  };
  std::vector<TWritten> written;
  for (const TFixtureEntry& entry : entries) {
    // Any method other than 8 gets its data unchanged, though the headers still state the method
    // asked for.
    const TBytes data = entry.mMethod == 8 ? Deflate(entry.mData) : entry.mData;
    // Flag bit 3 announces a data descriptor after the data.
    const uint16_t flag = uint16_t(entry.mFlag | (entry.mDescriptor ? 8 : 0));
    const TWritten w{Crc32(entry.mData), uint32_t(data.size()), uint32_t(entry.mData.size()),
                     uint32_t(out.size() - prefix.size()), flag};
    written.push_back(w);
    fixture.mLocalHeaders.push_back(out.size());
    AppendLittleEndian(out, 0x04034B50, 4);
    AppendLittleEndian(out, 20, 2);
    AppendLittleEndian(out, flag, 2);
    AppendLittleEndian(out, entry.mMethod, 2);
    AppendLittleEndian(out, entry.mTime, 2);
    AppendLittleEndian(out, entry.mDate, 2);
    // With a descriptor the local header holds zeros; the real values follow the data and are also
    // in the central directory.
    AppendLittleEndian(out, entry.mDescriptor ? 0 : w.mCrc, 4);
    AppendLittleEndian(out, entry.mDescriptor ? 0 : w.mCompressed, 4);
    AppendLittleEndian(out, entry.mDescriptor ? 0 : w.mUncompressed, 4);
    AppendLittleEndian(out, uint32_t(entry.mName.size()), 2);
    AppendLittleEndian(out, 0, 2);
    out.insert(out.end(), entry.mName.begin(), entry.mName.end());
    out.insert(out.end(), data.begin(), data.end());
    if (entry.mDescriptor) {
      // The signature is optional in the format, so a descriptor takes 16 bytes with it and 12
      // without.
      if (entry.mDescriptorSignature) AppendLittleEndian(out, 0x08074B50, 4);
      AppendLittleEndian(out, w.mCrc, 4);
      AppendLittleEndian(out, w.mCompressed, 4);
      AppendLittleEndian(out, w.mUncompressed, 4);
    }
  }
  const size_t directoryStart = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const TFixtureEntry& entry = entries[i];
    const TWritten& w = written[i];
    fixture.mCentralHeaders.push_back(out.size());
    AppendLittleEndian(out, 0x02014B50, 4);
    AppendLittleEndian(out, entry.mVersionMadeBy, 2);
    AppendLittleEndian(out, 20, 2);
    AppendLittleEndian(out, w.mFlag, 2);
    AppendLittleEndian(out, entry.mMethod, 2);
    AppendLittleEndian(out, entry.mTime, 2);
    AppendLittleEndian(out, entry.mDate, 2);
    AppendLittleEndian(out, w.mCrc, 4);
    AppendLittleEndian(out, w.mCompressed, 4);
    AppendLittleEndian(out, w.mUncompressed, 4);
    AppendLittleEndian(out, uint32_t(entry.mName.size()), 2);
    AppendLittleEndian(out, 0, 2);  // extra field
    AppendLittleEndian(out, 0, 2);  // comment
    AppendLittleEndian(out, 0, 2);  // disk
    AppendLittleEndian(out, 0, 2);  // internal attributes
    AppendLittleEndian(out, entry.mExternalAttributes, 4);
    AppendLittleEndian(out, w.mOffset, 4);
    out.insert(out.end(), entry.mName.begin(), entry.mName.end());
  }
  // Taken before the end record is appended, so that it covers the central headers alone.
  const uint32_t directorySize = uint32_t(out.size() - directoryStart);
  fixture.mEndRecord = out.size();
  AppendLittleEndian(out, 0x06054B50, 4);
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, 0, 2);
  // The count appears twice, for this disk and for the whole archive. Both fields are 16 bits
  // wide, so more than 65535 entries would be cut.
  AppendLittleEndian(out, uint32_t(entries.size()), 2);
  AppendLittleEndian(out, uint32_t(entries.size()), 2);
  AppendLittleEndian(out, directorySize, 4);
  AppendLittleEndian(out, uint32_t(directoryStart - prefix.size()), 4);
  AppendLittleEndian(out, uint32_t(comment.size()), 2);
  out.insert(out.end(), comment.begin(), comment.end());
  return fixture;
}

// Takes the last 22 bytes as the end record, so the archive must have no comment, and uses its
// offsets as they are, so it must have no prefix either. Signatures are not checked.
std::vector<TCentralRecord> ReadCentralDirectory(const TBytes& archive) {
  const size_t end = archive.size() - 22;
  const size_t count = GetLittleEndian(archive, end + kEndTotalEntries, 2);
  size_t at = GetLittleEndian(archive, end + kEndDirectoryOffset, 4);
  std::vector<TCentralRecord> records;
  for (size_t i = 0; i < count; ++i) {
    TCentralRecord r;
    r.mVersionMadeBy = uint16_t(GetLittleEndian(archive, at + kCentralVersionMadeBy, 2));
    r.mVersionNeeded = uint16_t(GetLittleEndian(archive, at + 6, 2));
    r.mFlag = uint16_t(GetLittleEndian(archive, at + kCentralFlag, 2));
    r.mMethod = uint16_t(GetLittleEndian(archive, at + kCentralMethod, 2));
    r.mTime = uint16_t(GetLittleEndian(archive, at + kCentralTime, 2));
    r.mDate = uint16_t(GetLittleEndian(archive, at + kCentralDate, 2));
    r.mCrc = GetLittleEndian(archive, at + kCentralCrc, 4);
    r.mCompressedSize = GetLittleEndian(archive, at + kCentralCompressedSize, 4);
    r.mUncompressedSize = GetLittleEndian(archive, at + kCentralUncompressedSize, 4);
    r.mExternalAttributes = GetLittleEndian(archive, at + kCentralExternalAttributes, 4);
    r.mLocalOffset = GetLittleEndian(archive, at + kCentralLocalOffset, 4);
    const size_t nameLength = GetLittleEndian(archive, at + kCentralNameLength, 2);
    const size_t extraLength = GetLittleEndian(archive, at + 30, 2);
    const size_t commentLength = GetLittleEndian(archive, at + 32, 2);
    r.mName.assign(archive.begin() + long(at + 46), archive.begin() + long(at + 46 + nameLength));
    records.push_back(r);
    // The fixed part is 46 bytes and three variable parts follow it: an 8-byte name with no extra
    // field or comment puts the next header 54 bytes on.
    at += 46 + nameLength + extraLength + commentLength;
  }
  return records;
}

namespace {

// The clock is a free function that knows no test object, so SetTime leaves the values here for
// it.
TDate sDate;
TDayTime sTime;

void FixedClock(TDate& date, TDayTime& time) {
  date = sDate;
  time = sTime;
}

}  // namespace

void TZipTestCase::SetUp() {
  mFolder = VelmoraTest::CurrentTestFolder("zip-");
  SetTime(TDate(5, 3, 2024), TDayTime(9, 30, 11));
  TZipArchive::SetClock(FixedClock);
}

// The clock belongs to the class, not to one archive, and would otherwise stay set for later
// tests.
void TZipTestCase::TearDown() { TZipArchive::SetClock(nullptr); }

void TZipTestCase::SetTime(const TDate& date, const TDayTime& time) {
  sDate = date;
  sTime = time;
}

// The name is appended without a separator, so mFolder has to end in one. A failed write is
// recorded, but the path is still returned.
std::string TZipTestCase::WriteFile(const std::string& name, const TBytes& bytes) const {
  const std::string path = mFolder + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(VelmoraTest::WriteFileBytes(path, bytes)) << path;
  return path;
}

// Entries are added in the order of the sources, so the indexes match. An ASSERT failure leaves
// only this function; the calling test goes on.
void TZipTestCase::WriteArchive(const std::string& archive, const std::vector<TSource>& sources) {
  TZipArchive zip(TPath(archive));
  ASSERT_TRUE(zip.Open(TZipArchive::kCreate));
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string source = WriteFile("source-" + std::to_string(i), sources[i].mData);
    ASSERT_TRUE(zip.AddNewFile(ToPath(source), ToPath(sources[i].mName), sources[i].mLevel)) << sources[i].mName;
  }
  zip.Close();
}

}  // namespace velmora::ZipTest
