#pragma once

#include <cstdint>
#include <memory>

#include "foundation/files/File.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/String.h"

namespace velmora {

// Zip archives as every zipped document of the family is stored: one volume,
// 32-bit sizes and offsets, at most 65535 entries, no encryption, entries
// stored or raw-deflated. Entry names use '/' as the folder separator, in
// the program as in the file; a '\' stored by another program reads as '/'.
//
// Failures are TReadableExceptions with texts for the user, except where a
// result is documented; after any of them the archive can still be closed.

// What GetEntry tells about one entry.
struct TZipEntryInfo {
  bool mIsFolder = false;
  TDate mDate;
  TDayTime mTime;
  uint32_t mCompressedSize = 0;
  uint32_t mUncompressedSize = 0;
  TString mName;
  TString mComment;
  TByteArray mExtraField;
};

// MS-DOS date and time fields, read unsigned: years 1980 to 2107, every hour
// of the day. A zero day or month reads as 1; out-of-range parts are limited.
TDate DecodeDosDate(uint16_t date);
TDayTime DecodeDosTime(uint16_t time);
// Two-second resolution; years up to 1980 give the year part 0.
uint16_t EncodeDosDate(const TDate& date);
uint16_t EncodeDosTime(const TDayTime& time);

// The host byte of `versionMadeBy` tells how the attributes mark a folder:
// Unix-like hosts in the mode bits of the high half, all others with the
// MS-DOS folder bit. A name ending in a separator is a folder anyway.
bool ZipEntryIsDirectory(uint16_t versionMadeBy, uint32_t externalAttributes, const TByteArray& name);

// One entry's central directory record; names and comments as the file's
// bytes, with '/' separators.
struct TZipFileHeader {
  enum : uint16_t { kStored = 0, kDeflated = 8 };
  enum : uint16_t { kFlagDataDescriptor = 1 << 3, kFlagUtf8 = 1 << 11 };

  uint32_t mSignature = 0;
  uint16_t mVersionMadeBy = 0;
  uint16_t mVersionNeeded = 0;
  uint16_t mFlag = 0;
  uint16_t mMethod = kDeflated;
  uint16_t mModificationTime = 0;
  uint16_t mModificationDate = 0;
  uint32_t mCrc32 = 0;
  uint32_t mCompressedSize = 0;
  uint32_t mUncompressedSize = 0;
  uint16_t mDiskNumberStart = 0;
  uint16_t mInternalAttributes = 0;
  uint32_t mExternalAttributes = 0;
  uint32_t mLocalHeaderOffset = 0;
  TByteArray mExtraField;
  TByteArray mName;
  TByteArray mComment;

  // UTF-8 (with the flag bit) when a character is above 126; '\' becomes '/'.
  void SetName(const TString& name);
  // Decoded as the flag says; "???" when the bytes don't decode.
  TString Name() const;
  TString Comment() const;
  bool IsDirectory() const { return ZipEntryIsDirectory(mVersionMadeBy, mExternalAttributes, mName); }
  // Every '\' byte of the name becomes '/'.
  void ConvertSlashes();
};

class TZipCentralDirectory;
class TZipStreamState;

class TZipArchive {
 public:
  enum TMode : int { kOpenForReading = 0, kCreate = 1 };
  enum : int { kMaxEntries = 65535 };

  // Where the date and time of added entries come from; tests set their own
  // (null: the local time now). Process-wide.
  using TClock = void (*)(TDate& date, TDayTime& time);
  static void SetClock(TClock clock);

  explicit TZipArchive(const TString& path);
  // Writes nothing: an archive being written must be closed first.
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // Starts with the local header signature, so an archive of no entries is
  // not recognised. False when unreadable.
  static bool IsZipFile(const TString& path);

  // kOpenForReading reads the central directory (and throws when it is
  // damaged, the file closed again); kCreate makes the file anew. False when
  // already open or the file can't be opened.
  bool Open(int mode);
  // Finishes an open entry, writes the central directory of a changed
  // archive, flushes a written one to the disk and closes. With
  // `afterException` the errors of finishing and flushing are swallowed.
  void Close(bool afterException = false);
  bool IsOpen() const;

  int EntryCount() const;
  // Exact, unit by unit; -1 when none or not open.
  int FindEntry(const TString& name) const;
  int FindEntryNoCase(const TString& name) const;
  // An empty info when not open or out of range.
  TZipEntryInfo GetEntry(int index) const;
  bool IsDirectoryEntry(int index) const;

  // Extracts one entry below `folder` (with its path inside the archive, or
  // only its last name). An entry that would land outside the folder is
  // refused before anything is written. False when the folder can't be made
  // or the entry can't be opened or was not read whole.
  bool ExtractEntryToFile(int index, const TString& folder, bool withPath);
  // Adds the file (or folder) as a new entry, named `nameInArchive` or, when
  // that is empty, after the file. Level 0 stores, 1 to 9 deflate. False
  // when the source doesn't exist or can't be opened.
  bool AddNewFile(const TString& sourcePath, const TString& nameInArchive, int level);
  // Reads every entry and checks its CRC; throws at the first failure.
  void TestAllEntries();
  void TestEntry(int index);

  // ---- one entry at a time

  // False when an entry is open or the index is out of range.
  bool OpenEntry(int index);
  // Bytes delivered; fewer than asked only at the entry's end.
  int ReadEntry(void* buffer, int size);
  // 1: read whole and checked; -1: not read whole, nothing checked; 0: no
  // entry open. Throws "CRC error!" and the data descriptor failures.
  int CloseEntry(const TString& path = TString());
  // Closes the entry without any check.
  void AbandonEntry();

  bool OpenNewEntry(const TZipFileHeader& header, int level, const TString& sourcePath);
  bool WriteNewEntry(const void* data, int size);
  bool CloseNewEntry();

  TZipFileHeader GetEntryHeader(int index) const;

 private:
  // The local header of the open entry's position plus the bytes before
  // the archive.
  bool SeekToLocalHeader(const TZipFileHeader& header);
  void ReadLocalHeader(const TZipFileHeader& header);
  void CheckDataDescriptor();
  void ReleaseEntry();
  bool OpenFile(int mode);
  void CloseFile();
  void FlushOutputBuffer();
  void FinishNewEntry();

  // 0: no entry open, -1: reading one, 1: writing one.
  int mState = 0;
  TFile mFile;
  // The file's stream buffer, which must outlive the stream.
  char* mpFileBuffer = nullptr;
  std::unique_ptr<TZipCentralDirectory> mpCentralDirectory;
  std::unique_ptr<TZipStreamState> mpStreamState;
};

// Throws "GZip error: %s" with the code unless it is Z_OK or Z_NEED_DICT.
void CheckZlibResult(int result);

}  // namespace velmora
