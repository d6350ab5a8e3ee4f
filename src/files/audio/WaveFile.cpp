#include "files/audio/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

constexpr int kFormatChunkBytes = 16;
constexpr int kSamplerHeaderBytes = 36;
constexpr int kSampleLoopBytes = 24;
constexpr int kCuePointBytes = 24;

void WriteChunkHeader(TFile& file, const char* id, uint32_t size) {
  TRiffChunkHeader header;
  std::memcpy(header.mId, id, 4);
  header.mSize = size;
  WriteRiffChunkHeader(header, file);
}

// Chunk contents are read only inside the chunk: a damaged size must not
// make a reader take the next chunk's bytes for its own.
void CheckInsideChunk(const TRiffChunkHeaderInfo& chunk, int64_t bytes) {
  if (bytes > int64_t(chunk.Size())) ThrowUnexpectedEndOfFile();
}

}  // namespace

TWaveFile::TWaveFile() : TRiffFile(MakeFourCharCode(TString(u"RIFF"))) {}

TWaveFile::~TWaveFile() = default;

TSampleFormatKind TWaveFile::SampleFormatKind() const {
  switch (mBitsPerSample) {
    case 8: return kUInt8;
    case 16: return kInt16;
    case 24: return kInt24;
    case 32: return mFormatTag == kFormatFloat || (mFormatTag == kFormatExtensible && mSubFormat != kFormatPcm)
                        ? kFloat32
                        : kInt32;
    case 64: return kFloat64;
    default: return kUInt8;
  }
}

int64_t TWaveFile::CuePosition(const TCuePoint& point) {
  return point.mPosition != 0 ? point.mPosition : point.mSampleOffset;
}

TCuePositions TWaveFile::CuePositions() const {
  TCuePositions positions;
  for (const TCuePoint& point : mCuePoints) positions.Append(CuePosition(point));
  return positions;
}

void TWaveFile::SetCuePositions(const TCuePositions& positions) {
  mCuePoints.ReleaseAll();
  for (int i = 0; i < positions.Count(); ++i) {
    TCuePoint point;
    point.mIdentifier = i;
    point.mPosition = int32_t(positions[i]);
    std::memcpy(point.mChunkId, "data", 4);
    point.mChunkStart = 0;
    point.mBlockStart = 0;
    point.mSampleOffset = int32_t(positions[i]);
    mCuePoints.Append(point);
  }
}

void TWaveFile::ReadFormatChunk(const TRiffChunkHeaderInfo& chunk) {
  TFile& file = File();
  const TString unsupported(u"Unsupported file format!");
  if (chunk.Size() < uint32_t(kFormatChunkBytes)) throw TReadableException(unsupported);
  file.Seek(chunk.DataPosition());
  int16_t tag, channels, blockAlign, bits;
  int32_t rate, averageBytes;
  file.ReadInt16(tag);
  file.ReadInt16(channels);
  file.ReadInt32(rate);
  file.ReadInt32(averageBytes);
  file.ReadInt16(blockAlign);
  file.ReadInt16(bits);
  mFormatTag = uint16_t(tag);
  mNumChannels = uint16_t(channels);
  mSampleRate = uint32_t(rate);
  mAverageBytesPerSecond = uint32_t(averageBytes);
  mBlockAlign = uint16_t(blockAlign);
  mBitsPerSample = uint16_t(bits);

  // An extensible format names its real format in the first two bytes of
  // its sub-format; 32-bit integer files are written that way, too.
  mSubFormat = kFormatFloat;
  if (mFormatTag == kFormatExtensible && chunk.Size() >= 26) {
    int16_t subFormat;
    file.Skip(8);
    file.ReadInt16(subFormat);
    mSubFormat = uint16_t(subFormat);
  }

  const bool tagOk = mFormatTag == kFormatPcm || mFormatTag == kFormatFloat || mFormatTag == kFormatExtensible;
  const bool bitsOk = mBitsPerSample == 8 || mBitsPerSample == 16 || mBitsPerSample == 24 || mBitsPerSample == 32 ||
                      mBitsPerSample == 64;
  const uint32_t expectedAverage = mSampleRate * mNumChannels * mBitsPerSample / 8;
  if (!tagOk || !bitsOk || mNumChannels < 1 || expectedAverage != mAverageBytesPerSecond) {
    throw TReadableException(unsupported);
  }
  // A sound file, only of more channels than a sample holds.
  if (mNumChannels > 2) {
    throw TReadableException(TString(u"Sorry, maximum supported sample channel count is 2!"));
  }
}

void TWaveFile::ReadSamplerChunk(const TRiffChunkHeaderInfo* chunk) {
  mSampler.Reset();
  if (!chunk) return;
  try {
    TFile& file = File();
    uint8_t data[kSamplerHeaderBytes + kSampleLoopBytes];
    CheckInsideChunk(*chunk, kSamplerHeaderBytes);
    file.Seek(chunk->DataPosition());
    file.ReadByteArray(data, kSamplerHeaderBytes);
    mSampler.FromChunkData(data, false);
    if (mSampler.NumLoops() > 0) {
      CheckInsideChunk(*chunk, kSamplerHeaderBytes + kSampleLoopBytes);
      file.ReadByteArray(data + kSamplerHeaderBytes, kSampleLoopBytes);
      mSampler.FromChunkData(data, true);
    }
  } catch (const TReadableException&) {
    mSampler.Reset();  // a damaged loop is dropped, the samples still load
  }
}

void TWaveFile::ReadCueChunk(const TRiffChunkHeaderInfo* chunk) {
  mCuePoints.ReleaseAll();
  if (!chunk) return;
  try {
    TFile& file = File();
    CheckInsideChunk(*chunk, 4);
    file.Seek(chunk->DataPosition());
    int32_t count = 0;
    file.ReadInt32(count);
    // A count the chunk can't hold is damage, not a reason to allocate.
    if (count < 0) ThrowUnexpectedEndOfFile();
    CheckInsideChunk(*chunk, 4 + int64_t(count) * kCuePointBytes);
    for (int32_t i = 0; i < count; ++i) {
      TCuePoint point;
      file.ReadInt32(point.mIdentifier);
      file.ReadInt32(point.mPosition);
      file.ReadByteArray(point.mChunkId, 4);
      file.ReadInt32(point.mChunkStart);
      file.ReadInt32(point.mBlockStart);
      file.ReadInt32(point.mSampleOffset);
      // A cue outside the frames marks nothing.
      const int64_t position = CuePosition(point);
      if (position >= 0 && position < mNumFrames) mCuePoints.Append(point);
    }
  } catch (const TReadableException&) {
    mCuePoints.ReleaseAll();  // damaged cues are dropped, the samples still load
  }
}

void TWaveFile::OpenFile(const TString& path, int32_t) {
  mIsWriting = false;
  TFile& file = Open(path, TFile::kRead, TFile::kLittleEndian);
  ReadChunkList();
  const TRiffChunkHeaderInfo* data = FindChunk(TString(u"data"));
  const TRiffChunkHeaderInfo* format = FindChunk(TString(u"fmt "));
  if (!FindChunk(TString(u"WAVE")) || !format) {
    throw TReadableException(TString(u"This is not a valid WAV file!"));
  }
  ReadFormatChunk(*format);
  // No data chunk listed (an empty one that ends the file is not listed):
  // a sound file without frames.
  if (!data) throw TReadableException(TString(u"The given audio file is empty."));

  mFirstSampleOffset = data->DataPosition();
  const int64_t frameBytes = int64_t(mBitsPerSample / 8) * mNumChannels;
  // A data size beyond the end of the file (a cut-off file) counts only the
  // frames that are really there.
  const int64_t dataBytes = std::min<int64_t>(data->Size(), std::max<int64_t>(0, file.Size() - mFirstSampleOffset));
  mNumFrames = dataBytes / frameBytes;
  if (dataBytes == 0) throw TReadableException(TString(u"The given audio file is empty."));
  if (mNumFrames == 0) throw TReadableException(TString(u"Unsupported file format or corrupt file!"));

  ReadSamplerChunk(FindChunk(TString(u"smpl")));
  mSampler.LimitToFrames(mNumFrames);
  ReadCueChunk(FindChunk(TString(u"cue ")));

  mpStream = new TAudioFileStream(file, mFirstSampleOffset, mNumFrames, mNumChannels, SampleFormatKind());
  TFile& overview = OpenForOverview(path, TFile::kLittleEndian);
  mpOverviewStream = new TAudioFileStream(overview, mFirstSampleOffset, mNumFrames, mNumChannels, SampleFormatKind());
}

void TWaveFile::CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                           int32_t numChannels) {
  // The writer has no 64-bit float routine and no stereo beyond two
  // channels; anything else would make a file no reader accepts.
  if (sampleFormatKind < kUInt8 || sampleFormatKind > kFloat32 || numChannels < 1 || numChannels > 2 ||
      sampleRate <= 0) {
    throw TReadableException(TString(u"Unsupported file format!"));
  }
  mBitsPerSample = uint16_t(SampleFormatKindBits(sampleFormatKind));
  mFormatTag = mBitsPerSample == 32 && sampleFormatKind != kInt32 ? kFormatFloat : kFormatPcm;
  mNumChannels = uint16_t(numChannels);
  mSampleRate = uint32_t(sampleRate);
  mBlockAlign = uint16_t(numChannels * mBitsPerSample / 8);
  mAverageBytesPerSecond = uint32_t(numChannels) * mBitsPerSample * mSampleRate / 8;
  mNumFrames = 0;

  mIsWriting = true;
  TFile& file = Open(path, TFile::kWrite, TFile::kLittleEndian);
  file.WriteByteArray("WAVE", 4);
  WriteChunkHeader(file, "fmt ", kFormatChunkBytes);
  file.WriteInt16(int16_t(mFormatTag));
  file.WriteInt16(int16_t(mNumChannels));
  file.WriteInt32(int32_t(mSampleRate));
  file.WriteInt32(int32_t(mAverageBytesPerSecond));
  file.WriteInt16(int16_t(mBlockAlign));
  file.WriteInt16(int16_t(mBitsPerSample));
  WriteChunkHeader(file, "data", 0);
  mFirstSampleOffset = file.Position();  // 44
  // An 8-bit file is unsigned whatever was asked: the kind follows the fmt.
  mpStream = new TAudioFileStream(file, mFirstSampleOffset, 0, mNumChannels, SampleFormatKind());
}

void TWaveFile::WriteTrailingChunks() {
  TFile& file = File();
  const uint32_t dataSize = uint32_t(mpStream ? mpStream->WrittenSize() : 0);
  file.Seek(mFirstSampleOffset - 4);
  file.WriteInt32(int32_t(dataSize));
  file.Seek(file.Size());
  if (dataSize & 1) file.WriteByte(0);

  if (!mCuePoints.IsEmpty()) {
    WriteChunkHeader(file, "cue ", uint32_t(kCuePointBytes * mCuePoints.Count() + 4));
    file.WriteInt32(mCuePoints.Count());
    for (const TCuePoint& point : mCuePoints) {
      file.WriteInt32(point.mIdentifier);
      file.WriteInt32(point.mPosition);
      file.WriteByteArray(point.mChunkId, 4);
      file.WriteInt32(point.mChunkStart);
      file.WriteInt32(point.mBlockStart);
      file.WriteInt32(point.mSampleOffset);
    }
  }
  if (mSampler.NumLoops() > 0) {
    uint8_t chunk[TSamplerLoopData::kChunkBytes];
    mSampler.ToChunkBytes(chunk);
    file.WriteByteArray(chunk, sizeof(chunk));
  }
}

void TWaveFile::CloseFile() {
  const bool finish = mIsWriting && File().IsOpen();
  mIsWriting = false;
  {
    // A failed finish still closes the file; its failure is the one reported.
    TScopeExit closeOnFailure([&] {
      mpStream = nullptr;
      TRiffFile::Close();
    });
    if (finish) WriteTrailingChunks();
    closeOnFailure.Dismiss();
  }
  mpStream = nullptr;
  mpOverviewStream = nullptr;
  TRiffFile::Close();
}

}  // namespace velmora
