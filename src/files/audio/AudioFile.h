#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

class TFile;

// The numbering of sample formats used by every audio file and stream.
enum TSampleFormatKind : int32_t {
  // No kind fits.
  kNoSampleFormat = -1,
  kUInt8 = 0,    // unsigned 8-bit, 128 is zero
  kInt8 = 1,     // signed 8-bit
  kInt16 = 2,
  kInt24 = 3,    // packed in three bytes
  kInt32 = 4,
  kFloat32 = 5,  // full scale 1.0
  kFloat64 = 6   // full scale 1.0
};

// 16, 24, 32, 32, 64 for kinds 2 to 6, 8 for every other value.
int32_t SampleFormatKindBits(TSampleFormatKind kind);
// The kind the WAV writer uses for a bit depth: 8 kUInt8, 16 kInt16, 24
// kInt24, 32 kFloat32, 64 kFloat64, kNoSampleFormat for any other depth.
TSampleFormatKind SampleFormatKindForBits(int32_t bits);

using TAudioChannels = TArray<float*>;

// What a reader makes of a file of more than two channels: a sample holds
// two at most, so such files are refused; a convolver's impulse takes the
// first two and lets the others go.
enum class TExtraChannels { kRefuse, kDropBeyondTwo };
using TCuePositions = TList<int64_t>;

// The frames of an audio file: raw interleaved frames in the file's sample
// format, and conversions from and to the engine's float channels (full
// scale +-32768). A stream is used by one thread at a time.
class TAudioStream : public TReferenceCountable {
 public:
  TAudioStream(int64_t numFrames, int32_t numChannels, TSampleFormatKind sampleFormatKind);
  ~TAudioStream() override;

  // A stream reads through its file's handles, so it dies with them,
  // wherever its last reference is dropped.
  bool DeleteInGuiThread() const override { return false; }

  int64_t NumFrames() const { return mNumFrames; }
  int32_t NumChannels() const { return mNumChannels; }
  TSampleFormatKind SampleFormatKind() const { return mSampleFormatKind; }
  int32_t BytesPerFrame() const { return mNumChannels * (SampleFormatKindBits(mSampleFormatKind) / 8); }

  // Frames per read or write call that suit the stream.
  virtual int PreferredBlockSize() const = 0;
  // What was written so far (data bytes or frames, by format).
  virtual int64_t WrittenSize() const = 0;
  // Reads up to `frames` raw frames and returns how many were read: fewer
  // at the end of the data, or when a damaged file can't deliver them.
  virtual int ReadFrames(void* buffer, int frames) = 0;
  // Writes raw frames; a short write throws TReadableException.
  virtual void WriteFrames(const void* buffer, int frames) = 0;
  // Moves the read position; true on success. A negative frame is refused.
  virtual bool Seek(int64_t frame) = 0;

  // Reads up to `frames` frames into the float channels and returns how many
  // were read; channel memory after them is left alone. A mono stream fills
  // every target alike; a stereo stream fills one target with the mean of
  // both channels or two targets with left and right.
  int ReadFramesConverted(const TAudioChannels& channels, int frames);
  // Writes the float channels: one source into a mono or stereo stream (the
  // same data left and right), or two sources into a stereo stream. Dither
  // applies to the 8- and 16-bit formats.
  void WriteFramesConverted(const TAudioChannels& channels, int frames, bool dither);

 protected:
  void SetFormat(int64_t numFrames, int32_t numChannels, TSampleFormatKind sampleFormatKind);
  // Streams that decode into buffers of their own convert from there,
  // without the raw detour; -1 leaves the work to ReadFrames and the
  // conversion routines. Called only with layouts the stream supports.
  virtual int ReadFramesConvertedDirectly(float* const* targets, int targetCount, int frames) { return -1; }

 private:
  uint8_t* Scratch(int64_t bytes);

  int64_t mNumFrames;
  int32_t mNumChannels;
  TSampleFormatKind mSampleFormatKind;
  // Grows to the largest block asked for; one per stream, as a stream has
  // one user at a time.
  TArray<uint8_t> mScratch;
};

// The stream of a file whose samples are one block of interleaved frames
// (WAV, AIFF), read and written in the file's byte order.
class TAudioFileStream : public TAudioStream {
 public:
  // Seeks the file to the first frame. The file is held, not owned.
  TAudioFileStream(TFile& file, int64_t firstFrameOffset, int64_t numFrames, int32_t numChannels,
                   TSampleFormatKind sampleFormatKind);

  int PreferredBlockSize() const override { return 8192; }
  int64_t WrittenSize() const override { return mDataBytesWritten; }
  // Never reads past the frames of the stream (a stream being written has
  // no such limit).
  int ReadFrames(void* buffer, int frames) override;
  void WriteFrames(const void* buffer, int frames) override;
  bool Seek(int64_t frame) override;

 private:
  TFile& mFile;
  int64_t mFirstFrameOffset;
  int64_t mDataBytesWritten = 0;
};

// A sample file of one format. Reading: OpenForReading (usually through
// OpenAudioFile), the queries, then blocks from Stream(). Writing: construct
// the format's class, optionally SetLoop and SetCuePositions,
// OpenForWriting, WriteFramesConverted in blocks, Close.
//
// A file is written under a temporary name in the target's folder and
// takes the target's name only when Close succeeds, so a failed or
// abandoned write never leaves a half-written file in place of an
// existing one.
class TAudioFile : public TReferenceCountable {
 public:
  TAudioFile();
  ~TAudioFile() override;

  // Loop modes as the sample model numbers them.
  enum TLoopMode : int32_t { kLoopOff = 0, kLoopForward = 1, kLoopBackward = 2, kLoopPingPong = 3 };

  // Throw TReadableException when the format refuses; the file then stays
  // closed with an empty path.
  void OpenForReading(const TString& path);
  void OpenForWriting(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind, int32_t numChannels);
  void Close();

  bool IsOpen() const { return mIsOpen; }
  const TString& FilePath() const { return mPath; }

  // Set before OpenForReading; formats that read only two channels anyway
  // ignore it.
  void SetExtraChannels(TExtraChannels extra) { mExtraChannels = extra; }
  TExtraChannels ExtraChannels() const { return mExtraChannels; }

  TAudioStream* InnermostStream() { return Stream(); }
  int32_t InnermostSampleRate() const { return SampleRate(); }
  int32_t InnermostBitsPerSample() const { return BitsPerSample(); }
  TSampleFormatKind InnermostSampleFormatKind() const { return SampleFormatKind(); }
  int32_t InnermostNumChannels() const { return NumChannels(); }
  int64_t InnermostNumFrames() const { return NumFrames(); }
  TLoopMode InnermostLoopMode() const { return LoopMode(); }
  int64_t InnermostLoopStart() const { return LoopStart(); }
  int64_t InnermostLoopEnd() const { return LoopEnd(); }

  // "WAV", "FLAC", ...
  virtual TString FormatName() const = 0;

  // Null before the file is opened or created.
  virtual TAudioStream* Stream() = 0;
  // A second stream over a second handle, for the waveform overview.
  virtual TAudioStream* OverviewStream() = 0;

  virtual int32_t SampleRate() const = 0;
  virtual int32_t BitsPerSample() const = 0;
  virtual TSampleFormatKind SampleFormatKind() const = 0;
  virtual int32_t NumChannels() const = 0;
  virtual int64_t NumFrames() const = 0;

  // The loop found in the file (0 when none); the end is inclusive.
  virtual TLoopMode LoopMode() const = 0;
  virtual int64_t LoopStart() const = 0;
  virtual int64_t LoopEnd() const = 0;
  // The loop to store when the file is written.
  virtual void SetLoop(TLoopMode mode, int64_t start, int64_t end) = 0;

  // Cue positions found in the file; empty for formats without cues.
  virtual TCuePositions CuePositions() const = 0;
  // Cue positions to store when the file is written; ignored by formats
  // without cues.
  virtual void SetCuePositions(const TCuePositions& positions) = 0;

 protected:
  // The format's own open, create and close. `path` is where the format
  // reads or writes (for a write, the temporary name).
  virtual void OpenFile(const TString& path, int32_t unused) = 0;
  virtual void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                          int32_t numChannels) = 0;
  virtual void CloseFile() = 0;

 private:
  void DiscardPendingWrite();

  bool mIsOpen = false;
  TString mPath;
  TExtraChannels mExtraChannels = TExtraChannels::kRefuse;
  // While a write is in progress: where it goes until Close.
  TString mPendingPath;
};

// A stream that only reads: nothing is ever written through it.
class TReadOnlyAudioStream : public TAudioStream {
 public:
  using TAudioStream::TAudioStream;

  int64_t WrittenSize() const override { return 0; }
  void WriteFrames(const void*, int) override {}
};

// A format that carries neither a loop nor cues (AIFF, Ogg Vorbis, the
// decoded formats): nothing found, nothing stored.
class TPlainAudioFile : public TAudioFile {
 public:
  TLoopMode LoopMode() const override { return kLoopOff; }
  int64_t LoopStart() const override { return -1; }
  int64_t LoopEnd() const override { return -1; }
  void SetLoop(TLoopMode, int64_t, int64_t) override {}
  TCuePositions CuePositions() const override { return TCuePositions(); }
  void SetCuePositions(const TCuePositions&) override {}
};

// Throws a TReadableException with the text, the product's names filled in:
// the readers' refusals.
[[noreturn]] void ThrowAudioFileError(const char16_t* text);

// Opens the file with the first format whose patterns match the path and
// that accepts it. Null with the error text of the last refusal, or "The
// specified file is not a valid audio file!" when no format's pattern
// matches.
TPtr<TAudioFile> OpenAudioFile(const TString& path, TString& errorText,
                               TExtraChannels extra = TExtraChannels::kRefuse);
TPtr<TAudioFile> CreateAudioFileForPath(const TString& path, TString& errorText,
                                        TExtraChannels extra = TExtraChannels::kRefuse);
// The patterns ("*.wav" ...) the factory tries, in its order.
TStringList ReadableAudioFileExtensions();

}  // namespace velmora
