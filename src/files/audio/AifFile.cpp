/*
 * Opens AIFF and float AIFF-C files for reading and refuses to write them. OpenFile collects the
 * chunk list, takes channels, frame count, sample size and rate from COMM, then finds the first
 * frame through SSND. An unsupported layout, rate or compression type ends in a thrown refusal.
 * The two streams are made last, over separate file handles, so reading one doesn't move the
 * other.
 */
#include "files/audio/AifFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

uint32_t BigEndianWord(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

double ExtendedToDouble(const uint8_t bytes[10]) {
  const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
  const uint32_t hi = BigEndianWord(bytes + 2);
  const uint32_t lo = BigEndianWord(bytes + 6);
  double value;
  if (exponent == 0 && hi == 0 && lo == 0) {
    value = 0.0;
  } else if (exponent == 0x7FFF) {
    value = std::numeric_limits<double>::infinity();
  } else {
    // The mantissa is read as two 32-bit halves, the low one weighing 2^-32 of the high one. For
    // 44100 the exponent is 16398 and hi is 0xAC440000, so hi is scaled by 2^-16 to 0xAC44.
    value = std::ldexp(double(hi), exponent - 16383 - 31) + std::ldexp(double(lo), exponent - 16383 - 63);
  }
  return (bytes[0] & 0x80) ? -value : value;
}

TStringList AifFileExtensions() {
  TStringList patterns;
  patterns.Append(TString(u"*.aiff"));
  patterns.Append(TString(u"*.aif"));
  return patterns;
}

TAifFile::TAifFile() : TRiffFile(MakeFourCharCode(TString(u"FORM"))) {}

TAifFile::~TAifFile() = default;

TSampleFormatKind TAifFile::SampleFormatKind() const {
  switch (mSampleSize) {
    case 8: return kInt8;
    case 16: return kInt16;
    case 24: return kInt24;
    case 32:
      // Only 32-bit samples need the compression type to tell float from integer; the zeros of a
      // plain AIFF give kInt32.
      return std::memcmp(mCompressionType, "fl32", 4) == 0 || std::memcmp(mCompressionType, "FL32", 4) == 0 ? kFloat32
                                                                                                            : kInt32;
    case 64: return kFloat64;
    default: return kNoSampleFormat;
  }
}

void TAifFile::OpenFile(const TString& path, int32_t) {
  TFile& file = Open(path, TFile::kRead, TFile::kBigEndian);
  ReadChunkList();
  const bool isCompressed = FindChunk(TString(u"AIFC")) != nullptr;
  const TRiffChunkHeaderInfo* common = FindChunk(TString(u"COMM"));
  const TRiffChunkHeaderInfo* sound = FindChunk(TString(u"SSND"));
  if ((!isCompressed && !FindChunk(TString(u"AIFF"))) || !common || !sound) {
    ThrowAudioFileError(u"This is not a valid AIFF file!");
  }

  file.Seek(common->DataPosition());
  uint8_t rate[10];
  int32_t frames;
  file.ReadInt16(mChannels);
  file.ReadInt32(frames);
  file.ReadInt16(mSampleSize);
  file.ReadByteArray(rate, sizeof(rate));
  // A rate of 0, an infinite one or one no 32-bit field holds plays nothing
  // sensible.
  const double rateValue = ExtendedToDouble(rate);
  const bool rateOk = std::isfinite(rateValue) && rateValue >= 1.0 && rateValue < 2147483648.0;
  // The compression type isn't read yet, which does no harm here: 32 bits passes as either kind,
  // and the other sizes don't depend on it.
  if ((mChannels != 1 && mChannels != 2) || SampleFormatKind() == kNoSampleFormat || !rateOk) {
    ThrowAudioFileError(u"Unsupported AIFF file type.");
  }
  mSampleRate = int32_t(rateValue);

  std::memset(mCompressionType, 0, sizeof(mCompressionType));
  if (isCompressed) {
    file.ReadByteArray(mCompressionType, 4);
    uint8_t nameLength;
    file.ReadByte(nameLength);
    file.Skip(nameLength);
    if (file.Position() > file.Size()) ThrowUnexpectedEndOfFile();
    static const char* const kFloatTypes[] = {"fl32", "fl64", "FL32", "FL64"};
    bool known = false;
    for (const char* type : kFloatTypes) known = known || std::memcmp(mCompressionType, type, 4) == 0;
    if (!known) ThrowAudioFileError(u"Unsupported compressed AIFC file type.");
  }

  file.Seek(sound->DataPosition());
  // The block size only matters to writers; a chunk too short to hold it
  // is cut.
  int32_t offset, blockSize;
  file.ReadInt32(offset);
  file.ReadInt32(blockSize);

  // The 8 bytes are the two fields just read. Taken as unsigned, a negative offset points far
  // ahead instead of back into the headers.
  const int64_t dataStart = sound->DataPosition() + int64_t(uint32_t(offset)) + 8;
  // A start behind the end holds no frame at all.
  if (dataStart > file.Size()) ThrowAudioFileError(u"This is not a valid AIFF file!");
  const uint64_t frameBytes = uint64_t((mSampleSize + 7) / 8) * uint64_t(mChannels);
  // The smaller of what fits and what COMM declares: 1000 bytes of 16-bit stereo hold 250 frames,
  // even if 300 are declared.
  mFrameCount = std::min<uint64_t>(uint64_t(file.Size() - dataStart) / frameBytes, uint32_t(frames));
  // Without frames a stream would read on into whatever follows.
  if (mFrameCount == 0) ThrowAudioFileError(u"This is not a valid AIFF file!");

  mpStream = new TAudioFileStream(file, dataStart, int64_t(mFrameCount), mChannels, SampleFormatKind());
  TFile& overview = OpenForOverview(path, TFile::kBigEndian);
  mpOverviewStream = new TAudioFileStream(overview, dataStart, int64_t(mFrameCount), mChannels, SampleFormatKind());
}

// The throw makes OpenForWriting close the format and remove the temporary file it has already
// made.
void TAifFile::CreateFile(const TString&, int32_t, TSampleFormatKind, int32_t) {
  ThrowAudioFileError(u"Unsupported file format!");
}

}  // namespace velmora
