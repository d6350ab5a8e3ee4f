#pragma once

#include <cstdint>

#include "foundation/files/File.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// A four-character code: the first character in the lowest byte, so that
// the value's bytes in memory are the characters in order.
using TFourCharCode = uint32_t;

// The code of the text's first four characters (low bytes), padded with
// blanks: "fmt" gives "fmt ".
TFourCharCode MakeFourCharCode(const TString& text);

// An 8-byte chunk header: four id bytes and a 32-bit size in the file's
// byte order.
struct TRiffChunkHeader {
  uint8_t mId[4] = {0, 0, 0, 0};
  uint32_t mSize = 0;
};

// Fewer than 8 bytes throw "Unexpected end of file!".
void ReadRiffChunkHeader(TRiffChunkHeader& header, TFile& file);
// A short write throws the file's write error.
void WriteRiffChunkHeader(const TRiffChunkHeader& header, TFile& file);

// One listed chunk: its header and where its data starts.
class TRiffChunkHeaderInfo : public TReferenceCountable {
 public:
  // Reads the header at the file's position; the data starts behind it.
  void Read(TFile& file);

  // The four id bytes, each sign-extended to one unit.
  TString IdString() const;
  uint32_t Size() const { return mHeader.mSize; }
  int64_t DataPosition() const { return mDataPosition; }

 private:
  TRiffChunkHeader mHeader;
  int64_t mDataPosition = 0;
};

using TRiffChunkList = TList<TPtr<TRiffChunkHeaderInfo>>;

// The chunked layout shared by WAV ("RIFF", little-endian) and AIFF ("FORM",
// big-endian) files: a 12-byte header of main id, size and form type, then
// chunks of an 8-byte header, the data and a pad byte after an odd size.
// Audio file classes derive from it, name their form type and read or write
// the chunks' contents through File().
class TRiffFile {
 public:
  explicit TRiffFile(TFourCharCode mainId);
  // Closes both files; does not patch the main size.
  virtual ~TRiffFile();

  TRiffFile(const TRiffFile&) = delete;
  TRiffFile& operator=(const TRiffFile&) = delete;

  // True when the id is the derived format's form type ("WAVE", "AIFF" ...).
  virtual bool IsFormType(const TString& id) const = 0;

  // Opens the file (TFile::kRead reads the main header, TFile::kWrite writes
  // it, other modes neither) and returns it positioned behind the header.
  // Throws "Failed to open the file '<path>'." when it can't be opened.
  TFile& Open(const TString& path, int32_t mode, int32_t byteOrder);
  // A second, read-only handle on a file. Throws "Failed to open the file
  // '<path>' for the overview." when it can't be opened.
  TFile& OpenForOverview(const TString& path, int32_t byteOrder);

  // Lists the chunks of the file opened for reading: the form type as a
  // pseudo-chunk, then the top-level chunks in file order. Never throws: a
  // damaged or truncated file lists what could be read.
  void ReadChunkList();
  // The first listed chunk with this id, or null.
  TRiffChunkHeaderInfo* FindChunk(const TString& id) const;

  // A file opened with TFile::kWrite gets its main size patched (file size
  // minus 8) and is flushed; then both files are closed (also when the
  // patch or the flush throws). The chunk list stays.
  void Close();

  TFourCharCode MainId() const { return mMainId; }
  uint32_t MainSize() const { return mMainSize; }
  const TRiffChunkList& Chunks() const { return mChunks; }
  TFile& File() { return mFile; }
  TFile& OverviewFile() { return mOverviewFile; }

 private:
  void CloseFiles();

  TFourCharCode mMainId;
  uint32_t mMainSize = 0;
  TRiffChunkList mChunks;
  TFile mFile;
  TFile mOverviewFile;
};

}  // namespace velmora
