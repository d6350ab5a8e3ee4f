#include "foundation/formats/zip/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const char kMemoryTag[] = "#ZipArchive";

// zlib's allocator: the program allocator, which throws; zlib is C and is
// told of a failure by a null block instead.
voidpf ZipAlloc(voidpf, uInt items, uInt size) {
  if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return Z_NULL;
  try {
    return MemAlloc(kMemoryTag, size_t(items) * size);
  } catch (...) {
    return Z_NULL;
  }
}

void ZipFree(voidpf, voidpf block) { MemFree(block); }

const uint32_t kLocalHeaderSignature = 0x04034B50;
const uint32_t kCentralHeaderSignature = 0x02014B50;
const uint32_t kEndRecordSignature = 0x06054B50;
const uint32_t kDataDescriptorSignature = 0x08074B50;

const int kEndRecordSize = 22;
const int kCentralHeaderSize = 46;
const int kMaxCommentSize = 65535;
const int kSearchBufferSize = 32768;
// Files are copied in and out, and entries tested, in chunks of this size.
const int kCopyChunkSize = 65536;
const uint16_t kVersion = 0x0014;
const uint16_t kLocalVersionNeeded = 20;
const uint32_t kArchiveAttribute = 0x20;
const uint32_t kFolderAttribute = 0x10;

[[noreturn]] void Fail(const char16_t* text) { throw TReadableException(TString(text)); }
[[noreturn]] void FailInvalid() { Fail(u"Invalid Zip file!"); }
[[noreturn]] void FailSeek() { Fail(u"Error while seeking the Zip file!"); }

void SeekOrFail(TFile& file, int64_t position) {
  if (position < 0 || !file.Seek(position)) FailSeek();
}

uint16_t ReadU16(TFile& file) {
  int16_t value = 0;
  file.ReadInt16(value);
  return uint16_t(value);
}

uint32_t ReadU32(TFile& file) {
  int32_t value = 0;
  file.ReadInt32(value);
  return uint32_t(value);
}

void WriteU16(TFile& file, uint16_t value) { file.WriteInt16(int16_t(value)); }
void WriteU32(TFile& file, uint32_t value) { file.WriteInt32(int32_t(value)); }

void ReadBytes(TFile& file, TByteArray& bytes, int count) {
  bytes.SetSize(count);
  file.ReadByteArray(bytes.Data(), count);
}

void WriteBytes(TFile& file, const TByteArray& bytes) { file.WriteByteArray(bytes.Data(), bytes.Size()); }

// Level 1 is marked "super fast", 2 "fast", 8 and 9 "maximum".
uint16_t LevelFlagBits(int level) {
  switch (level) {
    case 1: return 6;
    case 2: return 4;
    case 8:
    case 9: return 2;
    default: return 0;
  }
}

bool NeedsUtf8(const TByteArray& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) > 126; });
}

void LocalNow(TDate& date, TDayTime& time) {
  // One reading of the clock, so that date and time agree at midnight.
  const int64_t now = int64_t(std::time(nullptr));
  date = TDate::FromTime(now);
  time = TDayTime::FromTime(now);
}

std::atomic<TZipArchive::TClock> sClock{nullptr};

// A name that would put the extracted entry outside the destination: an
// absolute path, a drive or other prefix ending in a colon, or a "..".
bool PointsOutsideFolder(const TString& relativePath) {
  if (relativePath.StartsWithChar(u'/') || relativePath.StartsWithChar(u'\\')) return true;
  const TStringList components = relativePath.SplitAtAnyChar(u"/\\");
  if (components.Count() > 0 && components[0].ContainsChar(u':')) return true;
  return std::any_of(components.begin(), components.end(),
                     [](const TString& component) { return component == u".."; });
}

// A block from the program allocator for one copy loop.
class TChunkBuffer {
 public:
  TChunkBuffer() : mpBytes(static_cast<uint8_t*>(MemAlloc(kMemoryTag, kCopyChunkSize))) {}
  ~TChunkBuffer() { MemFree(mpBytes); }
  TChunkBuffer(const TChunkBuffer&) = delete;
  TChunkBuffer& operator=(const TChunkBuffer&) = delete;
  uint8_t* Data() const { return mpBytes; }

 private:
  uint8_t* mpBytes;
};

// The fixed part of a central header in file order, for reading and
// writing alike: visit takes each 2- or 4-byte field; the lengths of the
// name, the extra field and the comment stand between the sizes and the
// disk number.
template <typename THeader, typename TVisit>
void CentralHeaderFields(THeader& header, uint16_t (&lengths)[3], const TVisit& visit) {
  visit(header.mSignature);
  for (auto* field : {&header.mVersionMadeBy, &header.mVersionNeeded, &header.mFlag,
                      &header.mMethod, &header.mModificationTime, &header.mModificationDate}) {
    visit(*field);
  }
  for (auto* field : {&header.mCrc32, &header.mCompressedSize, &header.mUncompressedSize}) {
    visit(*field);
  }
  for (uint16_t& length : lengths) visit(length);
  visit(header.mDiskNumberStart);
  visit(header.mInternalAttributes);
  visit(header.mExternalAttributes);
  visit(header.mLocalHeaderOffset);
}

// Reads one central header, which must end by `end` (the end of the
// directory): a header running past it would be read from the end record
// or the archive comment.
void ReadCentralHeader(TFile& file, TZipFileHeader& header, int64_t end) {
  if (file.Position() + kCentralHeaderSize > end) FailInvalid();
  uint16_t lengths[3] = {};
  CentralHeaderFields(header, lengths, [&file](auto& field) {
    if constexpr (sizeof(field) == 2) {
      field = ReadU16(file);
    } else {
      field = ReadU32(file);
    }
  });
  const uint16_t nameLength = lengths[0];
  const uint16_t extraLength = lengths[1];
  const uint16_t commentLength = lengths[2];
  if (header.mSignature != kCentralHeaderSignature) FailInvalid();
  if (file.Position() + nameLength + extraLength + commentLength > end) FailInvalid();
  ReadBytes(file, header.mName, nameLength);
  ReadBytes(file, header.mExtraField, extraLength);
  ReadBytes(file, header.mComment, commentLength);
  for (char& c : header.mName) {
    if (c >= 1 && c <= 31) c = ' ';
  }
  header.ConvertSlashes();
}

void WriteCentralHeader(TFile& file, const TZipFileHeader& header) {
  uint16_t lengths[3] = {uint16_t(header.mName.Size()), uint16_t(header.mExtraField.Size()),
                         uint16_t(header.mComment.Size())};
  CentralHeaderFields(header, lengths, [&file](const auto& field) {
    if constexpr (sizeof(field) == 2) {
      WriteU16(file, field);
    } else {
      WriteU32(file, field);
    }
  });
  WriteBytes(file, header.mName);
  WriteBytes(file, header.mExtraField);
  WriteBytes(file, header.mComment);
}

// Makes a new entry's header ready for writing: what this archive writes
// into every entry, whatever the caller's header held.
void PrepareNewHeader(TZipFileHeader& header, int level, bool isFolder) {
  if (header.mName.Size() > 65535 || header.mComment.Size() > 65535 || header.mExtraField.Size() > 65535) {
    Fail(u"Error while preparing the Zip data!");
  }
  header.mSignature = kCentralHeaderSignature;
  header.mExternalAttributes = kArchiveAttribute;
  header.mInternalAttributes = 0;
  header.mVersionMadeBy = kVersion;
  header.mVersionNeeded = kVersion;
  header.mCrc32 = 0;
  header.mCompressedSize = 0;
  header.mUncompressedSize = 0;
  header.mMethod = (level == 0 || isFolder) ? TZipFileHeader::kStored : TZipFileHeader::kDeflated;
  header.mFlag = NeedsUtf8(header.mName) ? TZipFileHeader::kFlagUtf8 : 0;
  if (header.mMethod == TZipFileHeader::kDeflated) header.mFlag |= LevelFlagBits(level);
}

}  // namespace

void CheckZlibResult(int result) {
  if (result != Z_OK && result != Z_NEED_DICT) {
    throw TReadableException(TString::Format(u"GZip error: %s", IntToString(result, u"%d")));
  }
}

// ---- the entry being read or written

class TZipStreamState {
 public:
  static constexpr int kBufferSize = 16384;

  TZipStreamState() {
    mStream.zalloc = ZipAlloc;
    mStream.zfree = ZipFree;
    mStream.opaque = Z_NULL;
  }
  ~TZipStreamState() {
    EndZlib();
    FreeBuffer();
  }

  void AllocateBuffer() {
    if (!mpBuffer) mpBuffer = static_cast<uint8_t*>(MemAlloc(kMemoryTag, kBufferSize));
  }
  void FreeBuffer() {
    MemFree(mpBuffer);
    mpBuffer = nullptr;
  }

  // Counters and windows back to nothing pending.
  void Reset() {
    mStream.next_in = Z_NULL;
    mStream.avail_in = 0;
    mStream.next_out = mpBuffer;
    mStream.avail_out = kBufferSize;
    mStream.total_in = 0;
    mStream.total_out = 0;
    mUncompressedLeft = 0;
    mCompressedLeft = 0;
    mCrc32 = 0;
  }

  void StartInflate() {
    CheckZlibResult(inflateInit2(&mStream, -MAX_WBITS));
    mInflating = true;
  }
  void StartDeflate(int level) {
    CheckZlibResult(deflateInit2(&mStream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    mDeflating = true;
  }
  // The result of deflateEnd (inflateEnd can't fail on a started stream).
  int EndZlib() {
    int result = Z_OK;
    if (mInflating) inflateEnd(&mStream);
    if (mDeflating) result = deflateEnd(&mStream);
    mInflating = mDeflating = false;
    return result;
  }

  z_stream mStream{};
  bool mInflating = false;
  bool mDeflating = false;
  // Reading: the bytes not yet delivered and not yet read from the file.
  int64_t mUncompressedLeft = 0;
  int64_t mCompressedLeft = 0;
  uint32_t mCrc32 = 0;
  // Reading: where the entry's data ends in the file.
  int64_t mDataEnd = 0;
  uint8_t* mpBuffer = nullptr;
};

// ---- the central directory

class TZipCentralDirectory {
 public:
  explicit TZipCentralDirectory(TFile& file) : mFile(file) {}
  ~TZipCentralDirectory() { ReleaseHeaders(); }

  // A new, empty archive.
  void Init() {
    ReleaseHeaders();
    mThisDisk = mDiskWithDirectory = mEntriesOnDisk = mTotalEntries = 0;
    mDirectorySize = mDirectoryOffset = 0;
    mComment.Empty();
    mEndRecordPosition = 0;
    mBytesBefore = 0;
    mOnDisk = false;
  }

  void Read() {
    Init();
    mEndRecordPosition = Locate();
    SeekOrFail(mFile, mEndRecordPosition);
    ReadU32(mFile);  // the signature, found by the search
    mThisDisk = ReadU16(mFile);
    mDiskWithDirectory = ReadU16(mFile);
    mEntriesOnDisk = ReadU16(mFile);
    mTotalEntries = ReadU16(mFile);
    mDirectorySize = ReadU32(mFile);
    mDirectoryOffset = ReadU32(mFile);
    const uint16_t commentLength = ReadU16(mFile);
    ReadBytes(mFile, mComment, commentLength);

    mBytesBefore = mEndRecordPosition - int64_t(mDirectoryOffset) - int64_t(mDirectorySize);
    if ((mDirectorySize == 0) != (mTotalEntries == 0)) FailInvalid();
    mOnDisk = true;
    if (mDirectorySize == 0) return;
    SeekOrFail(mFile, DirectoryStart());
    for (int i = 0; i < mTotalEntries; ++i) {
      mHeaders.push_back(std::make_unique<TZipFileHeader>());
      ReadCentralHeader(mFile, *mHeaders.back(), DirectoryStart() + int64_t(mDirectorySize));
    }
  }

  // Where the central directory of an archive read from the file starts:
  // every entry lies before it.
  int64_t DirectoryStart() const { return mBytesBefore + int64_t(mDirectoryOffset); }

  void Write() {
    if (mOnDisk) return;
    mFile.Flush();
    SeekOrFail(mFile, mFile.Size());
    mTotalEntries = uint16_t(mHeaders.size());
    mEntriesOnDisk = 0;
    mDirectorySize = 0;
    mThisDisk = mDiskWithDirectory = 0;
    mDirectoryOffset = uint32_t(mFile.Position() - mBytesBefore);
    for (const std::unique_ptr<TZipFileHeader>& header : mHeaders) {
      header->ConvertSlashes();
      WriteCentralHeader(mFile, *header);
      ++mEntriesOnDisk;
      mDirectorySize += uint32_t(kCentralHeaderSize + header->mName.Size() + header->mExtraField.Size() +
                                 header->mComment.Size());
    }
    WriteU32(mFile, kEndRecordSignature);
    WriteU16(mFile, mThisDisk);
    WriteU16(mFile, mDiskWithDirectory);
    WriteU16(mFile, mEntriesOnDisk);
    WriteU16(mFile, mTotalEntries);
    WriteU32(mFile, mDirectorySize);
    WriteU32(mFile, mDirectoryOffset);
    WriteU16(mFile, uint16_t(mComment.Size()));
    WriteBytes(mFile, mComment);
    mFile.Flush();
    mOnDisk = true;
  }

  void ReleaseHeaders() {
    mHeaders.clear();
    mpCurrentHeader = nullptr;
    mLocalExtraField.Empty();
  }

  uint16_t mThisDisk = 0;
  uint16_t mDiskWithDirectory = 0;
  uint16_t mEntriesOnDisk = 0;
  uint16_t mTotalEntries = 0;
  uint32_t mDirectorySize = 0;
  uint32_t mDirectoryOffset = 0;
  TByteArray mComment;
  TZipFileHeader* mpCurrentHeader = nullptr;
  TFile& mFile;
  int64_t mEndRecordPosition = 0;
  // Other data in front of the archive (a self-extractor's program, say);
  // every stored offset counts from its end.
  int64_t mBytesBefore = 0;
  bool mOnDisk = false;
  std::vector<std::unique_ptr<TZipFileHeader>> mHeaders;
  TByteArray mLocalExtraField;

 private:
  // The position of the end record: searched backwards over the largest
  // comment the record can have, so the hit nearest the end wins.
  int64_t Locate() {
    const int64_t size = mFile.Size();
    const int64_t span = std::min<int64_t>(size, kEndRecordSize + kMaxCommentSize);
    TArray<uint8_t> buffer(kSearchBufferSize);
    for (int64_t scanned = 0; span >= 4;) {
      const int64_t end = std::min<int64_t>(scanned + kSearchBufferSize, span);
      const int length = int(end - scanned);
      SeekOrFail(mFile, size - end);
      mFile.ReadByteArray(buffer.Data(), length);
      for (int offset = length - 4; offset >= 0; --offset) {
        const uint8_t* p = buffer.Data() + offset;
        if (p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06) return size - end + offset;
      }
      if (end >= span) break;
      scanned = end - 3;
    }
    Fail(u"Zip file location not found!");
  }
};

// ---- the archive

void TZipArchive::SetClock(TClock clock) { sClock.store(clock); }

TZipArchive::TZipArchive(const TString& path)
    : mFile(path),
      mpCentralDirectory(std::make_unique<TZipCentralDirectory>(mFile)),
      mpStreamState(std::make_unique<TZipStreamState>()) {}

TZipArchive::~TZipArchive() { CloseFile(); }

bool TZipArchive::IsZipFile(const TString& path) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) return false;
  uint8_t bytes[4];
  int64_t count = 4;
  file.Read(bytes, count);
  return count == 4 && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 && bytes[3] == 0x04;
}

bool TZipArchive::Open(int mode) {
  if (IsOpen()) return false;
  mFile.SetByteOrder(TFile::kLittleEndian);
  if (mode == kOpenForReading) {
    if (!OpenFile(TFile::kRead)) return false;
    TScopeExit closeOnFailure([&] {
      mpCentralDirectory->ReleaseHeaders();
      CloseFile();
    });
    mpCentralDirectory->Read();
    closeOnFailure.Dismiss();
  } else if (mode == kCreate) {
    if (!OpenFile(TFile::kWrite)) return false;
    mpCentralDirectory->Init();
  } else {
    return false;
  }
  mState = 0;
  return true;
}

void TZipArchive::Close(bool afterException) {
  if (!IsOpen()) return;
  try {
    if (mState == 1) CloseNewEntry();
    if (mState == -1) CloseEntry();
    mpCentralDirectory->Write();
  } catch (...) {
    ReleaseEntry();
    if (!afterException) throw;
  }
  const bool written = mFile.IsOpenForWriting();
  mpCentralDirectory->ReleaseHeaders();
  if (written) {
    try {
      mFile.FlushToDisk();
    } catch (...) {
      if (!afterException) throw;
    }
  }
  CloseFile();
  mState = 0;
}

// The archive's stream gets a buffer of a whole copy chunk: entry data
// starts at odd offsets, and with the small default buffer every chunk
// would take two system calls and partial copies.
bool TZipArchive::OpenFile(int mode) {
  if (!mFile.Open(mode)) return false;
  mpFileBuffer = static_cast<char*>(MemAlloc(kMemoryTag, kCopyChunkSize));
  setvbuf(mFile.Stream(), mpFileBuffer, _IOFBF, kCopyChunkSize);
  return true;
}

void TZipArchive::CloseFile() {
  mFile.Close();
  MemFree(mpFileBuffer);
  mpFileBuffer = nullptr;
}

bool TZipArchive::IsOpen() const { return mFile.IsOpen(); }

int TZipArchive::EntryCount() const { return int(mpCentralDirectory->mHeaders.size()); }

int TZipArchive::FindEntry(const TString& name) const {
  if (!IsOpen()) return -1;
  const auto& headers = mpCentralDirectory->mHeaders;
  for (int i = 0; i < int(headers.size()); ++i) {
    if (headers[i]->Name() == name) return i;
  }
  return -1;
}

int TZipArchive::FindEntryNoCase(const TString& name) const {
  if (!IsOpen()) return -1;
  const auto& headers = mpCentralDirectory->mHeaders;
  for (int i = 0; i < int(headers.size()); ++i) {
    if (headers[i]->Name().EqualsNoCase(name)) return i;
  }
  return -1;
}

TZipEntryInfo TZipArchive::GetEntry(int index) const {
  TZipEntryInfo info;
  if (!IsOpen() || index < 0 || index >= EntryCount()) return info;
  const TZipFileHeader& header = *mpCentralDirectory->mHeaders[index];
  info.mIsFolder = header.IsDirectory();
  info.mDate = DecodeDosDate(header.mModificationDate);
  info.mTime = DecodeDosTime(header.mModificationTime);
  info.mCompressedSize = header.mCompressedSize;
  info.mUncompressedSize = header.mUncompressedSize;
  info.mName = header.Name();
  info.mComment = header.Comment();
  info.mExtraField = header.mExtraField;
  return info;
}

bool TZipArchive::IsDirectoryEntry(int index) const {
  if (!IsOpen() || index < 0 || index >= EntryCount()) return false;
  return mpCentralDirectory->mHeaders[index]->IsDirectory();
}

TZipFileHeader TZipArchive::GetEntryHeader(int index) const {
  if (!IsOpen() || index < 0 || index >= EntryCount()) return TZipFileHeader();
  return *mpCentralDirectory->mHeaders[index];
}

// ---- reading

bool TZipArchive::SeekToLocalHeader(const TZipFileHeader& header) {
  return mFile.Seek(mpCentralDirectory->mBytesBefore + int64_t(header.mLocalHeaderOffset));
}

void TZipArchive::ReadLocalHeader(const TZipFileHeader& header) {
  if (ReadU32(mFile) != kLocalHeaderSignature) FailInvalid();
  ReadU16(mFile);  // version needed
  const uint16_t flag = ReadU16(mFile);
  const uint16_t method = ReadU16(mFile);
  if (flag != header.mFlag || method != header.mMethod) FailInvalid();
  if (method != TZipFileHeader::kStored && method != TZipFileHeader::kDeflated) FailInvalid();
  ReadU16(mFile);  // time
  ReadU16(mFile);  // date
  const uint32_t crc = ReadU32(mFile);
  const uint32_t compressedSize = ReadU32(mFile);
  const uint32_t uncompressedSize = ReadU32(mFile);
  if (flag & TZipFileHeader::kFlagDataDescriptor) {
    if (crc != 0 || compressedSize != 0 || uncompressedSize != 0) FailInvalid();
  } else if (crc != header.mCrc32 || compressedSize != header.mCompressedSize ||
             uncompressedSize != header.mUncompressedSize) {
    FailInvalid();
  }
  const uint16_t nameLength = ReadU16(mFile);
  const uint16_t extraLength = ReadU16(mFile);
  if (nameLength == 0) FailInvalid();
  // Name, extra field and data end before the central directory: data that
  // ran into it would be read from the directory's own records.
  if (mFile.Position() + nameLength + extraLength + int64_t(header.mCompressedSize) >
      mpCentralDirectory->DirectoryStart()) {
    FailInvalid();
  }
  if (!mFile.Skip(nameLength)) FailSeek();
  ReadBytes(mFile, mpCentralDirectory->mLocalExtraField, extraLength);
}

bool TZipArchive::OpenEntry(int index) {
  if (!IsOpen() || mState != 0 || index < 0 || index >= EntryCount()) return false;
  TZipFileHeader* header = mpCentralDirectory->mHeaders[size_t(index)].get();
  TZipStreamState& stream = *mpStreamState;
  TScopeExit guard([this] { ReleaseEntry(); });
  stream.AllocateBuffer();
  if (!SeekToLocalHeader(*header)) FailSeek();
  ReadLocalHeader(*header);
  stream.Reset();
  stream.mDataEnd = mFile.Position() + int64_t(header->mCompressedSize);
  if (header->mMethod == TZipFileHeader::kDeflated) stream.StartInflate();
  stream.mUncompressedLeft = header->mUncompressedSize;
  stream.mCompressedLeft = header->mCompressedSize;
  mpCentralDirectory->mpCurrentHeader = header;
  mState = -1;
  guard.Dismiss();
  return true;
}

int TZipArchive::ReadEntry(void* buffer, int size) {
  if (mState != -1 || !buffer || size <= 0) return 0;
  TZipStreamState& stream = *mpStreamState;
  z_stream& z = stream.mStream;
  const bool stored = mpCentralDirectory->mpCurrentHeader->mMethod == TZipFileHeader::kStored;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int window = int(std::min<int64_t>(size, stream.mUncompressedLeft));
  // With nothing left to deliver, the rest of the data is still read, so
  // that a data descriptor behind it is reached.
  const bool draining = window == 0;
  int delivered = 0;
  if (stored) {
    // Read straight into the caller's buffer: no copy, and never more than
    // the entry's stored size.
    if (draining) return 0;
    const int count = int(std::min<int64_t>(window, stream.mCompressedLeft));
    mFile.ReadByteArray(out, count);
    stream.mCrc32 = uint32_t(crc32(stream.mCrc32, out, uInt(count)));
    stream.mCompressedLeft -= count;
    stream.mUncompressedLeft -= count;
    if (count < window) Fail(u"Unexpected end of archive!");
    return count;
  }
  while (draining ? stream.mCompressedLeft > 0 : delivered < window) {
    if (z.avail_in == 0 && stream.mCompressedLeft > 0) {
      const int count = int(std::min<int64_t>(stream.mCompressedLeft, TZipStreamState::kBufferSize));
      mFile.ReadByteArray(stream.mpBuffer, count);
      stream.mCompressedLeft -= count;
      z.next_in = stream.mpBuffer;
      z.avail_in = uInt(count);
    }
    z.next_out = out + delivered;
    z.avail_out = uInt(window - delivered);
    const uLong before = z.total_out;
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const int produced = int(z.total_out - before);
    stream.mCrc32 = uint32_t(crc32(stream.mCrc32, out + delivered, uInt(produced)));
    delivered += produced;
    stream.mUncompressedLeft -= produced;
    if (result == Z_STREAM_END) break;
    CheckZlibResult(result);
  }
  return delivered;
}

void TZipArchive::CheckDataDescriptor() {
  const TZipFileHeader& header = *mpCentralDirectory->mpCurrentHeader;
  const int64_t dataEnd = mpStreamState->mDataEnd;
  const int64_t directoryStart = mpCentralDirectory->DirectoryStart();
  // The descriptor too lies before the central directory.
  if (dataEnd + 12 > directoryStart) FailInvalid();
  SeekOrFail(mFile, dataEnd);
  // The descriptor's own signature is optional.
  if (ReadU32(mFile) != kDataDescriptorSignature) {
    SeekOrFail(mFile, dataEnd);
  } else if (dataEnd + 16 > directoryStart) {
    FailInvalid();
  }
  const uint32_t crc = ReadU32(mFile);
  const uint32_t compressedSize = ReadU32(mFile);
  const uint32_t uncompressedSize = ReadU32(mFile);
  if (crc != header.mCrc32 || compressedSize != header.mCompressedSize ||
      uncompressedSize != header.mUncompressedSize) {
    Fail(u"CRC error in Zip file!");
  }
}

int TZipArchive::CloseEntry(const TString& path) {
  if (mState != -1) return 0;
  // Attributes are not applied on this platform: entries are written with
  // the MS-DOS archive bit alone, which means nothing here, so `path` has no
  // use and there is no refusal to report.
  TScopeExit guard([this] { ReleaseEntry(); });
  const TZipFileHeader& header = *mpCentralDirectory->mpCurrentHeader;
  if (mpStreamState->mUncompressedLeft != 0) return -1;
  if (mpStreamState->mCrc32 != header.mCrc32) Fail(u"CRC error!");
  if (header.mFlag & TZipFileHeader::kFlagDataDescriptor) CheckDataDescriptor();
  return 1;
}

void TZipArchive::AbandonEntry() {
  if (mState == -1) ReleaseEntry();
}

// Forgets the open entry, whichever way it was open, without writing.
void TZipArchive::ReleaseEntry() {
  mpStreamState->EndZlib();
  mpStreamState->FreeBuffer();
  mpCentralDirectory->mpCurrentHeader = nullptr;
  mpCentralDirectory->mLocalExtraField.Empty();
  mState = 0;
}

bool TZipArchive::ExtractEntryToFile(int index, const TString& folder, bool withPath) {
  if (!IsOpen() || mState != 0 || index < 0 || index >= EntryCount()) return false;
  const TZipFileHeader& header = *mpCentralDirectory->mHeaders[index];
  const TString name = header.Name();
  const TString relativePath = withPath ? name : ExtractFileName(name);
  if (PointsOutsideFolder(relativePath)) {
    throw TReadableException(
        TString::Format(u"The Zip archive entry '%s' points outside the destination folder!", name));
  }
  const TDirectory destination(folder);
  if (destination.IsEmpty() || !destination.Create(true)) return false;
  const TString path = destination.Path() + relativePath;
  if (header.IsDirectory()) {
    TDirectory(path).Create(true);
    return true;
  }
  if (!OpenEntry(index)) return false;
  {
    // The first failure is the one to report.
    TScopeExit closeOnFailure([&] {
      try {
        CloseEntry(path);
      } catch (...) {
        AbandonEntry();
      }
    });
    const TDirectory parent = ExtractDirectory(path);
    if (!parent.Create(true)) {
      throw TReadableException(TString::Format(u"Failed to create the destination directory '%s'", parent.Path()));
    }
    TFile out(path);
    if (!out.Open(TFile::kWrite)) {
      throw TReadableException(TString::Format(u"Failed to open the destination file for writing:\n'%s'", path));
    }
    // Whole chunks go straight to the file: the stream's small buffer would
    // split each into two writes.
    std::setvbuf(out.Stream(), nullptr, _IONBF, 0);
    TChunkBuffer chunk;
    for (;;) {
      const int count = ReadEntry(chunk.Data(), kCopyChunkSize);
      int64_t written = count;
      if (count > 0 && (!out.Write(chunk.Data(), written) || written != count)) ThrowFileIoError();
      if (count < kCopyChunkSize) break;
    }
    // The last bytes may still sit in the stream's buffer: a disk that is
    // full only tells when they are pushed out.
    try {
      out.Flush();
    } catch (const TReadableException&) {
      ThrowFileIoError();
    }
    out.Close();
    closeOnFailure.Dismiss();
  }
  return CloseEntry(path) == 1;
}

void TZipArchive::TestEntry(int index) {
  if (!IsOpen() || index < 0 || index >= EntryCount()) Fail(u"Failed to open a Zip archive entry.");
  const TZipFileHeader& header = *mpCentralDirectory->mHeaders[index];
  if (header.IsDirectory()) {
    // A folder holds no data.
    if (header.mUncompressedSize != 0) Fail(u"Invalid directory entry in Zip archive.");
    return;
  }
  if (!OpenEntry(index)) Fail(u"Failed to open a Zip archive entry.");
  TScopeExit abandonOnFailure([&] { AbandonEntry(); });
  TChunkBuffer chunk;
  while (ReadEntry(chunk.Data(), kCopyChunkSize) == kCopyChunkSize) {
  }
  // Data that ends before its size is as broken as a wrong CRC.
  if (CloseEntry() != 1) Fail(u"Unexpected end of archive!");
  abandonOnFailure.Dismiss();
}

void TZipArchive::TestAllEntries() {
  for (int i = 0; i < EntryCount(); ++i) TestEntry(i);
}

// ---- writing

bool TZipArchive::AddNewFile(const TString& sourcePath, const TString& nameInArchive, int level) {
  TZipFileHeader header;
  header.SetName(nameInArchive.IsEmpty() ? ExtractFileName(sourcePath) : nameInArchive);
  if (!OpenNewEntry(header, level, sourcePath)) return false;
  if (mpCentralDirectory->mpCurrentHeader->IsDirectory()) return CloseNewEntry();
  TFile source(sourcePath);
  // Left open, the new entry is finished empty by the next Close.
  if (!source.Open(TFile::kRead)) return false;
  TChunkBuffer chunk;
  for (int64_t left = source.Size(); left > 0;) {
    const int count = int(std::min<int64_t>(left, kCopyChunkSize));
    int64_t read = count;
    if (!source.Read(chunk.Data(), read) || read != count) ThrowUnexpectedEndOfFile();
    WriteNewEntry(chunk.Data(), count);
    left -= count;
  }
  return CloseNewEntry();
}

bool TZipArchive::OpenNewEntry(const TZipFileHeader& header, int level, const TString& sourcePath) {
  if (!IsOpen() || mState != 0 || !mFile.IsOpenForWriting()) return false;
  auto& headers = mpCentralDirectory->mHeaders;
  if (int(headers.size()) >= kMaxEntries)
    Fail(u"Maximum file count inside the Zip archive reached!");

  TZipFileHeader prepared(header);
  bool sourceIsFolder = false;
  if (!sourcePath.IsEmpty()) {
    sourceIsFolder = DirectoryExists(sourcePath);
    if (!sourceIsFolder && !FileExists(sourcePath)) return false;
    TDate date;
    TDayTime time;
    (sClock.load() ? sClock.load() : LocalNow)(date, time);
    prepared.mModificationDate = EncodeDosDate(date);
    prepared.mModificationTime = EncodeDosTime(time);
  }
  if (prepared.mName.IsEmpty())
    prepared.SetName(u"file" + IntToString(int(headers.size()) + 1, u"%d"));
  prepared.ConvertSlashes();
  // A folder's name ends with the separator: with the archive attribute
  // alone, nothing else would mark it as one when read back.
  if (sourceIsFolder && !prepared.IsDirectory()) {
    const int length = prepared.mName.Size();
    prepared.mName.Reallocate(length + 1);
    prepared.mName[length] = '/';
  }
  const bool isFolder = ZipEntryIsDirectory(0, sourceIsFolder ? kFolderAttribute : kArchiveAttribute, prepared.mName);
  PrepareNewHeader(prepared, level, isFolder);

  TZipStreamState& stream = *mpStreamState;
  TScopeExit guard([this] { ReleaseEntry(); });
  stream.AllocateBuffer();
  SeekOrFail(mFile, mFile.Size());
  // The local header: sizes and CRC follow once the data is written.
  prepared.mDiskNumberStart = 0;
  prepared.mLocalHeaderOffset = uint32_t(mFile.Position() - mpCentralDirectory->mBytesBefore);
  WriteU32(mFile, kLocalHeaderSignature);
  WriteU16(mFile, kLocalVersionNeeded);
  WriteU16(mFile, prepared.mFlag);
  WriteU16(mFile, prepared.mMethod);
  WriteU16(mFile, prepared.mModificationTime);
  WriteU16(mFile, prepared.mModificationDate);
  WriteU32(mFile, 0);
  WriteU32(mFile, 0);
  WriteU32(mFile, 0);
  WriteU16(mFile, uint16_t(prepared.mName.Size()));
  WriteU16(mFile, uint16_t(prepared.mExtraField.Size()));
  WriteBytes(mFile, prepared.mName);
  WriteBytes(mFile, prepared.mExtraField);
  prepared.mExtraField.Empty();

  stream.Reset();
  if (prepared.mMethod == TZipFileHeader::kDeflated) stream.StartDeflate(level);
  headers.push_back(std::make_unique<TZipFileHeader>(prepared));
  mpCentralDirectory->mOnDisk = false;
  mpCentralDirectory->mpCurrentHeader = headers.back().get();
  mState = 1;
  guard.Dismiss();
  return true;
}

void TZipArchive::FlushOutputBuffer() {
  z_stream& z = mpStreamState->mStream;
  const int64_t pending = TZipStreamState::kBufferSize - int64_t(z.avail_out);
  int64_t written = pending;
  if (pending > 0 && (!mFile.Write(mpStreamState->mpBuffer, written) || written != pending)) {
    ThrowFileIoError();
  }
  z.next_out = mpStreamState->mpBuffer;
  z.avail_out = TZipStreamState::kBufferSize;
}

bool TZipArchive::WriteNewEntry(const void* data, int size) {
  if (mState != 1 || size < 0 || (!data && size > 0)) return false;
  TZipStreamState& stream = *mpStreamState;
  z_stream& z = stream.mStream;
  TZipFileHeader& header = *mpCentralDirectory->mpCurrentHeader;
  // zlib answers a null block with its initial value, which would drop the
  // CRC of everything written before.
  if (size > 0) {
    header.mCrc32 = uint32_t(crc32(header.mCrc32, static_cast<const Bytef*>(data), uInt(size)));
  }
  if (header.mMethod == TZipFileHeader::kStored) {
    // Straight to the file: stored data needs no buffer.
    int64_t written = size;
    if (size > 0 && (!mFile.Write(data, written) || written != size)) ThrowFileIoError();
    z.total_in += uLong(size);
    z.total_out += uLong(size);
    return true;
  }
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));  // zlib only reads it
  z.avail_in = uInt(size);
  while (z.avail_in > 0) {
    if (z.avail_out == 0) FlushOutputBuffer();
    CheckZlibResult(deflate(&z, Z_NO_FLUSH));
  }
  return true;
}

// Puts the sizes and the CRC into the entry's local header.
void TZipArchive::FinishNewEntry() {
  TZipFileHeader& header = *mpCentralDirectory->mpCurrentHeader;
  header.mCompressedSize = uint32_t(mpStreamState->mStream.total_out);
  header.mUncompressedSize = uint32_t(mpStreamState->mStream.total_in);
  SeekOrFail(mFile, mpCentralDirectory->mBytesBefore + int64_t(header.mLocalHeaderOffset) + 14);
  WriteU32(mFile, header.mCrc32);
  WriteU32(mFile, header.mCompressedSize);
  WriteU32(mFile, header.mUncompressedSize);
  mFile.Flush();
}

bool TZipArchive::CloseNewEntry() {
  if (mState != 1) return false;
  TZipStreamState& stream = *mpStreamState;
  z_stream& z = stream.mStream;
  TScopeExit guard([this] { ReleaseEntry(); });
  {
    // What was written stays readable as far as it goes.
    TScopeExit finishOnFailure([&] {
      stream.EndZlib();
      FinishNewEntry();
    });
    if (stream.mDeflating) {
      for (;;) {
        if (z.avail_out == 0) FlushOutputBuffer();
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) break;
        CheckZlibResult(result);
      }
    }
    FlushOutputBuffer();
    CheckZlibResult(stream.EndZlib());
    finishOnFailure.Dismiss();
  }
  FinishNewEntry();
  return true;
}

}  // namespace velmora
