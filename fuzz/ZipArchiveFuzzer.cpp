// Zip archives through the archive reader, as the document loaders use it:
// open, list and look up, test, read entry by entry, and extract every entry
// with and without its path. Extraction must stay inside its folder, reads
// must stop at the sizes and places the archive states (no central header
// beyond the directory, no entry running into it), and every failure must
// leave the archive usable.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/files/Directory.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/text/Exceptions.h"

namespace velmora::VelmoraFuzz {

namespace {

namespace fs = std::filesystem;

// Entries whose stated sizes add up beyond this are only listed: a few
// kilobytes of deflated data may claim gigabytes, and overlapping entries
// multiply it.
constexpr int64_t kMaxBytesPerInput = int64_t(1) << 24;
constexpr int kChunk = 65536;

TString ToPath(const std::string& path) {
  TString text;
  text.FromMultiByte(path.c_str(), kStringEncodingUtf8);
  return text;
}

std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

// Where an extraction under `folder` of the relative name lands, by the
// rules of this file system alone: '/' separates, ".." climbs.
bool LandsOutside(const fs::path& folder, const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return true;
  // The folder (no trailing separator) must be a prefix of the target; a
  // name of "" or "." gives the folder itself, which is not outside.
  const fs::path target = (folder / relative).lexically_normal();
  const fs::path base = folder.lexically_normal();
  return std::mismatch(base.begin(), base.end(), target.begin(), target.end()).first != base.end();
}

uint32_t LittleEndian(const uint8_t* data, size_t size, int64_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    const int64_t position = at + i;
    value = value << 8 | (position >= 0 && size_t(position) < size ? data[position] : 0);
  }
  return value;
}

// Where the records lie, found in the bytes as the end record search finds
// them: the last end record signature within the largest comment's reach.
struct TLayout {
  int64_t mDirectoryStart = 0;
  int64_t mDirectoryEnd = 0;
  int64_t mBytesBefore = 0;
};

bool FindLayout(const uint8_t* data, size_t size, TLayout& layout) {
  const int64_t lowest = std::max<int64_t>(0, int64_t(size) - 65557);
  for (int64_t at = int64_t(size) - 4; at >= lowest; --at) {
    if (LittleEndian(data, size, at, 4) != 0x06054B50) continue;
    const int64_t directorySize = LittleEndian(data, size, at + 12, 4);
    const int64_t directoryOffset = LittleEndian(data, size, at + 16, 4);
    layout.mDirectoryEnd = at;
    layout.mDirectoryStart = at - directorySize;
    layout.mBytesBefore = layout.mDirectoryStart - directoryOffset;
    return true;
  }
  return false;
}

// The central headers read stay inside the directory the end record states.
void CheckDirectoryExtent(TZipArchive& zip, const TLayout& layout) {
  int64_t total = 0;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const TZipFileHeader header = zip.GetEntryHeader(i);
    total += 46 + header.mName.Size() + header.mExtraField.Size() + header.mComment.Size();
  }
  Check(total <= layout.mDirectoryEnd - layout.mDirectoryStart, "central headers lie inside the directory");
}

// An entry that was read whole lay before the central directory: its local
// header, its data and its data descriptor.
void CheckEntryExtent(TZipArchive& zip, int index, const uint8_t* data, size_t size, const TLayout& layout) {
  const TZipFileHeader header = zip.GetEntryHeader(index);
  const int64_t local = layout.mBytesBefore + int64_t(header.mLocalHeaderOffset);
  int64_t end = local + 30 + LittleEndian(data, size, local + 26, 2) + LittleEndian(data, size, local + 28, 2) +
                int64_t(header.mCompressedSize);
  if (header.mFlag & TZipFileHeader::kFlagDataDescriptor) {
    end += LittleEndian(data, size, end, 4) == 0x08074B50 ? 16 : 12;
  }
  Check(local >= 0 && end <= layout.mDirectoryStart, "an entry read lies before the central directory");
}

// No entry is left open: whatever an operation did, it closed its entry.
void CheckNoEntryOpen(TZipArchive& zip) {
  Check(zip.CloseEntry() == 0, "no entry is left open");
}

// Reads one entry in chunks through the entry calls.
void ReadEntryWhole(TZipArchive& zip, int index, const TZipEntryInfo& info, std::vector<uint8_t>& chunk) {
  int64_t total = 0;
  try {
    if (!zip.OpenEntry(index)) return;
    for (;;) {
      const int read = zip.ReadEntry(chunk.data(), kChunk);
      Check(read >= 0 && read <= kChunk, "a read gives at most the bytes asked for");
      total += read;
      Check(total <= int64_t(info.mUncompressedSize), "no more bytes than the entry's size");
      if (read < kChunk) break;
    }
    const int closed = zip.CloseEntry();
    Check(closed == 1 || closed == -1, "an open entry closes");
    Check((closed == 1) == (total == int64_t(info.mUncompressedSize)), "an entry read whole closes checked");
  } catch (const TReadableException&) {
    zip.AbandonEntry();
  }
  CheckNoEntryOpen(zip);
}

void Extract(TZipArchive& zip, int index, const TZipEntryInfo& info, const fs::path& folder, bool withPath) {
  const std::string name = Utf8(info.mName);
  const std::string relative = withPath ? name : Utf8(ExtractFileName(info.mName));
  bool extracted = false;
  try {
    extracted = zip.ExtractEntryToFile(index, ToPath(folder.string()), withPath);
  } catch (const TReadableException&) {
  }
  CheckNoEntryOpen(zip);
  Check(!extracted || !LandsOutside(folder, relative), "an entry outside the folder is refused");
  if (extracted && !info.mIsFolder) {
    std::error_code error;
    const uintmax_t size = fs::file_size(folder / relative, error);
    Check(!error && size == info.mUncompressedSize, "an extracted file has the entry's size");
  }
}

// Nothing but the destination folder (and the folders above it) below the
// sandbox.
void CheckSandbox(const fs::path& sandbox, const fs::path& destination) {
  for (fs::path folder = destination; folder != sandbox; folder = folder.parent_path()) {
    if (!fs::exists(folder.parent_path())) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path())) {
      Check(entry.path() == folder, "extraction writes nothing outside its folder");
    }
  }
}

}  // namespace

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".zip", path)) return;
  TZipArchive::IsZipFile(path);
  TZipArchive zip(path);
  try {
    if (!zip.Open(TZipArchive::kOpenForReading)) return;
  } catch (const TReadableException&) {
    Check(!zip.IsOpen() && zip.EntryCount() == 0, "an archive that fails to open is closed");
    return;
  }
  const int count = zip.EntryCount();
  Check(count >= 0 && count <= TZipArchive::kMaxEntries, "at most 65535 entries");

  std::vector<TZipEntryInfo> infos;
  int usable = 0;
  int64_t budget = kMaxBytesPerInput;
  for (int i = 0; i < count; ++i) {
    infos.push_back(zip.GetEntry(i));
    const TZipEntryInfo& info = infos.back();
    Check(zip.IsDirectoryEntry(i) == info.mIsFolder, "the folder test agrees");
    const int found = zip.FindEntry(info.mName);
    Check(found >= 0 && found <= i && zip.GetEntry(found).mName == info.mName, "an entry is found by its name");
    const int foundNoCase = zip.FindEntryNoCase(info.mName);
    Check(foundNoCase >= 0 && foundNoCase <= found, "an entry is found by its name in any case");
    Check(zip.GetEntryHeader(i).mUncompressedSize == info.mUncompressedSize, "the header agrees");
    budget -= std::max(info.mUncompressedSize, info.mCompressedSize);
    if (budget >= 0) usable = i + 1;
  }

  TLayout layout;
  Check(FindLayout(data, size, layout), "an archive that opens has an end record");
  CheckDirectoryExtent(zip, layout);
  for (int i = 0; i < usable; ++i) {
    try {
      zip.TestEntry(i);
      if (!infos[size_t(i)].mIsFolder) CheckEntryExtent(zip, i, data, size, layout);
    } catch (const TReadableException&) {
    }
    CheckNoEntryOpen(zip);
  }
  std::vector<uint8_t> chunk(kChunk);
  for (int i = 0; i < usable; ++i) ReadEntryWhole(zip, i, infos[size_t(i)], chunk);

  // Two levels below the sandbox, so that a name climbing out of the
  // destination lands where it is seen.
  const fs::path sandbox = ProcessFolder("extract");
  for (bool withPath : {true, false}) {
    const fs::path destination = sandbox / "deep" / (withPath ? "with-path" : "names");
    for (int i = 0; i < usable; ++i) Extract(zip, i, infos[size_t(i)], destination, withPath);
    CheckSandbox(sandbox, destination);
    fs::remove_all(sandbox / "deep");
  }
  try {
    zip.Close();
  } catch (const TReadableException&) {
    Check(false, "closing a read archive with no entry open succeeds");
  }
}

// Archives of the program's own writer; scripts/fuzz-seeds adds those of the
// zip program.
void WriteSeedInputs(const std::string& folder) {
  TZipArchive::SetClock([](TDate& date, TDayTime& time) {
    date = TDate(5, 3, 2024);
    time = TDayTime(9, 30, 10);
  });
  const fs::path sources = ProcessFolder("zip-seed-sources");
  const auto writeSource = [&](const std::string& name, const std::string& text) {
    WriteSeed(sources.string(), name, text);
    return (sources / name).string();
  };
  const std::string xml = writeSource(
      "Song.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Song doc_version=\"1\">\n  <Name>Seed</Name>\n"
                  "  <Tracks><Track><Name>Track 01</Name></Track><Track><Name>Track 02</Name></Track></Tracks>\n"
                  "</Song>\n");
  std::string noise;
  for (uint32_t i = 0, state = 1; i < 96; ++i) noise.push_back(char((state = state * 1664525u + 1013904223u) >> 24));
  const std::string sample = writeSource("Sample00.flac", noise);
  const std::string empty = writeSource("empty.txt", "");
  const std::string emptyFolder = (sources / "Empty").string();
  fs::create_directories(emptyFolder);

  struct TEntry {
    std::string mSource;
    const char* mName;
    int mLevel;
  };
  const struct {
    const char* mName;
    std::vector<TEntry> mEntries;
  } seeds[] = {
      {"writer-deflated.zip",
       {{xml, "Song.xml", 9}, {sample, "SampleData/Instrument00/Sample00 (C4).flac", 6},
        {emptyFolder, "SampleData/Empty", 6}, {empty, "empty.txt", 1}}},
      {"writer-stored.zip", {{xml, "Song.xml", 0}, {sample, "SampleData/Sample00.flac", 0}, {empty, "", 0}}},
      {"writer-utf8-names.zip", {{xml, "Gr\xC3\xBC\xC3\x9F" "e/\xC3\xA4\xC3\xB6 \xE2\x99\xAA.xml", 2}}},
      {"writer-no-entries.zip", {}},
  };
  for (const auto& seed : seeds) {
    const std::string path = (fs::path(folder) / seed.mName).string();
    fs::create_directories(folder);
    TZipArchive zip(ToPath(path));
    Check(zip.Open(TZipArchive::kCreate), "a seed archive can be made");
    for (const TEntry& entry : seed.mEntries) {
      Check(zip.AddNewFile(ToPath(entry.mSource), ToPath(entry.mName), entry.mLevel), "a seed entry is added");
    }
    zip.Close();
  }
  TZipArchive::SetClock(nullptr);
  fs::remove_all(sources);
}

}  // namespace velmora::VelmoraFuzz
