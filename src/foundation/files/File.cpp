#include "foundation/files/File.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "foundation/files/Directory.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/Memory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/Utf8.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const char16_t kUnexpectedEndOfFile[] = u"Unexpected end of file!";
const char16_t kFileIoError[] =
    u"File I/O error: Please make sure that there is enough space available on the device!";
const char16_t kFlushError[] = u"Failed to flush the file to disk. Probably the disk is full.";
const char16_t kStringError[] = u"Error while loading a string.";

const char* const kModeTexts[] = {"rbe", "wbe", "abe", "wb+e", "ab+e"};

struct TMemFreeDeleter {
  void operator()(void* block) const { MemFree(block); }
};

}  // namespace

[[noreturn]] void ThrowUnexpectedEndOfFile() { throw TReadableException(kUnexpectedEndOfFile); }
[[noreturn]] void ThrowFileIoError() { throw TReadableException(kFileIoError); }
TString UnexpectedEndOfFileText() { return TString(kUnexpectedEndOfFile); }
TString FileIoErrorText() { return TString(kFileIoError); }

namespace {

// One loop per width, so that the compiler sees the fixed size (big-endian
// samples are swapped this way on every read).
template <typename T>
void SwapWords(uint8_t* p, int64_t count) {
  for (int64_t i = 0; i < count; ++i, p += sizeof(T)) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    if constexpr (sizeof(T) == 2) {
      value = __builtin_bswap16(value);
    } else if constexpr (sizeof(T) == 4) {
      value = __builtin_bswap32(value);
    } else {
      value = __builtin_bswap64(value);
    }
    std::memcpy(p, &value, sizeof(T));
  }
}

}  // namespace

void ReverseByteOrder(void* values, int64_t count, int width) {
  uint8_t* p = static_cast<uint8_t*>(values);
  switch (width) {
    case 2: SwapWords<uint16_t>(p, count); return;
    case 4: SwapWords<uint32_t>(p, count); return;
    case 8: SwapWords<uint64_t>(p, count); return;
    case 3:
      for (int64_t i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
      return;
    default:
      for (int64_t i = 0; i < count; ++i, p += width) std::reverse(p, p + width);
  }
}

// ---- stream functions

// Nothing here can raise a system dialog on this platform, so the "no error
// box" functions are the plain C runtime calls (streams close on exec, so a
// started program doesn't inherit them).
FILE* OpenFileNoErrorBox(const TString& path, const char* modeText) {
  FILE* stream = std::fopen(TPathBytes(path).CStr(), modeText);
  // A folder opens for reading here, but is no file: refuse it as the
  // writing modes do.
  struct stat info;
  if (stream && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

FILE* ReopenFileNoErrorBox(const TString& path, FILE* stream) {
  return std::freopen(TPathBytes(path).CStr(), "wbe", stream);
}

int RemoveFileNoErrorBox(const TString& path) { return std::remove(TPathBytes(path).CStr()); }

bool ReadOneByte(TFile& file, uint8_t& byte) {
  if (!file.IsOpen()) return false;
  const int c = std::fgetc(file.Stream());
  if (c == EOF) return false;
  byte = uint8_t(c);
  return true;
}

void UngetOneByte(TFile& file, uint8_t byte) {
  if (file.IsOpen()) std::ungetc(byte, file.Stream());
}

// ---- TFile

TFile::TFile(const TString& path) { SetPath(path); }

TFile::~TFile() {
  if (IsOpen()) Close();
}

void TFile::SetPath(const TString& path) { mPath = path; }

bool TFile::Exists() const {
  if (mPath.IsEmpty()) return false;
  FILE* stream = OpenFileNoErrorBox(mPath, kModeTexts[kRead]);
  if (!stream) return false;
  std::fclose(stream);
  return true;
}

bool TFile::Open(int32_t mode) {
  if (mPath.IsEmpty()) return false;
  if (mpStream) Close();
  mOpenMode = mode;
  if (mode >= kRead && mode <= kReadAppend) mpStream = OpenFileNoErrorBox(mPath, kModeTexts[mode]);
  return mpStream != nullptr;
}

void TFile::Close() {
  if (!mpStream) return;
  const bool wasWriting = IsOpenForWriting();
  std::fclose(mpStream);
  mpStream = nullptr;
  if (wasWriting) ReportFolderChanged();
}

bool TFile::Delete() {
  if (mPath.IsEmpty() || RemoveFileNoErrorBox(mPath) != 0) return false;
  ReportFolderChanged();
  return true;
}

void TFile::ReportFolderChanged() const { NotifyDirectoryChanged(ExtractDirectory(mPath)); }

int64_t TFile::Position() const { return mpStream ? int64_t(ftello(mpStream)) : 0; }

bool TFile::Seek(int64_t position) { return mpStream && fseeko(mpStream, off_t(position), SEEK_SET) == 0; }

bool TFile::Skip(int64_t count) { return mpStream && fseeko(mpStream, off_t(count), SEEK_CUR) == 0; }

int64_t TFile::Size() const {
  if (mpStream) {
    const off_t position = ftello(mpStream);
    if (position < 0 || fseeko(mpStream, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(mpStream);
    fseeko(mpStream, position, SEEK_SET);
    return end < 0 ? 0 : int64_t(end);
  }
  struct stat info;
  if (mPath.IsEmpty() || stat(TPathBytes(mPath).CStr(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return int64_t(info.st_size);
}

int64_t TFile::BytesLeft() const { return std::max<int64_t>(0, Size() - Position()); }

void TFile::Flush() {
  // A seek flushes too, and reports a failure only through the stream's
  // error flag: bytes lost there count as a failed flush. Reported once.
  if (mpStream && (std::fflush(mpStream) != 0 || std::ferror(mpStream))) {
    std::clearerr(mpStream);
    throw TReadableException(kFlushError);
  }
}

bool TFile::FlushToDisk() {
  Flush();
  return mpStream && fsync(fileno(mpStream)) == 0;
}

uint32_t TFile::ModificationTimeStamp() const {
  struct stat info;
  if (mPath.IsEmpty() || stat(TPathBytes(mPath).CStr(), &info) != 0) return 0;
  return uint32_t(info.st_mtime);
}

bool TFile::Read(void* buffer, int64_t& count) {
  if (!mpStream || count <= 0) {
    count = 0;
    return false;
  }
  count = int64_t(std::fread(buffer, 1, size_t(count), mpStream));
  return count > 0;
}

bool TFile::Write(const void* data, int64_t& count) {
  if (!mpStream || count <= 0) {
    count = 0;
    return false;
  }
  count = int64_t(std::fwrite(data, 1, size_t(count), mpStream));
  return count > 0;
}

void TFile::ReadValues(void* values, int64_t count, int width) {
  if (count <= 0) return;
  // A single value is read aside first, so that a short read leaves the
  // caller's value as it was.
  uint8_t single[8];
  void* target = count == 1 && width <= int(sizeof(single)) ? single : values;
  if (!mpStream || std::fread(target, size_t(width), size_t(count), mpStream) != size_t(count)) {
    ThrowUnexpectedEndOfFile();
  }
  if (target == single) std::copy(single, single + width, static_cast<uint8_t*>(values));
  if (width > 1 && NeedsSwap()) ReverseByteOrder(values, count, width);
}

void TFile::WriteValues(const void* values, int64_t count, int width) {
  if (count <= 0) return;
  if (!mpStream) ThrowFileIoError();
  if (width == 1 || !NeedsSwap()) {
    if (std::fwrite(values, size_t(width), size_t(count), mpStream) != size_t(count))
      ThrowFileIoError();
    return;
  }
  // A swapped copy, in pieces so that large arrays need no large buffer.
  uint8_t chunk[4096];
  const int64_t perChunk = int64_t(sizeof(chunk)) / width;
  const uint8_t* source = static_cast<const uint8_t*>(values);
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(perChunk, count - done);
    std::copy(source + done * width, source + (done + n) * width, chunk);
    ReverseByteOrder(chunk, n, width);
    if (std::fwrite(chunk, size_t(width), size_t(n), mpStream) != size_t(n)) ThrowFileIoError();
    done += n;
  }
}

void TFile::ReadByte(uint8_t& value) { ReadValues(&value, 1, 1); }
void TFile::ReadByteArray(void* bytes, int64_t count) { ReadValues(bytes, count, 1); }
void TFile::ReadInt16(int16_t& value) { ReadValues(&value, 1, 2); }
void TFile::ReadInt16Array(int16_t* values, int64_t count) { ReadValues(values, count, 2); }
void TFile::ReadInt24(uint8_t* threeBytes) { ReadValues(threeBytes, 1, 3); }
void TFile::ReadInt24Array(uint8_t* values, int64_t count) { ReadValues(values, count, 3); }
void TFile::ReadInt32(int32_t& value) { ReadValues(&value, 1, 4); }
void TFile::ReadInt32Array(int32_t* values, int64_t count) { ReadValues(values, count, 4); }
void TFile::ReadFloat64Array(double* values, int64_t count) { ReadValues(values, count, 8); }

void TFile::WriteByte(uint8_t value) { WriteValues(&value, 1, 1); }
void TFile::WriteByteArray(const void* bytes, int64_t count) { WriteValues(bytes, count, 1); }
void TFile::WriteInt16(int16_t value) { WriteValues(&value, 1, 2); }
void TFile::WriteInt16Array(const int16_t* values, int64_t count) { WriteValues(values, count, 2); }
void TFile::WriteInt24(const uint8_t* threeBytes) { WriteValues(threeBytes, 1, 3); }
void TFile::WriteInt24Array(const uint8_t* values, int64_t count) { WriteValues(values, count, 3); }
void TFile::WriteInt32(int32_t value) { WriteValues(&value, 1, 4); }
void TFile::WriteInt32Array(const int32_t* values, int64_t count) { WriteValues(values, count, 4); }
void TFile::WriteFloat64Array(const double* values, int64_t count) { WriteValues(values, count, 8); }

void TFile::ReadString(TString& string, TStringEncoding encoding) {
  int32_t length = 0;
  ReadInt32(length);
  if (length < 0) throw TReadableException(kStringError);
  // A damaged length must not make us allocate what the file can't hold.
  if (int64_t(length) > BytesLeft()) ThrowUnexpectedEndOfFile();
  std::unique_ptr<char, TMemFreeDeleter> bytes(static_cast<char*>(MemAlloc("TFile::ReadString", size_t(length) + 1)));
  ReadValues(bytes.get(), length, 1);
  bytes.get()[length] = 0;
  string.FromMultiByte(bytes.get(), encoding);
}

void TFile::WriteString(const TString& string) {
  TByteArray bytes;
  string.ToMultiByte(bytes, kStringEncodingUtf8);
  WriteInt32(bytes.Size() + 1);
  WriteValues(bytes.Data(), bytes.Size(), 1);
  WriteByte(0);
}

// ---- text files

namespace {

struct TByteOrderMark {
  const char* bytes;
  int length;
  const char16_t* encoding;
};

// In the order they are tested: the UTF-32 marks before the UTF-16 marks
// they start with.
const TByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, u"UTF-8"},
    {"\x00\x00\xFE\xFF", 4, u"UTF-32BE"},
    {"\xFF\xFE\x00\x00", 4, u"UTF-32LE"},
    {"\xFE\xFF", 2, u"UTF-16BE"},
    {"\xFF\xFE", 2, u"UTF-16LE"},
};

// Calls emit(start, end) for each line of units or bytes in [begin, end).
template <typename TUnit, typename TEmit>
void SplitLines(TUnit* begin, TUnit* end, TEmit emit) {
  TUnit* start = begin;
  for (TUnit* p = begin; p < end; ++p) {
    const TUnit c = *p;
    if (c != '\r' && c != '\n') continue;
    emit(start, p);  // may overwrite *p
    if (c == '\r' && p + 1 < end && p[1] == '\n') ++p;
    start = p + 1;
  }
  if (start < end) emit(start, end);
}

}  // namespace

void ReadTextFileLines(TFile& file, TStringList& lines, const TString& encoding) {
  lines.ReleaseAll();
  const int64_t size = file.BytesLeft();
  if (size > INT_MAX - 1) ThrowUnexpectedEndOfFile();
  TByteArray content(int(size) + 1);  // one more for a terminating zero
  if (size > 0) file.ReadByteArray(content.Data(), size);

  TString name = encoding;
  int markLength = 0;
  for (const TByteOrderMark& mark : kByteOrderMarks) {
    if (size > mark.length && std::equal(mark.bytes, mark.bytes + mark.length, content.Data())) {
      name = mark.encoding;
      markLength = mark.length;
      break;
    }
  }
  if (name == u"auto") {
    // Text that is not valid UTF-8 is taken as the common Windows code page
    // that stored texts of this kind come in.
    name = IsValidUtf8(content.Data(), size_t(size)) ? TString(u"UTF-8") : TString(u"WINDOWS-1252");
  }

  if (name.IsEmpty() || name.EqualsNoCase(u"UTF-8")) {
    // 8-bit lines, decoded one by one: each is cut out by a zero byte.
    const TStringEncoding lineEncoding = name.IsEmpty() ? kStringEncodingSystem : kStringEncodingUtf8;
    char* text = content.Data();
    text[size] = 0;
    SplitLines(text + markLength, text + size, [&](char* start, char* end) {
      *end = 0;
      TString line;
      line.FromMultiByte(start, lineEncoding);
      lines.Append(line);
    });
    return;
  }
  TByteArray encoded(int(size) - markLength);
  std::copy(content.Data() + markLength, content.Data() + size, encoded.Data());
  TString text;
  text.FromEncodedBytes(encoded, name);
  const char16_t* units = text.Chars();
  SplitLines(units, units + text.Length(), [&](const char16_t* start, const char16_t* end) {
    lines.Append(TString(start, int(end - start)));
  });
}

void WriteTextFileLines(TFile& file, const TStringList& lines, const TString& encoding,
                        const TString& lineBreak) {
  // The break is made 7-bit ASCII, then encoded like the lines, so that a
  // UTF-16 or UTF-32 file gets breaks of its own width.
  TString asciiBreak = lineBreak;
  for (int i = 0; i < asciiBreak.Length(); ++i) {
    if (asciiBreak.CharAt(i) > 126) asciiBreak.SetCharAt(i, u'?');
  }
  TByteArray lineBreakBytes;
  TByteArray bytes;
  const auto encode = [&encoding](const TString& text, TByteArray& out) {
    if (encoding.IsEmpty()) {
      text.ToMultiByte(out, kStringEncodingSystem);
    } else {
      text.ToEncodedBytes(out, encoding);
    }
  };
  encode(asciiBreak, lineBreakBytes);
  for (const TString& line : lines) {
    encode(line, bytes);
    file.WriteByteArray(bytes.Data(), bytes.Size());
    file.WriteByteArray(lineBreakBytes.Data(), lineBreakBytes.Size());
  }
}

// ---- memory files

namespace {
constexpr char16_t kMemoryFileFolder[] = u"/proc/self/fd/";
}  // namespace

TMemoryFile::TMemoryFile() : mDescriptor(memfd_create("velmora", MFD_CLOEXEC)) {
  if (mDescriptor >= 0) {
    mPath = TString(kMemoryFileFolder) + IntToString(mDescriptor);
  }
}

TMemoryFile::~TMemoryFile() {
  if (mDescriptor >= 0) {
    close(mDescriptor);
  }
}

bool IsMemoryFilePath(const TString& path) { return path.StartsWith(TString(kMemoryFileFolder)); }

}  // namespace velmora
