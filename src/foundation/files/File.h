#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "foundation/memory/List.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/String.h"

namespace velmora {

// The one class for binary files: a C stream opened from a path, the mode it
// was opened in and a byte order for the typed values.
//
// Open, Exists, Delete, Read, Write, Seek and Skip report failure by their
// result. The typed reads and writes, Flush, FlushToDisk and the text-file
// functions throw TReadableException; after a throw the file stays open
// where the failed call left it.
//
// Paths are kept as given: on this platform '/' is the separator and '\' an
// ordinary character (see foundation/files/Directory.h).
class TFile {
 public:
  enum TOpenMode : int32_t {
    kRead = 0,           // "rb"
    kWrite = 1,          // "wb"
    kAppend = 2,         // "ab"
    kReadWriteNew = 3,   // "wb+"
    kReadAppend = 4      // "ab+"
  };
  // Any order other than kLittleEndian (this processor's own) reverses the
  // bytes of every multi-byte typed value.
  enum TByteOrder : int32_t { kBigEndian = 0, kLittleEndian = 1 };

  explicit TFile(const TString& path = TString());
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  void SetPath(const TString& path);
  TString Path() const { return mPath; }

  void SetByteOrder(int32_t order) { mByteOrder = order; }
  int32_t ByteOrder() const { return mByteOrder; }
  // The mode of the last Open; kReadWriteNew in a new object.
  int32_t OpenMode() const { return mOpenMode; }
  bool IsOpen() const { return mpStream != nullptr; }
  bool IsOpenForWriting() const { return mpStream && mOpenMode >= kWrite && mOpenMode <= kReadAppend; }
  FILE* Stream() const { return mpStream; }

  // The path can be opened for reading.
  bool Exists() const;

  // False for an empty path (mode unchanged) or when the path can't be
  // opened in the mode. A file still open is closed first.
  bool Open(int32_t mode);
  // Expects an open file; a file open for writing reports its folder as
  // changed.
  void Close();
  bool Delete();

  int64_t Position() const;
  bool Seek(int64_t position);
  bool Skip(int64_t count);
  // Of the open stream (position kept), else of the file at the path; 0 when
  // neither can be read.
  int64_t Size() const;
  // Size minus position, 0 when unknown or negative.
  int64_t BytesLeft() const;

  // Throws when buffered bytes, or bytes a seek flushed since the last
  // Flush, did not reach the system.
  void Flush();
  // Flushes, then commits to the disk; the commit's result.
  bool FlushToDisk();

  // Seconds since 1970 of the last modification; 0 when the path can't be
  // queried.
  uint32_t ModificationTimeStamp() const;
  // The stamp as local date and time of day.
  TDate ModificationDate() const { return TDate::FromTime(ModificationTimeStamp()); }
  TDayTime ModificationDayTime() const { return TDayTime::FromTime(ModificationTimeStamp()); }

  // Up to `count` bytes; `count` becomes the number moved; true when any
  // byte was moved. Never throw.
  bool Read(void* buffer, int64_t& count);
  bool Write(const void* data, int64_t& count);

  // ---- typed reads: a short read throws "Unexpected end of file!"

  void ReadByte(uint8_t& value);
  void ReadByteArray(void* bytes, int64_t count);
  void ReadInt16(int16_t& value);
  void ReadInt16Array(int16_t* values, int64_t count);
  // Three bytes, least significant first in little-endian files.
  void ReadInt24(uint8_t* threeBytes);
  void ReadInt24Array(uint8_t* values, int64_t count);
  void ReadInt32(int32_t& value);
  void ReadInt32Array(int32_t* values, int64_t count);
  void ReadFloat64Array(double* values, int64_t count);
  // A 32-bit length L, then L bytes decoded up to their first zero byte.
  // L < 0 throws "Error while loading a string."; an L beyond the end of the
  // file throws "Unexpected end of file!" before anything is allocated.
  void ReadString(TString& string, TStringEncoding encoding = kStringEncodingUtf8);
  // A text of the older binary formats (as ReadString, UTF-8) handed to the
  // value's setter, so that observers and undo see the change.
  template <typename TTextValue>
  void ReadLegacyText(TTextValue& value) {
    TString text;
    ReadString(text, kStringEncodingUtf8);
    value.SetValue(text);
  }

  // ---- typed writes: a short write throws "File I/O error: ..."

  void WriteByte(uint8_t value);
  void WriteByteArray(const void* bytes, int64_t count);
  void WriteInt16(int16_t value);
  void WriteInt16Array(const int16_t* values, int64_t count);
  void WriteInt24(const uint8_t* threeBytes);
  void WriteInt24Array(const uint8_t* values, int64_t count);
  void WriteInt32(int32_t value);
  void WriteInt32Array(const int32_t* values, int64_t count);
  void WriteFloat64Array(const double* values, int64_t count);
  // UTF-8: the length (bytes + 1), the bytes and a terminating zero.
  void WriteString(const TString& string);

 private:
  bool NeedsSwap() const { return mByteOrder != kLittleEndian; }
  void ReadValues(void* values, int64_t count, int width);
  void WriteValues(const void* values, int64_t count, int width);
  void ReportFolderChanged() const;

  FILE* mpStream = nullptr;
  TString mPath;
  int32_t mOpenMode = kReadWriteNew;
  int32_t mByteOrder = kLittleEndian;
};

// Measures the bytes read or written since it was set.
class TFilePositionMark {
 public:
  explicit TFilePositionMark(const TFile& file) : mFile(file), mPosition(file.Position()) {}
  void Reset() { mPosition = mFile.Position(); }
  int64_t BytesSinceMark() const { return mFile.Position() - mPosition; }

 private:
  const TFile& mFile;
  int64_t mPosition;
};

// A file that lives in memory only (an anonymous memory file of the
// kernel): reachable by its path while the object lives, whatever space the
// file systems have left. Path() is empty when none could be made.
class TMemoryFile {
 public:
  TMemoryFile();
  ~TMemoryFile();
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  const TString& Path() const { return mPath; }

 private:
  int mDescriptor = -1;
  TString mPath;
};

// The path names a memory file: there is no folder to make a file beside
// it in, so it is written in place.
bool IsMemoryFilePath(const TString& path);

// Exchanges the two bytes of a 16-bit value in place.
template <typename T>
inline void ByteSwap16(T& value) {
  static_assert(std::is_integral_v<T> && sizeof(T) == 2);
  const uint16_t bits = uint16_t(value);
  value = T(uint16_t(bits << 8 | bits >> 8));
}

// Reverses the bytes of each of `count` values of `width` bytes in place
// (a 3-byte value exchanges its first and third byte).
void ReverseByteOrder(void* values, int64_t count, int width);

// The failures of the typed operations, for code that reads or writes files
// through its own means.
[[noreturn]] void ThrowUnexpectedEndOfFile();
[[noreturn]] void ThrowFileIoError();
// Their texts, for code that reports the failure without throwing.
TString UnexpectedEndOfFileText();
TString FileIoErrorText();

// ---- stream functions

FILE* OpenFileNoErrorBox(const TString& path, const char* modeText);
// Reopens an open stream on the path for writing ("wb").
FILE* ReopenFileNoErrorBox(const TString& path, FILE* stream);
// 0 on success.
int RemoveFileNoErrorBox(const TString& path);
bool ReadOneByte(TFile& file, uint8_t& byte);
void UngetOneByte(TFile& file, uint8_t byte);

// ---- text files

// Replaces `lines` with the lines of the file, which must be open for
// reading at its start. A byte-order mark (UTF-8, UTF-32BE/LE, UTF-16BE/LE,
// each only when the file holds more than the mark) overrides the encoding.
// Without one, "auto" picks UTF-8 when the bytes are valid UTF-8 and
// Windows-1252 otherwise; an empty name means the system code page. Lines
// end at CR LF, CR or LF; a break at the very end adds no empty line.
void ReadTextFileLines(TFile& file, TStringList& lines, const TString& encoding);
// Every line followed by the line break (7-bit ASCII), in the named
// encoding (empty: the system code page); no byte-order mark.
void WriteTextFileLines(TFile& file, const TStringList& lines, const TString& encoding,
                        const TString& lineBreak);

}  // namespace velmora
