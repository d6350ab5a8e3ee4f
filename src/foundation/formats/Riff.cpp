/*
 * Reads and writes the framework of chunked audio files and leaves the chunks' contents to derived
 * classes. Open handles the main header, ReadChunkList then walks the chunk headers into a list
 * that FindChunk searches, and Close completes a written file. Opening either file empties the
 * list, so chunks found earlier must not be relied on afterwards.
 */
#include "foundation/formats/Riff.h"

#include <cstring>

#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TFourCharCode MakeFourCharCode(const TString& text) {
  uint8_t bytes[4] = {' ', ' ', ' ', ' '};
  const int length = text.Length();
  for (int i = 0; i < 4 && i < length; ++i) bytes[i] = (uint8_t)(text.CharAt(i) & 0xFF);
  TFourCharCode code;
  // Copying bytes keeps the characters in order in memory on any machine; longer texts lose what
  // follows the fourth character.
  std::memcpy(&code, bytes, 4);
  return code;
}

void ReadRiffChunkHeader(TRiffChunkHeader& header, TFile& file) {
  file.ReadByteArray(header.mId, 4);
  int32_t size = 0;
  file.ReadInt32(size);
  // Read as signed, then cast back, so sizes from 2 GB up survive: -1 becomes 4294967295.
  header.mSize = (uint32_t)size;
}

void WriteRiffChunkHeader(const TRiffChunkHeader& header, TFile& file) {
  file.WriteByteArray(header.mId, 4);
  file.WriteInt32((int32_t)header.mSize);
}

void TRiffChunkHeaderInfo::Read(TFile& file) {
  ReadRiffChunkHeader(mHeader, file);
  mDataPosition = file.Position();
}

TString TRiffChunkHeaderInfo::IdString() const {
  char16_t units[4];
  // ASCII ids are unchanged, but byte 0xE9 becomes unit 0xFFE9, which matters when comparing ids.
  for (int i = 0; i < 4; ++i) units[i] = (char16_t)(int16_t)(int8_t)mHeader.mId[i];
  return TString(units, 4);
}

TRiffFile::TRiffFile(TFourCharCode mainId) : mMainId(mainId) {}

TRiffFile::~TRiffFile() = default;

TFile& TRiffFile::Open(const TString& path, int32_t mode, int32_t byteOrder) {
  if (mFile.IsOpen()) mFile.Close();
  mFile.SetPath(path);
  mFile.SetByteOrder(byteOrder);
  mChunks.ReleaseAll();
  if (!mFile.Open(mode)) {
    throw TReadableException(TString::Format(u"Failed to open the file '%s'.", path));
  }
  TRiffChunkHeader header;
  if (mode == TFile::kRead) {
    ReadRiffChunkHeader(header, mFile);
    // The file's own id replaces the one given to the constructor.
    std::memcpy(&mMainId, header.mId, 4);
    mMainSize = header.mSize;
  } else if (mode == TFile::kWrite) {
    std::memcpy(header.mId, &mMainId, 4);
    // A provisional size, which Close overwrites once the length is known.
    header.mSize = mMainSize;
    WriteRiffChunkHeader(header, mFile);
  }
  return mFile;
}

TFile& TRiffFile::OpenForOverview(const TString& path, int32_t byteOrder) {
  if (mOverviewFile.IsOpen()) mOverviewFile.Close();
  mOverviewFile.SetPath(path);
  mOverviewFile.SetByteOrder(byteOrder);
  mChunks.ReleaseAll();
  if (!mOverviewFile.Open(TFile::kRead)) {
    throw TReadableException(
        TString::Format(u"Failed to open the file '%s' for the overview.", path));
  }
  return mOverviewFile;
}

void TRiffFile::ReadChunkList() {
  const int64_t fileSize = mFile.Size();
  mChunks.ReleaseAll();
  // Position 8 holds the form type, behind the main id and size. Read as a header, it puts the
  // data position at 16, so the first real chunk is looked for at 12.
  int64_t headerPosition = 8;
  while (mFile.Seek(headerPosition)) {
    TPtr<TRiffChunkHeaderInfo> chunk(new TRiffChunkHeaderInfo());
    try {
      chunk->Read(mFile);
    } catch (const TReadableException&) {
      return;  // end of file: list what was read
    }
    mChunks.Append(chunk);

    int64_t next;
    if (IsFormType(chunk->IdString())) {
      // The "chunk" just read was the form type followed by the first real
      // id: the next header starts 4 bytes on.
      next = chunk->DataPosition() - 4;
    } else {
      // 64-bit positions: a huge size can't wrap around to an earlier
      // position, it just ends the walk.
      next = chunk->DataPosition() + (int64_t)chunk->Size() + (chunk->Size() & 1);
      if (next + 8 >= fileSize) return;
    }
    if (next <= headerPosition) return;  // never walk in place or backwards
    headerPosition = next;
  }
}

TRiffChunkHeaderInfo* TRiffFile::FindChunk(const TString& id) const {
  for (const TPtr<TRiffChunkHeaderInfo>& chunk : mChunks) {
    if (chunk->IdString() == id) return chunk.Get();
  }
  return nullptr;
}

void TRiffFile::Close() {
  TScopeExit closeFiles([&] { CloseFiles(); });
  if (mFile.IsOpen() && mFile.OpenMode() == TFile::kWrite) {
    const int64_t size = mFile.Size();
    // The main size lies behind the four id bytes and doesn't count these 8 bytes: a 44-byte file
    // stores 36.
    mFile.Seek(4);
    mFile.WriteInt32((int32_t)(uint32_t)(size - 8));
    // A file whose last bytes never reached the disk must not pass for a
    // finished one.
    mFile.Flush();
  }
}

void TRiffFile::CloseFiles() {
  if (mFile.IsOpen()) mFile.Close();
  if (mOverviewFile.IsOpen()) mOverviewFile.Close();
}

}  // namespace velmora
