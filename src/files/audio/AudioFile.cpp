/*
 * Moves audio between files and the engine's float channels, and keeps unfinished writes away from
 * the target file. A stream looks up its converters by sample format kind and passes raw frames
 * through one scratch buffer in blocks, while ReadFrames and WriteFrames do the actual file
 * access. TAudioFileStream keeps no frame counter: the position of its file is its read position.
 * TAudioFile wraps a format's open, create and close, writes to a temporary file next to the
 * target, and renames it in Close, so a write without a successful Close leaves the target as it
 * was.
 */
#include "files/audio/AudioFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio_io/SampleConversion.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

// The default also covers kNoSampleFormat, so the width in bytes is never 0.
int32_t SampleFormatKindBits(TSampleFormatKind kind) {
  switch (kind) {
    case kInt16: return 16;
    case kInt24: return 24;
    case kInt32:
    case kFloat32: return 32;
    case kFloat64: return 64;
    default: return 8;
  }
}

// Not the inverse of SampleFormatKindBits: kInt32 has 32 bits, but 32 bits gives kFloat32, and
// kInt8 comes back as kUInt8.
TSampleFormatKind SampleFormatKindForBits(int32_t bits) {
  switch (bits) {
    case 8: return kUInt8;
    case 16: return kInt16;
    case 24: return kInt24;
    case 32: return kFloat32;
    case 64: return kFloat64;
    default: return kNoSampleFormat;
  }
}

// ---- conversions, chosen by the sample format kind

namespace {

using TMonoReader = void (*)(const void*, float*, int);
using TStereoReader = void (*)(const void*, float*, float*, int);
using TMonoWriter = void (*)(const float*, void*, int, bool);
using TStereoWriter = void (*)(const float*, const float*, void*, int, bool);

// The typed routine is a template argument, so each instance has the same untyped signature and
// fits into the table below.
template <typename T, void (*F)(const T*, float*, int)>
void ReadMono(const void* source, float* dest, int frames) {
  F(static_cast<const T*>(source), dest, frames);
}
template <typename T, void (*F)(const T*, float*, float*, int)>
void ReadStereo(const void* source, float* left, float* right, int frames) {
  F(static_cast<const T*>(source), left, right, frames);
}
template <typename T, void (*F)(const float*, T*, int, bool)>
void WriteMono(const float* source, void* dest, int frames, bool dither) {
  F(source, static_cast<T*>(dest), frames, dither);
}
template <typename T, void (*F)(const float*, const float*, T*, int, bool)>
void WriteStereo(const float* left, const float* right, void* dest, int frames, bool dither) {
  F(left, right, static_cast<T*>(dest), frames, dither);
}
// The 24-bit, 32-bit and float writers take no dither.
template <typename T, void (*F)(const float*, T*, int)>
void WriteMonoUndithered(const float* source, void* dest, int frames, bool) {
  F(source, static_cast<T*>(dest), frames);
}
template <typename T, void (*F)(const float*, const float*, T*, int)>
void WriteStereoUndithered(const float* left, const float* right, void* dest, int frames, bool) {
  F(left, right, static_cast<T*>(dest), frames);
}

// The converters of one sample format. The two writers are null together, so testing one of them
// is enough.
struct TKindConverters {
  TMonoReader mMonoToFloat;
  TStereoReader mStereoToFloat;
  TMonoReader mStereoToMono;
  TMonoWriter mFloatToMono;      // null: never written
  TStereoWriter mFloatToStereo;
};

// Indexed by TSampleFormatKind.
const TKindConverters kConverters[] = {
    {ReadMono<uint8_t, ConvertUInt8MonoToFloat>, ReadStereo<uint8_t, ConvertUInt8StereoToFloat>,
     ReadMono<uint8_t, ConvertUInt8StereoToMono>, WriteMono<uint8_t, ConvertFloatToUInt8Mono>,
     WriteStereo<uint8_t, ConvertFloatToUInt8Stereo>},
    {ReadMono<int8_t, ConvertInt8MonoToFloat>, ReadStereo<int8_t, ConvertInt8StereoToFloat>,
     ReadMono<int8_t, ConvertInt8StereoToMono>, WriteMono<int8_t, ConvertFloatToInt8Mono>,
     WriteStereo<int8_t, ConvertFloatToInt8Stereo>},
    {ReadMono<int16_t, ConvertInt16MonoToFloat>, ReadStereo<int16_t, ConvertInt16StereoToFloat>,
     ReadMono<int16_t, ConvertInt16StereoToMono>, WriteMono<int16_t, ConvertFloatToInt16Mono>,
     WriteStereo<int16_t, ConvertFloatToInt16Stereo>},
    {ReadMono<uint8_t, ConvertInt24MonoToFloat>, ReadStereo<uint8_t, ConvertInt24StereoToFloat>,
     ReadMono<uint8_t, ConvertInt24StereoToMono>, WriteMonoUndithered<uint8_t, ConvertFloatToInt24Mono>,
     WriteStereoUndithered<uint8_t, ConvertFloatToInt24Stereo>},
    {ReadMono<int32_t, ConvertInt32MonoToFloat>, ReadStereo<int32_t, ConvertInt32StereoToFloat>,
     ReadMono<int32_t, ConvertInt32StereoToMono>, WriteMonoUndithered<int32_t, ConvertFloatToInt32Mono>,
     WriteStereoUndithered<int32_t, ConvertFloatToInt32Stereo>},
    {ReadMono<float, ConvertFloat32MonoToFloat>, ReadStereo<float, ConvertFloat32StereoToFloat>,
     ReadMono<float, ConvertFloat32StereoToMono>, WriteMonoUndithered<float, ConvertFloatToFloat32Mono>,
     WriteStereoUndithered<float, ConvertFloatToFloat32Stereo>},
    {ReadMono<double, ConvertFloat64MonoToFloat>, ReadStereo<double, ConvertFloat64StereoToFloat>,
     ReadMono<double, ConvertFloat64StereoToMono>, nullptr, nullptr},
};

// Null for kNoSampleFormat and for numbers past the table; callers then do nothing.
const TKindConverters* ConvertersFor(TSampleFormatKind kind) {
  return kind >= 0 && kind < int32_t(sizeof(kConverters) / sizeof(kConverters[0])) ? &kConverters[kind] : nullptr;
}

// Large requests are converted in pieces so that the scratch buffer stays
// small.
constexpr int kMaxFramesPerConversion = 65536;

}  // namespace

// ---- TAudioStream

TAudioStream::TAudioStream(int64_t numFrames, int32_t numChannels, TSampleFormatKind sampleFormatKind)
    : mNumFrames(numFrames), mNumChannels(numChannels), mSampleFormatKind(sampleFormatKind) {}

TAudioStream::~TAudioStream() = default;

// The scratch buffer needs no reset here, since its size is checked against the current format on
// every block.
void TAudioStream::SetFormat(int64_t numFrames, int32_t numChannels, TSampleFormatKind sampleFormatKind) {
  mNumFrames = numFrames;
  mNumChannels = numChannels;
  mSampleFormatKind = sampleFormatKind;
}

// Growing may move the buffer, so a pointer from an earlier call must not be kept. A block has at
// most 65536 frames, which for stereo doubles is 1 MiB and fits the int.
uint8_t* TAudioStream::Scratch(int64_t bytes) {
  if (mScratch.Size() < bytes) mScratch.SetSize(int(bytes));
  return mScratch.Data();
}

// Lets the stream decode straight into the targets if it can; otherwise reads raw blocks and
// converts each behind the frames already done.
int TAudioStream::ReadFramesConverted(const TAudioChannels& channels, int frames) {
  const TKindConverters* convert = ConvertersFor(mSampleFormatKind);
  const int targets = channels.Size();
  // Mono may go to one target or more, stereo to one or two. Other layouts return 0 with the
  // targets untouched.
  const bool layoutOk = (mNumChannels == 1 && targets >= 1) || (mNumChannels == 2 && (targets == 1 || targets == 2));
  if (!convert || !layoutOk || frames <= 0) return 0;
  const int direct = ReadFramesConvertedDirectly(channels.Data(), targets, frames);
  // 0 is a valid answer here, such as at the end of the data; only a negative one means the stream
  // has no direct path.
  if (direct >= 0) return direct;

  int done = 0;
  while (done < frames) {
    const int block = std::min(frames - done, kMaxFramesPerConversion);
    uint8_t* raw = Scratch(int64_t(block) * BytesPerFrame());
    // The result is held between 0 and block, so a stream's odd return value can't send the
    // converters past the scratch buffer or the targets.
    const int read = std::max(0, std::min(block, ReadFrames(raw, block)));
    if (mNumChannels == 1) {
      convert->mMonoToFloat(raw, channels[0] + done, read);
      for (int c = 1; c < targets; ++c) std::memcpy(channels[c] + done, channels[0] + done, sizeof(float) * read);
    } else if (targets == 1) {
      convert->mStereoToMono(raw, channels[0] + done, read);
    } else {
      convert->mStereoToFloat(raw, channels[0] + done, channels[1] + done, read);
    }
    done += read;
    // A short block means the data has ended. Of 150000 frames asked for, a full first block and
    // 1000 frames from the second return 66536.
    if (read < block) break;
  }
  return done;
}

// Converts each block into the scratch buffer and hands it to WriteFrames, whose exceptions pass
// through to the caller.
void TAudioStream::WriteFramesConverted(const TAudioChannels& channels, int frames, bool dither) {
  const TKindConverters* convert = ConvertersFor(mSampleFormatKind);
  const int sources = channels.Size();
  if (!convert || !convert->mFloatToMono || frames <= 0) return;
  // Two sources into a mono stream aren't mixed down: the call returns without writing.
  if (!((sources == 1 && (mNumChannels == 1 || mNumChannels == 2)) || (sources == 2 && mNumChannels == 2))) return;

  for (int done = 0; done < frames;) {
    const int block = std::min(frames - done, kMaxFramesPerConversion);
    uint8_t* raw = Scratch(int64_t(block) * BytesPerFrame());
    const float* left = channels[0] + done;
    if (mNumChannels == 1) {
      convert->mFloatToMono(left, raw, block, dither);
    } else {
      convert->mFloatToStereo(left, sources == 2 ? channels[1] + done : left, raw, block, dither);
    }
    WriteFrames(raw, block);
    done += block;
  }
}

// ---- TAudioFileStream

TAudioFileStream::TAudioFileStream(TFile& file, int64_t firstFrameOffset, int64_t numFrames, int32_t numChannels,
                                   TSampleFormatKind sampleFormatKind)
    : TAudioStream(numFrames, numChannels, sampleFormatKind), mFile(file), mFirstFrameOffset(firstFrameOffset) {
  // Reads start from wherever the file stands, so the handle must not be moved by others while the
  // stream is in use.
  mFile.Seek(mFirstFrameOffset);
}

int TAudioFileStream::ReadFrames(void* buffer, int frames) {
  const int64_t frameBytes = BytesPerFrame();
  if (frames <= 0 || frameBytes <= 0) return 0;
  int64_t wanted = frames;
  // A count of 0 means the length isn't known, and then only the end of the file stops the read.
  if (NumFrames() > 0) {
    const int64_t current = (mFile.Position() - mFirstFrameOffset) / frameBytes;
    // With 1000 frames in the stream and the position at 900, a request for 512 becomes 100. A
    // position past the end gives 0.
    wanted = std::clamp<int64_t>(NumFrames() - current, 0, wanted);
  }
  int64_t bytes = wanted * frameBytes;
  mFile.Read(buffer, bytes);
  const int64_t got = bytes / frameBytes;
  // A partial frame at the end of a damaged file is left unread.
  if (bytes != got * frameBytes) mFile.Skip(got * frameBytes - bytes);
  const int width = SampleFormatKindBits(SampleFormatKind()) / 8;
  // Swaps in place, so callers get little-endian samples whatever the file's order; single bytes
  // have no order.
  if (width > 1 && mFile.ByteOrder() != TFile::kLittleEndian) ReverseByteOrder(buffer, got * NumChannels(), width);
  return int(got);
}

void TAudioFileStream::WriteFrames(const void* buffer, int frames) {
  if (frames <= 0) return;
  const int64_t samples = int64_t(frames) * NumChannels();
  // Chosen by width alone, so kFloat32 shares the 32-bit writer with kInt32. The writers count
  // samples, not frames or bytes.
  switch (SampleFormatKindBits(SampleFormatKind())) {
    case 16: mFile.WriteInt16Array(static_cast<const int16_t*>(buffer), samples); break;
    case 24: mFile.WriteInt24Array(static_cast<const uint8_t*>(buffer), samples); break;
    case 32: mFile.WriteInt32Array(static_cast<const int32_t*>(buffer), samples); break;
    case 64: mFile.WriteFloat64Array(static_cast<const double*>(buffer), samples); break;
    default: mFile.WriteByteArray(buffer, samples); break;
  }
  // Counted after the write, so a block whose write throws isn't included.
  mDataBytesWritten += int64_t(frames) * BytesPerFrame();
}

bool TAudioFileStream::Seek(int64_t frame) {
  const int64_t bytesPerFrame = int64_t(NumChannels()) * ((SampleFormatKindBits(SampleFormatKind()) + 7) / 8);
  // No frame lies before the first one (that would be the headers), and no
  // position is beyond what a file offset holds.
  if (frame < 0 || bytesPerFrame <= 0 || frame > (INT64_MAX - mFirstFrameOffset) / bytesPerFrame) return false;
  // With the first frame at byte 44 and 4 bytes per frame, frame 100 lies at byte 444.
  return mFile.Seek(mFirstFrameOffset + frame * bytesPerFrame);
}

// ---- TAudioFile

TAudioFile::TAudioFile() = default;

TAudioFile::~TAudioFile() {
  // The format's members (and with them its handles) are gone by now.
  DiscardPendingWrite();
}

// An empty path means no write is pending, so calling this again does nothing.
void TAudioFile::DiscardPendingWrite() {
  if (mPendingPath.IsEmpty()) return;
  RemoveFileNoErrorBox(mPendingPath);
  mPendingPath.Clear();
}

void TAudioFile::OpenForReading(const TString& path) {
  mIsOpen = false;
  mPath.Clear();
  // mIsOpen and mPath are set only after this returns, so a refusal leaves the file closed and
  // without a path.
  OpenFile(path, -1);
  mIsOpen = true;
  mPath = path;
}

void TAudioFile::OpenForWriting(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                                int32_t numChannels) {
  mIsOpen = false;
  mPath.Clear();
  DiscardPendingWrite();
  // A memory file is written in place: no disk holds an older file that a
  // half-made one could replace.
  if (!IsMemoryFilePath(path)) {
    // The name is kept in the member before the format opens it, so the error path, Close and the
    // destructor can all find the file to remove.
    mPendingPath = CreateTempFile(ExtractDirectory(path), TString(u".tmp"));
    if (mPendingPath.IsEmpty()) {
      // The folder takes no file: the format's open below reports it.
      mPendingPath = TempFileName(ExtractDirectory(path), TString(u".tmp"));
    }
  }
  try {
    CreateFile(mPendingPath.IsEmpty() ? path : mPendingPath, sampleRate, sampleFormatKind, numChannels);
  } catch (const TReadableException& exception) {
    // Copied because DiscardPendingWrite clears the member, while the message check below still
    // needs the name.
    const TString pending = mPendingPath;
    try {
      // Closing comes before the removal, so the format no longer holds the file when it is
      // deleted.
      CloseFile();
    } catch (const TReadableException&) {
      // The half-made file goes away below; its close failure adds nothing.
    }
    DiscardPendingWrite();
    // Users know the file by the name they asked for.
    if (!pending.IsEmpty() && exception.Message().Contains(pending)) {
      throw TReadableException(TString(exception.Message()).ReplaceAll(pending, path));
    }
    // Passes on the original exception when its message doesn't mention the temporary name.
    throw;
  }
  mIsOpen = true;
  mPath = path;
}

void TAudioFile::Close() {
  {
    // Runs if CloseFile throws: the unfinished file is removed and the target stays untouched.
    TScopeExit discardOnFailure([&] {
      mIsOpen = false;
      DiscardPendingWrite();
    });
    CloseFile();
    discardOnFailure.Dismiss();
  }
  mIsOpen = false;
  // Nothing is pending after reading or after writing a memory file, so there is nothing to
  // rename. mPath keeps its value after closing.
  if (mPendingPath.IsEmpty()) return;
  // Same folder, so the finished file replaces the old one in one step.
  if (std::rename(TPathBytes(mPendingPath).CStr(), TPathBytes(mPath).CStr()) != 0) {
    DiscardPendingWrite();
    ThrowFileIoError();
  }
  // The temporary name was used up by the rename; clearing it keeps the destructor from trying to
  // remove it.
  mPendingPath.Clear();
}

void ThrowAudioFileError(const char16_t* text) { throw TReadableException(ExpandProductMacros(TString(text))); }

}  // namespace velmora
